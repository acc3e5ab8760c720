// The device settings pages through the real main window and its link to a
// fake daemon: what the pages send arrives as the daemon reads it (the
// UPnP page's test telegram, the M-Bus page's file, reload and service
// command).
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "datapoints/dlg_select_eib_unit.h"
#include "eib_telegram.h"
#include "link_path.h"
#include "main_test_support.h"
#include "msg_ids.h"
#include "settings/sys_settings_mbus.h"
#include "settings/sys_settings_upnp.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"
#include "test_support/units.h"

namespace {

class DevicePagesLink : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LoadConfig();
    Show();
    Connect(m_daemon);
  }
  int Count(int id) {
    int n = 0;
    for (const ReceivedMsg& m : m_daemon.got()) n += m.id == id ? 1 : 0;
    return n;
  }

  FakeDaemon m_daemon;
};

TEST_F(DevicePagesLink, UpnpTestSendsExactlyOneWriteTelegram) {
  g_config.EibUnits().Replace({test_support::Unit("Radio", 1, 2, 3, 1)});
  CQFrame_Sys_Settings_UPNP page(nullptr);
  page.show();
  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<CDlg_Select_Eib_Unit*>(dlg)->m_eib_unit_name = "Radio";
    return 1;
  });
  page.m_button_eib_sel->click();
  page.m_test_value->setValue(1);
  page.m_button_test->click();
  std::string payload;
  ASSERT_TRUE(m_daemon.wait_msg(MSG_NETVAR, &payload));
  ASSERT_EQ(payload.size(), sizeof(_eib_telegram));
  _eib_telegram t;
  std::memcpy(&t, payload.data(), sizeof(t));
  EXPECT_EQ(t.cmd, CMD_WRITE);
  EXPECT_EQ(t.from, FROM_QZL);
  EXPECT_EQ(t.dest[0], 1);
  EXPECT_EQ(t.dest[1], 2);
  EXPECT_EQ(t.dest[2], 3);
  EXPECT_EQ(t.eis, 1);
  // Nothing more follows: the answer to a logon, which the panel handles
  // after the status message, arrives after anything sent before it.
  m_daemon.send(MSG_SERVICE_STATUS);
  const int answers = Count(MSG_PAGE_COUNT);
  m_daemon.send(MSG_PASSWORD_OK);
  ASSERT_TRUE(WaitFor([&] { return Count(MSG_PAGE_COUNT) > answers; }));
  EXPECT_EQ(Count(MSG_NETVAR), 1);
  g_config.EibUnits().Clear();
}

TEST_F(DevicePagesLink, MbusSaveSendsTheFileThenTheReloadAndCommandsTheirBytes) {
  CQFrame_Sys_Settings_MBus page(nullptr);
  page.show();
  // In use: the daemon takes the service commands.
  if (!page.m_use_it->isChecked()) page.m_use_it->click();
  page.m_save->click();
  // The page asked for the daemon's copy of a file it does not have: its
  // save and the reload behind it go once the daemon answers it has none.
  std::string ask;
  ASSERT_TRUE(m_daemon.wait_msg(MSG_FILE, &ask));
  m_daemon.send(MSG_FILE_NOT_AVAILABLE, ask);
  ASSERT_TRUE(m_daemon.wait_msg(MSG_MBUS_RELOAD));
  const std::vector<int> ids = m_daemon.ids();
  const auto file = std::find(ids.begin(), ids.end(), MSG_FILE_PUT);
  const auto reload = std::find(ids.begin(), ids.end(), MSG_MBUS_RELOAD);
  EXPECT_TRUE(file < reload);
  page.m_table->setCurrentCell(3, 0);
  page.slot_mbus_popup(CQFrame_Sys_Settings_MBus::MENU_REQUEST);
  std::string payload;
  ASSERT_TRUE(m_daemon.wait_msg(MSG_MBUS_REQUEST_DATA, &payload));
  EXPECT_EQ(payload, std::string("\x03\x7B\x00\x00", 4));
}

}  // namespace
