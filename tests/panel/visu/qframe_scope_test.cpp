// The trend chart: results and scales over the visible channels and the
// shown range, bars per interval (boundary points in both), the cursor
// from the mouse, and the rendered picture: dot of a lone point, sum bars
// of least height, pie legend, labels, overlay lines and the resize delay.
#include <QDateTime>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include <QtTest/QTest>
#include "visu/qframe_scope.h"
#include "visu_test_support.h"

namespace {

constexpr int W = 440;  // 11 columns of 40
constexpr int H = 220;  // 11 rows of 20
constexpr int64_t T0 = 1777788000;

_log_record Point(int64_t time, double value) {
  _log_record r;
  r.time = time;
  r.value = value;
  return r;
}

class VisuScope : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    m_scope = new CQFrame_Scope(&m_canvas);
    m_scope->setGeometry(0, 0, W, H);
    m_scope->show();
  }

  // Channel ch gets count points from T0 on, step seconds apart, value
  // first + i * slope.
  void Fill(int ch, int count, int64_t step, double first, double slope) {
    for (int i = 0; i < count; ++i) m_data[ch].push_back(Point(T0 + i * step, first + i * slope));
  }

  void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button) {
    QMouseEvent event(type, pos, button, type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::NoModifier);
    QApplication::sendEvent(m_scope, &event);
  }

  QColor PictureAt(int x, int y) const { return m_scope->picture().toImage().pixelColor(x, y); }

  CScope_Channels m_data;
  CQFrame_Scope* m_scope = nullptr;
};

TEST_F(VisuScope, DefaultsAndNothingBeforeData) {
  EXPECT_EQ(m_scope->m_channel_color[0], QColor(38, 154, 255));
  EXPECT_EQ(m_scope->m_channel_color[7], QColor(50, 50, 50));
  EXPECT_EQ(m_scope->m_grid_color, QColor(192, 192, 192));
  EXPECT_EQ(m_scope->m_chart_interval, 86400);
  EXPECT_TRUE(m_scope->hasMouseTracking());
  EXPECT_NE(m_scope->m_time_to, 0);
  m_scope->set_data(nullptr);
  EXPECT_TRUE(m_scope->picture().isNull());
}

TEST_F(VisuScope, ResultsFollowVisibleChannelsAndShownRange) {
  Fill(0, 6, 60, 20, 1);      // 20 .. 25 over 5 minutes
  Fill(1, 3, 3600, -10, 50);  // -10 .. 90 over 2 hours
  m_data[2].push_back(Point(T0, std::nan("")));
  m_scope->set_data(&m_data);
  EXPECT_EQ(m_scope->m_channel_min[0], 20);
  EXPECT_EQ(m_scope->m_channel_max[0], 25);
  EXPECT_DOUBLE_EQ(m_scope->m_channel_avr[0], 22.5);
  EXPECT_EQ(m_scope->m_value_min, -10);
  EXPECT_EQ(m_scope->m_value_max, 90);
  EXPECT_EQ(m_scope->m_time_max, T0 + 7200);
  EXPECT_EQ(m_scope->m_channel_count[2], 0);  // no number, not counted

  // Hiding a channel: scales over the rest; its statistics stay.
  m_scope->m_channel_visible[1] = false;
  m_scope->set_data(nullptr);
  EXPECT_EQ(m_scope->m_value_min, 20);
  EXPECT_EQ(m_scope->m_value_max, 25);
  EXPECT_EQ(m_scope->m_time_max, T0 + 300);
  EXPECT_EQ(m_scope->m_channel_max[1], 90);

  // Shown range: only points inside count; a zero bound shows everything.
  m_scope->m_channel_visible[1] = true;
  m_scope->m_time_from = T0 + 60;
  m_scope->m_time_to = T0 + 120;
  m_scope->set_data(nullptr);
  EXPECT_EQ(m_scope->m_value_min, 21);
  EXPECT_EQ(m_scope->m_value_max, 22);
  EXPECT_EQ(m_scope->m_channel_count[1], 0);
  m_scope->m_time_from = 0;
  m_scope->set_data(nullptr);
  EXPECT_EQ(m_scope->m_value_min, -10);

  m_scope->reset_channels();
  EXPECT_EQ(m_scope->m_channel_max[0], 0);
  EXPECT_EQ(m_scope->m_channel_avr[0], 0);
}

TEST_F(VisuScope, BarsPerIntervalInOnePass) {
  // 26.5 hours of points every 30 minutes: 26 bars of an hour.
  Fill(0, 54, 1800, 1, 1);
  m_scope->m_chart_interval = 3600;
  m_scope->set_data(&m_data);
  EXPECT_EQ(m_scope->m_time_max - m_scope->m_time_min, 26 * 3600 + 1800);
  ASSERT_EQ(m_scope->bar_count(), 26);
  const CQFrame_Scope::Bars bars = m_scope->compute_bars(0);
  ASSERT_EQ(bars.count.size(), 26u);
  // Bar 0 holds T0 (1), T0 + 1800 (2) and the boundary T0 + 3600 (3).
  EXPECT_EQ(bars.count[0], 3);
  EXPECT_EQ(bars.sum[0], 6);
  EXPECT_EQ(bars.max[0], 3);
  EXPECT_DOUBLE_EQ(bars.avr(0), 2);
  // Bar 1 starts with that boundary point too.
  EXPECT_EQ(bars.count[1], 3);
  EXPECT_EQ(bars.sum[1], 3 + 4 + 5);
  // The last whole bar ends at 26 h; the point at 26.5 h has no bar.
  EXPECT_EQ(bars.max[25], 53);

  m_scope->m_chart_interval = 0;
  EXPECT_EQ(m_scope->bar_count(), 0);
  m_scope->m_chart_avr = true;
  m_scope->set_data(nullptr);  // no bars, no division by zero
}

TEST_F(VisuScope, CursorFromTheMouse) {
  Fill(0, 11, 360, 0, 10);  // 0 .. 100 over an hour
  m_scope->set_data(&m_data);
  QSignalSpy moves(m_scope, &CQFrame_Scope::signal_cursor_pos);
  QSignalSpy left_down(m_scope, &CQFrame_Scope::signal_cursor_left_button_down);
  QSignalSpy right_up(m_scope, &CQFrame_Scope::signal_cursor_right_button_up);

  Send(QEvent::MouseMove, QPoint(5, H), Qt::NoButton);  // left margin, bottom edge
  ASSERT_EQ(moves.size(), 1);
  EXPECT_EQ(moves[0][0].toLongLong(), T0);
  EXPECT_DOUBLE_EQ(moves[0][1].toDouble(), 0);

  Send(QEvent::MouseMove, QPoint(W, 5), Qt::NoButton);  // right edge, top margin
  EXPECT_EQ(moves[1][0].toLongLong(), T0 + 3600);
  EXPECT_GT(moves[1][1].toDouble(), 100);

  Send(QEvent::MouseButtonPress, QPoint(40 + 200, 20), Qt::MiddleButton);
  ASSERT_EQ(left_down.size(), 1);
  EXPECT_EQ(left_down[0][0].toLongLong(), T0 + 1800);
  EXPECT_DOUBLE_EQ(left_down[0][1].toDouble(), 100);
  Send(QEvent::MouseButtonRelease, QPoint(40, 120), Qt::RightButton);
  ASSERT_EQ(right_up.size(), 1);
  EXPECT_EQ(right_up[0][0].toLongLong(), T0);
  EXPECT_DOUBLE_EQ(right_up[0][1].toDouble(), 50);
  EXPECT_EQ(m_scope->m_cursor_time, static_cast<uint32_t>(T0));
}

TEST_F(VisuScope, LonePointIsADotAtTheBottomLeftOfThePlot) {
  m_data[0].push_back(Point(T0, 7));
  m_scope->m_show_grid = false;
  m_scope->m_draw_lines_to_act_date = false;
  m_scope->m_show_min_max_line = true;
  m_scope->m_chart_avr = m_scope->m_chart_sum = true;
  m_scope->set_data(&m_data);
  EXPECT_EQ(m_scope->map_x(T0), 40);
  EXPECT_EQ(m_scope->map_y(7), H);
  EXPECT_EQ(m_scope->bar_count(), 0);
  EXPECT_EQ(PictureAt(40, H - 1), m_scope->m_channel_color[0]);
  EXPECT_EQ(PictureAt(100, H - 2), QColor(Qt::white));
  // The widget shows the picture and no dash-dot lines across it.
  const QImage shown = m_scope->grab().toImage();
  EXPECT_EQ(shown.pixelColor(40, H - 1), m_scope->m_channel_color[0]);
  for (int x = 60; x < W - 2; x += 20) {
    for (int y = 2; y < H - 2; ++y)
      ASSERT_EQ(shown.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
  }
}

TEST_F(VisuScope, CurveReachesTheRightEdgeAndMinMaxLinesOverlay) {
  Fill(0, 6, 60, 20, 1);
  m_data[0].push_back(Point(T0 + 600, 22));
  m_data[1].push_back(Point(T0 + 1200, 21));  // the time axis goes on
  m_scope->m_show_grid = false;
  m_scope->m_show_min_max_line = true;
  m_scope->m_channel_color[0] = QColor(Qt::blue);
  m_scope->set_data(&m_data);
  // The last point (22, in the middle) extends to the right edge inside
  // the picture.
  const int y22 = static_cast<int>(m_scope->map_y(22)) - 1;
  EXPECT_EQ(m_scope->map_x(T0 + 600), 240);
  EXPECT_EQ(PictureAt(300, y22), QColor(Qt::blue));
  EXPECT_EQ(PictureAt(W - 2, y22), QColor(Qt::blue));
  // Maximum and minimum lines only on the widget, across the margin too.
  const int y_max = static_cast<int>(m_scope->map_y(25)) - 1;
  const int y_min = static_cast<int>(m_scope->map_y(20)) - 1;
  EXPECT_EQ(y_max, 19);
  EXPECT_EQ(PictureAt(5, y_max), QColor(Qt::white));
  const QImage shown = m_scope->grab().toImage();
  EXPECT_EQ(shown.pixelColor(5, y_max), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(5, y_min), QColor(Qt::blue));
}

TEST_F(VisuScope, GuideLinesAtValueAndTimeOffset) {
  Fill(0, 11, 360, 0, 10);
  m_scope->m_show_grid = false;
  m_scope->m_show_data = false;
  m_scope->m_show_hlp_line_y = true;
  m_scope->m_hlp_line_value_y = 50;
  m_scope->m_show_hlp_line_x = true;
  m_scope->m_hlp_line_value_x = 1800;
  m_scope->set_data(&m_data);
  const QImage shown = m_scope->grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 120), QColor(Qt::red));  // y = 220 - 200 * 0.5
  EXPECT_EQ(shown.pixelColor(240, 60), QColor(Qt::red));  // x = 40 + 400 * 0.5
  EXPECT_EQ(PictureAt(20, 120), QColor(Qt::white));
}

TEST_F(VisuScope, SumBarsKeepTheLeastHeight) {
  // Bar sums 90, 30, -20, -20 (boundary points count twice) over a
  // smallest value of -10: the third bar's height would be negative.
  for (double v : {50, 40, -10, -10, -10})
    m_data[0].push_back(Point(T0 + 3600 * m_data[0].size(), v));
  m_scope->m_show_grid = false;
  m_scope->m_show_data = false;
  m_scope->m_chart_sum = true;
  m_scope->m_chart_interval = 3600;
  m_scope->set_data(&m_data);
  ASSERT_EQ(m_scope->bar_count(), 4);
  const int x = 310;  // inside the third bar, right of its number
  EXPECT_EQ(PictureAt(x, H - 5), m_scope->m_channel_color[0]);
  EXPECT_EQ(PictureAt(x, H - 30), QColor(Qt::white));
}

TEST_F(VisuScope, PieLeavesOutChannelsWithoutPositiveMaximum) {
  Fill(0, 3, 3600, -5, 1);  // maximum -3: no slice, no legend box
  Fill(1, 3, 3600, 1, 4);   // maximum 9
  m_scope->m_show_grid = false;
  m_scope->m_show_data = false;
  m_scope->m_chart_max = true;
  m_scope->m_chart_pie = true;
  m_scope->m_channel_color[1] = QColor(Qt::magenta);
  m_scope->setGeometry(0, 0, 600, 400);
  m_scope->set_data(&m_data);
  const int diameter = static_cast<int>(400 - 2 * 400.0 / 10);
  // The first legend box (moved by 60, 40) is channel 1's.
  EXPECT_EQ(PictureAt(60 + diameter + 70 + 6, 40 + 40 + 15), QColor(Qt::magenta));
  EXPECT_EQ(PictureAt(60 + diameter + 70 + 6, 40 + 70 + 15), QColor(Qt::white));
}

TEST_F(VisuScope, TimeLabelsAndTheSmallViewWithoutText) {
  const int64_t start = QDateTime(QDate(2026, 5, 3), QTime(8, 0)).toSecsSinceEpoch();
  m_data[0].push_back(Point(start, 1));
  m_data[0].push_back(Point(start + 86400, 2));
  m_scope->set_data(&m_data);
  EXPECT_EQ(m_scope->time_label(0), QString("08:00 - 12:48\n(03.05 - 03.05)"));
  EXPECT_EQ(m_scope->time_label(3), QString("22:24 - 03:12\n(03.05 - 04.05)"));

  auto label_pixels = [this] {
    const QImage image = m_scope->picture().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        n += image.pixelColor(x, y) == QColor(90, 90, 90) ? 1 : 0;
    }
    return n;
  };
  m_scope->m_show_data = false;
  m_scope->set_data(nullptr);
  EXPECT_GT(label_pixels(), 0);
  m_scope->m_show_time_labels = false;
  m_scope->m_show_value_labels = false;
  m_scope->set_data(nullptr);
  EXPECT_EQ(label_pixels(), 0);
  EXPECT_EQ(PictureAt(39, 100), QColor(192, 192, 192));  // the grid stays
}

TEST_F(VisuScope, ResizeRendersAnewAtTheNextTick) {
  Fill(0, 3, 60, 1, 1);
  m_scope->set_data(&m_data);
  EXPECT_EQ(m_scope->picture().size(), QSize(W, H));
  m_scope->resize(300, 150);
  EXPECT_EQ(m_scope->picture().size(), QSize(W, H));
  EXPECT_NE(m_scope->m_redraw_timer, 0);
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return m_scope->picture().size() == QSize(300, 150); }, 10000));
  EXPECT_EQ(m_scope->m_redraw_timer, 0) << "an idle scope runs no timer";
}

}  // namespace
