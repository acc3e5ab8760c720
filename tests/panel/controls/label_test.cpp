// The text labels: caption and value text, on/off look, lock and hide
// addresses, the two-part label's boxes and the option dialogs.
#include <QCheckBox>
#include <QImage>

#include <functional>

#include "controls/control_dial.h"
#include "controls/control_label.h"
#include "controls/control_lcd.h"
#include "controls/control_progress.h"
#include "controls_test_support.h"

namespace {

// Adds a pixel reader to the control fixture, so the tests can check what a label really draws and
// not just what it stores.
class PanelControlLabel : public ControlTest {
 protected:
  static QRgb Pixel(QWidget* widget, int x, int y) {
    // The widget is rendered into an image, and the mask drops the alpha byte so the result
    // compares directly with a record colour: opaque green 0xFF00FF00 becomes 0x00FF00.
    return widget->grab().toImage().pixel(x, y) & 0xFFFFFF;
  }
};

TEST_F(PanelControlLabel, FollowsTheValueWithTextsAndColours) {
  _eib_control c = Record(0);
  CopyText(c.Caption, sizeof(c.Caption), "Licht");
  CopyText(c.Caption_On, sizeof(c.Caption_On), "Licht an");
  c.Bg_Color_On = 0x00FF00;
  c.Bg_Color_Off = 0x0000FF;
  SetUnit(c, 0, "light", 1, 1, 2, 3);
  auto* label = Make<CQFrame_Eib_Control_Label>(c);
  // Before any telegram the label is in its off state and shows the off colour.
  EXPECT_EQ(Pixel(label, 6, 6), 0x0000FFu);
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1)), 1);
  EXPECT_TRUE(label->get_state());
  EXPECT_EQ(label->m_caption_on, "Licht an");
  EXPECT_EQ(Pixel(label, 6, 6), 0x00FF00u);
  label->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_FALSE(label->get_state());
  // The read carries a 1 while the label is off, so a label that took it for a value would switch
  // on.
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 1, 1)), 0);
  EXPECT_FALSE(label->get_state()) << "a read request changes nothing";
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlLabel, ValueTextFollowsTheMaskAndEisType) {
  struct Case {
    uint8_t eis;
    const char* mask;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {5, "", 21.46, " 21.5\xB0"},
      {5, "%.2f C", 21.46, "21.46 C"},
      {5, "%d", 21.46, "21"},
      {9, "", 21.46, "21.5"},
      {9, "%.2lf kW", 51.1, "51.10 kW"},  // "l" before f: a double,
                                          // as printf reads it
      {5, "%.1le", 1500, "1.5e+03"},
  };
  for (const Case& k : cases) {
    _eib_control c = Record(0);
    CopyText(c.Caption, sizeof(c.Caption), "T");
    CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), k.mask);
    // The offset makes up the rest: 1500 needs 1479, and 21 + 1479 gives 1500. Rounding on the bus
    // therefore never reaches the expected text.
    c.Offset = k.value - 21;  // the data point carries 21 exactly
    SetUnit(c, 0, "temp", k.eis, 1, 2, 3);
    auto* label = Make<CQFrame_Eib_Control_Label>(c);
    label->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, k.eis, 21));
    // Without a mask types 5 and 9 show no value; the split label always does.
    c.Typ = 29;
    auto* split = Make<CQFrame_Eib_Control_Label_Splitt>(c);
    split->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, k.eis, 21));
    // The degree sign in the table is the single Latin-1 byte B0, which is not valid UTF-8 on its
    // own, hence fromLatin1.
    EXPECT_EQ(split->value_text(), QString::fromLatin1(k.text)) << k.mask;
    // The plain label appends the value text to its caption, giving "T21.46 C" for the second
    // case; with an empty mask the caption stays "T".
    if (k.mask[0])
      EXPECT_EQ(label->m_caption_off, "T" + QString::fromLatin1(k.text));
    else
      EXPECT_EQ(label->m_caption_off, "T");
  }
}

// A value with a fraction on an access-control point (a 2-byte float on
// the bus) is shown with its fraction by every control that shows a value
// text, through the mask and without one.
TEST_F(PanelControlLabel, AFractionOnAnAccessControlPointShowsInEveryValueText) {
  using Shown = std::function<QString(const _eib_control&)>;
  // Sends 12.5 to the group address the record is wired to. Each table entry calls it before
  // reading its text, because the text is only right once the value has arrived.
  const auto value = [this](CQFrame_Eib_Control* control) {
    control->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, EIS_ACCESS, 12.5));
  };
  // Each entry builds its own control from the record and returns the text by that control's own
  // accessor, so the loop below can treat them alike.
  const struct {
    const char* control;
    int typ;
    Shown shown;
  } callers[] = {
      {"label", 0,
       [&](const _eib_control& c) {
         auto* label = Make<CQFrame_Eib_Control_Label>(c);
         value(label);
         return label->m_caption_off;
       }},
      {"two-part label", 29,
       [&](const _eib_control& c) {
         auto* split = Make<CQFrame_Eib_Control_Label_Splitt>(c);
         value(split);
         return split->value_text();
       }},
      {"LCD as text", 7,
       [&](const _eib_control& c) {
         // The LCD fills m_shown_text with the value only in text mode, which Param_Float[0] = 1
         // selects. The record arrives const, so the switch is made on a copy.
         _eib_control text = c;
         text.Param_Float[0] = 1;
         auto* lcd = Make<CQFrame_Eib_Control_LCD>(text);
         value(lcd);
         return lcd->m_shown_text;
       }},
      {"dial", 6,
       [&](const _eib_control& c) {
         auto* dial = Make<CQFrame_Eib_Control_Dial>(c);
         value(dial);
         return dial->label_text();
       }},
      {"progress bar", 4,
       [&](const _eib_control& c) {
         auto* bar = Make<CQFrame_Eib_Control_Progress>(c);
         value(bar);
         return bar->bar_text();
       }},
  };
  for (const auto& caller : callers) {
    for (const char* mask : {"%.2f", ""}) {
      // The label and the dial show no value without a mask.
      if (!mask[0] && (caller.typ == 0 || caller.typ == 6)) continue;
      _eib_control c = Record(caller.typ, 10, 20, 200, 60);
      c.MaxValue = 100;
      CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), mask);
      SetUnit(c, 0, "Zutritt", EIS_ACCESS, 1, 2, 3);
      const QString text = caller.shown(c);
      // Only the end is compared, because a caption or padding may stand in front. A point decoded
      // as a whole number would end in "12" or "13" and fail.
      EXPECT_TRUE(text.endsWith(mask[0] ? "12.50" : "12.5"))
          << caller.control << " '" << mask << "': " << text.toStdString();
    }
  }
}

TEST_F(PanelControlLabel, HideAndLockAddressesAreNoValues) {
  _eib_control c = Record(0);
  SetUnit(c, 0, "light", 1, 1, 2, 3);
  const uint8_t hide[3] = {2, 0, 1};
  std::memcpy(c.Addr_Hide, hide, 3);
  auto* label = Make<CQFrame_Eib_Control_Label>(c);
  // The label is switched on first, so that its state differs from the one it started with when
  // the hide address is used.
  label->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  // A 0 on the hide address hides the label and a 1 shows it again. The result 0 tells that the
  // telegram was not taken as a value, unlike the 1 returned for a write to 1/2/3.
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 1, 1, 0)), 0);
  EXPECT_FALSE(label->isVisible());
  label->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 1, 1, 1));
  EXPECT_TRUE(label->isVisible());
  EXPECT_TRUE(label->get_state()) << "the value is unchanged by either";
}

TEST_F(PanelControlLabel, ClickPreviewsInEditModeOnlyAndNeverClicksRemotely) {
  auto* run = Make<CQFrame_Eib_Control_Label>(Record(0));
  QTest::mouseClick(run, Qt::LeftButton);
  EXPECT_FALSE(run->get_state());
  EXPECT_EQ(run->remote_click(run->m_id), 0);
  g_config.EditMode = 1;
  auto* edit = Make<CQFrame_Eib_Control_Label>(Record(0));
  // A new label starts off, so a true state here shows that clicked() flipped it.
  edit->clicked();
  EXPECT_TRUE(edit->get_state());
}

TEST_F(PanelControlLabel, SplitLabelDrawsDefaultBoxesAndStoresTheDefaults) {
  _eib_control c = Record(29, 0, 0, 200, 60);
  c.Bg_Color_Off = 0xFF0000;
  c.Bg_Color_On = 0x00FF00;
  c.Font_Size = 8;
  auto* split = Make<CQFrame_Eib_Control_Label_Splitt>(c);
  const QImage image = split->grab().toImage();
  // The two probes lie on either side of the border: the left box has the off colour and the right
  // box the on colour.
  EXPECT_EQ(image.pixel(10, 8) & 0xFFFFFF, 0xFF0000u);   // left box: 0 .. 138
  EXPECT_EQ(image.pixel(150, 8) & 0xFFFFFF, 0x00FF00u);  // right box: 139 .. 199
  // The test sets neither share, so the control fills in its defaults and keeps them in its
  // record. The first is a percentage of the width: 69 % of 200 pixels is 138, where the left box
  // ends.
  EXPECT_EQ(split->m_eib_control.Param_Float[0], 69);
  EXPECT_EQ(split->m_eib_control.Param_Float[1], 30);
}

// The value display shows its value whole at its opening size with the
// fonts pages commonly use: the value's colour spans the value's width.
// A 4-byte counter past 2^31 shows as the count the bus carries, never
// as a negative number.
TEST_F(PanelControlLabel, AFourByteCounterShowsItsLargeCountUnsigned) {
  _eib_control c = Record(29, 0, 0, 175, 37);
  CopyText(c.Caption, sizeof(c.Caption), "Zaehler");
  SetUnit(c, 0, "count", EIS_COUNTER32, 1, 2, 3);
  auto* split = Make<CQFrame_Eib_Control_Label_Splitt>(c);
  // The bytes B2 D0 5E 00, highest first, are 3000000000. Read as a signed number they would give
  // -1294967296.
  _eib_telegram t = RawTelegram(CMD_WRITE, 1, 2, 3, {0xB2, 0xD0, 0x5E, 0x00});
  // RawTelegram is given only the bytes, so the type and the matching length are filled in here.
  t.eis = EIS_COUNTER32;
  t.len = GetEisLength(EIS_COUNTER32);
  split->on_eib_telegram(t);
  EXPECT_EQ(split->value_text().trimmed(), "3000000000");
}

TEST_F(PanelControlLabel, SplitLabelShowsItsValueWhole) {
  struct Case {
    int size, weight;
    double value;
  };
  // Size, weight and text length grow down the list, so the last case needs the most room.
  const Case cases[] = {{10, 50, 51.1}, {13, 50, 51.1}, {13, 75, 51.1}, {13, 75, -1234.5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.size << "/" << k.weight << " " << k.value);
    _eib_control c = Record(29, 0, 0, 175, 37);
    CopyText(c.Caption, sizeof(c.Caption), "Wert");
    CopyText(c.Font_Name, sizeof(c.Font_Name), "Sans Serif");
    c.Font_Size = k.size;
    c.Font_Weight = k.weight;
    c.Param_Float[0] = 64;
    c.Param_Float[1] = 34;
    c.Bg_Color_On = 0x00FF00;
    // Magenta text on a green box shares no colour channel with its background, which lets the
    // scan below tell the value's pixels from the rest.
    c.Font_Color_On = 0xFF00FF;
    c.Offset = k.value - 21;  // the data point carries 21 exactly
    SetUnit(c, 0, "temp", 5, 1, 2, 3);
    auto* split = Make<CQFrame_Eib_Control_Label_Splitt>(c);
    split->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 21));
    const QString value = split->value_text();
    // Stops here if the text has lost its decimals, since the width check would then measure a
    // shorter text and prove nothing.
    ASSERT_TRUE(value.contains(QLatin1Char('.'))) << value.toStdString();
    const QImage image = split->grab().toImage();
    // The bounds start inverted. If no pixel matches, the width comes out as -1 - 175 + 1 = -175
    // and the check fails.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        // Smoothed glyph edges blend into the green. A half blend, about 127 in each channel, is
        // rejected, while 70 % magenta, about 178 red and 77 green, still counts.
        if (p.red() > 128 && p.blue() > 128 && p.green() < 100) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    const QFont font(QStringLiteral("Sans Serif"), k.size, k.weight);
    const int advance = QFontMetrics(font).horizontalAdvance(value.trimmed());
    // The advance includes the blank margins beside the glyphs, and faint edge pixels are not
    // counted, so the drawn width may fall up to 4 pixels short.
    EXPECT_GE(last - first + 1, advance - 4) << value.toStdString();
    // The box has to hold the untrimmed text, padding included, which is why this check does not
    // trim.
    EXPECT_GE(split->value_rect().width(), QFontMetrics(font).horizontalAdvance(value));
    EXPECT_LE(last, image.width() - 1);
  }
}

TEST_F(PanelControlLabel, OptionDialogsWriteTheirFieldsAndRefreshTheEditor) {
  FakeEditor editor;
  SetPageEditor(&editor);
  auto* label = Make<CQFrame_Eib_Control_Label>(Record(0));
  // The queued function runs in place of the user: it works on the open dialog, ticks its box, and
  // the returned 1 stands for accepted.
  m_prompt.push_fn([](QDialog* dlg) {
    dlg->findChild<QCheckBox*>()->setChecked(true);
    dlg->accept();
    return 1;
  });
  label->show_options();
  EXPECT_EQ(label->m_eib_control.Vertical, 1);
  // The queued 0 answers the second dialog as cancelled, so the count of 1 below comes from the
  // first dialog alone.
  m_prompt.push(0);
  label->show_options();
  EXPECT_EQ(editor.widget_updates, 1) << "cancel refreshes nothing";
}

}  // namespace
