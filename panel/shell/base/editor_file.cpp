/*
 * Keeps one panel's save of a configuration file from wiping out another's. CEditorFile::take
 * remembers the text an editor last showed as its base. A CEditorSave, made before the editor
 * writes, notes the file as it lies and enters itself in a static list; the send then calls
 * MergeSavedFile, which finds it there by name and runs merge over base, written file and noted
 * file. Text fit watches register in a list of their own, and files asked of the daemon stay in a
 * set until answered. These lists are shared without locks, so everything here belongs to the GUI
 * thread.
 */
#include "editor_file.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QObject>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <fstream>
#include <sstream>
#include <vector>

#include "atomic_file.h"
#include "ini_merge.h"
#include "link_path.h"
#include "link_port.h"
#include "log.h"
#include "msg_ids.h"
#include "msgbox.h"
#include "settings_files.h"
#include "shell_globals.h"

namespace {

// The most records the question names.
constexpr int kRecordsNamed = 8;

// Where an editor writes what it shows of a file that is not there
// (relative to the base folder, as a configuration's folder is).
constexpr const char* kShownFolder = "editor_shown/";

// Pointers to the living saves, newest last and not owned: the constructor adds one and the
// destructor takes it out. Searches run from the back, so the innermost save of a file is found
// first.
std::vector<CEditorSave*>& Saves() {
  static std::vector<CEditorSave*> saves;
  return saves;
}

// The files of AskDaemonForFile not yet answered, by configuration
// folder and name.
std::set<std::string>& OpenAsks() {
  // The key is folder and name simply joined, so callers have to pass the folder in the same form
  // as g_config.PathConfig.
  static std::set<std::string> asks;
  return asks;
}

// Depends on the configuration open at the time of the call: the same name means another file
// after a switch.
std::string PathOf(const std::string& name) { return g_config.GetConfigDir() + name; }

std::vector<CTextFitWatch*>& FitWatches() {
  static std::vector<CTextFitWatch*> watches;
  return watches;
}

// How long a notice stays.
constexpr int kNoticeSeconds = 60;

// The whole file; false when it cannot be read (text empty).
bool ReadWhole(const std::string& name, std::string& text) {
  // Read in binary because texts are compared and put back byte for byte. An empty file counts as
  // read and gives true with an empty text.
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

// The text a spin box shows for its value (its own textFromValue, which
// it keeps to itself).
template <class Box>
QString ValueText(const Box* box) {
  // textFromValue is protected in the box classes. The using declaration makes it reachable
  // through Access, while the pointer still belongs to Box, so it can be called on a plain box.
  struct Access : Box {
    using Box::textFromValue;
  };
  const auto text_from_value = &Access::textFromValue;
  // Prefix and suffix are added because the box's text() contains them: value 5 with suffix " s"
  // gives "5 s".
  return box->prefix() + (box->*text_from_value)(box->value()) + box->suffix();
}

}  // namespace

QString IniRecordsNamed(const std::vector<IniMergeConflict>& conflicts) {
  QStringList names;
  for (const IniMergeConflict& c : conflicts) {
    // Tested before adding: eight conflicts are all named, while a ninth is replaced by "..." and
    // ends the list.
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

bool CEditorFile::read(std::string& text) const {
  text.clear();
  if (m_name.empty()) return false;
  if (m_reader) return m_reader(text);
  return ReadWhole(m_name, text);
}

// Chooses the editor's own writer first, then the one of g_config. The result is empty for a file
// that is not in the settings table or whose reader kind is None or EibUnits, and shown() then
// yields an empty text.
CEditorFile::Writer CEditorFile::writer() const {
  if (m_writer) return m_writer;
  // A file CConfig keeps is shown as CConfig holds it.
  const SettingsFileId id = FindSettingsFile(m_name.c_str());
  if (id == SETTINGS_FILE_COUNT) return nullptr;
  const SettingsReader reader = kSettingsFileRows[id].reader;
  if (reader == SettingsReader::None || reader == SettingsReader::EibUnits) return nullptr;
  // Captures the id only; g_config is read when the writer runs, so the text is what it holds at
  // that moment.
  return [id](const std::string& base_dir, const std::string& config_dir) {
    return g_config.WriteFileInto(id, base_dir, config_dir);
  };
}

std::string CEditorFile::shown() const {
  const Writer write = writer();
  if (!write) return std::string();
  // Written aside, in a folder of its own beside the configurations.
  const std::string folder = std::string(g_config.BaseDir) + kShownFolder;
  std::error_code error;
  // A failure here is not checked by itself; it shows when the write into the folder fails.
  std::filesystem::create_directories(folder, error);
  std::string text;
  if (!write(g_config.BaseDir, kShownFolder)) {
    write_log("cannot write what the editor of %s shows\n", m_name.c_str());
  } else {
    std::ifstream in(folder + m_name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  // The stream above is closed by now, so the file can be removed. The folder goes after a failed
  // write too, and the error argument keeps a failure from throwing.
  std::filesystem::remove_all(folder, error);
  return text;
}

void CEditorFile::take() {
  if (m_name.empty()) return;
  // Set even when the file is missing: the base is then what the editor shows, and a later save
  // still has something to compare with.
  m_has_base = true;
  if (read(m_base)) return;
  m_base = shown();
  // The daemon may hold the file this panel never got (another panel
  // saved it): asked for, it comes as another panel's save does, and the
  // editor takes it as such (shown at once without edits, merged under the
  // save of the edits), so what the editor shows of it here, its defaults
  // or an empty book or sheet, never stands for the daemon's file.
  AskDaemonForFile(m_name);
}

void AskDaemonForFile(const std::string& name) {
  const std::string request = MakeFileHeader(g_config.PathConfig, name);
  if (request.empty()) return;
  // Noted only when the send succeeded; otherwise DaemonAskOpen would report an answer as due for
  // a request that never went out.
  if (LinkSend(MSG_FILE, static_cast<uint32_t>(request.size()), request.data()) == 1)
    OpenAsks().insert(std::string(g_config.PathConfig) + name);
}

bool DaemonAskOpen(const std::string& dir, const std::string& name) {
  return OpenAsks().count(dir + name) != 0;
}

void DaemonAskAnswered(const std::string& dir, const std::string& name) {
  OpenAsks().erase(dir + name);
}

void ForgetDaemonAsks() { OpenAsks().clear(); }

bool CEditorFile::as_taken() const {
  std::string now;
  read(now);
  return m_has_base && now == m_base;
}

bool CEditorFile::kept_from_save() const {
  if (m_name.empty() || as_taken()) return false;
  return !SaveOverAnotherPanels(SavedByAnotherPanelQuestion(m_name), m_name);
}

QString SavedByAnotherPanelQuestion(const std::string& name) {
  return QObject::tr(
             "Die Datei %1 wurde von einem anderen Bedienteil gespeichert, seit sie hier "
             "gelesen wurde.\nIhre Fassung über die des anderen Bedienteils speichern?\n"
             "(Nein: beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die Datei "
             "unverändert)")
      .arg(QString::fromLatin1(name.c_str()));
}

bool SaveOverAnotherPanels(const QString& question, const std::string& name) {
  // Anything but a clear Yes counts as keeping both copies.
  if (AskYesNo(question, QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes) {
    write_log("saved %s over another panel's save of it\n", name.c_str());
    return true;
  }
  write_log("kept both copies of %s: the edits wait, the file stays as another panel saved it\n",
            name.c_str());
  return false;
}

bool NoteTextTooLong(const QString& text, int limit) {
  if (FitWatches().empty()) {
    ShowInfoBox(TextTooLongNote(text, limit), kNoticeSeconds);
    return false;
  }
  for (CTextFitWatch* watch : FitWatches()) {
    // A watch keeps its first text. With nested watches, an outer one that has already failed
    // holds on to its earlier text while the inner one takes this one.
    if (watch->failed()) continue;
    watch->m_text = text;
    watch->m_limit = limit;
  }
  return true;
}

bool CTextFitWatch::tell() const {
  if (!failed()) return false;
  ShowInfoBox(TextTooLongNote(m_text, m_limit), kNoticeSeconds);
  return true;
}

CTextFitWatch::CTextFitWatch() { FitWatches().push_back(this); }

CTextFitWatch::~CTextFitWatch() {
  auto& watches = FitWatches();
  watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
}

QString TextTooLongNote(const QString& text, int limit) {
  QString shown = text;
  // Searches the visible tables of all visible windows for a cell with exactly this text and names
  // the first one found. Rows and columns are counted from 1 for the reader, so row index 2
  // becomes "Zeile 3". A column without a header item is named by its number.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (const QTableWidget* table : window->findChildren<QTableWidget*>()) {
      if (!table->isVisible()) continue;
      const QList<QTableWidgetItem*> found = table->findItems(text, Qt::MatchExactly);
      if (found.isEmpty()) continue;
      const int column = found.first()->column();
      const QTableWidgetItem* header = table->horizontalHeaderItem(column);
      const QString named = header != nullptr ? header->text() : QString::number(column + 1);
      shown = QObject::tr("Zeile %1, %2:").arg(found.first()->row() + 1).arg(named) +
              QLatin1Char('\n') + text;
      break;
    }
    if (shown != text) break;
  }
  // The typed text is filled in last, so a "%1" inside it is not taken for a place to fill.
  return QObject::tr("Eingabe zu lang (höchstens %1 Zeichen), nichts gespeichert:\n%2")
      .arg(limit)
      .arg(shown);
}

// Has to run before the editor writes, since the file read here stands for the other panels'
// state. It is kept twice: in the reader's form for comparing and merging, and as raw bytes for
// putting back. A file that exists but that the reader cannot read counts as not there for the
// merge, yet can still be restored.
CEditorSave::CEditorSave(CEditorFile& file, bool asks) : m_file(file), m_asks(asks) {
  m_raw_exists = ReadWhole(file.name(), m_theirs_raw);
  m_theirs_exists = m_raw_exists && file.read(m_theirs);
  Saves().push_back(this);
}

CEditorSave::~CEditorSave() {
  auto& saves = Saves();
  saves.erase(std::remove(saves.begin(), saves.end(), this), saves.end());
}

// Three-way merge of base, the file just written and the file noted before. If the base has
// Delay=1 and Page=1, the editor wrote Delay=2 and the other panel saved Page=3, the result is
// Delay=2 and Page=3 with outcome Merged. The return value says whether to send, the outcome what
// became of the edits.
bool CEditorSave::merge() {
  if (m_fit.failed()) return refuse_too_long();
  // Copied before take() replaces the editor's base, because started_from has to give the base
  // this save began with.
  m_had_base = m_file.m_has_base;
  m_base = m_file.m_base;
  // Leaving NotSent also keeps MergeSavedFile from merging this save a second time.
  m_outcome = Outcome::Written;
  std::string mine;
  ReadWhole(m_file.name(), mine);
  // No file to merge over (none there, or none the editor can read):
  // the editor's stands.
  if (!m_file.m_has_base || !m_theirs_exists || m_file.m_base == m_theirs) {
    m_file.take();
    return true;
  }
  const QString file = QString::fromLatin1(m_file.name().c_str());
  const IniRecord record = IniRecordOf(m_file.name());
  if (record == IniRecord::Whole) {
    // Not merged: the installer's file goes over the other panel's only
    // when he says so.
    const bool overwrite =
        m_asks && AskUnasked(SavedByAnotherPanelQuestion(m_file.name())) == QMessageBox::Yes;
    if (!overwrite) return keep_both(0);
    write_log("saved %s over another panel's save of it\n", m_file.name().c_str());
    m_file.take();
    return true;
  }
  // First merged in the other panel's favour, so the text is already right if the installer
  // declines: it has his other edits and leaves the disputed records as saved.
  IniMergeResult merged =
      MergeIniText(m_file.m_base, mine, m_theirs, IniMergeWinner::Theirs, record);
  if (!merged.conflicts.empty()) {
    const bool overwrite =
        m_asks &&
        AskUnasked(QObject::tr("Ein anderes Bedienteil hat in %1 dieselben Einträge anders "
                               "gespeichert: %2\nIhre Fassung dieser Einträge speichern?\n(Nein: "
                               "beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die "
                               "Datei des Servers unverändert)")
                       .arg(file, IniRecordsNamed(merged.conflicts))) == QMessageBox::Yes;
    if (!overwrite) {
      // Equal to the other panel's file means that no edit is left beyond the disputed ones, so
      // there is nothing to send.
      if (merged.text == m_theirs) return keep_both(static_cast<int>(merged.conflicts.size()));
      return keep_conflicts(merged);
    }
    // Merged again in his favour: only the disputed records change sides, and the other panel's
    // remaining changes stay in.
    merged = MergeIniText(m_file.m_base, mine, m_theirs, IniMergeWinner::Mine, record);
  }
  // If the result equals what the editor wrote, the file on disk is already right and the outcome
  // stays Written.
  if (merged.text != mine) {
    write_log("saved %s over another panel's changes\n", m_file.name().c_str());
    if (!WriteWhole(m_file.name(), merged.text)) {
      m_outcome = Outcome::Kept;
      return false;
    }
    m_outcome = Outcome::Merged;
  }
  m_file.take();
  return true;
}

bool CEditorSave::keep_both(int records) {
  write_log("kept both copies of %s: %d records changed here and by another panel\n",
            m_file.name().c_str(), records);
  m_outcome = Outcome::Kept;
  // Puts back the raw bytes, not the reader's form, which may differ from the file as it lay.
  WriteWhole(m_file.name(), m_theirs_raw);
  return false;
}

// Returns true when the file was written, so it is sent although the outcome is Kept: callers have
// to look at both.
bool CEditorSave::keep_conflicts(const IniMergeResult& merged) {
  write_log("saved %s but %d records changed here and by another panel: those stay unsaved\n",
            m_file.name().c_str(), static_cast<int>(merged.conflicts.size()));
  m_outcome = Outcome::Kept;
  // The editor's base stays: its next save finds the records both changed
  // again, and takes every other record as the file holds it then.
  return WriteWhole(m_file.name(), merged.text);
}

bool CEditorSave::refuse_too_long() {
  write_log("not saved %s: a text longer than its field (at most %d characters)\n",
            m_file.name().c_str(), m_fit.limit());
  m_outcome = Outcome::Kept;
  // The file is restored before the notice opens, so it already lies as before while the installer
  // reads.
  put_back();
  m_fit.tell();
  return false;
}

void CEditorSave::put_back() {
  if (m_raw_exists) {
    WriteWhole(m_file.name(), m_theirs_raw);
    return;
  }
  std::error_code error;
  std::filesystem::remove(PathOf(m_file.name()), error);
}

// Also false after a save refused for a text that was too long, since that one ends before the
// base is copied.
bool CEditorSave::started_from(std::string& base) const {
  if (m_outcome == Outcome::NotSent || !m_had_base) return false;
  base = m_base;
  return true;
}

bool SavedFileBase(const std::string& name, std::string& base) {
  const auto& saves = Saves();
  for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
    // The newest save of the file decides alone; if it has no base to give, older ones are not
    // tried.
    if ((*it)->file_name() == name) return (*it)->started_from(base);
  }
  return false;
}

bool EditorSaving(const std::string& name) {
  const auto& saves = Saves();
  return std::any_of(saves.begin(), saves.end(),
                     [&name](const CEditorSave* save) { return save->file_name() == name; });
}

// True when no save of this file is waiting to be merged: the file then goes out as it lies. Saves
// that were already merged are passed over.
bool MergeSavedFile(const char* name) {
  const auto& saves = Saves();
  for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
    CEditorSave* save = *it;
    if (save->outcome() == CEditorSave::Outcome::NotSent && save->file_name() == name)
      return save->merge();
  }
  return true;
}

bool TypingUnconfirmed(const QWidget* editor) {
  // The input that has the focus in the editor's window, also while the
  // window is not the active one.
  const QWidget* focus = editor ? editor->window()->focusWidget() : nullptr;
  // isAncestorOf is false for the widget itself, so focus on the editor itself does not count as
  // typing.
  if (focus == nullptr || !editor->isAncestorOf(focus)) return false;
  // The parent is tried as well because the focus may be in the line edit inside a spin box. Spin
  // boxes come before the plain line edit test, so such an inner edit is judged by the box's
  // value: text "57" with the value still 5 is unconfirmed.
  for (const QWidget* w : std::initializer_list<const QWidget*>{focus, focus->parentWidget()}) {
    if (auto* box = qobject_cast<const QDoubleSpinBox*>(w)) return box->text() != ValueText(box);
    if (auto* box = qobject_cast<const QSpinBox*>(w)) return box->text() != ValueText(box);
  }
  // isModified is set by the user's typing and cleared by setText, so a text filled in by the
  // program does not count.
  if (auto* edit = qobject_cast<const QLineEdit*>(focus)) return edit->isModified();
  return false;
}
