// The page base of the settings container and the "Debug" page: built on
// first display, refilled on every display, saved into quarzel_daemon.ini
// as the daemon's own reader reads it, and sent to the daemon.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "link_path.h"
#include "test_support/log_capture.h"
#include "msg_ids.h"
#include "settings/sys_settings_daemon.h"
#include "settings_test_support.h"
#include "shell/base/shell_globals.h"

namespace {

class SysSettingsDaemon : public PageTest<CQFrame_Sys_Settings_Daemon> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    g_config.m_daemon_config = _daemon_config();
  }

  QString IniPath() const { return ConfigPath("quarzel_daemon.ini"); }
  // A file that names every switch, so the page shows CConfig's values.
  void WriteAllOff() {
    WriteIni(
        "[Logging]\nLogNetworkIn=0\nLogNetworkOut=0\nLogSerialRead=0\nLogSerialWrite=0\n"
        "LogCanRead=0\nLogCanWrite=0\n");
  }
  void WriteIni(const char* text) { WriteConfig("quarzel_daemon.ini", text); }
  QByteArray ReadIni() { return ReadConfig("quarzel_daemon.ini"); }
  // What the daemon reads from the written file.
  _daemon_config DaemonReads() {
    CConfig daemon;
    DaemonConfig(daemon);
    daemon.ReadDaemon();
    return daemon.m_daemon_config;
  }
};

TEST_F(SysSettingsDaemon, PageNeverDisplayedHasNoWidgetsAndIgnoresEverything) {
  m_page->slot_load();
  m_page->slot_save();
  const QByteArray msg = FileMsg("quarzel_daemon.ini");
  LinkPort()->dispatch(MSG_FILE, msg.size(), msg.constData());
  EXPECT_FALSE(m_page->IsCreated());
  EXPECT_TRUE(m_page->findChildren<QCheckBox*>().isEmpty());
  EXPECT_FALSE(QFile::exists(IniPath()));
  EXPECT_TRUE(m_main.sent_files.empty());
}

TEST_F(SysSettingsDaemon, SaveWritesWhatTheDaemonReadsKeepsOtherKeysAndTransfers) {
  WriteIni(
      "[Logging]\nLogNetworkIn=5\nLogNetworkOut=0\nLogCanWrite=1\nKeepMe=7\n[Other]\nKey=abc\n");
  g_config.ReadDaemon();
  ShowPage();
  EXPECT_TRUE(m_page->m_switch[0]->isChecked());  // 5 ticks the box
  EXPECT_FALSE(m_page->m_switch[1]->isChecked());
  EXPECT_TRUE(m_page->m_switch[5]->isChecked());
  m_page->m_switch[2]->setChecked(true);
  m_page->m_switch[5]->setChecked(false);
  // "Speichern" reaches the page's own save through the base's slot.
  QPushButton* save = nullptr;
  for (QPushButton* b : m_page->findChildren<QPushButton*>()) {
    if (b->text() == "Speichern") save = b;
  }
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);

  const _daemon_config read = DaemonReads();
  EXPECT_EQ(read.LogNetworkIn, 1);
  EXPECT_EQ(read.LogNetworkOut, 0);
  EXPECT_EQ(read.LogSerialRead, 1);
  EXPECT_EQ(read.LogSerialWrite, 0);
  EXPECT_EQ(read.LogCanRead, 0);
  EXPECT_EQ(read.LogCanWrite, 0);
  const QByteArray text = ReadIni();
  for (const char* key :
       {"LogNetworkIn=1", "LogNetworkOut=0", "LogSerialRead=1", "LogSerialWrite=0", "LogCanRead=0",
        "LogCanWrite=0", "KeepMe=7", "[Other]", "Key=abc"}) {
    EXPECT_TRUE(text.contains(key)) << key << " in\n" << text.constData();
  }
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_daemon.ini"});
}

TEST_F(SysSettingsDaemon, AKeyMissingFromTheFileShowsTheDaemonsDefault) {
  // Fresh configuration: the daemon traces the network in both directions;
  // the page shows that and "Speichern" keeps it.
  g_config.ReadDaemon();
  ShowPage();
  EXPECT_TRUE(m_page->m_switch[0]->isChecked());
  EXPECT_TRUE(m_page->m_switch[1]->isChecked());
  for (int i = 2; i < CQFrame_Sys_Settings_Daemon::kSwitchCount; ++i)
    EXPECT_FALSE(m_page->m_switch[i]->isChecked()) << i;
  m_page->slot_save();
  EXPECT_EQ(DaemonReads().LogNetworkIn, 1);
  EXPECT_EQ(DaemonReads().LogNetworkOut, 1);
  EXPECT_TRUE(ReadIni().contains("LogNetworkIn=1\nLogNetworkOut=1\n"));

  // One key named: the other keeps its default.
  WriteIni("[Logging]\nLogNetworkOut=0\n");
  g_config.ReadDaemon();
  m_page->slot_load();
  EXPECT_TRUE(m_page->m_switch[0]->isChecked());
  EXPECT_FALSE(m_page->m_switch[1]->isChecked());
  m_page->slot_save();
  EXPECT_EQ(DaemonReads().LogNetworkIn, 1);
  EXPECT_EQ(DaemonReads().LogNetworkOut, 0);
}

TEST_F(SysSettingsDaemon, AFailedWriteIsReportedAndNotTransferred) {
  ShowPage();
  ASSERT_TRUE(g_config.SetPathConfig("missing_folder/"));
  m_page->slot_save();
  EXPECT_TRUE(m_main.sent_files.empty());
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0], QString("Fehler beim Speichern der Datei:\nquarzel_daemon.ini"));
}

// Shown again without edits, the page shows what CConfig holds; shown again
// with edits that nobody asked about (the container asks on leaving), it
// keeps them as unsaved edits until they are dropped.
TEST_F(SysSettingsDaemon, DisplayAgainRefillsFromConfigAndDoesNotRebuild) {
  WriteAllOff();
  const QByteArray before = ReadIni();
  g_config.m_daemon_config.LogCanRead = 1;
  ShowPage();
  QCheckBox* first = m_page->m_switch[4];
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  g_config.m_daemon_config.LogCanRead = 0;
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_switch[4], first);
  EXPECT_EQ(m_page->findChildren<QCheckBox*>().size(), CQFrame_Sys_Settings_Daemon::kSwitchCount);
  EXPECT_FALSE(first->isChecked()) << "refilled from CConfig";
  first->setChecked(true);  // not saved
  OtherTabAndBack();
  EXPECT_TRUE(first->isChecked());
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  m_page->DropEdits();
  EXPECT_FALSE(first->isChecked()) << "the file holds it off";
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  EXPECT_EQ(ReadIni(), before) << "nothing was saved";
}

TEST_F(SysSettingsDaemon, ServerMessagesOnlyWhileVisible) {
  WriteAllOff();
  test_support::LogCapture log;
  ShowPage();
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  EXPECT_EQ(log.count_line("transver: ok\n"), 1);

  // A file while another tab is current leaves the page; showing it reloads.
  m_tabs.setCurrentIndex(0);
  g_config.m_daemon_config.LogNetworkOut = 1;
  const QByteArray own = FileMsg("quarzel_daemon.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  EXPECT_FALSE(m_page->m_switch[1]->isChecked());
  EXPECT_EQ(log.count_line("transver: ok\n"), 1);
  m_tabs.setCurrentIndex(1);
  EXPECT_TRUE(m_page->m_switch[1]->isChecked());

  // While shown: a short payload or a name differing in case is ignored,
  // the exact name reloads.
  g_config.m_daemon_config.LogNetworkOut = 0;
  const QByteArray shortMsg = FileMsg("quarzel_daemon.ini", FILE_HEADER_SIZE - 1);
  const QByteArray upper = FileMsg("Quarzel_daemon.ini");
  LinkPort()->dispatch(MSG_FILE, shortMsg.size(), shortMsg.constData());
  LinkPort()->dispatch(MSG_FILE, upper.size(), upper.constData());
  EXPECT_TRUE(m_page->m_switch[1]->isChecked());
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_FALSE(m_page->m_switch[1]->isChecked());
}

}  // namespace
