#include "editor_file.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "atomic_file.h"
#include "ini_merge.h"
#include "log.h"
#include "msgbox.h"
#include "shell_globals.h"

namespace {

// The most records the question names.
constexpr int kRecordsNamed = 8;

std::vector<CEditorSave*>& Saves() {
  static std::vector<CEditorSave*> saves;
  return saves;
}

std::string PathOf(const std::string& name) { return g_config.GetConfigDir() + name; }

// The whole file; false when it cannot be read (text empty).
bool ReadWhole(const std::string& name, std::string& text) {
  std::ifstream in(PathOf(name), std::ios::binary);
  text.clear();
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

bool WriteWhole(const std::string& name, const std::string& text) {
  if (WriteFileAtomic(PathOf(name), text.data(), text.size()) == WriteResult::Ok) return true;
  write_log("cannot write %s\n", name.c_str());
  return false;
}

QString RecordsNamed(const std::vector<IniMergeConflict>& conflicts) {
  QStringList names;
  for (const IniMergeConflict& c : conflicts) {
    if (names.size() == kRecordsNamed) {
      names << QStringLiteral("...");
      break;
    }
    QString named = QLatin1Char('[') + QString::fromLatin1(c.section.c_str()) + QLatin1Char(']');
    if (!c.key.empty()) named += QLatin1Char(' ') + QString::fromLatin1(c.key.c_str());
    names << named;
  }
  return names.join(QStringLiteral(", "));
}

}  // namespace

void CEditorFile::take() {
  if (m_name.empty()) return;
  ReadWhole(m_name, m_base);
  m_has_base = true;
}

CEditorSave::CEditorSave(CEditorFile& file) : m_file(file) {
  m_theirs_exists = ReadWhole(file.name(), m_theirs);
  Saves().push_back(this);
}

CEditorSave::~CEditorSave() {
  auto& saves = Saves();
  saves.erase(std::remove(saves.begin(), saves.end(), this), saves.end());
}

bool CEditorSave::merge() {
  m_outcome = Outcome::Written;
  std::string mine;
  ReadWhole(m_file.name(), mine);
  if (!m_file.m_has_base || m_file.m_base == m_theirs) {
    m_file.m_base = mine;
    m_file.m_has_base = true;
    return true;
  }
  IniMergeResult merged = MergeIniText(m_file.m_base, mine, m_theirs);
  if (!merged.conflicts.empty()) {
    const QString file = QString::fromLatin1(m_file.name().c_str());
    const bool overwrite =
        AskUnasked(QObject::tr("Ein anderes Bedienteil hat in %1 dieselben Einträge anders "
                               "gespeichert: %2\nIhre Fassung dieser Einträge speichern?\n(Nein: "
                               "beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die "
                               "Datei des Servers unverändert)")
                       .arg(file, RecordsNamed(merged.conflicts))) == QMessageBox::Yes;
    if (!overwrite) {
      write_log("kept both copies of %s: %d records changed here and by another panel\n",
                m_file.name().c_str(), static_cast<int>(merged.conflicts.size()));
      m_outcome = Outcome::Kept;
      if (m_theirs_exists) {
        WriteWhole(m_file.name(), m_theirs);
      } else {
        std::remove(PathOf(m_file.name()).c_str());
      }
      return false;
    }
    merged = MergeIniText(m_file.m_base, mine, m_theirs, IniMergeWinner::Mine);
  }
  if (merged.text != mine) {
    write_log("saved %s over another panel's changes\n", m_file.name().c_str());
    if (!WriteWhole(m_file.name(), merged.text)) {
      m_outcome = Outcome::Kept;
      return false;
    }
    m_outcome = Outcome::Merged;
  }
  m_file.m_base = merged.text;
  return true;
}

bool MergeSavedFile(const char* name) {
  const auto& saves = Saves();
  for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
    CEditorSave* save = *it;
    if (save->outcome() == CEditorSave::Outcome::NotSent && save->file_name() == name)
      return save->merge();
  }
  return true;
}
