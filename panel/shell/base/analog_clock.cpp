/*
 * Draws a clock face and keeps it current while it is visible. Showing the widget refreshes m_time
 * and starts the timer; each tick stores the new time but repaints only when hour or minute
 * changed. Painting reads m_time alone, so setTime can freeze the face by storing a time and
 * ending the cycle.
 */
#include "analog_clock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "clock.h"

namespace {

constexpr int FOLLOW_INTERVAL_MS = 5000;

QTime ClockTime() {
  const struct tm now = GetClock().local_now();
  return QTime(now.tm_hour, now.tm_min, now.tm_sec);
}

}  // namespace

CAnalogClock::CAnalogClock(QWidget* parent, const char* name)
    : QWidget(parent), m_time(ClockTime()), m_timer(new QTimer(this)) {
  if (name) setObjectName(QString::fromLatin1(name));
  connect(m_timer, &QTimer::timeout, this, &CAnalogClock::timeout);
  m_timer->setInterval(FOLLOW_INTERVAL_MS);
}

void CAnalogClock::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_follows) return;
  timeout();
  m_timer->start();
}

void CAnalogClock::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_timer->stop();
}

// The integer division moves the hand one degree every two minutes: 14:30 gives 2 * 30 + 15 - 90 =
// -15, and 14:31 gives the same.
double CAnalogClock::hour_angle(const QTime& time) {
  return static_cast<double>((time.hour() % 12) * 30 + time.minute() / 2 - 90);
}

double CAnalogClock::minute_angle(const QTime& time) {
  return static_cast<double>(time.minute() * 6 - 90);
}

void CAnalogClock::timeout() {
  const QTime before = m_time;
  m_time = ClockTime();
  if (m_time.hour() != before.hour() || m_time.minute() != before.minute()) update();
}

void CAnalogClock::setTime(const QTime& time) {
  m_time = time;
  // Stopping the timer is not enough: without this flag the next showEvent would fetch the current
  // time and start it again.
  m_follows = false;
  m_timer->stop();
  disconnect(m_timer, &QTimer::timeout, this, &CAnalogClock::timeout);
  update();
}

void CAnalogClock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The starting pen of the toolkit this face was drawn for: black and one
  // pixel wide at every scale (Qt 5's default pen would scale with the
  // 1000-unit window and all but vanish).
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(QBrush(palette().color(QPalette::WindowText)));
  painter.save();
  painter.setWindow(-500, -500, 1000, 1000);
  const QRect view = painter.viewport();
  // The largest centred square keeps the face round: a widget of 300 x 200 pixels gives d = 200
  // and a left margin of 50.
  const int d = qMin(view.width(), view.height());
  painter.setViewport(view.left() + (view.width() - d) / 2, view.top() + (view.height() - d) / 2, d,
                      d);

  painter.save();
  painter.rotate(hour_angle(m_time));
  const QPoint hour_hand[4] = {QPoint(-20, 0), QPoint(0, -20), QPoint(300, 0), QPoint(0, 20)};
  painter.drawConvexPolygon(hour_hand, 4);
  painter.restore();

  painter.save();
  painter.rotate(minute_angle(m_time));
  const QPoint minute_hand[4] = {QPoint(-10, 0), QPoint(0, -10), QPoint(400, 0), QPoint(0, 10)};
  painter.drawConvexPolygon(minute_hand, 4);
  painter.restore();

  for (int i = 0; i < 12; ++i) {
    painter.drawLine(440, 0, 460, 0);
    painter.rotate(30);
  }
  painter.restore();
}

void CAnalogClock::mousePressEvent(QMouseEvent* event) {
  if (!isWindow()) return;
  // move() places the window frame while pos() counts from the inside, so the frame's offset is
  // added. With a 4 pixel border and a 24 pixel title, a click at (10, 10) is kept as (14, 34).
  m_click_pos = event->pos() + (geometry().topLeft() - frameGeometry().topLeft());
}

void CAnalogClock::mouseMoveEvent(QMouseEvent* event) {
  if (!isWindow()) return;
  move(event->globalPos() - m_click_pos);
}
