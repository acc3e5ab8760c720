// The chart's results, mapping, cursor, events and the overlay lines drawn
// at every repaint. The rendering of the picture is in
// qframe_scope_render.cpp.
#include "qframe_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "clock.h"

namespace {

constexpr int CURSOR_TIMER_MS = 1000;
// Width and height are divided into this many equal parts. The curves leave one part free at the
// left and one at the top, as map_x() and map_y() show.
constexpr int COLUMNS = SCOPE_DIVISIONS + 1;

const QColor kChannelColors[SCOPE_CHANNELS] = {
    QColor(38, 154, 255), QColor(Qt::green),     QColor(Qt::red),  QColor(255, 200, 20),
    QColor(Qt::cyan),     QColor(100, 192, 192), QColor(Qt::gray), QColor(50, 50, 50),
};

}  // namespace

CQFrame_Scope::CQFrame_Scope(QWidget* parent) : QFrame(parent) {
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    m_channel_visible[ch] = true;
    m_channel_width[ch] = 1;
    m_channel_color[ch] = kChannelColors[ch];
  }
  m_time_to = static_cast<int64_t>(GetClock().now());
  // Without tracking, Qt reports mouse moves only while a button is held, and signal_cursor_pos
  // would not follow a free pointer.
  setMouseTracking(true);
}

// Null means to evaluate the present data again, as the redraw timer does. Only the pointer is
// kept, so the channels must live as long as the scope uses them. The results come before the
// picture, because the mapping functions depend on the ranges found there.
void CQFrame_Scope::set_data(const CScope_Channels* data) {
  if (data != nullptr) m_data = data;
  if (m_data == nullptr) return;
  compute_results();
  render();
  update();
}

void CQFrame_Scope::reset_channels() {
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    m_channel_min[ch] = m_channel_max[ch] = m_channel_sum[ch] = m_channel_avr[ch] = 0;
  }
}

void CQFrame_Scope::set_channel_name(int channel, const QString& name) {
  if (channel < 0 || channel >= SCOPE_CHANNELS) return;
  m_channel_name[channel] = name;
}

// Infinite values and NaN are never counted, as one of them would spoil sums and ranges. The time
// window applies only when both limits are set, and both ends belong to it.
bool CQFrame_Scope::counted(const _log_record& point) const {
  const double value = point.value;
  if (!std::isfinite(value)) return false;
  if (m_time_from == 0 || m_time_to == 0) return true;
  const int64_t t = point.time;
  return m_time_from <= t && t <= m_time_to;
}

bool CQFrame_Scope::drawn(int channel) const {
  return m_data != nullptr && m_channel_visible[channel] && !(*m_data)[channel].empty() &&
         m_channel_count[channel] > 0;
}

bool CQFrame_Scope::spans_valid() const {
  return width() > 0 && height() > 0 && m_time_max != m_time_min && m_value_max != m_value_min;
}

// Finds the common value and time range over the visible channels, and minimum, maximum, sum and
// average for each of them. Hidden or empty channels are skipped and keep their earlier results;
// drawn() leaves them out. Without any counted point the ranges stay 0 and spans_valid() is false.
void CQFrame_Scope::compute_results() {
  m_value_min = m_value_max = 0;
  m_time_min = m_time_max = 0;
  bool first = true;
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    const CScope_Channel& points = (*m_data)[ch];
    if (points.empty() || !m_channel_visible[ch]) continue;
    double min = 0, max = 0, sum = 0;
    int count = 0;
    for (const _log_record& point : points) {
      if (!counted(point)) continue;
      const double v = point.value;
      const int64_t t = point.time;
      // The first counted point of all channels sets the range, so the initial 0 does not enter
      // it: values 20 and 22 give 20 to 22 and not 0 to 22.
      if (first) {
        m_value_min = m_value_max = v;
        m_time_min = m_time_max = t;
        first = false;
      }
      m_value_min = std::min(m_value_min, v);
      m_value_max = std::max(m_value_max, v);
      m_time_min = std::min(m_time_min, t);
      m_time_max = std::max(m_time_max, t);
      if (count == 0) {
        min = max = v;
      } else {
        min = std::min(min, v);
        max = std::max(max, v);
      }
      sum += v;
      ++count;
    }
    m_channel_min[ch] = min;
    m_channel_max[ch] = max;
    m_channel_sum[ch] = sum;
    m_channel_avr[ch] = count > 0 ? sum / count : 0;
    m_channel_count[ch] = count;
  }
}

// The earliest time lands at the end of the left margin and the latest at the right edge. With
// width 1100, a margin of 100 and a span of 600, a point 300 after the start is at 100 + 1000 *
// 300 / 600 = 600.
double CQFrame_Scope::map_x(int64_t time) const {
  const double w = width();
  const double cw = w / COLUMNS;
  const int64_t span = m_time_max - m_time_min;
  if (span == 0) return cw;
  return cw + (w - cw) * static_cast<double>(time - m_time_min) / static_cast<double>(span);
}

// Pixel rows count downwards, so the smallest value is at the bottom edge h and the largest one
// part below the top. Without a span everything lies on the bottom edge.
double CQFrame_Scope::map_y(double value) const {
  const double h = height();
  const double rh = h / COLUMNS;
  const double span = m_value_max - m_value_min;
  if (span == 0) return h;
  return h - (h - rh) * (value - m_value_min) / span;
}

// The reverse of map_x() and map_y(). The value is not limited, so a pointer in the top margin
// gives more than m_value_max.
void CQFrame_Scope::compute_cursor(const QPoint& pos) {
  const double w = width();
  const double h = height();
  const double cw = w / COLUMNS;
  const double rh = h / COLUMNS;
  const double value_den = h - rh;
  const double value = value_den != 0
                           ? m_value_min + (m_value_max - m_value_min) * (h - pos.y()) / value_den
                           : m_value_min;
  const double time_den = w - cw;
  const double offset =
      time_den != 0 ? static_cast<double>(m_time_max - m_time_min) * (pos.x() - cw) / time_den : 0;
  uint32_t seconds = 0;
  // Left of the curves the offset is negative and the time stays at m_time_min. Both limits are
  // needed, as converting a double outside the target's range to an unsigned integer is undefined.
  if (offset > 0) {
    seconds = offset >= std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                             : static_cast<uint32_t>(offset);
  }
  m_cursor_value = static_cast<float>(value);
  m_cursor_time = static_cast<uint32_t>(m_time_min) + seconds;
}

int CQFrame_Scope::bar_count() const {
  const int64_t span = m_time_max - m_time_min;
  if (m_chart_interval <= 0 || span <= 0) return 0;
  // Only whole intervals get a bar: a span of 3700 with an interval of 3600 gives one, and a span
  // shorter than the interval gives none.
  const int64_t n = span / m_chart_interval;
  return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                             : static_cast<int>(n);
}

CQFrame_Scope::Bars CQFrame_Scope::compute_bars(int channel) const {
  Bars bars;
  const int n = bar_count();
  if (n == 0 || m_data == nullptr) return bars;
  bars.sum.assign(n, 0.0);
  bars.max.assign(n, 0.0);
  bars.count.assign(n, 0);
  const int64_t interval = m_chart_interval;
  auto add = [&bars](int64_t k, double v) {
    bars.sum[k] += v;
    bars.max[k] = std::max(bars.max[k], v);
    ++bars.count[k];
  };
  for (const _log_record& point : (*m_data)[channel]) {
    if (!counted(point)) continue;
    const int64_t offset = point.time - m_time_min;
    // m_time_min comes from the visible channels only, so a point of a hidden channel can lie
    // before it.
    if (offset < 0) continue;
    // With interval 3600 and two bars, a point at offset 3600 has k 1 and is added to bars 1 and
    // 0. One at 7200 has k 2, which is no bar, and counts only in bar 1.
    const int64_t k = offset / interval;
    const double v = point.value;
    if (k < n) add(k, v);
    // A point on a boundary belongs to the bar that ends there as well.
    if (offset % interval == 0 && k >= 1 && k - 1 < n) add(k - 1, v);
  }
  return bars;
}

// --- events ---

void CQFrame_Scope::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_redraw_timer) return;
  // A countdown of 1 falls to 0 at this tick and the redraw follows; a larger one waits for
  // further ticks.
  if (m_redraw_countdown > 0 && --m_redraw_countdown > 0) return;
  // Idle, the scope has no timer running.
  killTimer(m_redraw_timer);
  // resizeEvent() starts a new timer only when this is 0.
  m_redraw_timer = 0;
  set_data(nullptr);
  update();
}

void CQFrame_Scope::mousePressEvent(QMouseEvent* event) { emit_button(event, true); }

void CQFrame_Scope::mouseReleaseEvent(QMouseEvent* event) { emit_button(event, false); }

void CQFrame_Scope::emit_button(QMouseEvent* event, bool down) {
  compute_cursor(event->pos());
  const qint64 time = m_cursor_time;
  const double value = m_cursor_value;
  // Every button other than the right one is reported as the left.
  if (event->button() == Qt::RightButton) {
    if (down) emit signal_cursor_right_button_down(time, value);
    if (!down) emit signal_cursor_right_button_up(time, value);
  } else {
    if (down) emit signal_cursor_left_button_down(time, value);
    if (!down) emit signal_cursor_left_button_up(time, value);
  }
}

void CQFrame_Scope::mouseMoveEvent(QMouseEvent* event) {
  compute_cursor(event->pos());
  emit signal_cursor_pos(static_cast<qint64>(m_cursor_time), static_cast<double>(m_cursor_value));
}

void CQFrame_Scope::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Rendering waits for the timer, so a series of resize events costs one new picture and not one
  // each. Until then paintEvent() shows the old picture.
  m_redraw_countdown = 1;
  if (m_redraw_timer == 0) m_redraw_timer = startTimer(CURSOR_TIMER_MS);
}

void CQFrame_Scope::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_picture);
  draw_guide_lines(painter);
  if (m_show_min_max_line) draw_min_max_lines(painter);
}

// --- overlay lines ---

void CQFrame_Scope::draw_guide_lines(QPainter& painter) {
  if (!m_show_hlp_line_y && !m_show_hlp_line_x) return;
  const double w = width();
  const double h = height();
  const int cwi = width() / COLUMNS;
  const int rhi = height() / COLUMNS;
  painter.save();
  painter.setOpacity(1);
  painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (m_show_hlp_line_y) {
    const double span = m_value_max - m_value_min;
    const double y = span != 0 ? h - (h - rhi) * (m_hlp_line_value_y - m_value_min) / span : h;
    if (std::isfinite(y)) painter.drawLine(0, static_cast<int>(y), width(), static_cast<int>(y));
  }
  if (m_show_hlp_line_x) {
    const double span = static_cast<double>(m_time_max - m_time_min);
    // m_hlp_line_value_x is already an offset from m_time_min, while m_hlp_line_value_y above is
    // an absolute value from which m_value_min is still subtracted.
    const double x = span != 0 ? cwi + (w - cwi) * m_hlp_line_value_x / span : cwi;
    // The test for a finite result comes first because converting NaN or infinity to int is
    // undefined.
    if (std::isfinite(x)) painter.drawLine(static_cast<int>(x), 0, static_cast<int>(x), height());
  }
  painter.restore();
}

// Draws maximum, average and minimum of each drawn channel across the full width, raised by the
// channel's line width. The painter's pen is left changed, which does no harm as paintEvent()
// calls this last.
void CQFrame_Scope::draw_min_max_lines(QPainter& painter) {
  if (!spans_valid()) return;
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!drawn(ch)) continue;
    const int w = m_channel_width[ch];
    painter.setPen(QPen(m_channel_color[ch], 2, Qt::DashDotLine, Qt::SquareCap, Qt::BevelJoin));
    for (double v : {m_channel_max[ch], m_channel_avr[ch], m_channel_min[ch]}) {
      const int y = static_cast<int>(map_y(v)) - w;
      painter.drawLine(0, y, width(), y);
    }
  }
}
