// The fill level: level from the range (also ranges not starting at 0),
// limits, the empty range, labels, edit mode and the painted vessel.
#include <QImage>
#include <cmath>

#include "controls/control_fuellst.h"
#include "controls_test_support.h"

namespace {

class PanelControlFuellst : public ControlTest {
 protected:
  static _eib_control LevelRecord(double min, double max) {
    _eib_control c = Record(25, 10, 20, 60, 140);
    SetUnit(c, 0, "Wert", 9, 1, 2, 3);
    c.MinValue = min;
    c.MaxValue = max;
    c.Bg_Color_Off = 0xFFFFFF;
    c.Bg_Color_On = 0x0000FF;
    c.Font_Color_Off = 0x000000;
    return c;
  }
  static int Send(CQFrame_Eib_Control_Fuellst* level, double value) {
    return level->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, value));
  }
};

TEST_F(PanelControlFuellst, LevelFromRange) {
  struct Case {
    double min, max, value, level;
  };
  const Case cases[] = {
      {0, 100, 42.7, 42}, {0, 100, 130, 100}, {0, 100, -30, 0},
      {-50, 50, 0, 50},   {20, 80, 80, 100},  {20, 80, 50, 50},
      {20, 80, 10, 0},    {0.2, 0.6, 40, 40},  // integer parts 0: range 0 .. 100
  };
  for (const Case& k : cases) {
    auto* level = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(k.min, k.max));
    EXPECT_EQ(Send(level, k.value), 1);
    EXPECT_EQ(level->m_level, k.level) << k.min << ".." << k.max << " value " << k.value;
  }
  auto* zero = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(0, 0));
  Send(zero, 12);
  EXPECT_EQ(zero->m_eib_control.MinValue, 0);
  EXPECT_EQ(zero->m_eib_control.MaxValue, 100);

  // An empty range or no number keeps the last level.
  auto* flat = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(30, 30));
  Send(flat, 40);
  EXPECT_EQ(flat->m_level, 0);
  auto* nan = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(0, 100));
  Send(nan, 70);
  Send(nan, std::nan(""));
  EXPECT_EQ(nan->m_level, 70);
  EXPECT_EQ(nan->on_eib_telegram(Telegram(CMD_WRITE, 7, 7, 7, 9, 10)), 0);
  EXPECT_EQ(nan->remote_click(0), 0);
}

TEST_F(PanelControlFuellst, ScaleLabelsFromMinAndMax) {
  auto* level = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(20, 80));
  EXPECT_EQ(level->scale_labels(), QStringList({"80", "50", "20"}));
  auto* centred = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(-50, 50));
  EXPECT_EQ(centred->scale_labels(), QStringList({"50", "0", "-50"}));
}

// Mostly red, mostly blue: colours of the gradients.
bool Reddish(const QColor& c) { return c.red() > c.blue() + 80 && c.red() > c.green() + 80; }
bool Bluish(const QColor& c) { return c.blue() > c.red() + 80 && c.blue() > c.green() + 80; }

TEST_F(PanelControlFuellst, PaintedBarVesselAndEditMode) {
  _eib_control c = LevelRecord(20, 80);
  c.Bg_Color_Off = 0xFF0000;  // vessel red, bar blue
  auto* level = Make<CQFrame_Eib_Control_Fuellst>(c);
  Send(level, 50);  // half full: the bar ends near y 70 of 140
  QImage image = level->grab().toImage();
  EXPECT_TRUE(Bluish(image.pixelColor(40, 110)));
  EXPECT_TRUE(Reddish(image.pixelColor(40, 30)));
  Send(level, 80);
  image = level->grab().toImage();
  EXPECT_TRUE(Bluish(image.pixelColor(40, 30)));

  c.Transparent = 1;
  auto* clear = Make<CQFrame_Eib_Control_Fuellst>(c);
  Send(clear, 50);
  image = clear->grab().toImage();
  EXPECT_TRUE(Bluish(image.pixelColor(40, 110)));
  EXPECT_FALSE(Reddish(image.pixelColor(40, 30)));

  g_config.EditMode = 1;
  auto* edited = Make<CQFrame_Eib_Control_Fuellst>(LevelRecord(0, 100));
  EXPECT_EQ(edited->m_level, 50);
}

}  // namespace

namespace {

// The caption is written whole beside the scale, never over a scale label:
// at the opening size, centred (the new control's alignment), with the
// fonts pages commonly use. What the caption adds to the picture lies
// outside every label and is as wide as the caption.
TEST_F(PanelControlFuellst, TheCaptionLeavesTheScaleLabelsFree) {
  struct Font {
    int size, weight;
  };
  for (const Font font : {Font{10, 50}, Font{13, 50}, Font{13, 75}}) {
    SCOPED_TRACE(testing::Message() << font.size << "/" << font.weight);
    _eib_control c = LevelRecord(0, 100);
    c.w = 150;
    c.h = 200;
    c.TextAlign = 0;
    c.TextAlignV = 1;
    CopyText(c.Font_Name, sizeof(c.Font_Name), "Sans Serif");
    c.Font_Size = font.size;
    c.Font_Weight = font.weight;
    auto* bare = Make<CQFrame_Eib_Control_Fuellst>(c);
    CopyText(c.Caption, sizeof(c.Caption), "F\xFCllstand");
    auto* named = Make<CQFrame_Eib_Control_Fuellst>(c);
    QApplication::processEvents();
    const QImage without = bare->grab().toImage();
    const QImage with = named->grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    QRect drawn;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        if (with.pixel(x, y) != without.pixel(x, y)) drawn |= QRect(x, y, 1, 1);
      }
    }
    ASSERT_FALSE(drawn.isEmpty()) << "the caption shows";
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(drawn.intersects(named->scale_label_rect(i)))
          << named->scale_labels()[i].toStdString();
    }
    const QFont record_font(QStringLiteral("Sans Serif"), font.size, font.weight);
    EXPECT_GE(drawn.width(),
              QFontMetrics(record_font).horizontalAdvance(QStringLiteral("F\u00fcllstand")) - 4)
        << "whole";
  }
}

}  // namespace
