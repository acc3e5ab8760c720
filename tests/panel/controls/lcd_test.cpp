// The seven-segment number control: digits by EIS type, the shown number
// (factor, offset, rounding), the text mode, constants, the option dialog
// and the image-map area.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QImage>
#include <QTextStream>
#include <cmath>

#include "controls/control_lcd.h"
#include "controls_test_support.h"
#include "panel/visu/page_test_support.h"

namespace {

class PanelControlLcd : public ControlTest {
 protected:
  static _eib_control LcdRecord(uint8_t eis) {
    _eib_control c = Record(7, 10, 20, 150, 55);
    SetUnit(c, 0, "Wert", eis, 1, 2, 3);
    return c;
  }
  CQFrame_Eib_Control_LCD* Lcd(const _eib_control& c) { return Make<CQFrame_Eib_Control_LCD>(c); }
};

TEST_F(PanelControlLcd, ShowsScaledRoundedNumberWithDigitsOfTheType) {
  struct Case {
    uint8_t eis;
    double value;
    double factor;
    double offset;
    int decimals;
    int digits;
    double shown;
  };
  const Case cases[] = {
      {9, 1234.5678, 1, 0, 2, 8, 1234.57},
      {9, 1234.5678, 1, 10, 2, 8, 1244.57},
      {1, 1, 1, 0, 0, 2, 1},
      {6, 50, 1, 0, 0, 4, 50},
      {5, 21.5, 2, 0, 0, 5, 43},
      {9, 2.25, 1, 0, 0, 8, 2.25},
      {9, 2.25, 1, 0, -1, 8, 2.25},
  };
  for (const Case& k : cases) {
    _eib_control c = LcdRecord(k.eis);
    c.Factor = k.factor;
    c.Offset = k.offset;
    c.Decimals = k.decimals;
    auto* lcd = Lcd(c);
    EXPECT_EQ(lcd->m_lcd->digitCount(), k.digits) << "eis " << int(k.eis);
    EXPECT_EQ(lcd->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, k.eis, k.value)), 1);
    EXPECT_DOUBLE_EQ(lcd->m_lcd->value(), k.shown) << "eis " << int(k.eis) << " value " << k.value;
    EXPECT_TRUE(lcd->m_shown_text.isEmpty());
  }
}

TEST_F(PanelControlLcd, DigitCountTable) {
  const std::pair<int, int> rows[] = {{1, 2},  {2, 2},  {7, 2},  {8, 2},  {3, 4},  {4, 4},
                                      {6, 4},  {13, 4}, {14, 4}, {5, 5},  {9, 8},  {10, 8},
                                      {11, 8}, {12, 8}, {0, 5},  {15, 5}, {200, 5}};
  for (const auto& row : rows)
    EXPECT_EQ(CQFrame_Eib_Control_LCD::digit_count(row.first), row.second);
}

TEST_F(PanelControlLcd, RoundsHalfUpByFloor) {
  EXPECT_DOUBLE_EQ(CQFrame_Eib_Control_LCD::round_to_decimals(2.25, 1), 2.3);
  EXPECT_DOUBLE_EQ(CQFrame_Eib_Control_LCD::round_to_decimals(-2.25, 1), -2.2);
  EXPECT_DOUBLE_EQ(CQFrame_Eib_Control_LCD::round_to_decimals(2.25, 0), 2.25);
  // A place count beyond any double leaves the number as it is (no NaN).
  EXPECT_DOUBLE_EQ(CQFrame_Eib_Control_LCD::round_to_decimals(1.5, 400), 1.5);
  EXPECT_DOUBLE_EQ(CQFrame_Eib_Control_LCD::round_to_decimals(0, 400), 0);
}

TEST_F(PanelControlLcd, TextModeShowsValueTextWithPointForComma) {
  _eib_control c = LcdRecord(5);
  SetUnit(c, 0, "#21.46", 5, 0, 0, 0);
  c.Param_Float[0] = 1;
  c.Decimals = 3;  // not applied to the value text
  auto* lcd = Lcd(c);
  EXPECT_EQ(lcd->m_shown_text, QString::fromUtf8(" 21.5\u00B0"));

  _eib_control text = LcdRecord(15);
  text.Param_Float[0] = 1;
  lcd = Lcd(text);
  lcd->on_eib_telegram(RawTelegram(CMD_WRITE, 1, 2, 3, {'4', ',', '5', ',', '7'}));
  EXPECT_EQ(lcd->m_shown_text, QString("4.5,7")) << "only the first comma becomes a point";
}

// A 4-byte float whose bits are no number shows the placeholder in both
// modes, never the "A" the digits make of "nan".
TEST_F(PanelControlLcd, AValueThatIsNoNumberShowsThePlaceholder) {
  for (double mode : {0.0, 1.0}) {
    SCOPED_TRACE(mode);
    _eib_control c = LcdRecord(EIS_FLOAT4);
    c.Param_Float[0] = mode;
    auto* lcd = Lcd(c);
    _eib_telegram t = RawTelegram(CMD_WRITE, 1, 2, 3, {0x7F, 0xC0, 0x00, 0x00});
    t.eis = EIS_FLOAT4;
    t.len = GetEisLength(EIS_FLOAT4);
    lcd->on_eib_telegram(t);
    EXPECT_EQ(lcd->m_shown_text, QString("---"));
  }
}

TEST_F(PanelControlLcd, ConstantFactorZeroAndReadTelegrams) {
  _eib_control c = LcdRecord(0);
  SetUnit(c, 0, "#12.5", 0, 0, 0, 0);
  c.Factor = 0;
  auto* lcd = Lcd(c);
  EXPECT_DOUBLE_EQ(lcd->m_lcd->value(), 12.5);
  EXPECT_EQ(lcd->m_eib_control.Factor, 1) << "a factor of 0 is stored as 1";

  auto* other = Lcd(LcdRecord(9));
  other->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 7));
  EXPECT_EQ(other->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 9, 99)), 0);
  EXPECT_EQ(other->on_eib_telegram(Telegram(CMD_WRITE, 4, 4, 4, 9, 99)), 0);
  EXPECT_DOUBLE_EQ(other->m_lcd->value(), 7);
  EXPECT_FALSE(other->get_state());
}

TEST_F(PanelControlLcd, NumberCoversControlLessTwoPixelsAndAreaLines) {
  auto* lcd = Lcd(LcdRecord(9));
  EXPECT_EQ(lcd->m_lcd->geometry(), QRect(2, 2, 146, 51));
  EXPECT_TRUE(lcd->m_lcd->isVisible());
  QString out;
  QTextStream stream(&out);
  lcd->write_html_area(stream);
  stream.flush();
  const QStringList lines = out.split("\r\n");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "<area shape=\"rect\" coords=\"10,20,160,75\"");
  EXPECT_TRUE(
      lines[1].startsWith(QString("href=control_%1.cgi alt=Button title=Typ:_LCD_").arg(lcd->m_id)))
      << lines[1].toStdString();
  EXPECT_FALSE(lines[1].mid(lines[1].indexOf("title=")).contains(' '));
  EXPECT_TRUE(lines[1].endsWith(">"));
  EXPECT_TRUE(lines[2].isEmpty());
}

// What the display draws, compared with the same display given a text
// (then the control shows its number again).
bool DrawsText(CQFrame_Eib_Control_LCD* control, const QString& text) {
  const QImage drawn = control->m_lcd->grab().toImage();
  control->m_lcd->display(text);
  const QImage expected = control->m_lcd->grab().toImage();
  control->update_caption();
  return drawn == expected;
}

// The number is drawn with the digit count of the record it belongs to, also
// right after the record is set (a constant, a value loaded with the page),
// and a number too long for the digits is not left showing the old one.
TEST_F(PanelControlLcd, DrawsTheNumberWithItsOwnDigitsAndNoStaleOneOnOverflow) {
  _eib_control c = LcdRecord(9);
  SetUnit(c, 0, "#1234.57", 9, 0, 0, 0);
  auto* lcd = Lcd(c);
  EXPECT_TRUE(DrawsText(lcd, "1234.57"));
  // A value set with the record too large for the digits it had before.
  SetUnit(c, 0, "#1234567", 9, 0, 0, 0);
  auto* big = Lcd(c);
  EXPECT_TRUE(DrawsText(big, "1234567"));

  // Two digits for a switch: 1 x 1000 + 5 cannot be shown.
  _eib_control scaled_record = LcdRecord(1);
  scaled_record.Factor = 1000;
  scaled_record.Offset = 5;
  auto* scaled = Lcd(scaled_record);
  scaled->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_TRUE(DrawsText(scaled, "5"));
  scaled->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  EXPECT_FALSE(DrawsText(scaled, "5")) << "the old number stays";
  EXPECT_TRUE(DrawsText(scaled, "--"));
  scaled->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_TRUE(DrawsText(scaled, "5"));

  // The value text too: not its right end.
  _eib_control text_record = LcdRecord(5);
  text_record.Param_Float[0] = 1;
  auto* text = Lcd(text_record);
  text->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 21.5));
  EXPECT_TRUE(DrawsText(text, QString::fromUtf8(" 21.5\u00B0")));
  text->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 1234.5));
  EXPECT_TRUE(text->m_shown_text.startsWith(" 123")) << text->m_shown_text.toStdString();
  EXPECT_TRUE(DrawsText(text, "-----"));
}

TEST_F(PanelControlLcd, OptionDialogSetsAndCopiesModeAndLineWidth) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* lcd = Lcd(LcdRecord(9));
  auto* second = Lcd(LcdRecord(9));
  _eib_control label_record = Record(0);
  auto* label = Make<CQFrame_Eib_Control_LCD>(label_record);  // another type
  editor.set_control(lcd);
  editor.add_selected_control(second);
  editor.add_selected_control(label);
  m_prompt.push_fn([](QDialog* dlg) {
    dlg->findChild<QComboBox*>()->setCurrentIndex(1);
    for (QDoubleSpinBox* box : dlg->findChildren<QDoubleSpinBox*>()) box->setValue(3);
    dlg->accept();
    return 1;
  });
  lcd->show_options();
  EXPECT_EQ(lcd->m_eib_control.Param_Float[0], 1);
  EXPECT_EQ(lcd->m_eib_control.Param_Float[1], 3);
  EXPECT_EQ(second->m_eib_control.Param_Float[0], 1);
  EXPECT_EQ(second->m_eib_control.Param_Float[1], 3);
  EXPECT_EQ(label->m_eib_control.Param_Float[0], 0) << "other control types keep theirs";
  EXPECT_GE(editor.widget_updates, 1);
  SetPageEditor(nullptr);
}

}  // namespace
