// Analog clock: hand angles, the face in a centred square, following the
// panel clock by the minute, setTime freezing it, no drag as a child.
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/QTest>

#include "clock.h"
#include "shell/base/analog_clock.h"
#include "shell_test_support.h"

namespace {

// Runs the clock widget against a manual time source, so no test depends on the real time of day.
// The fixture sets m_clock to 10:00:00 and installs it through SetClock before a widget is built.
// A test then moves m_clock on and makes the widget look again, by calling its timeout slot or by
// showing its page. Angles are checked as plain static functions, the painting through pixels of a
// grabbed image, and dragging through mouse events sent straight to the widget.
class PanelShellClock : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_clock.set_local(2026, 3, 2, 10, 0, 0);
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The pointer goes back before m_clock, a member of this fixture, is destroyed, so nothing
    // keeps pointing at a dead clock.
    SetClock(nullptr);
    ShellTest::TearDown();
  }
  CManualClock m_clock;
};

bool Dark(const QColor& c) { return c.lightness() < 64; }

TEST_F(PanelShellClock, HandAngles) {
  // Angles are degrees clockwise from three o'clock, so the usual angle from twelve is reduced by
  // 90: 3 * 30 - 90 = 0.
  EXPECT_EQ(CAnalogClock::hour_angle(QTime(3, 0)), 0);      // right
  EXPECT_EQ(CAnalogClock::minute_angle(QTime(3, 0)), -90);  // up
  // The hour wraps at twelve: 18 counts as 6, giving 6 * 30 + 30 / 2 = 195, less 90.
  EXPECT_EQ(CAnalogClock::hour_angle(QTime(18, 30)), 105);  // 195 from twelve
  EXPECT_EQ(CAnalogClock::minute_angle(QTime(6, 30)), 90);  // down
  EXPECT_EQ(CAnalogClock::hour_angle(QTime(6, 31)), 105);   // minute / 2 in integers
}

TEST_F(PanelShellClock, FaceInCentredSquare) {
  QWidget page;
  CAnalogClock clock(&page);
  clock.setTime(QTime(3, 0));
  // The centre lies at (100, 50). The dark points are 15 to its right and 30 above it; the points
  // on the opposite sides must stay light.
  clock.resize(200, 100);  // square 100 x 100 from x 50
  const QImage image = clock.grab().toImage();
  EXPECT_TRUE(Dark(image.pixelColor(115, 50))) << "hour hand to the right";
  EXPECT_TRUE(Dark(image.pixelColor(100, 20))) << "minute hand up";
  EXPECT_FALSE(Dark(image.pixelColor(80, 50)));
  EXPECT_FALSE(Dark(image.pixelColor(100, 80)));
  EXPECT_TRUE(Dark(image.pixelColor(150 - 5, 50))) << "three o'clock mark";
}

TEST_F(PanelShellClock, FollowsByTheMinuteUntilSet) {
  QWidget page;
  CAnalogClock clock(&page);
  EXPECT_EQ(clock.m_time, QTime(10, 0));
  m_clock.set_local(2026, 3, 2, 10, 1, 30);
  // Calling the slot by name stands for the elapsed minute. The seconds of the source are taken
  // over too.
  QMetaObject::invokeMethod(&clock, "timeout");
  EXPECT_EQ(clock.m_time, QTime(10, 1, 30));

  clock.setTime(QTime(8, 15));
  int ticks = 0;
  QObject::connect(clock.m_timer, &QTimer::timeout, [&ticks] { ++ticks; });
  // An interval of 1 ms forces real timeouts, so the set time has to survive ticks that do arrive.
  clock.m_timer->start(1);
  EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 10000));
  EXPECT_EQ(clock.m_time, QTime(8, 15));
}

// The clock follows only while it is shown: hidden, no timer wakes it;
// shown, it takes the time at once.
TEST_F(PanelShellClock, FollowsOnlyWhileShown) {
  QWidget page;
  CAnalogClock clock(&page);
  EXPECT_FALSE(clock.m_timer->isActive()) << "not shown yet";
  m_clock.set_local(2026, 3, 2, 10, 7, 0);
  page.show();
  EXPECT_TRUE(clock.m_timer->isActive());
  EXPECT_EQ(clock.m_time, QTime(10, 7)) << "at once when shown";
  page.hide();
  EXPECT_FALSE(clock.m_timer->isActive());
  clock.setTime(QTime(8, 15));
  page.show();
  EXPECT_FALSE(clock.m_timer->isActive()) << "a set clock stays still";
  EXPECT_EQ(clock.m_time, QTime(8, 15));
}

TEST_F(PanelShellClock, DragMovesOnlyAWindow) {
  QWidget page;
  CAnalogClock clock(&page);
  clock.move(10, 10);
  QTest::mousePress(&clock, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The local position stays at the grab point while the global one jumps, as a drag would report
  // it.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(300, 300), QPointF(300, 300),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&clock, &move);
  EXPECT_EQ(clock.pos(), QPoint(10, 10));

  CAnalogClock window;
  window.move(100, 100);
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QMouseEvent drag(QEvent::MouseMove, QPointF(5, 5), QPointF(400, 300), QPointF(400, 300),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drag);
  // The window follows the global position less the grab point, (395, 295). pos() includes the
  // window frame and geometry() does not, so the frame's offset is taken off as well.
  EXPECT_EQ(window.pos(), QPoint(400 - 5, 300 - 5) -
                              (window.geometry().topLeft() - window.frameGeometry().topLeft()));
}

}  // namespace
