// The month calendar: the 42-day grid with its colours, today's mark,
// stepping by months, the keyboard focus of "Heute" and telegrams.
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "clock.h"
#include "controls/control_calendar.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "test_support/wait.h"

namespace {

class PanelControlCalendar : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    SetClock(&m_clock);
    g_config.m_system_config.UseKeyboard = 0;
  }
  void TearDown() override {
    SetClock(nullptr);
    g_config.m_system_config.UseKeyboard = 0;
    ControlTest::TearDown();
  }

  CQFrame_Eib_Control_CALENDER* MakeCalendar(int year, int month, int day) {
    m_clock.set_local(year, month, day, 12, 0);
    _eib_control c = Record(13, 0, 0, 300, 300);
    c.Bg_Color_Off = 0x102030;
    c.Font_Color_Off = 0x405060;
    CopyText(c.Caption, sizeof(c.Caption), "Kalender");
    return Make<CQFrame_Eib_Control_CALENDER>(c);
  }

  static QString Text(CQFrame_Eib_Control_CALENDER* cal, int row, int col) {
    return cal->m_days[row][col]->text();
  }
  // The colours the day label shows, as a sheet text.
  static QString Style(CQFrame_Eib_Control_CALENDER* cal, int row, int col) {
    return cal->day_style(cal->day_look(row, col));
  }

  const QString kOwn = "background: rgb(16, 32, 48); color: rgb(64, 80, 96); ";
  const QString kGrey = "background: rgb(192, 192, 192); color: rgb(0, 0, 0); ";
  const QString kToday = "background: rgb(255, 0, 0); color: rgb(64, 80, 96); ";
  CManualClock m_clock;
};

TEST_F(PanelControlCalendar, MonthStartingOnMondayFillsSixRows) {
  auto* cal = MakeCalendar(2009, 6, 15);
  EXPECT_EQ(cal->m_title->text(), "Kalender");
  EXPECT_TRUE(cal->m_month_label->text().endsWith(" 2009"))
      << cal->m_month_label->text().toStdString();
  EXPECT_EQ(Text(cal, 0, 0), "01");
  EXPECT_EQ(Style(cal, 0, 0), kOwn);
  EXPECT_EQ(Text(cal, 2, 0), "15");
  EXPECT_EQ(Style(cal, 2, 0), kToday);
  EXPECT_EQ(Text(cal, 4, 1), "30");
  EXPECT_EQ(Style(cal, 4, 1), kOwn);
  for (int col = 2; col < 7; ++col) {
    EXPECT_EQ(Text(cal, 4, col), QString("%1").arg(col - 1, 2, 10, QChar('0')));
    EXPECT_EQ(Style(cal, 4, col), kGrey);
  }
  for (int col = 0; col < 7; ++col) {
    EXPECT_EQ(Text(cal, 5, col), QString("%1").arg(col + 6, 2, 10, QChar('0')));
    EXPECT_EQ(Style(cal, 5, col), kGrey);
  }
}

// Month and weekday names are the panel's language, whatever the locale of
// the machine: German without a table, English with the English one.
TEST_F(PanelControlCalendar, MonthAndWeekdaysSpeakThePanelsLanguage) {
  const QMap<QString, QString> english = {{"Juni", "June"}, {"Di", "Tu"}, {"So", "Su"}};
  struct Case {
    bool english;
    const char* month;
    const char* tuesday;
    const char* sunday;
  } cases[] = {{false, "Juni 2009", "Di", "So"}, {true, "June 2009", "Tu", "Su"}};
  for (const Case& k : cases) {
    std::unique_ptr<TestTranslator> table;
    if (k.english) {
      table = std::make_unique<TestTranslator>([&](const QString& s) { return english.value(s); });
    }
    auto* cal = MakeCalendar(2009, 6, 15);
    EXPECT_EQ(cal->m_month_label->text(), k.month);
    EXPECT_EQ(cal->m_weekdays[1]->text(), k.tuesday);
    EXPECT_EQ(cal->m_weekdays[6]->text(), k.sunday);
  }
}

TEST_F(PanelControlCalendar, TodayInAGreyCellIsRedAndMonthsStepByCalendar) {
  auto* cal = MakeCalendar(2009, 2, 28);
  cal->m_button_plus->click();  // March 2009 begins on a Sunday
  const char* feb[] = {"23", "24", "25", "26", "27"};
  for (int col = 0; col < 5; ++col) {
    EXPECT_EQ(Text(cal, 0, col), feb[col]);
    EXPECT_EQ(Style(cal, 0, col), kGrey);
  }
  EXPECT_EQ(Text(cal, 0, 5), "28");
  EXPECT_EQ(Style(cal, 0, 5), kToday);
  EXPECT_EQ(Text(cal, 0, 6), "01");
  EXPECT_EQ(Style(cal, 0, 6), kOwn);

  m_clock.set_local(2010, 1, 31, 12, 0);
  cal->m_button_today->click();
  EXPECT_EQ(cal->m_date, QDate(2010, 1, 31));
  cal->m_button_plus->click();
  EXPECT_EQ(cal->m_date, QDate(2010, 2, 28));
  cal->m_button_today->click();
  cal->m_button_minus->click();
  EXPECT_EQ(cal->m_date, QDate(2009, 12, 31));
  EXPECT_TRUE(cal->m_month_label->text().endsWith(" 2009"));
  EXPECT_EQ(Text(cal, 0, 0), "30") << "December 2009 starts on a Tuesday";
}

// A wall panel runs for months: today's mark follows the clock at midnight,
// and a calendar showing the current month turns to the next one with it.
TEST_F(PanelControlCalendar, TodaysMarkFollowsTheClockOverMidnight) {
  auto* cal = MakeCalendar(2009, 6, 29);
  EXPECT_TRUE(cal->day_timer_running()) << "the day timer of the shown calendar";
  m_clock.set_local(2009, 6, 30, 0, 0);
  cal->follow_today();
  EXPECT_EQ(Style(cal, 4, 0), kOwn) << "29 June";
  EXPECT_EQ(Style(cal, 4, 1), kToday) << "30 June";

  m_clock.set_local(2009, 7, 1, 0, 0);
  cal->follow_today();
  EXPECT_EQ(cal->m_date, QDate(2009, 7, 1)) << "the current month turns with the clock";
  EXPECT_EQ(Text(cal, 0, 2), "01");
  EXPECT_EQ(Style(cal, 0, 2), kToday);
  EXPECT_EQ(Style(cal, 0, 1), kGrey) << "30 June";

  cal->m_button_plus->click();  // the user looks at August
  m_clock.set_local(2009, 7, 2, 0, 0);
  cal->follow_today();
  EXPECT_EQ(cal->m_date.month(), 8) << "a month the user chose stays";
  m_clock.set_local(2009, 8, 3, 0, 0);
  cal->follow_today();
  EXPECT_EQ(cal->m_date.month(), 8);
  EXPECT_EQ(Text(cal, 1, 0), "03");
  EXPECT_EQ(Style(cal, 1, 0), kToday);
}

// The day labels take their colours from one sheet on the month frame: the
// calendar draws exactly what it drew with a sheet of its own on each label,
// for every look of a day, when the month changes and with other colours.
TEST_F(PanelControlCalendar, DaysDrawAsWithASheetOnEachLabel) {
  auto* cal = MakeCalendar(2009, 6, 30);
  auto* own = MakeCalendar(2009, 6, 30);
  // `own` as the calendar was: each day label with its own sheet.
  const auto sheet_on_each_label = [own] {
    own->m_month_frame->setStyleSheet(QString());
    for (int row = 0; row < CQFrame_Eib_Control_CALENDER::WEEKS; ++row) {
      for (int col = 0; col < CQFrame_Eib_Control_CALENDER::DAYS; ++col) {
        own->m_days[row][col]->setStyleSheet(own->day_style(own->day_look(row, col)));
      }
    }
  };
  const auto same = [&] {
    sheet_on_each_label();
    QApplication::processEvents();
    const QImage a = cal->grab().toImage();
    const QImage b = own->grab().toImage();
    return a.size() == QSize(300, 300) && a == b;
  };
  EXPECT_TRUE(same());
  for (auto* c : {cal, own}) c->m_button_plus->click();  // July, no today
  EXPECT_TRUE(same());
  for (auto* c : {cal, own}) c->m_button_today->click();
  EXPECT_TRUE(same());
  for (auto* c : {cal, own}) {
    _eib_control record = c->m_eib_control;
    record.Bg_Color_Off = 0xE0F0A0;
    record.Font_Color_Off = 0x800000;
    c->set_eib_control(record);
    c->update_month();
  }
  EXPECT_TRUE(same());
  EXPECT_EQ(cal->m_days[0][0]->styleSheet(), "") << "no label carries a sheet";
}

// On a hidden page a calendar builds no widget; first shown, it shows what
// one built on a shown page shows, today's mark moved meanwhile included.
TEST_F(PanelControlCalendar, ACalendarOnAHiddenPageIsBuiltWhenFirstShown) {
  m_clock.set_local(2009, 6, 29, 12, 0);
  _eib_control c = Record(13, 0, 0, 300, 300);
  c.Bg_Color_Off = 0x102030;
  c.Font_Color_Off = 0x405060;
  CopyText(c.Caption, sizeof(c.Caption), "Kalender");
  ExpectHiddenControlShowsWhatItMissed(c, [&](CQFrame_Eib_Control* control) {
    auto* cal = static_cast<CQFrame_Eib_Control_CALENDER*>(control);
    if (cal->style_waiting()) {
      EXPECT_FALSE(cal->look_built());
    }
    m_clock.set_local(2009, 6, 30, 0, 0);
    cal->follow_today();
  });
}

// Shown, the calendar's own timer moves today's mark when the day ends
// (no tick of the page wakes it ten times a second); hidden, the timer
// stops and the calendar looks at the date when it is shown again.
TEST_F(PanelControlCalendar, ItsDayTimerMovesTodaysMarkAtMidnightWhileShown) {
  auto* cal = MakeCalendar(2009, 6, 29);
  EXPECT_FALSE(cal->m_own_tick) << "the page's tick passes it by";
  m_clock.set_local(2009, 6, 29, 23, 59, 59);
  m_clock.advance_ms(900);
  m_canvas.hide();
  EXPECT_FALSE(cal->day_timer_running()) << "hidden";
  m_canvas.show();
  ASSERT_TRUE(cal->day_timer_running());
  EXPECT_EQ(Style(cal, 4, 0), kToday) << "29 June";
  m_clock.advance_ms(200);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Style(cal, 4, 1) == kToday; }, 2 * test_support::kWaitMs))
      << "30 June, with the day's end and not a minute later";
  EXPECT_EQ(Style(cal, 4, 0), kOwn);
  EXPECT_TRUE(cal->day_timer_running());

  m_canvas.hide();
  EXPECT_FALSE(cal->day_timer_running());
  m_clock.set_local(2009, 7, 1, 8, 0);
  m_canvas.show();
  EXPECT_EQ(cal->m_date, QDate(2009, 7, 1)) << "at once when shown";
  EXPECT_EQ(Style(cal, 0, 2), kToday);
}

TEST_F(PanelControlCalendar, FocusTelegramsAndClicksChangeNothingElse) {
  auto* cal = MakeCalendar(2009, 6, 15);
  EXPECT_EQ(cal->m_button_today->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(cal->m_button_plus->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(cal->m_button_minus->focusPolicy(), Qt::NoFocus);
  g_config.m_system_config.UseKeyboard = 1;
  auto* with_keys = MakeCalendar(2009, 6, 15);
  EXPECT_NE(with_keys->m_button_today->focusPolicy(), Qt::NoFocus);

  _eib_control c = cal->m_eib_control;
  SetUnit(c, 0, "date", 1, 1, 2, 3);
  cal->set_eib_control(c);
  cal->m_button_plus->click();
  EXPECT_EQ(cal->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1)), 1);
  EXPECT_EQ(cal->m_date, QDate(2009, 7, 15)) << "a telegram does not move the month";
  EXPECT_EQ(Text(cal, 0, 0), "29");
  EXPECT_EQ(cal->remote_click(cal->m_id), 0);
  QTest::mouseClick(cal, Qt::LeftButton);
  EXPECT_TRUE(m_sent.empty());
}

}  // namespace
