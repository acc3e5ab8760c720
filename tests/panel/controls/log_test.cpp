// The value history chart: what a telegram records (first value, repeats,
// factor and offset, other slots, reads and lock addresses), the bound of
// the history, clearing after the question, enlarging over the page, the
// hidden parts, colours, edit mode and the option dialog.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "clock.h"
#include "controls/control_log.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "panel/visu/page_test_support.h"
#include "visu/qframe_scope.h"

namespace {

// Runs the chart against a clock the tests move by hand, so that recorded times and the date and
// time labels have exact expected values.
class PanelControlLog : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The clock is installed and set before a test builds its first chart.
    SetClock(&m_clock);
    m_clock.set_local(2026, 3, 14, 9, 26, 53);
    g_config.m_system_config.UseKeyboard = 0;
  }
  void TearDown() override {
    // The global clock is released while m_clock still exists; otherwise it would point to a
    // destroyed member after the test.
    SetClock(nullptr);
    ControlTest::TearDown();
  }

  // A type 10 chart listening on 1/2/3 with EIS type 9. Its position and size, 30, 40, 400 x 220,
  // are what the Min button has to restore later.
  static _eib_control LogRecord() {
    _eib_control c = Record(10, 30, 40, 400, 220);
    SetUnit(c, 0, "Temperatur", 9, 1, 2, 3);
    CopyText(c.Caption, sizeof(c.Caption), "EIB Log");
    return c;
  }
  CQFrame_Eib_Control_LOG* Log(const _eib_control& c = LogRecord()) {
    return Make<CQFrame_Eib_Control_LOG>(c);
  }
  // Type and address are fixed to those of LogRecord, so tests of other slots, addresses or raw
  // bytes build their own telegrams. The result is what on_eib_telegram returned.
  static int Send(CQFrame_Eib_Control_LOG* log, double value, uint8_t cmd = CMD_WRITE) {
    return log->on_eib_telegram(Telegram(cmd, 1, 2, 3, 9, value));
  }
  // Joins the title row in display order. The " / " separators are part of the label texts, not
  // added here.
  static QString Labels(CQFrame_Eib_Control_LOG* log) {
    return log->m_label_value->text() + log->m_label_date->text() + log->m_label_time->text();
  }

  CManualClock m_clock;
};

TEST_F(PanelControlLog, TheControlTableBuildsTheChartForType10) {
  std::unique_ptr<CQFrame_Eib_Control> control(CreateControlOfType(10, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_LOG*>(control.get()), nullptr);
  auto* log = Log();
  EXPECT_EQ(log->m_label_title->text(), QString("EIB Log"));
  // Without a recorded value the title row shows its start texts, and the fixture's date in 2026
  // does not appear in it.
  EXPECT_EQ(log->m_label_value->text(), QString("1000.0"));
  EXPECT_EQ(log->m_label_date->text(), QString("01.01.1970"));
  EXPECT_EQ(log->m_button_clr->text(), QString::fromUtf8("Löschen"));
  EXPECT_EQ(log->m_button_min_max->text(), QString("Max"));
  EXPECT_FALSE(log->m_scope->m_show_time_labels);
  EXPECT_FALSE(log->m_scope->m_show_value_labels);
  EXPECT_EQ(log->m_button_clr->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(log->remote_click(log->m_id), 0);
}

TEST_F(PanelControlLog, NewValuesAddPointsAndRepeatsNothing) {
  _eib_control c = LogRecord();
  c.Factor = 0;  // acts as 1
  c.Offset = 5;
  auto* log = Log(c);
  // A raw 0 becomes 0 x 1 + 5 = 5. A repeat check that merely started out with 0 as the last value
  // would swallow this telegram.
  EXPECT_EQ(Send(log, 0), 1);  // the first value counts, also 0
  ASSERT_EQ(log->history().size(), 1u);
  EXPECT_EQ(log->m_eib_control.Factor, 1);
  EXPECT_EQ(log->history()[0].value, 5);

  // Two seconds on from 09:26:53 gives the 09:26:55 expected in the labels, and 20 x 1 + 5 gives
  // the 25.
  m_clock.advance_ms(2000);
  EXPECT_EQ(Send(log, 20), 1);
  ASSERT_EQ(log->history().size(), 2u);
  const _log_record point = log->history()[1];
  EXPECT_EQ(point.value, 25);
  EXPECT_EQ(point.time, static_cast<int64_t>(m_clock.now()));
  EXPECT_EQ(point.cmd, 0);
  EXPECT_EQ(point.eis, 9);
  EXPECT_EQ(point.dest[0], 1);
  EXPECT_EQ(point.dest[2], 3);
  EXPECT_EQ(point.src[2], 250);
  EXPECT_EQ(Labels(log), QString(" 25.0 / 14.03.2026 / 09:26:55"));
  EXPECT_EQ(log->m_scope->m_value_max, 25);  // the chart took the points

  m_clock.advance_ms(60000);
  // A repeated value still returns 1, because the telegram belongs to the chart, but it adds no
  // point. The labels keep the time of the last change and do not move on to 09:27:55.
  EXPECT_EQ(Send(log, 20), 1);
  EXPECT_EQ(log->history().size(), 2u);
  EXPECT_EQ(Labels(log), QString(" 25.0 / 14.03.2026 / 09:26:55"));

  // Reads, other addresses and the lock address add nothing.
  log->m_eib_control.Addr_Sperre[0] = 7;
  log->m_eib_control.Addr_Sperre[1] = 7;
  log->m_eib_control.Addr_Sperre[2] = 7;
  // The value 30 differs from the last 20, so a telegram accepted by mistake would show up as a
  // third point.
  EXPECT_EQ(Send(log, 30, CMD_READ), 0);
  EXPECT_EQ(log->on_eib_telegram(Telegram(CMD_WRITE, 4, 4, 4, 9, 30)), 0);
  EXPECT_EQ(log->on_eib_telegram(Telegram(CMD_WRITE, 7, 7, 7, 1, 1)), 0);
  EXPECT_EQ(log->history().size(), 2u);
}

// On a page not shown yet the chart builds its widgets when the page is
// first shown; the title row and the chart then show the values that came
// meanwhile, as on a chart that was shown all along.
TEST_F(PanelControlLog, AChartOnAHiddenPageShowsItsValuesWhenFirstShown) {
  ExpectHiddenControlShowsWhatItMissed(LogRecord(), [&](CQFrame_Eib_Control* control) {
    // The function runs once for each of the two charts compared. Setting the clock back gives
    // both the same times; without it the second would run three minutes late and its labels would
    // differ.
    m_clock.set_local(2026, 3, 14, 9, 26, 53);
    for (double value : {20.5, 21.0, 19.5}) {
      m_clock.advance_ms(60000);
      Send(static_cast<CQFrame_Eib_Control_LOG*>(control), value);
    }
  });
}

TEST_F(PanelControlLog, OtherSlotIsDecodedByTheFirstSlotsType) {
  _eib_control c = LogRecord();
  SetUnit(c, 0, "Prozent", 6, 1, 2, 3);  // one byte, 0 .. 100 %
  SetUnit(c, 2, "Rohwert", 14, 5, 5, 5);
  // The telegram comes in on the second listen address of the third slot, so neither the first
  // slot nor a write address can match it.
  c.EibUnit[2].Addr_Listen[1][0] = 6;
  c.EibUnit[2].Addr_Listen[1][1] = 6;
  c.EibUnit[2].Addr_Listen[1][2] = 6;
  auto* log = Log(c);
  EXPECT_EQ(log->on_eib_telegram(RawTelegram(CMD_WRITE, 6, 6, 6, {255})), 1);
  ASSERT_EQ(log->history().size(), 1u);
  // As a percentage the byte 255 is 255 x 100 / 255 = 100. Read as a plain byte it would have been
  // recorded as 255.
  EXPECT_EQ(log->history()[0].value, 100);
}

TEST_F(PanelControlLog, NoNumberIsNotRecorded) {
  auto* log = Log();
  _eib_telegram t = RawTelegram(CMD_WRITE, 1, 2, 3, {0x7F, 0xC0, 0x00, 0x00});  // a float NaN
  // The type has to be set by hand, so that the four bytes are read as a float.
  t.eis = 9;
  // The telegram counts as handled although nothing is recorded, and the next real number must
  // still be added as the first point.
  EXPECT_EQ(log->on_eib_telegram(t), 1);
  EXPECT_TRUE(log->history().empty());
  EXPECT_EQ(Send(log, 1), 1);
  EXPECT_EQ(log->history().size(), 1u);
}

TEST_F(PanelControlLog, HistoryDropsTenOldestBeyondTheBound) {
  auto* log = Log();
  log->m_scope->m_show_data = false;  // the chart redraws at every point
  log->m_scope->m_show_grid = false;
  // Every value differs from the one before, so none is dropped as a repeat and each adds a point.
  for (int i = 0; i < 8193; ++i) Send(log, i);
  ASSERT_EQ(log->history().size(), 8193u);
  // The 8194th point goes over the bound and the ten oldest are removed: 8194 - 10 = 8184. The
  // values 0 to 9 are gone, so 10 is now in front.
  Send(log, -1);
  ASSERT_EQ(log->history().size(), 8184u);
  EXPECT_EQ(log->history().front().value, 10);
  EXPECT_EQ(log->history().back().value, -1);
}

TEST_F(PanelControlLog, ClearingAsksAndKeepsTheLastValue) {
  auto* log = Log();
  Send(log, 1);
  Send(log, 2);
  // The answer has to be queued before the click, because the question is asked while the click is
  // handled.
  m_prompt.push(QMessageBox::No);
  log->m_button_clr->click();
  EXPECT_EQ(log->history().size(), 2u);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, QString::fromUtf8("Log wirklich löschen?"));

  m_prompt.push(QMessageBox::Yes);
  log->m_button_clr->click();
  EXPECT_TRUE(log->history().empty());
  EXPECT_EQ(log->m_label_value->text(), QString(" 2.0 / "));
  // Clearing empties the history but not the remembered value, so another 2 is still a repeat and
  // only the 3 starts a new history.
  Send(log, 2);  // same as the last recorded value
  EXPECT_TRUE(log->history().empty());
  Send(log, 3);
  EXPECT_EQ(log->history().size(), 1u);
}

TEST_F(PanelControlLog, MaxCoversThePageAndMinRestores) {
  auto* log = Log();
  // Later children are stacked above earlier ones, so without this second chart the check for
  // raising would pass even if nothing was raised.
  auto* other = Make<CQFrame_Eib_Control_LOG>(LogRecord());  // created later, on top
  log->m_button_min_max->click();
  EXPECT_TRUE(log->m_maximized);
  EXPECT_EQ(log->geometry(), QRect(0, 0, 798, 598));
  EXPECT_EQ(log->m_button_min_max->text(), QString("Min"));
  EXPECT_TRUE(log->m_scope->m_show_time_labels);
  EXPECT_TRUE(log->m_scope->m_show_value_labels);
  EXPECT_EQ(m_canvas.children().last(), log) << "raised above the later control";
  // Enlarging changes only the widget. The record still holds the normal size, to which the second
  // click returns.
  EXPECT_EQ(log->m_eib_control.w, 400) << "the record keeps its geometry";

  log->m_button_min_max->click();
  EXPECT_FALSE(log->m_maximized);
  EXPECT_EQ(log->geometry(), QRect(30, 40, 400, 220));
  EXPECT_EQ(log->m_button_min_max->text(), QString("Max"));
  EXPECT_FALSE(log->m_scope->m_show_time_labels);
  ASSERT_NE(other, nullptr);
}

TEST_F(PanelControlLog, HiddenPartsAndColours) {
  _eib_control c = LogRecord();
  // The first parameter hides the two buttons and the second hides the title, each without
  // touching the other part.
  c.Param_Float[0] = 1;
  c.Font_Color_Off = 0x00FF00;
  c.Bg_Color_Off = 0x102030;
  auto* log = Log(c);
  EXPECT_FALSE(log->m_button_clr->isVisible());
  EXPECT_FALSE(log->m_button_min_max->isVisible());
  EXPECT_TRUE(log->m_frame_title->isVisible());
  EXPECT_EQ(log->m_scope->m_channel_color[0], QColor(Qt::green));
  EXPECT_EQ(log->m_scope->m_grid_color, QColor(Qt::green));
  // The record's background colour goes to the chart area; the control itself does not fill its
  // own background.
  EXPECT_EQ(log->m_scope->m_bg_color, QColor(0x10, 0x20, 0x30));
  EXPECT_FALSE(log->autoFillBackground());

  c.Param_Float[0] = 0;
  c.Param_Float[1] = 1;
  auto* untitled = Log(c);
  EXPECT_FALSE(untitled->m_frame_title->isVisible());
  EXPECT_TRUE(untitled->m_button_clr->isVisible());
  // Without either part the chart takes the free rows.
  auto* full = Log();
  // Layouts assign their sizes while events are processed, so the heights may only be compared
  // after this.
  QApplication::processEvents();
  EXPECT_GT(full->m_scope->height(), 100);
  EXPECT_GT(log->m_scope->height(), full->m_scope->height());
  EXPECT_GT(untitled->m_scope->height(), full->m_scope->height());
}

TEST_F(PanelControlLog, EditModeDisablesTheChildrenAndOptionsCopy) {
  // Edit mode is switched on before the charts are built, and their buttons and chart area are
  // then disabled from the start.
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* log = Log();
  auto* second = Log();
  EXPECT_FALSE(log->m_button_clr->isEnabled());
  EXPECT_FALSE(log->m_button_min_max->isEnabled());
  EXPECT_FALSE(log->m_scope->isEnabled());
  editor.set_control(log);
  editor.add_selected_control(second);
  // Ticks every box in the dialog, so both hiding parameters must become 1, in this chart and in
  // the other selected one.
  m_prompt.push_fn([](QDialog* dlg) {
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) box->setChecked(true);
    dlg->accept();
    return 1;
  });
  log->slot_cursor_right_button_up(0, 0);  // a right release over the chart
  EXPECT_EQ(log->m_eib_control.Param_Float[0], 1);
  EXPECT_EQ(log->m_eib_control.Param_Float[1], 1);
  EXPECT_FALSE(log->m_button_clr->isVisible());
  EXPECT_FALSE(log->m_frame_title->isVisible());
  EXPECT_EQ(second->m_eib_control.Param_Float[1], 1);
  EXPECT_GE(editor.widget_updates, 1);
  // The editor is a local object, so the global pointer to it is cleared before the test ends.
  SetPageEditor(nullptr);

  g_config.EditMode = 0;
  auto* running = Log();
  running->slot_cursor_right_button_up(0, 0);
  // The one question counted is the dialog opened in edit mode above.
  EXPECT_EQ(m_prompt.asked().size(), 1u) << "outside edit mode the right button opens nothing";
}

TEST_F(PanelControlLog, TheClearButtonReadsInThePanelsLanguage) {
  // The translator exists before the chart is made, because the button gets its text while the
  // chart is built.
  TestTranslator english([](const QString& source) {
    return source == QString::fromUtf8("Löschen") ? QString("Delete") : QString();
  });
  EXPECT_EQ(Log()->m_button_clr->text(), "Delete");
}

}  // namespace
