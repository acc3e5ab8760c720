// The common painting of the controls, checked on rendered pixels.
#include <QImage>
#include <QPixmap>

#include "visu_test_support.h"

namespace {

// Paints single controls into images and checks chosen pixels for background, frame, picture and
// caption. A test fills a record, makes a control from it and may then set its pictures, state or
// alarm state directly, since each Render paints the control anew. Solid supplies pictures of one
// colour whose edges can be found to the pixel. RowsWith locates text by its colour, because exact
// glyph pixels depend on the font.
class VisuControlPaint : public VisuTest {
 protected:
  static QImage Render(CQFrame_Eib_Control* control) {
    // A fixed format lets pixels be compared directly with qRgb values.
    return control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  static QPixmap Solid(int w, int h, const QColor& color) {
    QPixmap pixmap(w, h);
    // A new QPixmap has undefined content until it is filled.
    pixmap.fill(color);
    return pixmap;
  }
  // Rows that hold at least one pixel of the colour.
  static std::vector<int> RowsWith(const QImage& image, QRgb color) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Only the exact colour counts, so blended pixels at glyph edges are passed over. Rows
        // come out in ascending order, each once.
        if (image.pixel(x, y) == color) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  }
};

TEST_F(VisuControlPaint, ButtonGradientFollowsTheState) {
  _eib_control record = Record(1, 0, 0, 60, 100);
  record.Bg_Color_Off = 0x808080;
  // The same colour in both states, so that any difference comes from the gradient alone.
  record.Bg_Color_On = 0x808080;
  TestControl* button = MakeControl(record);
  QImage off = Render(button);
  // Rows 5 and 94 lie equally far from the top and bottom of the 100 pixel high control.
  EXPECT_GT(qGray(off.pixel(30, 5)), qGray(off.pixel(30, 94)));  // raised: light on top
  button->set_state(true);
  QImage on = Render(button);
  EXPECT_LT(qGray(on.pixel(30, 5)), qGray(on.pixel(30, 94)));  // pressed: dark on top

  // Labels fill flat.
  record.Typ = 0;
  QImage flat = Render(MakeControl(record));
  EXPECT_EQ(flat.pixel(30, 5), flat.pixel(30, 94));
  EXPECT_EQ(flat.pixel(30, 50), qRgb(0x80, 0x80, 0x80));
}

TEST_F(VisuControlPaint, TransparentControlsKeepPictureFrameAndCaption) {
  _eib_control record = Record(1, 0, 0, 100, 50);
  record.Bg_Color_Off = 0xFF0000;
  record.Transparent = 1;
  record.Frame = 1;
  record.Font_Color_Off = 0x00FF00;
  TestControl* button = MakeControl(record);
  button->m_pixmap_off = Solid(10, 10, Qt::blue);
  QImage image = Render(button);
  // Left of the centred picture, where the red background would show if it were painted.
  EXPECT_NE(image.pixel(20, 25), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(50, 25), qRgb(0, 0, 255));
  // The frame takes the font colour of the off state, here green.
  EXPECT_EQ(image.pixel(1, 25), qRgb(0, 255, 0));
}

TEST_F(VisuControlPaint, PicturePlacement) {
  struct Case {
    int align_v;
    // The first blue row of a 20 pixel picture in a 50 pixel control: 3 from the top, 50 - 20 - 3
    // = 27 for the bottom, (50 - 20) / 2 = 15 for the middle. The unknown value 5 falls back to
    // the middle.
    int top;
  } const cases[] = {{2, 3}, {0, 27}, {1, 15}, {5, 15}};
  for (const Case& c : cases) {
    _eib_control record = Record(0, 0, 0, 100, 50);
    record.Transparent = 1;
    record.TextAlignV = c.align_v;
    TestControl* label = MakeControl(record);
    label->m_pixmap_off = Solid(20, 20, Qt::blue);
    QImage image = Render(label);
    const QRgb blue = qRgb(0, 0, 255);
    // Centred across the width: (100 - 20) / 2 = 40, so column 39 must stay free.
    EXPECT_EQ(image.pixel(40, c.top), blue) << c.align_v;
    EXPECT_NE(image.pixel(39, c.top + 5), blue) << c.align_v;
    EXPECT_NE(image.pixel(45, c.top - 1), blue) << c.align_v;
    EXPECT_EQ(image.pixel(60, c.top + 20), blue) << c.align_v;  // one pixel wider and taller
    EXPECT_NE(image.pixel(61, c.top + 10), blue) << c.align_v;
  }

  // Larger than the control: from the top-left corner, clipped.
  _eib_control record = Record(0, 0, 0, 30, 20);
  record.Transparent = 1;
  TestControl* label = MakeControl(record);
  QPixmap big = Solid(50, 50, Qt::blue);
  label->m_pixmap_off = big;
  QImage image = Render(label);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(29, 19), qRgb(0, 0, 255));

  // Scaled over the whole control; the on picture in the on state.
  record.Scale = 1;
  TestControl* scaled = MakeControl(record);
  scaled->m_pixmap_on = Solid(4, 4, Qt::green);
  // Only the on picture is set, so the green below also proves that the state picks the picture.
  scaled->set_state(true);
  image = Render(scaled);
  // Both opposite corners are covered although the picture is only 4 x 4.
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(29, 19), qRgb(0, 255, 0));
}

TEST_F(VisuControlPaint, AlarmFrameNeedsFrame) {
  _eib_control record = Record(21, 0, 0, 60, 40);
  record.Transparent = 1;
  TestControl* alarm = MakeControl(record);
  alarm->m_alarm_state = 2;
  EXPECT_NE(Render(alarm).pixel(5, 20), qRgb(255, 255, 0));
  // Changed on the live control; the next Render picks it up without a new control.
  alarm->m_eib_control.Frame = 1;
  EXPECT_EQ(Render(alarm).pixel(5, 20), qRgb(255, 255, 0));
  alarm->m_alarm_state = 1;
  // Alarm state 2 draws yellow, while state 1 takes the on background colour.
  alarm->m_eib_control.Bg_Color_On = 0x0000FF;
  EXPECT_EQ(Render(alarm).pixel(5, 20), qRgb(0, 0, 255));
}

TEST_F(VisuControlPaint, CaptionLinesAndColours) {
  _eib_control record = Record(0, 0, 0, 120, 80);
  record.Transparent = 1;
  record.Font_Color_Off = 0x000000;
  record.Font_Color_On = 0xFF0000;
  CopyText(record.Caption, sizeof(record.Caption), "AB");
  TestControl* one = MakeControl(record);
  // A backslash followed by the letter n, two characters in the record, which the painting turns
  // into a line break.
  CopyText(record.Caption, sizeof(record.Caption), "A\\nB");
  TestControl* two = MakeControl(record);
  const QRgb black = qRgb(0, 0, 0);
  const std::vector<int> rows_one = RowsWith(Render(one), black);
  const std::vector<int> rows_two = RowsWith(Render(two), black);
  ASSERT_FALSE(rows_one.empty());
  ASSERT_FALSE(rows_two.empty());
  // One line spans about a letter's height; two lines add the line spacing, which is more than
  // another letter's height.
  EXPECT_GT(rows_two.back() - rows_two.front(), 2 * (rows_one.back() - rows_one.front()));

  // The on caption in the on colour; types 2, 3, 4, 7, 26 and 27 draw none.
  CopyText(record.Caption_On, sizeof(record.Caption_On), "EIN");
  TestControl* on = MakeControl(record);
  on->set_state(true);
  EXPECT_FALSE(RowsWith(Render(on), qRgb(255, 0, 0)).empty());
  record.Typ = 27;
  TestControl* form = MakeControl(record);
  // Set directly, so the missing text cannot be due to an empty caption.
  form->m_caption_off = "AB";
  EXPECT_TRUE(RowsWith(Render(form), black).empty());
}

}  // namespace
