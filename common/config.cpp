// CConfig: directories, the main settings file quarzel.ini and the loading
// of all configuration files.
#include "config.h"

#include <algorithm>

#include <clocale>
#include <cstring>
#include <memory>
#include <vector>

#include "ini_table.h"
#include "log.h"

namespace {

const char* const kMainFile = MAIN_SETTINGS_FILE;
constexpr const char* kDefaultPathConfig = "config_default/";
const char* const kGlobal = "Global";
const char* const kNetwork = "Network";

}  // namespace

// The locale is process-wide; numbers use "." from here on, even before ReadMainIni applies the
// configured locale.
CConfig::CConfig() { setlocale(LC_NUMERIC, "C"); }

CConfig::~CConfig() {
  m_eib_units.Clear();
  // The ini members are destroyed after this body, the main file first and
  // then the time-program file; each writes itself back when modified.
}

// Joins the parts without a separator, and callers append file names the same way, so BaseDir and
// PathConfig both have to end in "/".
std::string CConfig::GetConfigDir() const { return std::string(BaseDir) + PathConfig; }

// Refuses a text that doesn't fit with its terminating zero: an array of N bytes takes N - 1
// characters. A null or refused path leaves PathConfig as it was.
bool CConfig::SetPathConfig(const char* path) {
  if (path == nullptr || strlen(path) >= sizeof(PathConfig)) return false;
  CopyText(PathConfig, sizeof(PathConfig), path);
  return true;
}

namespace {

#define MAIN(m) INI_AT(_main_settings, m)

// [Global] of quarzel.ini after Locale and PathConfig, in reading order.
constexpr IniField kGlobalKeys[] = {
    IniText("Language", MAIN(Language), "deutsch"),
    IniInt("EditMode", MAIN(EditMode), 0),
    IniInt("LoadQzlCfgOnConnect", MAIN(LoadQzlCfgOnConnect), 1),
    IniInt("ShowTooltips", MAIN(ShowTooltips), 1),
    IniInt("QuickStart", MAIN(QuickStart), 0),
    IniInt("ShowUserButtonInTitle", MAIN(ShowUserButtonInTitle), 0),
    IniInt("User", MAIN(User), 0),
    IniInt("ShowStartDlg", MAIN(ShowStartDlg), 1),
    IniInt("AutoLoadConfig", MAIN(AutoLoadConfig), 0),
    IniInt("ScreensaverSeconds", MAIN(ScreensaverSeconds), 0),
    IniULong("LogMaxRecordCount", MAIN(LogMaxRecordCount), 4000000),
    IniULong("LogMinimumFreeDiskSpaceMB", MAIN(LogMinimumFreeDiskSpaceMB), 10),
    IniInt("MaxDlg", MAIN(MaxDlg), 32).Clamp(8, 256),
    IniInt("BoardType", MAIN(BoardType), 2),
    IniInt("ShowFullScreen", MAIN(ShowFullScreen), 0),
    IniInt("AutosaveSec", MAIN(AutosaveSec), 0),
};
static_assert(IniTableValid(kGlobalKeys), "key bound to a member of another size");

// Read only: defaults of the same keys of quarzel_system.ini.
constexpr IniField kGlobalReadOnlyKeys[] = {
    IniInt("ShowLoginScreen", MAIN(ShowLoginScreen), 0),
    IniInt("AutoSwitchUser", MAIN(AutoSwitchUser), 0),
    // A user of the user table other than the first.
    IniInt("AutoSwitchUserNum", MAIN(AutoSwitchUserNum), 1).Clamp(1, USER_COUNT - 1),
};
static_assert(IniTableValid(kGlobalReadOnlyKeys), "key bound to a member of another size");

// The first two keys of [Global]. Reading handles them on their own (the
// locale is applied at once, an over-long PathConfig is refused).
constexpr IniField kDirectoryKeys[] = {
    IniText("Locale", MAIN(Locale), "en_US.utf8"),
    IniText("PathConfig", MAIN(PathConfig), kDefaultPathConfig),
};
static_assert(IniTableValid(kDirectoryKeys), "key bound to a member of another size");

// Writing order of kGlobalKeys (which follow Locale and PathConfig).
const char* const kGlobalWriteOrder[] = {
    "Language",
    "EditMode",
    "LoadQzlCfgOnConnect",
    "ShowTooltips",
    "QuickStart",
    "ShowUserButtonInTitle",
    "User",
    "ShowStartDlg",
    "AutoLoadConfig",
    "ScreensaverSeconds",
    "LogMaxRecordCount",
    "MaxDlg",
    "BoardType",
    "LogMinimumFreeDiskSpaceMB",
    "ShowFullScreen",
    "AutosaveSec",
};

// [Network] of quarzel.ini, reading and writing order.
constexpr IniField kNetworkKeys[] = {
    IniText("LocalIpAdress", MAIN(LocalIpAdress), ""),
    IniText("LocalIpAdress_Mask", MAIN(LocalIpAdress_Mask), ""),
    IniText("Gateway", MAIN(Gateway), ""),
    IniText("DNS1", MAIN(DNS1), ""),
    IniText("BroadcastIpAdress", MAIN(BroadcastIpAdress), "255.255.255.255"),
    IniInt("PortBroadcast", MAIN(PortBroadcast), 16001),
    IniInt("BroadcastSend", MAIN(BroadcastSend), 0),
    IniInt("BroadcastReceive", MAIN(BroadcastReceive), 0),
    IniInt("Broadcast_Block_255_255_255", MAIN(Broadcast_Block_255_255_255), 1),
    IniInt("ServerPort", MAIN(ServerPort), 19001),
    IniText("PasswordServer", MAIN(PasswordServer), ""),
    IniText("IpAdressServer", MAIN(IpAdressServer), "127.0.0.1"),
};
static_assert(IniTableValid(kNetworkKeys), "key bound to a member of another size");

#undef MAIN

}  // namespace

// The order matters: BaseDir must stand before the file can be found in it, and the locale and
// PathConfig are handled singly before the tables fill the other members.
void CConfig::ReadMainIni() {
  const std::string cwd = GetCurrentDir();
  if (cwd.empty() || cwd.size() >= sizeof(BaseDir)) {
    // A cut directory would name another place: reach the working directory
    // through a relative path instead.
    write_log("CConfig::ReadMainIni - working directory not usable, using ./\n");
    CopyText(BaseDir, sizeof(BaseDir), "./");
  } else {
    CopyText(BaseDir, sizeof(BaseDir), cwd.c_str());
  }
  m_main_ini.Read(BaseDir, kMainFile);

  m_main_ini.GetStringCopy(Locale, sizeof(Locale), kGlobal, "Locale", "en_US.utf8");
  // LC_ALL covers LC_NUMERIC as well, hence the reset after it. When the system doesn't know the
  // locale, setlocale changes nothing and the setting made by the constructor remains.
  if (setlocale(LC_ALL, Locale) != nullptr) {
    // Numbers in files and messages are always written with ".".
    setlocale(LC_NUMERIC, "C");
  }
  const std::string path = m_main_ini.GetString(kGlobal, "PathConfig", kDefaultPathConfig);
  // A refused path has copied nothing, so without this step the folder set before would stay in
  // use.
  if (!SetPathConfig(path.c_str())) {
    write_log("CConfig::ReadMainIni - PathConfig too long, using %s\n", kDefaultPathConfig);
    SetPathConfig(kDefaultPathConfig);
  }

  _main_settings* settings = this;
  IniIo io = IniIo::Reader(m_main_ini, nullptr);
  io.Fields(kGlobal, settings, kGlobalKeys);
  // Small intervals are raised: 60 becomes 300, while 0 and negative values stay as they are.
  if (AutosaveSec >= 1 && AutosaveSec <= 299) AutosaveSec = 300;
  io.Fields(kGlobal, settings, kGlobalReadOnlyKeys);
  io.Fields(kNetwork, settings, kNetworkKeys);
}

// Builds the file anew from the members. Since the ini is cleared first, keys outside the three
// tables written here are dropped, those of kGlobalReadOnlyKeys included; UpdateMainIni keeps
// them.
bool CConfig::WriteMainIni() {
  m_main_ini.Clear();
  const _main_settings* settings = this;
  IniIo io = IniIo::Writer(m_main_ini);
  io.Fields(kGlobal, settings, kDirectoryKeys);
  // kGlobalWriteOrder names the same keys as kGlobalKeys in another order; a key added to one
  // belongs in the other too.
  io.Fields(kGlobal, settings, IniTable(kGlobalKeys, kGlobalWriteOrder));
  io.Fields(kNetwork, settings, kNetworkKeys);
  return m_main_ini.Write() != 0;
}

// Changes single keys in the file on disk. It works on a fresh read and not on m_main_ini, so keys
// that aren't written keep what the file says now, even if it has changed since ReadMainIni. The
// new values come from values, or from the members when that is null.
bool CConfig::UpdateMainIni(const std::vector<std::string>& keys, const _main_settings* shown,
                            const _main_settings* values) {
  CIniFile ini;
  ini.Read(BaseDir, kMainFile);
  const _main_settings* settings = values != nullptr ? values : this;
  IniIo io = IniIo::Writer(ini);
  // The text a key has in the members and in shown, written alike.
  CIniFile now_text;
  CIniFile shown_text;
  if (shown != nullptr) {
    // Both sides go through the same writer into two scratch inis, so number and text fields can
    // be compared alike as text.
    for (auto [text, from] :
         {std::make_pair(&now_text, settings), std::make_pair(&shown_text, shown)}) {
      IniIo w = IniIo::Writer(*text);
      w.Fields(kGlobal, from, kGlobalKeys);
      w.Fields(kNetwork, from, kNetworkKeys);
    }
  }
  bool any = false;
  const auto put = [&](const char* section, const IniField& field) {
    if (std::find(keys.begin(), keys.end(), field.key) == keys.end()) return;
    // Example: with "MaxDlg" in keys, 32 here and 32 in shown skips the key and the file keeps its
    // own value; 40 against 32 writes 40. Without shown, each listed key found in the tables is
    // written.
    if (shown != nullptr &&
        now_text.GetString(section, field.key, "") == shown_text.GetString(section, field.key, ""))
      return;
    const IniField one[] = {field};
    io.Fields(section, settings, one);
    any = true;
  };
  // Locale, PathConfig and the read-only keys aren't walked, so naming them in keys has no effect.
  for (const IniField& field : kGlobalKeys) put(kGlobal, field);
  for (const IniField& field : kNetworkKeys) put(kNetwork, field);
  // With nothing to change, the file isn't written, and that counts as success.
  return !any || ini.Write() != 0;
}

// The returned function holds the this pointer and looks a name up when it is called, so it must
// not outlive the CConfig.
EibUnitResolver CConfig::Resolver() const {
  return [this](const char* name, _eib_unit& unit) { return FindEibUnit(name, unit); };
}

// Fills m_timer_ini, which ReadTimer and WriteTimer work on, so the file has to be read before
// single programs are asked for.
int CConfig::ReadTimersFile() { return ::ReadTimersFile(m_timer_ini, GetConfigDir()); }

void CConfig::ReadTimer(int n, _timer& timer) {
  ::ReadTimer(m_timer_ini, n, timer, Resolver(), m_timer_channel_caption);
}

void CConfig::WriteTimer(int n, const _timer& timer) { ::WriteTimer(m_timer_ini, n, timer); }

bool CConfig::TimerIsOn(_timer& timer) const { return ::TimerIsOn(timer, m_eib_units); }

void CConfig::ReadScene(int first, _scene* scenes, int count) const {
  ReadScenes(BaseDir, PathConfig, first, scenes, count, Resolver());
}

bool CConfig::WriteScene(int first, const _scene* scenes, int count) const {
  return WriteScenes(BaseDir, PathConfig, first, scenes, count);
}

void CConfig::ReadControl(_eib_control& control, CIniFile& page, int n) const {
  ::ReadControl(control, page, n, Resolver());
}

void CConfig::WriteControl(_eib_control& control, CIniFile& page, int n) const {
  ::WriteControl(control, page, n);
}

// BaseDir and PathConfig must be set, so ReadMainIni comes first. Each file is tested on its own:
// one that can't be read doesn't stop the others.
void CConfig::ReadAll() {
  write_log("\nusing config: %s\n\n", PathConfig);
  // A file that cannot be read keeps the settings in use.
  if (SettingsFileReadable(SETTINGS_FILE_TIMERS)) ReadTimersFile();

  // The data-point table comes first: later readers resolve data-point
  // names against it.
  if (SettingsFileReadable(SETTINGS_FILE_EIB_UNITS)) ReadEibUnits();
  if (SettingsFileReadable(SETTINGS_FILE_USERS)) ReadUsers();
  if (SettingsFileReadable(SETTINGS_FILE_NETWORK)) ReadNetwork();
  if (SettingsFileReadable(SETTINGS_FILE_DAEMON)) ReadDaemon();

  // The csysd reader takes BroadcastIpAdress from m_network_config, so the network file must be
  // read before the device files; otherwise it would get the former address.
  ReadDeviceSettings();
  if (SettingsFileReadable(SETTINGS_FILE_SYSTEM)) ReadSystem();

  // Snapshot of the watched files: only later changes count.
  FileChanged(nullptr, false);
}

namespace {

// Plain function pointers let the table of records be constexpr and be checked by a static_assert.
// A null read marks a row without a record, a null rename_texts a record that has no plain names
// to change.
struct SettingsRecord {
  void (*read)(CConfig& c, const std::string& base, const std::string& dir,
               const EibUnitResolver& lookup);
  bool (*write)(const CConfig& c, const std::string& base, const std::string& dir);
  // Data points the record keeps as plain text besides its resolved ones:
  // every text equal to old_name becomes new_name; true when one changed.
  bool (*rename_texts)(CConfig& c, const std::string& old_name, const std::string& new_name);
};

// Sets text to new_name when it is old_name.
bool RenameText(char* text, size_t size, const std::string& old_name, const std::string& new_name) {
  // The whole text must match, letter case included: renaming "Light" doesn't touch "Light 2".
  if (old_name != text) return false;
  CopyText(text, size, new_name.c_str());
  return true;
}

// Wraps a Write function as a captureless lambda, which converts to the pointer in SettingsRecord.
// The arguments after fn reach the members through c, the lambda's own parameter; there can be
// several, as for mail.
#define WRITE(fn, ...) \
  [](const CConfig& c, const std::string& b, const std::string& d) { return fn(b, d, __VA_ARGS__); }

// The reader and writer of each Record file of the table, by id; rows
// without a record keep the empty one.
template <SettingsFileId id>
constexpr SettingsRecord kRecord = {nullptr, nullptr, nullptr};
// Data points are looked up through l, so a rename is noticed during the read and no rename_texts
// is needed. The other records that pass l and end in nullptr work alike.
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_EIBD> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadEibd(b, d, c.m_eibd_config, l);
    },
    WRITE(WriteEibd, c.m_eibd_config), nullptr};
// This reader gets the broadcast address of the network settings but no resolver, so renaming a
// data point never causes this file to be written.
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_CSYSD> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver&) {
      ReadCsysd(b, d, c.m_csysd_config, c.m_network_config.BroadcastIpAdress);
    },
    WRITE(WriteCsysd, c.m_csysd_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_ABI> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver&) {
      ReadAbi(b, d, c.m_abi_config);
    },
    WRITE(WriteAbi, c.m_abi_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_CAN_UNITS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadCanUnits(b, d, c.m_can_units_config, l);
    },
    WRITE(WriteCanUnits, c.m_can_units_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_MBUS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadMbus(b, d, c.m_mbus_config, l);
    },
    WRITE(WriteMbus, c.m_mbus_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_HERZ> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadHerz(b, d, c.m_herz_config, l);
    },
    WRITE(WriteHerz, c.m_herz_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_VBUS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadVbus(b, d, c.m_vbus_config, l);
    },
    WRITE(WriteVbus, c.m_vbus_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_SERIAL> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadSerial(b, d, c.m_serial_config, l);
    },
    WRITE(WriteSerial, c.m_serial_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_MODBUS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadModbus(b, d, c.m_modbus_config, l);
    },
    WRITE(WriteModbus, c.m_modbus_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_DMX> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadDmx(b, d, c.m_dmx_config, l);
    },
    WRITE(WriteDmx, c.m_dmx_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_WR_KOSTAL> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadWrKostal(b, d, c.m_wr_kostal_config, l);
    },
    WRITE(WriteWrKostal, c.m_wr_kostal_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_WR_SMA> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadWrSma(b, d, c.m_wr_sma_config, l);
    },
    WRITE(WriteWrSma, c.m_wr_sma_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_WR_FRONIUS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadWrFronius(b, d, c.m_wr_fronius_config, l);
    },
    WRITE(WriteWrFronius, c.m_wr_fronius_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_TA> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadTa(b, d, c.m_ta_config, l);
    },
    WRITE(WriteTa, c.m_ta_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_BACNET> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadBacnet(b, d, c.m_bacnet_config, l);
    },
    WRITE(WriteBacnet, c.m_bacnet_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_AW_SIM> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadAwSim(b, d, c.m_aw_sim_config, l);
    },
    WRITE(WriteAwSim, c.m_aw_sim_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_FIAS> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadFias(b, d, c.m_fias_config, l);
    },
    WRITE(WriteFias, c.m_fias_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_MAIL> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadMail(b, d, c.m_mail_config, c.m_mail_entries, l);
    },
    WRITE(WriteMail, c.m_mail_config, c.m_mail_entries),
    [](CConfig& c, const std::string& o, const std::string& n) {
      // "|=" calls RenameText for each entry, where "changed || RenameText(...)" would stop
      // renaming after the first hit.
      bool changed = false;
      for (_mail_entry& e : c.m_mail_entries)
        changed |= RenameText(e.EIBUnit, sizeof(e.EIBUnit), o, n);
      return changed;
    }};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_UPNP> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadUpnp(b, d, c.m_upnp_config, l);
    },
    WRITE(WriteUpnp, c.m_upnp_config), nullptr};
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_LOGIC_REMOTE> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver& l) {
      ReadLogicRemote(b, d, c.m_logic_remote_config, l);
    },
    WRITE(WriteLogicRemote, c.m_logic_remote_config), nullptr};
// No resolver is passed to this reader, so rename_texts alone notices a renamed data point in this
// file.
template <>
constexpr SettingsRecord kRecord<SETTINGS_FILE_LOGGING> = {
    [](CConfig& c, const std::string& b, const std::string& d, const EibUnitResolver&) {
      ReadLogging(b, d, c.m_logging_config);
    },
    WRITE(WriteLogging, c.m_logging_config),
    [](CConfig& c, const std::string& o, const std::string& n) {
      bool changed = false;
      for (auto& window : c.m_logging_config.channels) {
        for (_log_channel& ch : window)
          changed |= RenameText(ch.EibUnitName, sizeof(ch.EibUnitName), o, n);
      }
      return changed;
    }};

#undef WRITE

// Expands a row of QUARZEL_SETTINGS_FILES to the kRecord of its id. An id without a specialization
// yields the primary template, three null pointers. kRecords is indexed by id, so the rows have to
// follow the order of the enum.
#define QUARZEL_RECORD_OF(id, ...) kRecord<SETTINGS_FILE_##id>,
constexpr SettingsRecord kRecords[SETTINGS_FILE_COUNT] = {
    QUARZEL_SETTINGS_FILES(QUARZEL_RECORD_OF)};
#undef QUARZEL_RECORD_OF

// Exactly the Record rows have a reader and a writer.
constexpr bool RecordsMatchRows() {
  // Both directions are checked: a Record row without reader or writer fails, and so does a
  // complete record given to a row of another kind.
  for (const SettingsFileRow& row : kSettingsFileRows) {
    const bool has = kRecords[row.id].read != nullptr && kRecords[row.id].write != nullptr;
    if (has != (row.reader == SettingsReader::Record)) return false;
  }
  return true;
}
static_assert(RecordsMatchRows(), "a Record file needs its reader and writer in kRecord");

// The Record files in the order they are read.
const std::vector<SettingsFileId>& ReadOrder() {
  // Built at the first call and then shared; C++ initialises such a static once even with several
  // threads. The loops over it call read without testing for null, so the order must hold Record
  // rows alone.
  static const std::vector<SettingsFileId> order = SettingsFileOrder(&SettingsFileRanks::read);
  return order;
}

}  // namespace

void CConfig::ReadDeviceSettings() {
  const EibUnitResolver lookup = Resolver();
  for (SettingsFileId id : ReadOrder()) {
    if (SettingsFileReadable(id)) kRecords[id].read(*this, BaseDir, PathConfig, lookup);
  }
}

bool CConfig::SettingsFileReadable(SettingsFileId id) const {
  const char* const file = SettingsFileName(id);
  if (!FileUnreadable(GetConfigDir() + file)) return true;
  write_log("CConfig::SettingsFileReadable - %s cannot be read, the settings in use stay\n", file);
  return false;
}

std::vector<std::string> CConfig::SettingsFileNames() {
  std::vector<std::string> names;
  for (SettingsFileId id : ReadOrder()) names.push_back(SettingsFileName(id));
  return names;
}

// Reads one Record file by its name. False for an unknown name, for a file of another kind and for
// one that can't be read; the record keeps its content in these cases.
bool CConfig::ReadSettingsFile(const std::string& file_name) {
  const SettingsFileId id = FindSettingsFile(file_name.c_str());
  // SETTINGS_FILE_COUNT stands for an unknown name. It is tested first because it would index past
  // the end of kRecords.
  if (id == SETTINGS_FILE_COUNT || kRecords[id].read == nullptr) return false;
  if (!SettingsFileReadable(id)) return false;
  kRecords[id].read(*this, BaseDir, PathConfig, Resolver());
  return true;
}

// Unlike ReadSettingsFile it handles each kind of row, with the reader that ReadAll uses for it. A
// row of kind None has nothing to read and gives true. id indexes the tables directly, so
// SETTINGS_FILE_COUNT isn't allowed.
bool CConfig::ReadFileAgain(SettingsFileId id) {
  if (kSettingsFileRows[id].reader != SettingsReader::None && !SettingsFileReadable(id))
    return false;
  switch (kSettingsFileRows[id].reader) {
    case SettingsReader::None:
      break;
    case SettingsReader::Record:
      kRecords[id].read(*this, BaseDir, PathConfig, Resolver());
      break;
    case SettingsReader::EibUnits:
      ReadEibUnits();
      break;
    case SettingsReader::Network:
      ReadNetwork();
      break;
    case SettingsReader::Users:
      ReadUsers();
      break;
    case SettingsReader::Daemon:
      ReadDaemon();
      break;
    case SettingsReader::System:
      ReadSystem();
      break;
    case SettingsReader::Timers:
      ReadTimersFile();
      break;
  }
  return true;
}

// Writes the settings as held in memory to the given folder, which needn't be the one in use. The
// data-point table isn't written from here and gives false.
bool CConfig::WriteFileInto(SettingsFileId id, const std::string& base_dir,
                            const std::string& config_dir) {
  switch (kSettingsFileRows[id].reader) {
    case SettingsReader::None:
    case SettingsReader::EibUnits:
      return false;
    case SettingsReader::Record:
      return kRecords[id].write(*this, base_dir, config_dir);
    case SettingsReader::Network:
      return WriteNetwork(base_dir, config_dir);
    case SettingsReader::Users:
      return WriteUsers(base_dir, config_dir);
    case SettingsReader::Daemon:
      return WriteDaemon(base_dir, config_dir);
    case SettingsReader::System:
      return WriteSystem(base_dir, config_dir);
    case SettingsReader::Timers: {
      // The programs as the time-program file holds them, every key of
      // each as a program's save writes it.
      CIniFile ini(base_dir, config_dir, SettingsFileName(id));
      // The programs come from m_timer_ini, so changes made with WriteTimer are included; they go
      // into a separate ini, so the loaded one stays as it is.
      for (int n = 0; n < TIMER_COUNT; ++n) {
        _timer timer;
        ReadTimer(n, timer);
        ::WriteTimer(ini, n, timer);
      }
      return ini.Write() == 1;
    }
  }
  return false;
}

// Replaces a data point's name in the Record files and returns the names of the files rewritten.
// The lookup asks for new_name, so the data-point table has to contain it already. Time programs,
// scenes and control pages aren't covered by this loop.
std::vector<std::string> CConfig::RenameDataPointInSettings(const std::string& old_name,
                                                            const std::string& new_name) {
  std::vector<std::string> written;
  // Each file is renamed through records of its own: those held here (an
  // editor's unsaved edits stand in them) stay as they are, and the caller
  // takes the renamed files as files saved elsewhere.
  const auto renamed_records = std::make_unique<CConfig>();
  CConfig& records = *renamed_records;
  // Copies just the _main_settings base; the ini files and records of the new object stay its own.
  static_cast<_main_settings&>(records) = *this;
  for (SettingsFileId id : ReadOrder()) {
    const SettingsRecord& f = kRecords[id];
    const char* const file = SettingsFileName(id);
    if (!SettingsFileReadable(id)) continue;
    // Declared anew for each file, because the lookup sets it by reference: a hit in one file must
    // not cause the next one to be written.
    bool renamed = false;
    // The file is read again with the new name in place of the old one;
    // only a file that named the data point is written back.
    const EibUnitResolver lookup = [&](const char* name, _eib_unit& unit) {
      std::string wanted = name;
      // Example: with "Hall" renamed to "Hall light", a key naming "Hall" gets the data of "Hall
      // light" and marks the file; other names are looked up unchanged.
      if (wanted == old_name) {
        wanted = new_name;
        renamed = true;
      }
      return FindEibUnit(wanted.c_str(), unit);
    };
    // records hasn't read the network file, so the csysd reader doesn't get the configured
    // broadcast address here. That has no effect on disk, as csysd is never marked as renamed and
    // so isn't written.
    f.read(records, BaseDir, PathConfig, lookup);
    // Runs even when the lookup has already marked the file, since plain texts and resolved data
    // points have to change together before the write.
    if (f.rename_texts != nullptr && f.rename_texts(records, old_name, new_name)) renamed = true;
    if (!renamed) continue;
    // A failed write is logged and left out of the result; the files after it are still handled.
    if (f.write(records, BaseDir, PathConfig)) {
      written.push_back(file);
    } else {
      write_log("CConfig::RenameDataPoint - %s not written\n", file);
    }
  }
  return written;
}
