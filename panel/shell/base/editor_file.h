// What one panel saves survives another's. An editor of a configuration
// file keeps the file as it showed it last (its base: loaded, taken when
// the daemon sent it, or saved). Another panel's save reaches this panel
// as the file from the daemon, written into the configuration folder; an
// editor without edits shows it at once, one with edits keeps them and
// takes it at its save: a save writes the installer's changes over the
// file as it is now, record by record (MergeIniText). A record (a section,
// a key in it) the installer did not change keeps what the other panel
// saved; one only he changed takes his. A record both changed differently
// is put to him, naming it; the default answer keeps both copies: his
// edit of it stays on screen, unsaved and unsent, and the file keeps the
// other panel's copy of it; his edits of every other record are saved.
//
// An editor holds a CEditorFile for its file, calls take() whenever it
// shows the file as it lies, and holds a CEditorSave while it writes and
// sends the file: the send (LinkSendFile) merges first, each file by the
// records IniRecordOf names for it. A file that is not merged (IniRecord::
// Whole: a script, a file whose records refer to each other by number: a
// logic sheet's wires, a page's controls) is
// put to the installer whole when another panel saved it since the editor
// read it (kept_from_save, SaveOverAnotherPanels), with the same default:
// both copies stay. Such editors also ask when the file comes
// (TakeArrivingFile).
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ini_merge.h"

class QWidget;

// A text the installer typed is stored into a record's field of fixed
// width (PutLatin1Field): one longer than the field is never cut unseen.
// Every such copy notes a text that does not fit (NoteTextTooLong) and
// leaves the field as it was. A save (CEditorSave) watches its copies and
// is refused when one did not fit: nothing is written or sent, and the
// installer is told which text (its table row and column, where a table
// shows it) and the limit. A copy no watch sees (an edit outside a save)
// is told at once.
// Returns whether a watch took the note (false: the installer was told).
bool NoteTextTooLong(const QString& text, int limit);
// Watches the copies from its making to its end (watches nest: each sees
// the texts noted while it lives).
class CTextFitWatch {
 public:
  CTextFitWatch();
  ~CTextFitWatch();
  CTextFitWatch(const CTextFitWatch&) = delete;
  CTextFitWatch& operator=(const CTextFitWatch&) = delete;
  // Whether a text did not fit; the first one and its field's limit.
  bool failed() const { return m_limit >= 0; }
  const QString& text() const { return m_text; }
  int limit() const { return m_limit; }
  // For a change outside a save: tells the installer of the first text
  // that did not fit (TextTooLongNote) and returns true; false when all
  // fitted.
  bool tell() const;

 private:
  friend bool NoteTextTooLong(const QString& text, int limit);
  QString m_text;
  int m_limit = -1;
};
// The note of a text too long for its field of limit characters, naming
// the table row and column that show it where a shown table does.
QString TextTooLongNote(const QString& text, int limit);

class CEditorFile {
 public:
  // name: the file in the open configuration folder.
  explicit CEditorFile(std::string name) : m_name(std::move(name)) {}

  const std::string& name() const { return m_name; }
  // Another file: the editor has not shown it yet.
  void set_name(std::string name) {
    m_name = std::move(name);
    m_has_base = false;
  }
  // The file as it lies now is what the editor shows (nothing for an
  // editor without a file name). A file that is not here is asked of the
  // daemon (AskDaemonForFile), whatever the editor shows instead (its
  // defaults, an empty book or sheet): it comes as another panel's save
  // does, and the editor takes it as such.
  void take();
  // Whether the editor showed the file since it was made.
  bool has_base() const { return m_has_base; }
  // The file as the editor took it last (as read: the reader's form).
  const std::string& base() const { return m_base; }
  // Whether the file lies as the editor took it last (also when it was
  // missing then and is now).
  bool as_taken() const;
  // For an editor whose file is saved whole: another panel saved the file
  // since the editor took it, and the installer keeps both copies
  // (SaveOverAnotherPanels asked with the file's question): the save is
  // not to be written. False when the file is as taken or he said Yes.
  bool kept_from_save() const;
  // Reads the file as the editor would write it unchanged (every key its
  // writer puts, in the writer's form), so that a file in another form
  // (older, written by hand) differs from the editor's save only in the
  // edits; false when it cannot be read. Without one the file's bytes
  // are taken as they are.
  using Reader = std::function<bool(std::string& text)>;
  void set_reader(Reader reader) { m_reader = std::move(reader); }
  // Writes the file as the editor shows it into base_dir + config_dir,
  // and nothing else (no send); false when it cannot. For a file that is
  // not there, take() takes what the editor shows (the defaults it loaded,
  // as it would write them) as the base: a later save counts only the keys
  // the installer changed as his, not every key of the file. An editor of
  // a file CConfig keeps (settings_files.h: a settings page's file, the
  // time programs, the logger's) shows what CConfig holds of it and needs
  // none: CConfig::WriteFileInto writes it. Others set theirs.
  using Writer = std::function<bool(const std::string& base_dir, const std::string& config_dir)>;
  void set_writer(Writer writer) { m_writer = std::move(writer); }

 private:
  friend class CEditorSave;
  // The file as the editor reads it (m_reader, or its bytes); false when
  // it cannot be read.
  bool read(std::string& text) const;
  // The editor's writer: m_writer, else CConfig's for its file; none for
  // a file CConfig does not keep.
  Writer writer() const;
  // What the editor shows, as writer() writes it; empty without one.
  std::string shown() const;
  std::string m_name;
  Reader m_reader;
  Writer m_writer;
  bool m_has_base = false;
  std::string m_base;
};

// One save of an editor: made before the editor writes its file. It notes
// the file as it lies then (the other panels' last save); the file's send
// merges what the editor wrote over it. Outcome() tells the editor what
// became of the save once it sent (or tried to send) the file.
class CEditorSave {
 public:
  enum class Outcome {
    // Nothing was sent yet (or the editor wrote nothing).
    NotSent,
    // The editor's file went as it wrote it.
    Written,
    // The file holds changes of another panel too: the editor shows the
    // file again.
    Merged,
    // The edits stay unsaved: the installer kept both copies of records
    // both changed, or a text did not fit its field. The file went with
    // the edits of every other record over the other panel's (the records
    // both changed as the other panel saved them), or, where there was
    // none, nothing went and the file lies as before the save.
    Kept,
  };

  // asks false: a record both changed is not asked about (a save while
  // the editor goes, where no box may open): both copies are kept.
  explicit CEditorSave(CEditorFile& file, bool asks = true);
  ~CEditorSave();
  CEditorSave(const CEditorSave&) = delete;
  CEditorSave& operator=(const CEditorSave&) = delete;

  Outcome outcome() const { return m_outcome; }
  const std::string& file_name() const { return m_file.name(); }
  // The base the save started from once it merged (the file as the editor
  // took it, or what it showed of a file that was not there); false before
  // or when the editor had none.
  bool started_from(std::string& base) const;
  // Merges the written file over the file noted; false when it is not to
  // be sent (Kept). Run by the file's send.
  bool merge();

 private:
  // The installer kept both copies (records: how many both changed, 0 for
  // a file asked about whole): the file goes back to the other panel's.
  bool keep_both(int records);
  // The same for the records both changed only: the file takes the edits
  // of every other record (merged, the other panel's copy of those) and
  // goes; the editor's base stays.
  bool keep_conflicts(const IniMergeResult& merged);
  // A text of the save was longer than its field: the file goes back to
  // how it lay, the installer is told which text and the limit.
  bool refuse_too_long();
  // The file back to how it lay before the save (removed when it was not
  // there).
  void put_back();
  CEditorFile& m_file;
  CTextFitWatch m_fit;
  bool m_had_base = false;
  std::string m_base;  // the editor's base when it merged
  bool m_raw_exists = false;
  bool m_asks = true;
  bool m_theirs_exists = false;
  std::string m_theirs;      // as the editor reads it
  std::string m_theirs_raw;  // its bytes, put back when both copies are kept
  Outcome m_outcome = Outcome::NotSent;
};

// Whether the installer is typing into an input of editor (the one with
// the focus) and has not confirmed it yet: a spin box whose text is not
// its value's yet, or a line edit he changed. It counts as an edit.
bool TypingUnconfirmed(const QWidget* editor);

// Asks the daemon for the file name of the open configuration (message
// 62): it comes as another panel's save of it does; a file the daemon does
// not have is answered with message 64.
void AskDaemonForFile(const std::string& name);
// Whether an editor asked the daemon for the file name of configuration
// folder dir on this link (AskDaemonForFile) and its answer (the daemon's
// copy, or message 64) has not come yet: a save of the file meanwhile
// waits for that answer and is merged over the daemon's copy.
bool DaemonAskOpen(const std::string& dir, const std::string& name);
// The daemon answered for the file (its copy, or that it has none).
void DaemonAskAnswered(const std::string& dir, const std::string& name);
// A new link: the asks of the last one are answered no more.
void ForgetDaemonAsks();

// The installer's save of a file another panel saved since his editor read
// it, asked with question (naming what is saved): true when his save is to
// go over the other panel's (Yes). The default (No, Return, a closed box)
// keeps both: his edits stay on screen unsaved, the file as the other panel
// saved it. Each answer is logged, naming the file name.
bool SaveOverAnotherPanels(const QString& question, const std::string& name);
// The question of a save over file name another panel saved since the
// editor read it.
QString SavedByAnotherPanelQuestion(const std::string& name);

// The records of a merge both sides changed, as a question names them:
// "[section] key", the first few of them.
QString IniRecordsNamed(const std::vector<IniMergeConflict>& conflicts);

// The send of the file name of the open configuration asks here first: an
// editor saving it (CEditorSave) merges its file over the file as it lay
// before its write. False when nothing is to be sent.
bool MergeSavedFile(const char* name);
// The base the editor saving the file name of the open configuration now
// started from (CEditorSave::started_from): a save the daemon does not get
// now is kept with it, so that it is merged over the daemon's copy later.
// False when no editor is saving it or its editor had none.
bool SavedFileBase(const std::string& name, std::string& base);
// Whether an editor is saving the file name of the open configuration now
// (a CEditorSave of it lives).
bool EditorSaving(const std::string& name);
