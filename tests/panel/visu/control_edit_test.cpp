// Control base in edit mode: selection, dragging, arrow keys, handles,
// geometry limits, undo entries and the tab-order field.
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest/QTest>

#include "visu/qframe_eib_control_resize.h"
#include "visu_test_support.h"

namespace {

class VisuControlEdit : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    g_config.EditMode = 1;
    SetPageEditor(&m_editor);
  }

  // An edit-mode control, not selected, with an empty undo list.
  TestControl* MakeEditControl(const _eib_control& record) {
    TestControl* control = MakeControl(record);
    // MakeControl leaves an edit-mode control with its handles showing, as EditModeParts checks.
    // Without this call the first press would find the control selected and emit no signal.
    control->set_selected(false);
    // Applying the record has already added one entry, so the list is emptied to let tests count
    // only what their own events record.
    m_editor.list.clear();
    return control;
  }

  // Positions are relative to the widget as it stands now. Once a drag has moved the widget, the
  // same position means another point on the page. sendEvent returns after the event is handled,
  // so results can be checked on the next line.
  static void Send(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                   Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(widget, &event);
  }
  static void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The button is passed twice, as the cause of the event and as the state of the held buttons.
    Send(w, QEvent::MouseButtonPress, pos, button, button, mods);
  }
  static void Move(QWidget* w, QPoint pos) {
    // A move has no causing button; the left one is reported as held, which is what makes this a
    // drag.
    Send(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
  }
  static void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    // The held state is the one after the event, hence no button.
    Send(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
  }

  // Oldest entry first, so a drag reads as the geometry before it, then the one after it.
  std::vector<QRect> UndoGeometries() const {
    std::vector<QRect> out;
    for (const _control_undo_entry& e : m_editor.list.entries()) {
      out.emplace_back(e.x, e.y, e.width, e.height);
    }
    return out;
  }

  // A new fixture is built for each test, so the undo list and the counters start empty.
  FakeEditor m_editor;
};

TEST_F(VisuControlEdit, EditModeParts) {
  TestControl* control = MakeControl(Record(0, 30, 40, 100, 50));
  ASSERT_NE(control->m_move_handle, nullptr);
  ASSERT_NE(control->m_size_handle, nullptr);
  ASSERT_NE(control->m_taborder_spinbox, nullptr);
  EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
  // Applying the record recorded its geometry.
  ASSERT_EQ(m_editor.list.count(), 1);
  EXPECT_EQ(UndoGeometries()[0], QRect(30, 40, 100, 50));

  CQFrame_Eib_Control_Resize* move = control->m_move_handle;
  CQFrame_Eib_Control_Resize* size = control->m_size_handle;
  // The handles are children of the page, not of the control, so their positions are page
  // coordinates and they can lie outside the control.
  EXPECT_EQ(move->parentWidget(), &m_canvas);
  EXPECT_EQ(move->size(), QSize(8, 8));
  // The 8 x 8 handle ends at the control's top-left corner: 30 - 8 = 22 and 40 - 8 = 32.
  EXPECT_EQ(move->pos(), QPoint(22, 32));
  // It starts at the bottom-right corner: 30 + 100 = 130 and 40 + 50 = 90.
  EXPECT_EQ(size->pos(), QPoint(130, 90));
  EXPECT_EQ(move->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(size->cursor().shape(), Qt::CrossCursor);
  // Compared as exact text, so even the trailing space counts.
  EXPECT_EQ(move->styleSheet(), "border: 1px solid white; background: rgb(0, 0, 0); ");
  EXPECT_TRUE(move->isVisible());

  control->set_selected(false);
  EXPECT_FALSE(move->isVisible());
  EXPECT_FALSE(size->isVisible());
  control->set_selected(true);
  EXPECT_TRUE(size->isVisible());

  // Deleting the control deletes its handles.
  QPointer<CQFrame_Eib_Control_Resize> guard(move);
  // Qt deletes only a widget's own children, and the handles belong to the page, so the control
  // has to delete them itself.
  delete control;
  EXPECT_TRUE(guard.isNull());
}

TEST_F(VisuControlEdit, PressAndReleaseSelectAndRecordTheGeometryOnce) {
  TestControl* control = MakeEditControl(Record(0, 30, 40, 100, 50));
  QSignalSpy selected(control, &CQFrame_Eib_Control::signal_selected);
  QSignalSpy multi(control, &CQFrame_Eib_Control::signal_selected_multi);
  Press(control, QPoint(10, 10));
  Release(control, QPoint(10, 10));
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(multi.count(), 0);
  // Press and release both record; an unchanged geometry is kept once.
  EXPECT_EQ(UndoGeometries(), (std::vector<QRect>{QRect(30, 40, 100, 50)}));
  // The click that selected the control only selected it; once selected, a
  // click is the control's own.
  EXPECT_EQ(control->clicks, 0);
  // Selected by hand, so the second press emits no further signal_selected and the count below
  // stays at 1.
  control->set_selected(true);
  Press(control, QPoint(10, 10));
  Release(control, QPoint(10, 10));
  EXPECT_EQ(control->clicks, 1);
  EXPECT_EQ(selected.count(), 1);
  // The number in the tooltip is the entry count, still 1 after two clicks at the same geometry.
  EXPECT_EQ(m_editor.tooltip, QString::fromUtf8("Rückgängig (Strg+Z) 1"));
  EXPECT_TRUE(m_editor.undo_enabled);
  EXPECT_FALSE(control->m_dragging);
}

TEST_F(VisuControlEdit, SelectionSignalsByModifiers) {
  struct Case {
    Qt::KeyboardModifiers mods;
    // True for exactly one of Ctrl and Shift. Both together, Alt, or no key give the plain
    // selection signal.
    bool multi;
  } const cases[] = {
      {Qt::NoModifier, false},   {Qt::ControlModifier, true},
      {Qt::ShiftModifier, true}, {Qt::ControlModifier | Qt::ShiftModifier, false},
      {Qt::AltModifier, false},
  };
  for (const Case& c : cases) {
    // A new control for each case, because a selected one would emit nothing.
    TestControl* control = MakeEditControl(Record(0));
    QSignalSpy selected(control, &CQFrame_Eib_Control::signal_selected);
    QSignalSpy multi(control, &CQFrame_Eib_Control::signal_selected_multi);
    Press(control, QPoint(5, 5), Qt::LeftButton, c.mods);
    EXPECT_EQ(multi.count(), c.multi ? 1 : 0) << int(c.mods);
    EXPECT_EQ(selected.count(), c.multi ? 0 : 1) << int(c.mods);
    Release(control, QPoint(5, 5));
    delete control;
  }
  // A selected control emits nothing; a right press selects without undo.
  TestControl* control = MakeEditControl(Record(0));
  QSignalSpy selected(control, &CQFrame_Eib_Control::signal_selected);
  Press(control, QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(m_editor.list.count(), 0);
  control->set_selected(true);
  Press(control, QPoint(5, 5));
  EXPECT_EQ(selected.count(), 1);
}

TEST_F(VisuControlEdit, DragStopsAtThePageEdge) {
  TestControl* control = MakeEditControl(Record(0, 5, 50, 100, 50));
  control->set_selected(true);
  QSignalSpy moved(control, &CQFrame_Eib_Control::signal_move);
  // The press point is the reference for the drag; the moves below are measured against (10, 10).
  Press(control, QPoint(10, 10));
  Move(control, QPoint(30, 14));  // +20, +4
  EXPECT_EQ(control->pos(), QPoint(25, 54));
  // The position is relative to the control at (25, 54): -40 - 10 = -50 would give x = -25, which
  // is held at 0.
  Move(control, QPoint(-40, 10));  // far beyond the left edge
  EXPECT_EQ(control->pos(), QPoint(0, 54));
  Release(control, QPoint(-40, 10));
  ASSERT_EQ(moved.count(), 2);
  // Arguments 1 and 2 of the signal are the x and y shift.
  EXPECT_EQ(moved[0][1].toInt(), 20);
  EXPECT_EQ(moved[0][2].toInt(), 4);
  // The control itself still goes from 25 to 0, but the step that hits the edge is reported as 0.
  EXPECT_EQ(moved[1][1].toInt(), 0);  // the others stop as well
  EXPECT_EQ(moved[1][2].toInt(), 0);
  // The record must follow the widget.
  EXPECT_EQ(control->m_eib_control.x, 0);
  EXPECT_EQ(control->m_eib_control.y, 54);
  // One entry before and one after the drag.
  EXPECT_EQ(UndoGeometries(), (std::vector<QRect>{QRect(5, 50, 100, 50), QRect(0, 54, 100, 50)}));
}

TEST_F(VisuControlEdit, ArrowKeys) {
  TestControl* control = MakeEditControl(Record(0, 0, 0, 40, 40));
  control->set_selected(true);
  QSignalSpy moved(control, &CQFrame_Eib_Control::signal_move);
  // Only key releases are sent, so it is the release that moves the control. At (0, 0) Left and Up
  // are blocked and emit no signal.
  QTest::keyRelease(control, Qt::Key_Left);
  QTest::keyRelease(control, Qt::Key_Up);
  EXPECT_EQ(moved.count(), 0);
  EXPECT_EQ(control->pos(), QPoint(0, 0));
  QTest::keyRelease(control, Qt::Key_Right);
  QTest::keyRelease(control, Qt::Key_Down);
  QTest::keyRelease(control, Qt::Key_Down);
  QTest::keyRelease(control, Qt::Key_Left);
  // Right and Left cancel out, two Downs add 2.
  EXPECT_EQ(control->pos(), QPoint(0, 2));
  EXPECT_EQ(control->m_eib_control.y, 2);
  ASSERT_EQ(moved.count(), 4);
  // The last step was Left, one pixel.
  EXPECT_EQ(moved[3][1].toInt(), -1);
  EXPECT_EQ(m_editor.list.count(), 0);  // arrows record nothing

  g_controls_locked = true;
  QTest::keyRelease(control, Qt::Key_Right);
  EXPECT_EQ(control->pos(), QPoint(0, 2));
  // Unlocked again before deselecting, so that only the missing selection can stop the next key.
  g_controls_locked = false;
  control->set_selected(false);
  QTest::keyRelease(control, Qt::Key_Right);
  EXPECT_EQ(control->pos(), QPoint(0, 2));
}

TEST_F(VisuControlEdit, GeometryLimitsAndLock) {
  TestControl* control = MakeEditControl(Record(0));
  // Negative positions are raised to 0, and a width of 1 and a height of 0 to the minimum of 2.
  control->set_control_geometry(-5, -6, 1, 0);
  EXPECT_EQ(control->geometry(), QRect(0, 0, 2, 2));
  EXPECT_EQ(control->m_eib_control.w, 2);
  EXPECT_EQ(m_editor.list.count(), 1);
  // The field keeps 25 x 20 even on a 2 x 2 control.
  EXPECT_EQ(control->m_taborder_spinbox->geometry(), QRect(0, 0, 25, 20));

  g_controls_locked = true;
  control->set_control_geometry(50, 50, 80, 80);
  EXPECT_EQ(control->geometry(), QRect(0, 0, 2, 2));
  EXPECT_EQ(m_editor.list.count(), 1);
  // A press still selects, a drag moves nothing.
  QSignalSpy selected(control, &CQFrame_Eib_Control::signal_selected);
  Press(control, QPoint(1, 1));
  EXPECT_EQ(selected.count(), 1);
  control->set_selected(true);
  Move(control, QPoint(30, 30));
  EXPECT_EQ(control->pos(), QPoint(0, 0));
}

TEST_F(VisuControlEdit, UndoListKeepsTheNewestThousand) {
  TestControl* control = MakeEditControl(Record(0));
  // Each x differs from the one before, so no entry is dropped as unchanged. The 1001st pushes out
  // the oldest, x = 0, and leaves 1 to 1000.
  for (int i = 0; i < 1001; ++i) control->set_control_geometry(i, 0, 10, 10);
  EXPECT_EQ(m_editor.list.count(), 1000);
  EXPECT_EQ(m_editor.list.entries().front().x, 1);
  EXPECT_EQ(m_editor.list.entries().back().x, 1000);
  EXPECT_EQ(m_editor.tooltip, QString::fromUtf8("Rückgängig (Strg+Z) 1000"));

  // Suspended recording and run-mode controls record nothing; entries of
  // deleted controls read as null.
  m_editor.list.suspended = true;
  control->set_control_geometry(5, 5, 10, 10);
  m_editor.list.suspended = false;
  EXPECT_EQ(m_editor.list.count(), 1000);
  // The entry outlives its control, so code that reads the list has to test the pointer for null.
  delete control;
  EXPECT_TRUE(m_editor.list.entries().back().control.isNull());

  g_config.EditMode = 0;
  // The list still holds 1000 entries; emptied, any recording by the run-mode control would show.
  m_editor.list.clear();
  TestControl* run = MakeControl(Record(0));
  run->set_control_geometry(1, 1, 20, 20);
  EXPECT_EQ(m_editor.list.count(), 0);
}

TEST_F(VisuControlEdit, SizeHandleKeepsEightByEight) {
  TestControl* control = MakeEditControl(Record(0, 100, 100, 60, 40));
  CQFrame_Eib_Control_Resize* handle = control->m_size_handle;
  ASSERT_EQ(handle->pos(), QPoint(160, 140));
  Press(handle, QPoint(2, 2));
  EXPECT_TRUE(handle->resizing);
  // Dragged into the control's top-left corner.
  Move(handle, QPoint(-58, -38));
  // A further pull up and left, past the corner; the size stops at 8 x 8 and the control's
  // position does not change.
  Move(handle, QPoint(-1, -1));
  EXPECT_EQ(control->geometry(), QRect(100, 100, 8, 8));
  Release(handle, QPoint(0, 0));
  EXPECT_FALSE(handle->resizing);
  // On release the handle returns to the corner of the final size, 100 + 8 = 108.
  EXPECT_EQ(handle->pos(), QPoint(108, 108));
  // The press records the old geometry and the release the new one; the steps between add nothing.
  EXPECT_EQ(UndoGeometries(), (std::vector<QRect>{QRect(100, 100, 60, 40), QRect(100, 100, 8, 8)}));
  EXPECT_EQ(m_editor.widget_updates, 2);
}

TEST_F(VisuControlEdit, SizeHandleGrowsTheControl) {
  TestControl* control = MakeEditControl(Record(0, 10, 10, 50, 50));
  CQFrame_Eib_Control_Resize* handle = control->m_size_handle;
  Press(handle, QPoint(0, 0));
  Move(handle, QPoint(30, 20));  // handle to (90, 80); size from before the move
  Move(handle, QPoint(0, 0));
  Release(handle, QPoint(0, 0));
  // Measured from the control's corner to the handle: 90 - 10 = 80 and 80 - 10 = 70.
  EXPECT_EQ(control->geometry(), QRect(10, 10, 80, 70));
}

// A touch that jumps to its place in one move and lifts there resizes the
// control to that place, and the handle stays where it was left.
TEST_F(VisuControlEdit, SizeHandleFollowsASingleMove) {
  TestControl* control = MakeEditControl(Record(0, 10, 10, 50, 50));
  CQFrame_Eib_Control_Resize* handle = control->m_size_handle;
  Press(handle, QPoint(0, 0));
  Move(handle, QPoint(40, 25));
  // No second move follows, so the release has to bring the control to the handle's last place.
  Release(handle, QPoint(0, 0));
  // The handle went from (60, 60) to (100, 85), which gives 100 - 10 = 90 and 85 - 10 = 75.
  EXPECT_EQ(control->geometry(), QRect(10, 10, 90, 75));
  EXPECT_EQ(handle->pos(), QPoint(100, 85));
  EXPECT_EQ(UndoGeometries(), (std::vector<QRect>{QRect(10, 10, 50, 50), QRect(10, 10, 90, 75)}));
}

TEST_F(VisuControlEdit, MoveHandleMovesTheControl) {
  TestControl* control = MakeEditControl(Record(0, 50, 50, 30, 30));
  CQFrame_Eib_Control_Resize* handle = control->m_move_handle;
  ASSERT_EQ(handle->pos(), QPoint(42, 42));
  Press(handle, QPoint(0, 0));
  Move(handle, QPoint(10, 20));
  // The release point adds no shift of its own; otherwise the control would end at (70, 90).
  Release(handle, QPoint(10, 20));
  // The handle is at (52, 62) after the move, and the control lies 8 pixels further right and
  // down.
  EXPECT_EQ(control->geometry(), QRect(60, 70, 30, 30));
  EXPECT_EQ(m_editor.list.count(), 2);
}

TEST_F(VisuControlEdit, HandlesOfHiddenAndGroupedControls) {
  _eib_control record = Record(0, 10, 10, 50, 50);
  record.Hidden = 1;
  TestControl* hidden = MakeEditControl(record);
  hidden->update_hidden();
  ASSERT_FALSE(hidden->isVisible());
  // Pressing a handle shows a hidden control for the length of the drag; the release hides it
  // again.
  Press(hidden->m_size_handle, QPoint(0, 0));
  EXPECT_TRUE(hidden->isVisible());
  Move(hidden->m_size_handle, QPoint(10, 10));
  Release(hidden->m_size_handle, QPoint(10, 10));
  EXPECT_FALSE(hidden->isVisible());

  _eib_control grouped = Record(0, 10, 10, 50, 50);
  grouped.Id_Group = 3;
  TestControl* control = MakeEditControl(grouped);
  Press(control->m_size_handle, QPoint(0, 0));
  Move(control->m_size_handle, QPoint(30, 30));
  Move(control->m_size_handle, QPoint(30, 30));
  Release(control->m_size_handle, QPoint(30, 30));
  // A control with a group id keeps its size, and no undo entry is made for a drag without effect.
  EXPECT_EQ(control->geometry(), QRect(10, 10, 50, 50));
  EXPECT_EQ(m_editor.list.count(), 0);

  g_controls_locked = true;
  TestControl* locked = MakeEditControl(Record(0, 10, 10, 50, 50));
  Press(locked->m_move_handle, QPoint(0, 0));
  // The lock is checked at the press, so a drag does not even begin.
  EXPECT_FALSE(locked->m_move_handle->moving);
}

TEST_F(VisuControlEdit, RightClickOpensOptions) {
  TestControl* control = MakeEditControl(Record(0));
  Press(control, QPoint(3, 3), Qt::RightButton);
  Release(control, QPoint(3, 3), Qt::RightButton);
  // One right click opens the options once, enters them once in the editor and is not passed on as
  // a click.
  EXPECT_EQ(control->options, 1);
  EXPECT_EQ(m_editor.options_entries, 1);
  EXPECT_EQ(control->clicks, 0);

  // A disabled control takes the press without acting on it.
  control->set_control_enabled(false);
  Press(control, QPoint(3, 3), Qt::RightButton);
  Release(control, QPoint(3, 3), Qt::RightButton);
  EXPECT_EQ(control->options, 1);
}

TEST_F(VisuControlEdit, TabOrderField) {
  TestControl* control = MakeEditControl(Record(0));
  QSpinBox* box = control->m_taborder_spinbox;
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->maximum(), 32000);
  EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_EQ(box->styleSheet(),
            "background: rgb(255, 255, 255); color: rgb(0, 0, 0); font-family: \"Arial\"; "
            "font-size: 8pt; font-weight: 0; ");
  control->m_number = 7;
  // Showing the field loads the current number into it.
  control->show_tab_order(true);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->value(), 7);
  // A changed value is written to the control at once, without a separate confirmation.
  box->setValue(12);
  EXPECT_EQ(control->m_number, 12);
  control->show_tab_order(false);
  EXPECT_FALSE(box->isVisible());
}

// Adds nothing to the base, so its test runs without the edit mode and the editor set up above.
class VisuControlRun : public VisuTest {};

TEST_F(VisuControlRun, PressAndClickInRunMode) {
  TestControl* control = MakeControl(Record(1));
  QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(control->presses, 1);
  EXPECT_EQ(control->clicks, 1);

  // The right button calls edit_control, which does nothing in run mode.
  QTest::mouseClick(control, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(control->options, 0);

  // While a password keyboard is open no release clicks.
  g_password_entry_open = true;
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(control->clicks, 1);
  // One from the first left press and one from this one; the password keyboard holds back the
  // click, not the press, and the right button is not counted.
  EXPECT_EQ(control->presses, 2);
}

}  // namespace
