/*
 * Draws a bar gauge from a value and its range. The setters change the state and call update();
 * the geometry is worked out in paintEvent, whose four passes each set up their own painter on the
 * same logical window. paintBar turns the value into m_length and paintValue reads that length
 * back for the text, so the bar must be painted before the text.
 */
#include "qprog.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace {

constexpr int LOGICAL_WIDTH = 470;
constexpr int LOGICAL_HEIGHT = 80;
constexpr double TRACK_X = 20;
constexpr double TRACK_LENGTH = 360;
constexpr int CELLS = 40;
const QColor TRACK_COLOR(70, 70, 70);

// A painter on the widget with the logical window mapped onto all of it.
void Prepare(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setWindow(0, 0, LOGICAL_WIDTH, LOGICAL_HEIGHT);
}

}  // namespace

QProg::QProg(QWidget* parent) : QWidget(parent) {}

// The track is 360 units long, so 3.6 units make one percent: a length of 90 gives "25%", or
// "25.0%" with a precision of 1.
QString QProg::percentText() const {
  return QStringLiteral("%1").arg(m_length / 3.6, 0, 'f', m_precision) + QStringLiteral("%");
}

void QProg::setValue(double value) {
  // No number keeps the value shown.
  if (std::isnan(value)) return;
  if (value > m_max) {
    m_value = m_max;
  } else if (value < m_min) {
    m_value = m_min;
  } else {
    m_value = value;
  }
  update();
}

// A maximum below the minimum becomes the new minimum: with 20 .. 100, setMaxValue(10) gives 10 ..
// 20 and the value 10.
void QProg::setMaxValue(double value) {
  if (value < m_min) {
    m_max = m_min;
    m_min = value;
    m_value = value;
  } else {
    m_max = value;
  }
  update();
}

void QProg::setMinValue(double value) {
  if (value > m_max) {
    m_min = m_max;
    m_value = m_max;
    m_max = value;
  } else {
    m_min = value;
  }
  update();
}

void QProg::setPrecision(int precision) {
  m_precision = precision;
  update();
}

void QProg::setBarColor(QColor color) {
  m_bar_color = color;
  update();
}

void QProg::paintEvent(QPaintEvent*) {
  paintBorder();
  paintBar();
  paintLine();
  paintValue();
}

void QProg::paintBorder() {
  QPainter painter(this);
  Prepare(painter);
  QLinearGradient gradient(5, 40, 15, 40);
  gradient.setSpread(QGradient::PadSpread);
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, Qt::black);
  painter.setBrush(gradient);
  painter.drawRoundedRect(QRectF(5, 5, 460, 70), 3, 25, Qt::RelativeSize);
  painter.setBrush(TRACK_COLOR);
  painter.drawRoundedRect(QRectF(385, 10, 75, 60), 15, 25, Qt::RelativeSize);
}

void QProg::paintBar() {
  QPainter painter(this);
  Prepare(painter);
  painter.setBrush(TRACK_COLOR);
  painter.drawRoundedRect(QRectF(TRACK_X, 10, TRACK_LENGTH, 60), 3, 25, Qt::RelativeSize);
  // Also false for a NaN value.
  if (!(m_value >= m_min && m_value <= m_max)) return;
  painter.setBrush(m_bar_color);
  // An empty range would divide by zero below, so four separate blocks replace the bar; m_length
  // stays as it was and no signal goes out.
  if (m_min == m_max) {
    for (double x : {40.0, 130.0, 220.0, 310.0}) {
      painter.drawRoundedRect(QRectF(x, 10, 40, 60), 3, 25, Qt::RelativeSize);
    }
    return;
  }
  m_length = TRACK_LENGTH * (m_value - m_min) / (m_max - m_min);
  painter.drawRoundedRect(QRectF(TRACK_X, 10, m_length, 60), 3, 25, Qt::RelativeSize);
  // A repaint without a new value emits too, so a receiver that calls setValue here keeps the
  // widget repainting.
  emit valueChanged(m_value);
}

void QProg::paintLine() {
  QPainter painter(this);
  Prepare(painter);
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double cell = TRACK_LENGTH / CELLS;
  // 40 cells of 9 units need 41 lines, from x = 20 to x = 380.
  for (int i = 0; i <= CELLS; ++i) {
    const double x = TRACK_X + i * cell;
    painter.drawLine(QPointF(x, 10), QPointF(x, 70));
  }
}

void QProg::paintValue() {
  QPainter painter(this);
  Prepare(painter);
  painter.setFont(QFont("Arial", m_font_dim, QFont::Normal, false));
  painter.setPen(Qt::white);
  painter.drawText(QRectF(385, 10, 75, 60), Qt::AlignCenter, percentText());
}
