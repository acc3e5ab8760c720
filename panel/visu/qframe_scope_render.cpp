// Rendering of the chart's off-screen picture: background and border, grid
// and labels, curves, bar or pie charts and the legend. All per-point work
// of the chart happens here, once per set_data.
#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qframe_scope.h"

namespace {

constexpr int COLUMNS = SCOPE_DIVISIONS + 1;
constexpr int TIME_LABELS = SCOPE_DIVISIONS / 2;
constexpr int BAR_RADIUS = 5;
// Tall enough for the number inside a sum bar, whose baseline lies 15 pixels below the bar's top.
constexpr int MIN_SUM_BAR_HEIGHT = 20;
const QColor kLabelColor(90, 90, 90);

QPen OutlinePen() { return QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QString Number(double value) { return QString::asprintf("%.1f", value); }

QDateTime LocalTime(uint32_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
}

}  // namespace

// Paints back to front, so each later layer covers the earlier ones and the legend ends up on top.
// The layers read the results of compute_results, which must already match the current data and
// settings.
void CQFrame_Scope::render() {
  if (width() <= 0 || height() <= 0) {
    m_picture = QPixmap();
    return;
  }
  // Allocated anew only on a change of size; the fill below covers whatever the pixmap held
  // before.
  if (m_picture.size() != size()) m_picture = QPixmap(size());
  QPainter painter(&m_picture);
  painter.setFont(font());
  painter.fillRect(0, 0, width(), height(), m_bg_color);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, width() - 1, height() - 1);
  if (m_show_grid) draw_grid(painter);
  if (m_show_data) draw_curves(painter);
  const ChartKind kinds[] = {ChartKind::Average, ChartKind::Maximum, ChartKind::Sum};
  const bool wanted[] = {m_chart_avr, m_chart_max, m_chart_sum};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    if (m_chart_pie) {
      draw_pie(painter, kinds[i]);
    } else {
      draw_bars(painter, kinds[i]);
    }
  }
  if (m_show_legend) draw_legend(painter);
}

void CQFrame_Scope::draw_grid(QPainter& painter) {
  const double w = width();
  const double h = height();
  const double cw = w / COLUMNS;
  const double rh = h / COLUMNS;

  painter.setPen(m_grid_color);
  for (int k = 0; k < COLUMNS; ++k) {
    const int x = static_cast<int>(cw * (k + 1) - 1);
    painter.drawLine(x, 0, x, static_cast<int>(h - 1));
  }

  painter.setPen(kLabelColor);
  if (m_show_time_labels) {
    const int label_height = 2 * painter.fontMetrics().height();
    for (int k = 0; k < TIME_LABELS; ++k) {
      painter.drawText(
          QRect(static_cast<int>(cw * (1 + 2 * k)), 0, 2 * static_cast<int>(cw), label_height),
          Qt::AlignCenter, time_label(k));
    }
  }

  painter.setPen(m_grid_color);
  for (int k = 0; k < COLUMNS; ++k) {
    // Counted from the bottom up: with h = 550 the lines lie at 549, 499 and so on to 49, which
    // leaves the top row to the time labels.
    const int y = static_cast<int>(h - 1 - k * rh);
    painter.drawLine(0, y, static_cast<int>(w), y);
  }

  painter.setPen(kLabelColor);
  if (m_show_value_labels) {
    const double step = (m_value_max - m_value_min) / SCOPE_DIVISIONS;
    for (int k = 0; k < COLUMNS; ++k) {
      painter.drawText(QPoint(7, static_cast<int>(h - k * rh - 4)), Number(m_value_min + k * step));
    }
  }
}

QString CQFrame_Scope::time_label(int k) const {
  // Times as unsigned 32-bit seconds, each label over two grid columns.
  const uint32_t step = 2 * (static_cast<uint32_t>(m_time_max - m_time_min) / SCOPE_DIVISIONS);
  // The span is divided before it is doubled, so each division drops its remainder: 86399 seconds
  // give 8639 and a step of 17278, and label 4 ends at 86390, 9 seconds before the latest time.
  const uint32_t start = static_cast<uint32_t>(m_time_min) + static_cast<uint32_t>(k) * step;
  const QDateTime from = LocalTime(start);
  const QDateTime to = LocalTime(start + step);
  return from.toString(QStringLiteral("hh:mm")) + QStringLiteral(" - ") +
         to.toString(QStringLiteral("hh:mm")) + QStringLiteral("\n(") +
         from.toString(QStringLiteral("dd.MM")) + QStringLiteral(" - ") +
         to.toString(QStringLiteral("dd.MM")) + QStringLiteral(")");
}

void CQFrame_Scope::draw_curves(QPainter& painter) {
  const double w = width();
  const double h = height();
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!drawn(ch)) continue;
    const int pen_width = m_channel_width[ch];
    painter.setPen(
        QPen(m_channel_color[ch], pen_width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    bool first = true;
    double prev_x = 0, prev_y = 0;
    for (const _log_record& point : (*m_data)[ch]) {
      if (!counted(point)) continue;
      double x = map_x(point.time);
      double y = map_y(point.value);
      if (first) {
        prev_x = x;
        prev_y = y;
      }
      // Keeps the line inside the widget. prev_x and prev_y take the limited position afterwards,
      // so the next segment starts where this one ended.
      if (x < pen_width) {
        x = pen_width;
      } else if (x >= w - 1) {
        x = w - pen_width;
      }
      if (y < pen_width) {
        y = pen_width;
      } else if (y > h) {
        y = h;
      }
      // Whole pixels are compared below, which spares the draw calls for points of a dense log
      // that share a pixel. Lines are raised by the pen width to keep them visible at the bottom:
      // with h = 550 and width 2, the smallest value maps to 550 and is drawn at 548.
      const int x0 = static_cast<int>(prev_x), y0 = static_cast<int>(prev_y);
      const int x1 = static_cast<int>(x), y1 = static_cast<int>(y);
      // Ends on the same pixel draw nothing, except a lone first point.
      if (x0 != x1 || y0 != y1 || first) painter.drawLine(x0, y0 - pen_width, x1, y1 - pen_width);
      prev_x = x;
      prev_y = y;
      first = false;
    }
    // Carries the last value on as a level line to the right edge. If first is still true, no
    // point was drawn and there is no position to start from.
    if (m_draw_lines_to_act_date && !first) {
      const int y = static_cast<int>(prev_y) - pen_width;
      painter.drawLine(static_cast<int>(prev_x), y, static_cast<int>(w), y);
    }
  }
}

// Channels share the same x positions, so a later channel's bars cover an earlier one's unless
// m_chart_opacity lets them show through. Average and maximum bars use the value scale of the
// curves, sum bars a scale of their own.
void CQFrame_Scope::draw_bars(QPainter& painter, ChartKind kind) {
  const int n = bar_count();
  if (!spans_valid() || n == 0) return;
  const double h = height();
  const double rh = h / COLUMNS;
  const int64_t interval = m_chart_interval;

  Bars bars[SCOPE_CHANNELS];
  // One scale for all drawn channels makes their sum bars comparable, so the largest sum must be
  // known before the first bar is drawn.
  double largest_sum = 0;
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!drawn(ch)) continue;
    bars[ch] = compute_bars(ch);
    for (double sum : bars[ch].sum) largest_sum = std::max(largest_sum, sum);
  }

  painter.save();
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!drawn(ch)) continue;
    const Bars& b = bars[ch];
    // n comes from bar_count but the vectors from compute_bars: both must agree on the number of
    // bars, or these reads run past the end.
    for (int k = 0; k < n; ++k) {
      // interval is 64 bits wide so that k * interval is not computed as an int, which could
      // overflow.
      const int64_t s = m_time_min + k * interval;
      const double xs = map_x(s);
      double quantity = 0, y_bar = 0, x_end = 0;
      int d = 0;
      switch (kind) {
        case ChartKind::Average:
          quantity = b.avr(k);
          y_bar = map_y(quantity);
          x_end = map_x(s + interval) - 2;
          d = 20;
          break;
        case ChartKind::Maximum:
          quantity = b.max[k];
          y_bar = map_y(quantity);
          x_end = map_x(s + interval);
          d = 20;
          break;
        case ChartKind::Sum: {
          quantity = b.sum[k];
          // Without a positive sum there is no scale: every bar keeps the
          // least height.
          double bar_height = largest_sum > 0 ? (h - rh) * (quantity - m_value_min) / largest_sum
                                              : MIN_SUM_BAR_HEIGHT;
          // With m_value_min 0, h = 550 and a largest sum of 200, a sum of 50 gets 500 * 50 / 200
          // = 125 pixels and its top lies at 425. The negated test also catches NaN.
          if (!(bar_height >= MIN_SUM_BAR_HEIGHT)) bar_height = MIN_SUM_BAR_HEIGHT;
          y_bar = h - bar_height;
          x_end = map_x(s + interval) - 2;
          d = 15;
          break;
        }
      }
      const int left = static_cast<int>(xs);
      const int top = static_cast<int>(y_bar);
      const int bar_width = static_cast<int>(x_end - xs);
      painter.setOpacity(m_chart_opacity);
      if (bar_width > 0) {
        painter.setPen(OutlinePen());
        painter.setBrush(m_channel_color[ch]);
        // A height of h carries the rectangle past the bottom edge, which cuts off its lower
        // border and corners, so the bar appears to stand on the edge.
        painter.drawRoundedRect(QRect(left, top, bar_width, static_cast<int>(h)), BAR_RADIUS,
                                BAR_RADIUS);
      }
      painter.setOpacity(1);
      painter.setPen(Qt::black);
      painter.drawText(QPoint(static_cast<int>(xs + 2), static_cast<int>(y_bar + d)),
                       Number(quantity));
    }
  }
  painter.restore();
}

double CQFrame_Scope::pie_quantity(int channel, ChartKind kind) const {
  switch (kind) {
    case ChartKind::Average:
      return m_channel_avr[channel];
    case ChartKind::Maximum:
      return m_channel_max[channel];
    case ChartKind::Sum:
      break;
  }
  return m_channel_sum[channel];
}

void CQFrame_Scope::draw_pie(QPainter& painter, ChartKind kind) {
  const double h = height();
  const int diameter = static_cast<int>(h - 2 * h / SCOPE_DIVISIONS);
  const QRect square(60, 40, diameter, diameter);
  painter.save();
  // The shift adds to the offset of square, so the circle's bounding box starts at (120, 80) in
  // the widget. With h = 550 the diameter is 440, and the boxes at x = 510 start 10 pixels right
  // of the circle.
  painter.translate(60, 40);
  painter.setBrush(m_bg_color);
  painter.drawEllipse(square);
  painter.setOpacity(m_chart_opacity);

  double total = 0;
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (drawn(ch)) total += pie_quantity(ch, kind);
  }
  // Counts the boxes drawn rather than the channels, so a skipped channel leaves no gap in the
  // column.
  int entry = 0;
  double start = 0;
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!drawn(ch) || !spans_valid() || !(m_channel_max[ch] > 0) || !(total > 0)) continue;
    const double quantity = pie_quantity(ch, kind);
    const double share = quantity / (total / 100);
    const QRect box(diameter + 70, 40 + 30 * entry, 200, 30);
    painter.setPen(OutlinePen());
    painter.setBrush(m_channel_color[ch]);
    painter.drawRoundedRect(box, BAR_RADIUS, BAR_RADIUS);
    // The temporary from toUtf8 lives until the end of the full expression, long enough for
    // asprintf to read it.
    const QString text =
        kind == ChartKind::Average
            ? QString::asprintf("%s: %.1f = %.1f%%", m_channel_name[ch].toUtf8().constData(),
                                quantity, share)
            : QString::asprintf("%.1f = %.1f%%", quantity, share);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    const double span = quantity * 360 / total;
    painter.setPen(Qt::black);
    // drawPie takes sixteenths of a degree, counter-clockwise from three o'clock. Quantities of 30
    // and 10 give spans of 270 and 90 degrees. start stays a double, so truncation does not add up
    // from slice to slice.
    painter.drawPie(square, static_cast<int>(start * 16), static_cast<int>(span * 16));
    start += span;
    ++entry;
  }
  painter.restore();
}

// Goes by visibility alone: a visible channel without counted points gets a box too.
void CQFrame_Scope::draw_legend(QPainter& painter) {
  if (m_data == nullptr || width() <= 0 || height() <= 0) return;
  int visible = 0;
  for (bool shown : m_channel_visible) visible += shown ? 1 : 0;
  if (visible == 0) return;
  const double w = width();
  const double cw = w / COLUMNS;
  const double rh = static_cast<double>(height()) / COLUMNS;
  // Four visible channels at w = 1100 get 1000 / 4 - 5 = 245 pixels each. The boxes adjoin, so the
  // 5 spared pixels of each gather at the right end.
  const int box_width = static_cast<int>((w - cw) / visible - 5);
  const int top = static_cast<int>(rh - 15);
  int left = static_cast<int>(cw);
  painter.save();
  painter.setOpacity(1);
  for (int ch = 0; ch < SCOPE_CHANNELS; ++ch) {
    if (!m_channel_visible[ch]) continue;
    const QRect box(left, top, box_width, 20);
    painter.setPen(OutlinePen());
    painter.setBrush(m_channel_color[ch]);
    painter.drawRoundedRect(box, BAR_RADIUS, BAR_RADIUS);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, m_channel_name[ch]);
    left += box_width;
  }
  painter.restore();
}
