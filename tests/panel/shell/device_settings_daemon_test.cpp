// The device settings pages end to end: each page's "Speichern" sends its
// own file to the real daemon, which stores it as written and reloads the
// part that uses it.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "daemon_process.h"
#include "main_test_support.h"
#include "settings/sys_settings_abi.h"
#include "settings/sys_settings_csys.h"
#include "settings/sys_settings_net_device.h"
#include "settings/sys_settings_serial_device.h"

namespace {

// Clicks the save button of nine settings pages in turn and then checks, file by file, that the
// daemon reported the reload and holds the same bytes as the panel. A table pairs each file name
// with a function that makes its page. The configuration is loaded in SetUp, and StartConnected
// must have logged the panel on before the first click.
class PanelDeviceSettingsDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    LoadConfig();
  }
};

struct PageCase {
  const char* file;
  std::function<CQFrame_Sys_Settings_Base*()> make;
};

TEST_F(PanelDeviceSettingsDaemon, EverySaveReachesTheDaemonAndReloadsItsPart) {
  // A failed assertion inside StartConnected leaves only that function; this wrapper ends the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  DaemonProcess& daemon = *m_daemon;
  const PageCase cases[] = {
      {"quarzel_abi.ini", [] { return new CQFrame_Sys_Settings_Abi(nullptr); }},
      {"quarzel_csysd.ini", [] { return new CQFrame_Sys_Settings_Csys(nullptr); }},
      {"quarzel_serial.ini", [] { return new CQFrame_Sys_Settings_Elsner(nullptr); }},
      {"quarzel_vbus.ini", [] { return new CQFrame_Sys_Settings_VBus(nullptr); }},
      {"quarzel_herz.ini", [] { return new CQFrame_Sys_Settings_Herz(nullptr); }},
      {"quarzel_wr_kostal.ini", [] { return new CQFrame_Sys_Settings_WR_Kostal(nullptr); }},
      {"quarzel_wr_sma.ini", [] { return new CQFrame_Sys_Settings_WR_SMA(nullptr); }},
      {"quarzel_wr_fronius.ini", [] { return new CQFrame_Sys_Settings_WR_FRONIUS(nullptr); }},
      {"quarzel_ta.ini", [] { return new CQFrame_Sys_Settings_TA(nullptr); }},
  };
  QTabWidget tabs;
  tabs.show();
  for (const PageCase& c : cases) {
    CQFrame_Sys_Settings_Base* page = c.make();
    // addTab hands the page to the tab widget, which deletes it at the end. Making it the current
    // tab shows it, and the click below needs a visible button.
    tabs.setCurrentIndex(tabs.addTab(page, c.file));
    ASSERT_TRUE(page->IsCreated()) << c.file;
    QPushButton* save = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
      if (b->text() == "Speichern") save = b;
    }
    ASSERT_NE(save, nullptr) << c.file;
    QTest::mouseClick(save, Qt::LeftButton);
  }
  // Checked in a second pass, since the daemon's output is collected from its start: a reload that
  // was logged during the clicks is still found, in whatever order they came.
  for (const PageCase& c : cases) {
    const QByteArray line = QByteArray(c.file) + " changed, reloading...";
    // Waiting for the reload line first makes sure that the daemon has its new file before the two
    // copies are compared.
    ASSERT_TRUE(daemon.WaitOutput(line)) << c.file << "\n" << daemon.Output().toStdString();
    QFile local(ConfigPath(c.file));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly)) << c.file;
    EXPECT_EQ(daemon.ConfigFile("config_test", c.file), local.readAll()) << c.file;
  }
}

}  // namespace
