/*
 * Draws a round gauge with ticks, numbers, a label and a needle, and moves the needle to new
 * values at once or in timed steps. Most setters store their setting, refresh what is derived from
 * it and request a repaint. The target is kept in m_value and the needle's present position in
 * m_shown; animate, driven by the timer, brings the second to the first. Painting reads m_shown
 * and works in a square of 256 units centred on the widget, whatever its size. Angles are in
 * degrees, clockwise from three o'clock, as QPainter rotates.
 */
#include "qneedle_indicator.h"

#include <QPainter>
#include <QtMath>
#include <QPolygonF>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int ANIMATION_INTERVAL_MS = 100;
constexpr float PI_APPROX = 3.14f;  // the major step's radians use 3.14
constexpr float FULL_CIRCLE_STEP_RAD = 0.785f;
constexpr float ARC_STEP_RAD = 0.471239f;
constexpr float FACE_DIAMETER = 244;
constexpr float DIGIT_RADIUS = 70;

float Radians(float degrees) { return degrees * 2 * PI_APPROX / 360; }

// Direction of the number at major tick i.
float NumberRadians(float start_degrees, float step_rad, int i) {
  return qDegreesToRadians(start_degrees) + i * step_rad;
}

// Intervals between n marks; fewer than two marks divide by 1.
int Intervals(int n) { return n > 1 ? n - 1 : 1; }

// 1 + 1/2 + ... + 1/n.
float Harmonic(int n) {
  float sum = 0;
  for (int i = 1; i <= n; ++i) sum += 1.0f / i;
  return sum;
}

}  // namespace

QNeedleIndicator::QNeedleIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
  m_timer->setInterval(ANIMATION_INTERVAL_MS);
  connect(m_timer, &QTimer::timeout, this, &QNeedleIndicator::animate);
}

void QNeedleIndicator::setValue(qreal value) {
  if (std::isnan(value)) return;
  float v = static_cast<float>(value);
  // Only the lower end is limited here; needleAngle deals with values above the maximum.
  if (v < m_min) v = m_min;
  if (m_animated) {
    m_value = v;
    m_step = 0;
    // Measured from where the needle stands now, so a value arriving in mid-movement starts a new
    // course from there without a jump.
    m_distance = m_value - m_shown;
    if (!m_timer->isActive()) m_timer->start();
    return;
  }
  m_value = m_shown = v;
  update();
}

// Each end is checked against the other's current value. To go from 0..100 to 200..300, set the
// maximum first or call setRange: setMin(200) alone would fall back to 0..100.
void QNeedleIndicator::setMin(qreal min) { setRange(min, m_max); }
void QNeedleIndicator::setMax(qreal max) { setRange(m_min, max); }

void QNeedleIndicator::setRange(qreal min, qreal max) {
  m_min = static_cast<float>(min);
  m_max = static_cast<float>(max);
  // Also replaces a NaN end.
  if (!(m_max > m_min)) {
    m_min = 0;
    m_max = 100;
  }
  m_value_step = (m_max - m_min) / Intervals(m_major_ticks);
  update();
}

void QNeedleIndicator::setGapAngle(qreal gap) {
  if (std::isnan(gap)) return;
  m_gap = static_cast<float>(gap);
  // 90 degrees points straight down, so the gap is centred at the bottom: a gap of 90 starts the
  // scale at 135 and leaves a span of 270.
  m_start_angle = 90 + m_gap / 2;
  m_span = 360 - m_gap;
  updateSteps();
  update();
}

// Overwrites the tick counts and angles, so setMajorTicks, setMinorTicks or setGapAngle have to be
// called after it to take effect. Both presets fill their span: 8 intervals of 45 degrees make
// 360, 10 of 27 make 270.
void QNeedleIndicator::setFullCircle(bool full) {
  m_full_circle = full;
  if (full) {
    m_start_angle = 90;
    m_span = 360;
    m_major_ticks = 9;
    m_minor_ticks = 11;
    m_major_step = 45;
    m_major_step_rad = FULL_CIRCLE_STEP_RAD;
  } else {
    m_start_angle = 135;
    m_span = 270;
    m_gap = 90;
    m_major_ticks = 11;
    m_minor_ticks = 8;
    m_major_step = 27;
    m_major_step_rad = ARC_STEP_RAD;
  }
  m_value_step = (m_max - m_min) / Intervals(m_major_ticks);
  update();
}

void QNeedleIndicator::setMajorTicks(int n) {
  m_major_ticks = n;
  updateSteps();
  update();
}

void QNeedleIndicator::setMinorTicks(int n) {
  m_minor_ticks = n;
  update();
}

void QNeedleIndicator::setAnimated(bool animated) { m_animated = animated; }

void QNeedleIndicator::setLabel(const QString& label) {
  m_label = label;
  update();
}

void QNeedleIndicator::setLabelFont(const QFont& font) {
  m_label_font = font;
  update();
}

void QNeedleIndicator::setDigitFont(const QFont& font) {
  m_digit_font = font;
  update();
}

void QNeedleIndicator::setLabelOffset(qreal offset) {
  if (std::isnan(offset)) return;
  const float o = offset < 0 ? 0.0f : offset > 1 ? 1.0f : static_cast<float>(offset);
  m_label_offset = o * LABEL_RADIUS;
  update();
}

// The text serves as the printf format for a single double in numberText, so it must contain one
// matching conversion, such as %.1f.
void QNeedleIndicator::setDigitFormat(const QString& format) { m_digit_format = format.toLatin1(); }

// Must run after a change of m_span or m_major_ticks, since the three steps derive from them.
void QNeedleIndicator::updateSteps() {
  const int intervals = Intervals(m_major_ticks);
  m_major_step = m_span / intervals;
  m_major_step_rad = Radians(m_major_step);
  m_value_step = (m_max - m_min) / intervals;
}

// A value above the maximum points past the end of the scale, but at most
// halfway into the gap: further on, the needle would come round into the
// scale and read as a value within it. A full circle has no gap.
qreal QNeedleIndicator::needleAngle() const {
  // On a scale of 0 to 100 from 135 over 270 degrees, 50 gives 135 + 135 = 270, straight up. 150
  // would give 405 but is held at 270 + 45 = 315, so the needle points to 450, straight down.
  const qreal angle = (m_shown - m_min) * m_span / (m_max - m_min);
  const qreal furthest = m_span + (360 - m_span) / 2;
  return m_start_angle + std::min(angle, furthest);
}

QString QNeedleIndicator::numberText(int i) const {
  // On a full circle the first number would fall on the place of the last one, so it is left out.
  if (i < 0 || i >= m_major_ticks || (m_full_circle && i == 0)) return QString();
  char text[64] = {};
  std::snprintf(text, sizeof(text), m_digit_format.constData(),
                static_cast<double>(m_min + i * m_value_step));
  return QString::fromLatin1(text);
}

qreal QNeedleIndicator::numberAngle(int i) const {
  return qRadiansToDegrees(NumberRadians(m_start_angle, m_major_step_rad, i));
}

void QNeedleIndicator::animate() {
  ++m_step;
  // Step i covers 1/i of the distance, divided by the sum of all these shares so that together
  // they make the whole. With four steps a distance of 50 would split into 24, 12, 8 and 6: fast
  // at first, then slowing.
  m_shown += m_distance * (1.0f / m_step) / Harmonic(ANIMATION_STEPS);
  if (m_step >= ANIMATION_STEPS) {
    m_timer->stop();
    // Removes the rounding error the float additions have gathered.
    m_shown = m_value;
  }
  repaint();
}

void QNeedleIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = qMin(width(), height());
  painter.translate(width() / 2, height() / 2);
  painter.scale(side / 256.0, side / 256.0);
  drawFace(painter);
  drawNeedle(painter);
}

void QNeedleIndicator::drawFace(QPainter& painter) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_face_color);
  painter.drawEllipse(QPointF(0, 0), FACE_DIAMETER / 2, FACE_DIAMETER / 2);

  painter.save();
  painter.setBrush(m_scale_color);
  painter.setPen(QPen(m_scale_color, 1));
  painter.rotate(m_start_angle);
  // With 11 major and 8 minor ticks this is 11 + 8 * 10 = 91, so 270 degrees are cut into 90 steps
  // of 3 and every ninth tick is a major one.
  const int ticks = m_major_ticks + m_minor_ticks * (m_major_ticks - 1);
  const float tick_step = m_span / Intervals(ticks);
  for (int i = 0; i < ticks; ++i) {
    const bool major = m_minor_ticks == 0 || i % (m_minor_ticks + 1) == 0;
    painter.drawLine(QPointF(110, 0), QPointF(major ? 100 : 107, 0));
    painter.rotate(tick_step);
  }
  painter.restore();

  painter.save();
  painter.setPen(m_scale_color);
  painter.setFont(m_digit_font);
  const QFontMetrics digits(m_digit_font);
  for (int i = m_full_circle ? 1 : 0; i < m_major_ticks; ++i) {
    const float a = NumberRadians(m_start_angle, m_major_step_rad, i);
    const QString text = numberText(i);
    const QSize size = digits.size(Qt::TextSingleLine, text);
    // Placed by sine and cosine instead of rotating the painter, which keeps the numbers upright.
    // drawText starts at the left end of the baseline, hence the shifts by half the width and a
    // quarter of the height.
    painter.drawText(QPointF(int(DIGIT_RADIUS * std::cos(a)) - size.width() / 2,
                             int(DIGIT_RADIUS * std::sin(a)) + size.height() / 4),
                     text);
  }
  painter.restore();

  if (!m_label.isEmpty()) {
    painter.save();
    painter.setPen(m_scale_color);
    painter.setFont(m_label_font);
    // Each line of the label centred on its own, the first at the label's
    // place and every further one a line spacing below it.
    const QFontMetrics metrics(m_label_font);
    const QStringList lines = m_label.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      const QSize size = metrics.size(Qt::TextSingleLine, lines[i]);
      painter.drawText(QPointF(-size.width() / 2,
                               metrics.height() / 4 + m_label_offset + i * metrics.lineSpacing()),
                       lines[i]);
    }
    painter.restore();
  }
}

void QNeedleIndicator::drawNeedle(QPainter& painter) {
  painter.save();
  painter.rotate(needleAngle());
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::red);
  // Lies along the x axis with the pivot at the origin, so the rotation above aims it. The tip at
  // 100 just meets the inner ends of the major ticks.
  const QPolygonF needle(
      {QPointF(0, -2), QPointF(100, 0), QPointF(0, 2), QPointF(-30, 5), QPointF(-30, -5)});
  painter.drawConvexPolygon(needle);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRectF(-5, -5, 10, 10));
  painter.restore();
}
