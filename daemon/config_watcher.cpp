// The configuration watcher: re-reads each changed configuration file and
// restarts the part that uses it.
#include <cstdio>
#include <cstring>
#include <optional>

#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "settings_gate.h"

namespace {

// What a changed file sets off: its settings are read again, then the part
// or daemon-core service that uses it (if any) restarts.
enum class Reload { Settings, Daemon, Users, Timers, Nothing };

struct WatchRow {
  const char* file;
  Reload reload;
  int part;  // PartId to restart, or -1
  WatchService service = WatchService::None;
};

// Files tested after the data-point and network files, in order.
const WatchRow kRows[] = {
    {"quarzel_daemon.ini", Reload::Daemon, -1},
    {"quarzel_logging.ini", Reload::Settings, -1, WatchService::Logger},
    {"quarzel_upnp.ini", Reload::Settings, PART_UPNP},
    {"quarzel_logic_gui.ini", Reload::Nothing, -1, WatchService::Logic},
    {"quarzel_mbus.ini", Reload::Settings, PART_MBUSD},
    {"quarzel_herz.ini", Reload::Settings, PART_HERZ},
    {"quarzel_vbus.ini", Reload::Settings, PART_VBUSD},
    {"quarzel_serial.ini", Reload::Settings, PART_ELSNERD},
    {"quarzel_modbus.ini", Reload::Settings, PART_MODBUSD},
    {"quarzel_dmx.ini", Reload::Settings, PART_DMX},
    {"quarzel_aw_sim.ini", Reload::Settings, -1, WatchService::AwSim},
    {"quarzel_fias.ini", Reload::Settings, PART_FIAS},
    {"quarzel_wr_kostal.ini", Reload::Settings, PART_WR_KOSTAL},
    {"quarzel_wr_sma.ini", Reload::Settings, PART_WR_SMA},
    {"quarzel_wr_fronius.ini", Reload::Settings, PART_WR_FRONIUS},
    {"quarzel_ta.ini", Reload::Settings, PART_TA},
    {"quarzel_bacnet.ini", Reload::Settings, PART_BACNET},
    {"quarzel_abi.ini", Reload::Settings, PART_ABID},
    {"quarzel_csysd.ini", Reload::Settings, PART_CSYSD},
    {"quarzel_can_units.ini", Reload::Settings, PART_CAND},
    {"quarzel_eibd.ini", Reload::Settings, PART_EIBD, WatchService::Addresses},
    {"quarzel_mail.ini", Reload::Settings, -1},
    {"quarzel_users.ini", Reload::Users, -1},
    {"quarzel_lua.lua", Reload::Nothing, -1, WatchService::Script},
    {"quarzel_timers.ini", Reload::Timers, -1, WatchService::Timers},
    {"quarzel_logic_remote.ini", Reload::Settings, PART_IRTRANS},
};

void ReloadRow(CDaemon& d, const WatchRow& row) {
  switch (row.reload) {
    case Reload::Settings:
      d.config().ReadSettingsFile(row.file);
      break;
    case Reload::Daemon:
      d.config().ReadDaemon();
      break;
    case Reload::Users:
      d.config().ReadUsers();
      break;
    case Reload::Timers:
      d.config().ReadTimersFile();
      break;
    case Reload::Nothing:
      break;
  }
  if (row.part >= 0) d.part(static_cast<PartId>(row.part)).start();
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
  bool any = false;
  std::optional<CSettingsReload> reload;
  if (TakeChange(m_config, "quarzel_eib_units.ini", reload)) {
    any = true;
    LogChanged("quarzel_eib_units.ini");
    m_hour_counter = 0;
    if (m_config.FileChanged("quarzel_daemon.ini", true)) {
      LogChanged("quarzel_daemon.ini");
      m_config.ReadDaemon();
    }
    InitAll();
    reload.reset();
  }
  if (TakeChange(m_config, "quarzel_network.ini", reload)) {
    any = true;
    LogChanged("quarzel_network.ini");
    m_config.ReadNetwork();
    InitAll();
    reload.reset();
  }
  for (const WatchRow& row : kRows) {
    // The time programs are replaced while the router and the part threads
    // hold still; every file is read while no thread reads the settings.
    const bool timers = strcmp(row.file, "quarzel_timers.ini") == 0;
    if (!TakeChange(m_config, row.file, reload, timers)) continue;
    any = true;
    LogChanged(row.file);
    ReloadRow(*this, row);
    RestartService(row.service);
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
