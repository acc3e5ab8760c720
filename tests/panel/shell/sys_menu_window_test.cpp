// The main window's system menu: page 250 shows it in the main window's
// page area, a user page hides it, every received telegram reaches its bus
// monitor.
#include "datapoints/dlg_eib_log.h"
#include "main_test_support.h"
#include "msg_header.h"
#include "settings/sys_main.h"
#include "shell/top_bar.h"

namespace {

using PanelSysMenu = MainWindowTest;

TEST_F(PanelSysMenu, PageSystemShowsTheMenuAndTelegramsReachTheMonitor) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  CQFrame_Sys_Main* menu = window->sys_main();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  window->SetPage(PAGE_SYSTEM);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
  const int top = window->top_bar()->minimumHeight();
  EXPECT_EQ(menu->geometry(), QRect(0, top, window->width(), window->height() - top));

  g_config.User = 0;
  menu->OnFKey(7);  // "KNX Monitor"
  CDlg_Eib_Log* monitor = menu->m_dlg_eib_log;
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->isVisible());
  monitor->OnFKey(1);  // "Start"
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  window->OnSvrMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  EXPECT_EQ(monitor->m_row, 1);

  window->SetPage(0);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(monitor->isVisible());
}

}  // namespace
