// The RGB light remote panel (type 23): colour displays and swatch, stored
// colours on F1 to F8, the automatic, the time keys and the colour dialog.
#include <QColorDialog>
#include <QLCDNumber>
#include <QLabel>

#include "panel/test_translator.h"
#include "controls/control_rgb_fernv.h"
#include "logic_panel_support.h"
#include "panel/modal_driver.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// Feeds telegrams, key presses and timer ticks into panel type 23 and compares what it shows and
// what lands in m_sent. SetUp writes the units and a logic file with a mixer as block 0 and the
// RGB block as block 1, and Rgb() then builds a panel bound to that block, so another logic has to
// be written before Rgb() is called. Key timing runs through explicit on_timer() calls rather than
// a clock, which makes the tick counts exact. m_sent keeps growing within a test, so the tests
// clear it between steps whose output is compared separately.
class PanelRgb : public LogicPanelTest {
 protected:
  void SetUp() override {
    LogicPanelTest::SetUp();
    // Rot is deliberately of type 6 while Gruen and Blau are 14: one colour output thus arrives as
    // a percent unit and has to be treated like the other two.
    Units({{"Auto", 1},
           {"Lauf", 10},
           {"Wahl", 14},
           {"F1", 11},
           {"F2", 11},
           {"F3", 11},
           {"F4", 11},
           {"F5", 11},
           {"F6", 11},
           {"F7", 11},
           {"F8", 11},
           {"Dimm", 10},
           {"Rot", 6},
           {"Gruen", 14},
           {"Blau", 14}});
    WriteRgbLogic("Dimm");
  }
  // dimm is either a unit name or a constant such as "#5"; it fills the last input of the RGB
  // block, the dimming time.
  void WriteRgbLogic(const std::string& dimm) {
    WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Licht") +
               Block(1, LOGIC_TYP_RGB, "Licht",
                     {"Auto", "Lauf", "Wahl", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", dimm},
                     {"Rot", "Gruen", "Blau"}));
  }
  CQFrame_Eib_Control_RGB_Fernv* Rgb() {
    return Make<CQFrame_Eib_Control_RGB_Fernv>(Bound(23, "Licht"));
  }
};

// The panel's tooltip names its block in the panel's language.
TEST_F(PanelRgb, TooltipSpeaksThePanelsLanguage) {
  TestTranslator english([](const QString& text) {
    return text == QLatin1String("Logik GUI, ID: %1\n%2") ? QStringLiteral("Logic GUI, ID: %1\n%2")
                                                          : QString();
  });
  EXPECT_EQ(Rgb()->toolTip(), "Logic GUI, ID: 1\nLicht");
}

TEST_F(PanelRgb, BindsTheRgbBlockAndTakesPercentOutputsAsPlainNumbers) {
  auto* rgb = Rgb();
  // Block 0 is also called "Licht" but is a mixer, so id 1 shows that the name alone does not
  // decide the binding.
  EXPECT_EQ(rgb->m_logic_id, 1);
  EXPECT_EQ(rgb->toolTip(), "Logik GUI, ID: 1\nLicht");
  EXPECT_EQ(rgb->m_unit_red.Eis_Typ, EIS_COUNTER8);
  EXPECT_TRUE(rgb->m_button_typ->isHidden()) << "run mode without compact mode";
  // The raw byte has to show as 128; read as a percentage it would be about 50.
  rgb->on_eib_telegram(RawTelegram(CMD_WRITE, 1, 0, Sub("Rot"), {128}));
  EXPECT_EQ(rgb->m_lcd_red->value(), 128);
  rgb->on_eib_telegram(ValueOf("Gruen", 64));
  // Blue has had no telegram yet and counts as 0 in the swatch.
  EXPECT_EQ(rgb->m_label_name->styleSheet(), "background: rgb(128, 64, 0); ");
  EXPECT_EQ(
      rgb->m_lcd_red->toolTip(),
      QString("EIB Name: \"Rot\"\nAdresse: 1/0/%1\nEIS Typ 14 - 1 Byte Zählwert").arg(Sub("Rot")));
}

TEST_F(PanelRgb, HoldingAnFKeyStoresTheShownColour) {
  auto* rgb = Rgb();
  rgb->on_eib_telegram(ValueOf("Rot", 255));
  rgb->on_eib_telegram(ValueOf("Gruen", 128));
  rgb->on_eib_telegram(ValueOf("Blau", 0));
  EXPECT_EQ(rgb->m_lcd_red->value(), 255);
  // The page's tick passes the panel by while no key waits for it; a held
  // F key brings it back until its colour is stored.
  EXPECT_FALSE(rgb->tick_needed());
  // Set by hand to play a page that has stopped ticking this panel; the press has to clear it, or
  // the hold would never be counted.
  rgb->m_tick_resting = true;
  QTest::mousePress(rgb->m_button_f[2], Qt::LeftButton);
  EXPECT_FALSE(rgb->m_tick_resting);
  EXPECT_TRUE(rgb->tick_needed());
  for (int tick = 0; tick < 10; ++tick) rgb->on_timer();
  EXPECT_FALSE(rgb->tick_needed()) << "stored";
  // The colour goes out before the key number. Red is the high byte, so 255, 128, 0 becomes
  // 0xFF8000, and index 2 is key number 3.
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("F3", 0xFF8000), SentTo("Wahl", 3)}));
  EXPECT_EQ(rgb->m_button_f[2]->styleSheet(), "background: rgb(255, 128, 0); ");
  m_sent.clear();
  QTest::mouseRelease(rgb->m_button_f[2], Qt::LeftButton);
  // Releasing after the colour was stored selects the key again but does not send the colour a
  // second time.
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Wahl", 3)}));
  // A short press only recalls.
  m_sent.clear();
  // Press and release both happen before the first tick, so the ten ticks that follow must not
  // count as a hold.
  QTest::mouseClick(rgb->m_button_f[4], Qt::LeftButton);
  for (int tick = 0; tick < 10; ++tick) rgb->on_timer();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Wahl", 5)}));
  // A stored colour telegram colours its key.
  rgb->on_eib_telegram(ValueOf("F8", 0x0000FF));
  EXPECT_EQ(rgb->m_button_f[7]->styleSheet(), "background: rgb(0, 0, 255); ");
}

TEST_F(PanelRgb, AutomaticAndTimeKeys) {
  auto* rgb = Rgb();
  rgb->on_eib_telegram(ValueOf("Auto", 1));
  EXPECT_EQ(rgb->m_label_auto->text(), "läuft...");
  EXPECT_TRUE(rgb->m_button_auto->isDown());
  // The click sends the opposite of the last reported state, here 0 after a 1; the label is
  // checked after the telegram that confirms it.
  rgb->m_button_auto->click();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Auto", 0)}));
  rgb->on_eib_telegram(ValueOf("Auto", 0));
  EXPECT_EQ(rgb->m_label_auto->text(), "aus");
  m_sent.clear();
  // The time stays at 0 instead of going negative, yet the 0 is still sent.
  rgb->m_button_time_dimm_minus->click();
  EXPECT_EQ(rgb->m_lcd_time_dimm->value(), 0);
  rgb->m_button_time_auto_plus->click();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Dimm", 0), SentTo("Lauf", 1)}));
  m_sent.clear();
  rgb->m_tick_resting = true;
  QTest::mousePress(rgb->m_button_time_auto_plus, Qt::LeftButton);
  EXPECT_FALSE(rgb->m_tick_resting);
  // The display stands at 1 from the click above. Ticks 1 to 7 change nothing, ticks 8 and 9 make
  // it 3, and the release makes it 4, hence three sent values.
  for (int tick = 0; tick < 9; ++tick) {
    EXPECT_TRUE(rgb->tick_needed()) << tick;
    rgb->on_timer();
  }
  QTest::mouseRelease(rgb->m_button_time_auto_plus, Qt::LeftButton);
  EXPECT_FALSE(rgb->tick_needed());
  EXPECT_EQ(rgb->m_lcd_time_auto->value(), 4) << "ticks 8 and 9 and the release";
  EXPECT_EQ(m_sent.size(), 3u);
}

TEST_F(PanelRgb, ConstantTimesHideTheirKeys) {
  // Replaces the logic from SetUp before the panel is built. Only the dimming time is constant, so
  // the keys of the other time stay visible.
  WriteRgbLogic("#5");
  auto* rgb = Rgb();
  EXPECT_TRUE(rgb->m_button_time_dimm_minus->isHidden());
  EXPECT_EQ(rgb->m_lcd_time_dimm->value(), 5);
  EXPECT_FALSE(rgb->m_button_time_auto_minus->isHidden());
}

TEST_F(PanelRgb, ColourDialogStopsTheAutomaticAndSendsTheChoice) {
  auto* rgb = Rgb();
  // Answers the dialog with 0, a cancel. The automatic is switched off all the same, but no colour
  // follows.
  m_prompt.push(0);
  rgb->m_button_sel_color->click();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Auto", 0)})) << "cancelled";
  m_sent.clear();
  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<QColorDialog*>(dlg)->setCurrentColor(QColor(10, 20, 30));
    return 1;
  });
  rgb->m_button_sel_color->click();
  // Red is spelled out with EIS_COUNTER8 because its unit is listed as type 6 while the panel
  // sends the plain value 10.
  EXPECT_EQ(m_sent,
            (std::vector<SentValue>{SentTo("Auto", 0), Sent(1, 0, Sub("Rot"), EIS_COUNTER8, 10),
                                    SentTo("Gruen", 20), SentTo("Blau", 30)}));
  // No telegram came back in this test, so the display takes the chosen colour directly.
  EXPECT_EQ(rgb->m_lcd_blue->value(), 30);
}

// On a page not shown yet the panel builds its widgets when the page is
// first shown, showing the colours, times and Automatik it was sent.
TEST_F(PanelRgb, APanelOnAHiddenPageShowsTheTelegramsItMissedWhenFirstShown) {
  _eib_control c = Bound(23, "Licht", 10, 10, 380, 320);
  CopyText(c.Caption, sizeof(c.Caption), "Licht");
  ExpectHiddenPanelShowsWhatItMissed(c, {{"Rot", 200},
                                         {"Gruen", 100},
                                         {"Blau", 50},
                                         {"F2", 0x00FF00},
                                         {"F7", 0x123456},
                                         {"Lauf", 30},
                                         {"Dimm", 4},
                                         {"Auto", 1}});
}

TEST_F(PanelRgb, ColourDialogRealLoop) {
  auto* rgb = Rgb();
  // Without the scripted prompt the dialog runs its own modal loop and click() blocks, so the
  // driver has to be in place before the click.
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<QColorDialog>([](QColorDialog* dlg) {
    dlg->setCurrentColor(QColor(1, 2, 3));
    dlg->accept();
  })});
  rgb->m_button_sel_color->click();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(rgb->m_lcd_green->value(), 2);
  SetPrompt(&m_prompt);
}

}  // namespace
