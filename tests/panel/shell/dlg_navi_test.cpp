// The page overview: which tiles show, tap against drag, the dialog's size
// and place, and a tap in its real loop switching the page.
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "main_test_support.h"
#include "panel/modal_driver.h"
#include "shell/dlg_navi.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Tests the page overview on a panel with pages 0, 1 and 5 in use. SetUp writes the pages before
// LoadConfig reads them and Show opens the window. Tap feeds mouse events straight to the menu,
// and the tests look at its tiles, its signal or the window's visible page. Size and place are
// read through the scripted prompt, while the last test runs the real modal loop.
class PanelNavi : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    WritePage(0, "Start", 1);
    WritePage(1, "Zwei\\nZeilen", 2);
    WritePage(5, "Keller", 1);
    LoadConfig();
    Show();
  }
  // EditMode is global and would otherwise carry over into later tests.
  void TearDown() override {
    g_config.EditMode = 0;
    MainWindowTest::TearDown();
  }
  static std::vector<int> ShownTiles(const CDlg_Navi_Menue& menu) {
    std::vector<int> shown;
    for (int n = 0; n < CDlg_Navi_Menue::USER_TILES; ++n) {
      if (menu.m_tile[n]->m_shown) shown.push_back(n);
    }
    return shown;
  }
  // Presses on the middle of tile n and releases `moved` pixels further.
  static void Tap(CDlg_Navi_Menue* menu, int n, QPoint moved) {
    // Tile positions count from the top left of the scrolled content, mouse positions from the
    // menu's visible corner, so the scroll offset is taken off.
    const QPoint scroll(menu->m_view->horizontalScrollBar()->value(),
                        menu->m_view->verticalScrollBar()->value());
    const QPoint at = menu->m_tile[n]->geometry().center() - scroll;
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at + moved);
  }
};

TEST_F(PanelNavi, TilesOnlyUpToTheLastUsedPageAllInEditMode) {
  CDlg_Navi dlg(m_window.get());
  dlg.show();
  // Unused pages 2, 3 and 4 show too, because they lie below the last used page, 5.
  EXPECT_EQ(ShownTiles(*dlg.m_menu), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(dlg.m_menu->m_tile_system->m_shown);
  EXPECT_TRUE(dlg.m_menu->m_tile_logger->m_shown);
  EXPECT_EQ(dlg.m_menu->m_tile[1]->tile_text(), "Zwei\nZeilen");
  EXPECT_EQ(dlg.m_menu->m_tile_system->tile_text(), "System");
  // The tiles are chosen when the dialog is shown, so it is hidden and shown again for the new
  // mode to count.
  dlg.hide();
  g_config.EditMode = 1;
  dlg.show();
  EXPECT_EQ(ShownTiles(*dlg.m_menu).size(), 32u);
}

TEST_F(PanelNavi, FourteenPixelsOfMovementStillTapFifteenDoNot) {
  CDlg_Navi dlg(m_window.get());
  dlg.show();
  QSignalSpy selected(dlg.m_menu, &CDlg_Navi_Menue::signal_selected);
  struct Case {
    QPoint moved;
    bool tap;
  };
  // The limit applies to the sum of both distances: 7 + 7 = 14 is still a tap, 8 + 7 = 15 is not,
  // though its straight-line distance is under 11 pixels.
  for (const Case& k : {Case{QPoint(14, 0), true}, Case{QPoint(7, 7), true},
                        Case{QPoint(15, 0), false}, Case{QPoint(8, -7), false}}) {
    selected.clear();
    // A drag may scroll the view, so each case starts from the top left again.
    dlg.m_menu->m_view->horizontalScrollBar()->setValue(0);
    dlg.m_menu->m_view->verticalScrollBar()->setValue(0);
    Tap(dlg.m_menu, 1, k.moved);
    ASSERT_EQ(selected.count(), k.tap ? 1 : 0) << k.moved.x() << "," << k.moved.y();
    if (k.tap) {
      EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    }
    EXPECT_TRUE(dlg.m_menu->m_press.isNull());
  }
}

TEST_F(PanelNavi, OpensCentredAtTheMenusMinimumSize) {
  CDlg_Navi dlg(m_window.get());
  QSize size;
  QPoint pos;
  m_prompt.push_fn([&](QDialog* d) {
    size = d->size();
    pos = d->pos();
    return 0;
  });
  dlg.exec_centred();
  EXPECT_EQ(size, QSize(626, 500));
  // The offsets are fixed at 308 and 240, where half of 626 x 500 would be 313 and 250. The dialog
  // thus sits 5 pixels right of and 10 below the exact middle.
  const QRect main = m_window->geometry();
  EXPECT_EQ(pos,
            QPoint(main.left() + main.width() / 2 - 308, main.top() + main.height() / 2 - 240));
}

TEST_F(PanelNavi, RealLoopTapShowsThePageAndEndsTheDialog) {
  // Without the scripted prompt, exec_centred runs its real loop and blocks, so the driver has to
  // be set up before the call.
  SetPrompt(nullptr);
  CDlg_Navi dlg(m_window.get());
  ModalDriver driver(
      {ModalDriver::On<CDlg_Navi>([&](CDlg_Navi* d) { Tap(d->m_menu, 5, QPoint(3, 2)); })});
  // The result is 0 even though a page was chosen; the choice shows only in the window's visible
  // page.
  EXPECT_EQ(dlg.exec_centred(), 0);
  EXPECT_EQ(m_window->visible_page(), 5);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(driver.steps_done(), 1u);
  EXPECT_FALSE(driver.timed_out());
}

}  // namespace
