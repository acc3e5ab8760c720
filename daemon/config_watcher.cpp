// The configuration watcher: re-reads each changed configuration file and
// restarts the part that uses it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "settings_gate.h"

namespace {

// What the daemon restarts after it read a changed file again: the part
// that uses the file (-1: none) and the daemon-core service. Files not
// listed restart nothing.
struct WatchRestart {
  SettingsFileId file;
  int part;
  WatchService service;
};
const WatchRestart kRestarts[] = {
    {SETTINGS_FILE_LOGGING, -1, WatchService::Logger},
    {SETTINGS_FILE_UPNP, PART_UPNP, WatchService::None},
    {SETTINGS_FILE_LOGIC_GUI, -1, WatchService::Logic},
    {SETTINGS_FILE_MBUS, PART_MBUSD, WatchService::None},
    {SETTINGS_FILE_HERZ, PART_HERZ, WatchService::None},
    {SETTINGS_FILE_VBUS, PART_VBUSD, WatchService::None},
    {SETTINGS_FILE_SERIAL, PART_ELSNERD, WatchService::None},
    {SETTINGS_FILE_MODBUS, PART_MODBUSD, WatchService::None},
    {SETTINGS_FILE_DMX, PART_DMX, WatchService::None},
    {SETTINGS_FILE_AW_SIM, -1, WatchService::AwSim},
    {SETTINGS_FILE_FIAS, PART_FIAS, WatchService::None},
    {SETTINGS_FILE_WR_KOSTAL, PART_WR_KOSTAL, WatchService::None},
    {SETTINGS_FILE_WR_SMA, PART_WR_SMA, WatchService::None},
    {SETTINGS_FILE_WR_FRONIUS, PART_WR_FRONIUS, WatchService::None},
    {SETTINGS_FILE_TA, PART_TA, WatchService::None},
    {SETTINGS_FILE_BACNET, PART_BACNET, WatchService::None},
    {SETTINGS_FILE_ABI, PART_ABID, WatchService::None},
    {SETTINGS_FILE_CSYSD, PART_CSYSD, WatchService::None},
    {SETTINGS_FILE_CAN_UNITS, PART_CAND, WatchService::None},
    {SETTINGS_FILE_EIBD, PART_EIBD, WatchService::Addresses},
    {SETTINGS_FILE_LUA, -1, WatchService::Script},
    {SETTINGS_FILE_TIMERS, -1, WatchService::Timers},
    {SETTINGS_FILE_LOGIC_REMOTE, PART_IRTRANS, WatchService::None},
};

WatchRestart RestartOf(SettingsFileId file) {
  for (const WatchRestart& r : kRestarts) {
    if (r.file == file) return r;
  }
  return {file, -1, WatchService::None};
}

void LogChanged(const char* file) { write_log("%s changed, reloading...\n", file); }

// Logs a reload of file put off, once until it runs.
void NotePutOff(const char* file, std::vector<std::string>& put_off) {
  if (std::find(put_off.begin(), put_off.end(), file) != put_off.end()) return;
  put_off.emplace_back(file);
  write_log("%s changed, reload put off: a thread still reads the settings\n", file);
}

// Whether file changed and its reload may run now: then reload holds the
// settings and the change is taken. With reinit the re-initialisation flag
// is raised before the hold (and lowered again when the hold fails). A
// change found while a thread still reads the settings stays unseen and is
// found again at the next look; put_off holds the files put off so, each
// logged once until its reload runs.
bool TakeChange(CConfig& config, const char* file, std::optional<CSettingsReload>& reload,
                std::vector<std::string>& put_off, bool reinit = false) {
  if (!config.FileChanged(file, false)) return false;
  if (reinit) g_reinit.store(true);
  reload.emplace();
  if (!*reload) {
    reload.reset();
    if (reinit) g_reinit.store(false);
    NotePutOff(file, put_off);
    return false;
  }
  const auto listed = std::find(put_off.begin(), put_off.end(), file);
  if (listed != put_off.end()) put_off.erase(listed);
  config.FileChanged(file, true);
  return true;
}

}  // namespace

void CDaemon::PutOffReload(const char* file) { NotePutOff(file, m_reloads_put_off); }

void CDaemon::CheckConfigChanged() {
  static const std::vector<SettingsFileId> order = SettingsFileOrder(&SettingsFileRanks::check);
  bool any = false;
  std::optional<CSettingsReload> reload;
  for (SettingsFileId id : order) {
    // The time programs are replaced while the router and the part threads
    // hold still; every file is read while no thread reads the settings.
    const char* const file = SettingsFileName(id);
    const bool timers = id == SETTINGS_FILE_TIMERS;
    if (!TakeChange(m_config, file, reload, m_reloads_put_off, timers)) continue;
    any = true;
    LogChanged(file);
    if (id == SETTINGS_FILE_EIB_UNITS) {
      // Everything is read again and every part restarted.
      m_hour_counter = 0;
      const char* const daemon = SettingsFileName(SETTINGS_FILE_DAEMON);
      if (m_config.FileChanged(daemon, true)) {
        LogChanged(daemon);
        m_config.ReadDaemon();
      }
      RestartAll();
    } else if (id == SETTINGS_FILE_NETWORK) {
      if (m_config.ReadFileAgain(id)) {
        // Panels that saved a new server port connect to it next. A port
        // the server cannot listen on (put into the file by hand) leaves
        // it on its port, and the file and the panels are told which.
        if (!m_server.set_port(m_config.m_network_config.ServerPort)) {
          write_log("%s: the server cannot listen on port %d, it stays on port %d\n", file,
                    m_config.m_network_config.ServerPort, m_server.listen_port());
          const int listened = m_server.listen_port();
          m_config.m_network_config.ServerPort = listened > 0 ? listened : m_server.port();
          if (m_config.WriteNetwork()) m_config.FileChanged(file, true);
          m_files.SendFile(m_config.PathConfig, file, 0, false);
        }
        RestartAll();
      }
    } else if (m_config.ReadFileAgain(id)) {
      const WatchRestart restart = RestartOf(id);
      if (restart.part >= 0) part(static_cast<PartId>(restart.part)).start();
      RestartService(restart.service);
    }
    if (timers) g_reinit.store(false);
    reload.reset();
  }
  for (int page = 0; page < m_config.MaxDlg; ++page) {
    char name[32];
    snprintf(name, sizeof(name), "quarzel_dlg_%d.ini", page);
    if (!m_config.FileChanged(name, true)) continue;
    any = true;
    LogChanged(name);
  }
  if (any) {
    m_read_controls_countdown = 8;
    m_sync_countdown = 30;
  }
  m_server.set_log_network_in(m_config.m_daemon_config.LogNetworkIn != 0);
  ApplyRouteSettings();
}
