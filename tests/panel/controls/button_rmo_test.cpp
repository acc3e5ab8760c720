// The OK/off image button: the painting geometry, the icon and caption
// field by display state, icons remade on resize only, and the writing
// actions shared with the button.
#include <QImage>

#include "controls/control_button_rmo.h"
#include "controls_test_support.h"

namespace {

class PanelControlButtonRmo : public ControlTest {
 protected:
  static _eib_control RmoRecord(int action) {
    _eib_control c = Record(31, 10, 20, 100, 40);
    c.Toggle = action;
    c.StandValue = 1;
    c.StandValueOff = 0;
    c.Bg_Color_On = 0x00FF00;
    c.Bg_Color_Off = 0x0000FF;
    c.Font_Color_On = 0xFFFFFF;
    c.Font_Color_Off = 0x000000;
    SetUnit(c, 0, "pump", 1, 1, 2, 3);
    return c;
  }
  CQFrame_Eib_Control_Button_RMO* Rmo(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Button_RMO>(c);
  }
  // Share of the pixels in r whose colour is closest to red rather than to
  // green: the power symbol is red, the tick green.
  static double RedShare(const QImage& image, const QRect& r) {
    int red = 0, coloured = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++red;
        if ((c.red() > 150 && c.green() < 100) || (c.green() > 120 && c.red() < 100)) ++coloured;
      }
    }
    return coloured ? double(red) / coloured : 0;
  }
};

TEST_F(PanelControlButtonRmo, FactoryBuildsItForType31) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(31, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_Button_RMO*>(control.get()), nullptr);
}

TEST_F(PanelControlButtonRmo, GeometryOfA100By40Control) {
  auto* rmo = Rmo(RmoRecord(0));
  EXPECT_EQ(rmo->caption_field(), QRect(1, 1, 68, 38));
  EXPECT_EQ(rmo->text_rect(), QRect(QPoint(4, 2), QPoint(71, 37)));
  EXPECT_EQ(rmo->icon_rect(), QRect(64, 2, 36, 36));
  EXPECT_EQ(rmo->m_pixmap_ok.height(), 36);
}

TEST_F(PanelControlButtonRmo, FeedbackPicksIconAndCaptionFieldColour) {
  auto* rmo = Rmo(RmoRecord(0));
  const QRect icon_only = rmo->icon_rect().adjusted(8, 0, 0, 0);  // right of the caption field
  QImage off = rmo->grab().toImage();
  EXPECT_EQ(off.pixelColor(30, 20), QColor(0, 0, 255)) << "caption field in the off colour";
  EXPECT_LT(RedShare(off, icon_only), 0.1) << "feedback 0 shows the tick";
  rmo->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  ASSERT_TRUE(rmo->get_state());
  QImage on = rmo->grab().toImage();
  EXPECT_EQ(on.pixelColor(30, 20), QColor(0, 255, 0)) << "caption field in the on colour";
  EXPECT_GT(RedShare(on, icon_only), 0.9) << "feedback 1 shows the power symbol";
}

TEST_F(PanelControlButtonRmo, ClickWritesLikeTheButton) {
  auto* rmo = Rmo(RmoRecord(0));
  QTest::mousePress(rmo, Qt::LeftButton);
  EXPECT_TRUE(rmo->get_state());
  QTest::mouseRelease(rmo, Qt::LeftButton);
  EXPECT_FALSE(rmo->get_state());
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 1)}));

  m_sent.clear();
  auto* toggle = Rmo(RmoRecord(2));
  toggle->clicked();
  toggle->clicked();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 1), Sent(1, 2, 3, 1, 0)}));
}

TEST_F(PanelControlButtonRmo, PageActionDoesNothingAndPressSwitchesTheDisplayOff) {
  _eib_control c = RmoRecord(5);
  c.Param_Float[0] = 3;
  auto* rmo = Rmo(c);
  rmo->set_state(true);
  QTest::mouseClick(rmo, Qt::LeftButton);
  EXPECT_FALSE(rmo->get_state());
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(m_main.pages.empty());
}

// On a page not shown yet the icons are made when the page is first shown;
// the control then draws as one shown all along.
TEST_F(PanelControlButtonRmo, IconsOnAHiddenPageAreMadeWhenFirstShown) {
  ExpectHiddenControlShowsWhatItMissed(
      RmoRecord(0),
      [](CQFrame_Eib_Control* control) {
        auto* rmo = static_cast<CQFrame_Eib_Control_Button_RMO*>(control);
        EXPECT_EQ(rmo->m_pixmap_ok.isNull(), !rmo->isVisible());
        rmo->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
      },
      false);
}

TEST_F(PanelControlButtonRmo, IconsAreRemadeOnResizeOnly) {
  g_config.EditMode = 1;
  auto* rmo = Rmo(RmoRecord(0));
  const qint64 key = rmo->m_pixmap_ok.cacheKey();
  rmo->set_control_geometry(30, 40, 100, 40);
  EXPECT_EQ(rmo->m_pixmap_ok.cacheKey(), key) << "a move keeps the icons";
  rmo->m_eib_control.x = 30;
  rmo->m_eib_control.y = 40;
  rmo->set_control_geometry(30, 40, 120, 60);
  EXPECT_EQ(rmo->m_pixmap_ok.height(), 56);
  EXPECT_EQ(rmo->m_pixmap_power_off.height(), 56);
}

}  // namespace
