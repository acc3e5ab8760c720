// Main window: the daemon's messages. Every message is first handled here
// (OnLinkMsg), then dispatched unchanged to the link port's subscriptions;
// telegrams go to the pages' address index instead.
#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QCheckBox>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "clock.h"
#include "config_watch.h"
#include "ini_file.h"
#include "link_hooks.h"
#include "link_path.h"
#include "log.h"
#include "main_window.h"
#include "msg_header.h"
#include "number_text.h"
#include "panel_messages.h"
#include "screensaver.h"
#include "send_path.h"
#include "top_bar.h"
#include "settings_files.h"
#include "settings/sys_main.h"
#include "shell/base/dlg_config_start.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/editor_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/link_text.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "visu/qframe_eib_control_container.h"

namespace {

constexpr int NOTICE_SECONDS_LOCAL_ONLY = 60;

// The guard's topics of the boxes the daemon's messages open.
const char* const kTopicPassword = "server password";
const char* const kTopicConfigSwitch = "switch the server's configuration";
const char* const kTopicLoadOnConnect = "load the configuration on connect";

int StatusRequestDelay() { return g_server_is_local ? 2 : 4; }

// Names of the settings and logic download groups, in request order.
const std::vector<const char*> kSettingsFiles =
    SettingsFileNames(kSettingsFileRows, SettingsFileOrder(&SettingsFileRanks::download));
const std::vector<const char*> kLogicFiles =
    SettingsFileNames(kSettingsFileRows, SettingsFileOrder(&SettingsFileRanks::logic_download));

// Received files that are re-read at once, and those only logged.
struct ReloadEntry {
  const char* name;
  std::function<void()> reload;
};
std::vector<ReloadEntry> Reloads() {
  std::vector<ReloadEntry> entries;
  for (SettingsFileId id : PanelReloadFiles(kSettingsFileRows, SETTINGS_FILE_COUNT)) {
    ReloadEntry entry{SettingsFileName(id), nullptr};
    if (kSettingsFileRows[id].panel_reload == PanelReload::Read) {
      entry.reload = [id] {
        // A file an editor holds edits in waits for its question.
        if (!ReadArrivingSettingsFile(id)) return;
        // The network file holds the link password.
        if (id == SETTINGS_FILE_NETWORK) UpdateLinkPassword();
      };
    }
    entries.push_back(entry);
  }
  return entries;
}
const std::vector<ReloadEntry> kReloads = Reloads();

// Where a file from the link may be stored (dir and name passed
// ParseFileHeader): only into a configuration, by the daemon's rule for the
// files the panels send (the open one, or another folder that holds
// settings or pages), and never onto the main settings file or the
// program itself, which the daemon has no business replacing. A refusal is
// logged.
bool ReceivedFileAllowed(const std::string& dir, const std::string& name) {
  const std::string base = g_config.BaseDir;
  if (dir != g_config.PathConfig && !HoldsConfiguration(base + dir)) {
    write_log("refused remote file, %s is not a configuration: %s\n", dir.c_str(), name.c_str());
    return false;
  }
  const size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  struct stat target {};
  struct stat program {};
  const bool is_program = stat((base + dir + name).c_str(), &target) == 0 &&
                          stat("/proc/self/exe", &program) == 0 &&
                          target.st_dev == program.st_dev && target.st_ino == program.st_ino;
  if (file == MAIN_SETTINGS_FILE || is_program) {
    write_log("refused remote file, not replaced from the link: %s%s\n", dir.c_str(), name.c_str());
    return false;
  }
  if (TransferPathHasLink(base, dir, name)) {
    write_log("refused remote file, a folder on its way is a link: %s%s\n", dir.c_str(),
              name.c_str());
    return false;
  }
  return true;
}

// Switches the daemon to the panel's configuration directory (what the
// online settings page does): MSG_CONFIG_SELECT with PathConfig, then
// MSG_SYNC.
void SelectRemoteConfig() {
  PanelLink().send_msg(MSG_CONFIG_SELECT, static_cast<uint32_t>(strlen(g_config.PathConfig) + 1),
                       g_config.PathConfig);
  PanelLink().send_cmd(MSG_SYNC);
}

}  // namespace

// The ids the window handles itself, with their handlers; a handler's
// false keeps the message from the subscriptions.
const CDlg_Quarzel_Main::MessageRow CDlg_Quarzel_Main::kMessageRows[] = {
    {MSG_NETVAR,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       // Telegrams go to the pages' address index, not to the subscriptions.
       if (size == sizeof(_eib_telegram)) w.OnNetvar(data);
       return false;
     }},
    {MSG_STATUS_UPDATE_DONE, &CDlg_Quarzel_Main::OnRequestDone},
    {MSG_SERVER_LOG,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       if (size > 0) w.m_dlg_dbg->AddLine("SERVER: ", LinkText(data, size, LINK_LINE_MAX));
       return true;
     }},
    {MSG_FILE,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       // A refused or unwritten file is not handed on: the pages would
       // reload what is on disk as if it had come.
       return size < FILE_HEADER_SIZE || w.OnFile(data, size);
     }},
    {MSG_FILE_NOT_AVAILABLE,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       std::string dir;
       std::string name;
       // The answer to the question for a file kept unsent is not the
       // download's.
       const bool named = ParseFileHeader(data, size, dir, name);
       if (named && w.m_unsent_files.daemon_has_none(dir, name)) return false;
       w.OnFileNotAvailable(named ? QString::fromLatin1(name.c_str()) : QString());
       return true;
     }},
    {MSG_FILE_PUT_ACK,
     [](CDlg_Quarzel_Main& w, uint32_t, const char*) {
       const QString name = w.m_unsent_files.stored();
       if (w.m_relink_when_stored && name == SettingsFileName(SETTINGS_FILE_NETWORK))
         w.relink_now();
       return true;
     }},
    {MSG_FILE_NOT_STORED,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       std::string dir;
       std::string name;
       if (ParseFileHeader(data, size, dir, name)) {
         const uint32_t reason =
             size >= FILE_UNAVAILABLE_SIZE
                 ? _msg_header::get32(reinterpret_cast<const uint8_t*>(data + FILE_HEADER_SIZE))
                 : FILE_NOT_STORED_OPEN_FAILED;
         w.m_unsent_files.not_stored(dir, name, reason);
         // A network file the daemon does not take for good leaves it
         // where it is; one kept here is sent again and moves the link
         // once stored.
         if (name == SettingsFileName(SETTINGS_FILE_NETWORK) &&
             (reason == FILE_NOT_STORED_REFUSED || reason == FILE_NOT_STORED_PORT_IN_USE))
           w.m_relink_when_stored = false;
       }
       return true;
     }},
    {MSG_IMAGES_DONE, &CDlg_Quarzel_Main::OnRequestDone},
    {MSG_CONFIG_NAME,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       bool hand_on = true;
       if (size > 0) w.OnConfigName(data, size, hand_on);
       return hand_on;
     }},
    {MSG_VERSION,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       if (size == VERSION_PAYLOAD_SIZE) w.OnVersion(data);
       return true;
     }},
    {MSG_PASSWORD_OK,
     [](CDlg_Quarzel_Main& w, uint32_t, const char*) {
       w.OnPasswordOk();
       return true;
     }},
    {MSG_PASSWORD_REQUIRED,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       w.OnPasswordRequired(size, data);
       return true;
     }},
    {MSG_CONFIG_SELECT_OK,
     [](CDlg_Quarzel_Main& w, uint32_t, const char*) {
       // The answer to this window's switch; another's (the online
       // settings page) goes on to it.
       if (!w.m_config_select_asked) return true;
       w.m_config_select_asked = false;
       return false;
     }},
    {MSG_CONFIG_SELECT_ERROR,
     [](CDlg_Quarzel_Main& w, uint32_t size, const char* data) {
       if (!w.m_config_select_asked) return true;
       w.m_config_select_asked = false;
       write_log("server refused the configuration %s\n", g_config.PathConfig);
       ShowInfoBox(
           CDlg_Quarzel_Main::tr(
               "Der Server hat das Umschalten auf die Konfiguration %1 abgelehnt:\n%2")
               .arg(QString::fromLatin1(g_config.PathConfig), ConfigSelectRefusalText(data, size)),
           60);
       return false;
     }},
    {MSG_PAGE_COUNT, &CDlg_Quarzel_Main::OnPageCount},
    {MSG_DISK_SPACE, &CDlg_Quarzel_Main::OnDiskSpace},
    {MSG_RELOAD,
     [](CDlg_Quarzel_Main& w, uint32_t, const char*) {
       w.RequestPageReload(kReloadAllPages);
       return true;
     }},
    {MSG_KEEP_ALIVE,
     [](CDlg_Quarzel_Main& w, uint32_t, const char*) {
       w.m_link_idle_seconds = 0;
       return true;
     }},
};

std::vector<int> CDlg_Quarzel_Main::HandledMessageIds() {
  std::vector<int> ids;
  for (const MessageRow& row : kMessageRows) ids.push_back(row.id);
  return ids;
}

void CDlg_Quarzel_Main::OnLinkMsg(int id, uint32_t size, const char* data) {
  for (const MessageRow& row : kMessageRows) {
    if (row.id != id) continue;
    if (!row.handle(*this, size, data)) return;
    break;
  }
  dispatch(id, size, data);
}

bool CDlg_Quarzel_Main::OnRequestDone(CDlg_Quarzel_Main& w, uint32_t, const char*) {
  if (w.m_download_list.isEmpty()) ProgressHide();
  return true;
}

bool CDlg_Quarzel_Main::OnPageCount(CDlg_Quarzel_Main&, uint32_t size, const char* data) {
  if (size != PAGE_COUNT_PAYLOAD_SIZE) return true;
  int32_t count = 0;
  memcpy(&count, data, sizeof(count));
  if (count > g_config.MaxDlg) {
    ShowInfoBox(tr("Vorsicht: Seitenanzahl am Server höher als lokal\nLokal: %1, Server: "
                   "%2\nSie können die Anzahl der Seiten in der quarzel.ini unter MaxDlg= "
                   "einstellen")
                    .arg(g_config.MaxDlg)
                    .arg(count),
                60);
  }
  return true;
}

bool CDlg_Quarzel_Main::OnDiskSpace(CDlg_Quarzel_Main&, uint32_t size, const char* data) {
  if (size != DISK_SPACE_PAYLOAD_SIZE) return true;
  uint32_t minimum = 0;
  uint32_t free_mb = 0;
  memcpy(&minimum, data, 4);
  memcpy(&free_mb, data + 4, 4);
  if (free_mb != 0 && free_mb < minimum) {
    ShowInfoBox(tr("Vorsicht: Speicherplatz am Server kleiner %1MB, Logger wird "
                   "deaktiviert!\nBitte prüfen Sie die Logger Einstellungen.")
                    .arg(minimum),
                60);
  }
  return true;
}

void CDlg_Quarzel_Main::OnNetvar(const char* data) {
  _eib_telegram telegram;
  memcpy(&telegram, data, sizeof(telegram));
  DumpEibMsg("<-TCP", telegram, nullptr);
  StoreTelegramValues(g_config.EibUnits(), telegram);
  m_sys_main->OnEibTelegram(telegram);
  if (!g_config.EditMode) m_page_index.on_eib_telegram(m_pages, telegram);
}

// --- connection handshake --------------------------------------------------------

void CDlg_Quarzel_Main::OnPasswordOk() {
  LinkLogonAccepted();
  setEnabled(true);
  // The daemon takes the panel's messages from now on: what was saved
  // while it could not goes first, ahead of every request of this logon.
  m_unsent_files.send_again();
  // The users, their passwords and rights in force are the daemon's: this
  // panel may have been ended while another changed them, and the
  // configuration load may be skipped. Its copy comes as another panel's
  // save does (a save of it kept here unsent stays and goes over it).
  AskDaemonForFile(SettingsFileName(SETTINGS_FILE_USERS));
  PanelLink().send_cmd(MSG_VERSION_GET);
  PanelLink().send_cmd(MSG_CONFIG_NAME_GET);
  PanelLink().send_cmd(MSG_SERVICE_STATUS);
  PanelLink().send_cmd(MSG_PAGE_COUNT);
}

void CDlg_Quarzel_Main::OnPasswordRequired(uint32_t size, const char* data) {
  if (size == PASSWORD_REASON_SIZE && data != nullptr &&
      static_cast<int32_t>(_msg_header::get32(reinterpret_cast<const uint8_t*>(data))) ==
          PASSWORD_REASON_LOCAL_ONLY) {
    // No password would be taken: say why and stop asking.
    write_log("server accepts logons from its own machine only: no server password set\n");
    PanelLink().disconnect();
    PanelLink().close();
    setEnabled(true);
    if (m_menu_top)
      m_menu_top->set_offline_reason(tr("Server nimmt nur Anmeldungen von 127.0.0.1 an"));
    ShowInfoBox(tr("Der Server nimmt nur Anmeldungen von seinem eigenen Rechner (127.0.0.1) an,\n"
                   "solange dort kein Serverpasswort gesetzt ist.\n"
                   "Bitte am Server ein Serverpasswort setzen und es in den "
                   "Netzwerkeinstellungen dieses Panels eintragen."),
                NOTICE_SECONDS_LOCAL_ONLY);
    return;
  }
  // Asked again while open: the open keyboard's answer is the one the
  // daemon gets.
  CPromptTurn turn(kTopicPassword);
  if (!turn) return;
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = QString::fromLatin1(LinkLogonPassword());
  keyboard.m_edit->setEchoMode(QLineEdit::Password);
  keyboard.m_label->setText(tr("Bitte geben Sie das Serverpasswort an:"));
  setEnabled(false);
  keyboard.setEnabled(true);
  CLinkPasswordQuestion question;
  if (keyboard.exec() == 1) {
    const QByteArray typed = keyboard.m_text.toLatin1();
    question.answered(typed.constData(), static_cast<size_t>(typed.size()));
    return;
  }
  question.cancelled();
  PanelLink().disconnect();
  PanelLink().close();
  setEnabled(true);
  if (m_menu_top) m_menu_top->set_offline_reason(tr("Serverpasswort nicht eingegeben"));
}

void CDlg_Quarzel_Main::OnVersion(const char* data) {
  g_server_platform = LinkText(data, VERSION_FIELD_SIZE, VERSION_FIELD_SIZE).toLower();
  g_server_version = LinkText(data + VERSION_FIELD_SIZE, VERSION_FIELD_SIZE, VERSION_FIELD_SIZE);
  g_server_date = LinkText(data + 2 * VERSION_FIELD_SIZE, VERSION_FIELD_SIZE, VERSION_FIELD_SIZE);
  const double server = text_to_double(g_server_version.toStdString());
  const double own = text_to_double(kPanelVersion);
  if (server > own) {
    ShowInfoBox(tr("Vorsicht: Der Server hat eine höhere Version als die Oberfläche!\nServer: "
                   "%1 - Oberfläche: %2")
                    .arg(g_server_version, QString::fromLatin1(kPanelVersion)),
                10);
  }
}

// --- configuration check and download ------------------------------------------------

void CDlg_Quarzel_Main::OnConfigName(const char* data, uint32_t size, bool& hand_on) {
  g_server_config = LinkText(data, size, LINK_NAME_MAX).toLower();
  const QString local = QString::fromLatin1(g_config.PathConfig).toLower();
  if (g_server_config == local) {
    LoadConfigOnConnect(hand_on);
    return;
  }
  if (!g_config.LoadQzlCfgOnConnect) return;
  ShowInfoBox(tr("Vorsicht:\n\nServer Konfiguration passt nicht zur geöffneten "
                 "Konfiguration!\n\nServer: %1\n\nLokal: %2\n\nKonfiguration kann unter System - "
                 "Einstellungen geändert werden.")
                  .arg(g_server_config, local),
              60);
  // Asked once per run, whatever the answers.
  if (m_config_switch_asked) return;
  CPromptTurn turn(kTopicConfigSwitch);
  if (!turn) return;
  m_config_switch_asked = true;
  if (AskUnasked(tr("Server auf lokale Konfiguration umschalten?")) != QMessageBox::Yes) return;
  if (AskUnasked(tr("Server wirklich auf lokale Konfiguration umschalten?\nVorsicht: Server wird "
                    "dadurch neu gestartet!")) != QMessageBox::Yes) {
    return;
  }
  m_config_select_asked = true;
  SelectRemoteConfig();
}

void CDlg_Quarzel_Main::LoadConfigOnConnect(bool& hand_on) {
  m_status_request_countdown = 0;
  if (g_test_mode || g_config.EditMode || m_config_loaded || g_server_is_local) {
    m_status_request_countdown = StatusRequestDelay();
    return;
  }
  bool settings = false;
  bool logic = false;
  bool pages = false;
  bool images = false;
  if (g_config.AutoLoadConfig) {
    settings = logic = pages = images = g_config.LoadQzlCfgOnConnect != 0;
  } else if (g_config.ShowStartDlg) {
    // Asked again while the choice is open: the open one decides.
    CPromptTurn turn(kTopicLoadOnConnect);
    if (!turn) return;
    g_screensaver_countdown = 0;
    HideScreensaver(m_dlg_screensaver);
    ProgressHide();
    CDlg_Config_Start_Sel_Load_Cfg choice(this);
    if (choice.exec() == 1) {
      settings = choice.m_check_settings->isChecked();
      logic = choice.m_check_logic->isChecked();
      pages = choice.m_check_pages->isChecked();
      images = choice.m_check_images->isChecked();
      if (images && AskUnasked(tr("Lokale Grafiken vorher löschen?")) == QMessageBox::Yes) {
        const QString dir = QString::fromLocal8Bit(g_config.BaseDir) +
                            QString::fromLatin1(g_config.PathConfig) + "bg_dlg/";
        for (int n = 0; n < g_config.MaxDlg; ++n)
          QFile::remove(dir + QString("bg_dlg_%1.png").arg(n));
      }
      if (AskUnasked(tr("Konfiguration wirklich laden?\nLokale Konfiguration wird dadurch mit den "
                        "Daten vom Server überschrieben.")) != QMessageBox::Yes) {
        m_status_request_countdown = 4;
        hand_on = false;
        return;
      }
    }
    g_screensaver_countdown = g_config.ScreensaverSeconds;
  }

  if (settings) {
    for (const char* name : kSettingsFiles) m_download_list.append(name);
  }
  if (logic) {
    for (const char* name : kLogicFiles) m_download_list.append(name);
  }
  if (pages) {
    for (int n = 0; n < DOWNLOAD_PAGE_FILES; ++n) {
      m_download_list.append(QString("quarzel_dlg_%1.ini").arg(n));
    }
  }
  if (!m_download_list.isEmpty() || images) {
    ProgressShow(0, m_download_list.size(), tr("Warte auf Daten..."), tr("Dateitransver..."));
    if (images) PanelLink().send_cmd(MSG_IMAGES_GET);
    if (!m_download_list.isEmpty()) {
      m_download_running = true;
      for (const QString& name : m_download_list) RequestFile(name);
    }
  }
  m_config_loaded = true;
  m_status_request_countdown = StatusRequestDelay();
}

void CDlg_Quarzel_Main::OnFileNotAvailable(const QString& name) {
  if (m_download_list.isEmpty() || !m_download_running) return;
  // Only a file of the download ends its entry: an editor asks for the
  // file it does not have while a download may run.
  if (!name.isEmpty()) {
    TakeDownloadedName(name);
    return;
  }
  m_download_list.removeFirst();
  ProgressStep();  // a missing file is done with as well
  if (m_download_list.isEmpty()) {
    ProgressHide();
    m_download_running = false;
  }
}

// --- received files --------------------------------------------------------------------

bool CDlg_Quarzel_Main::OnFile(const char* data, uint32_t size) {
  std::string dir;
  std::string name;
  if (!ParseFileHeader(data, size, dir, name)) {
    write_log("refused remote file: %s%s\n", PrintableName(data, FILE_FIELD_SIZE).c_str(),
              PrintableName(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE).c_str());
    return false;
  }
  if (!ReceivedFileAllowed(dir, name)) return false;
  const QString qname = QString::fromLatin1(name.c_str());
  if (!m_received_files.Take(g_config.BaseDir, name, size - FILE_HEADER_SIZE)) {
    TakeDownloadedName(qname);  // a requested file that is refused is done with
    return false;
  }
  if (m_unsent_files.daemon_copy(dir, name, data, size)) {
    // The daemon's copy of a file saved here and not yet sent: not written.
    TakeDownloadedName(qname);
    return false;
  }
  write_log("got remote file: %s\n", name.c_str());
  const std::string path = std::string(g_config.BaseDir) + dir + name;
  CreateDirectories(path, true);
  if (WriteFileAtomic(path, data + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE) != WriteResult::Ok) {
    // The old file stays; the download goes on without it (a name left in
    // the list would hold the progress and the status requests for good),
    // and the pages are not told of a file that did not come.
    write_log("error open file: %s\n", name.c_str());
    TakeDownloadedName(qname);
    ShowInfoBox(tr("Datei konnte nicht gespeichert werden:\n%1")
                    .arg(QFile::decodeName(QByteArray::fromStdString(path))),
                60);
    return false;
  }
  ProgressSetTexts(tr("Empfange Daten..."), tr("Empfangen: %1").arg(qname));
  TakeDownloadedName(qname);
  if (QString::fromLatin1(dir.c_str())
          .compare(QString::fromLatin1(g_config.PathConfig), Qt::CaseInsensitive) == 0) {
    g_sync_countdown = 120;
    ReloadReceivedFile(qname);
  }
  return true;
}

// A received (or failed) file ends its entry of the download; the progress
// goes when nothing more is awaited.
void CDlg_Quarzel_Main::TakeDownloadedName(const QString& name) {
  bool list_done = true;
  if (!m_download_list.isEmpty()) {
    for (int i = 0; i < m_download_list.size(); ++i) {
      if (m_download_list[i].toLower().contains(name)) {
        m_download_list.removeAt(i);
        ProgressStep();
        break;
      }
    }
    list_done = m_download_list.isEmpty();
  }
  if (list_done && m_download_running) {
    ProgressHide();
    m_download_running = false;
  }
}

void CDlg_Quarzel_Main::ReloadReceivedFile(const QString& qname) {
  const QByteArray name = qname.toLatin1();
  if (name == SettingsFileName(SETTINGS_FILE_TIMERS)) {
    write_log("reload: %s\n", name.constData());
    g_config.ReadTimersFile();
    for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
    m_status_request_countdown = 0;
    return;
  }
  for (const ReloadEntry& entry : kReloads) {
    if (name != entry.name) continue;
    write_log("reload: %s\n", entry.name);
    if (entry.reload) entry.reload();
    return;
  }
  const int count = static_cast<int>(m_pages.size());
  for (int n = 0; n < count; ++n) {
    if (name == QString("quarzel_dlg_%1.ini").arg(n).toLatin1()) {
      m_status_request_countdown = StatusRequestDelay();
      if (g_test_mode || g_config.EditMode || !g_config.LoadQzlCfgOnConnect) return;
      RequestPageReload(n, qname);
      return;
    }
    if (name.contains(QString("bg_dlg_%1.png").arg(n).toLatin1())) {
      RequestBackgroundReload(n, qname);
      return;
    }
  }
}

// --- page reload -------------------------------------------------------------------------

void CDlg_Quarzel_Main::OnReload() {
  const int count = static_cast<int>(m_pages.size());
  ProgressShow(0, count, "Reload QZL...", QString());
  for (int n = 0; n < count; ++n) {
    ProgressSetText2(tr("Initialisiere: %1").arg(n));
    m_pages[n]->load_page(n, true);
    ProgressSetText2(tr("Initialisiere: %1 - OK").arg(n));
    m_status_request_countdown = StatusRequestDelay();
    ResetScreensaver();
  }
  for (CQFrame_Eib_Control_Container* p : m_pages) p->update_menu_controls();
  ProgressHide();
}

void CDlg_Quarzel_Main::RequestPageReload(int page, const QString& name) {
  if (page == kReloadAllPages) {
    m_reload_all = true;
  } else {
    m_reload_pages[page] = name;
  }
  m_reload_merge.request(GetClock().monotonic_ms());
  ArmReload();
}

void CDlg_Quarzel_Main::RequestBackgroundReload(int page, const QString& name) {
  m_reload_backgrounds[page] = name;
  m_reload_merge.request(GetClock().monotonic_ms());
  ArmReload();
}

void CDlg_Quarzel_Main::ArmReload() {
  const int64_t wait = m_reload_merge.wait_ms(GetClock().monotonic_ms());
  if (wait < 0) return;
  m_reload_timer->start(static_cast<int>(wait));
}

void CDlg_Quarzel_Main::RunMergedReload() {
  const int64_t now = GetClock().monotonic_ms();
  if (m_reload_merge.wait_ms(now) != 0) {
    ArmReload();
    return;
  }
  if (QApplication::activeModalWidget() != nullptr) {
    // Once the dialog is closed.
    m_reload_timer->start(static_cast<int>(kReloadQuietMs));
    return;
  }
  if (ReloadWaitsForTheHand()) {
    // Once the hand lets go: a held button has sent its release by then.
    m_reload_timer->start(static_cast<int>(kReloadHandPollMs));
    return;
  }
  m_reload_merge.take_due(now);
  const bool all = m_reload_all;
  std::map<int, QString> pages;
  std::map<int, QString> backgrounds;
  pages.swap(m_reload_pages);
  backgrounds.swap(m_reload_backgrounds);
  m_reload_all = false;
  const int count = static_cast<int>(m_pages.size());
  if (all) {
    OnReload();
  } else if (!pages.empty()) {
    for (const auto& page : pages) {
      if (page.first < count) ReloadPage(page.first, page.second);
    }
    for (CQFrame_Eib_Control_Container* p : m_pages) p->update_menu_controls();
  }
  for (const auto& background : backgrounds) {
    if (background.first < count) ReloadBackground(background.first, background.second);
  }
}

bool CDlg_Quarzel_Main::ReloadWaitsForTheHand() const {
  const int count = static_cast<int>(m_pages.size());
  for (int n = 0; n < count; ++n) {
    const bool due = m_reload_all || m_reload_pages.count(n) != 0;
    if (due && m_pages[n]->under_hand()) return true;
  }
  return false;
}

void CDlg_Quarzel_Main::ReloadPage(int page, const QString& name) {
  if (m_pages[page]->shows_file()) {
    write_log("reload: %s unchanged, the page stays\n", name.toLatin1().constData());
    return;
  }
  write_log("reload: %s\n", name.toLatin1().constData());
  setCursor(Qt::WaitCursor);
  ProgressSetText2(tr("Initialisiere: %1").arg(name));
  m_pages[page]->load_page(page, true);
  setCursor(Qt::ArrowCursor);
  ProgressSetText2(tr("Initialisiere: %1 - OK").arg(name));
  ResetScreensaver();
}

void CDlg_Quarzel_Main::ReloadBackground(int page, const QString& name) {
  setCursor(Qt::WaitCursor);
  ProgressSetText2(tr("Initialisiere: %1").arg(name));
  m_pages[page]->load_bg_image(page);
  setCursor(Qt::ArrowCursor);
  ProgressSetText2(tr("Initialisiere: %1 - OK").arg(name));
}
