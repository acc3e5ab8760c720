// The configuration watcher: re-reads each changed configuration file and
// restarts the part that uses it.
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "settings_gate.h"

namespace {

// What the daemon restarts after it read a changed file again: the part
// that uses the file (-1: none) and the daemon-core service.
struct WatchRestart {
  int part = -1;
  WatchService service = WatchService::None;
};

WatchRestart RestartOf(SettingsFileId file) {
  switch (file) {
    case SETTINGS_FILE_LOGGING:
      return {-1, WatchService::Logger};
    case SETTINGS_FILE_UPNP:
      return {PART_UPNP};
    case SETTINGS_FILE_LOGIC_GUI:
      return {-1, WatchService::Logic};
    case SETTINGS_FILE_MBUS:
      return {PART_MBUSD};
    case SETTINGS_FILE_HERZ:
      return {PART_HERZ};
    case SETTINGS_FILE_VBUS:
      return {PART_VBUSD};
    case SETTINGS_FILE_SERIAL:
      return {PART_ELSNERD};
    case SETTINGS_FILE_MODBUS:
      return {PART_MODBUSD};
    case SETTINGS_FILE_DMX:
      return {PART_DMX};
    case SETTINGS_FILE_AW_SIM:
      return {-1, WatchService::AwSim};
    case SETTINGS_FILE_FIAS:
      return {PART_FIAS};
    case SETTINGS_FILE_WR_KOSTAL:
      return {PART_WR_KOSTAL};
    case SETTINGS_FILE_WR_SMA:
      return {PART_WR_SMA};
    case SETTINGS_FILE_WR_FRONIUS:
      return {PART_WR_FRONIUS};
    case SETTINGS_FILE_TA:
      return {PART_TA};
    case SETTINGS_FILE_BACNET:
      return {PART_BACNET};
    case SETTINGS_FILE_ABI:
      return {PART_ABID};
    case SETTINGS_FILE_CSYSD:
      return {PART_CSYSD};
    case SETTINGS_FILE_CAN_UNITS:
      return {PART_CAND};
    case SETTINGS_FILE_EIBD:
      return {PART_EIBD, WatchService::Addresses};
    case SETTINGS_FILE_LUA:
      return {-1, WatchService::Script};
    case SETTINGS_FILE_TIMERS:
      return {-1, WatchService::Timers};
    case SETTINGS_FILE_LOGIC_REMOTE:
      return {PART_IRTRANS};
    default:
      return {};
  }
}

void LogChanged(const char* file) { write_log("%s changed, reloading...\n", file); }

// Whether file changed and its reload may run now: then reload holds the
// settings and the change is taken. With reinit the re-initialisation flag
// is raised before the hold (and lowered again when the hold fails). A
// change found while a thread still reads the settings stays unseen and is
// found again at the next look.
bool TakeChange(CConfig& config, const char* file, std::optional<CSettingsReload>& reload,
                bool reinit = false) {
  if (!config.FileChanged(file, false)) return false;
  if (reinit) g_reinit.store(true);
  reload.emplace();
  if (!*reload) {
    reload.reset();
    if (reinit) g_reinit.store(false);
    write_log("%s changed, reload put off: a thread still reads the settings\n", file);
    return false;
  }
  config.FileChanged(file, true);
  return true;
}

}  // namespace

void CDaemon::CheckConfigChanged() {
  static const std::vector<SettingsFileId> order = SettingsFileOrder(&SettingsFileRanks::check);
  bool any = false;
  std::optional<CSettingsReload> reload;
  for (SettingsFileId id : order) {
    // The time programs are replaced while the router and the part threads
    // hold still; every file is read while no thread reads the settings.
    const char* const file = SettingsFileName(id);
    const bool timers = id == SETTINGS_FILE_TIMERS;
    if (!TakeChange(m_config, file, reload, timers)) continue;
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
      InitAll();
    } else if (id == SETTINGS_FILE_NETWORK) {
      m_config.ReadNetwork();
      InitAll();
    } else {
      m_config.ReadFileAgain(id);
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
