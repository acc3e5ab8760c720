// The panel's telegram and file paths: every value the panel writes leaves
// through SendEibWrite (controls/control_common.h) as message 1; every
// telegram the daemon sends updates the panel's copy of the data-point
// table before the pages see it; every configuration file the panel saves
// goes to the daemon as message 60, or waits for the link to come back.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "eib_telegram.h"

class QWidget;

class CEibUnitTable;

// Stores the 14 data bytes of a received telegram in every data point whose
// write address, or else one of whose set listen addresses, equals its group
// address. Read requests change nothing. Returns the number of data points
// changed.
size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram);

// What became of a file handed to the daemon.
enum class FileTransfer {
  // Handed whole to the link.
  Sent,
  // Not read (a name that does not fit its field, a file that cannot be
  // opened or read whole, or that does not fit one message): the installer
  // was told, nothing was sent.
  Unreadable,
  // Read, but the link is down or the send broke off: the daemon has not
  // got it (logged "transver failed: <name>").
  NotDelivered,
  // Not sent yet: an editor asked the daemon for its copy of the file and
  // the answer has not come; the file is kept and goes merged over that
  // copy once it comes (CUnsentFiles).
  Held,
};

// Reads the file name of the configuration directory whole and sends it to
// the daemon as message 60 (directory and name in two 64-byte fields, then
// the content); logs "transver: <name>". Unreadable after a notice of 60 s,
// with nothing sent. sent, when given, gets the content when it was Sent.
FileTransfer TransferConfigFile(const char* name, QByteArray* sent = nullptr);
// Sends content as the file name of the configuration directory, as
// TransferConfigFile sends what the file holds; Unreadable, with nothing
// sent, for a name that does not fit its field.
FileTransfer TransferConfigContent(const char* name, const QByteArray& content);
// 1 when TransferConfigFile sent the file, else 0.
int TransferFile(const char* name);
// Has the daemon remove the file name of its configuration directory
// (message 76, which it does not answer); logs "remove: <name>". Sent,
// NotDelivered (logged "remove failed: <name>"), or Unreadable for a name
// no file of the link has.
FileTransfer RemoveConfigFile(const char* name);
// Asks the daemon for the file name of the configuration directory
// (message 62 with the two fields and no content).
void RequestFile(const QString& name);

// The list of the files saved here that the daemon has not got, in the
// panel's base directory: one line per file, "<configuration
// directory>\t<file name>\t<digest of the daemon's copy the change
// started from, or empty when there was none>\t<kind: UNSENT_KIND_SAVED
// or UNSENT_KIND_REMOVED>". A line without the kind (a list of an
// earlier panel) is a saved file.
constexpr const char* UNSENT_FILES_LIST = "quarzel_unsent_files.txt";
constexpr const char* UNSENT_KIND_SAVED = "saved";
constexpr const char* UNSENT_KIND_REMOVED = "removed";
// Beside the list, the text of each base a kept save started from: a
// file named by this and the base's digest.
constexpr const char* UNSENT_BASE_PREFIX = "quarzel_unsent_base_";

// Files saved or removed here that the daemon has not got. Each name is
// kept once, as its last change: a removal replaces a kept save and a
// save a kept removal; what goes when the link is back is what the file
// holds then, or its removal. The list
// is kept on disk (UNSENT_FILES_LIST), so that a panel that ends before
// the link is back sends them at its next logon.
//
// The installer is told once per period without the link, by a note that
// takes no click (a save may come with every click of a page): the files
// kept until the event loop runs again share it; it names them, says that
// they are not on the server and when they go.
//
// The file a save started from is the daemon's copy as this panel last
// got or sent it, or else the file as it lay in the configuration folder
// when the panel started (the folder holds what the panel last had from
// the daemon); it is kept with the list, so it outlives the panel.
//
// Once the daemon takes the panel's logon, it is asked for its copy of
// each kept file first. A copy that is the one the save started from is
// overwritten with the file saved here; a copy that equals the saved file
// ends its wait; a file the daemon does not have is sent. A copy that
// changed meanwhile takes the changes saved here record by record
// (MergeIniText, base: the kept base's text, mine: the file saved here,
// theirs: the daemon's copy): what only one side changed goes to the
// daemon with no question, and the panel takes the merged file. Records
// both changed differently are put to the installer, naming them, in one
// question for all such files; so is a changed copy of a file whose
// records refer to each other by number (the pages, the logic sheet, the
// data-point book), of one removed here and of one whose base text is not
// kept. A file that was not here before the save starts from what its
// editor showed of it (CEditorSave::started_from), or, without one, from
// nothing: the records both sides added are merged as any others. Yes sends the
// file saved here (its records over the daemon's), or the removal; No,
// the default, keeps both copies of what it names: a file merged record
// by record sends the changes saved here of every other record over the
// daemon's copy and keeps only the records named here and in the list,
// unsent, the daemon's copy of them as it is; any other file stays here
// and in the list whole, the daemon's copy as it is.
// GUI thread only.
class CUnsentFiles {
 public:
  // context: the object whose event loop shows the note and asks the
  // question (and whose end drops what is not yet done). take: hands a
  // daemon's file message 62 (payload) to the panel as if it came now.
  // Notes the files of the open configuration as they lie now.
  CUnsentFiles(QObject* context, std::function<void(const QByteArray&)> take);

  // Sends name: Sent drops it from the kept files, NotDelivered keeps it
  // and has the installer told. The result as TransferConfigFile, or Held:
  // an editor asked the daemon for its copy of name on this link and the
  // answer has not come (DaemonAskOpen), or an editor saves a file merged
  // record by record whose daemon's copy this panel has not got nor sent
  // on this link (a panel that started with an older copy, a link that
  // came back): the daemon is asked for it first. The save is kept as one
  // made offline, from the base its editor started from, without a note;
  // the answer is its daemon's copy (daemon_copy: merged record by record
  // and sent, or asked) or that the daemon has none (daemon_has_none:
  // sent).
  FileTransfer send(const char* name);
  // Has the daemon remove name, removed here: Sent drops a kept change of
  // it, NotDelivered keeps the removal and has the installer told.
  FileTransfer remove(const char* name);
  // The daemon took the panel's logon: the period without the link is
  // over, and the daemon is asked for its copy of every kept file of the
  // open configuration, in the order kept.
  void send_again();
  // A file the daemon sent (message 62 with its payload, the head's dir
  // and name already checked). True when it is the daemon's copy of a kept
  // file that is dealt with here and is not to be written; false: it is
  // taken as every file from the daemon.
  bool daemon_copy(const std::string& dir, const std::string& name, const char* payload,
                   uint32_t size);
  // The daemon has no such file (message 64 with the head): a kept file
  // asked for goes. True when it was one.
  bool daemon_has_none(const std::string& dir, const std::string& name);
  // The daemon did not store a file this panel sent (message 79 with the
  // head, reason a FileNotStored). One it could not store now is kept
  // again, from the base its change started from, and the kept files are
  // looked at and sent again after kRetryMs (or at the next logon); one
  // it does not take at all is not kept (a network file naming a server
  // port the daemon cannot listen on is said so; the daemon's own file
  // follows). The installer is told once per file, until it reached the
  // daemon.
  void not_stored(const std::string& dir, const std::string& name, uint32_t reason);
  // The daemon stored the oldest file sent and not yet answered (message
  // 61; the daemon answers each file in the order sent). A file merged
  // record by record of which the daemon's copy came meanwhile (another
  // panel's save stored before this one: the daemon hands on what it
  // stores before it answers the next file) went over that copy: the
  // changes saved here go over it once more, record by record, as a kept
  // save's do; a merge that changes nothing of the file sends nothing.
  // Its name, or an empty text when none was sent.
  QString stored();
  // Whether name of the open configuration is on its way to the daemon on
  // this link: sent and not yet answered, or saved and held until the
  // daemon's copy it goes over comes.
  bool in_flight(const QString& name) const;
  static constexpr int kRetryMs = 60000;
  // The kept files of the open configuration, in the order kept.
  QStringList names();
  // A message the panel sends (LinkSend) while a save waits for the
  // daemon's copy (send's Held): it goes after the save's file, in the
  // order sent (a page's reload follows its file), once no save waits any
  // more; an ask for a file (message 62) is not held. True when it is held
  // here.
  bool hold_behind(int id, uint32_t size, const void* payload);

 private:
  struct Kept {
    QString dir;
    QString name;
    QByteArray base;  // digest of the daemon's copy the change started from
    bool removed = false;
    bool asked = false;
    // Saved while an editor's ask for the daemon's copy was not answered.
    bool held = false;
  };
  // The messages held behind waiting saves; sent once none waits.
  QList<QPair<int, QByteArray>> m_held_messages;
  void send_held_messages();
  // A waiting save's file is on its way: what is held behind it waits.
  bool m_held_file_going = false;
  void load();
  void store();
  Kept* find(const QString& dir, const QString& name);
  void drop(const QString& name);
  // Sends a kept file once more; Sent drops it.
  void send_kept(const QString& name);
  // offline: the installer is told that the link is down.
  void keep(const QString& name, bool removed, bool offline = true);
  // The base a change of the open configuration's file name starts from.
  QByteArray base_of(const QString& name);
  void tell();
  void tell_not_stored();
  // Notes the text of a copy of name (the daemon's, one sent, or the
  // folder's at start) as a base a save may start from.
  void note_text(const QString& name, const QByteArray& content);
  // Writes the kept base's text beside the list.
  void keep_base_text(const QByteArray& digest);
  // The panel takes merged, the changes saved here over the daemon's copy
  // theirs, and sends it.
  void take_merged(const QString& name, const QByteArray& theirs, const QByteArray& merged);
  void ask();
  // The installer kept both copies of the records of file both changed:
  // the changes saved here of every other record go over the daemon's
  // copy, and the panel takes them with its own copy of those records,
  // which stay kept, unsent.
  struct Changed;
  void send_all_but_conflicts(const Changed& file);
  // The panel takes the file send_all_but_conflicts merged.
  bool m_taking_merged = false;
  // Asks the daemon for its copy of every kept file of the open
  // configuration.
  void ask_daemon();

  QObject* m_context;
  std::function<void(const QByteArray&)> m_take;
  bool m_loaded = false;
  QList<Kept> m_kept;
  // Digests of the daemon's copies of the configurations' files as this
  // panel last got or sent them (empty: removed), by configuration folder
  // and file name.
  QHash<QString, QByteArray> m_daemon_digests;
  // Digests of the open configuration's files as they lay when the panel
  // started, by configuration folder and file name.
  QHash<QString, QByteArray> m_folder_digests;
  // Told in this period without the link.
  bool m_told = false;
  // Kept since the note was asked for, for the note.
  QStringList m_note_names;
  // The note told, while it shows: it goes once nothing of the open
  // configuration waits to be sent any more.
  QPointer<QWidget> m_note;
  // Texts of the bases a save may start from, by digest: those of the
  // daemon's copies, the folder's and the files sent and not yet answered.
  QHash<QByteArray, QByteArray> m_texts;
  // Daemon's copies that changed meanwhile, awaiting the question: the
  // file name, the message payload, and for a merged file the records
  // both changed (named) with the base's text.
  struct Changed {
    QString name;
    QByteArray payload;
    QString records;
    bool merged = false;
    QByteArray base_text;
  };
  QList<Changed> m_changed;
  bool m_ask_due = false;
  // Puts changed to the installer (replacing a waiting one of its file).
  void queue_changed(const Changed& changed);
  // The files sent on this link and not yet answered, in the order sent,
  // each with the base its change started from: a file the daemon did not
  // store is kept with it.
  struct InFlight {
    QString dir;
    QString name;
    QByteArray base;
    // The daemon's copy that came while the file was on its way (the last
    // one), with the base's text.
    bool crossed = false;
    QByteArray theirs;
    bool has_base_text = false;
    QByteArray base_text;
  };
  // The daemon's copy theirs of name came while a file of that name is on
  // its way: true when it is kept for the merge once that is stored.
  bool crossed(const QString& name, const QByteArray& theirs);
  // The changes saved here since done's base over the daemon's copy
  // done's save went over (its theirs), once done is stored.
  void merge_over(const InFlight& done);
  // The text of the base digest (noted, or kept beside the list; empty
  // for no base); false when it is not here.
  bool base_text(const QByteArray& digest, QByteArray& text);
  // The files of the open configuration whose daemon's copy this panel got
  // or sent (and the daemon stored) on this link, by folder and name.
  QSet<QString> m_known_on_link;
  QList<InFlight> m_in_flight;
  void sent(const QString& name, const QByteArray& base);
  // Files the installer was told the daemon did not store, until it
  // stored them; those the note due names.
  QStringList m_not_stored_told;
  QStringList m_not_stored_note;
  QTimer m_retry;
};
