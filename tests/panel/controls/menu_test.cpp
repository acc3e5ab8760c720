// The page navigator: which tiles show and in which colours, the tile
// sizes of both strips, taps against drags, the arrows, the option dialog's
// corrections and the password with its grace time.
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "controls/control_menu.h"
#include "controls_test_support.h"
#include "test_support/wait.h"
#include "visu/control_style.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Builds a navigator from a record, sends it mouse events and reads back which pages it asked for.
// SetUp makes containers for pages 2 to 5, which supply the tiles' captions and one preview. A
// test shapes a record with MenuRecord, Make turns it into a control on the shared canvas, and
// Gesture taps or drags on that control. Page switches land in m_main.pages in the order they were
// asked for, while tile state is read straight from the control's members. Tests that want other
// captions set them on the containers before Make.
class PanelControlMenu : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The vector index is the page number less 2: m_pages[0] is page 2 and m_pages[1] is page 3,
    // whose tile is m_items[3].
    for (int n : {2, 3, 4, 5}) {
      m_pages.push_back(std::make_unique<CQFrame_Eib_Control_Container>(nullptr, n));
      m_pages.back()->m_caption = QString("Seite %1").arg(n);
    }
    // The caption holds a backslash and an n as two characters; the tile turns them into a real
    // line break, as the first range test checks.
    m_pages[1]->m_caption = "Zwei\\nZeilen";
    m_pages[0]->set_preview(QPixmap(200, 150));
  }
  void TearDown() override {
    m_pages.clear();
    ControlTest::TearDown();
  }
  // Param_Float[4] is the first page, [5] the number of pages and [6] the direction: 1 lays the
  // strip out horizontally, 0 vertically. Tests switch further entries on themselves, such as [9]
  // for a movable strip and [10] for its arrows.
  static _eib_control MenuRecord(int first, int count, int orientation, int w = 420, int h = 110) {
    _eib_control c = Record(19, 0, 0, w, h);
    c.Param_Float[4] = first;
    c.Param_Float[5] = count;
    c.Param_Float[6] = orientation;
    c.Bg_Color_On = 0x00FF00;
    c.Font_Color_On = 0x0000FF;
    c.Bg_Color_Off = 0x808080;
    c.Font_Color_Off = 0xFFFFFF;
    return c;
  }
  // The index into m_items is the page number itself, so the result is a list of page numbers in
  // rising order, whatever the tiles' places on screen.
  static std::vector<int> ShownPages(const CQFrame_Eib_Control_Menu* menu) {
    std::vector<int> shown;
    for (size_t n = 0; n < menu->m_items.size(); ++n) {
      if (menu->m_items[n]->m_shown) shown.push_back(static_cast<int>(n));
    }
    return shown;
  }
  static QPoint Centre(CQFrame_Eib_Control_Menu* menu, QWidget* tile) {
    return tile->mapTo(menu, tile->rect().center());
  }
  // Presses at at, moves in one step by drag, releases at release.
  static void Gesture(CQFrame_Eib_Control_Menu* menu, QPoint at, QPoint drag, QPoint release) {
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
    if (!drag.isNull()) {
      // The move names the left button as still held, as in a real drag; no button changes with
      // the move itself, hence Qt::NoButton before it.
      QMouseEvent move(QEvent::MouseMove, at + drag, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(menu, &move);
    }
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, release);
  }

  std::vector<std::unique_ptr<CQFrame_Eib_Control_Container>> m_pages;
};

TEST_F(PanelControlMenu, FactoryBuildsItForType19) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(19, &m_canvas));
  // A dynamic_cast of a null pointer gives null, so this fails both for a type the factory does
  // not know and for one mapped to another class.
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_Menu*>(control.get()), nullptr);
}

TEST_F(PanelControlMenu, ShowsTheRangeInOffColoursItsOwnPageInOnColours) {
  _eib_control c = MenuRecord(2, 3, 1);
  // The record's own page is 3, so tile 3 takes the on colours while its neighbours 2 and 4 keep
  // the off colours.
  c.Page = 3;
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  EXPECT_EQ(ShownPages(menu), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(menu->m_items[3]->m_color_bg, QColor(0, 255, 0));
  EXPECT_EQ(menu->m_items[3]->m_color_text, QColor(0, 0, 255));
  EXPECT_EQ(menu->m_items[2]->m_color_bg, QColor(128, 128, 128));
  EXPECT_EQ(menu->m_items[3]->m_text, "Zwei\nZeilen");
  EXPECT_EQ(menu->m_items[2]->m_preview.size(), QSize(95, 72));
  EXPECT_FALSE(menu->m_item_system->m_shown);

  // Pages 30 to 69 are asked for, but the tiles end at 31, so two remain. They show although SetUp
  // made no containers for them.
  c.Param_Float[4] = 30;
  c.Param_Float[5] = 40;
  c.Param_Float[1] = 1;
  c.Param_Float[8] = 1;
  menu->set_eib_control(c);
  EXPECT_EQ(ShownPages(menu), (std::vector<int>{30, 31}));
  EXPECT_TRUE(menu->m_item_system->m_shown);
  EXPECT_TRUE(menu->m_item_scenes->m_shown);
  EXPECT_EQ(menu->m_item_system->m_text, "System");
  // The range -2, -1, 0, 1 loses its negative part and keeps its end: the count is not shifted to
  // start at 0, which would show four tiles.
  c.Param_Float[4] = -2;
  c.Param_Float[5] = 4;
  menu->set_eib_control(c);
  EXPECT_EQ(ShownPages(menu), (std::vector<int>{0, 1})) << "a negative first page indexes nothing";
}

// A new navigator's size, 420 x 110, with its system tile: a caption that
// fits shows whole, a longer one ("Wohnzimmer" among them) is elided within
// its tile and named whole by the tile's tooltip; never cut at the tile's
// edges.
TEST_F(PanelControlMenu, CaptionsShowWholeOrElidedWithTheirWholeTextAsTooltip) {
  m_pages[0]->m_caption = "Wohnzimmer";
  m_pages[1]->m_caption = "Wohnzimmer Erdgeschoss\\nSüdseite";
  m_pages[2]->m_caption = "Bad";
  for (const int preview : {0, 1}) {
    _eib_control c = MenuRecord(2, 4, 1);
    c.Param_Float[0] = preview;
    c.Param_Float[1] = 1;
    auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
    menu->grab();  // the tiles are drawn
    for (int n : {2, 3, 4}) {
      const CQFrame_Eib_Control_Menu_Item* tile = menu->m_items[n];
      const std::string what = std::to_string(preview) + " " + tile->m_text.toStdString();
      // Measured in the record's own font, since widths taken in another font would say nothing
      // about what fits on the tile.
      const QFontMetrics metrics(
          QFont(QString::fromLatin1(c.Font_Name), c.Font_Size, c.Font_Weight, false));
      // A caption with a break is checked line by line; the widest line has to leave 6 pixels of
      // the tile's width free.
      for (const QString& line : tile->shown_text().split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), tile->width() - 6) << what;
      }
      // The tooltip stands in for lost text, so a caption shown whole must have none.
      if (tile->shown_text() == tile->m_text) {
        EXPECT_EQ(tile->toolTip(), QString()) << what;
      } else {
        EXPECT_EQ(tile->toolTip(), tile->m_text) << what;
      }
    }
    EXPECT_EQ(menu->m_items[4]->shown_text(), "Bad") << preview;
    EXPECT_NE(menu->m_items[3]->shown_text(), menu->m_items[3]->m_text) << preview;
    // The beginning of a shortened caption has to survive, which rules out eliding it from the
    // left.
    EXPECT_TRUE(menu->m_items[3]->shown_text().startsWith("Wohnz")) << preview;
  }
}

// The tooltip naming an elided caption shows its text, dark on a light
// ground, though the navigator's own background is transparent.
TEST_F(PanelControlMenu, TheTooltipOfAnElidedCaptionIsReadable) {
  m_pages[1]->m_caption = "Wohnzimmer Erdgeschoss";
  _eib_control c = MenuRecord(2, 4, 1);
  c.Param_Float[1] = 1;
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  menu->show();
  menu->grab();  // the tiles are drawn and know their tooltips
  CQFrame_Eib_Control_Menu_Item* tile = menu->m_items[3];
  // An empty tooltip would bring up no tip at all, so the test stops here unless the caption
  // really was elided.
  ASSERT_EQ(tile->toolTip(), tile->m_text);
  const QPoint at = tile->rect().center();
  // The help event is sent directly, which spares the test a resting mouse pointer and Qt's hover
  // delay.
  QHelpEvent help(QEvent::ToolTip, at, tile->mapToGlobal(at));
  QApplication::sendEvent(tile, &help);
  QWidget* tip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          // QTipLabel is Qt's internal tooltip widget with no public header, so it is found by its
          // class name among the top-level windows.
          if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        }
        return tip != nullptr;
      },
      test_support::kWaitMs));
  EXPECT_EQ(qobject_cast<QLabel*>(tip)->text(), tile->m_text);
  const QImage image = tip->grab().toImage();
  // The ground inside the frame is light; the text's pixels are dark.
  const QColor ground = image.pixelColor(image.width() / 2, 2);
  EXPECT_GT(ground.lightness(), 160) << StyleColorText(ground).toStdString();
  // Counts pixels darker than lightness 100. More than 20 show that text was drawn, and fewer than
  // half the image show that the ground itself is not dark.
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).lightness() < 100;
  }
  EXPECT_GT(dark, 20) << "no text drawn";
  EXPECT_LT(dark, image.width() * image.height() / 2) << "a dark box";
  // The search above accepts any visible tip, so one left standing could be taken for the tip of a
  // later test.
  tip->hide();
}

// On a page not shown yet the navigator builds its scroll area and tiles
// when the page is first shown; they then show and lie as on a navigator
// shown all along.
TEST_F(PanelControlMenu, ANavigatorOnAHiddenPageBuildsItsTilesWhenFirstShown) {
  for (const int orientation : {0, 1, 2}) {
    SCOPED_TRACE(orientation);
    _eib_control c = MenuRecord(2, 3, orientation, 420, 300);
    c.Param_Float[1] = 1;
    c.Param_Float[9] = 1;
    c.Param_Float[10] = 1;
    ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control* control) {
      auto* menu = static_cast<CQFrame_Eib_Control_Menu*>(control);
      // The check applies while the control still waits for its first showing; once
      // style_waiting() is false the scroll area may exist.
      if (menu->style_waiting()) {
        EXPECT_EQ(menu->m_scroll_area, nullptr);
      }
    });
  }
}

TEST_F(PanelControlMenu, ATapSwitchesToTheTilesPageADragNever) {
  auto* menu = Make<CQFrame_Eib_Control_Menu>(MenuRecord(2, 3, 1));
  const QPoint three = Centre(menu, menu->m_items[3]);
  // The distance between press and release is the sum of both axes: 10 + 9 = 19 still counts as a
  // tap, 12 + 8 = 20 no longer does.
  Gesture(menu, three, QPoint(), three + QPoint(10, 9));
  EXPECT_EQ(m_main.pages, (std::vector<int>{3}));
  Gesture(menu, three, QPoint(), three + QPoint(12, 8));
  EXPECT_EQ(m_main.pages.size(), 1u) << "20 pixels apart select nothing";
  // The release lies 2 pixels from the press and would pass as a tap; it is the 25 pixel move in
  // between that rules it out.
  Gesture(menu, three, QPoint(25, 0), three + QPoint(2, 0));
  EXPECT_EQ(m_main.pages.size(), 1u) << "a 25 pixel step is a drag";
  // The drag mark has to be cleared at the release, or the tap on tile 4 below would be swallowed
  // as well.
  EXPECT_FALSE(menu->m_dragged);
  Gesture(menu, Centre(menu, menu->m_items[4]), QPoint(), Centre(menu, menu->m_items[4]));
  EXPECT_EQ(m_main.pages, (std::vector<int>{3, 4}));
}

TEST_F(PanelControlMenu, SpecialTilesLeadToTheirScreens) {
  _eib_control c = MenuRecord(2, 1, 1);
  c.Param_Float[1] = 1;
  c.Param_Float[2] = 1;
  c.Param_Float[7] = 1;
  c.Param_Float[8] = 1;
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  for (CQFrame_Eib_Control_Menu_Item* tile :
       {menu->m_item_clock, menu->m_item_scenes, menu->m_item_logger, menu->m_item_system}) {
    Gesture(menu, Centre(menu, tile), QPoint(), Centre(menu, tile));
  }
  // The special screens have numbers far above the tile pages, which end at 31, so they cannot be
  // mixed up with an ordinary page.
  EXPECT_EQ(m_main.pages, (std::vector<int>{252, 253, 251, 250}));
  EXPECT_LT(menu->m_item_clock->x(), menu->m_item_system->x()) << "clock, scenes, logger, system";
  // remote_click returns 1 when the id belongs to one of the tiles and 0 for an unknown id. After
  // the click on the logger tile the last page recorded is still 2.
  EXPECT_EQ(menu->remote_click(CQFrame_Eib_Control::widget_id(menu->m_items[2])), 1);
  EXPECT_EQ(menu->remote_click(CQFrame_Eib_Control::widget_id(menu->m_item_logger)), 1);
  EXPECT_EQ(menu->remote_click(12345678), 0);
  EXPECT_EQ(m_main.pages.back(), 2);
}

TEST_F(PanelControlMenu, TileSizesOfBothStrips) {
  _eib_control c = MenuRecord(2, 3, 0, 200, 600);
  c.Param_Float[9] = 1;
  c.Param_Float[10] = 1;
  auto* vertical = Make<CQFrame_Eib_Control_Menu>(c);
  // Each arrow takes 100 of the 600 pixels, at the top and at the bottom, leaving 400 for the
  // strip. Tile geometries count from the start of the strip, so tile 2 lies at 0 although it
  // appears below the arrow.
  EXPECT_EQ(vertical->m_arrow_first->geometry(), QRect(0, 0, 200, 100));
  EXPECT_EQ(vertical->m_arrow_last->geometry(), QRect(0, 500, 200, 100));
  EXPECT_EQ(vertical->m_items[2]->geometry(), QRect(0, 0, 198, 199));
  EXPECT_EQ(vertical->m_items[3]->geometry(), QRect(0, 199, 198, 199));
  // y = 110 is 10 pixels below the first arrow and therefore on tile 2.
  Gesture(vertical, QPoint(50, 110), QPoint(), QPoint(50, 110));
  EXPECT_EQ(m_main.pages, (std::vector<int>{2}));

  _eib_control h = MenuRecord(2, 3, 1, 600, 100);
  h.Param_Float[0] = 1;
  h.Param_Float[9] = 1;
  EXPECT_EQ(Make<CQFrame_Eib_Control_Menu>(h)->m_items[2]->geometry(), QRect(0, 0, 199, 98));
  h.h = 50;
  EXPECT_EQ(Make<CQFrame_Eib_Control_Menu>(h)->m_items[2]->width(), 119);
  // Without a movable strip the tiles divide the control's length: 596 / 3 is 198.67, cut to 198,
  // so the second tile starts at x = 198.
  h.Param_Float[9] = 0;
  h.h = 100;
  EXPECT_EQ(Make<CQFrame_Eib_Control_Menu>(h)->m_items[3]->geometry(), QRect(198, 0, 198, 98))
      << "three tiles share 600 - 4 pixels";
  h.Param_Float[5] = 0;
  EXPECT_EQ(ShownPages(Make<CQFrame_Eib_Control_Menu>(h)).size(), 0u)
      << "no tile: no division by 0";
}

// A movable strip longer than the control, at the opening size in both
// orientations, preview and text tiles: the first tile is drawn to its
// full extent across the strip (its edge, not the page, on the middle of
// its last row or column) and beyond it the page shows, with no scroll bar
// or line drawn under it.
TEST_F(PanelControlMenu, AMovableStripDrawsItsTilesWholeWithNothingBeneath) {
  struct Case {
    int orientation;
    int text_tiles;
  };
  const Case cases[] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << k.orientation << " text tiles " << k.text_tiles);
    _eib_control c = MenuRecord(0, 8, k.orientation);
    c.Param_Float[0] = k.text_tiles;
    c.Param_Float[1] = 1;
    c.Param_Float[9] = 1;
    auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
    // Pending layout and show events have to run first, or the picture would catch the strip
    // before it has its final place.
    QApplication::processEvents();
    const QSize size = menu->size();
    ASSERT_EQ(size, QSize(420, 110));
    // Grabbed from the canvas rather than the navigator, so that the page shows through wherever
    // the navigator paints nothing.
    const QImage shot = m_canvas.grab(menu->geometry()).toImage();
    // The reference colour comes from a point 20 pixels beyond the control's lower right corner,
    // which must lie on bare canvas.
    const QColor page = m_canvas.grab(QRect(size.width() + 20, size.height() + 20, 1, 1))
                            .toImage()
                            .pixelColor(0, 0);
    CQFrame_Eib_Control_Menu_Item* tile = menu->m_items[0];
    // Clipped to the navigator, because a tile reaching past it would put the far edge outside the
    // picture.
    const QRect r = QRect(tile->mapTo(menu, QPoint(0, 0)), tile->size()) & menu->rect();
    const bool across_is_y = k.orientation == 1;
    // The strip runs along one axis; the tile's far edge lies across it.
    const int far_edge = across_is_y ? r.bottom() : r.right();
    const int extent = across_is_y ? size.height() : size.width();
    const int length = across_is_y ? r.width() : r.height();
    const int start = across_is_y ? r.left() : r.top();
    // Maps a position along and across the strip to x and y, so that the same loops serve both
    // orientations.
    auto at = [&](int along, int across) {
      return across_is_y ? shot.pixelColor(along, across) : shot.pixelColor(across, along);
    };
    int gaps = 0;
    // Samples the middle half of the edge: for a tile 200 pixels long starting at 0, positions 50
    // to 149, clear of the corners.
    for (int along = start + length / 4; along < start + 3 * length / 4; ++along) {
      if (ColorNear(at(along, far_edge), page, 8)) ++gaps;
    }
    EXPECT_EQ(gaps, 0) << "the tile's last line shows the page: the tile is cut short";
    int stray = 0;
    for (int across = far_edge + 1; across < extent; ++across) {
      for (int along = 0; along < (across_is_y ? size.width() : size.height()); ++along) {
        if (!ColorNear(at(along, across), page, 8)) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << "pixels beyond the tiles that are not the page's";
    // The next case builds its navigator at the same place on the canvas, so this one must be gone
    // before the next grab.
    delete menu;
  }
}

TEST_F(PanelControlMenu, ArrowsMoveTheStripAndTheStripCanBeDragged) {
  _eib_control c = MenuRecord(0, 8, 1, 400, 100);
  c.Param_Float[9] = 1;
  c.Param_Float[10] = 1;
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  QScrollBar* bar = menu->m_scroll_area->horizontalScrollBar();
  // The bar needs room for the arrow's step; with a shorter range its value would be clamped and
  // the comparison below would fail.
  ASSERT_GT(bar->maximum(), 300);
  // m_arrow_first raises the scroll value and m_arrow_last lowers it. The step is two tile
  // heights, even though this strip runs horizontally.
  Gesture(menu, Centre(menu, menu->m_arrow_first), QPoint(), Centre(menu, menu->m_arrow_first));
  EXPECT_EQ(bar->value(), 2 * menu->m_items[0]->height());
  Gesture(menu, Centre(menu, menu->m_arrow_last), QPoint(), Centre(menu, menu->m_arrow_last));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(m_main.pages.empty());
  // The strip follows the pointer: 40 pixels to the left raise the scroll value from 0 to 40.
  Gesture(menu, QPoint(200, 50), QPoint(-40, 0), QPoint(160, 50));
  EXPECT_EQ(bar->value(), 40);
  EXPECT_TRUE(m_main.pages.empty());
}

TEST_F(PanelControlMenu, OptionsCutThePageCountAndTheArrowsNeedAMovableStrip) {
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  _eib_control c = MenuRecord(30, 40, 1);
  c.Param_Float[10] = 1;
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  // The dialog's answer is queued beforehand, since show_options asks for it before it returns.
  m_prompt.push(1);
  menu->show_options();
  // The count is cut to 32 without regard to the first page, so the range still runs past the end
  // and two tiles show. The arrows are switched off because Param_Float[9] is 0.
  EXPECT_EQ(menu->m_eib_control.Param_Float[5], 32);
  EXPECT_EQ(menu->m_eib_control.Param_Float[10], 0);
  EXPECT_EQ(editor.widget_updates, 1);
  EXPECT_EQ(ShownPages(menu), (std::vector<int>{30, 31}));
  // The editor is a local object, so the global pointer to it has to be cleared before it goes out
  // of scope.
  SetPageEditor(nullptr);
}

TEST_F(PanelControlMenu, APasswordIsAskedAtTheFirstTapAndItsGraceTimeEnds) {
  _eib_control c = MenuRecord(2, 3, 1);
  CopyText(c.Password, sizeof(c.Password), "Geheim");
  auto* menu = Make<CQFrame_Eib_Control_Menu>(c);
  const QPoint three = Centre(menu, menu->m_items[3]);
  // The record holds "Geheim": the answer in capitals is accepted, so case does not matter.
  m_prompt.push_text("GEHEIM");
  Gesture(menu, three, QPoint(), three);
  EXPECT_TRUE(m_main.pages.empty()) << "the tap that asks switches nothing";
  Gesture(menu, three, QPoint(), three);
  EXPECT_EQ(m_main.pages, (std::vector<int>{3}));
  // Taken after the second tap, so that the difference below counts the third tap alone.
  const size_t asked = m_prompt.asked().size();
  // Calling the timer handler by hand lets the grace time run out without real waiting.
  for (int i = 0; i < PASSWORD_GRACE_TICKS; ++i) menu->on_timer();
  Gesture(menu, three, QPoint(), three);
  EXPECT_EQ(m_prompt.asked().size(), asked + 1)
      << "after the grace time the password is asked again";
  EXPECT_EQ(m_main.pages.size(), 1u);
}

}  // namespace
