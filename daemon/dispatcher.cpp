// The daemon's answer to every message a panel sends (main thread, or a
// reader while the main loop sleeps: CDaemon::network_svr_received).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "ini_file.h"
#include "log.h"
#include "log_limit.h"
#include "settings_gate.h"
#include "system_command.h"

namespace {

// Copies a text of at most size bytes (stopping at a zero) into a 64-byte
// zero-filled buffer; text beyond 64 bytes is cut.
void Pad64(const char* text, size_t size, unsigned char out[PASSWORD_SIZE]) {
  memset(out, 0, PASSWORD_SIZE);
  if (text == nullptr) return;
  const size_t n = strnlen(text, size < PASSWORD_SIZE ? size : PASSWORD_SIZE);
  memcpy(out, text, n);
}

bool SameText64(const char* a, size_t a_size, const char* b, size_t b_size) {
  unsigned char pa[PASSWORD_SIZE];
  unsigned char pb[PASSWORD_SIZE];
  Pad64(a, a_size, pa);
  Pad64(b, b_size, pb);
  unsigned char diff = 0;
  for (uint32_t i = 0; i < PASSWORD_SIZE; ++i) diff |= static_cast<unsigned char>(pa[i] ^ pb[i]);
  return diff == 0;
}

// Ids served to a connection that has not logged on.
bool ServedBeforeLogon(int id) { return id == MSG_PASSWORD || id == MSG_KEEP_ALIVE; }

// Open and not logged on. A connection that has gone is not: its reader
// queued only what it read while the connection was logged on, and a panel
// may close its link right after its last messages (a restart, a changed
// server address).
bool LoggedOff(const CNetwork_Svr& server, int conn) {
  return !server.is_logged_on(conn) && !server.peer_text(conn).empty();
}

}  // namespace

bool PasswordAccepted(const char* configured, size_t configured_size, const char* master,
                      size_t master_size, const char* payload, uint32_t size) {
  if (size != PASSWORD_SIZE || payload == nullptr) return false;
  if (configured == nullptr || strnlen(configured, configured_size) == 0) return true;
  const bool is_master = master != nullptr && strnlen(master, master_size) != 0 &&
                         SameText64(configured, configured_size, master, master_size);
  const bool equal = SameText64(configured, configured_size, payload, size);
  return is_master || equal;
}

bool CDaemon::DemoRefuses(int id) const {
  if (!g_demo_server.load()) return false;
  switch (id) {
    case MSG_FILE_PUT:
    case MSG_CONFIG_SELECT:
    case MSG_NETWORK_CONFIG_SET:
    case MSG_FILE_REMOVE:
    case MSG_TIME_SET:
    case MSG_REINIT:
    case MSG_REBOOT:
      return true;
    default:
      return false;
  }
}

void CDaemon::Msg(int id, uint32_t size, const char* data, int conn) {
  if (!ServedBeforeLogon(id) && LoggedOff(m_server, conn)) {
    write_log("CNetwork_Svr::Msg - msg.typ %d refused, connection %d not logged on\n", id, conn);
    return;
  }
  if (DemoRefuses(id)) return;
  // A restart a panel asks for may come again at once, thousands of times:
  // its lines are written once a period with a count.
  std::optional<CLogRepeats> repeats;
  if (id == MSG_REINIT || id == MSG_CONFIG_SELECT)
    repeats.emplace(m_restart_lines, GetClock().monotonic_ms());
  if (m_files.Msg(id, size, data, conn)) return;
  // The services that serve messages of their own see every message.
  m_logd.Msg(id, size, data, conn);
  m_aw_sim.Msg(id, size, data, conn);
  m_logic.Msg(id, size, data, conn);

  switch (id) {
    case MSG_NETVAR:
      MsgNetvar(size, data);
      break;
    case MSG_LOGIC_DEBUG_ENABLE:
    case MSG_LOGIC_DEBUG_DISABLE:
      m_server.send_cmd(id, 0);
      break;
    case MSG_LOGIC_DEBUG_BLOCK:
    case MSG_NO_ACTION_15:
    case MSG_NO_ACTION_21:
    case MSG_NO_ACTION_100:
    case MSG_NO_ACTION_101:
    case MSG_PASSWORD_OK:
    case MSG_PASSWORD_REQUIRED:
    case MSG_MBUS_FRAME_IN:
    case MSG_MBUS_FRAME_OUT:
    case MSG_NO_ACTION_611:
      break;
    // Served by the logger's and the presence simulation's hooks above.
    case MSG_LOG_FILE_REQUEST:
    case MSG_LOG_CLEAR:
    case MSG_LOG_TRANSVER:
    case MSG_LOG_TRANSVER_CANCEL:
    case MSG_LOG_TRANSVER_BLOCKS:
    case MSG_AW_SIM_CLEAR:
      break;
    case MSG_LOGIC_SAVED:
    case MSG_SCRIPT_SAVED:
      CheckConfigChanged();
      break;
    case MSG_TRACE_SVR_ENABLE:
      g_server_trace.store(true);
      m_server.send_cmd(MSG_TRACE_SVR_ENABLE, 0);
      write_log("CNetwork_Svr::Msg::Trace_Svr_Enable\n");
      break;
    case MSG_TRACE_SVR_DISABLE:
      write_log("CNetwork_Svr::Msg::Trace_Svr_Disable\n");
      g_server_trace.store(false);
      m_server.send_cmd(MSG_TRACE_SVR_DISABLE, 0);
      break;
    case MSG_SERVICE_STATUS:
      MsgServiceStatus(conn);
      break;
    case MSG_CONFIG_NAME_GET:
      m_server.send_msg(
          MSG_CONFIG_NAME,
          static_cast<uint32_t>(strnlen(m_config.PathConfig, sizeof(m_config.PathConfig) - 1) + 1),
          m_config.PathConfig, conn);
      break;
    case MSG_VERSION_GET:
      SendVersion(conn);
      SendDiskSpace(conn);
      break;
    case MSG_PASSWORD:
      MsgPassword(size, data, conn);
      break;
    case MSG_PAGE_COUNT:
      m_server.send_int(MSG_PAGE_COUNT, m_config.MaxDlg, conn);
      break;
    case MSG_TIME_GET:
      SendTime(MSG_TIME, conn);
      break;
    case MSG_TIME_SET:
      MsgTimeSet(size, data, conn);
      break;
    case MSG_MBUS_INIT_NODE:
    case MSG_MBUS_REQUEST_DATA:
    case MSG_MBUS_SET_BAUDRATE:
    case MSG_MBUS_SET_ADDRESS:
    case MSG_MBUS_INIT_UNIT:
      m_parts[PART_MBUSD]->Msg(id, size, data, conn);
      break;
    case MSG_MBUS_RELOAD:
      MsgMbusReload(id, size, data, conn);
      break;
    case MSG_REINIT:
      RestartAll();
      break;
    case MSG_REBOOT:
      write_log("CNetwork_Svr::Msg::Reboot\n");
      // The values the data points hold now survive the reboot.
      SaveDebitValues(m_config);
      GetSystemCommand().KillPanels();
      GetSystemCommand().Sync();
      GetSystemCommand().Reboot();
      break;
    case MSG_SYNC:
      write_log("CNetwork_Svr::Msg::Sync\n");
      GetSystemCommand().Sync();
      break;
    case MSG_RELOAD:
      // Passed on to the panels by HundredMsStep, one for a burst.
      m_reload_merge.request(GetClock().monotonic_ms());
      if (m_reload_checked_pass != m_dispatch_pass) {
        m_reload_checked_pass = m_dispatch_pass;
        CheckConfigChanged();
      }
      break;
    case MSG_TIMER_CHANNEL_SET:
      MsgTimerChannel(size, data);
      break;
    case MSG_STATUS_UPDATE:
      SendStatus(false, true, conn);
      break;
    case MSG_ANDROID_CONFIG:
      m_pages.Android_Req_Config(m_server, conn);
      break;
    case MSG_KEEP_ALIVE:
      m_server.send_cmd(MSG_KEEP_ALIVE, conn);
      break;
    default:
      write_log("unknown msg.typ: %d\n", id);
      break;
  }
}

void CDaemon::MsgNetvar(uint32_t size, const char* data) {
  if (size != sizeof(_eib_telegram) || data == nullptr) {
    LogRefusal("CNetwork_Svr::Msg::NetVar - size",
               "CNetwork_Svr::Msg::NetVar - message from a panel of %u bytes is no telegram, not "
               "taken\n",
               data == nullptr ? 0u : size);
    return;
  }
  _eib_telegram tel;
  memcpy(&tel, data, sizeof(tel));
  // A panel's telegram is a panel's, whatever origin the panel wrote into
  // it (the bus monitor writes none): a bus link that carries it gives it
  // back to the panels, and to the rest of the daemon, once the bus has it.
  tel.from = FROM_QZL;
  if (!IsGroupTelegram(tel, FROM_QZL, 0)) return;
  RouteOutsideTelegram(tel, false);
}

void CDaemon::MsgServiceStatus(int conn) {
  ForEachIn(kStatusOrder, kStatusOrderCount, [&](PartId id) {
    const int32_t msg = Row(id).status_msg;
    if (msg != 0 && ReceiverRunning(id)) m_server.send_cmd(msg, conn);
  });
  for (size_t i = 0; i < kDetailStatusCount; ++i) {
    CDaemonPart& p = *m_parts[kDetailStatusOrder[i]];
    if (p.runs()) p.send_status();
  }
}

void CDaemon::MsgPassword(uint32_t size, const char* data, int conn) {
  PublishLogonPasswords();  // main thread: the settings as they are now
  Logon(size, data, conn);
}

void CDaemon::PublishLogonPasswords() {
  const _network_config& net = m_config.m_network_config;
  std::lock_guard<std::mutex> lock(m_logon_lock);
  memcpy(m_logon_password, net.PasswordServer, sizeof(m_logon_password));
  memcpy(m_logon_master, net.PasswordServerMaster, sizeof(m_logon_master));
}

void CDaemon::Logon(uint32_t size, const char* data, int conn) {
  bool ok;
  bool open_to_all;
  {
    std::lock_guard<std::mutex> lock(m_logon_lock);
    ok = PasswordAccepted(m_logon_password, sizeof(m_logon_password), m_logon_master,
                          sizeof(m_logon_master), data, size);
    open_to_all = m_logon_password[0] == '\0';
  }
  // Without a password only this machine may log on. Refusals are logged
  // once per address and period: a guesser does not fill the log.
  const std::string refused = "CNetwork_Svr::logon of connection " + std::to_string(conn) +
                              " from " + m_server.peer_text(conn) + " refused: ";
  if (ok && open_to_all && !m_server.is_local_peer(conn)) {
    m_server.log_logon_refusal(conn,
                               refused + "no PasswordServer set, only 127.0.0.1 may log on\n");
    m_server.set_logged_on(conn, false);
    // The panel learns that no password it could send would be taken.
    uint8_t reason[PASSWORD_REASON_SIZE];
    _msg_header::put32(reason, static_cast<uint32_t>(PASSWORD_REASON_LOCAL_ONLY));
    m_server.send_msg(MSG_PASSWORD_REQUIRED, sizeof(reason), reason, conn);
    return;
  }
  if (!ok) m_server.log_logon_refusal(conn, refused + "wrong password\n");
  m_server.set_logged_on(conn, ok);
  m_server.send_cmd(ok ? MSG_PASSWORD_OK : MSG_PASSWORD_REQUIRED, conn);
}

void CDaemon::SendTime(int id, int conn) {
  const struct tm t = GetClock().local_now();
  char text[PASSWORD_SIZE] = {};
  snprintf_c(text, sizeof(text), "%02d.%02d.%04d %02d:%02d", t.tm_mday, t.tm_mon + 1,
             t.tm_year + 1900, t.tm_hour, t.tm_min);
  m_server.send_msg(id, sizeof(text), text, conn);
}

void CDaemon::SendVersion(int conn) {
  char fields[4][32] = {};
  snprintf(fields[0], sizeof(fields[0]), "%s", "LINUX_ARM");
  snprintf(fields[1], sizeof(fields[1]), "%s", "4.251");
  snprintf(fields[2], sizeof(fields[2]), "%s", "09092013");
  static_assert(sizeof(fields) == 128, "version payload is 128 bytes");
  m_server.send_msg(MSG_VERSION, sizeof(fields), fields, conn);
}

void CDaemon::SendDiskSpace(int conn) {
  uint8_t payload[16] = {};
  _msg_header::put32(payload, m_config.LogMinimumFreeDiskSpaceMB);
  _msg_header::put32(payload + 4, static_cast<uint32_t>(GetDiskFreeMB("/")));
  m_server.send_msg(MSG_DISK_SPACE, sizeof(payload), payload, conn);
}

void CDaemon::MsgTimeSet(uint32_t size, const char* data, int conn) {
  if (size == 0 || data == nullptr) return;
  const std::string text(data, strnlen(data, size));
  write_log("got date: %s\n", text.c_str());
  if (!IsValidDateArgument(data, size)) {
    // The clock stays as it is; the answer shows the panel the time the
    // daemon keeps.
    write_log("CNetwork_Svr::Msg - date refused, expected MMDDhhmmYYYY\n");
  } else {
    GetSystemCommand().SetDate(text);
  }
  SendTime(MSG_TIME_SET_DONE, conn);
}

// Stores one channel of a time program, reloads the time programs and
// sends the file to every panel; a short payload or a program or channel
// out of range changes nothing and sends nothing.
void CDaemon::MsgTimerChannel(uint32_t size, const char* data) {
  if (size < 32 || data == nullptr) return;
  int32_t v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = static_cast<int32_t>(_msg_header::get32(reinterpret_cast<const uint8_t*>(data) + 4 * i));
  }
  const int program = v[0];
  const int channel = v[1];
  if (program < 0 || program >= TIMER_COUNT || channel < 0 || channel >= TIMER_CHANNELS) {
    return;
  }
  if (!TimerOnTimeValid(v[2], v[3]) || !TimerOffTimeValid(v[4], v[5]) || !TimerEnableValid(v[7])) {
    write_log(
        "CNetwork_Svr::Msg - time program %d channel %d: on %d:%d, off %d:%d, enable %d refused "
        "(times 00:00 to 23:59, off also 24:00, enable 0 or 1)\n",
        program, channel, v[2], v[3], v[4], v[5], v[7]);
    return;
  }
  // A file a panel stored a moment ago, not yet read again by the watcher,
  // is taken in first: writing the channel must not put older programs back.
  if (m_config.FileChanged(TIMERS_FILE_NAME, false)) m_config.ReadTimersFile();
  _timer timer;
  m_config.ReadTimer(program, timer);
  timer.Time_On[channel].hour = v[2];
  timer.Time_On[channel].minute = v[3];
  timer.Time_Off[channel].hour = v[4];
  timer.Time_Off[channel].minute = v[5];
  timer.WeekDays[channel] = static_cast<uint8_t>(v[6] & 0xff);
  timer.On_Off_Enable[channel] = v[7];
  m_config.WriteTimer(program, timer);
  if (m_config.TimerIni().Write() == 0) {
    write_log("CNetwork_Svr::Msg - cannot write %s\n", TIMERS_FILE_NAME);
  } else {
    // The programs run from this file now: the watcher has nothing to read
    // again (a second reload would send every channel's state once more).
    m_config.FileChanged(TIMERS_FILE_NAME, true);
  }
  m_logic.init_timers();
  ReadControls();  // remote time-program controls show the new times
  m_files.SendFile(m_config.PathConfig, TIMERS_FILE_NAME, 0, false);
}

void CDaemon::MsgMbusReload(int id, uint32_t size, const char* data, int conn) {
  const char* const file = SettingsFileName(SETTINGS_FILE_MBUS);
  {
    CSettingsReload reload;
    if (!reload) {
      // The change stays unseen: the watcher takes it at a later look.
      PutOffReload(file);
    } else {
      m_config.FileChanged(file, true);
      write_log("%s changed, reloading...\n", file);
      m_config.ReadFileAgain(SETTINGS_FILE_MBUS);
      m_parts[PART_MBUSD]->start();
    }
  }
  m_parts[PART_MBUSD]->Msg(id, size, data, conn);
}
