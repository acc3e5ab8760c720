// CConfig: main settings file quarzel.ini, directories and ReadAll.
#include "config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "eib_telegram.h"
#include "log.h"
#include "test_support/log_capture.h"

namespace fs = std::filesystem;

namespace {

using test_support::LogCapture;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // the code under test reads it.
  std::ofstream(p, std::ios::binary) << text;
}

// Runs each test in a fresh working directory (the base directory).
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/config_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_old_cwd = fs::current_path();
    fs::current_path(m_dir);
  }
  void TearDown() override {
    // Leave the directory before it is removed; otherwise the next SetUp would ask for a working
    // directory that no longer exists.
    fs::current_path(m_old_cwd);
    fs::remove_all(m_dir);
  }
  LogCapture m_log;
  fs::path m_dir;
  fs::path m_old_cwd;
};

TEST_F(ConfigTest, NoMainFileGivesDefaultsAndCreatesNothing) {
  {
    // The block ends the life of cfg before the directory is looked at, so a file written on
    // destruction would be noticed too.
    CConfig cfg;
    cfg.ReadMainIni();
    EXPECT_EQ(std::string(cfg.BaseDir), m_dir.string() + "/");
    EXPECT_STREQ(cfg.PathConfig, "config_default/");
    EXPECT_EQ(cfg.GetConfigDir(), m_dir.string() + "/config_default/");
    EXPECT_EQ(cfg.MaxDlg, 32);
    EXPECT_EQ(cfg.ServerPort, 19001);
    EXPECT_EQ(cfg.PortBroadcast, 16001);
    EXPECT_STREQ(cfg.IpAdressServer, "127.0.0.1");
    EXPECT_STREQ(cfg.BroadcastIpAdress, "255.255.255.255");
    EXPECT_EQ(cfg.Broadcast_Block_255_255_255, 1);
    EXPECT_STREQ(cfg.Language, "deutsch");
    EXPECT_EQ(cfg.LogMaxRecordCount, 4000000u);
    EXPECT_EQ(cfg.LogMinimumFreeDiskSpaceMB, 10u);
    EXPECT_EQ(cfg.BoardType, 2);
    EXPECT_EQ(cfg.AutoSwitchUserNum, 1);
    EXPECT_EQ(cfg.ShowStartDlg, 1);
  }
  EXPECT_TRUE(fs::is_empty(m_dir));
  EXPECT_EQ(LogCapture::text(), "");
}

// MaxDlg is held within 8 to 256. AutosaveSec is raised to 300 when it lies between 1 and 299,
// while 0 and negative values stay as they are: 7 gives 8 and 300, -5 gives 8 and -5, 600 gives
// 256 and 600.
TEST_F(ConfigTest, MaxDlgAndAutosaveSecAreCorrected) {
  const struct {
    int in, max_dlg, autosave;
  } cases[] = {
      {0, 8, 0},       {7, 8, 300},     {8, 8, 300},     {1, 8, 300},     {-5, 8, -5},
      {256, 256, 300}, {299, 256, 300}, {300, 256, 300}, {600, 256, 600},
  };
  for (const auto& c : cases) {
    WriteText(m_dir / "quarzel.ini", "[Global]\nMaxDlg=" + std::to_string(c.in) +
                                         "\nAutosaveSec=" + std::to_string(c.in) + "\n");
    CConfig cfg;
    cfg.ReadMainIni();
    EXPECT_EQ(cfg.MaxDlg, c.max_dlg) << c.in;
    EXPECT_EQ(cfg.AutosaveSec, c.autosave) << c.in;
  }
}

TEST_F(ConfigTest, ReadingKeepsTheFileAsItIs) {
  // Only one key is present, so MaxDlg has to come from the defaults without being added to the
  // file. The object is gone before the text is compared, which covers its destructor as well.
  const std::string text = "[Global]\nLanguage=english\n\n";
  WriteText(m_dir / "quarzel.ini", text);
  {
    CConfig cfg;
    cfg.ReadMainIni();
    EXPECT_STREQ(cfg.Language, "english");
    EXPECT_EQ(cfg.MaxDlg, 32);
  }
  EXPECT_EQ(ReadText(m_dir / "quarzel.ini"), text);
}

// A settings file that cannot be read (a folder stands where it belongs)
// leaves the settings in use as they are, with a log line, whichever way
// the store reads it; a file that is not there at all still gives the
// defaults.
TEST_F(ConfigTest, AFileThatCannotBeReadKeepsTheSettingsInUse) {
  const fs::path eibd = m_dir / "config_default" / "quarzel_eibd.ini";
  WriteText(eibd, "[Global]\nUseEibd=0\nUartMode=0\n[Serial]\nCommPort=/dev/ttyKNX\n");
  CConfig cfg;
  cfg.ReadMainIni();
  cfg.ReadAll();
  // UseEibd=0 differs from the default 1 checked at the end, so a later 0 shows that the old value
  // was kept and not that defaults were loaded.
  ASSERT_EQ(cfg.m_eibd_config.UseEibd, 0);
  fs::remove(eibd);
  // A folder under the file's name fails to read for root as well, which taking away the read
  // permission would not ensure.
  fs::create_directories(eibd);
  const std::string line =
      "CConfig::SettingsFileReadable - quarzel_eibd.ini cannot be read, the settings in use stay\n";
  const struct {
    const char* way;
    std::function<bool()> read;
  } ways[] = {
      {"ReadSettingsFile", [&] { return cfg.ReadSettingsFile("quarzel_eibd.ini"); }},
      {"ReadFileAgain", [&] { return cfg.ReadFileAgain(SETTINGS_FILE_EIBD); }},
      {"ReadAll",
       [&] {
         // ReadAll gives no result that is checked here; the fixed false only fits it to the
         // shared expectation, and the kept values and the log line do the testing.
         cfg.ReadAll();
         return false;
       }},
  };
  for (const auto& w : ways) {
    // Emptied for each way, so the one expected line must come from this read and not from the one
    // before.
    LogCapture::clear();
    EXPECT_FALSE(w.read()) << w.way;
    EXPECT_EQ(cfg.m_eibd_config.UseEibd, 0) << w.way;
    EXPECT_EQ(cfg.m_eibd_config.UartMode, 0) << w.way;
    EXPECT_STREQ(cfg.m_eibd_config.CommPort, "/dev/ttyKNX") << w.way;
    EXPECT_EQ(LogCapture::count_line(line), 1) << w.way;
  }
  // Nothing there at all: the defaults, as before.
  fs::remove(eibd);
  EXPECT_TRUE(cfg.ReadFileAgain(SETTINGS_FILE_EIBD));
  EXPECT_EQ(cfg.m_eibd_config.UseEibd, 1);
}

TEST_F(ConfigTest, WriteMainIniWritesTheKnownKeysInOrderOwnerOnly) {
  // Holds a key that is read but not written back (ShowLoginScreen), an unknown key and an unknown
  // section; none of the three may appear in the written file.
  WriteText(m_dir / "quarzel.ini",
            "[Global]\nLocale=C\nMaxDlg=40\nShowLoginScreen=1\nUnknown=5\n"
            "[Network]\nServerPort=20000\nPasswordServer=geheim\n[Other]\nx=1\n");
  CConfig cfg;
  cfg.ReadMainIni();
  // With the old file gone, the text compared below can only come from the settings in memory, in
  // the fixed order of the writer and not in that of the file read.
  fs::remove(m_dir / "quarzel.ini");
  ASSERT_TRUE(cfg.WriteMainIni());
  EXPECT_EQ(ReadText(m_dir / "quarzel.ini"),
            "[Global]\nLocale=C\nPathConfig=config_default/\nLanguage=deutsch\nEditMode=0\n"
            "LoadQzlCfgOnConnect=1\nShowTooltips=1\nQuickStart=0\nShowUserButtonInTitle=0\n"
            "User=0\nShowStartDlg=1\nAutoLoadConfig=0\nScreensaverSeconds=0\n"
            "LogMaxRecordCount=4000000\nMaxDlg=40\nBoardType=2\nLogMinimumFreeDiskSpaceMB=10\n"
            "ShowFullScreen=0\nAutosaveSec=0\n\n"
            "[Network]\nLocalIpAdress=\nLocalIpAdress_Mask=\nGateway=\nDNS1=\n"
            "BroadcastIpAdress=255.255.255.255\nPortBroadcast=16001\nBroadcastSend=0\n"
            "BroadcastReceive=0\nBroadcast_Block_255_255_255=1\nServerPort=20000\n"
            "PasswordServer=geheim\nIpAdressServer=127.0.0.1\n\n");
  struct stat st;
  ASSERT_EQ(stat((m_dir / "quarzel.ini").c_str(), &st), 0);
  // The file holds PasswordServer in plain text, so group and others get no rights.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Read again: the same values; the read-only keys are back to defaults.
  CConfig again;
  again.ReadMainIni();
  EXPECT_EQ(again.MaxDlg, 40);
  EXPECT_EQ(again.ServerPort, 20000);
  EXPECT_STREQ(again.PasswordServer, "geheim");
  EXPECT_EQ(again.ShowLoginScreen, 0);
  const _main_settings& a = cfg;
  _main_settings b = again;
  // The one field that is not stored is made equal first, so that everything else can be compared
  // at once.
  b.ShowLoginScreen = a.ShowLoginScreen;
  // Comparing the bytes covers a newly added field without a change here: one that is read but
  // never written shows up as soon as the file above gives it a value other than its default.
  // Padding bytes are compared too, so they have to match as well.
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
}

TEST_F(ConfigTest, OverlongTextsAreCutOrRefused) {
  const std::string long_path(300, 'p');
  const std::string long_ip(100, '1');
  WriteText(m_dir / "quarzel.ini",
            "[Global]\nPathConfig=" + long_path + "/\n[Network]\nGateway=" + long_ip + "\n");
  CConfig cfg;
  cfg.ReadMainIni();
  EXPECT_STREQ(cfg.PathConfig, "config_default/");  // a cut path would name another folder
  // Gateway keeps 63 characters and the terminator. A cut address is tolerated, whereas a path
  // that is too long is refused as a whole and the former one stays.
  EXPECT_EQ(std::string(cfg.Gateway), long_ip.substr(0, 63));
  EXPECT_FALSE(cfg.SetPathConfig(long_path.c_str()));
  EXPECT_TRUE(cfg.SetPathConfig("other/"));
  EXPECT_STREQ(cfg.PathConfig, "other/");
}

TEST_F(ConfigTest, ReadAllLogsAndCreatesOnlyTheNetworkFile) {
  WriteText(m_dir / "config_default/quarzel_eib_units.ini",
            "[Licht]\nEis_Typ=1\nAddr_Write=1:2:3\n[#21.5]\n");
  WriteText(m_dir / "config_default/quarzel_timers.ini", "[Timer_0]\nUseIt=1\n");
  CConfig cfg;
  cfg.ReadMainIni();
  cfg.ReadAll();
  // The whole log is compared, so any further message while reading makes this fail. Size 2 counts
  // the sections [Licht] and [#21.5].
  EXPECT_EQ(LogCapture::text(),
            "\nusing config: config_default/\n\n"
            "read eib units\nsize 2\nread eib units ok in\n");
  EXPECT_EQ(cfg.EibUnits().Count(), 2u);
  EXPECT_EQ(cfg.m_network_config.ServerPort, 19001);
  EXPECT_STREQ(cfg.m_users_config.UserName[0], "root");
  EXPECT_EQ(cfg.m_system_config.ScreenWidth, 1024);
  EXPECT_EQ(cfg.TimerIni().GetInt("Timer_0", "UseIt", 0), 1);
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(m_dir / "config_default"))
    files.insert(e.path().filename().string());
  // Only the network file is added to the two written above. Missing files of the other kinds give
  // defaults, such as the user root and the screen width 1024, without being created.
  EXPECT_EQ(files, (std::set<std::string>{"quarzel_eib_units.ini", "quarzel_timers.ini",
                                          "quarzel_network.ini"}));
  // The snapshot at the end: the network file written while reading is no change.
  EXPECT_FALSE(cfg.FileChanged("quarzel_network.ini", false));
}

TEST_F(ConfigTest, TelegramTraceFollowsTheDaemonAndNetworkFiles) {
  // The trace switch and its port are global to the process and come from two files: LogNetworkOut
  // from the daemon file, PortBroadcast from the network file.
  WriteText(m_dir / "config_default/quarzel_daemon.ini", "[Logging]\nLogNetworkOut=0\n");
  WriteText(m_dir / "config_default/quarzel_network.ini",
            "[Network]\nPortBroadcast=17001\nUpdate_Ok=1\n");
  CConfig cfg;
  cfg.ReadMainIni();
  cfg.ReadAll();
  EXPECT_FALSE(GetTelegramTrace());

  WriteText(m_dir / "config_default/quarzel_daemon.ini", "[Logging]\nLogNetworkOut=1\n");
  // Reading the daemon file alone has to switch the trace; the port read by ReadAll stays in
  // force.
  cfg.ReadDaemon();
  EXPECT_TRUE(GetTelegramTrace());
  LogCapture::clear();
  _eib_telegram tel(CMD_WRITE);
  tel.set_dest_addr(1, 2, 3);
  // The peer's port is left at 0, so the 17001 found in the log can only be the one from the
  // network file.
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  DumpEibMsg("->NV: ", tel, &peer);
  EXPECT_NE(LogCapture::text().find(":17001"), std::string::npos) << LogCapture::text();
  // Puts the global trace state back, so that tests run later in this process neither log
  // telegrams nor see port 17001.
  SetTelegramTrace(false);
  SetTracePortBroadcast(16001);
}

}  // namespace
