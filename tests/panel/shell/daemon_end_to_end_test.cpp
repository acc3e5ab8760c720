// End to end through the real quarzel_daemon: a spin box on a panel page
// sends a typed value, the daemon (started by the test on a loopback port of
// the test's choosing) passes it on, and a second panel connection gets it.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "controls/control_spinbox.h"
#include "eib_telegram.h"
#include "daemon_process.h"
#include "main_test_support.h"
#include "msg_ids.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_mail.h"
#include "shell/base/msgbox.h"
#include "shell/send_path.h"
#include "shell/base/panel_globals.h"
#include "shell/panel_messages.h"
#include "test_support/descriptor_limit.h"
#include "test_support/ports.h"
#include "visu/qframe_eib_control_container.h"

namespace {

class PanelDaemonEndToEnd : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    // 20/3/5 is an internal address: the daemon passes it to every panel.
    WriteFile("config_test/quarzel_eib_units.ini",
              "[Sollwert]\nEis_Typ=9\nAddr_Write=20:3:5\nAddr_Listen_0=0:0:0\n"
              "Addr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\nAddr_Listen_3=0:0:0\n");
    WriteFile("config_test/quarzel_dlg_0.ini",
              "[Global]\nCaption=Start\n\n[Control_0]\nUseIt=1\nTyp=2\nName=Soll\nx=10\ny=10\n"
              "w=200\nh=35\nFactor=10\nDecimals=1\nStep=1\nMinValue=0\nMaxValue=100\n"
              "Eib_Unit_Name=Sollwert\n");
    LoadConfig();
    // The daemon runs the same configuration name on this machine: the
    // panel loads nothing from it on connecting.
    g_server_is_local = true;
  }
};

TEST_F(PanelDaemonEndToEnd, TypedSpinBoxValueReachesASecondPanelThroughTheDaemon) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());

  CQFrame_Eib_Control_Container* page = FindPageWidget(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_controls.size(), 1u);
  auto* spin = dynamic_cast<CQFrame_Eib_Control_Spinbox*>(page->m_controls[0]);
  ASSERT_NE(spin, nullptr);
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, "21.5");
  QTest::keyClick(edit, Qt::Key_Return);

  _eib_telegram got;
  ASSERT_TRUE(m_other->wait_telegram(20, 3, 5, got)) << DaemonOutput();
  EXPECT_EQ(got.cmd, CMD_WRITE);
  EXPECT_EQ(got.from, FROM_QZL);
  EXPECT_EQ(got.eis, 9);
  EXPECT_DOUBLE_EQ(DecodeEisValue(got.eis, got.data), 215.0);
}

// A save the daemon cannot store (it has no descriptor left for the
// file): the panel keeps the file unsent and says so once, however often
// it tries again; once the daemon can store it again, the file reaches it
// unasked and waits no more.
TEST_F(PanelDaemonEndToEnd, ASaveTheDaemonCannotStoreIsKeptSaidOnceAndSentWhenItCan) {
  if (!test_support::DescriptorLimit::kCanExhaust)
    GTEST_SKIP() << "the sanitizers need descriptors";
  WriteFile("config_test/quarzel_mail.ini", "[Global]\n");
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected({"quarzel_mail.ini"}));
  m_prompt.set_time_divisor(20);  // the next try comes within seconds
  g_config.User = 0;
  m_window->SetPage(PAGE_SETTINGS);
  CQFrame_Sys_Settings* settings = m_window->sys_main()->m_dlg_sys_settings;
  ASSERT_NE(settings, nullptr);
  auto* mail = settings->page<CQFrame_Sys_Settings_Mail>();
  for (int i = 0; i < settings->m_tab->count(); ++i) {
    if (settings->m_tab->tabText(i) == "Mail") settings->m_tab->setCurrentIndex(i);
  }
  ASSERT_TRUE(mail->isVisible());
  m_prompt.clear();

  const auto open_failures = [&] {
    return m_daemon->Output().count("error open file: quarzel_mail.ini\n");
  };
  const QString said = QString::fromUtf8(
      "Der Server konnte die Datei quarzel_mail.ini nicht speichern.\nSie bleibt hier "
      "gespeichert und wird erneut gesendet.");
  {
    test_support::DescriptorLimit starved(m_daemon->pid());
    ASSERT_TRUE(starved.Exhaust());
    mail->m_table->item(0, 4)->setText("Alarm");
    mail->m_save->click();
    ASSERT_TRUE(WaitFor([&] { return !Asked(PromptKind::Notice).empty(); })) << DaemonOutput();
    EXPECT_EQ(Asked(PromptKind::Notice), std::vector<QString>{said});
    EXPECT_EQ(m_window->m_unsent_files.names(), QStringList{"quarzel_mail.ini"});
    EXPECT_FALSE(m_daemon->ConfigFile("config_test", "quarzel_mail.ini").contains("Alarm"));
    // Tried again, and not stored again: nothing more is said.
    ASSERT_TRUE(WaitFor([&] { return open_failures() >= 2; })) << DaemonOutput();
    EXPECT_EQ(Asked(PromptKind::Notice).size(), 1u);
  }
  ASSERT_TRUE(WaitFor([&] {
    return m_daemon->ConfigFile("config_test", "quarzel_mail.ini").contains("Alarm") &&
           m_window->m_unsent_files.names().isEmpty();
  })) << DaemonOutput();
  QFile saved(ConfigPath("quarzel_mail.ini"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(m_daemon->ConfigFile("config_test", "quarzel_mail.ini"), saved.readAll());
  EXPECT_EQ(Asked(PromptKind::Notice).size(), 1u);
  EXPECT_TRUE(Asked(PromptKind::Question).empty());
}

}  // namespace
