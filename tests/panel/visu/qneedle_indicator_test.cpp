// The needle gauge: scale numbers and angles, full circle, range guard,
// needle limits, easing animation, label offset and the centred face.
#include <QImage>
#include <cmath>

#include "visu/qneedle_indicator.h"
#include <QtTest/QTest>

#include "visu_test_support.h"

using VisuNeedle = VisuTest;

namespace {

void Step(QNeedleIndicator& gauge) { QMetaObject::invokeMethod(&gauge, "animate"); }

}  // namespace

TEST_F(VisuNeedle, FreshScaleAndFullCircle) {
  QNeedleIndicator gauge(&m_canvas);
  EXPECT_EQ(gauge.numberText(0), QString("0.00"));
  EXPECT_EQ(gauge.numberText(10), QString("100.00"));
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(gauge.numberAngle(i), 135 + 27 * i, 0.01) << i;
    EXPECT_EQ(gauge.numberText(i), QString::asprintf("%.2f", 10.0 * i));
  }
  EXPECT_FLOAT_EQ(gauge.needleAngle(), 135);

  // Full circle after the range: 45 .. 360 every 45 degrees, 0 left out.
  gauge.setRange(0, 360);
  gauge.setDigitFormat("%.0f");
  gauge.setFullCircle(true);
  EXPECT_EQ(gauge.getMajorTicks(), 9);
  EXPECT_EQ(gauge.numberText(0), QString());
  EXPECT_EQ(gauge.numberText(1), QString("45"));
  EXPECT_NEAR(gauge.numberAngle(1), 135, 0.25);
  EXPECT_EQ(gauge.numberText(8), QString("360"));
  EXPECT_NEAR(gauge.numberAngle(8), 450, 0.25);  // straight down
  gauge.setFullCircle(false);
  EXPECT_EQ(gauge.getMajorTicks(), 11);
  EXPECT_EQ(gauge.numberText(10), QString("360"));

  gauge.setGapAngle(60);
  EXPECT_FLOAT_EQ(gauge.startAngle(), 120);
  EXPECT_FLOAT_EQ(gauge.span(), 300);
  EXPECT_FLOAT_EQ(gauge.needleAngle(), 120);
}

TEST_F(VisuNeedle, RangeGuardsAndNeedleLimits) {
  QNeedleIndicator gauge(&m_canvas);
  gauge.setAnimated(false);
  gauge.setMin(200);  // above the maximum 100: range 0 .. 100
  EXPECT_EQ(gauge.getMin(), 0);
  EXPECT_EQ(gauge.getMax(), 100);
  gauge.setMax(std::nan(""));
  EXPECT_EQ(gauge.getMax(), 100);
  gauge.setRange(10, 20);
  gauge.setValue(5);
  EXPECT_EQ(gauge.getValue(), 10);
  EXPECT_FLOAT_EQ(gauge.needleAngle(), 135);
  gauge.setValue(21);  // past the end of the scale, in the gap
  EXPECT_FLOAT_EQ(gauge.needleAngle(), 135 + 270 * 1.1);
  // Far past it the needle stays straight down in the gap and never comes
  // round into the scale, where it would read as a value within it.
  for (const qreal far : {25.0, 150.0, 670760.0}) {
    gauge.setValue(far);
    EXPECT_FLOAT_EQ(gauge.needleAngle(), 135 + 270 + 45) << far;
  }
  gauge.setFullCircle(true);  // no gap: the needle stops on the maximum
  EXPECT_FLOAT_EQ(gauge.needleAngle(), 90 + 360);
  gauge.setFullCircle(false);
  gauge.setValue(25);
  gauge.setValue(std::nan(""));
  EXPECT_EQ(gauge.getValue(), 25);

  // One major tick: no division by zero, one number.
  gauge.setMajorTicks(1);
  EXPECT_EQ(gauge.numberText(0), QString("10.00"));
  gauge.grab();

  gauge.setLabelOffset(2);
  EXPECT_EQ(gauge.getLabelOffset(), 1);
  gauge.setLabelOffset(-1);
  EXPECT_EQ(gauge.getLabelOffset(), 0);
}

TEST_F(VisuNeedle, AnimationEasesInTenSteps) {
  QNeedleIndicator gauge(&m_canvas);
  gauge.setValue(100);
  EXPECT_EQ(gauge.getValue(), 100);
  EXPECT_EQ(gauge.shownValue(), 0);
  Step(gauge);
  EXPECT_NEAR(gauge.shownValue(), 34.14, 0.01);
  // A new target restarts the ten steps from where the needle is.
  gauge.setValue(50);
  Step(gauge);
  EXPECT_NEAR(gauge.shownValue(), 34.14 + (50 - 34.14) / 2.928968, 0.01);
  EXPECT_TRUE(QTest::qWaitFor([&] { return gauge.shownValue() == 50; }, 10000));
}

TEST_F(VisuNeedle, FaceCentredAndSizedByShorterSide) {
  QNeedleIndicator gauge(&m_canvas);
  gauge.setAnimated(false);
  gauge.m_face_color = Qt::blue;
  gauge.resize(400, 200);
  const QImage image = gauge.grab().toImage();
  // Face diameter 244 of 256 units, side 200: radius about 95 pixels.
  EXPECT_EQ(image.pixelColor(200, 30), QColor(Qt::blue));         // inside, above the centre
  EXPECT_NE(image.pixelColor(200 - 120, 100), QColor(Qt::blue));  // left of the face
  EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::black));       // the hub
}

namespace {

// The lines of scale-coloured (green) ink below the centre, in a band
// around the middle column: runs of inked rows, split by at least four
// rows without ink.
int LabelLines(const QImage& image) {
  const int cx = image.width() / 2;
  int runs = 0;
  int gap = 4;
  for (int y = image.height() / 2 + 12; y < image.height(); ++y) {
    bool inked = false;
    for (int x = cx - 20; x <= cx + 20 && !inked; ++x) {
      const QColor c = image.pixelColor(x, y);
      inked = c.green() > 150 && c.red() < 100 && c.blue() < 100;
    }
    if (inked && gap >= 4) ++runs;
    gap = inked ? 0 : gap + 1;
  }
  return runs;
}

}  // namespace

// A label with a line break is drawn as two centred lines, one under the
// other, not as one line with the break left out.
TEST_F(VisuNeedle, LabelLineBreakDrawsTwoLines) {
  QNeedleIndicator gauge(&m_canvas);
  gauge.setAnimated(false);
  gauge.resize(300, 300);
  gauge.m_face_color = Qt::white;
  gauge.m_scale_color = Qt::green;
  gauge.setLabelFont(QFont(QStringLiteral("DejaVu Sans"), 12));
  gauge.setLabel(QStringLiteral("Temp"));
  const QImage one = gauge.grab().toImage();
  gauge.setLabel(QStringLiteral("Temp\nDial"));
  const QImage two = gauge.grab().toImage();
  EXPECT_EQ(LabelLines(one), 1);
  EXPECT_EQ(LabelLines(two), 2);
}
