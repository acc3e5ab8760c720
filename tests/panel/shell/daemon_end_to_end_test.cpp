// End to end through the real quarzel_daemon: a spin box on a panel page
// sends a typed value, the daemon (started by the test on a loopback port of
// the test's choosing) passes it on, and a second panel connection gets it.
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "controls/control_spinbox.h"
#include "eib_telegram.h"
#include "daemon_process.h"
#include "main_test_support.h"
#include "msg_ids.h"
#include "shell/base/panel_globals.h"
#include "shell/panel_messages.h"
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

}  // namespace
