// The telegram list: labels, the bounded list of changes, switch rows,
// "CLR" and the single-line form.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "controls/control_eiblog.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "shell/base/qtable.h"
#include "test_support/wait.h"

namespace {

// Sends telegrams for 1/2/3 to the telegram list and checks its labels, its rows and the window
// that holds the table. Row 0 is the newest entry, column 2 the value and column 3 the address
// pair. The window is built only on demand: list_window() creates it, while m_dlg stays null until
// then. A test that reads m_dlg directly must therefore have opened the window first.
class PanelControlEibLog : public ControlTest {
 protected:
  // The type picks the kind of row: 1 gives EIN/AUS rows, 9 gives numbers. With the default factor
  // and offset the value is listed as sent.
  CQFrame_Eib_Control_EIBLOG* List(uint8_t eis, double factor = 1, double offset = 0) {
    _eib_control c = Record(8, 10, 20, 200, 60);
    CopyText(c.Caption, sizeof(c.Caption), "Zaehler");
    c.Factor = factor;
    c.Offset = offset;
    SetUnit(c, 0, "meter", eis, 1, 2, 3);
    return Make<CQFrame_Eib_Control_EIBLOG>(c);
  }
  // Reading the table builds the window as a side effect, so a test about a window not yet built
  // must not call this before it has checked m_dlg.
  static CQTable* Table(CQFrame_Eib_Control_EIBLOG* list) { return list->list_window()->m_table; }
};

TEST_F(PanelControlEibLog, FactoryBuildsItForType8) {
  // The control is deleted at the end of the test, ahead of the canvas; a QWidget leaves its
  // parent when destroyed, so the canvas does not delete it again.
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(8, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_EIBLOG*>(control.get()), nullptr);
}

TEST_F(PanelControlEibLog, KeepsTheNewest32ChangesAndSkipsRepeats) {
  auto* list = List(9);
  // Values 0 to 32 are 33 changes, one more than the list holds. The 0 drops out, which leaves
  // 32.0 in row 0 and 1.0 in row 31.
  for (int i = 0; i < 33; ++i)
    EXPECT_EQ(list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, i)), 1);
  ASSERT_EQ(Table(list)->numRows(), 32);
  EXPECT_EQ(Table(list)->text(0, 2), "32.0");
  EXPECT_EQ(Table(list)->text(31, 2), "1.0") << "the oldest value is gone";
  EXPECT_EQ(Table(list)->text(0, 3), "1.1.250->1/2/3");
  // This repeats the last value, so no row is added and none is pushed out.
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 32));
  EXPECT_EQ(Table(list)->numRows(), 32);
  EXPECT_EQ(Table(list)->text(0, 2), "32.0");
  EXPECT_EQ(list->m_label_value->text(), "32.0");
  EXPECT_EQ(list->m_label_caption->text(), "Zaehler");
  EXPECT_EQ(list->list_window()->windowTitle(), "Zaehler");
  EXPECT_EQ(list->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 9, 77)), 0);
  EXPECT_EQ(list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 4, 9, 77)), 0);
  EXPECT_EQ(Table(list)->text(0, 2), "32.0") << "a read or a foreign address is not listed";
}

TEST_F(PanelControlEibLog, SwitchRowsReadEinGreenAndAusRed) {
  auto* list = List(1);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  // The label keeps the number form even for a switch; only the rows in the table read EIN or AUS.
  EXPECT_EQ(list->m_label_value->text(), "1.0");
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_EQ(list->m_label_value->text(), "0.0");
  ASSERT_EQ(Table(list)->numRows(), 2);
  EXPECT_EQ(Table(list)->text(0, 2), "AUS");
  EXPECT_EQ(Table(list)->cellColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(Table(list)->text(1, 2), "EIN");
  EXPECT_EQ(Table(list)->cellColor(1, 3), QColor(Qt::green));
}

TEST_F(PanelControlEibLog, ComparesValuesNotTextsAndAppliesFactorAndOffset) {
  auto* list = List(9);
  // Both values print as 0.0 with one decimal. A comparison of the shown texts would drop the
  // second, but two rows are expected.
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 0.03));
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 0.04));
  EXPECT_EQ(Table(list)->numRows(), 2);
  EXPECT_EQ(Table(list)->text(1, 2), "0.0");

  // With Factor 0 and Offset 5 a sent 2 reads 2 * 1 + 5 = 7.0; a factor really taken as 0 would
  // give 5.0.
  auto* zero = List(9, 0, 5);
  zero->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 2));
  EXPECT_EQ(zero->m_eib_control.Factor, 1.0) << "a Factor of 0 acts as 1 and is stored";
  EXPECT_EQ(zero->m_label_value->text(), "7.0");
}

// Every column of the list shows its texts whole, the longest address
// pair included, with the panel's font and at 13 pt bold.
TEST_F(PanelControlEibLog, EveryColumnShowsItsTextsWhole) {
  QFont bold(QStringLiteral("Sans Serif"), 13);
  bold.setBold(true);
  for (const QFont& font : {QApplication::font(), bold}) {
    SCOPED_TRACE(font.toString().toStdString());
    auto* list = List(9);
    CQTable* table = Table(list);
    table->setFont(font);
    _eib_telegram t = Telegram(CMD_WRITE, 1, 2, 3, 9, -12345.6);
    // 15.15.255 is the highest device address on the bus, with four bits each for the first two
    // parts and eight for the last, so it gives the widest source text.
    t.src[0] = 15;
    t.src[1] = 15;
    t.src[2] = 255;
    list->on_eib_telegram(t);
    ASSERT_EQ(table->numRows(), 1);
    EXPECT_EQ(table->text(0, 3), "15.15.255->1/2/3");
    const QFontMetrics metrics(table->font());
    for (int col = 0; col < 4; ++col) {
      // The column must be strictly wider than its text, since a cell needs some room beside the
      // text to draw it uncut.
      EXPECT_GT(table->columnWidth(col), metrics.horizontalAdvance(table->text(0, col)))
          << table->text(0, col).toStdString();
    }
  }
}

TEST_F(PanelControlEibLog, TheWindowIsBuiltWhenFirstOpenedWithTheRowsKeptSoFar) {
  auto* opened = List(1);
  // Called only for its side effect: this list has its window before the first telegram, the other
  // one gets it afterwards, and both must end up with the same rows.
  Table(opened);
  auto* later = List(1);
  for (CQFrame_Eib_Control_EIBLOG* list : {opened, later}) {
    // The second 1 in a row is a repeat, so five telegrams make four rows, from the newest down:
    // AUS, EIN, AUS, EIN.
    for (int v : {1, 0, 1, 1, 0}) list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, v));
  }
  EXPECT_EQ(later->m_dlg, nullptr) << "a list never opened has no window";
  later->m_button_list->click();
  ASSERT_NE(later->m_dlg, nullptr);
  EXPECT_TRUE(later->m_dlg->isVisible());
  EXPECT_EQ(later->m_dlg->windowTitle(), "Zaehler");
  ASSERT_EQ(Table(later)->numRows(), 4);
  ASSERT_EQ(Table(opened)->numRows(), 4);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(Table(later)->text(row, col), Table(opened)->text(row, col)) << row << "," << col;
      EXPECT_EQ(Table(later)->cellColor(row, col), Table(opened)->cellColor(row, col));
    }
  }
  EXPECT_EQ(Table(later)->text(0, 2), "AUS");
  EXPECT_EQ(Table(later)->text(3, 2), "EIN");
}

TEST_F(PanelControlEibLog, ClrEmptiesTheListButKeepsTheLastValue) {
  auto* list = List(9);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 4));
  // CLR removes the rows but not the value that new telegrams are compared with. Another 4
  // therefore still counts as a repeat, and only the 5 makes a row.
  list->list_window()->m_button_clr->click();
  EXPECT_EQ(Table(list)->numRows(), 0);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 4));
  EXPECT_EQ(Table(list)->numRows(), 0);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 5));
  EXPECT_EQ(Table(list)->numRows(), 1);
}

TEST_F(PanelControlEibLog, ButtonAndRightClickToggleTheWindowClrForUser0Only) {
  auto* list = List(9);
  // The user is changed only while the window is closed, and the CLR button follows at the next
  // opening: hidden for user 3, shown for user 0.
  g_config.User = 3;
  list->m_button_list->click();
  EXPECT_TRUE(list->m_dlg->isVisible());
  EXPECT_FALSE(list->m_dlg->m_button_clr->isVisible());
  QTest::mouseClick(list, Qt::RightButton);
  EXPECT_FALSE(list->m_dlg->isVisible());
  g_config.User = 0;
  QTest::mouseClick(list, Qt::RightButton);
  EXPECT_TRUE(list->m_dlg->isVisible());
  EXPECT_TRUE(list->m_dlg->m_button_clr->isVisible());
  list->m_dlg->m_button_close->click();
  EXPECT_FALSE(list->m_dlg->isVisible());
  // A remote click does nothing here, even with the control's own id.
  EXPECT_EQ(list->remote_click(list->m_id), 0);
}

TEST_F(PanelControlEibLog, SingleLineHidesCaptionAndButton) {
  _eib_control c = Record(8, 10, 20, 200, 60);
  // This parameter selects the single-line form, in which the date label stays while the caption
  // and the list button go.
  c.Param_Float[0] = 1;
  auto* list = Make<CQFrame_Eib_Control_EIBLOG>(c);
  EXPECT_FALSE(list->m_label_caption->isVisible());
  EXPECT_FALSE(list->m_button_list->isVisible());
  EXPECT_TRUE(list->m_label_date->isVisible());
}

TEST_F(PanelControlEibLog, EditModeShowsAPreviewAndTheButtonDoesNothing) {
  // Edit mode has to be on before the control is built, since the preview is there without any
  // telegram.
  g_config.EditMode = 1;
  auto* list = List(9);
  EXPECT_EQ(list->m_label_value->text(), "0.0");
  EXPECT_FALSE(list->m_label_date->text().isEmpty());
  EXPECT_FALSE(list->m_button_list->isEnabled());
  // A disabled button ignores click(), so the slot is called directly to show that it refuses by
  // itself in edit mode.
  list->slot_button_max_clicked();
  EXPECT_EQ(list->m_dlg, nullptr) << "no window is built";
}

TEST_F(PanelControlEibLog, SwitchRowsReadInThePanelsLanguage) {
  TestTranslator english([](const QString& source) {
    return source == "EIN" ? QString("ON") : source == "AUS" ? QString("OFF") : QString();
  });
  auto* list = List(1);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_EQ(Table(list)->text(0, 2), "OFF");
  EXPECT_EQ(Table(list)->text(1, 2), "ON");
}

TEST_F(PanelControlEibLog, TheOpenedWindowShowsEveryColumnWithoutScrolling) {
  auto* list = List(9);
  list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 5));
  QTest::mouseClick(list, Qt::RightButton);
  ASSERT_TRUE(list->m_dlg->isVisible());
  CQTable* table = Table(list);
  // The scroll range settles only once the event loop has laid out the window, hence the wait. A
  // maximum of 0 means that there is nothing to scroll sideways.
  EXPECT_TRUE(QTest::qWaitFor([&] { return table->horizontalScrollBar()->maximum() == 0; },
                              test_support::kWaitMs))
      << "the address column is cut at the window's edge";
}

// The opened list of 32 rows scrolled to its end shows its last row whole
// above the buttons, which cover no part of the table.
TEST_F(PanelControlEibLog, TheLastOf32RowsShowsAboveTheButtons) {
  auto* list = List(9);
  // Values 0 to 39 are sent and the newest 32 stay, 39 down to 8, so the last row reads 8.0.
  for (int i = 0; i < 40; ++i) list->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, i));
  QTest::mouseClick(list, Qt::RightButton);
  CQFrame_Eib_Control_EIBLOG_Dlg* dlg = list->m_dlg;
  ASSERT_TRUE(dlg->isVisible());
  CQTable* table = Table(list);
  ASSERT_EQ(table->numRows(), 32);
  for (QPushButton* button : {dlg->m_button_close, dlg->m_button_clr}) {
    // geometry() is relative to the parent widget, so this comparison holds only as long as the
    // buttons and the table share one parent.
    EXPECT_FALSE(button->geometry().intersects(table->geometry()))
        << button->text().toStdString() << " lies on the table";
  }
  table->scrollToBottom();
  QCoreApplication::processEvents();
  // visualRect gives viewport coordinates and depends on the scroll position, so it is read after
  // scrolling and compared with the viewport, not with the whole table.
  const QRect last = table->visualRect(table->model()->index(31, 0));
  EXPECT_TRUE(table->viewport()->rect().contains(last))
      << "row 32 at y " << last.top() << ".." << last.bottom() << " of "
      << table->viewport()->height();
  EXPECT_EQ(table->text(31, 2), "8.0");
}

}  // namespace
