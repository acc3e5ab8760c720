// CConfig::RenameDataPoint: the files that name data points in keys of
// their own layout (page files, time programs, scenes, logic file) have
// their values renamed in place, so that nothing else in them changes.
#include <cctype>
#include <cstdio>
#include <initializer_list>

#include "config.h"
#include "log.h"
#include "logic_record.h"
#include "scene.h"
#include "timer_program.h"

namespace {

// Whether text is pattern, in which one "%d" stands for one or more digits.
bool MatchesPattern(const std::string& text, const char* pattern) {
  const std::string p = pattern;
  const size_t at = p.find("%d");
  if (at == std::string::npos) return text == p;
  const std::string head = p.substr(0, at);
  const std::string tail = p.substr(at + 2);
  if (text.size() <= head.size() + tail.size()) return false;
  if (text.compare(0, head.size(), head) != 0) return false;
  if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  for (size_t i = head.size(); i < text.size() - tail.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Where a file keeps data-point names: sections matching section, keys
// matching one of keys.
struct NameKeys {
  const char* section;
  std::initializer_list<const char*> keys;
};

const NameKeys kPageKeys{"Control_%d", {"Eib_Unit_Name", "Eib_Unit_Name_%d"}};
const NameKeys kTimerKeys{"Timer_%d", {"Eib_Unit_%d", "Eib_Unit_Sperre_%d"}};
const NameKeys kSceneKeys{"Scene_%d", {"EibUnitName_%d"}};
const NameKeys kLogicKeys{"Control_%d", {"EibUnitIn_%d", "EibUnitOut_%d", "EibUnitSperre"}};

// Every value old_name of those keys becomes new_name; true when one did.
bool RenameValues(CIniFile& ini, const NameKeys& where, const std::string& old_name,
                  const std::string& new_name) {
  bool changed = false;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    CIniSection* section = ini.GetSection(s);
    if (section == nullptr || !MatchesPattern(section->GetName(), where.section)) continue;
    for (int k = 0; k < section->GetKeyCount(); ++k) {
      const std::string key = section->GetKey(k);
      if (section->GetValueAt(k) != old_name) continue;
      for (const char* pattern : where.keys) {
        if (!MatchesPattern(key, pattern)) continue;
        section->SetValue(key, new_name);
        changed = true;
        break;
      }
    }
  }
  return changed;
}

}  // namespace

std::vector<std::string> CConfig::RenameDataPoint(const std::string& old_name,
                                                  const std::string& new_name) {
  std::vector<std::string> written = RenameDataPointInSettings(old_name, new_name);
  const std::string dir = GetConfigDir();
  const auto rename_file = [&](const std::string& name, const NameKeys& where) {
    CIniFile ini;
    if (ini.Read(dir, name) == 0) return;
    if (!RenameValues(ini, where, old_name, new_name)) return;
    if (ini.Write() != 0) {
      written.push_back(name);
    } else {
      write_log("CConfig::RenameDataPoint - %s not written\n", name.c_str());
    }
  };
  if (RenameValues(m_timer_ini, kTimerKeys, old_name, new_name)) {
    if (m_timer_ini.Write() != 0) {
      written.push_back(TIMERS_FILE_NAME);
    } else {
      write_log("CConfig::RenameDataPoint - %s not written\n", TIMERS_FILE_NAME);
    }
  }
  for (int n = 0; n < MaxDlg; ++n) {
    char page[32];
    snprintf(page, sizeof(page), "quarzel_dlg_%d.ini", n);
    rename_file(page, kPageKeys);
  }
  rename_file(SCENE_FILE_NAME, kSceneKeys);
  rename_file(LOGIC_FILE_NAME, kLogicKeys);
  return written;
}
