// The context menus of the settings pages' tables open from a real right
// click on a cell, through the table's viewport, and run their own loop
// until the menu closes (here by Escape, posted once the menu is up).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "device_settings_support.h"
#include "panel/right_click.h"
#include "settings/sys_settings_aw_sim.h"
#include "settings/sys_settings_bacnet.h"
#include "settings/sys_settings_fias.h"
#include "settings/sys_settings_fieldbus.h"
#include "settings/sys_settings_mail.h"
#include "settings/sys_settings_mbus.h"
#include "settings/sys_settings_serial_device.h"
#include "shell/base/qtable.h"
#include "test_support/wait.h"

namespace {

class SettingsContextMenus : public DeviceSettingsTest {};

// A page with its table and its menu.
struct MenuPage {
  QWidget* page;
  QTableWidget* table;
  QMenu* menu;
};

template <class T>
void Fill(MenuPage& p) {
  auto* page = static_cast<T*>(p.page);
  p.table = page->m_table;
  p.menu = page->m_menu;
}

TEST_F(SettingsContextMenus, ARightClickOnACellOpensThePagesMenuUntilEscape) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(MenuPage&)> fill;
  };
  const Case cases[] = {
      {"VBus (device value table)", [] { return new CQFrame_Sys_Settings_VBus(nullptr); },
       Fill<CQFrame_Sys_Settings_VBus>},
      {"Modbus", [] { return new CQFrame_Sys_Settings_ModBus(nullptr); },
       Fill<CQFrame_Sys_Settings_ModBus>},
      {"BACnet", [] { return new CQFrame_Sys_Settings_BacNet(nullptr); },
       Fill<CQFrame_Sys_Settings_BacNet>},
      {"Mail", [] { return new CQFrame_Sys_Settings_Mail(nullptr); },
       Fill<CQFrame_Sys_Settings_Mail>},
      {"FIAS", [] { return new CQFrame_Sys_Settings_FIAS(nullptr); },
       Fill<CQFrame_Sys_Settings_FIAS>},
      {"Presence simulation", [] { return new CQFrame_Sys_Settings_AW_Sim(nullptr); },
       Fill<CQFrame_Sys_Settings_AW_Sim>},
      {"M-Bus (panel table)", [] { return new CQFrame_Sys_Settings_MBus(nullptr); },
       Fill<CQFrame_Sys_Settings_MBus>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuPage p{c.make(), nullptr, nullptr};
    Show(p.page);
    c.fill(p);
    ASSERT_NE(p.table, nullptr);
    ASSERT_NE(p.menu, nullptr);
    m_tabs.resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs, test_support::kWaitMs));
    QCoreApplication::processEvents();  // the layout after the resize
    // A page whose service is off greys its table: switched on first, as
    // the user would (the box "Dienst aktivieren" comes first).
    if (!p.table->isEnabled()) {
      const QList<QCheckBox*> boxes = p.page->findChildren<QCheckBox*>();
      ASSERT_FALSE(boxes.isEmpty());
      boxes.first()->click();
    }
    ASSERT_TRUE(p.table->isEnabled());
    // Pages that act on the current item want one under the click.
    if (p.table->item(1, 0) == nullptr) p.table->setItem(1, 0, new QTableWidgetItem);
    p.table->setCurrentCell(0, 0);

    QMenu* seen = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible() || seen != nullptr) return;
      seen = menu;
      QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Escape); });
    });
    poll.start(5);
    const QRect cell = p.table->visualRect(p.table->model()->index(1, 0));
    RealRightClick(p.table->viewport(), cell.center());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return seen != nullptr && QApplication::activePopupWidget() == nullptr; },
        test_support::kWaitMs));
    poll.stop();
    EXPECT_EQ(seen, p.menu) << "the page's own menu";
    EXPECT_EQ(p.table->currentRow(), 1) << "the clicked row is current";
    m_tabs.removeTab(1);
    delete p.page;
  }
}

}  // namespace
