#include "send_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "ini_merge.h"
#include "eib_unit.h"
#include "link_hooks.h"
#include "link_path.h"
#include "log.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "main_window.h"
#include "settings_files.h"
#include "top_bar.h"
#include "shell/base/editor_file.h"
#include "shell/base/link_port.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "controls/control_common.h"
#include "shell/base/shell_globals.h"
#include "visu/qframe_eib_control_container.h"

namespace {
// The most file names one note of unsent files names.
constexpr int kNoticeNamesShown = 8;
// How long the note of unsent files stays.
constexpr int kNoteSeconds = 20;
// The guard's topic of the question about daemon's copies changed meanwhile.
const char* const kTopicChangedOnServer = "server's copy changed meanwhile";
}  // namespace

FileTransfer TransferConfigFile(const char* name, QByteArray* sent) {
  const std::string path = std::string(g_config.BaseDir) + g_config.PathConfig + name;
  const QString shown = QString::fromLocal8Bit(path.c_str());
  // Both names must end inside their 64-byte fields: a longer name is
  // refused, not cut (a cut name would land as another file).
  if (std::strlen(name) >= FILE_FIELD_SIZE || std::strlen(g_config.PathConfig) >= FILE_FIELD_SIZE) {
    ShowInfoBox(QObject::tr("Dateiname zu lang") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) {
    ShowInfoBox(QObject::tr("Fehler beim Öffnen der Datei") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  const qint64 size = file.size();
  if (size > static_cast<qint64>(MSG_MAX_PAYLOAD - FILE_HEADER_SIZE)) {
    ShowInfoBox(QObject::tr("Datei zu groß für die Übertragung") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  const QByteArray content = file.read(size);
  if (content.size() != size) {
    ShowInfoBox(QObject::tr("Fehler beim Laden der Datei") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  const FileTransfer result = TransferConfigContent(name, content);
  if (result == FileTransfer::Sent && sent) *sent = content;
  return result;
}

FileTransfer TransferConfigContent(const char* name, const QByteArray& content) {
  QByteArray payload = QByteArray::fromStdString(MakeFileHeader(g_config.PathConfig, name));
  // A name that does not fit its field has no head: nothing goes.
  if (payload.isEmpty()) return FileTransfer::Unreadable;
  payload += content;
  write_log("transver: %s\n", name);
  if (PanelLink().send_msg(MSG_FILE_PUT, static_cast<uint32_t>(payload.size()),
                           payload.constData()) != 1) {
    // Not connected or the send broke off: the daemon has not got it.
    write_log("transver failed: %s\n", name);
    return FileTransfer::NotDelivered;
  }
  return FileTransfer::Sent;
}

int TransferFile(const char* name) { return TransferConfigFile(name) == FileTransfer::Sent; }

FileTransfer RemoveConfigFile(const char* name) {
  const QByteArray payload = FileRemovePayload(g_config.PathConfig, name);
  if (!IsTransferFileName(name) || payload.isEmpty()) {
    write_log("remove refused, no file of the configuration: %s\n", name);
    return FileTransfer::Unreadable;
  }
  write_log("remove: %s\n", name);
  if (PanelLink().send_msg(MSG_FILE_REMOVE, static_cast<uint32_t>(payload.size()),
                           payload.constData()) != 1) {
    write_log("remove failed: %s\n", name);
    return FileTransfer::NotDelivered;
  }
  return FileTransfer::Sent;
}

void RequestFile(const QString& name) {
  const std::string payload = MakeFileHeader(g_config.PathConfig, name.toLatin1().toStdString());
  if (payload.empty()) return;
  PanelLink().send_msg(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
}

namespace {

QByteArray Digest(const QByteArray& content) {
  return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

QString ListPath() {
  return QFile::decodeName(g_config.BaseDir) + QString::fromLatin1(UNSENT_FILES_LIST);
}

QString OpenConfig() { return QString::fromLatin1(g_config.PathConfig); }

// The digest of the file of the open configuration as it is here; empty
// when it cannot be read.
QByteArray LocalDigest(const QString& name) {
  QFile file(QFile::decodeName(g_config.BaseDir) + OpenConfig() + name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return Digest(file.readAll());
}

// The files of the link in the open configuration: its own files and
// those of its picture folders, by their names on the link.
QHash<QString, QByteArray> FolderDigests() {
  QHash<QString, QByteArray> out;
  const QString root = QFile::decodeName(g_config.BaseDir) + OpenConfig();
  for (const QString& sub : {QString(), QStringLiteral("bg_dlg/"), QStringLiteral("controls/"),
                             QStringLiteral("preview/")}) {
    const QDir folder(root + sub);
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
      QFile file(folder.filePath(name));
      if (file.open(QIODevice::ReadOnly)) out[OpenConfig() + sub + name] = Digest(file.readAll());
    }
  }
  return out;
}

// Whether a kept save of name takes a changed daemon's copy record by
// record (IniRecordOf), and what a record of it is.
IniRecord RecordOf(const QString& name) { return IniRecordOf(name.toStdString()); }
bool MergedByRecord(const QString& name) { return RecordOf(name) != IniRecord::Whole; }

QString BaseTextPath(const QByteArray& digest) {
  return QFile::decodeName(g_config.BaseDir) + QString::fromLatin1(UNSENT_BASE_PREFIX) +
         QString::fromLatin1(digest);
}

// The file of the open configuration as it is here; false when it cannot
// be read.
bool ReadLocal(const QString& name, QByteArray& content) {
  QFile file(QFile::decodeName(g_config.BaseDir) + OpenConfig() + name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  content = file.readAll();
  return true;
}

}  // namespace

CUnsentFiles::CUnsentFiles(QObject* context, std::function<void(const QByteArray&)> take)
    : m_context(context), m_take(std::move(take)), m_folder_digests(FolderDigests()) {
  for (auto it = m_folder_digests.cbegin(); it != m_folder_digests.cend(); ++it) {
    QByteArray content;
    const QString name = it.key().mid(OpenConfig().size());
    if (MergedByRecord(name) && ReadLocal(name, content)) m_texts[it.value()] = content;
  }
  m_retry.setSingleShot(true);
  QObject::connect(&m_retry, &QTimer::timeout, m_context, [this] { ask_daemon(); });
}

void CUnsentFiles::load() {
  if (m_loaded) return;
  m_loaded = true;
  QFile file(ListPath());
  if (!file.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    // Only names a file of the link may have: the list names nothing else.
    if (fields.size() < 3 || fields.size() > 4 || !IsTransferDirectory(fields[0].toStdString()) ||
        !IsTransferFileName(fields[1].toStdString())) {
      continue;
    }
    Kept kept;
    kept.dir = QString::fromLatin1(fields[0]);
    kept.name = QString::fromLatin1(fields[1]);
    kept.base = fields[2];
    kept.removed = fields.size() == 4 && fields[3] == UNSENT_KIND_REMOVED;
    if (!find(kept.dir, kept.name)) m_kept << kept;
  }
  if (!m_kept.isEmpty())
    write_log("%d files saved here are not yet on the server\n", static_cast<int>(m_kept.size()));
}

void CUnsentFiles::store() {
  QByteArray text;
  for (const Kept& kept : m_kept)
    text += kept.dir.toLatin1() + '\t' + kept.name.toLatin1() + '\t' + kept.base + '\t' +
            (kept.removed ? UNSENT_KIND_REMOVED : UNSENT_KIND_SAVED) + '\n';
  // The base texts of files no longer kept go.
  const QDir base_dir(QFile::decodeName(g_config.BaseDir));
  for (const QString& file : base_dir.entryList(
           {QString::fromLatin1(UNSENT_BASE_PREFIX) + QLatin1Char('*')}, QDir::Files)) {
    const QByteArray digest =
        file.mid(static_cast<int>(std::strlen(UNSENT_BASE_PREFIX))).toLatin1();
    bool used = false;
    for (const Kept& kept : m_kept) used = used || (!kept.removed && kept.base == digest);
    if (!used) QFile::remove(base_dir.filePath(file));
  }
  const std::string path = QFile::encodeName(ListPath()).toStdString();
  if (text.isEmpty()) {
    if (QFile::exists(ListPath()) && !QFile::remove(ListPath()))
      write_log("cannot remove the list of unsent files: %s\n", path.c_str());
    return;
  }
  if (WriteFileAtomic(path, text.constData(), static_cast<size_t>(text.size())) != WriteResult::Ok)
    write_log("cannot write the list of unsent files: %s\n", path.c_str());
}

CUnsentFiles::Kept* CUnsentFiles::find(const QString& dir, const QString& name) {
  for (Kept& kept : m_kept) {
    if (kept.dir == dir && kept.name == name) return &kept;
  }
  return nullptr;
}

void CUnsentFiles::drop(const QString& name) {
  const QString dir = OpenConfig();
  for (int i = 0; i < m_kept.size(); ++i) {
    if (m_kept[i].dir != dir || m_kept[i].name != name) continue;
    m_kept.removeAt(i);
    store();
    break;
  }
  send_held_messages();
  // The note that saves went nowhere is no longer true once every file it
  // could name has gone.
  if (m_note && std::none_of(m_kept.begin(), m_kept.end(),
                             [&dir](const Kept& kept) { return kept.dir == dir; })) {
    m_note->close();
  }
}

QStringList CUnsentFiles::names() {
  load();
  QStringList out;
  const QString dir = OpenConfig();
  for (const Kept& kept : m_kept) {
    if (kept.dir == dir) out << kept.name;
  }
  return out;
}

FileTransfer CUnsentFiles::send(const char* name) {
  load();
  QByteArray content;
  const QString file = QString::fromLocal8Bit(name);
  // An editor's save goes whole only over a copy of the daemon's this
  // panel knows; else it goes record by record over the daemon's copy,
  // asked for first.
  const bool unknown = PanelLink().is_logged_on() && MergedByRecord(file) && EditorSaving(name) &&
                       !m_known_on_link.contains(OpenConfig() + file);
  if (unknown && !DaemonAskOpen(g_config.PathConfig, name)) {
    write_log("asking the server for its copy of %s before a save goes over it\n", name);
    AskDaemonForFile(name);
  }
  if (PanelLink().is_logged_on() && DaemonAskOpen(g_config.PathConfig, name)) {
    write_log("holding %s until the server's copy asked for comes\n", name);
    keep(file, false, false);
    Kept* held = find(OpenConfig(), file);
    held->asked = true;
    held->held = true;
    return FileTransfer::Held;
  }
  const Kept* kept = find(OpenConfig(), file);
  const QByteArray base = kept ? kept->base : base_of(file);
  const FileTransfer result = TransferConfigFile(name, &content);
  if (result == FileTransfer::Sent) {
    sent(file, base);
    m_known_on_link << OpenConfig() + file;
    m_daemon_digests[OpenConfig() + file] = Digest(content);
    note_text(file, content);
    drop(file);
  }
  if (result == FileTransfer::NotDelivered) keep(file, false);
  return result;
}

FileTransfer CUnsentFiles::remove(const char* name) {
  load();
  const FileTransfer result = RemoveConfigFile(name);
  const QString file = QString::fromLocal8Bit(name);
  if (result == FileTransfer::Sent) {
    m_daemon_digests[OpenConfig() + file] = QByteArray();
    drop(file);
  }
  if (result == FileTransfer::NotDelivered) keep(file, true);
  return result;
}

void CUnsentFiles::send_kept(const QString& name) {
  const Kept* kept = find(OpenConfig(), name);
  QByteArray content;
  const QByteArray local = name.toLatin1();
  const bool removed = kept != nullptr && kept->removed;
  const FileTransfer result = removed ? RemoveConfigFile(local.constData())
                                      : TransferConfigFile(local.constData(), &content);
  if (result == FileTransfer::Sent && !removed && kept != nullptr) {
    // The base's text outlives the kept line, for a copy that crosses it.
    QByteArray text;
    if (base_text(kept->base, text) && !kept->base.isEmpty()) m_texts[kept->base] = text;
    sent(name, kept->base);
  }
  if (result == FileTransfer::Sent) m_known_on_link << OpenConfig() + name;
  if (result == FileTransfer::Sent)
    m_daemon_digests[OpenConfig() + name] = removed ? QByteArray() : Digest(content);
  if (result == FileTransfer::Sent && !removed) note_text(name, content);
  // One that can no longer be read was named in its notice.
  if (result != FileTransfer::NotDelivered) drop(name);
}

QByteArray CUnsentFiles::base_of(const QString& name) {
  const QString key = OpenConfig() + name;
  const QByteArray digest =
      m_daemon_digests.contains(key) ? m_daemon_digests.value(key) : m_folder_digests.value(key);
  // No copy of the file was here: the editor saving it started from what
  // it showed of it, and its save is merged over the daemon's copy from
  // there.
  std::string shown;
  if (!digest.isEmpty() || !MergedByRecord(name) || !SavedFileBase(name.toStdString(), shown) ||
      shown.empty())
    return digest;
  const QByteArray text = QByteArray::fromStdString(shown);
  const QByteArray shown_digest = Digest(text);
  m_texts[shown_digest] = text;
  return shown_digest;
}

void CUnsentFiles::keep(const QString& name, bool removed, bool offline) {
  // A file kept already keeps the base its first change started from;
  // its kind is that of the last change.
  if (Kept* kept = find(OpenConfig(), name)) {
    if (kept->removed != removed) {
      kept->removed = removed;
      if (!removed) keep_base_text(kept->base);
      store();
    }
  } else {
    Kept added;
    added.dir = OpenConfig();
    added.name = name;
    added.removed = removed;
    added.base = base_of(name);
    m_kept << added;
    if (!removed) keep_base_text(added.base);
    store();
  }
  if (!offline || m_told || m_note_names.contains(name)) return;
  // The first file of this save action: the note follows once the action
  // is over and names every file it kept.
  if (m_note_names.isEmpty()) QTimer::singleShot(0, m_context, [this] { tell(); });
  m_note_names << name;
}

void CUnsentFiles::tell() {
  const QStringList names = m_note_names;
  m_note_names.clear();
  if (names.isEmpty() || m_told) return;
  m_told = true;
  const QString text =
      names.size() == 1
          ? QObject::tr(
                "Die Datei %1 ist hier gespeichert, aber nicht auf dem Server (keine "
                "Verbindung).\nSie wird gesendet, sobald die Verbindung wieder steht, "
                "oder wenn Sie erneut speichern.")
          : QObject::tr(
                "Die Dateien %1 sind hier gespeichert, aber nicht auf dem Server (keine "
                "Verbindung).\nSie werden gesendet, sobald die Verbindung wieder steht, "
                "oder wenn Sie erneut speichern.");
  // A whole configuration that could not go (the online page's transfer)
  // is named by its first files.
  QStringList shown = names.mid(0, kNoticeNamesShown);
  if (names.size() > kNoticeNamesShown) shown << "...";
  ShowNote(text.arg(shown.join(", ")), kNoteSeconds);
  m_note = ShownNote();
}

void CUnsentFiles::send_again() {
  load();
  m_told = false;
  // A new link: what the last one sent or asked is answered no more, and
  // what was held behind a save of it is for a daemon that is gone.
  m_in_flight.clear();
  m_known_on_link.clear();
  ForgetDaemonAsks();
  m_held_messages.clear();
  for (Kept& kept : m_kept) kept.held = false;
  ask_daemon();
}

void CUnsentFiles::ask_daemon() {
  const QStringList waiting = names();
  if (waiting.isEmpty()) return;
  write_log("asking the server for %d files saved while the link was down\n",
            static_cast<int>(waiting.size()));
  for (const QString& name : waiting) {
    find(OpenConfig(), name)->asked = true;
    RequestFile(name);
  }
}

void CUnsentFiles::note_text(const QString& name, const QByteArray& content) {
  if (!MergedByRecord(name)) return;
  m_texts[Digest(content)] = content;
  // Only the texts a save may still start from stay.
  QSet<QByteArray> used;
  for (const QByteArray& digest : m_daemon_digests) used << digest;
  for (const QByteArray& digest : m_folder_digests) used << digest;
  for (const InFlight& file : m_in_flight) used << file.base;
  for (auto it = m_texts.begin(); it != m_texts.end();) {
    it = used.contains(it.key()) ? std::next(it) : m_texts.erase(it);
  }
}

void CUnsentFiles::keep_base_text(const QByteArray& digest) {
  if (digest.isEmpty() || !m_texts.contains(digest) || QFile::exists(BaseTextPath(digest))) return;
  const QByteArray& text = m_texts[digest];
  const std::string path = QFile::encodeName(BaseTextPath(digest)).toStdString();
  if (WriteFileAtomic(path, text.constData(), static_cast<size_t>(text.size())) != WriteResult::Ok)
    write_log("cannot write the base of an unsent file: %s\n", path.c_str());
}

void CUnsentFiles::take_merged(const QString& name, const QByteArray& theirs,
                               const QByteArray& merged) {
  const QByteArray local = name.toLatin1();
  write_log("sending the changes saved here over the server's copy: %s\n", local.constData());
  // What was held behind the save follows its file.
  m_held_file_going = true;
  drop(name);
  // The panel shows the merged file as one that comes from the daemon; the
  // daemon holds its copy until the merged one is stored.
  m_take(QByteArray::fromStdString(MakeFileHeader(g_config.PathConfig, local.toStdString())) +
         merged);
  m_daemon_digests[OpenConfig() + name] = Digest(theirs);
  note_text(name, theirs);
  send(local.constData());
  m_held_file_going = false;
  send_held_messages();
}

bool CUnsentFiles::daemon_copy(const std::string& dir, const std::string& name, const char* payload,
                               uint32_t size) {
  load();
  // The panel takes a file merged here (send_all_but_conflicts).
  if (m_taking_merged) return false;
  DaemonAskAnswered(dir, name);
  const QString qdir = QString::fromLatin1(dir.c_str());
  const QString qname = QString::fromLatin1(name.c_str());
  if (qdir != OpenConfig()) return false;
  const QByteArray theirs(payload + FILE_HEADER_SIZE, static_cast<int>(size - FILE_HEADER_SIZE));
  const QByteArray digest = Digest(theirs);
  m_known_on_link << qdir + qname;
  Kept* kept = find(qdir, qname);
  if (kept == nullptr && crossed(qname, theirs)) return true;
  // A save held for this answer that the daemon's copy equals already (a
  // folder the daemon shares) still goes: the daemon takes a file, and
  // hands it on, only when it is sent.
  if (kept != nullptr && kept->held && !kept->removed && digest == LocalDigest(qname)) {
    m_daemon_digests[qdir + qname] = digest;
    send_kept(qname);
    return true;
  }
  if (kept == nullptr || (!kept->removed && digest == LocalDigest(qname))) {
    // Taken as it comes; a kept file the daemon holds already waits no more.
    m_daemon_digests[qdir + qname] = digest;
    note_text(qname, theirs);
    if (kept != nullptr) drop(qname);
    return false;
  }
  // The daemon's copy is the one the save started from: it goes. Where the
  // file was not there before the save, any copy of the daemon's is one
  // this panel never had: the installer is asked, as for a changed copy.
  if (!kept->base.isEmpty() && digest == kept->base) {
    write_log(kept->removed ? "removing the server's copy of a file removed here: %s\n"
                            : "sending the file saved here over the server's copy: %s\n",
              name.c_str());
    send_kept(qname);
    return true;
  }
  if (kept->base.isEmpty()) {
    write_log("server's copy of a file new here: %s\n", name.c_str());
  } else {
    write_log("server's copy changed since it was saved here: %s\n", name.c_str());
  }
  Changed changed;
  changed.name = qname;
  changed.payload = QByteArray(payload, static_cast<int>(size));
  // The changes saved here go over the daemon's copy, record by record.
  // A file that was not there before its save here (and not shown by an
  // editor) merges from nothing: both sides added their records.
  QFile base_file(BaseTextPath(kept->base));
  QByteArray mine;
  if (!kept->removed && MergedByRecord(qname) &&
      (kept->base.isEmpty() || base_file.open(QIODevice::ReadOnly)) && ReadLocal(qname, mine)) {
    if (!kept->base.isEmpty()) changed.base_text = base_file.readAll();
    const IniMergeResult merged =
        MergeIniText(changed.base_text.toStdString(), mine.toStdString(), theirs.toStdString(),
                     IniMergeWinner::Theirs, RecordOf(qname));
    if (merged.conflicts.empty()) {
      // Not from inside the daemon's file: the panel takes the merged one
      // once this one is done with.
      const QByteArray text = QByteArray::fromStdString(merged.text);
      QTimer::singleShot(0, m_context, [this, qname, theirs, text] {
        if (Kept* still = find(OpenConfig(), qname); still && !still->removed)
          take_merged(qname, theirs, text);
      });
      return true;
    }
    changed.merged = true;
    changed.records = IniRecordsNamed(merged.conflicts);
  }
  queue_changed(changed);
  return true;
}

void CUnsentFiles::queue_changed(const Changed& changed) {
  bool replaced = false;
  for (Changed& waiting : m_changed) {
    if (waiting.name != changed.name) continue;
    waiting = changed;
    replaced = true;
  }
  if (!replaced) m_changed << changed;
  if (!m_ask_due) {
    m_ask_due = true;
    QTimer::singleShot(0, m_context, [this] { ask(); });
  }
}

bool CUnsentFiles::daemon_has_none(const std::string& dir, const std::string& name) {
  load();
  DaemonAskAnswered(dir, name);
  const QString qname = QString::fromLatin1(name.c_str());
  if (QString::fromLatin1(dir.c_str()) == OpenConfig()) m_known_on_link << OpenConfig() + qname;
  Kept* kept = find(QString::fromLatin1(dir.c_str()), qname);
  if (kept == nullptr || !kept->asked || kept->dir != OpenConfig()) return false;
  kept->asked = false;
  if (kept->removed) {
    // Nothing left to remove.
    m_daemon_digests[OpenConfig() + qname] = QByteArray();
    drop(qname);
  } else {
    send_kept(qname);
  }
  return true;
}

void CUnsentFiles::sent(const QString& name, const QByteArray& base) {
  // A daemon that answers nothing (a demonstration server) leaves no more
  // than this many behind.
  constexpr int kMostInFlight = 1000;
  if (m_in_flight.size() >= kMostInFlight) m_in_flight.removeFirst();
  InFlight file;
  file.dir = OpenConfig();
  file.name = name;
  file.base = base;
  m_in_flight << file;
}

QString CUnsentFiles::stored() {
  if (m_in_flight.isEmpty()) return QString();
  const InFlight done = m_in_flight.takeFirst();
  m_not_stored_told.removeAll(done.name);
  if (!done.crossed || done.dir != OpenConfig()) return done.name;
  // A later save of the file on its way went over the same copy: the
  // changes go over it once that one is stored.
  for (InFlight& later : m_in_flight) {
    if (later.dir != done.dir || later.name != done.name) continue;
    if (!later.crossed) {
      later.crossed = true;
      later.theirs = done.theirs;
      later.base = done.base;
      later.has_base_text = done.has_base_text;
      later.base_text = done.base_text;
    }
    return done.name;
  }
  merge_over(done);
  return done.name;
}

bool CUnsentFiles::in_flight(const QString& name) const {
  const QString dir = OpenConfig();
  for (const InFlight& file : m_in_flight) {
    if (file.dir == dir && file.name == name) return true;
  }
  for (const Kept& kept : m_kept) {
    if (kept.dir == dir && kept.name == name && kept.held) return true;
  }
  return false;
}

bool CUnsentFiles::base_text(const QByteArray& digest, QByteArray& text) {
  text.clear();
  if (digest.isEmpty()) return true;
  if (m_texts.contains(digest)) {
    text = m_texts.value(digest);
    return true;
  }
  QFile file(BaseTextPath(digest));
  if (!file.open(QIODevice::ReadOnly)) return false;
  text = file.readAll();
  return true;
}

bool CUnsentFiles::crossed(const QString& name, const QByteArray& theirs) {
  if (!MergedByRecord(name)) return false;
  for (InFlight& file : m_in_flight) {
    if (file.dir != OpenConfig() || file.name != name) continue;
    if (!file.crossed) file.has_base_text = base_text(file.base, file.base_text);
    file.crossed = true;
    file.theirs = theirs;
    write_log("the server's copy of %s came while the one saved here was on its way\n",
              name.toLatin1().constData());
    return true;
  }
  return false;
}

void CUnsentFiles::merge_over(const InFlight& done) {
  const QString& name = done.name;
  QByteArray mine;
  // A kept change of the file goes its own way, over the daemon's copy.
  if (find(OpenConfig(), name) != nullptr || !ReadLocal(name, mine)) return;
  const QByteArray local = name.toLatin1();
  Changed changed;
  changed.name = name;
  changed.payload =
      QByteArray::fromStdString(MakeFileHeader(g_config.PathConfig, local.toStdString())) +
      done.theirs;
  if (done.has_base_text) {
    const IniMergeResult merged =
        MergeIniText(done.base_text.toStdString(), mine.toStdString(), done.theirs.toStdString(),
                     IniMergeWinner::Theirs, RecordOf(name));
    if (merged.conflicts.empty()) {
      // Nothing the other panel changed is missing from the file stored.
      if (merged.text == mine.toStdString()) return;
      write_log("another panel's save went under the one stored from here: %s\n",
                local.constData());
      take_merged(name, done.theirs, QByteArray::fromStdString(merged.text));
      return;
    }
    changed.merged = true;
    changed.records = IniRecordsNamed(merged.conflicts);
    changed.base_text = done.base_text;
  }
  // Records both changed (or no base to tell them by): kept as a save from
  // the base over the other panel's copy, and put to the installer.
  write_log("another panel's save went under the one stored from here, changed alike: %s\n",
            local.constData());
  keep(name, false, false);
  Kept* kept = find(OpenConfig(), name);
  kept->base = done.base;
  if (done.has_base_text && !done.base.isEmpty()) m_texts[done.base] = done.base_text;
  keep_base_text(done.base);
  store();
  queue_changed(changed);
}

void CUnsentFiles::not_stored(const std::string& dir, const std::string& name, uint32_t reason) {
  load();
  const QString qdir = QString::fromLatin1(dir.c_str());
  const QString qname = QString::fromLatin1(name.c_str());
  write_log("the server did not store %s%s (reason %u)\n", dir.c_str(), name.c_str(), reason);
  // Only a file this panel sent on this link from the open configuration.
  int at = 0;
  while (at < m_in_flight.size() && (m_in_flight[at].dir != qdir || m_in_flight[at].name != qname))
    ++at;
  if (at == m_in_flight.size()) return;
  const QByteArray base = m_in_flight.takeAt(at).base;
  if (qdir != OpenConfig()) return;
  // The daemon still holds the copy the change started from.
  m_daemon_digests[qdir + qname] = base;
  if (reason == FILE_NOT_STORED_PORT_IN_USE) {
    ShowInfoBox(QObject::tr("Der Server kann den Port %1 nicht öffnen: ein anderes Programm "
                            "belegt ihn.\nDer Server bleibt auf seinem bisherigen Port, seine "
                            "Netzwerkeinstellungen sind unverändert.")
                    .arg(g_config.m_network_config.ServerPort),
                60);
    return;
  }
  if (reason == FILE_NOT_STORED_REFUSED) {
    ShowInfoBox(QObject::tr("Der Server nimmt die Datei %1 nicht an: sie ist nur hier gespeichert.")
                    .arg(qname),
                60);
    return;
  }
  keep(qname, false, false);
  if (!m_retry.isActive()) m_retry.start(Prompt()->timer_ms(kRetryMs));
  if (m_not_stored_told.contains(qname)) return;
  m_not_stored_told << qname;
  if (m_not_stored_note.isEmpty()) QTimer::singleShot(0, m_context, [this] { tell_not_stored(); });
  m_not_stored_note << qname;
}

void CUnsentFiles::tell_not_stored() {
  const QStringList names = m_not_stored_note;
  m_not_stored_note.clear();
  if (names.isEmpty()) return;
  const QString text =
      names.size() == 1 ? QObject::tr(
                              "Der Server konnte die Datei %1 nicht speichern.\nSie bleibt hier "
                              "gespeichert und wird erneut gesendet.")
                        : QObject::tr(
                              "Der Server konnte die Dateien %1 nicht speichern.\nSie bleiben hier "
                              "gespeichert und werden erneut gesendet.");
  QStringList shown = names.mid(0, kNoticeNamesShown);
  if (names.size() > kNoticeNamesShown) shown << "...";
  ShowInfoBox(text.arg(shown.join(", ")), 60);
}

void CUnsentFiles::ask() {
  m_ask_due = false;
  // Copies that come while the question is open are asked about next.
  CPromptTurn turn(kTopicChangedOnServer);
  if (!turn) return;
  const QList<Changed> changed = m_changed;
  m_changed.clear();
  QStringList names;
  for (const Changed& file : changed)
    names << (file.records.isEmpty() ? file.name : file.name + " (" + file.records + ")");
  // No loses nothing: both copies stay.
  const bool overwrite =
      AskUnasked(QObject::tr("Auf dem Server geändert, seit hier ohne Verbindung gespeichert: "
                             "%1\n\nIhre hier gespeicherte Fassung auf den Server senden?\n(Nein: "
                             "beide bleiben, Ihre Fassung hier noch nicht gesendet, die Datei des "
                             "Servers unverändert)")
                     .arg(names.join(", "))) == QMessageBox::Yes;
  for (const Changed& file : changed) {
    Kept* kept = find(OpenConfig(), file.name);
    if (kept == nullptr) continue;
    if (!overwrite) {
      if (file.merged) send_all_but_conflicts(file);
      kept = find(OpenConfig(), file.name);
      if (kept == nullptr) continue;
      write_log("kept both copies of %s: the one saved here stays unsent\n",
                file.name.toLatin1().constData());
      kept->asked = false;
      kept->held = false;
      continue;
    }
    QByteArray mine;
    if (file.merged && ReadLocal(file.name, mine)) {
      const QByteArray theirs = file.payload.mid(FILE_HEADER_SIZE);
      const IniMergeResult merged =
          MergeIniText(file.base_text.toStdString(), mine.toStdString(), theirs.toStdString(),
                       IniMergeWinner::Mine, RecordOf(file.name));
      take_merged(file.name, theirs, QByteArray::fromStdString(merged.text));
    } else {
      send_kept(file.name);
    }
  }
  if (!m_changed.isEmpty() && !m_ask_due) {
    m_ask_due = true;
    QTimer::singleShot(0, m_context, [this] { ask(); });
  }
  send_held_messages();
}

void CUnsentFiles::send_all_but_conflicts(const Changed& file) {
  const Kept* kept = find(OpenConfig(), file.name);
  QByteArray mine;
  if (kept == nullptr || !ReadLocal(file.name, mine)) return;
  const QByteArray theirs = file.payload.mid(FILE_HEADER_SIZE);
  const auto merge = [&](IniMergeWinner winner) {
    return QByteArray::fromStdString(MergeIniText(file.base_text.toStdString(), mine.toStdString(),
                                                  theirs.toStdString(), winner, RecordOf(file.name))
                                         .text);
  };
  const QByteArray to_daemon = merge(IniMergeWinner::Theirs);
  // Only records both changed: nothing of this panel's goes.
  if (to_daemon == theirs) return;
  const QByteArray local = file.name.toLatin1();
  write_log("sending the changes saved here but those of records changed on the server too: %s\n",
            local.constData());
  if (TransferConfigContent(local.constData(), to_daemon) != FileTransfer::Sent) return;
  sent(file.name, kept->base);
  m_daemon_digests[OpenConfig() + file.name] = Digest(to_daemon);
  note_text(file.name, to_daemon);
  // Here the file holds the records both changed as saved here, over
  // every other record as the daemon has it now. It stays kept from the
  // base its change started from, so that those records are asked about
  // again and nothing else is.
  m_taking_merged = true;
  m_take(QByteArray::fromStdString(MakeFileHeader(g_config.PathConfig, local.toStdString())) +
         merge(IniMergeWinner::Mine));
  m_taking_merged = false;
}

bool CUnsentFiles::hold_behind(int id, uint32_t size, const void* payload) {
  // An ask for a file changes nothing on the daemon, and a waiting save
  // may wait for its answer.
  if (id == MSG_FILE ||
      std::none_of(m_kept.begin(), m_kept.end(), [](const Kept& kept) { return kept.held; }))
    return false;
  m_held_messages << qMakePair(
      id, QByteArray(static_cast<const char*>(payload), static_cast<int>(payload ? size : 0)));
  return true;
}

void CUnsentFiles::send_held_messages() {
  if (m_held_file_going ||
      std::any_of(m_kept.begin(), m_kept.end(), [](const Kept& kept) { return kept.held; }))
    return;
  const QList<QPair<int, QByteArray>> held = m_held_messages;
  m_held_messages.clear();
  for (const auto& message : held) {
    PanelLink().send_msg(message.first, static_cast<uint32_t>(message.second.size()),
                         message.second.constData());
  }
}

int CDlg_Quarzel_Main::send_file(const char* name) {
  return m_unsent_files.send(name) == FileTransfer::Sent;
}

int CDlg_Quarzel_Main::remove_file(const char* name) {
  return m_unsent_files.remove(name) == FileTransfer::Sent;
}

size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram) {
  if (telegram.cmd == CMD_READ) return 0;
  // The table's address index finds the entries whose write address or a
  // set listen address is the destination, in table order.
  return table.UpdateAt(telegram.dest, [&telegram](_eib_unit& unit) {
    memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    return true;
  });
}

int CDlg_Quarzel_Main::send(int id, uint32_t size, const void* payload) {
  if (m_unsent_files.hold_behind(id, size, payload)) return 1;
  return PanelLink().send_msg(id, size, payload);
}

bool CDlg_Quarzel_Main::link_connected() { return PanelLink().is_logged_on(); }

void CDlg_Quarzel_Main::relink() {
  // The daemon answers the network file on this connection.
  m_relink_when_stored =
      m_unsent_files.in_flight(QString::fromLatin1(SettingsFileName(SETTINGS_FILE_NETWORK)));
  if (!m_relink_when_stored) relink_now();
}

void CDlg_Quarzel_Main::relink_now() {
  m_relink_when_stored = false;
  ConfigureLinkServer(PanelLink());
  PanelLink().disconnect();
  // Another server: no pause after refusals of the old one.
  PanelLink().connect_now();
  // An offline title names the server: it names the new one at once.
  m_menu_top->update_title();
}

void CDlg_Quarzel_Main::update_link_password() { UpdateLinkPassword(); }

void CDlg_Quarzel_Main::SendUnitValues(int page_number) {
  if (!g_main_ready || g_config.EditMode) return;
  const std::vector<_eib_unit> units = g_config.EibUnits().Snapshot();
  for (const _eib_unit& unit : units) {
    const _eib_telegram telegram = UnitValueTelegram(unit);
    DumpEibMsg("<-INTERN", telegram, nullptr);
    if (page_number >= 0) {
      if (CQFrame_Eib_Control_Container* p = page(page_number)) p->on_eib_telegram(telegram);
    } else {
      for (CQFrame_Eib_Control_Container* p : m_pages) p->on_eib_telegram(telegram);
    }
  }
}
