// CConfig: the configuration store of both programs. One instance per
// process knows where the configuration lives (the base directory, which is
// the working directory, and the configuration subdirectory PathConfig
// below it), keeps the main settings file quarzel.ini and the time-program
// file in memory, holds one record per configuration file and owns the
// data-point table.
//
// Use: ReadMainIni() first, then ReadAll(); a full reload repeats both. A
// single file is reloaded by calling its reader alone.
//
// Thread safety: the data-point table (EibUnits()) has its own lock and may
// be used from every thread. Everything else has no lock: loading runs on
// one thread while the others keep away from the records (the daemon raises
// its re-initialisation flag around a full reload).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config_watch.h"
#include "eib_control.h"
#include "eib_unit.h"
#include "ini_file.h"
#include "scene.h"
#include "settings_buses.h"
#include "settings_devices.h"
#include "settings_general.h"
#include "settings_meters.h"
#include "settings_files.h"
#include "settings_services.h"
#include "timer_program.h"

// The main settings file in the base directory.
constexpr const char* MAIN_SETTINGS_FILE = "quarzel.ini";
// The panel's list of servers with their passwords, in the base directory.
constexpr const char* SERVER_LIST_FILE = "quarzel_servers.ini";
// Width of the directory and main-file text members.
constexpr int CONFIG_PATH_SIZE = 255;
constexpr int CONFIG_TEXT_SIZE = 64;

// The values of the main settings file quarzel.ini (and the directories).
// CConfig derives from it, so they read as config.MaxDlg and so on.
struct _main_settings {
  char Locale[CONFIG_PATH_SIZE] = {};      // locale handed to the C library
  char BaseDir[CONFIG_PATH_SIZE] = {};     // working directory + "/"
  char PathConfig[CONFIG_PATH_SIZE] = {};  // configuration subdirectory, ends in "/"
  char Language[CONFIG_PATH_SIZE] = {};

  // [Global]
  int32_t AutosaveSec = 0;
  int32_t User = 0;
  int32_t ShowStartDlg = 0;
  int32_t AutoLoadConfig = 0;
  int32_t ScreensaverSeconds = 0;
  uint32_t LogMaxRecordCount = 0;
  uint32_t LogMinimumFreeDiskSpaceMB = 0;
  int32_t MaxDlg = 0;  // number of user pages, 8..256
  int32_t BoardType = 0;
  int32_t ShowFullScreen = 0;
  int32_t ShowLoginScreen = 0;    // default of quarzel_system.ini
  int32_t AutoSwitchUser = 0;     // default of quarzel_system.ini
  int32_t AutoSwitchUserNum = 0;  // default of quarzel_system.ini
  int32_t EditMode = 0;
  int32_t LoadQzlCfgOnConnect = 0;
  int32_t ShowUserButtonInTitle = 0;
  int32_t ShowTooltips = 0;
  int32_t QuickStart = 0;

  // [Network] (defaults of quarzel_network.ini)
  char IpAdressServer[CONFIG_TEXT_SIZE] = {};
  char LocalIpAdress[CONFIG_TEXT_SIZE] = {};
  char LocalIpAdress_Mask[CONFIG_TEXT_SIZE] = {};
  char BroadcastIpAdress[CONFIG_TEXT_SIZE] = {};
  int32_t PortBroadcast = 0;
  int32_t BroadcastSend = 0;
  int32_t BroadcastReceive = 0;
  int32_t Broadcast_Block_255_255_255 = 0;
  int32_t ServerPort = 0;
  char Gateway[CONFIG_TEXT_SIZE] = {};
  char DNS1[CONFIG_TEXT_SIZE] = {};
  char PasswordServer[CONFIG_TEXT_SIZE] = {};
};

class CConfig : public _main_settings {
 public:
  CConfig();
  ~CConfig();
  CConfig(const CConfig&) = delete;
  CConfig& operator=(const CConfig&) = delete;

  // --- main settings file quarzel.ini (base directory) ---

  // Base directory = working directory + "/"; loads quarzel.ini into the
  // members. Never writes the file.
  void ReadMainIni();
  // Rewrites quarzel.ini (mode 0600 when created) from the members; false
  // when it cannot be written.
  bool WriteMainIni();
  // Puts only the named keys of [Global] and [Network] from the members
  // into quarzel.ini as it is on disk now (read, modify, write): every
  // other key and section stays. With shown (the values a page showed when
  // it was loaded) only the named keys whose value differs from it are put,
  // so a value this run took from its command line is not written unless
  // the installer changed it; nothing to put writes nothing. With values
  // the keys are put from it instead of the members. False when it cannot
  // be written.
  bool UpdateMainIni(const std::vector<std::string>& keys, const _main_settings* shown = nullptr,
                     const _main_settings* values = nullptr);
  // Reads every configuration file of the configuration directory, then
  // takes the change-detection snapshot.
  void ReadAll();

  // Base directory + PathConfig (the configuration directory, ends in "/").
  std::string GetConfigDir() const;
  // Sets PathConfig; false (nothing changed) when it does not fit.
  bool SetPathConfig(const char* path);

  // --- data-point table (quarzel_eib_units.ini, quarzel_debit_values.ini) ---

  // Rebuilds the table from the data-point file and the saved values.
  void ReadEibUnits();
  // Fills unit from one section of the data-point file named name; false
  // (unit cleared) for an empty name.
  bool ReadEibUnit(CIniSection& section, const char* name, _eib_unit& unit);
  // Puts unit as section Name of ini; nothing for an empty name.
  void WriteEibUnit(const _eib_unit& unit, CIniFile& ini);
  // Copies the table's entry named name into unit and returns whether it
  // has an EIS type. A constant ("#...") keeps only its name and fields
  // without addresses and type and gives true. A name that is not in the
  // table leaves unit with only its name set (false). nullptr clears unit.
  bool FindEibUnit(const char* name, _eib_unit& unit) const;
  // Saved value of one data point (read from disk at every call); a
  // constant gives its number, an empty name 0.
  double ReadDebitValue(const char* name) const;
  // True when a value of the data point was saved (read from disk at every
  // call); a constant has its number, an empty name none.
  bool HasDebitValue(const char* name) const;
  // Saves the value of one data point (not for constants or empty names).
  void WriteDebitValue(const char* name, double value) const;

  CEibUnitTable& EibUnits() { return m_eib_units; }
  const CEibUnitTable& EibUnits() const { return m_eib_units; }

  // --- change detection of the watched files ---

  // With a name: true when that watched file exists and changed since the
  // remembered state (modification time to the nanosecond, or size); with
  // update the new state is remembered. With nullptr: remembers the state
  // of all watched files (false). Always false before ReadMainIni.
  bool FileChanged(const char* name, bool update);

  // --- general settings files ---

  // Each writer writes into the configuration directory, or with base_dir
  // and config_dir into that folder.
  void ReadNetwork();
  bool WriteNetwork() const { return WriteNetwork(BaseDir, PathConfig); }
  bool WriteNetwork(const std::string& base_dir, const std::string& config_dir) const;
  // The network file of the configuration directory as WriteNetwork writes
  // what ReadNetwork reads from it (a key it lacks with its default, as the
  // page editing it shows it); false when it cannot be read. Only read.
  bool NetworkFileAsWritten(std::string& text) const;
  void ReadUsers();
  bool WriteUsers() const { return WriteUsers(BaseDir, PathConfig); }
  bool WriteUsers(const std::string& base_dir, const std::string& config_dir) const;
  void ReadDaemon();
  bool WriteDaemon() const { return WriteDaemon(BaseDir, PathConfig); }
  bool WriteDaemon(const std::string& base_dir, const std::string& config_dir) const;
  void ReadSystem();
  bool WriteSystem() const { return WriteSystem(BaseDir, PathConfig); }
  bool WriteSystem(const std::string& base_dir, const std::string& config_dir) const;

  // --- bus, device and service settings files ---
  // Reads all of them, in the fixed order, into the records below.
  void ReadDeviceSettings();
  // Reads one of them by its file name; false for a name that is not one
  // of these files, or for a file that cannot be read (settings kept).
  bool ReadSettingsFile(const std::string& file_name);
  // Reads a configuration file again with its row's reader
  // (settings_files.h); nothing for a file without one. False when the file
  // cannot be read (a folder, no permission): the settings in use stay and
  // a line is logged.
  bool ReadFileAgain(SettingsFileId id);
  // Writes the file id as CConfig holds it (what its row's reader read,
  // in the form its writer gives it) into base_dir + config_dir; false
  // for a file CConfig does not keep (reader None, the data-point file)
  // or one that cannot be written.
  bool WriteFileInto(SettingsFileId id, const std::string& base_dir, const std::string& config_dir);
  // False, with a log line, when something stands where the file belongs
  // that cannot be read: its settings in use must stay. A missing file is
  // readable (its reader gives the defaults).
  bool SettingsFileReadable(SettingsFileId id) const;
  // The names of these files, in reading order.
  static std::vector<std::string> SettingsFileNames();

  // --- renaming a data point ---
  // Carries a data point's new name into every configuration file that
  // names it: the settings files above (on disk only: the records held
  // here stay; the caller reads the renamed files again where no unsaved
  // edit stands in them),
  // the time programs (the file as it lies, then read again here), the
  // page files up to
  // MaxDlg, the scenes and the logic file. Only files that named old_name
  // are written; returns their names. The data-point table itself is not
  // touched; new_name should be in it, so that the records resolve.
  std::vector<std::string> RenameDataPoint(const std::string& old_name,
                                           const std::string& new_name);
  // The settings-file half of RenameDataPoint.
  std::vector<std::string> RenameDataPointInSettings(const std::string& old_name,
                                                     const std::string& new_name);

  // --- time programs, scenes and page controls ---
  // (The records belong to their callers; data-point names are resolved
  // against the table with FindEibUnit.)

  EibUnitResolver Resolver() const;
  // Time-program file quarzel_timers.ini, held in memory.
  CIniFile& TimerIni() { return m_timer_ini; }
  // Reloads quarzel_timers.ini from the configuration directory; 0 when it
  // cannot be read (the object is then empty).
  int ReadTimersFile();
  // [Timer_n] of the in-memory time-program file <-> timer.
  void ReadTimer(int n, _timer& timer);
  // The description a time channel gets when the file does not name it yet
  // (Latin-1; TIMER_CHANNEL_DEFAULT_CAPTION unless the panel's language
  // names it otherwise).
  void SetTimerChannelCaption(const std::string& caption) { m_timer_channel_caption = caption; }
  void WriteTimer(int n, const _timer& timer);
  // Evaluates timer at the current local time of the clock seam.
  bool TimerIsOn(_timer& timer) const;
  // [Scene_first] .. [Scene_first+count-1] of quarzel_scene.ini.
  void ReadScene(int first, _scene* scenes, int count) const;
  bool WriteScene(int first, const _scene* scenes, int count) const;
  // [Control_n] of a loaded page file.
  void ReadControl(_eib_control& control, CIniFile& page, int n) const;
  void WriteControl(_eib_control& control, CIniFile& page, int n) const;

  // Records of the configuration files.
  _network_config m_network_config;
  _system_config m_system_config;
  _daemon_config m_daemon_config;
  _users_config m_users_config;
  _eibd_config m_eibd_config;
  _csysd_config m_csysd_config;
  _abi_config m_abi_config;
  _can_units_config m_can_units_config;
  _mbus_config m_mbus_config;
  _herz_config m_herz_config;
  _vbus_config m_vbus_config;
  _serial_config m_serial_config;
  _modbus_config m_modbus_config;
  _dmx_config m_dmx_config;
  _wr_kostal_config m_wr_kostal_config[WR_DEVICE_COUNT];
  _wr_sma_config m_wr_sma_config[WR_DEVICE_COUNT];
  _wr_fronius_config m_wr_fronius_config[WR_DEVICE_COUNT];
  _ta_config m_ta_config;
  _bacnet_config m_bacnet_config;
  _aw_sim_config m_aw_sim_config;
  _fias_config m_fias_config;
  _mail_config m_mail_config;
  _mail_entry m_mail_entries[MAIL_ENTRY_COUNT];
  _upnp_config m_upnp_config[UPNP_ENTRY_COUNT];
  _logic_remote_config m_logic_remote_config[REMOTE_COUNT];
  _logging_config m_logging_config;

 private:
  CIniFile m_timer_ini;  // quarzel_timers.ini
  std::string m_timer_channel_caption = TIMER_CHANNEL_DEFAULT_CAPTION;
  CIniFile m_main_ini;  // quarzel.ini
  CEibUnitTable m_eib_units;
  CWatchedFiles m_watched;
};

// Whether the logic file's text after differs from before only in the
// data-point names its blocks name, each name that changed becoming one
// other name wherever it stood (as RenameDataPoint carries a rename into
// it); the renames, old name first, go to renames.
using DataPointRenames = std::vector<std::pair<std::string, std::string>>;
bool LogicFileRenamesOnly(const std::string& before, const std::string& after,
                          DataPointRenames& renames);
