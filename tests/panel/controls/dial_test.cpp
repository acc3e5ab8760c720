// The dial: range from the record (also above the gauge's old maximum),
// full circle from the option, digits, label with value, factor 0, tooltips.
#include <QCheckBox>
#include <cmath>

#include "controls/control_dial.h"
#include "visu/qneedle_indicator.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"

namespace {

// Builds dials from records, feeds them telegrams and reads the result back from the gauge that
// each dial holds in m_gauge. DialRecord listens on 1/2/3 with type 9, and Send writes to exactly
// that address and type, so the two have to change together. Settings such as
// g_config.ShowTooltips are set before Make, because the control is built in the mode then in
// force. Tests that open the options queue their answer on the scripted prompt first.
class PanelControlDial : public ControlTest {
 protected:
  static _eib_control DialRecord(double min, double max) {
    _eib_control c = Record(6, 10, 20, 200, 200);
    SetUnit(c, 0, "Wert", 9, 1, 2, 3);
    c.MinValue = min;
    c.MaxValue = max;
    return c;
  }
  static int Send(CQFrame_Eib_Control_Dial* dial, double value) {
    return dial->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, value));
  }
};

TEST_F(PanelControlDial, RangeFromRecord) {
  struct Case {
    double min, max, gauge_min, gauge_max;
  };
  // Each row gives the record's bounds, then the range expected at the gauge. Bounds of 0 and 0
  // span nothing and become 0..100; the others pass unchanged, also below zero.
  const Case cases[] = {{200, 300, 200, 300}, {0, 0, 0, 100}, {-20, 40, -20, 40}};
  for (const Case& k : cases) {
    auto* dial = Make<CQFrame_Eib_Control_Dial>(DialRecord(k.min, k.max));
    EXPECT_EQ(dial->m_gauge->getMin(), k.gauge_min) << k.min << ".." << k.max;
    EXPECT_EQ(dial->m_gauge->getMax(), k.gauge_max) << k.min << ".." << k.max;
    EXPECT_FALSE(dial->m_gauge->isAnimated());
    EXPECT_EQ(dial->m_gauge->geometry(), dial->rect());
  }
}

TEST_F(PanelControlDial, ValueDigitsAndLabel) {
  _eib_control c = DialRecord(0, 100);
  c.Factor = 0;  // acts as 1
  c.Offset = 5;
  c.Decimals = 0;
  c.Bg_Color_Off = 0x102030;
  c.Font_Color_Off = 0x00FF00;
  // The record holds a backslash and an n as two characters, which the label shows as a line
  // break. The space at the end separates "bar" from the value.
  CopyText(c.Caption, sizeof(c.Caption), "Druck\\nbar ");
  CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), "%.1f");
  auto* dial = Make<CQFrame_Eib_Control_Dial>(c);
  // Number 10 on a 0..100 scale reads 100, so the numbers go up in tens; Decimals 0 leaves no
  // decimal point.
  EXPECT_EQ(dial->m_gauge->numberText(10), QString("100"));
  EXPECT_EQ(dial->m_gauge->m_face_color, QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(dial->m_gauge->m_scale_color, QColor(Qt::green));
  EXPECT_EQ(Send(dial, 40), 1);
  EXPECT_EQ(dial->m_eib_control.Factor, 1);
  // 40 * 1 + 5 = 45: the stored 0 has been replaced by a Factor of 1 before the Offset is added.
  EXPECT_EQ(dial->m_gauge->getValue(), 45);
  EXPECT_EQ(dial->m_gauge->getLabel(), QString("Druck\nbar 45.0"));
  Send(dial, 50);
  EXPECT_EQ(dial->m_gauge->getLabel(), QString("Druck\nbar 55.0"));
  // An address that the record does not name returns 0 and leaves the gauge at 55.
  EXPECT_EQ(dial->on_eib_telegram(Telegram(CMD_WRITE, 7, 7, 7, 9, 10)), 0);
  EXPECT_EQ(dial->m_gauge->getValue(), 55);
  EXPECT_EQ(dial->remote_click(0), 0);

  c.Decimals = 3;
  auto* three = Make<CQFrame_Eib_Control_Dial>(c);
  EXPECT_EQ(three->m_gauge->numberText(1), QString("10.000"));
  dial->grab();
}

TEST_F(PanelControlDial, FullCircleOptionAppliesAtOnce) {
  _eib_control c = DialRecord(0, 360);
  c.Param_Float[0] = 1;
  auto* full = Make<CQFrame_Eib_Control_Dial>(c);
  EXPECT_EQ(full->m_gauge->getMajorTicks(), 9);
  EXPECT_FLOAT_EQ(full->m_gauge->span(), 360);

  auto* dial = Make<CQFrame_Eib_Control_Dial>(DialRecord(0, 100));
  EXPECT_FLOAT_EQ(dial->m_gauge->span(), 270);
  // The handler stands in for the user, so it must be queued before show_options asks. It ticks
  // the box and returns 1 for an accepted dialog.
  m_prompt.push_fn([](QDialog* dlg) {
    dlg->findChild<QCheckBox*>()->setChecked(true);
    dlg->accept();
    return 1;
  });
  dial->show_options();
  EXPECT_EQ(dial->m_eib_control.Param_Float[0], 1);
  EXPECT_FLOAT_EQ(dial->m_gauge->span(), 360);
}

TEST_F(PanelControlDial, TooltipsOffLeaveBothEmpty) {
  g_config.ShowTooltips = 1;
  auto* shown = Make<CQFrame_Eib_Control_Dial>(DialRecord(0, 100));
  EXPECT_FALSE(shown->m_gauge->toolTip().isEmpty());
  EXPECT_EQ(shown->m_gauge->toolTip(), shown->toolTip());
  g_config.ShowTooltips = 0;
  auto* hidden = Make<CQFrame_Eib_Control_Dial>(DialRecord(0, 100));
  EXPECT_TRUE(hidden->toolTip().isEmpty());
  EXPECT_TRUE(hidden->m_gauge->toolTip().isEmpty());
}

TEST_F(PanelControlDial, TheOptionReadsInThePanelsLanguage) {
  TestTranslator english([](const QString& source) {
    return source == "0-360 Grad Anzeige" ? QString("0-360 degree scale") : QString();
  });
  auto* dial = Make<CQFrame_Eib_Control_Dial>(DialRecord(0, 100));
  QString label;
  // The text is copied while the handler runs, as the dialog need not outlive it; returning 0
  // leaves the options unchanged.
  m_prompt.push_fn([&label](QDialog* dlg) {
    label = dlg->findChild<QCheckBox*>()->text();
    return 0;
  });
  dial->show_options();
  EXPECT_EQ(label, "0-360 degree scale");
}

}  // namespace
