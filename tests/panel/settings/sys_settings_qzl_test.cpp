// The visualisation page: its values from quarzel.ini and
// quarzel_system.ini, the save that writes both files locally (quarzel.ini
// read, modified and written: keys the page does not own stay), the window
// size it applies and the click sound it chooses.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "ini_file.h"
#include "settings/sys_settings_qzl.h"
#include "settings_test_support.h"
#include "shell/base/click_sound.h"
#include "shell/base/keyboard.h"

namespace {

using Page = CQFrame_Sys_Settings_Qzl;

class QzlPage : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    m_old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    WriteBase("quarzel.ini",
              "[Global]\nPathConfig=config_default/\nLanguage=francais\nShowStartDlg=1\n"
              "EditMode=1\nAutosaveSec=600\nMaxDlg=8\nShowLoginScreen=1\nOwnKey=7\n"
              "[Network]\nServerPort=19555\n");
    WriteConfig("quarzel_system.ini", "[Global]\nScreenWidth=800\nScreenHeight=600\n");
    g_config.ReadMainIni();
    g_config.ReadSystem();
    m_window.setGeometry(0, 0, 800, 600);
    m_main.window = &m_window;
    m_page = new Page(&m_tabs);
    m_tabs.addTab(new QWidget, "Online");
    m_tabs.addTab(m_page, "Visualisierung");
    m_tabs.setCurrentIndex(1);
    m_tabs.show();
    SetSoundFilePlayer([this](const QString& path) { m_played << path; });
  }
  void TearDown() override {
    SetSoundFilePlayer(nullptr);
    QDir::setCurrent(m_old_cwd);
    SettingsTest::TearDown();
  }
  void WriteBase(const char* name, const QByteArray& text) {
    QFile file(m_dir.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  std::string MainIni(const char* key) {
    CIniFile ini(std::string(g_config.BaseDir) + "quarzel.ini");
    return ini.GetString("Global", key, "<none>");
  }
  std::string SystemIni(const char* key) {
    CIniFile ini(g_config.GetConfigDir() + "quarzel_system.ini");
    return ini.GetString("Global", key, "<none>");
  }

  QString m_old_cwd;
  QStringList m_played;  // sound files played
  QWidget m_window;
  QTabWidget m_tabs;
  Page* m_page = nullptr;
};

TEST_F(QzlPage, SaveWritesBothFilesKeepingForeignKeys) {
  EXPECT_EQ(m_page->m_language->currentText(), QString("francais"));
  EXPECT_EQ(m_page->m_spin[Page::SB_AUTOSAVE]->value(), 10);
  m_page->m_spin[Page::SB_AUTOSAVE]->setValue(3);
  m_page->m_check[Page::CB_START_DLG]->setChecked(false);
  m_page->m_check[Page::CB_AUTO_USER]->setChecked(true);
  m_page->m_spin[Page::SB_USER_TIME]->setValue(90);
  m_page->m_spin[Page::SB_SCREENSAVER]->setValue(2);
  m_page->m_save->click();

  EXPECT_EQ(m_page->m_spin[Page::SB_AUTOSAVE]->value(), 5);
  EXPECT_EQ(MainIni("AutosaveSec"), "300");
  EXPECT_EQ(MainIni("ShowStartDlg"), "0");
  EXPECT_EQ(MainIni("EditMode"), "0");
  EXPECT_EQ(MainIni("ScreensaverSeconds"), "120");
  EXPECT_EQ(MainIni("Language"), "francais");
  EXPECT_EQ(MainIni("OwnKey"), "7");
  EXPECT_EQ(MainIni("ShowLoginScreen"), "1");
  CIniFile main_ini(std::string(g_config.BaseDir) + "quarzel.ini");
  EXPECT_EQ(main_ini.GetString("Network", "ServerPort", ""), "19555");
  EXPECT_EQ(SystemIni("AutoSwitchUser"), "1");
  EXPECT_EQ(SystemIni("AutoSwitchUserTime"), "90");
  EXPECT_EQ(SystemIni("UseKeyboard"), "0");
  EXPECT_EQ(m_main.user_countdown, 90);
  EXPECT_GE(m_main.top_bar_updates, 2);
  EXPECT_TRUE(m_main.sent_files.empty()) << "nothing is transferred";
  EXPECT_TRUE(m_main.sent_ids.empty());
}

// The texts are read when the panel starts: a save that changes the
// language says so, a save that keeps it does not.
TEST_F(QzlPage, ChangingTheLanguageSaysWhenItApplies) {
  m_page->m_save->click();
  EXPECT_TRUE(Asked().empty()) << Asked().front().toStdString();
  m_page->m_language->setCurrentIndex(m_page->m_language->findText("english"));
  m_page->m_save->click();
  EXPECT_EQ(MainIni("Language"), "english");
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_TRUE(Asked().front().contains(QString::fromUtf8("ab dem nächsten Start")))
      << Asked().front().toStdString();
  m_page->m_save->click();
  EXPECT_EQ(Asked().size(), 1u) << "said once, when it changed";
}

// A panel started with options (scripts/run passes --nostartdlg) runs
// with edit mode off, and here with full screen and the logon dialog, as
// the program entry sets them, without that being the installer's choice:
// the page shows what the files hold and an untouched save keeps it there,
// while the run keeps its options.
TEST_F(QzlPage, SettingsTheCommandLineOverridesAreShownAndSavedAsStored) {
  for (const char* stored_start : {"1", "0"}) {
    SCOPED_TRACE(stored_start);
    WriteBase("quarzel.ini", QByteArray("[Global]\nPathConfig=config_default/\nShowStartDlg=") +
                                 stored_start + "\nEditMode=1\nAutosaveSec=600\nMaxDlg=8\n");
    WriteConfig("quarzel_system.ini", "[Global]\nScreenWidth=800\nScreenHeight=600\n");
    g_config.ReadMainIni();
    g_config.ReadSystem();
    // What the program entry does for --nostartdlg --fullscreen --showlogin.
    g_stored_settings.main = g_config;
    g_stored_settings.main_overridden = true;
    g_config.ShowStartDlg = 0;
    g_config.ShowFullScreen = 1;
    g_config.EditMode = 0;
    g_stored_settings.login_overridden = true;
    g_stored_settings.login = g_config.m_system_config.ShowLoginScreen;
    g_config.m_system_config.ShowLoginScreen = 1;
    m_tabs.setCurrentIndex(0);
    m_tabs.setCurrentIndex(1);

    EXPECT_EQ(m_page->m_check[Page::CB_START_DLG]->isChecked(), stored_start[0] == '1');
    EXPECT_FALSE(m_page->m_check[Page::CB_FULL_SCREEN]->isChecked());
    EXPECT_FALSE(m_page->m_check[Page::CB_LOGIN]->isChecked());
    QTest::mouseClick(m_page->m_save, Qt::LeftButton);
    EXPECT_EQ(MainIni("EditMode"), "1");
    EXPECT_EQ(MainIni("ShowStartDlg"), stored_start);
    EXPECT_EQ(MainIni("ShowFullScreen"), "<none>");
    EXPECT_EQ(SystemIni("ShowLoginScreen"), "0");
    EXPECT_EQ(g_config.EditMode, 0) << "the run keeps its options";
    EXPECT_EQ(g_config.ShowFullScreen, 1);
    EXPECT_EQ(g_config.m_system_config.ShowLoginScreen, 1);
  }
  // What the installer changes is saved, for the file and the run: ticking
  // the logon dialog, and unticking the start dialog, where edit mode is
  // chosen, which turns edit mode off with it.
  QTest::mouseClick(m_page->m_check[Page::CB_START_DLG], Qt::LeftButton);
  QTest::mouseClick(m_page->m_check[Page::CB_START_DLG], Qt::LeftButton);
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_EQ(MainIni("EditMode"), "1") << "ticked and unticked: no change";
  QTest::mouseClick(m_page->m_check[Page::CB_START_DLG], Qt::LeftButton);
  QTest::mouseClick(m_page->m_check[Page::CB_LOGIN], Qt::LeftButton);
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_EQ(MainIni("ShowStartDlg"), "1");
  EXPECT_EQ(MainIni("EditMode"), "1");
  EXPECT_EQ(SystemIni("ShowLoginScreen"), "1");
  QTest::mouseClick(m_page->m_check[Page::CB_START_DLG], Qt::LeftButton);
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_EQ(MainIni("ShowStartDlg"), "0");
  EXPECT_EQ(MainIni("EditMode"), "0");
  EXPECT_EQ(MainIni("ShowFullScreen"), "<none>");
}

// The automatic user switch goes to a user of the user table (1 to 7): a
// number beyond it made a user whom no page right limits. Switch times start
// at the 60 s the reader and the countdown keep.
TEST_F(QzlPage, AutomaticSwitchingTakesOnlyUsersAndTimesThatHold) {
  EXPECT_EQ(m_page->m_spin[Page::SB_USER_NUM]->maximum(), USER_COUNT - 1);
  EXPECT_EQ(m_page->m_spin[Page::SB_USER_TIME]->minimum(), 60);
  EXPECT_EQ(m_page->m_spin[Page::SB_PAGE_TIME]->minimum(), 60);
  m_page->m_check[Page::CB_AUTO_USER]->setChecked(true);
  m_page->m_spin[Page::SB_USER_NUM]->setValue(16);
  m_page->m_spin[Page::SB_USER_TIME]->setValue(10);
  m_page->m_save->click();
  EXPECT_EQ(SystemIni("AutoSwitchUserNum"), "7");
  EXPECT_EQ(SystemIni("AutoSwitchUserTime"), "60");
  EXPECT_EQ(m_main.user_countdown, 60);

  // A hand-edited file reads within the table, also through quarzel.ini.
  WriteConfig("quarzel_system.ini", "[Global]\nAutoSwitchUserNum=12\n");
  g_config.ReadSystem();
  EXPECT_EQ(g_config.m_system_config.AutoSwitchUserNum, USER_COUNT - 1);
  WriteBase("quarzel.ini", "[Global]\nPathConfig=config_default/\nAutoSwitchUserNum=-3\n");
  g_config.ReadMainIni();
  EXPECT_EQ(g_config.AutoSwitchUserNum, 1);
}

TEST_F(QzlPage, ASizeBelowTheMinimumIsRefusedAtTheSaveAndTheLeastSizeIsTaken) {
  const QRect before = m_window.geometry();
  m_page->m_width->setText("100");
  m_page->m_height->setText("200");
  m_page->m_save->click();
  EXPECT_EQ(Asked(), std::vector<QString>{QString("Ungültige Auflösung: 100\nErlaubt sind ganze "
                                                  "Zahlen von 480 bis 16384")});
  EXPECT_EQ(m_page->m_width->text(), QString("800"));
  EXPECT_EQ(m_window.geometry(), before);
  EXPECT_EQ(SystemIni("ScreenWidth"), "800");
  m_page->m_width->setText("480");
  m_page->m_height->setText("272");
  m_page->m_save->click();
  EXPECT_EQ(m_window.geometry(), QRect(0, 0, 480, 272));
  EXPECT_EQ(SystemIni("ScreenWidth"), "480");
  EXPECT_EQ(SystemIni("ScreenHeight"), "272");

  // The window's own size leaves its geometry alone.
  m_window.setGeometry(10, 10, 700, 500);
  m_page->m_width->setText("700");
  m_page->m_height->setText("500");
  m_page->m_save->click();
  EXPECT_EQ(m_window.geometry(), QRect(10, 10, 700, 500));
}

// A size that is no number, one no screen has, or one below the least
// window that holds a page, is refused as the field is confirmed, with the
// reason on screen; the field shows the stored size again and neither the
// window nor the file change.
TEST_F(QzlPage, ASizeThatIsNoNumberTooLargeOrTooSmallIsRefusedAtOnce) {
  const QRect before = m_window.geometry();
  const struct {
    QLineEdit* edit;
    const char* typed;
    const char* stored;
    int minimum;
  } cases[] = {{m_page->m_width, "abc", "800", 480}, {m_page->m_height, "99999", "600", 272},
               {m_page->m_width, "-5", "800", 480},  {m_page->m_width, "0", "800", 480},
               {m_page->m_height, "0", "600", 272},  {m_page->m_height, "271", "600", 272}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    m_prompt.clear();
    c.edit->setFocus();
    c.edit->selectAll();
    QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
    QTest::keyClick(c.edit, Qt::Key_Return);
    EXPECT_EQ(Asked(), std::vector<QString>{QString("Ungültige Auflösung: %1\nErlaubt sind ganze "
                                                    "Zahlen von %2 bis 16384")
                                                .arg(c.typed)
                                                .arg(c.minimum)});
    EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.stored));
    EXPECT_EQ(m_window.geometry(), before);
  }
  // A refused size typed just before "Speichern" stores nothing.
  m_prompt.clear();
  m_page->m_height->setText("zwei");
  m_page->m_spin[Page::SB_SCREENSAVER]->setValue(3);
  m_page->m_save->click();
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(m_page->m_height->text(), "600");
  EXPECT_EQ(SystemIni("ScreenHeight"), "600");
  EXPECT_EQ(MainIni("ScreensaverSeconds"), "<none>");
  EXPECT_EQ(m_window.geometry(), before);
}

TEST_F(QzlPage, ClickSoundIsChosenFromTheSoundsFolder) {
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("sounds"));
  for (const char* name : {"b.WAV", "a.wav", "c.txt"}) {
    QFile file(m_dir.path() + "/sounds/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  m_page->slot_select_sound();
  ASSERT_NE(m_page->m_sound_menu, nullptr);
  QStringList items;
  for (QAction* action : m_page->m_sound_menu->actions()) items << action->text();
  EXPECT_EQ(items, QStringList({"a.wav", "b.WAV"}));
  m_page->m_sound_menu->actions()[1]->trigger();
  EXPECT_EQ(m_page->m_sound_label->text(), QString("b.WAV"));
  EXPECT_TRUE(m_page->HasUnsavedEdits()) << "taken by the save";
  m_page->m_save->click();
  EXPECT_STREQ(g_config.m_system_config.ClickSoundFilename, "b.WAV");
  EXPECT_EQ(SystemIni("ClickSoundFilename"), "b.WAV");
  EXPECT_EQ(m_played, QStringList({m_dir.path() + "/sounds/b.WAV"}));
  m_page->m_sound_menu->close();
}

TEST(ClickSound, OnlyABareNameInsideTheSoundsFolderIsPlayed) {
  std::strcpy(g_config.BaseDir, "/base/");
  EXPECT_EQ(ClickSoundPath("click.wav"), QString("/base/sounds/click.wav"));
  for (const char* name : {"", ".", "..", "../x.wav", "a/b.wav", "a\\b.wav", "/etc/x.wav"})
    EXPECT_TRUE(ClickSoundPath(name).isEmpty()) << name;
}

}  // namespace
