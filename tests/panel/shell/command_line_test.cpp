// The panel's command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "config.h"
#include "shell/base/shell_globals.h"
#include "shell/command_line.h"

namespace {

// Runs ApplyCommandLine on the fixture's own CConfig in a temporary working directory and checks
// which settings each option changes. SetUp starts from values that the options would visibly
// alter, such as edit mode and start dialog switched on. The configuration lives through all
// Apply() calls of a test, so later checks build on earlier ones, and EditMode is set back to 1
// where a test must see whether an option took effect.
class PanelMainCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // Only config_a exists; config_default is just the name to start from.
    QDir().mkpath("config_a");
    m_config.EditMode = 1;
    m_config.ShowStartDlg = 1;
    m_config.User = 2;
    m_config.SetPathConfig("config_default/");
    strcpy(m_config.IpAdressServer, "10.0.0.1");
  }
  void TearDown() override { QDir::setCurrent(m_old); }
  PanelOptions Apply(std::vector<const char*> args) {
    // The program's name takes place 0, as in a real argument list, so the options start at 1.
    args.insert(args.begin(), "quarzel4");
    return ApplyCommandLine(static_cast<int>(args.size()), args.data(), m_config);
  }

  QTemporaryDir m_dir;
  QString m_old;
  CConfig m_config;
};

TEST_F(PanelMainCommandLine, UserNumberRangeAndValueConsumed) {
  EXPECT_TRUE(Apply({"--usernum", "7"}).options_given);
  EXPECT_EQ(m_config.User, 7);
  // 7 is accepted and 8 is not, so the upper limit lies between them. Each bad value must leave
  // the 7 from before.
  for (const char* bad : {"8", "-1", "abc"}) {
    m_config.EditMode = 1;
    const PanelOptions o = Apply({"--usernum", bad});
    EXPECT_FALSE(o.options_given) << bad;
    EXPECT_EQ(m_config.User, 7) << bad;
    EXPECT_EQ(m_config.EditMode, 1) << "no option took effect";
  }
  // The value is consumed even when it looks like an option.
  m_config.ShowStartDlg = 1;
  Apply({"--usernum", "--nostartdlg"});
  EXPECT_EQ(m_config.ShowStartDlg, 1);
  // 65539 is 65536 + 3, which leaves 3 in 16 bits. The range check must therefore see the reduced
  // number, or this would be refused like the 8.
  Apply({"--usernum", "65539"});
  EXPECT_EQ(m_config.User, 3) << "reduced to 16 bits";
}

// The settings as the file holds them are kept for the pages that show
// and save them.
TEST_F(PanelMainCommandLine, TheStoredSettingsAreKeptForThePages) {
  // This is a global, so it is reset here and at the end to keep tests independent of each other.
  g_stored_settings = StoredSettings();
  EXPECT_TRUE(Apply({"--nostartdlg"}).options_given);
  EXPECT_TRUE(g_stored_settings.main_overridden);
  // The kept copy has the value from before the option, while m_config already has edit mode off.
  EXPECT_EQ(g_stored_settings.main.EditMode, 1);
  EXPECT_EQ(g_stored_settings.main.ShowStartDlg, 1);
  EXPECT_EQ(m_config.EditMode, 0);
  m_config.EditMode = 1;
  EXPECT_FALSE(Apply({}).options_given);
  // A call without options also clears the mark left by the call before.
  EXPECT_FALSE(g_stored_settings.main_overridden);
  g_stored_settings = StoredSettings();
}

TEST_F(PanelMainCommandLine, AnyOptionSwitchesEditModeOff) {
  const PanelOptions o = Apply({"--fullscreen"});
  EXPECT_TRUE(o.options_given);
  EXPECT_EQ(m_config.EditMode, 0);
  EXPECT_EQ(m_config.ShowFullScreen, 1);
  m_config.EditMode = 1;
  EXPECT_FALSE(Apply({"--unknown", "-x"}).options_given);
  EXPECT_EQ(m_config.EditMode, 1);
}

TEST_F(PanelMainCommandLine, ConfigDirectoryMustExistAndGetsASlash) {
  Apply({"--config", "config_missing"});
  EXPECT_STREQ(m_config.PathConfig, "config_default/");
  // A file of that name is no configuration directory.
  QFile file("quarzel.ini");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(Apply({"--config", "quarzel.ini"}).options_given);
  EXPECT_STREQ(m_config.PathConfig, "config_default/");
  Apply({"--config", "config_a"});
  EXPECT_STREQ(m_config.PathConfig, "config_a/");
  // Files are found as the working directory followed by the name: an
  // absolute name of its tree is taken relative, one outside it changes
  // nothing.
  m_config.SetPathConfig("config_default/");
  // Held in a variable because Apply() gets only a pointer into it.
  const QByteArray absolute = QDir("config_a").absolutePath().toLocal8Bit();
  Apply({"--config", absolute.constData()});
  EXPECT_STREQ(m_config.PathConfig, "config_a/");
  // The root directory exists, so it is refused for lying outside the working directory's tree,
  // not for being missing.
  const QByteArray outside = QDir::rootPath().toLocal8Bit();
  Apply({"--config", outside.constData()});
  EXPECT_STREQ(m_config.PathConfig, "config_a/");
}

TEST_F(PanelMainCommandLine, LaterOptionsWinAndMissingValuesAreIgnored) {
  Apply({"--startdlg", "--nostartdlg"});
  EXPECT_EQ(m_config.ShowStartDlg, 0);
  Apply({"--nostartdlg", "--startdlg"});
  EXPECT_EQ(m_config.ShowStartDlg, 1);
  // The option stands last, so there is no value to take.
  EXPECT_FALSE(Apply({"--serverip"}).options_given);
  EXPECT_STREQ(m_config.IpAdressServer, "10.0.0.1");
  Apply({"--serverip", "panel-host"});
  EXPECT_STREQ(m_config.IpAdressServer, "panel-host");
  // A name too long for the field is dropped whole, not cut to fit, so the earlier one stays.
  const std::string longer(64, 'h');
  Apply({"--serverip", longer.c_str()});
  EXPECT_STREQ(m_config.IpAdressServer, "panel-host");
}

TEST_F(PanelMainCommandLine, TestModeAndShowLogin) {
  const PanelOptions o = Apply({"--testmode", "--showlogin"});
  EXPECT_TRUE(o.test_mode);
  EXPECT_TRUE(o.show_login);
  // SetUp had this at 1; the two options turn it off although --nostartdlg is not given.
  EXPECT_EQ(m_config.ShowStartDlg, 0);
  EXPECT_EQ(m_config.m_system_config.ShowLoginScreen, 1);
}

}  // namespace
