/*
 * Runs the parameter dialog against a record whose fields are handed to the rows by reference, and
 * checks which of them have changed when it closes. Most tests queue a callback on m_prompt that
 * plays the installer while exec_dialog() runs, so it has to be pushed before that call;
 * expectations inside it see the open dialog, those after it the record. The first tests and the
 * slot test build the dialog themselves, while the other two reach it through a block, by
 * edit_param() or a double click.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cstring>

#include "logic/block_param_dialog.h"
#include "panel/logic/logic_test_support.h"
#include "panel/modal_driver.h"
#include "shell/base/keyboard.h"

namespace logic_widget_test {
namespace {

using ParamDialog = BlockTest;

TEST_F(ParamDialog, OkWritesOnlyWhatTheInstallerChanged) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND);
  rec.Zykl = 2.7;
  rec.ValueOutOn = 1.23;  // more decimals than the box shows
  rec.ValueOutOff = 4.56;
  rec.Param[0] = 0.0;
  rec.UseValueOutOff = 7;
  rec.TypLogic = 9;  // no item of the list
  CQFrame_Logic_GUI_Control_Param dlg(nullptr, &rec);
  dlg.add_value(0, "on", rec.ValueOutOn);
  dlg.add_value(1, "off", rec.ValueOutOff);
  dlg.add_check_value(0, "flag", rec.Param[0]);
  dlg.add_check(0, "use", rec.UseValueOutOff);
  QComboBox* list = dlg.add_choice(0, "Typ", rec.TypLogic);
  // The entries arrive only after the row was bound to TypLogic. Qt normally selects the first
  // entry put into an empty list, yet the value 9 has to show as no selection once the dialog is
  // open.
  list->addItems({"a", "b"});
  m_prompt.push_fn([&](QDialog* d) {
    EXPECT_EQ(dlg.zykl_box()->value(), 2);
    EXPECT_EQ(dlg.zykl_box()->suffix(), " s");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(dlg.check_box(0)->isChecked());
    EXPECT_FALSE(dlg.active_box()->isEnabled());
    EXPECT_TRUE(dlg.active_box()->isChecked());
    // Only slot 1 and the flag row are touched; the other rows keep what they showed on opening,
    // so OK has to leave their fields alone.
    dlg.number_box(1)->setValue(8.0);
    dlg.flag_box(0)->setChecked(true);
    ClickButton(d, "OK");
    return d->result();
  });
  EXPECT_EQ(dlg.exec_dialog(), 1);
  // Untouched fields keep their exact value, not the displayed one: 2.7 was shown as 2, and the
  // ticked box stood for 7. Writing the boxes back blindly would give 2 and 1.
  EXPECT_EQ(rec.Zykl, 2.7);
  EXPECT_EQ(rec.ValueOutOn, 1.23);
  EXPECT_EQ(rec.ValueOutOff, 8.0);
  // The flag row is bound to a floating-point parameter and stores a tick as 1.0.
  EXPECT_EQ(rec.Param[0], 1.0);
  EXPECT_EQ(rec.UseValueOutOff, 7);
  EXPECT_EQ(rec.TypLogic, 9);
  EXPECT_EQ(rec.Active, 1);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].title, "Parameter bearbeiten...");
}

TEST_F(ParamDialog, ChangedRowsAreStoredAsShown) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND);
  rec.Zykl = 40000.0;  // beyond the box: shown as 32000
  rec.TypLogic = 9;
  rec.UseValueOutOff = 1;
  CQFrame_Logic_GUI_Control_Param dlg(nullptr, &rec);
  QComboBox* list = dlg.add_choice(0, "Typ", rec.TypLogic);
  list->addItems({"a", "b"});
  dlg.add_check(0, "use", rec.UseValueOutOff);
  m_prompt.push_fn([&](QDialog* d) {
    EXPECT_EQ(dlg.zykl_box()->value(), PARAM_ZYKL_MAX);
    // Once a row is changed, its old value is gone: 40000 was shown as the maximum and becomes 5,
    // not 40000 or 32000.
    dlg.zykl_box()->setValue(5);
    list->setCurrentIndex(1);
    dlg.check_box(0)->setChecked(false);
    ClickButton(d, "OK");
    return d->result();
  });
  EXPECT_EQ(dlg.exec_dialog(), 1);
  EXPECT_EQ(rec.Zykl, 5.0);
  // A list row stores the index of the chosen entry, so "b" gives 1.
  EXPECT_EQ(rec.TypLogic, 1);
  EXPECT_EQ(rec.UseValueOutOff, 0);
}

TEST_F(ParamDialog, CancelLeavesTheRecordByteIdentical) {
  _logic_gui_control rec = Record(LOGIC_TYP_CMP_WIN);
  rec.Zykl = 3.5;
  for (int i = 0; i < LOGIC_PARAM_COUNT; ++i) rec.Param[i] = i * 1.25;
  const _logic_gui_control before = rec;
  auto* block = Make(rec);
  m_prompt.push_fn([](QDialog* d) {
    // Numbers, lists and the cycle are all given new values, so a cancel that still wrote one of
    // these rows back would show up in the comparison.
    for (auto* box : d->findChildren<CQDoubleSpinBox*>()) box->setValue(77.0);
    for (auto* list : d->findChildren<QComboBox*>()) list->setCurrentIndex(0);
    d->findChild<QSpinBox*>()->setValue(9);
    ClickButton(d, "Abbrechen");
    return d->result();
  });
  // The snapshot is taken from the block and not from rec, so that only changes made by the dialog
  // count, not any made while the block was built.
  const _logic_gui_control shown = block->m_control;
  block->edit_param();
  EXPECT_EQ(std::memcmp(&shown, &block->m_control, sizeof(shown)), 0);
  // Param[3] was set to 3 * 1.25 = 3.75 and must have survived both the building of the block and
  // the cancelled dialog.
  EXPECT_EQ(block->m_control.Param[3], before.Param[3]);
}

TEST_F(ParamDialog, RowSlotsAreLimitedAndTheLaterRowOfASlotCounts) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND);
  rec.Param[0] = 1.0;
  rec.Param[1] = 2.0;
  CQFrame_Logic_GUI_Control_Param dlg(nullptr, &rec);
  // An index past the last slot adds no row and returns null: 16 is refused for value, flag and
  // check rows, 2 already for lists.
  EXPECT_EQ(dlg.add_value(16, "x", rec.Param[2]), nullptr);
  EXPECT_EQ(dlg.add_check_value(16, "x", rec.Param[2]), nullptr);
  EXPECT_EQ(dlg.add_check(16, "x", rec.TypLogic), nullptr);
  EXPECT_EQ(dlg.add_choice(2, "x", rec.TypLogic), nullptr);
  QLabel* label = nullptr;
  CQDoubleSpinBox* first = dlg.add_value(0, "first", rec.Param[0], &label);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "first");
  EXPECT_TRUE(first->m_no_keyboard);
  EXPECT_EQ(first->decimals(), 1);
  // Slot 0 is used a second time, for another field. Both boxes stay usable and show their own
  // value, but the slot now belongs to the later row, so the 10.0 entered in the first is dropped
  // on OK.
  CQDoubleSpinBox* second = dlg.add_value(0, "second", rec.Param[1]);
  m_prompt.push_fn([&](QDialog* d) {
    EXPECT_EQ(first->value(), 1.0);
    EXPECT_EQ(second->value(), 2.0);
    first->setValue(10.0);
    second->setValue(20.0);
    ClickButton(d, "OK");
    return d->result();
  });
  dlg.exec_dialog();
  EXPECT_EQ(rec.Param[0], 1.0);
  EXPECT_EQ(rec.Param[1], 20.0);
}

// The dialog's own modal loop: a double click opens it, the installer picks
// an entry and presses OK.
TEST_F(ParamDialog, RealModalLoopEditsTheBlock) {
  SetPrompt(nullptr);  // the toolkit's modal loop
  auto* block = Make(Record(LOGIC_TYP_TRIGGER));
  // The driver has to exist before the event is sent, because sendEvent() returns only after the
  // handlers have run, and so after the modal dialog has closed.
  ModalDriver driver({ModalDriver::On<QDialog>([](QDialog* d) {
    d->findChild<QComboBox*>()->setCurrentIndex(3);
    ModalDriver::Click(d, "OK");
  })});
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(20, 20), block->mapToGlobal(QPoint(20, 20)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(block, &dbl);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(block->m_control.TypLogic, 3);
}

}  // namespace
}  // namespace logic_widget_test
