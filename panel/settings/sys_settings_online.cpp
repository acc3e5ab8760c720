/*
 * Lets the installer work on the connected daemon: download its files, list and delete them,
 * choose its configuration, set its clock and addresses, restart it. The slots send a command and
 * return; the answers arrive later in OnLinkMsg, so whatever spans the two is kept in members,
 * such as m_loading, m_not_loaded and m_listed for a download and m_net for the addresses.
 * CreateWidgets has to run first, as the other methods use its widgets. Each showing of the page
 * asks the daemon again for its network data, version and time, while OnTimer follows the state of
 * the link.
 */
#include "sys_settings_online.h"

#include <QDateTime>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <cstring>

#include "ipv4_text.h"
#include "link_path.h"
#include "log.h"
#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/link_port.h"
#include "shell/base/link_text.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "sys_settings.h"
#include "sys_settings_net.h"
#include "sys_settings_online_dialogs.h"
#include "system_command.h"

namespace {

const char kGreen[] = "background-color: rgb(0,255,0);";
const char kRed[] = "background-color: rgb(255,0,0);";
const char kFrame[] =
    "border-width: 1px; border-style: solid; border-color: rgb(10,10,10); border-radius: 2px; ";
// One byte of each network field is kept for the terminating NUL.
constexpr int kNetTextMax = CQFrame_Sys_Settings_Online::kNetFieldSize - 1;

// A NUL-terminated text message (payload = text and its NUL) the
// installer's command what sends; true when it went.
bool SendText(int id, const QByteArray& text, const QString& what) {
  // QByteArray keeps a NUL behind its size() bytes, so one byte more may be read: "abc" goes out
  // as 4 bytes.
  return LinkSendCommand(id, what, static_cast<uint32_t>(text.size() + 1), text.constData());
}

// A fixed-width text field of size bytes.
QString Field(const char* data, int size) {
  return LinkText(data, static_cast<size_t>(size), static_cast<size_t>(size));
}

// The eleven action buttons of rows 3 to 12: text, icon, slot, grid cell.
struct ActionRow {
  const char* text;
  const char* icon;
  void (CQFrame_Sys_Settings_Online::*slot)();
  int row, column, span;
  bool left;  // text aligned left
};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Online", text)
const ActionRow kActions[] = {
    {TR("1. Grafiken auf Server übertragen"), "icon_arrow_right.png",
     &CQFrame_Sys_Settings_Online::slot_transver_images_to_server, 3, 0, 2, true},
    {TR("2. Gesamte Konfig. auf Server übertragen"), "icon_arrow_right.png",
     &CQFrame_Sys_Settings_Online::slot_transver_config_all, 4, 0, 2, true},
    {TR("Nur Visualisierung auf Server übertragen"), "icon_arrow_right.png",
     &CQFrame_Sys_Settings_Online::slot_transver_config_qzl, 5, 0, 2, true},
    {TR("Konfiguration auf Server setzen und neu laden"), "icon_paste.png",
     &CQFrame_Sys_Settings_Online::slot_set_remote_cfg, 6, 0, 2, false},
    {TR("1. Grafiken vom Server laden"), "icon_arrow_left.png",
     &CQFrame_Sys_Settings_Online::slot_load_images, 7, 0, 2, true},
    {TR("2. Konfiguration vom Server laden"), "icon_arrow_left.png",
     &CQFrame_Sys_Settings_Online::slot_load_config, 8, 0, 2, true},
    {TR("Log Daten vom Server laden"), "icon_arrow_left.png",
     &CQFrame_Sys_Settings_Online::slot_load_log, 9, 0, 2, true},
    {TR("IP Adresse auf Server ändern"), nullptr, &CQFrame_Sys_Settings_Online::slot_set_remote_ip,
     10, 0, 1, false},
    {TR("Server neu starten"), nullptr, &CQFrame_Sys_Settings_Online::slot_reboot, 10, 1, 1, false},
    {TR("Zeit mit Host synchronisieren"), nullptr, &CQFrame_Sys_Settings_Online::slot_sync_date, 11,
     0, 2, false},
    {TR("Zeit auf Server setzen"), nullptr, &CQFrame_Sys_Settings_Online::slot_set_date, 12, 0, 2,
     false},
};
#undef TR
// Index in kActions of the button that runs slot_set_remote_cfg. showEvent enables that button
// under a condition of its own, so this number must follow when rows are inserted before it or
// moved.
constexpr int kConfigSelect = 3;

}  // namespace

CQFrame_Sys_Settings_Online::CQFrame_Sys_Settings_Online(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {
  // Every id that OnLinkMsg handles is listed here; a new case there needs its id added here as
  // well.
  m_link =
      LinkSubscribe({MSG_FILE_PUT_ACK, MSG_FILE_NOT_STORED, MSG_FILE, MSG_FILE_NOT_AVAILABLE,
                     MSG_NETWORK_CONFIG, MSG_RESTART_REQUIRED, MSG_CONFIG_FILES_DONE,
                     MSG_IMAGES_DONE, MSG_LOG_FILES_DONE, MSG_FILE_LIST_ENTRY, MSG_VERSION,
                     MSG_TIME, MSG_TIME_SET_DONE, MSG_CONFIG_SELECT_OK, MSG_CONFIG_SELECT_ERROR},
                    this);
}

// Builds the page once; a further call returns at once. showEvent, OnTimer, slot_load and
// OnLinkMsg test IsCreated before they touch a widget.
void CQFrame_Sys_Settings_Online::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  m_status = new QLabel(tr("Server Status: "), this);
  grid->addWidget(m_status, 0, 0, 1, 2);
  m_version = new QLabel(tr("Server Version: "), this);
  grid->addWidget(m_version, 0, 2, 1, 2);
  m_status->setText(StatusText(false));
  m_status->setStyleSheet(QString::fromLatin1(kRed));
  grid->addWidget(new QLabel(tr("Konfig. Lokal:"), this), 1, 0);
  m_config_local = new QLabel(this);
  grid->addWidget(m_config_local, 1, 1);
  grid->addWidget(new QLabel(tr("Konfig. Server:"), this), 2, 0);
  m_config_server = new QLabel(this);
  grid->addWidget(m_config_server, 2, 1);
  for (QLabel* label : {m_config_local, m_config_server})
    label->setStyleSheet(QString::fromLatin1(kFrame));

  for (size_t i = 0; i < sizeof(kActions) / sizeof(kActions[0]); ++i) {
    const ActionRow& a = kActions[i];
    auto* button = new QPushButton(tr(a.text), this);
    if (a.icon) button->setIcon(QIcon(QStringLiteral(":/images/images_intern/") + a.icon));
    button->setStyleSheet(a.left ? QStringLiteral("text-align: left center")
                                 : QStringLiteral("text-align: center center"));
    connect(button, &QPushButton::clicked, this, a.slot);
    grid->addWidget(button, a.row, a.column, 1, a.span);
    // m_action runs parallel to kActions, which is what makes kConfigSelect valid for both.
    m_action[i] = button;
  }
  m_config_select = m_action[kConfigSelect];
  m_time = new QLabel(this);
  grid->addWidget(m_time, 11, 2, 1, 2);
  // Writes to m_version and m_time, so both labels must exist by now.
  ShowNotConnected();
  m_received = new QLabel(this);
  m_received->setMaximumHeight(45);
  grid->addWidget(m_received, 13, 0, 1, 4);

  m_files = new QTableWidget(0, 1, this);
  m_files->setHorizontalHeaderLabels({tr("Dateien auf dem Server:")});
  m_files->setColumnWidth(0, 350);
  m_files->setSortingEnabled(false);
  MarkNoValue(m_files);
  grid->addWidget(m_files, 1, 3, 8, 4);
  auto* refresh = new QPushButton(tr("Aktualisieren"), this);
  connect(refresh, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Online::slot_filelist_refresh);
  grid->addWidget(refresh, 9, 3, 1, 2);
  auto* remove = new QPushButton(tr("Löschen"), this);
  connect(remove, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Online::slot_filelist_delete);
  grid->addWidget(remove, 9, 5, 1, 2);
  grid->setRowStretch(14, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
  grid->addWidget(m_save, 15, 6);
  m_save->hide();
}

void CQFrame_Sys_Settings_Online::slot_load() {
  if (!IsCreated()) return;
  m_config_local->setText(QString::fromLatin1(g_config.PathConfig));
}

void CQFrame_Sys_Settings_Online::showEvent(QShowEvent* event) {
  CQFrame_Sys_Settings_Base::showEvent(event);
  if (!IsCreated()) return;
  // Starts m_net from this panel's own settings; the daemon's MSG_NETWORK_CONFIG answer replaces
  // them. Without an answer the address dialog opens with the local values. The order of the texts
  // must be that of the message fields and of the list in slot_set_remote_ip.
  const _network_config& net = g_config.m_network_config;
  const char* const texts[NET_COUNT] = {net.LocalIpAdress, net.LocalIpAdress_Mask,
                                        net.BroadcastIpAdress, net.Gateway, net.DNS1};
  for (int i = 0; i < NET_COUNT; ++i) m_net[i] = QString::fromLatin1(texts[i]);
  // Brings the link state up to date first: with the link down, the version and time of an earlier
  // showing are cleared.
  OnTimer();
  LinkSend(MSG_NETWORK_CONFIG_GET);
  LinkSend(MSG_VERSION_GET);
  LinkSend(MSG_TIME_GET);
  m_config_server->setText(g_server_config);
  // In edit mode the daemon runs no configuration of this panel's: every
  // action on it waits, the switch to this configuration too.
  const bool online = g_config.EditMode == 0;
  for (QPushButton* button : m_action) button->setEnabled(online);
  // Has to follow the loop, which enables all buttons alike. The switch is offered only if the
  // daemon runs another configuration than the one this panel has open.
  m_config_select->setEnabled(online &&
                              g_server_config != QString::fromLatin1(g_config.PathConfig));
}

QString CQFrame_Sys_Settings_Online::StatusText(bool connected) {
  // In the panel's language throughout: the word as well as its title.
  return tr("Server Status: ") + (connected ? QStringLiteral("OK") : tr("nicht verbunden"));
}

void CQFrame_Sys_Settings_Online::OnTimer() {
  // Stands before the IsCreated test because it needs no widget: finished child processes are
  // collected even if the page has not been built.
  CSystemCommand::ReapChildren();  // the hardware-clock writes of slot_set_date
  if (!IsCreated()) return;
  CSettings_Main_Services* main = SettingsMainServices();
  // Without the main services object the link counts as down.
  const bool up = main && main->link_connected();
  m_status->setText(StatusText(up));
  m_status->setStyleSheet(QString::fromLatin1(up ? kGreen : kRed));
  // There is no counterpart for a link that is up: the version label turns green only when
  // MSG_VERSION arrives.
  if (!up) ShowNotConnected();
}

void CQFrame_Sys_Settings_Online::ShowNotConnected() {
  // What the daemon last said of itself holds no more: the page looks as
  // before the first connection until it answers again.
  m_version->setText(StatusText(false));
  m_version->setStyleSheet(QString::fromLatin1(kRed));
  m_time->setText(tr("Server Zeit: "));
  // Removes the green of a received time as well as the red that slot_sync_date and slot_set_date
  // set.
  m_time->setStyleSheet(QString());
}

void CQFrame_Sys_Settings_Online::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (!IsCreated()) return;
  if (id == MSG_FILE_PUT_ACK || id == MSG_FILE_NOT_STORED) {
    // The queue goes on whichever tab is shown.
    if (isVisible() && id == MSG_FILE_PUT_ACK) write_log("transver: ok\n");
    // A refused file moves the queue too: OnAck gets true for MSG_FILE_PUT_ACK and false for
    // MSG_FILE_NOT_STORED. Without the second, the queue would hear nothing about that file.
    m_transfer.OnAck(id == MSG_FILE_PUT_ACK);
    return;
  }
  // From here on a hidden page drops the message. Network data, version and time are not lost for
  // good, since showEvent requests them again.
  if (!isVisible()) return;
  switch (id) {
    case MSG_FILE:
      // The message begins with two fields of FILE_FIELD_SIZE bytes, which are shown joined.
      // Anything shorter than the header lacks them and is passed over without a progress step.
      if (size >= FILE_HEADER_SIZE) {
        const QString line =
            tr("Datei empfangen: %1%2")
                .arg(Field(data, FILE_FIELD_SIZE), Field(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE));
        m_received->setText(line);
        ProgressSetText2(line);
        ProgressStep();
      }
      return;
    case MSG_NETWORK_CONFIG:
      // Field i starts at i * kNetFieldSize. A payload of any other size leaves m_net as it was.
      if (size == kNetPayloadSize) {
        for (int i = 0; i < NET_COUNT; ++i)
          m_net[i] = Field(data + i * kNetFieldSize, kNetFieldSize);
      }
      return;
    case MSG_RESTART_REQUIRED: {
      ProgressHide();
      // Asked again while open: the open question's answer stands for it.
      CPromptTurn turn("restart the server");
      if (!turn) return;
      // The link is set up anew only if the answer was yes and the restart command went out; in
      // the other cases it is left alone.
      if (AskUnasked(tr("Einstellungen geändert, Server muss neu gestartet werden.\nServer neu "
                        "starten?")) == QMessageBox::Yes &&
          LinkSendCommand(MSG_REBOOT, tr("Server neu starten"))) {
        if (CSettings_Main_Services* main = SettingsMainServices()) main->relink();
      }
      return;
    }
    case MSG_FILE_NOT_AVAILABLE:
      if (m_loading) {
        QString line;
        // For a configuration download, a file the daemon reports as unavailable counts as missing
        // only if the daemon's own listing names it. A file that is requested but does not exist
        // there is thus no loss. The second header field is the name compared with the listing.
        // Image and log downloads have no listing, so there every report counts.
        const bool listed =
            !m_only_listed || (size >= FILE_HEADER_SIZE &&
                               m_listed.contains(Field(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE)));
        if (listed && FileUnavailableLine(data, size, true, line)) m_not_loaded << line;
      }
      return;
    case MSG_CONFIG_FILES_DONE:
    case MSG_IMAGES_DONE:
    case MSG_LOG_FILES_DONE:
      ProgressHide();
      // The reports collected during the download appear in one box, one line each. Outside a
      // download started here nothing is shown.
      if (m_loading && !m_not_loaded.isEmpty()) {
        // Without a word the installer would take the local copy for whole.
        ShowInfoBox(tr("Diese Dateien konnten nicht vom Server geladen werden:\n%1")
                        .arg(m_not_loaded.join(QLatin1Char('\n'))),
                    60);
      }
      // Ends the download: later listings and reports of unavailable files are no longer
      // collected.
      m_loading = false;
      m_not_loaded.clear();
      m_only_listed = false;
      m_listed.clear();
      return;
    case MSG_FILE_LIST_ENTRY:
      if (size == 0) return;
      // Taken down before AddFileRow filters, so names that the table leaves out, because of their
      // extension or the row limit, still count as listed.
      if (m_only_listed) m_listed << LinkText(data, size, LINK_NAME_MAX);
      AddFileRow(LinkText(data, size, LINK_NAME_MAX));
      return;
    case MSG_VERSION:
      // Three fields of equal size follow each other: host, version, build. PlatformCheck later
      // searches this label's text for "linux", so the wording matters beyond the display.
      if (size == kVersionPayloadSize) {
        m_version->setText(QStringLiteral("Host:%1, Version: %2, Build: %3")
                               .arg(Field(data, kVersionFieldSize),
                                    Field(data + kVersionFieldSize, kVersionFieldSize),
                                    Field(data + 2 * kVersionFieldSize, kVersionFieldSize)));
        m_version->setStyleSheet(QString::fromLatin1(kGreen));
      }
      return;
    // Both messages carry the daemon's time as text; only the answer to a set request also closes
    // the progress display and confirms the change.
    case MSG_TIME:
    case MSG_TIME_SET_DONE:
      if (size == 0) return;
      m_time->setText(
          tr("Serverzeit (DD.MM.yyyy HH:mm): %1").arg(LinkText(data, size, LINK_NAME_MAX)));
      m_time->setStyleSheet(QString::fromLatin1(kGreen));
      if (id == MSG_TIME_SET_DONE) {
        ProgressHide();
        ShowInfoBox(tr("Zeit geändert"), 60);
      }
      return;
    case MSG_CONFIG_SELECT_OK:
      ShowInfoBox(tr("Befehl erfolgreich ausgeführt, der Server lädt nun die neue Konfiguration."),
                  60);
      LinkSend(MSG_SYNC);
      return;
    case MSG_CONFIG_SELECT_ERROR:
      ShowInfoBox(tr("Fehler beim Laden der Konfiguration, bitte übertragen Sie vorher die "
                     "Konfiguration zum Server!") +
                      QLatin1Char('\n') + ConfigSelectRefusalText(data, size),
                  60);
      return;
    default:
      return;
  }
}

// Appends one listing entry to the table if it names an .ini, .png or .log file.
void CQFrame_Sys_Settings_Online::AddFileRow(const QString& entry) {
  const auto has = [&](const char* ext) {
    // Finds the extension anywhere but at the very start, and only in lower case: "a.ini" and
    // "a.ini.bak" match at index 1, while a bare ".ini" (index 0) and "A.INI" (-1) do not.
    const int at = entry.indexOf(QLatin1String(ext));
    return at > 0;
  };
  if (!has(".ini") && !has(".png") && !has(".log")) return;
  const int row = m_files->rowCount();
  // Entries beyond kMaxFileRows are dropped, which bounds the table whatever the daemon sends.
  if (row >= kMaxFileRows) return;
  m_files->setRowCount(row + 1);
  auto* item = new QTableWidgetItem(entry);
  if (has(".png")) {
    item->setIcon(QIcon(QStringLiteral(":/images/images_intern/icon_insertimage.png")));
  } else if (has(".log")) {
    item->setIcon(QIcon(QStringLiteral(":/images/images_intern/icon_logger_big.png")));
  }
  m_files->setItem(row, 0, item);
  // The empty header item takes the place of the row number that the table would show by itself.
  m_files->setVerticalHeaderItem(row, new QTableWidgetItem(QString()));
}

void CQFrame_Sys_Settings_Online::slot_filelist_refresh() { RefreshFileList(); }

// Empties the table and asks for the listing, whose entries arrive one by one as
// MSG_FILE_LIST_ENTRY. The result tells only whether the request went out; the table is empty in
// either case.
bool CQFrame_Sys_Settings_Online::RefreshFileList() {
  m_files->clearContents();
  m_files->setRowCount(0);
  // With sorting on, the table could move a row as soon as its item is set, and the row index used
  // in AddFileRow would then point to another entry.
  m_files->setSortingEnabled(false);
  return LinkSendCommand(MSG_FILE_LIST_GET, tr("Dateiliste laden"));
}

void CQFrame_Sys_Settings_Online::slot_filelist_delete() {
  const QList<QTableWidgetItem*> items = m_files->selectedItems();
  if (items.isEmpty()) {
    ShowInfoBox(tr("Keine Elemente markiert"), 60);
    return;
  }
  if (AskYesNo(tr("Datei(en) wirklich löschen?")) != QMessageBox::Yes) return;
  // The list names files of the configuration the daemon runs (message
  // 74): the removal by name alone is of that configuration's file.
  for (QTableWidgetItem* item : items) {
    // One message per file. The first that does not go out ends the loop: the files after it are
    // not requested for removal, and the list stays as shown.
    if (!SendText(MSG_FILE_REMOVE, item->text().toLatin1(), tr("Dateien löschen"))) return;
  }
  // The rows are fetched again instead of being removed here, so the table shows what the daemon
  // still has.
  RefreshFileList();
}

void CQFrame_Sys_Settings_Online::slot_set_remote_cfg() {
  // The daemon is given the path of this panel's configuration. Whether it accepted comes back
  // later as MSG_CONFIG_SELECT_OK or MSG_CONFIG_SELECT_ERROR.
  if (SendText(MSG_CONFIG_SELECT, QByteArray(g_config.PathConfig), tr("Konfiguration umschalten")))
    LinkSend(MSG_SYNC);
}

// Starts one of the three downloads; request says which. The files come in as separate messages,
// and a DONE message closes the download in OnLinkMsg.
void CQFrame_Sys_Settings_Online::LoadFromServer(int request) {
  if (AskYesNo(tr("Lokale Konfiguration wird überschrieben, trotzdem laden?")) !=
      QMessageBox::Yes) {
    return;
  }
  // Without a link no answer comes: nothing waits for one.
  const bool listed = request == MSG_CONFIG_FILES_GET;
  // The daemon answers in order: its listing comes before the files.
  if (listed && !RefreshFileList()) return;
  if (!LinkSendCommand(request, tr("Laden vom Server"))) return;
  ProgressShow(0, 64, tr("Dateitransver..."), tr("Warte auf Daten..."));
  // Set only after the requests went out, so a failed send leaves no download pending. It must be
  // in place before the first answer is handled, as OnLinkMsg collects names and reports only
  // while these flags are set.
  m_loading = true;
  m_not_loaded.clear();
  m_listed.clear();
  m_only_listed = listed;
}

void CQFrame_Sys_Settings_Online::slot_load_config() { LoadFromServer(MSG_CONFIG_FILES_GET); }
void CQFrame_Sys_Settings_Online::slot_load_log() { LoadFromServer(MSG_LOG_FILES_GET); }
void CQFrame_Sys_Settings_Online::slot_load_images() { LoadFromServer(MSG_IMAGES_GET); }

// Only informs; the caller goes on either way. The test reads the version label, so the box also
// appears while that label still says "nicht verbunden" because no version has arrived.
void CQFrame_Sys_Settings_Online::PlatformCheck(const QString& text) {
  if (!m_version->text().toLower().contains(QLatin1String("linux"))) ShowInfoBox(text, 60);
}

void CQFrame_Sys_Settings_Online::slot_reboot() {
  PlatformCheck(tr("Diese Funktion ist nur auf Linux Hosts verfügbar"));
  if (AskYesNo(tr("Server wirklich neu starten?")) != QMessageBox::Yes) return;
  // If the command does not go out the link is left as it is.
  if (!LinkSendCommand(MSG_REBOOT, tr("Server neu starten"))) return;
  if (CSettings_Main_Services* main = SettingsMainServices()) main->relink();
}

QString CQFrame_Sys_Settings_Online::DateArgument(int day, int month, int year, int hour,
                                                  int minute) {
  // The order is month, day, hour, minute, year, each padded with zeros: day 7, month 3, 14:05
  // gives 03071405 followed by the four digits of the year, 12 digits in all. A text that
  // IsValidDateArgument rejects becomes an empty string, which slot_set_date takes as the sign of
  // a bad entry.
  const QString text = QString::asprintf("%02d%02d%02d%02d%04d", month, day, hour, minute, year);
  const QByteArray latin = text.toLatin1();
  return IsValidDateArgument(latin.constData(), static_cast<size_t>(latin.size())) ? text
                                                                                   : QString();
}

void CQFrame_Sys_Settings_Online::SendTime(const QString& argument) {
  // The zero fill pads the text to the fixed payload size. The argument must not be longer than
  // kTimeSetPayloadSize.
  char payload[kTimeSetPayloadSize] = {};
  const QByteArray text = argument.toLatin1();
  std::memcpy(payload, text.constData(), static_cast<size_t>(text.size()));
  LinkSendCommand(MSG_TIME_SET, tr("Zeit setzen"), sizeof(payload), payload);
}

void CQFrame_Sys_Settings_Online::slot_sync_date() {
  PlatformCheck(tr("Diese Funktion ist nur auf Linux Hosts verfügbar"));
  // Red marks the shown time as outdated until the daemon's next time message turns it green.
  m_time->setStyleSheet(QString::fromLatin1(kRed));
  // Read once, so that all parts belong to the same moment; with separate readings, date and hour
  // could fall on different sides of midnight. Seconds are not sent.
  const QDateTime now = QDateTime::currentDateTime();
  SendTime(DateArgument(now.date().day(), now.date().month(), now.date().year(), now.time().hour(),
                        now.time().minute()));
}

void CQFrame_Sys_Settings_Online::slot_set_date() {
  PlatformCheck(tr("Diese Funktion ist nur auf Linux Hosts verfügbar"));
  m_time->setStyleSheet(QString::fromLatin1(kRed));
  CQFrame_Sys_Settings_Online_Remote_Time dialog(this);
  if (!Prompt()->run(PromptKind::Dialog, &dialog, tr("Zeit auf Server setzen"))) return;
  using T = CQFrame_Sys_Settings_Online_Remote_Time;
  const QString argument =
      DateArgument(dialog.value(T::DAY), dialog.value(T::MONTH), dialog.value(T::YEAR),
                   dialog.value(T::HOUR), dialog.value(T::MINUTE));
  // Tested before either clock is touched, so a bad entry changes neither this machine nor the
  // daemon.
  if (argument.isEmpty()) {
    ShowInfoBox(tr("Ungültiges Datum"), 60);
    return;
  }
  // The hand-set time goes to this machine's clock as well as the daemon's.
  if (GetSystemCommand().SetDate(argument.toStdString()) != 0)
    write_log("CQFrame_Sys_Settings_Online - cannot set the clock to %s\n",
              argument.toLatin1().constData());
  // Sent even if the local clock could not be set; that failure is only logged.
  SendTime(argument);
}

void CQFrame_Sys_Settings_Online::slot_set_remote_ip() {
  PlatformCheck(
      tr("Diese Funktion ist nur auf Linux Hosts verfügbar\nund eine Verbindung zum "
         "Server besteht."));
  // Opens with m_net: the daemon's last answer, or this panel's own settings if none came.
  CQFrame_Sys_Settings_Online_Remote_Net dialog(this, m_net);
  if (!Prompt()->run(PromptKind::Dialog, &dialog, tr("IP Adresse auf Server ändern"))) return;
  QString typed[NET_COUNT];
  // All entries are checked before the first is stored, so a refused one leaves m_net and g_config
  // unchanged.
  for (int i = 0; i < NET_COUNT; ++i) {
    typed[i] = dialog.m_edit[i]->text();
    // Measures the text as typed, blanks included, because this form is copied into the payload
    // below and has to leave room for the NUL.
    if (typed[i].toLatin1().size() > kNetTextMax) {
      ShowInfoBox(tr("Eingabe zu lang (höchstens %1 Zeichen):\n%2").arg(kNetTextMax).arg(typed[i]),
                  60);
      return;
    }
    // The daemon takes addresses only: anything else would change this
    // panel's settings (and the address its link uses) but not the daemon's.
    const QByteArray address = typed[i].simplified().toLatin1();
    // Blanks around an address are ignored for the test, and an empty entry is allowed.
    if (!address.isEmpty() && !IsIpv4Address(address.constData())) {
      ShowInfoBox(tr("Keine gültige IP Adresse:\n%1").arg(typed[i]), 60);
      return;
    }
  }
  for (int i = 0; i < NET_COUNT; ++i) {
    m_net[i] = typed[i].simplified();
    // An empty gateway or DNS entry becomes the loopback address in the local settings. The other
    // three may stay empty, which the loop below takes as "leave the stored value".
    if ((i == NET_GATEWAY || i == NET_DNS) && m_net[i].isEmpty())
      m_net[i] = QStringLiteral("127.0.0.1");
  }
  _network_config& net = g_config.m_network_config;
  char* const fields[NET_COUNT] = {net.LocalIpAdress, net.LocalIpAdress_Mask, net.BroadcastIpAdress,
                                   net.Gateway, net.DNS1};
  for (int i = 0; i < NET_COUNT; ++i) {
    if (m_net[i].isEmpty()) continue;
    const QByteArray text = m_net[i].toLatin1();
    // Cleared first because memcpy brings no NUL: a shorter address would otherwise keep the tail
    // of a longer one.
    std::memset(fields[i], 0, NET_TEXT_SIZE);
    std::memcpy(fields[i], text.constData(), static_cast<size_t>(text.size()));
  }
  const QByteArray address = m_net[NET_ADDRESS].toLatin1();
  // The address given to the daemon is also the one this panel connects to, so it is taken over as
  // the server address if it differs.
  if (!address.isEmpty() && address != QByteArray(g_config.IpAdressServer)) {
    std::memset(g_config.IpAdressServer, 0, sizeof(g_config.IpAdressServer));
    std::memcpy(g_config.IpAdressServer, address.constData(), static_cast<size_t>(address.size()));
    if (g_sys_settings) {
      // The network page has a field for the same address; reloading it keeps a later save there
      // from putting the old one back.
      if (auto* page = g_sys_settings->page<CQFrame_Sys_Settings_Net>()) page->slot_load();
    }
  }
  g_config.UpdateMainIni({"IpAdressServer"});
  char payload[kNetPayloadSize] = {};
  for (int i = 0; i < NET_COUNT; ++i) {
    // The payload takes the entries as typed and not m_net: an empty gateway goes out as an empty
    // field, without the loopback address used locally.
    const QByteArray text = typed[i].toLatin1();
    std::memcpy(payload + i * kNetFieldSize, text.constData(), static_cast<size_t>(text.size()));
  }
  if (!LinkSendCommand(MSG_NETWORK_CONFIG_SET, tr("IP Adresse ändern"), sizeof(payload), payload))
    return;
  // The answer overwrites m_net, so the next dialog opens with what the daemon reports and not
  // with what was typed here.
  LinkSend(MSG_NETWORK_CONFIG_GET);
  LinkSend(MSG_VERSION_GET);
}
