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

bool IsNameKey(const std::string& section, const std::string& key, const NameKeys& where) {
  if (!MatchesPattern(section, where.section)) return false;
  for (const char* pattern : where.keys) {
    if (MatchesPattern(key, pattern)) return true;
  }
  return false;
}

// Whether after differs from before only in names of where, each changed
// name becoming one other name wherever it stood.
bool RenamesOnly(const std::string& before, const std::string& after, const NameKeys& where,
                 DataPointRenames& renames) {
  renames.clear();
  CIniFile a;
  CIniFile b;
  a.ReadText(before);
  b.ReadText(after);
  if (a.GetSectionCount() != b.GetSectionCount()) return false;
  std::vector<std::string> kept_names;
  for (int s = 0; s < a.GetSectionCount(); ++s) {
    const CIniSection* sa = a.GetSection(s);
    const CIniSection* sb = b.GetSection(s);
    if (sa->GetName() != sb->GetName() || sa->GetKeyCount() != sb->GetKeyCount()) return false;
    for (int k = 0; k < sa->GetKeyCount(); ++k) {
      const std::string key = sa->GetKey(k);
      if (key != sb->GetKey(k)) return false;
      const std::string old_value = sa->GetValueAt(k);
      const std::string new_value = sb->GetValueAt(k);
      const bool name = IsNameKey(sa->GetName(), key, where);
      if (old_value == new_value) {
        if (name) kept_names.push_back(old_value);
        continue;
      }
      if (!name || old_value.empty() || new_value.empty()) return false;
      bool known = false;
      for (const auto& [from, to] : renames) {
        if ((from == old_value) != (to == new_value)) return false;
        known = known || from == old_value;
      }
      if (!known) renames.emplace_back(old_value, new_value);
    }
  }
  // A name that changed in one place and stayed in another is no rename,
  // nor is a name given that another still stands under.
  for (const auto& rename : renames) {
    for (const std::string& kept : kept_names) {
      if (kept == rename.first || kept == rename.second) return false;
    }
  }
  return !renames.empty();
}

}  // namespace

bool LogicFileRenamesOnly(const std::string& before, const std::string& after,
                          DataPointRenames& renames) {
  return RenamesOnly(before, after, kLogicKeys, renames);
}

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
  // The time programs as the file holds them now (another panel's save
  // among them), not as read here last; those held here read the renamed
  // file.
  const size_t before_timers = written.size();
  rename_file(TIMERS_FILE_NAME, kTimerKeys);
  if (written.size() != before_timers) ReadTimersFile();
  for (int n = 0; n < MaxDlg; ++n) {
    char page[32];
    snprintf(page, sizeof(page), "quarzel_dlg_%d.ini", n);
    rename_file(page, kPageKeys);
  }
  rename_file(SCENE_FILE_NAME, kSceneKeys);
  rename_file(LOGIC_FILE_NAME, kLogicKeys);
  return written;
}
