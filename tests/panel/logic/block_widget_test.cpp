/*
 * Checks the behaviour of a block as a widget on the canvas: placement, dragging, resizing, keys,
 * selection and title bar. Most tests build a block from a record, send it mouse or key events and
 * then look at both the widget's geometry and m_control, the record behind it, since the two have
 * to stay in step. Signals are counted by spies that are connected before the events are sent. The
 * title bar is checked by painting it into an image after the record was changed.
 */
#include <QImage>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "panel/logic/logic_test_support.h"

namespace logic_widget_test {
namespace {

using BlockWidget = BlockTest;

TEST_F(BlockWidget, RecordIsPulledInsideTheCanvasAndStored) {
  auto* left = Make(Record(LOGIC_TYP_AND, -50, 30));
  EXPECT_EQ(left->pos(), QPoint(0, 30));
  EXPECT_EQ(left->m_control.X, 0);
  auto* right = Make(Record(LOGIC_TYP_AND, 790, 700));
  // At least 40 pixels stay on the canvas each way: 790 is pulled back to 800 - 40 = 760, and 700
  // to 600 - 40 = 560.
  EXPECT_EQ(right->pos(), QPoint(CANVAS_W - 40, CANVAS_H - 40));
  EXPECT_EQ(right->m_control.X, 760);
  EXPECT_EQ(right->m_control.Y, 560);
  EXPECT_TRUE(right->isVisible());
  EXPECT_EQ(right->top()->toolTip(), "Seite: 0, ID: 0");
}

TEST_F(BlockWidget, MouseDragHasADeadZoneAndSnapsToFour) {
  auto* block = Make(Record(LOGIC_TYP_AND, 100, 100));
  const QPoint grip(50, 50);
  Press(block, grip);
  Drag(block, grip + QPoint(3, 3));
  EXPECT_EQ(block->pos(), QPoint(100, 100));
  Drag(block, grip + QPoint(4, 0));
  EXPECT_EQ(block->pos(), QPoint(104, 100));
  // The dead zone stays at the press point: 3 further pixels move on.
  Drag(block, grip + QPoint(4, 7));
  // The offset from the grip is (4, 7) on a block now at (104, 100): 104 + 4 = 108, while 100 + 7
  // = 107 is rounded down to 104, not to the nearer 108.
  EXPECT_EQ(block->pos(), QPoint(108, 104));  // block coordinates moved with the block
  Release(block, grip);
  EXPECT_EQ(block->m_control.X, block->x());
  EXPECT_EQ(block->m_control.Y, block->y());

  // Snapped to multiples of 4 from an odd start; never left of 0.
  auto* odd = Make(Record(LOGIC_TYP_AND, 3, 3));
  Press(odd, grip);
  // x: 3 - 6 = -3 is held at 0. y: 3 + 5 = 8 is already a multiple of 4.
  Drag(odd, grip + QPoint(-6, 5));
  EXPECT_EQ(odd->pos(), QPoint(0, 8));
  Release(odd, grip);
}

TEST_F(BlockWidget, BottomRightCornerResizesEvenWhenNotSelected) {
  auto* block = Make(Record(LOGIC_TYP_AND, 100, 100));
  ASSERT_FALSE(block->is_selected());
  const QSize before = block->size();
  Press(block, QPoint(before.width() - 5, before.height() - 5));
  // The new size is the pointer position plus 10, not the distance travelled: from width - 5 to
  // width + 10 the pointer moves 15 pixels, yet the block grows by 20.
  Drag(block, QPoint(before.width() - 10 + 20, before.height() - 10 + 30));
  EXPECT_EQ(block->size(), before + QSize(20, 30));
  EXPECT_EQ(block->m_control.W, before.width() + 20);
  EXPECT_EQ(block->m_control.H, before.height() + 30);
  EXPECT_EQ(block->pos(), QPoint(100, 100));
  Release(block, QPoint(0, 0));
}

TEST_F(BlockWidget, KeysMoveByOnePixelAndReachTheEditor) {
  auto* block = Make(Record(LOGIC_TYP_AND, 0, 10));
  QSignalSpy copy(block, &CQFrame_Logic_GUI_Control::signal_copy);
  QSignalSpy cut(block, &CQFrame_Logic_GUI_Control::signal_cut);
  QSignalSpy paste(block, &CQFrame_Logic_GUI_Control::signal_paste);
  QSignalSpy del(block, &CQFrame_Logic_GUI_Control::signal_delete);
  QTest::keyClick(block, Qt::Key_Left);
  EXPECT_EQ(block->pos(), QPoint(0, 10));
  QTest::keyClick(block, Qt::Key_Right);
  QTest::keyClick(block, Qt::Key_Up);
  // Keys are not snapped to 4 as the mouse is, so they allow fine placement; the Left key before
  // had no effect because x was already 0.
  EXPECT_EQ(block->pos(), QPoint(1, 9));
  EXPECT_EQ(block->m_control.X, 1);
  EXPECT_EQ(block->m_control.Y, 9);
  // An additional Shift keeps Ctrl+C from copying, whereas Delete further down works with Shift
  // held.
  QTest::keyClick(block, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(copy.size(), 0);
  QTest::keyClick(block, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(block, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(block, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(block, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(copy.size(), 1);
  EXPECT_EQ(cut.size(), 1);
  EXPECT_EQ(paste.size(), 1);
  EXPECT_EQ(del.size(), 1);
}

TEST_F(BlockWidget, RightClickSelectsAndOpensTheDialogOfItsType) {
  // A bare block has no dialog: selected, nothing asked.
  auto* bare = new CQFrame_Logic_GUI_Control(m_canvas.get());
  bare->set_logic_control(Record(LOGIC_TYP_COMMENT));
  QSignalSpy selected(bare, &CQFrame_Logic_GUI_Control::signal_selected);
  Press(bare, QPoint(20, 20), Qt::RightButton);
  Release(bare, QPoint(20, 20), Qt::RightButton);
  ASSERT_EQ(selected.size(), 1);
  // The second signal argument is true here, for a selection made by the user's click.
  EXPECT_TRUE(selected[0][1].toBool());
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_FALSE(bare->top()->isVisible());  // comment blocks have no title bar

  // Comes from Make and so has the class of its type, whose dialog the right click opens; the bare
  // base class above asked nothing.
  auto* gate = Make(Record(LOGIC_TYP_OR));
  Press(gate, QPoint(20, 20), Qt::RightButton);
  Release(gate, QPoint(20, 20), Qt::RightButton);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Dialog);
  EXPECT_TRUE(gate->top()->isVisible());
}

TEST_F(BlockWidget, HandlesShowTheSelection) {
  auto* block = Make(Record(LOGIC_TYP_AND));
  block->set_handles_visible(true);
  EXPECT_TRUE(block->is_selected());
  block->set_handles_visible(false);
  EXPECT_FALSE(block->is_selected());
}

TEST(BlockTitle, LabelsByTypeAndVariant) {
  struct Case {
    int typ, typ_logic;
    const char* label;
  };
  // A variant without a name is handled by type: counter 11 gives a visible placeholder, while
  // timer 4 and math -1 give an empty text. Type numbers without a block give "UNKNOWN".
  const Case cases[] = {
      {LOGIC_TYP_AND_4, 0, "UND 4E"},
      {LOGIC_TYP_ASSIGN_1N_57, 0, "ZUW.1=N/2"},
      {LOGIC_TYP_COUNTER, 10, "ZAEHL_LEIST_EL"},
      {LOGIC_TYP_COUNTER, 11, "ZAEHL_???"},
      {LOGIC_TYP_TIMER, 4, ""},
      {LOGIC_TYP_TIMER, 2, "T_PULS"},
      {LOGIC_TYP_CMP_0, 2, "E1> E2"},
      {LOGIC_TYP_MATH, -1, ""},
      {LOGIC_TYP_BLINK_EINFACH, 0, "TAKT"},
      {60, 0, "UNKNOWN"},
      {77, 0, "UNKNOWN"},
      {LOGIC_TYP_SZENE, 0, "SZENE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(block_type_label(c.typ, c.typ_logic), c.label) << c.typ << "/" << c.typ_logic;
}

TEST_F(BlockWidget, TitleShowsNumberStateAndAlarmColour) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND_4);
  rec.ID = 12;
  auto* block = Make(rec);
  auto* top = block->top();
  // grab() paints the bar at once, without waiting for the event loop. It comes before the label
  // check because painting composes the label.
  QImage image = top->grab().toImage();
  EXPECT_EQ(top->label(), "UND 4E(ID:12)");
  EXPECT_EQ(block_state_text(block->m_control), "SP:0 AKT:1 ");
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::cyan));

  // Written straight into the record with no call to the widget: the next paint has to pick up the
  // change by itself.
  block->m_control.Active = 0;
  image = top->grab().toImage();
  EXPECT_EQ(block_state_text(block->m_control), "SP:0 AKT:0 ");
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(top->label(), "UND 4E(ID:12)");  // composed afresh, not grown

  // Active goes back to 1 so that the red below can only come from the lock.
  block->m_control.Active = 1;
  block->m_control.LockValue = 1.0;
  image = top->grab().toImage();
  EXPECT_EQ(block_state_text(block->m_control), "SP:1 AKT:1 ");
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
}

}  // namespace
}  // namespace logic_widget_test
