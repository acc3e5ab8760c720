// Screensaver clock, clean-screen countdown and the debug window.
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLCDNumber>
#include <QTest>
#include <QTextEdit>
#include <future>
#include <thread>

#include "clock.h"
#include "main_test_support.h"
#include "panel/modal_driver.h"
#include "shell/panel_messages.h"
#include "shell/screensaver.h"

namespace {

// Runs the screensaver clock, the clean-screen countdown and the debug window as real widgets,
// mostly by calling their step methods and sending events directly instead of waiting for real
// time. The clock tests install a local manual clock through the global SetClock, and an inner
// block destroys the widget before that clock is taken out again. The countdown is stepped by hand
// once and run in a modal loop once. The last test needs a connected FakeDaemon, because showing
// and closing the debug window sends messages to it.
class PanelScreensaver : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LoadConfig();
  }
};

TEST_F(PanelScreensaver, ColonBlinksAndTouchHidesWithoutReachingThePage) {
  CManualClock clock;
  clock.set_local(2026, 3, 9, 14, 5, 0);
  SetClock(&clock);
  {
    CDlg_Quarzel_Main_Screensaver saver(nullptr);
    // Each step flips the colon flag, which starts false: true after this call, false after the
    // second.
    saver.UpdateClock();
    EXPECT_TRUE(saver.m_colon_hidden);
    // QLCDNumber::value() gives 0 for displayed text that does not parse as a number.
    EXPECT_EQ(saver.m_lcd_date->value(), 0) << "the date is not a number";
    saver.UpdateClock();
    EXPECT_FALSE(saver.m_colon_hidden);
    saver.ShowFullScreen();
    EXPECT_TRUE(saver.isVisible());
    EXPECT_EQ(saver.cursor().shape(), Qt::BlankCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so the result can be checked without running the event
    // loop.
    QCoreApplication::sendEvent(&saver, &press);
    EXPECT_FALSE(saver.isVisible());
    EXPECT_EQ(saver.cursor().shape(), Qt::ArrowCursor);
  }
  // The global pointer must be cleared while the local clock still exists; the saver is already
  // gone here.
  SetClock(nullptr);
}

// The clock runs only while the screensaver is shown; shown, it shows the
// time of that moment at once and then follows the clock.
TEST_F(PanelScreensaver, TheClockRunsOnlyWhileShown) {
  CManualClock clock;
  clock.set_local(2026, 3, 9, 14, 5, 0);
  SetClock(&clock);
  {
    CDlg_Quarzel_Main_Screensaver saver(nullptr);
    EXPECT_FALSE(saver.clock_running()) << "not shown yet";
    EXPECT_FALSE(saver.m_colon_hidden);
    saver.ShowFullScreen();
    EXPECT_TRUE(saver.clock_running());
    EXPECT_TRUE(saver.m_colon_hidden) << "a clock step at once";
    // The manual clock stands still at 14:05:00, so this second flip can only come from the
    // saver's own running timer.
    ASSERT_TRUE(WaitFor([&] { return !saver.m_colon_hidden; }, 2 * test_support::kWaitMs))
        << "the colon blinks with the one-second clock";
    HideScreensaver(&saver);
    EXPECT_FALSE(saver.clock_running());
  }
  SetClock(nullptr);
}

// The digits stand out from the black screen: within each clock display
// most drawn pixels are the digits' own colour, bright on black, not only
// the thin bevel lines around each segment.
TEST_F(PanelScreensaver, DigitsAreDrawnBrightOnBlack) {
  CManualClock clock;
  clock.set_local(2026, 3, 9, 18, 8, 0);
  SetClock(&clock);
  {
    CDlg_Quarzel_Main_Screensaver saver(nullptr);
    saver.ShowFullScreen();
    // The displays' positions and sizes are read below, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&saver));
    const QImage shot = saver.grab().toImage();
    for (QLCDNumber* lcd : {saver.m_lcd_time, saver.m_lcd_date}) {
      // The image is of the whole saver, so each display's origin is mapped into the saver's
      // coordinates.
      const QRect area(lcd->mapTo(&saver, QPoint(0, 0)), lcd->size());
      int bright = 0;
      int lit = 0;
      // QRect::bottom() and right() are the last row and column inside the area, hence <= in both
      // loops.
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
          const int gray = qGray(shot.pixel(x, y));
          if (gray > 0) ++lit;
          if (gray >= 200) ++bright;
        }
      }
      // More than 2% of the area must be bright: a display of 400 x 100 pixels needs over 800.
      EXPECT_GT(bright, area.width() * area.height() / 50) << "a few bright pixels";
      // Strictly more than half of the non-black pixels: with 900 lit, 451 bright pass and 450
      // fail.
      EXPECT_GT(bright * 2, lit) << "mostly the digits, not their bevels";
    }
    const QPoint corner(saver.width() / 20, saver.height() / 20);
    EXPECT_EQ(QColor(shot.pixel(corner)), QColor(Qt::black)) << "the screen stays black";
  }
  SetClock(nullptr);
}

TEST_F(PanelScreensaver, EveryKeyOrMouseInputHidesIt) {
  CDlg_Quarzel_Main_Screensaver saver(nullptr);
  const QEvent::Type mouse[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseMove};
  const QEvent::Type keys[] = {QEvent::KeyPress, QEvent::KeyRelease};
  for (QEvent::Type type : mouse) {
    // The previous event hid the saver, so every round shows it again; this also covers reuse of
    // one instance.
    saver.ShowFullScreen();
    QMouseEvent event(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&saver, &event);
    EXPECT_FALSE(saver.isVisible()) << type;
    EXPECT_EQ(saver.cursor().shape(), Qt::ArrowCursor);
  }
  for (QEvent::Type type : keys) {
    saver.ShowFullScreen();
    QKeyEvent event(type, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&saver, &event);
    EXPECT_FALSE(saver.isVisible()) << type;
  }
}

TEST_F(PanelScreensaver, CleanScreenCountsSixtySecondsDown) {
  CDlg_Quarzel_Main_Clean clean(nullptr);
  clean.show();
  std::vector<int> shown;
  // The cap of 100 ends the loop if the dialog never closes itself.
  while (clean.isVisible() && shown.size() < 100) {
    // A tick displays the remaining seconds before counting down, so the first shows 60 and the
    // sixtieth shows 1 and closes the dialog.
    clean.Tick();
    shown.push_back(clean.m_lcd->intValue());
  }
  // Stops the test here on a wrong count, since the element accesses below need a filled vector.
  ASSERT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.front(), 60);
  EXPECT_EQ(shown[1], 59);
  EXPECT_EQ(shown.back(), 1);
}

TEST_F(PanelScreensaver, CleanScreenRealLoopEndsWithItsCountdown) {
  m_prompt.set_time_divisor(1000);  // one-second ticks of 1 ms
  CDlg_Quarzel_Main_Clean clean(nullptr);
  // Takes the fixture's scripted prompt out, so the run below executes the dialog's own loop.
  SetPrompt(nullptr);
  ModalDriver guard({});  // nothing to press: only the deadline
  EXPECT_EQ(Prompt()->run(PromptKind::Dialog, &clean, QString()), 0);
  // The last tick wrote 1 to the display and then lowered the counter to 0, so the two differ at
  // the end.
  EXPECT_EQ(clean.m_seconds, 0);
  EXPECT_EQ(clean.m_lcd->intValue(), 1);
  EXPECT_FALSE(guard.timed_out());
}

TEST_F(PanelScreensaver, DebugWindowLogsLocalLinesAndSwitchesServerTracing) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  CDlg_Quarzel_Main_Dbg* dbg = m_window->debug_window();
  // Written before the box is checked and the hook is set, so it must not appear in the view.
  write_log("not shown\n");
  dbg->m_check_local->setChecked(true);
  SetWriteLogHook(write_log_hook);
  write_log("line %d\n", 7);
  const QString text = dbg->m_log_view->toPlainText();
  EXPECT_FALSE(text.contains("not shown"));
  // exactMatch covers the whole text, so this also proves that nothing but this one line was
  // logged.
  EXPECT_TRUE(QRegExp("\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d LOCAL:  line 7\n").exactMatch(text))
      << text.toStdString();
  // A line of another thread reaches the window through the GUI thread
  // while that thread still runs.
  std::promise<void> shown;
  // The thread blocks after writing until the promise is set, so the line cannot depend on the
  // thread's end.
  std::thread other([&shown] {
    write_log("from thread %d\n", 2);
    shown.get_future().wait();
  });
  EXPECT_TRUE(WaitFor([&] {
    return dbg->m_log_view->toPlainText().endsWith("LOCAL:  from thread 2\n");
  })) << dbg->m_log_view->toPlainText().toStdString();
  // Must come before join(), which would otherwise wait forever for the blocked thread.
  shown.set_value();
  other.join();
  SetWriteLogHook(nullptr);

  dbg->ShowDlg();
  EXPECT_TRUE(dbg->isVisible());
  EXPECT_TRUE(dbg->m_check_server->isChecked());
  ASSERT_TRUE(daemon.wait_msg(MSG_TRACE_SVR_ENABLE));
  // Called by hand, so the title's update needs no wait for a real second.
  m_window->OnSecondTick();
  EXPECT_TRUE(dbg->windowTitle().startsWith("RX: "));
  // Closing the window also switches the daemon's tracing off, which the message awaited below
  // shows.
  dbg->reject();
  EXPECT_FALSE(dbg->isVisible());
  EXPECT_TRUE(daemon.wait_msg(MSG_TRACE_SVR_DISABLE));
  dbg->slot_button_clear();
  EXPECT_TRUE(dbg->m_log_view->toPlainText().isEmpty());
}

}  // namespace
