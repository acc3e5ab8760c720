// The configuration files of a configuration directory, one row each, in
// the order of the watched-files table (config_watch.h). Every other list of
// these file names is derived from the rows: the watched-files table, the
// order in which CConfig reads its settings records (config.cpp), the
// daemon's configuration watcher (daemon/config_watcher.cpp), the panel's
// download of the daemon's configuration and the files it re-reads when
// they arrive (panel/shell/main_window_messages.cpp), and the file each
// reader, writer and settings page names. Code names a file by its id:
// SettingsFileName(SETTINGS_FILE_ABI).
//
//   X(id, file name, reader, FileRanks(read, check, download, logic download),
//     panel reload, settings tab)
//
// reader: how CConfig reads the file again (SettingsReader); Record for the
// files of CConfig's settings table, whose reader and writer config.cpp
// keeps by id. The ranks place the file in each order: an order runs by
// rising rank, 0 leaves the file out of it; they go in steps of 10, so a new
// row slips in between two rows without renumbering the others.
//   read: CConfig::ReadDeviceSettings (the Record files, and only they)
//   check: the order in which the daemon's watcher tests the files; what it
//          restarts after reading one is keyed by id in the daemon
//   download: the panel's settings download, in request order
//   logic download: the panel's logic download, in request order
// panel reload: what the panel does with the file when it arrives
// (PanelReload). settings tab: the caption of the tab of the panel's
// settings container that edits the file, nullptr for none.
//
// Adding a configuration file takes one row here (and, for a Record, its
// reader and writer in CConfig's settings table); the page that edits it
// names it by its id.
#pragma once

#include <cstddef>
#include <vector>

// How CConfig reads a file again.
enum class SettingsReader {
  None,      // CConfig keeps nothing of it; its user reads it itself
  Record,    // a record of CConfig's settings table (CConfig::ReadSettingsFile)
  EibUnits,  // CConfig::ReadEibUnits
  Network,   // CConfig::ReadNetwork
  Users,     // CConfig::ReadUsers
  Daemon,    // CConfig::ReadDaemon
  System,    // CConfig::ReadSystem
  Timers,    // CConfig::ReadTimersFile
};

// What the panel does with a file of its own configuration directory that
// the link delivers.
enum class PanelReload {
  No,       // nothing
  LogOnly,  // logs "reload: <name>" and reads nothing
  Read,     // logs the line and reads the file again into CConfig
};

// clang-format off
#define QUARZEL_SETTINGS_FILES(X)                                                                                                  \
  X(EIB_UNITS,         "quarzel_eib_units.ini",         EibUnits, FileRanks(0,   10,  10,  0),  Read,    nullptr)                  \
  X(EIB_UNITS_NAME,    "quarzel_eib_units_name.ini",    None,     FileRanks(0,   0,   20,  0),  LogOnly, nullptr)                  \
  X(ABI,               "quarzel_abi.ini",               Record,   FileRanks(30,  200, 40,  0),  Read,    "ABI Alarmanlage")        \
  X(CAN_UNITS,         "quarzel_can_units.ini",         Record,   FileRanks(40,  220, 50,  0),  Read,    "CAN")                    \
  X(CONTROL_TIMER,     "quarzel_control_timer.ini",     None,     FileRanks(0,   0,   0,   0),  No,      nullptr)                  \
  X(CSYSD,             "quarzel_csysd.ini",             Record,   FileRanks(20,  210, 60,  0),  Read,    "SPS Steuerung")          \
  X(NETWORK,           "quarzel_network.ini",           Network,  FileRanks(0,   20,  70,  0),  Read,    "Netzwerk")               \
  X(EIBD,              "quarzel_eibd.ini",              Record,   FileRanks(10,  230, 90,  0),  Read,    "KNX/EIB")                \
  X(MAIL,              "quarzel_mail.ini",              Record,   FileRanks(180, 240, 100, 0),  Read,    "Mail")                   \
  X(UPNP,              "quarzel_upnp.ini",              Record,   FileRanks(190, 50,  110, 0),  Read,    "UPNP")                   \
  X(DEBIT_VALUES,      "quarzel_debit_values.ini",      None,     FileRanks(0,   0,   30,  0),  LogOnly, nullptr)                  \
  X(LOGGING,           "quarzel_logging.ini",           Record,   FileRanks(210, 40,  200, 0),  Read,    nullptr)                  \
  X(LOGIC_GUI,         "quarzel_logic_gui.ini",         None,     FileRanks(0,   60,  0,   30), LogOnly, nullptr)                  \
  X(LOGIC_GUI_COUNTER, "quarzel_logic_gui_counter.ini", None,     FileRanks(0,   0,   0,   40), LogOnly, nullptr)                  \
  X(SCENE,             "quarzel_scene.ini",             None,     FileRanks(0,   0,   210, 0),  LogOnly, nullptr)                  \
  X(LUA,               "quarzel_lua.lua",               None,     FileRanks(0,   260, 0,   20), LogOnly, nullptr)                  \
  X(SYSTEM,            "quarzel_system.ini",            System,   FileRanks(0,   0,   0,   0),  Read,    "Visualisierung")         \
  X(TIMERS,            "quarzel_timers.ini",            Timers,   FileRanks(0,   270, 220, 0),  Read,    nullptr)                  \
  X(USERS,             "quarzel_users.ini",             Users,    FileRanks(0,   250, 190, 0),  Read,    "Benutzer")               \
  X(MBUS,              "quarzel_mbus.ini",              Record,   FileRanks(50,  70,  120, 0),  Read,    "MBUS")                   \
  X(SERIAL,            "quarzel_serial.ini",            Record,   FileRanks(80,  100, 150, 0),  Read,    "Elsner Wetterstation")   \
  X(HERZ,              "quarzel_herz.ini",              Record,   FileRanks(60,  80,  160, 0),  Read,    "Fröling/Herz Brenner")   \
  X(VBUS,              "quarzel_vbus.ini",              Record,   FileRanks(70,  90,  170, 0),  Read,    "RESOL/VBUS")             \
  X(MODBUS,            "quarzel_modbus.ini",            Record,   FileRanks(90,  110, 130, 0),  Read,    "Modbus")                 \
  X(DMX,               "quarzel_dmx.ini",               Record,   FileRanks(100, 120, 140, 0),  Read,    "DMX")                    \
  X(AW_SIM,            "quarzel_aw_sim.ini",            Record,   FileRanks(160, 130, 180, 0),  Read,    "Anwesenheitssimulation") \
  X(FIAS,              "quarzel_fias.ini",              Record,   FileRanks(170, 140, 0,   0),  Read,    "FIAS")                   \
  X(WR_KOSTAL,         "quarzel_wr_kostal.ini",         Record,   FileRanks(110, 150, 230, 0),  Read,    "WR Kostal")              \
  X(WR_SMA,            "quarzel_wr_sma.ini",            Record,   FileRanks(120, 160, 240, 0),  Read,    "WR SMA")                 \
  X(WR_FRONIUS,        "quarzel_wr_fronius.ini",        Record,   FileRanks(130, 170, 250, 0),  Read,    "WR Fronius")             \
  X(TA,                "quarzel_ta.ini",                Record,   FileRanks(140, 180, 260, 0),  Read,    "TA")                     \
  X(BACNET,            "quarzel_bacnet.ini",            Record,   FileRanks(150, 190, 270, 0),  Read,    "BACNet")                 \
  X(DAEMON,            "quarzel_daemon.ini",            Daemon,   FileRanks(0,   30,  80,  0),  Read,    "Debug")                  \
  X(LOGIC_REMOTE,      "quarzel_logic_remote.ini",      Record,   FileRanks(200, 280, 0,   10), LogOnly, "Fernbedienung")
// clang-format on

#define QUARZEL_SETTINGS_FILE_ID(id, ...) SETTINGS_FILE_##id,
enum SettingsFileId { QUARZEL_SETTINGS_FILES(QUARZEL_SETTINGS_FILE_ID) SETTINGS_FILE_COUNT };
#undef QUARZEL_SETTINGS_FILE_ID

// A file's place in each order: its rank there (an order runs by rising
// rank), 0: not in that order.
struct SettingsFileRanks {
  int read;            // CConfig::ReadDeviceSettings
  int check;           // the daemon's configuration watcher
  int download;        // the panel's settings download
  int logic_download;  // the panel's logic download
};
constexpr SettingsFileRanks FileRanks(int read, int check, int download, int logic_download) {
  return {read, check, download, logic_download};
}

struct SettingsFileRow {
  SettingsFileId id;
  const char* name;  // relative to the configuration directory
  SettingsReader reader;
  SettingsFileRanks ranks;
  PanelReload panel_reload;
  const char* tab;  // caption of the settings tab that edits the file, nullptr: none
};

// One row of the table as an initializer; a test adds rows the same way.
#define QUARZEL_SETTINGS_FILE_ROW(id, name, reader, ranks, reload, tab) \
  {SETTINGS_FILE_##id, name, SettingsReader::reader, ranks, PanelReload::reload, tab},

inline constexpr SettingsFileRow kSettingsFileRows[SETTINGS_FILE_COUNT] = {
    QUARZEL_SETTINGS_FILES(QUARZEL_SETTINGS_FILE_ROW)};

constexpr const char* SettingsFileName(SettingsFileId id) { return kSettingsFileRows[id].name; }

// The id of the file of that name (exact comparison), SETTINGS_FILE_COUNT
// when it is none of them.
SettingsFileId FindSettingsFile(const char* name);

// The ids of rows[0 .. count - 1] that take part in the order of rank (one
// of SettingsFileRanks' members), by rising rank; rows of equal rank keep
// their table order. An id is a row's index in rows.
std::vector<SettingsFileId> SettingsFileOrder(const SettingsFileRow* rows, size_t count,
                                              int SettingsFileRanks::*rank);
// The same for the table.
std::vector<SettingsFileId> SettingsFileOrder(int SettingsFileRanks::*rank);

// The names of ids, in their order.
std::vector<const char*> SettingsFileNames(const SettingsFileRow* rows,
                                           const std::vector<SettingsFileId>& ids);

// The ids of the rows the panel handles on arrival (panel reload other than
// No), in table order.
std::vector<SettingsFileId> PanelReloadFiles(const SettingsFileRow* rows, size_t count);
