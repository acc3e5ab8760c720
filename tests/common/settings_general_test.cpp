// Network, users, daemon and system settings files.
#include "settings_general.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config.h"
#include "log.h"
#include "test_support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Returns the bytes unchanged. A missing file gives an empty string, just as an empty file does,
// so a test that cares about the difference has to check for existence itself.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the permission bits alone, without the file type. A failed stat gives 0, which cannot be
// mistaken for the 0600 the tests expect.
unsigned FileMode(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Compares the raw memory of two records, including padding and whatever follows the terminator in
// a text field. Two records with equal texts but different leftover bytes therefore count as
// different, and T must be a plain record without pointers to its own data.
template <class T>
bool SameBytes(const T& a, const T& b) {
  return memcmp(&a, &b, sizeof(T)) == 0;
}

// A configuration store with main-file values and a fresh configuration
// directory.
class SettingsGeneralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/settings_general_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir / "cfg");
    Prepare(m_cfg);
  }
  void TearDown() override {
    // The trace switch and its port are set through free functions and outlive the CConfig.
    // WriteThenReadGivesEqualRecords ends with the trace on, so both are put back here for the
    // next test.
    SetTelegramTrace(false);
    SetTracePortBroadcast(16001);
    fs::remove_all(m_dir);
  }
  // Directories and a few [Network] and [Global] values of quarzel.ini.
  void Prepare(CConfig& cfg) {
    CopyText(cfg.BaseDir, sizeof(cfg.BaseDir), (m_dir.string() + "/").c_str());
    // A failed ASSERT returns from Prepare only, not from the test that called it; it also
    // requires Prepare to return void.
    ASSERT_TRUE(cfg.SetPathConfig("cfg/"));
    CopyText(cfg.LocalIpAdress, sizeof(cfg.LocalIpAdress), "192.168.1.10");
    CopyText(cfg.BroadcastIpAdress, sizeof(cfg.BroadcastIpAdress), "255.255.255.255");
    cfg.PortBroadcast = 16001;
    cfg.ServerPort = 19001;
    cfg.Broadcast_Block_255_255_255 = 1;
    cfg.ShowLoginScreen = 1;
    cfg.AutoSwitchUserNum = 3;
  }
  fs::path File(const char* name) const { return m_dir / "cfg" / name; }
  void Write(const char* name, const std::string& text) {
    std::ofstream(File(name), std::ios::binary) << text;
  }

  fs::path m_dir;
  CConfig m_cfg;
};

// With no network file the record is filled from the values Prepare put into the store. The file
// that is created holds just the Update_Ok marker, not those values, and is readable by its owner
// alone.
TEST_F(SettingsGeneralTest, MissingNetworkFileTakesTheMainValuesAndIsCreated) {
  m_cfg.ReadNetwork();
  const _network_config& n = m_cfg.m_network_config;
  EXPECT_STREQ(n.LocalIpAdress, "192.168.1.10");
  EXPECT_STREQ(n.BroadcastIpAdress, "255.255.255.255");
  EXPECT_EQ(n.PortBroadcast, 16001);
  EXPECT_EQ(n.ServerPort, 19001);
  EXPECT_EQ(n.Broadcast_Block_255_255_255, 1);
  EXPECT_EQ(ReadText(File("quarzel_network.ini")), "[Network]\nUpdate_Ok=1\n\n");
  EXPECT_EQ(FileMode(File("quarzel_network.ini")), 0600u);
}

// A file without Update_Ok gets every key it lacks: ServerPort=20000 keeps its value and its first
// place, the missing keys follow with the main file's values or defaults, and the marker comes
// last. Once the marker is there, a second read writes nothing.
TEST_F(SettingsGeneralTest, NetworkFileIsCompletedOnceThenLeftAlone) {
  Write("quarzel_network.ini", "[Network]\nServerPort=20000\n");
  m_cfg.ReadNetwork();
  EXPECT_EQ(m_cfg.m_network_config.ServerPort, 20000);
  EXPECT_STREQ(m_cfg.m_network_config.LocalIpAdress, "192.168.1.10");
  const std::string expected =
      "[Network]\nServerPort=20000\nLocalIpAdress=192.168.1.10\nLocalIpAdress_Mask=\n"
      "Gateway=\nDNS1=\nBroadcastIpAdress=255.255.255.255\nPortBroadcast=16001\n"
      "BroadcastSend=0\nBroadcastReceive=0\nBroadcast_Block_255_255_255=1\nPasswordServer=\n"
      "PasswordServerMaster=40713952\nUpdate_Ok=1\n\n";
  EXPECT_EQ(ReadText(File("quarzel_network.ini")), expected);
  // Equal text would not reveal a rewrite with the same content. Replacing the file would change
  // the inode, and writing it in place would change the modification time, so both are compared.
  struct stat before, after;
  ASSERT_EQ(stat(File("quarzel_network.ini").c_str(), &before), 0);
  m_cfg.ReadNetwork();
  ASSERT_EQ(stat(File("quarzel_network.ini").c_str(), &after), 0);
  EXPECT_EQ(ReadText(File("quarzel_network.ini")), expected);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// Entry 0 overrides the file: its name admin becomes root and its zeros become full rights. Other
// entries keep what the file says, so page 3 of user 2 stays 0, while page 4, which the file does
// not mention, defaults to 1. Users without a section get empty texts and all rights.
TEST_F(SettingsGeneralTest, FirstUserIsAlwaysRootWithAllRights) {
  Write("quarzel_users.ini",
        "[User_0]\nUserName=admin\nShowDlg_3=0\nOperateDlg_15=0\n"
        "[User_2]\nUserName=Gast\nPassword=123\nShowDlg_3=0\n");
  m_cfg.ReadUsers();
  const _users_config& u = m_cfg.m_users_config;
  EXPECT_STREQ(u.UserName[0], "root");
  EXPECT_STREQ(u.Password[0], "tolvabrik");
  EXPECT_EQ(u.ShowDlg[0][3], 1);
  EXPECT_EQ(u.OperateDlg[0][15], 1);
  EXPECT_STREQ(u.UserName[2], "Gast");
  EXPECT_STREQ(u.Password[2], "123");
  EXPECT_EQ(u.ShowDlg[2][3], 0);
  EXPECT_EQ(u.ShowDlg[2][4], 1);
  for (int user = 3; user < USER_COUNT; ++user) {
    EXPECT_STREQ(u.UserName[user], "");
    EXPECT_STREQ(u.Password[user], "");
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      EXPECT_EQ(u.ShowDlg[user][page], 1);
      EXPECT_EQ(u.OperateDlg[user][page], 1);
    }
  }
  // Reading created nothing.
  m_cfg.ReadDaemon();
  m_cfg.ReadSystem();
  EXPECT_FALSE(fs::exists(File("quarzel_daemon.ini")));
  EXPECT_FALSE(fs::exists(File("quarzel_system.ini")));
}

// Each case writes one number to four keys with different lower limits: 480 for the width, 240 for
// the height and 60 for both times. So 320 raises the width to 480 and leaves the rest, while 30
// and -1 raise all four.
TEST_F(SettingsGeneralTest, SystemClampsAndDefaultsFromTheMainFile) {
  const struct {
    int in, width, height, time;
  } cases[] = {
      {320, 480, 320, 320}, {480, 480, 480, 480}, {30, 480, 240, 60},
      {59, 480, 240, 60},   {60, 480, 240, 60},   {-1, 480, 240, 60},
  };
  for (const auto& c : cases) {
    const std::string v = std::to_string(c.in);
    Write("quarzel_system.ini", "[Global]\nScreenWidth=" + v + "\nScreenHeight=" + v +
                                    "\nAutoSwitchUserTime=" + v + "\nAutoSwitchPageTime=" + v +
                                    "\n");
    m_cfg.ReadSystem();
    const _system_config& s = m_cfg.m_system_config;
    EXPECT_EQ(s.ScreenWidth, c.width) << c.in;
    EXPECT_EQ(s.ScreenHeight, c.height) << c.in;
    EXPECT_EQ(s.AutoSwitchUserTime, c.time) << c.in;
    EXPECT_EQ(s.AutoSwitchPageTime, c.time) << c.in;
    // The file has no such key here; this value and the user number below come from Prepare.
    EXPECT_EQ(s.ShowLoginScreen, 1);
    EXPECT_EQ(s.AutoSwitchUserNum, 3);
    EXPECT_STREQ(s.ClickSoundFilename, "Mouse_Click.wav");
  }
  // The writer writes the clamped values it holds.
  Write("quarzel_system.ini", "[Global]\nScreenWidth=320\n");
  m_cfg.ReadSystem();
  m_cfg.WriteSystem();
  // The width of 320 was raised to 480 by the read and is stored that way. The height 768 and the
  // times 600 are defaults, as the file had no keys for them.
  EXPECT_EQ(ReadText(File("quarzel_system.ini")),
            "[Global]\nScreenWidth=480\nScreenHeight=768\nUseKeyboard=0\nUseInputDialog=0\n"
            "ClickSoundFilename=Mouse_Click.wav\nClickSound=0\nHide_Close=0\nHide_Min=0\n"
            "Hide_Max=0\nHide_Navi=0\nChangePage=0\nShowLoginScreen=1\nAutoSwitchUser=0\n"
            "AutoSwitchUserNum=3\nAutoSwitchUserTime=600\nAutoSwitchPageTime=600\n\n");
}

TEST_F(SettingsGeneralTest, WriteThenReadGivesEqualRecords) {
  _network_config& n = m_cfg.m_network_config;
  CopyText(n.LocalIpAdress, sizeof(n.LocalIpAdress), "10.0.0.2");
  CopyText(n.LocalIpAdress_Mask, sizeof(n.LocalIpAdress_Mask), "255.0.0.0");
  CopyText(n.Gateway, sizeof(n.Gateway), "10.0.0.1");
  CopyText(n.DNS1, sizeof(n.DNS1), "10.0.0.53");
  CopyText(n.BroadcastIpAdress, sizeof(n.BroadcastIpAdress), "10.255.255.255");
  // The semicolon and the equals sign must also come back as part of the value instead of ending
  // it.
  CopyText(n.PasswordServer, sizeof(n.PasswordServer), "Gr\xfcn;=x");  // Latin-1 kept as bytes
  n.PortBroadcast = 16002;
  n.BroadcastSend = 1;
  n.BroadcastReceive = 1;
  n.Broadcast_Block_255_255_255 = 0;
  n.ServerPort = 19002;

  _users_config& u = m_cfg.m_users_config;
  // User 0 must be called root and have all rights, because reading forces both and the comparison
  // would fail with anything else. The other users get mixed patterns, so that swapped pages or
  // users would show.
  for (int user = 0; user < USER_COUNT; ++user) {
    const std::string name = user == 0 ? "root" : "user" + std::to_string(user);
    CopyText(u.UserName[user], USER_TEXT_SIZE, name.c_str());
    CopyText(u.Password[user], USER_TEXT_SIZE, ("pw" + std::to_string(user)).c_str());
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      u.ShowDlg[user][page] = user == 0 || (page + user) % 2;
      // The || turns a remainder of 2 into 1, so only 0 and 1 are stored.
      u.OperateDlg[user][page] = user == 0 || (page + user) % 3;
    }
  }
  // The values are positional and follow the member order of _daemon_config; a member inserted
  // before the last one would shift them.
  m_cfg.m_daemon_config = _daemon_config{0, 1, 1, 0, 1, 0, 12};

  _system_config& s = m_cfg.m_system_config;
  s.UseKeyboard = 1;
  s.ClickSound = 1;
  CopyText(s.ClickSoundFilename, sizeof(s.ClickSoundFilename), "click.wav");
  // The sizes and times chosen here are not below the lower limits of ReadSystem; a smaller value
  // would be raised by the read and differ from the original.
  s.ScreenWidth = 800;
  s.ScreenHeight = 480;
  s.Hide_Navi = 1;
  s.ShowLoginScreen = 0;
  s.AutoSwitchUser = 1;
  s.AutoSwitchUserNum = 5;
  s.AutoSwitchUserTime = 120;
  s.ChangePage = 2;
  s.AutoSwitchPageTime = 90;

  // The marker is in place from the start, so the file already counts as completed when it is read
  // back.
  Write("quarzel_network.ini", "[Network]\nUpdate_Ok=1\n");
  m_cfg.WriteNetwork();
  m_cfg.WriteUsers();
  m_cfg.WriteDaemon();
  m_cfg.WriteSystem();
  EXPECT_EQ(FileMode(File("quarzel_users.ini")), 0600u);

  CConfig again;
  Prepare(again);
  again.ReadNetwork();
  again.ReadUsers();
  again.ReadDaemon();
  again.ReadSystem();
  EXPECT_TRUE(SameBytes(again.m_network_config, m_cfg.m_network_config));
  EXPECT_TRUE(SameBytes(again.m_users_config, m_cfg.m_users_config));
  EXPECT_TRUE(SameBytes(again.m_daemon_config, m_cfg.m_daemon_config));
  EXPECT_TRUE(SameBytes(again.m_system_config, m_cfg.m_system_config));
  EXPECT_TRUE(GetTelegramTrace());  // LogNetworkOut 1
}

TEST_F(SettingsGeneralTest, OverlongTextsAreCutAndTerminated) {
  const std::string long_text(400, 'x');
  Write("quarzel_users.ini", "[User_1]\nUserName=" + long_text + "\n");
  Write("quarzel_network.ini", "[Network]\nGateway=" + long_text + "\nUpdate_Ok=1\n");
  m_cfg.ReadUsers();
  m_cfg.ReadNetwork();
  // The limit depends on the field: 254 characters for a user name, 63 for the gateway.
  EXPECT_EQ(std::string(m_cfg.m_users_config.UserName[1]), long_text.substr(0, 254));
  EXPECT_STREQ(m_cfg.m_users_config.Password[1], "");
  EXPECT_EQ(std::string(m_cfg.m_network_config.Gateway), long_text.substr(0, 63));
}

// A server password longer than a logon carries is cut at load, and the log
// says so without the password.
TEST_F(SettingsGeneralTest, AnOverlongServerPasswordIsSaidToBeCut) {
  // 63 + 4 = 67 characters, the length the log must name; the tail is what gets lost.
  const std::string password = std::string(63, 'p') + "tail";
  Write("quarzel_network.ini", "[Network]\nPasswordServer=" + password + "\nUpdate_Ok=1\n");
  test_support::LogCapture log;
  m_cfg.ReadNetwork();
  EXPECT_EQ(std::string(m_cfg.m_network_config.PasswordServer), password.substr(0, 63));
  EXPECT_EQ(
      test_support::LogCapture::text(),
      "CConfig::ReadNetwork - PasswordServer has 67 characters: only the first 63 are used\n");
  // Exactly 63 characters are carried whole: nothing to say.
  Write("quarzel_network.ini",
        "[Network]\nPasswordServer=" + password.substr(0, 63) + "\nUpdate_Ok=1\n");
  // Drops the message of the first read, so the last check sees the second one alone.
  test_support::LogCapture::clear();
  m_cfg.ReadNetwork();
  EXPECT_EQ(test_support::LogCapture::text(), "");
}

// Covers no file, a value in range, both limits (0 becomes 1, 99999 becomes 2048) and the right
// key in the wrong section, which is ignored and leaves the default of 64.
TEST_F(SettingsGeneralTest, ScriptMemoryLimitDefaultsTo64AndIsClamped) {
  const struct {
    const char* text;  // quarzel_daemon.ini, nullptr: no file
    int mb;
  } cases[] = {
      {nullptr, 64},
      {"[Script]\nMaxMemoryMB=16\n", 16},
      {"[Script]\nMaxMemoryMB=0\n", 1},
      {"[Script]\nMaxMemoryMB=99999\n", 2048},
      {"[Logging]\nMaxMemoryMB=16\n", 64},
  };
  for (const auto& c : cases) {
    // The file of the previous case is removed and a new CConfig is used, so the nullptr case
    // really has no file and no earlier limit can pass for a default.
    fs::remove(File("quarzel_daemon.ini"));
    if (c.text != nullptr) Write("quarzel_daemon.ini", c.text);
    CConfig cfg;
    Prepare(cfg);
    cfg.ReadDaemon();
    EXPECT_EQ(cfg.m_daemon_config.ScriptMaxMemoryMB, c.mb) << (c.text ? c.text : "no file");
  }
  m_cfg.m_daemon_config.ScriptMaxMemoryMB = 32;
  ASSERT_TRUE(m_cfg.WriteDaemon());
  EXPECT_NE(ReadText(File("quarzel_daemon.ini")).find("[Script]\nMaxMemoryMB=32\n"),
            std::string::npos)
      << ReadText(File("quarzel_daemon.ini"));
}

}  // namespace
