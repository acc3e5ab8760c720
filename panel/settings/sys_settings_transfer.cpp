/*
 * Works through a list of file names with one file in flight, returning to the event loop between
 * files. A start method asks the user, builds the list and hands it to Start, which calls
 * SendNext; that takes names off the front until LinkSendFile accepts one. OnAck or the timer
 * moves on from there, and Finish ends the run once the list is empty. m_current names the file in
 * flight; m_failed and m_too_long collect what Finish reports.
 */
#include "sys_settings_transfer.h"

#include <QDir>
#include <QFile>

#include "controls/control_common.h"
#include "link_path.h"
#include "log.h"
#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {

const char* const kPictureFolders[] = {"bg_dlg/", "controls/", "preview/"};
// BuildFileList compares these with names already in lower case, so an entry with a capital letter
// would exclude nothing.
const char* const kLocalFiles[] = {SettingsFileName(SETTINGS_FILE_SYSTEM),
                                   SettingsFileName(SETTINGS_FILE_DEBIT_VALUES), "quarzel.log.ini"};

// Callers append folder and file names without a separator, so the configured directory has to end
// in one.
QString ConfigDir() { return QString::fromLocal8Bit(g_config.GetConfigDir().c_str()); }

QStringList FilesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString WaitText() { return QObject::tr("Warte auf Bestätigung..."); }

}  // namespace

CSettings_Transfer::CSettings_Transfer(QObject* parent) : QObject(parent) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &CSettings_Transfer::slot_timeout);
}

QStringList CSettings_Transfer::BuildFileList(bool pictures) {
  QStringList list;
  if (pictures) {
    for (const char* folder : kPictureFolders) {
      for (const QString& name : FilesOf(ConfigDir() + folder)) {
        if (name.toLower().contains(QLatin1String(".png"))) list << QLatin1String(folder) + name;
      }
    }
  }
  for (const QString& name : FilesOf(ConfigDir())) {
    const QString lower = name.toLower();
    if (!lower.contains(QLatin1String(".ini")) && !lower.contains(QLatin1String(".lua"))) continue;
    bool local = false;
    for (const char* own : kLocalFiles) local = local || lower == QLatin1String(own);
    if (!local) list << name;
  }
  return list;
}

bool CSettings_Transfer::Confirm() {
  CSettings_Main_Services* main = SettingsMainServices();
  if (main == nullptr || !main->link_connected()) {
    ShowInfoBox(tr("Keine Verbindung zum Server"), 60);
    return false;
  }
  return AskYesNo(tr("Konfiguration wird überschrieben, wirklich übertragen?")) == QMessageBox::Yes;
}

void CSettings_Transfer::StartImages() {
  if (!Confirm()) return;
  QStringList files;
  for (const QString& name : BuildFileList(true)) {
    const QString lower = name.toLower();
    // BuildFileList also returns the .ini and .lua files: "bg_dlg/1.png" passes here,
    // "quarzel_dlg_0.ini" lacks "png", and a name such as "png_list.ini" falls to the second test.
    if (lower.contains(QLatin1String("png")) && !lower.startsWith(QLatin1String("png")))
      files << name;
  }
  if (files.isEmpty()) {
    ShowInfoBox(tr("Keine Grafiken zum Übertragen vorhanden"), 60);
    return;
  }
  Start(files, files.size(), files.size());
}

void CSettings_Transfer::StartConfigAll() {
  if (!Confirm()) return;
  const QStringList files = BuildFileList(false);
  Start(files, files.size(), files.size());
}

void CSettings_Transfer::StartConfigQzl() {
  if (!Confirm()) return;
  QStringList files;
  for (int i = 0; i < g_config.MaxDlg; ++i) {
    const QString name = QStringLiteral("quarzel_dlg_%1.ini").arg(i);
    if (QFile::exists(ConfigDir() + name)) files << name;
  }
  // The bar starts at the number of files found and OnAck lowers it to those left: with 3 pages
  // present it starts at 3 of MaxDlg.
  Start(files, files.size(), g_config.MaxDlg);
}

void CSettings_Transfer::Start(const QStringList& files, int value, int total) {
  // Shown before SendNext, because a list without a sendable file runs straight into Finish, which
  // hides the progress again.
  ProgressShow(value, total, tr("Dateitransver..."), WaitText());
  m_transfer_list = files;
  m_failed.clear();
  m_too_long.clear();
  m_current.clear();
  m_transfer_active = true;
  SendNext();
}

void CSettings_Transfer::SendNext() {
  m_timer.stop();
  m_current.clear();
  while (!m_transfer_list.isEmpty()) {
    const QString name = m_transfer_list.takeFirst();
    const QByteArray local = name.toLocal8Bit();
    // The size counts bytes in the local encoding, where an umlaut may take two. Equality is
    // refused too, because one byte of the field is kept for the terminating zero.
    if (local.size() >= static_cast<int>(FILE_FIELD_SIZE)) {
      m_too_long << name;
      continue;
    }
    // Only a result of 1 leads to a wait; with any other the name goes to m_failed and the loop
    // tries the next one at once.
    if (LinkSendFile(local.constData()) == 1) {
      m_current = name;
      m_timer.start(Prompt()->timer_ms(kAckTimeoutMs));
      return;
    }
    m_failed << name;
  }
  Finish();
}

void CSettings_Transfer::Finish() {
  m_timer.stop();
  ProgressHide();
  LinkSend(MSG_SYNC);
  QStringList report;
  if (!m_too_long.isEmpty()) {
    report << tr("Dateiname zu lang (höchstens %1 Zeichen), nicht übertragen:")
                      .arg(FILE_FIELD_SIZE - 1) +
                  "\n" + m_too_long.join(QLatin1Char('\n'));
  }
  if (!m_failed.isEmpty())
    report << tr("Nicht übertragen:") + "\n" + m_failed.join(QLatin1Char('\n'));
  m_failed.clear();
  m_too_long.clear();
  if (!report.isEmpty()) ShowInfoBox(report.join(QStringLiteral("\n\n")), 60);
}

void CSettings_Transfer::OnAck(bool stored) {
  if (!m_transfer_active) return;
  // Noted before the queue is tested, so that a refusal of the last file is still in the report
  // Finish builds.
  if (!stored && !m_current.isEmpty()) m_failed << m_current;
  ProgressSetValue(m_transfer_list.size());
  if (m_transfer_list.isEmpty()) {
    m_current.clear();
    Finish();
    return;
  }
  ProgressSetText1(m_transfer_list.first());
  ProgressSetText2(WaitText());
  SendNext();
}

void CSettings_Transfer::slot_timeout() {
  if (m_current.isEmpty()) return;
  write_log("transver: no acknowledgement for %s\n", m_current.toLocal8Bit().constData());
  m_failed << m_current;
  SendNext();
}
