// CQFrame_Scope: the trend chart. Up to eight channels of logged values
// (runs of _log_record, owned by the caller) drawn as curves over a grid
// with time labels on top and value labels on the left, optionally with a
// legend, per-channel maximum, average and minimum lines, two guide lines,
// and bar or pie charts of the average, maximum or sum of each channel per
// time interval.
//
// Everything that depends only on the data and the settings is rendered
// into an off-screen picture by set_data; a repaint copies the picture and
// draws the guide lines and the minimum, maximum and average lines on top.
// The settings are public members the owner writes; they show after its
// next set_data (the overlay lines at the next repaint).
//
// The widget is cut into 11 columns and 11 rows: one margin column on the
// left and one margin row on the top, then 10 grid divisions each way. The
// earliest shown time lies at x = W/11, the latest at the right edge; the
// smallest value on the bottom edge, the largest on the top grid line.
//
// The mouse over the chart is reported as a cursor (time and value under the
// pointer) through five signals; the owner decides what a click means.
//
// GUI thread only. The owner keeps the channels alive and unchanged while
// the chart may render (every set_data and the one after a resize).
#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "log_record.h"

class QPainter;

constexpr int SCOPE_CHANNELS = 8;
// Grid divisions in each direction; one margin column and row come on top.
constexpr int SCOPE_DIVISIONS = 10;

using CScope_Channel = std::vector<_log_record>;
using CScope_Channels = std::array<CScope_Channel, SCOPE_CHANNELS>;

class CQFrame_Scope : public QFrame {
  Q_OBJECT

 public:
  explicit CQFrame_Scope(QWidget* parent = nullptr);

  // Takes the channels (kept by pointer; null: the ones given before),
  // recomputes the results and renders the picture, then schedules a
  // repaint. Nothing before the first channels were given.
  void set_data(const CScope_Channels* data);
  // Sets every channel's minimum, maximum, sum and average to 0.
  void reset_channels();
  void set_channel_name(int channel, const QString& name);

  // Mapping of a time and a value to widget coordinates by the results of
  // the last set_data (a zero span maps to the left or bottom edge).
  double map_x(int64_t time) const;
  double map_y(double value) const;
  // The cursor at a widget position: sets m_cursor_time and m_cursor_value.
  void compute_cursor(const QPoint& pos);
  // The rendered picture (0 x 0 before the first rendering).
  const QPixmap& picture() const { return m_picture; }
  // Text of time label k (0 .. 4, over grid columns 2k + 1 and 2k + 2):
  // start and end "hh:mm", then "(dd.MM - dd.MM)" on a second line.
  QString time_label(int k) const;
  // Number of bars a bar chart has for the current results and interval.
  int bar_count() const;

  // One bar of a channel's chart: the quantity over the interval from
  // tmin + k * interval to the interval's end (both ends included).
  struct Bars {
    std::vector<double> sum;
    std::vector<double> max;  // starting from 0
    std::vector<int> count;
    double avr(int k) const { return count[k] > 0 ? sum[k] / count[k] : 0; }
  };
  // The bars of a channel in one pass over its counted points.
  Bars compute_bars(int channel) const;

  // --- settings ---
  QString m_channel_name[SCOPE_CHANNELS];
  bool m_channel_visible[SCOPE_CHANNELS];
  int m_channel_width[SCOPE_CHANNELS];
  QColor m_channel_color[SCOPE_CHANNELS];
  QColor m_bg_color{255, 255, 255};
  QColor m_grid_color{192, 192, 192};
  bool m_show_data = true;
  bool m_show_grid = true;
  bool m_show_time_labels = true;
  bool m_show_value_labels = true;
  bool m_show_legend = false;
  bool m_show_min_max_line = false;
  bool m_show_hlp_line_y = false;
  double m_hlp_line_value_y = 0;
  bool m_show_hlp_line_x = false;
  double m_hlp_line_value_x = 0;
  bool m_draw_lines_to_act_date = true;
  bool m_chart_avr = false;
  bool m_chart_max = false;
  bool m_chart_sum = false;
  bool m_chart_pie = false;
  int m_chart_interval = 86400;
  double m_chart_opacity = 1.0;
  int64_t m_time_from = 0;
  int64_t m_time_to = 0;

  // --- results of set_data ---
  double m_value_min = 0;
  double m_value_max = 0;
  int64_t m_time_min = 0;
  int64_t m_time_max = 0;
  double m_channel_min[SCOPE_CHANNELS] = {};
  double m_channel_max[SCOPE_CHANNELS] = {};
  double m_channel_sum[SCOPE_CHANNELS] = {};
  double m_channel_avr[SCOPE_CHANNELS] = {};
  // Counted points per channel (0: the channel takes part in no drawing).
  int m_channel_count[SCOPE_CHANNELS] = {};
  float m_cursor_value = 0;
  uint32_t m_cursor_time = 0;
  // The timer that runs only while a redraw after a resize is due.
  int m_redraw_timer = 0;

 signals:
  void signal_cursor_pos(qint64 time, double value);
  void signal_cursor_left_button_down(qint64 time, double value);
  void signal_cursor_left_button_up(qint64 time, double value);
  void signal_cursor_right_button_down(qint64 time, double value);
  void signal_cursor_right_button_up(qint64 time, double value);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class ChartKind { Average, Maximum, Sum };

  // True when the point lies in the shown range (or no range is set) and
  // its value is a finite number.
  bool counted(const _log_record& point) const;
  // The cursor at the event's position, then the signal of its button.
  void emit_button(QMouseEvent* event, bool down);
  // A visible channel with counted points.
  bool drawn(int channel) const;
  // Width, height and both spans non-zero.
  bool spans_valid() const;
  void compute_results();
  void render();
  void draw_grid(QPainter& painter);
  void draw_curves(QPainter& painter);
  void draw_bars(QPainter& painter, ChartKind kind);
  void draw_pie(QPainter& painter, ChartKind kind);
  void draw_legend(QPainter& painter);
  void draw_min_max_lines(QPainter& painter);
  void draw_guide_lines(QPainter& painter);
  double pie_quantity(int channel, ChartKind kind) const;

  const CScope_Channels* m_data = nullptr;
  QPixmap m_picture;
  int m_redraw_countdown = 0;
};
