// The bar gauge: range handling, bar length and percentage, the signal
// that follows painting, and a picture that stretches with the widget.
#include <QSignalSpy>
#include <cmath>

#include "visu/qprog.h"
#include "visu_test_support.h"

using VisuQProg = VisuTest;

namespace {

// The gauge painted once at w x h.
QImage Painted(QProg& gauge, int w, int h) {
  gauge.resize(w, h);
  return gauge.grab().toImage();
}

}  // namespace

TEST_F(VisuQProg, BarAndPercentFromRange) {
  struct Case {
    double min, max, value;
    int precision;
    double length;
    const char* text;
  };
  const Case cases[] = {
      {0, 100, 0, 0, 0, "0%"},     {0, 200, 50, 0, 90, "25%"},
      {0, 3, 1, 1, 120, "33.3%"},  {0, 100, 150, 0, 360, "100%"},  // limited to the maximum
      {-50, 50, 0, 0, 180, "50%"},
  };
  for (const Case& k : cases) {
    QProg gauge(&m_canvas);
    gauge.setMaxValue(k.max);
    gauge.setMinValue(k.min);
    gauge.setValue(k.value);
    gauge.setPrecision(k.precision);
    Painted(gauge, 470, 80);
    EXPECT_DOUBLE_EQ(gauge.barLength(), k.length) << k.min << ".." << k.max << " value " << k.value;
    EXPECT_EQ(gauge.percentText(), QString(k.text));
  }
}

TEST_F(VisuQProg, NarrowedRangeMovesValueOrLeavesLastBar) {
  QProg gauge(&m_canvas);
  gauge.setMinValue(10);
  gauge.setValue(7);
  EXPECT_EQ(gauge.value(), 10);
  gauge.setValue(std::nan(""));
  EXPECT_EQ(gauge.value(), 10);
  gauge.setValue(12);
  gauge.setMaxValue(5);  // below the minimum: range 5 .. 10, value 5
  EXPECT_EQ(gauge.minValue(), 5);
  EXPECT_EQ(gauge.maxValue(), 10);
  EXPECT_EQ(gauge.value(), 5);
  Painted(gauge, 470, 80);
  EXPECT_EQ(gauge.barLength(), 0);

  QProg other(&m_canvas);
  other.setMinValue(120);  // above the maximum: range 100 .. 120, value 100
  EXPECT_EQ(other.minValue(), 100);
  EXPECT_EQ(other.maxValue(), 120);
  EXPECT_EQ(other.value(), 100);

  // A value left outside a narrowed range keeps the last bar and sends nothing.
  QProg last(&m_canvas);
  last.setValue(60);
  Painted(last, 470, 80);
  last.setMaxValue(50);
  QSignalSpy spy(&last, &QProg::valueChanged);
  Painted(last, 470, 80);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_DOUBLE_EQ(last.barLength(), 216);
  EXPECT_EQ(last.percentText(), QString("60%"));
}

TEST_F(VisuQProg, EveryValidPaintSignalsOnce) {
  QProg gauge(&m_canvas);
  gauge.setValue(30);
  QSignalSpy spy(&gauge, &QProg::valueChanged);
  Painted(gauge, 470, 80);
  Painted(gauge, 470, 80);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toDouble(), 30);

  // An empty range shows the four blocks and sends nothing.
  QProg empty(&m_canvas);
  empty.setMaxValue(0);
  QSignalSpy none(&empty, &QProg::valueChanged);
  const QImage blocks = Painted(empty, 470, 80);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(blocks.pixelColor(60, 40), QColor(Qt::green));
  EXPECT_EQ(blocks.pixelColor(105, 40), QColor(70, 70, 70));
}

TEST_F(VisuQProg, PictureStretchesWithTheWidget) {
  QProg gauge(&m_canvas);
  gauge.setMaxValue(200);
  gauge.setValue(50);  // bar from 20 to 110 units
  gauge.setBarColor(Qt::blue);
  for (int scale : {1, 2}) {
    const QImage image = Painted(gauge, 470 / scale, 80 / scale);
    EXPECT_EQ(image.pixelColor(60 / scale, 40 / scale), QColor(Qt::blue)) << "scale 1/" << scale;
    EXPECT_EQ(image.pixelColor(205 / scale, 40 / scale), QColor(70, 70, 70)) << "scale 1/" << scale;
  }
}
