// Network, users, daemon and system settings files.
#include "settings_general.h"

#include <cstdint>
#include <type_traits>

#include "config.h"
#include "ini_file.h"
#include "ini_table.h"
#include "log.h"
#include "settings_files.h"

namespace {

// Section names as they stand in the files. A reader and its writer take the same constant, so
// both work on the same section.
const char* const kNetwork = "Network";
const char* const kLogging = "Logging";
const char* const kGlobal = "Global";
// Upper bound for keys that have only a minimum. A double holds 2147483647 exactly, so this bound
// cuts off no int32_t value.
constexpr double kNoMax = INT32_MAX;

// Shorthands that bind a key to its member: INI_AT for a plain member, INI_ROW for one user's row,
// INI_ROW_EACH for one page within a user's row. They are undefined again after the tables.
#define NET(m) INI_AT(_network_config, m)
#define USERS(m) INI_ROW(_users_config, m)
#define USER_PAGES(m) INI_ROW_EACH(_users_config, m)
#define DAEMON(m) INI_AT(_daemon_config, m)
#define SYS(m) INI_AT(_system_config, m)

// [User_%d]: name and password (user 0's built-in password is the default
// of its key; its name is not read).
constexpr IniField kUserNameKey[] = {IniText("UserName", USERS(UserName), "")};
constexpr IniField kUserPasswordKey[] = {IniText("Password", USERS(Password), "")};
constexpr IniField kRootPasswordKey[] = {IniText("Password", USERS(Password), "tolvabrik")};
// Rights per page, "%d" = page.
constexpr IniField kUserPageKeys[] = {
    IniInt("ShowDlg_%d", USER_PAGES(ShowDlg), 1),
    IniInt("OperateDlg_%d", USER_PAGES(OperateDlg), 1),
};
static_assert(IniTableValid(kUserNameKey) && IniTableValid(kUserPasswordKey) &&
                  IniTableValid(kRootPasswordKey) && IniTableValid(kUserPageKeys),
              "key bound to a member of another size");

// Without a key in the file the two network switches are on and the serial and CAN switches off.
// ReadDaemon passes LogNetworkOut on to the telegram trace.
constexpr IniField kDaemonKeys[] = {
    IniInt("LogNetworkIn", DAEMON(LogNetworkIn), 1),
    IniInt("LogNetworkOut", DAEMON(LogNetworkOut), 1),
    IniInt("LogSerialRead", DAEMON(LogSerialRead), 0),
    IniInt("LogSerialWrite", DAEMON(LogSerialWrite), 0),
    IniInt("LogCanRead", DAEMON(LogCanRead), 0),
    IniInt("LogCanWrite", DAEMON(LogCanWrite), 0),
};
static_assert(IniTableValid(kDaemonKeys), "key bound to a member of another size");

// [Link] and [Script] have tables of their own because a Fields call works on one section.
const char* const kLink = "Link";
constexpr IniField kDaemonLinkKeys[] = {
    IniInt("MaxConnections", DAEMON(MaxConnections), 64).Clamp(1, 1024),
};
static_assert(IniTableValid(kDaemonLinkKeys), "key bound to a member of another size");

const char* const kScript = "Script";
// The default is the constant that also initializes the member, so a fresh record and one read
// from a file without the key both hold 64.
constexpr IniField kDaemonScriptKeys[] = {
    IniInt("MaxMemoryMB", DAEMON(ScriptMaxMemoryMB), kDefaultScriptMaxMemoryMB).Clamp(1, 2048),
};
static_assert(IniTableValid(kDaemonScriptKeys), "key bound to a member of another size");

// The same 16 keys as SystemTable, in the order WriteSystem uses. It differs from the reading
// order: ClickSoundFilename comes before ClickSound here, and ChangePage before ShowLoginScreen. A
// key added to the table needs its place here too.
const char* const kSystemWriteOrder[] = {
    "ScreenWidth",        "ScreenHeight",      "UseKeyboard",        "UseInputDialog",
    "ClickSoundFilename", "ClickSound",        "Hide_Close",         "Hide_Min",
    "Hide_Max",           "Hide_Navi",         "ChangePage",         "ShowLoginScreen",
    "AutoSwitchUser",     "AutoSwitchUserNum", "AutoSwitchUserTime", "AutoSwitchPageTime",
};

// The network and system tables take some defaults from quarzel.ini, so they
// are built for the CConfig at hand. Reading order = table order.
struct NetworkTable {
  IniField fields[12];
  // Takes its defaults from the main settings m, which must therefore be filled before a reader
  // builds the table. PasswordServerMaster is the exception: its default is a built-in constant.
  explicit NetworkTable(const _main_settings& m)
      : fields{
            IniText("LocalIpAdress", NET(LocalIpAdress), m.LocalIpAdress),
            IniText("LocalIpAdress_Mask", NET(LocalIpAdress_Mask), m.LocalIpAdress_Mask),
            IniText("Gateway", NET(Gateway), m.Gateway),
            IniText("DNS1", NET(DNS1), m.DNS1),
            IniText("BroadcastIpAdress", NET(BroadcastIpAdress), m.BroadcastIpAdress),
            IniInt("PortBroadcast", NET(PortBroadcast), m.PortBroadcast),
            IniInt("BroadcastSend", NET(BroadcastSend), m.BroadcastSend),
            IniInt("BroadcastReceive", NET(BroadcastReceive), m.BroadcastReceive),
            IniInt("Broadcast_Block_255_255_255", NET(Broadcast_Block_255_255_255),
                   m.Broadcast_Block_255_255_255),
            IniInt("ServerPort", NET(ServerPort), m.ServerPort),
            IniText("PasswordServer", NET(PasswordServer), m.PasswordServer),
            IniText("PasswordServerMaster", NET(PasswordServerMaster),
                    kDefaultPasswordServerMaster),
        } {}
};

struct SystemTable {
  IniField fields[16];
  // Only ShowLoginScreen, AutoSwitchUser and AutoSwitchUserNum take their defaults from m.
  // AutoSwitchUserNum is bounded to 1 to 7 (USER_COUNT - 1), which keeps user 0, the one with all
  // rights, from being the target of the automatic switch.
  explicit SystemTable(const _main_settings& m)
      : fields{
            IniInt("ScreenWidth", SYS(ScreenWidth), 1024).Clamp(480, kNoMax),
            IniInt("ScreenHeight", SYS(ScreenHeight), 768).Clamp(240, kNoMax),
            IniInt("UseKeyboard", SYS(UseKeyboard), 0),
            IniInt("UseInputDialog", SYS(UseInputDialog), 0),
            IniInt("ClickSound", SYS(ClickSound), 0),
            IniText("ClickSoundFilename", SYS(ClickSoundFilename), "Mouse_Click.wav"),
            IniInt("Hide_Close", SYS(Hide_Close), 0),
            IniInt("Hide_Min", SYS(Hide_Min), 0),
            IniInt("Hide_Max", SYS(Hide_Max), 0),
            IniInt("Hide_Navi", SYS(Hide_Navi), 0),
            IniInt("ShowLoginScreen", SYS(ShowLoginScreen), m.ShowLoginScreen),
            IniInt("ChangePage", SYS(ChangePage), 0),
            IniInt("AutoSwitchUser", SYS(AutoSwitchUser), m.AutoSwitchUser),
            IniInt("AutoSwitchUserNum", SYS(AutoSwitchUserNum), m.AutoSwitchUserNum)
                .Clamp(1, USER_COUNT - 1),
            IniInt("AutoSwitchUserTime", SYS(AutoSwitchUserTime), 600).Clamp(60, kNoMax),
            IniInt("AutoSwitchPageTime", SYS(AutoSwitchPageTime), 600).Clamp(60, kNoMax),
        } {}
};

#undef NET
#undef USERS
#undef USER_PAGES
#undef DAEMON
#undef SYS

std::string UserSection(int user) { return IniName("User_%d", user); }

// Walks the [User_%d] sections for reading (Users: _users_config) or
// writing (also a const one).
template <class Users>
void WalkUsers(IniIo& io, Users& users) {
  // WriteUsers passes a const record, for which the assignments below would not compile, so they
  // are dropped at compile time. A non-const record could still come with a writer, hence the
  // additional io.reading() tests.
  constexpr bool kReads = !std::is_const_v<Users>;
  for (int user = 0; user < USER_COUNT; ++user) {
    const std::string section = UserSection(user);
    // Selects the user's row in the record's arrays; these keys carry no number of their own.
    const IniAt at = IniAt().Outer(user);
    if (user == 0) {
      if constexpr (kReads) {
        if (io.reading()) CopyText(users.UserName[0], USER_TEXT_SIZE, "root");
      }
      // Written but not read back, so an edited UserName in [User_0] has no effect on the record.
      if (!io.reading()) io.Fields(section, &users, kUserNameKey, at);
      io.Fields(section, &users, kRootPasswordKey, at);
    } else {
      io.Fields(section, &users, kUserNameKey, at);
      io.Fields(section, &users, kUserPasswordKey, at);
    }
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      // The page numbers the key and the user selects the row: ShowDlg_3 in [User_2] belongs to
      // ShowDlg[2][3].
      io.Fields(section, &users, kUserPageKeys, IniAt::Key(page).Outer(user));
    }
    if constexpr (kReads) {
      // Has to follow the page loop, which would otherwise overwrite these rights with the values
      // of the file.
      if (user == 0 && io.reading()) {
        // The first user may see and operate every page, whatever the file says.
        for (int page = 0; page < USER_PAGE_COUNT; ++page) {
          users.ShowDlg[0][page] = 1;
          users.OperateDlg[0][page] = 1;
        }
      }
    }
  }
}

}  // namespace

// Fills the record first; the length check, the first-time write and the trace port all build on
// that.
void CConfig::ReadNetwork() {
  CIniFile ini(BaseDir, PathConfig, SettingsFileName(SETTINGS_FILE_NETWORK));
  const NetworkTable table(*this);
  IniIo::Reader(ini, nullptr).Fields(kNetwork, &m_network_config, table.fields);
  // A panel's logon carries at most this many characters of a password: a
  // longer one in the file is said to be cut (the password itself is never
  // logged).
  constexpr int kPasswordChars = NET_TEXT_SIZE - 1;
  for (const char* key : {"PasswordServer", "PasswordServerMaster"}) {
    // Measured on the text in the file, because the record has room for 63 characters and no
    // longer shows the full length. A password of 70 characters is logged as 70 with 63 used; a
    // missing key counts as 0 and logs nothing.
    const size_t stored = ini.GetString(kNetwork, key, "").size();
    if (stored > static_cast<size_t>(kPasswordChars)) {
      write_log("CConfig::ReadNetwork - %s has %zu characters: only the first %d are used\n", key,
                stored, kPasswordChars);
    }
  }
  // Update_Ok is not part of NetworkTable, so it is handled here by hand. Once it is stored as 1,
  // later reads skip this block.
  if (ini.GetInt(kNetwork, "Update_Ok", 0) == 0) {
    // First read of this file: store the values once. This object is
    // written after WriteNetwork's, so the file ends with what it held
    // (missing keys now with their defaults) and Update_Ok=1.
    ini.PutInt(kNetwork, "Update_Ok", 1);
    WriteNetwork();
  }
  // ReadDaemon passes the port on as well, but with the value the record holds at that time. Doing
  // it here too keeps the trace on the current port when the network file is read after the daemon
  // file.
  SetTracePortBroadcast(m_network_config.PortBroadcast);
}

// Stores the record under the keys ReadNetwork reads. The result is true only if Write reports 1.
bool CConfig::WriteNetwork(const std::string& base_dir, const std::string& config_dir) const {
  CIniFile ini(base_dir, config_dir, SettingsFileName(SETTINGS_FILE_NETWORK));
  const NetworkTable table(*this);
  IniIo::Writer(ini).Fields(kNetwork, &m_network_config, table.fields);
  return ini.Write() == 1;
}

// Gives the text the network file would have after a read and a write, with missing keys filled in
// by their defaults. Returns false and leaves text alone when Read reports 0.
bool CConfig::NetworkFileAsWritten(std::string& text) const {
  CIniFile ini;
  if (ini.Read(GetConfigDir(), SettingsFileName(SETTINGS_FILE_NETWORK)) == 0) return false;
  const NetworkTable table(*this);
  // A local record, so that m_network_config keeps the values in use.
  _network_config record;
  IniIo::Reader(ini, nullptr).Fields(kNetwork, &record, table.fields);
  IniIo::Writer(ini).Fields(kNetwork, &record, table.fields);
  text = ini.Text();
  // Only read: the object forgets the file, so that it never writes it.
  ini.Open("", "", "");
  return true;
}

// The record is not const here, so WalkUsers also sets the first user's fixed name and rights.
void CConfig::ReadUsers() {
  CIniFile ini(BaseDir, PathConfig, SettingsFileName(SETTINGS_FILE_USERS));
  IniIo io = IniIo::Reader(ini, nullptr);
  WalkUsers(io, m_users_config);
}

bool CConfig::WriteUsers(const std::string& base_dir, const std::string& config_dir) const {
  CIniFile ini(base_dir, config_dir, SettingsFileName(SETTINGS_FILE_USERS));
  IniIo io = IniIo::Writer(ini);
  WalkUsers(io, m_users_config);
  return ini.Write() == 1;
}

// Reads the three sections into one record, then updates the trace, which needs the switches just
// read.
void CConfig::ReadDaemon() {
  CIniFile ini(BaseDir, PathConfig, SettingsFileName(SETTINGS_FILE_DAEMON));
  IniIo::Reader(ini, nullptr).Fields(kLogging, &m_daemon_config, kDaemonKeys);
  IniIo::Reader(ini, nullptr).Fields(kLink, &m_daemon_config, kDaemonLinkKeys);
  IniIo::Reader(ini, nullptr).Fields(kScript, &m_daemon_config, kDaemonScriptKeys);
  // The telegram trace follows these switches and the broadcast port.
  SetTelegramTrace(m_daemon_config.LogNetworkOut != 0);
  SetTracePortBroadcast(m_network_config.PortBroadcast);
}

// The three sections are collected in one file object and written out together by the single Write
// at the end.
bool CConfig::WriteDaemon(const std::string& base_dir, const std::string& config_dir) const {
  CIniFile ini(base_dir, config_dir, SettingsFileName(SETTINGS_FILE_DAEMON));
  IniIo::Writer(ini).Fields(kLogging, &m_daemon_config, kDaemonKeys);
  IniIo::Writer(ini).Fields(kLink, &m_daemon_config, kDaemonLinkKeys);
  IniIo::Writer(ini).Fields(kScript, &m_daemon_config, kDaemonScriptKeys);
  return ini.Write() == 1;
}

// Needs the main settings in place, since SystemTable takes defaults from them.
void CConfig::ReadSystem() {
  CIniFile ini(BaseDir, PathConfig, SettingsFileName(SETTINGS_FILE_SYSTEM));
  const SystemTable table(*this);
  IniIo::Reader(ini, nullptr).Fields(kGlobal, &m_system_config, table.fields);
}

bool CConfig::WriteSystem(const std::string& base_dir, const std::string& config_dir) const {
  CIniFile ini(base_dir, config_dir, SettingsFileName(SETTINGS_FILE_SYSTEM));
  const SystemTable table(*this);
  // Same table as in ReadSystem, but run through in the order of kSystemWriteOrder.
  IniIo::Writer(ini).Fields(kGlobal, &m_system_config, IniTable(table.fields, kSystemWriteOrder));
  return ini.Write() == 1;
}
