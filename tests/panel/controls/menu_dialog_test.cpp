// The blocking popup menu under its real modal loop: a chosen item ends
// it with that item's number, a menu closed without a choice with none.
#include <QMenu>
#include <QTimer>

#include "controls/control_menu_dialog.h"
#include "controls_test_support.h"
#include "panel/modal_driver.h"

namespace {

class PanelControlMenuDialog : public ControlTest {};

TEST_F(PanelControlMenuDialog, RealLoopEndsWithTheChosenItemOrNone) {
  SetPrompt(nullptr);
  // Once the menu has popped up (a popup, not a modal widget): first a
  // click on "Zwei", then Escape.
  size_t next = 0;
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible() || next >= 2) return;
    const bool click = next++ == 0;
    QTimer::singleShot(0, menu, [menu, click] {
      if (click) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(menu->actions().value(1)).center());
      } else {
        QTest::keyClick(menu, Qt::Key_Escape);
      }
    });
  });
  keys.start(5);
  ModalDriver guard({});  // only the deadline

  for (bool expect_choice : {true, false}) {
    CControl_Menu_Dialog dlg(&m_canvas, QPoint(20, 20));
    CControl_Menu_Dialog::add_item(dlg.menu(), "Eins", 7);
    CControl_Menu_Dialog::add_item(dlg.menu(), "Zwei", 9);
    int chosen = -1;
    EXPECT_EQ(dlg.run(chosen), expect_choice);
    EXPECT_EQ(chosen, expect_choice ? 9 : -1);
    EXPECT_FALSE(dlg.isVisible());
  }
  EXPECT_EQ(next, 2u);
  EXPECT_FALSE(guard.timed_out());
}

}  // namespace
