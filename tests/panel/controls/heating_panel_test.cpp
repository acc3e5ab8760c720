// The mixing-circuit (type 15) and room-controller (type 16) remote panels
// and the block binding they share with the RGB panel: chooser, binding by
// name, telegrams, keys, compact mode, options.
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>

#include "controls/control_mischer_fernv.h"
#include "controls/control_raumr_fernv.h"
#include "logic_panel_support.h"
#include "panel/visu/page_test_support.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// Drives the two heating panels from a written logic configuration to the values they put on the
// bus. The fixture defines the data points with their EIS types; a test writes logic blocks, then
// makes a panel whose record names one of them, and the panel takes its data points from that
// block. The blocks therefore have to be written before the panel is made. After that, ValueOf
// telegrams go in through on_eib_telegram, keys are clicked, and what the panel writes collects in
// m_sent, to be compared with SentTo. The edit-mode tests also install a page editor and take it
// out at the end.
const std::vector<std::string> kMixerIn = {"Mode",    "Komfort", "Standby", "Nacht",
                                           "Vorlauf", "Aussen",  "Raum",    "Sperre"};
const std::vector<std::string> kMixerOut = {"Auf", "Zu", "Prozent", "Pumpe", "Y", "VLSoll", "PWM"};
const std::vector<std::string> kRoomIn = {"Mode", "Komfort", "Standby",  "Nacht",
                                          "Raum", "Sperre",  "HeizKuehl"};
// Some names, such as Prozent and Y, are also in the mixer lists, so a mixer block and a room
// block in the same test share those data points.
const std::vector<std::string> kRoomOut = {"Heizen", "Kuehlen", "Prozent", "Y", "SAkt"};

class PanelHeating : public LogicPanelTest {
 protected:
  void SetUp() override {
    LogicPanelTest::SetUp();
    // Each name used in the four lists above needs an entry here. Hand is in none of them: it
    // reaches a panel as unit 0 of its own record and not through the block.
    Units({{"Mode", 14},   {"Komfort", 5}, {"Standby", 5}, {"Nacht", 5},     {"Vorlauf", 9},
           {"Aussen", 9},  {"Raum", 9},    {"Sperre", 1},  {"Auf", 1},       {"Zu", 1},
           {"Prozent", 9}, {"Pumpe", 1},   {"Y", 14},      {"VLSoll", 9},    {"PWM", 1},
           {"Heizen", 1},  {"Kuehlen", 1}, {"SAkt", 9},    {"HeizKuehl", 1}, {"Hand", 1}});
  }
  // Step is a parameter so that a test can pass 0 and see it replaced. The Hand unit gets the
  // address 1/0/Sub("Hand"), the one its telegrams are expected on.
  CQFrame_Eib_Control_Mischer_Fernv* Mixer(double step = 0.5) {
    _eib_control c = Bound(15, "Heizkreis");
    c.Step = step;
    SetUnit(c, 0, "Hand", 1, 1, 0, Sub("Hand"));
    return Make<CQFrame_Eib_Control_Mischer_Fernv>(c);
  }
};

TEST_F(PanelHeating, ChooserListsAcceptedBlocksUntilTheFirstUnusedSection) {
  // Blocks 0 and 2 have types the mixer takes; 1 and 3 do not. Section 4 is unused and ends the
  // list, so block 5 must stay out although its type fits.
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis") + Block(1, LOGIC_TYP_AND, "Und") +
             Block(2, LOGIC_TYP_MISCHER_RL, "Ruecklauf") + Block(3, LOGIC_TYP_EINZELRR, "Bad") +
             "[Control_4]\nUseIt=0\n\n" + Block(5, LOGIC_TYP_MISCHER_VL, "Hinten"));
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  // The record names no block yet, so the button offers the choice.
  auto* mixer = Make<CQFrame_Eib_Control_Mischer_Fernv>(Record(15));
  EXPECT_EQ(mixer->m_button_typ->text(), "Auswahl Mischer");
  mixer->m_button_typ->click();
  ASSERT_NE(mixer->m_popup, nullptr);
  QStringList items;
  for (QAction* a : mixer->m_popup->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{"ID: 0 - Heizkreis", "ID: 2 - Ruecklauf"}));
  // The second entry is block 2, not block 1: the choice has to go by the block and not by its
  // place in the menu. The record keeps the name only, and m_logic_id is found from it.
  mixer->m_popup->actions()[1]->trigger();
  EXPECT_STREQ(mixer->m_eib_control.Param_Str[0], "Ruecklauf");
  EXPECT_EQ(mixer->m_logic_id, 2);
  EXPECT_EQ(mixer->toolTip(), "Mischer GUI, Nummer: 2\nName: Logik GUI, ID: 2\nRuecklauf");
  EXPECT_EQ(editor.widget_updates, 1);
  mixer->m_popup->close();

  // The room controller takes only type 14; the RGB type is nowhere.
  auto* room = Make<CQFrame_Eib_Control_RaumR_Fernv>(Record(16));
  // Same configuration, other panel: of the five blocks in use only block 3 has the type it takes.
  room->m_button_typ->click();
  ASSERT_EQ(room->m_popup->actions().size(), 1);
  EXPECT_EQ(room->m_popup->actions()[0]->text(), "ID: 3 - Bad");
  room->m_popup->close();
  // The panel already exists when the configuration changes, so this click shows that the chooser
  // reads the blocks afresh each time it opens.
  WriteLogic(Block(0, LOGIC_TYP_AND, "Und"));
  room->m_button_typ->click();
  EXPECT_TRUE(room->m_popup->actions().isEmpty());
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::Notice);
  EXPECT_EQ(m_prompt.asked().back().text,
            "Keine passende Logik für dieses Control vorhanden!\n"
            "Es passen nur diese Bausteine: \"Einzelraumregelung\"\n"
            "Bitte Konfigurieren Sie zuerst die Logik.");
  EXPECT_EQ(g_msgbox_seconds, 60);

  // A simple mixer is no block for the mixer panel: the notice names the
  // two it takes.
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_STAND, "MISCHER_EINFACH_1"));
  mixer->m_button_typ->click();
  EXPECT_TRUE(mixer->m_popup->actions().isEmpty());
  EXPECT_EQ(m_prompt.asked().back().text,
            "Keine passende Logik für dieses Control vorhanden!\n"
            "Es passen nur diese Bausteine: \"Mischer Witterungsgeführt\", "
            "\"Mischer Netz (RL Begrenzung)\"\n"
            "Bitte Konfigurieren Sie zuerst die Logik.");
  // The editor is a local variable, so the global pointer to it has to be cleared before the test
  // returns.
  SetPageEditor(nullptr);
}

TEST_F(PanelHeating, BindsTheFirstAcceptedBlockOfThatNameAndItsDataPoints) {
  // Four candidates for one name: block 0 has the name but the wrong type, block 1 is the first
  // with both, block 2 has both but comes later, and block 3 differs in case. The data points
  // checked below belong to block 1.
  WriteLogic(Block(0, LOGIC_TYP_AND, "Heizkreis", {"Aussen"}) +
             Block(1, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut) +
             Block(2, LOGIC_TYP_MISCHER_VL, "Heizkreis", {"Nacht"}) +
             Block(3, LOGIC_TYP_MISCHER_VL, "heizkreis"));
  auto* mixer = Mixer();
  EXPECT_EQ(mixer->m_logic_id, 1);
  EXPECT_STREQ(mixer->m_unit_outside_temp.Name, "Aussen");
  EXPECT_EQ(mixer->m_unit_set_komfort.Addr_Write[2], Sub("Komfort"));
  EXPECT_EQ(mixer->toolTip(), "Mischer GUI, Nummer: 1\nName: Logik GUI, ID: 1\nHeizkreis");
  EXPECT_EQ(mixer->m_lcd_komfort->toolTip(),
            QString("EIB Name: \"Komfort\"\nAdresse: 1/0/%1\nEIS Typ 5 - 2 Byte float (Heizung)")
                .arg(Sub("Komfort")));
  EXPECT_FALSE(mixer->m_label_room->isHidden());

  // A block that is gone leaves a fresh panel unbound: nothing is sent and
  // the read-outs that need a data point are hidden.
  auto* other = Make<CQFrame_Eib_Control_Mischer_Fernv>(Bound(15, "Weg"));
  // An id of 0 is also what a panel bound to block 0 has, so the id alone does not prove that
  // nothing is bound. The hidden read-outs and the empty m_sent below do that.
  EXPECT_EQ(other->m_logic_id, 0);
  EXPECT_TRUE(other->m_label_room->isHidden());
  EXPECT_TRUE(other->m_label_percent->isHidden());
  // The key still steps the read-out, but there is no data point to write the result to.
  other->m_button_komfort_plus->click();
  EXPECT_EQ(other->m_lcd_komfort->value(), 22.5);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelHeating, ComfortStepsWriteEachResultAsTheExactNumber) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  auto* mixer = Mixer();
  mixer->on_eib_telegram(ValueOf("Komfort", 21.0));
  EXPECT_EQ(mixer->m_lcd_komfort->value(), 21.0);
  // Each click writes its own result: 21.0 becomes 21.5, 22.0 and 22.5, and all three go out in
  // that order, not just the last.
  for (int i = 0; i < 3; ++i) mixer->m_button_komfort_plus->click();
  EXPECT_EQ(mixer->m_lcd_komfort->value(), 22.5);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Komfort", 21.5), SentTo("Komfort", 22.0),
                                            SentTo("Komfort", 22.5)}));
  // A setpoint that a float cannot hold goes out as the double it is.
  m_sent.clear();
  // Changing the step goes through a copy of the record and set_eib_control(). The panel must
  // still be bound afterwards, since the next telegram and key need the Nacht data point.
  _eib_control c = mixer->m_eib_control;
  c.Step = 0.1;
  mixer->set_eib_control(c);
  // 20.2 plus 0.1 is about 20.3, which has no exact binary form, so a detour through float would
  // change it.
  mixer->on_eib_telegram(ValueOf("Nacht", 20.2));
  mixer->m_button_nacht_plus->click();
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0].value, mixer->m_lcd_nacht->value());
  // Guards the test itself: if the value survived the trip through float, the line above could not
  // tell a double from a float.
  EXPECT_NE(m_sent[0].value, static_cast<double>(static_cast<float>(m_sent[0].value)));
}

// A Password on the panel guards its keys as it guards every other control
// that writes: a press asks for it and neither changes nor sends anything.
TEST_F(PanelHeating, APasswordGuardsTheKeys) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  _eib_control c = Bound(15, "Heizkreis");
  c.Step = 0.5;
  // Stored as Pin and entered below as pin, so the comparison ignores case.
  CopyText(c.Password, sizeof(c.Password), "Pin");
  auto* mixer = Make<CQFrame_Eib_Control_Mischer_Fernv>(c);
  mixer->on_eib_telegram(ValueOf("Komfort", 21.0));
  // The answer has to be queued before the click, because the password is asked for during it.
  // This one is wrong, so the setpoint must stay at 21.0.
  m_prompt.push_text(QStringLiteral("falsch"));
  // QTest sends real press and release events, while click() on the button would send no mouse
  // event at all.
  QTest::mouseClick(mixer->m_button_komfort_plus, Qt::LeftButton);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(mixer->m_lcd_komfort->value(), 21.0);
  m_prompt.push_text(QStringLiteral("pin"));
  QTest::mouseClick(mixer->m_button_mode_standby, Qt::LeftButton);
  EXPECT_TRUE(m_sent.empty()) << "the press that takes the password does nothing more";
  // No answer is queued for this press: the password was taken by the one before, so the key now
  // works at once.
  QTest::mouseClick(mixer->m_button_komfort_plus, Qt::LeftButton);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Komfort", 21.5)}));
}

TEST_F(PanelHeating, HeldKeyRepeatsFromTheEighthTickAndOnceAtRelease) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  // The replaced step is written back into the record and is the one the held key uses below.
  auto* mixer = Mixer(0);
  EXPECT_EQ(mixer->m_eib_control.Step, 0.5) << "step 0 becomes 0.5";
  mixer->on_eib_telegram(ValueOf("Nacht", 18));
  // The page's tick passes the panel by while no key is held; a press
  // brings it back.
  EXPECT_FALSE(mixer->tick_needed());
  // Set by hand, as if the page had already put the panel to rest. Without the reset by the press,
  // a held key would get no ticks and could not repeat.
  mixer->m_tick_resting = true;
  QTest::mousePress(mixer->m_button_nacht_minus, Qt::LeftButton);
  EXPECT_FALSE(mixer->m_tick_resting);
  // Ticks 1 to 7 do nothing, and ticks 8, 9, 10 and 11 step once each. The release adds a fifth
  // step, so 18 - 5 * 0.5 gives 15.5 with five values sent.
  for (int tick = 1; tick <= 11; ++tick) {
    EXPECT_TRUE(mixer->tick_needed()) << tick;
    mixer->on_timer();
  }
  QTest::mouseRelease(mixer->m_button_nacht_minus, Qt::LeftButton);
  EXPECT_EQ(mixer->m_lcd_nacht->value(), 15.5);
  EXPECT_EQ(m_sent.size(), 5u);
  // Releasing the key has to end the repeat, or the panel would go on asking for ticks and
  // stepping.
  EXPECT_FALSE(mixer->m_repeat);
  EXPECT_FALSE(mixer->tick_needed());
}

TEST_F(PanelHeating, ModeKeysAndModeTelegramsAndHandAutoMemory) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  auto* mixer = Mixer();
  // The mode keys write 1 for Komfort, 2 for Standby, 3 for Nacht and 4 for Frost. Only one of the
  // four may look pressed at a time.
  QTest::mouseClick(mixer->m_button_mode_standby, Qt::LeftButton);
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_standby));
  EXPECT_FALSE(LooksPressed(mixer->m_button_mode_komfort));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Mode", 2)}));
  m_sent.clear();
  // A mode that arrives from the bus moves the pressed key but is not written again, otherwise the
  // panel would answer each mode telegram with another.
  mixer->on_eib_telegram(ValueOf("Mode", 4));
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_frost));
  EXPECT_FALSE(LooksPressed(mixer->m_button_mode_standby));
  EXPECT_TRUE(m_sent.empty());

  // Hand at Nacht remembers Nacht; Auto brings it back.
  mixer->on_eib_telegram(ValueOf("Mode", 3));
  mixer->on_eib_telegram(ValueOf("Hand", 1));
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_hand));
  // While Hand is on, another mode may arrive and is shown, but it must not overwrite the
  // remembered Nacht.
  mixer->on_eib_telegram(ValueOf("Mode", 1));
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_komfort));
  // The end of Hand restores mode 3 and writes it to the bus too, so that the Mode data point
  // agrees with the keys. This is a case where an incoming telegram makes the panel send.
  EXPECT_EQ(mixer->on_eib_telegram(ValueOf("Hand", 0)), 1);
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_auto));
  EXPECT_FALSE(LooksPressed(mixer->m_button_mode_hand));
  EXPECT_TRUE(LooksPressed(mixer->m_button_mode_nacht));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Mode", 3)}));
  m_sent.clear();
  // Switching to Hand by key writes the Hand data point only; the mode is left alone.
  QTest::mouseClick(mixer->m_button_mode_hand, Qt::LeftButton);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Hand", 1)}));
}

// The active mode and Hand or Auto are drawn pressed on both panels: from
// a telegram, from a click, and while a finger that rests on the active
// key slides off it.
TEST_F(PanelHeating, TheActiveModeAndHandOrAutoAreDrawnPressed) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut) +
             Block(1, LOGIC_TYP_EINZELRR, "Bad", kRoomIn, kRoomOut));
  using Heating = CQFrame_Eib_Control_Heating_Panel;
  // Both panels run through the same steps by way of their common base class, which holds the
  // mode, Hand and Auto keys.
  const struct {
    int typ;
    const char* block;
  } cases[] = {{15, "Heizkreis"}, {16, "Bad"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.typ);
    _eib_control c = Bound(test.typ, test.block, 10, 10, 480, 300);
    SetUnit(c, 0, "Hand", 1, 1, 0, Sub("Hand"));
    // The two branches of the conditional need a common type: with one cast to the base pointer,
    // the other converts by itself.
    Heating* panel = test.typ == 15
                         ? static_cast<Heating*>(Make<CQFrame_Eib_Control_Mischer_Fernv>(c))
                         : Make<CQFrame_Eib_Control_RaumR_Fernv>(c);
    QPushButton* const modes[] = {panel->m_button_mode_komfort, panel->m_button_mode_standby,
                                  panel->m_button_mode_nacht, panel->m_button_mode_frost};
    // Before the first telegram no key is pressed.
    for (QPushButton* key : modes) EXPECT_FALSE(LooksPressed(key));
    EXPECT_FALSE(LooksPressed(panel->m_button_mode_hand));
    EXPECT_FALSE(LooksPressed(panel->m_button_mode_auto));

    panel->on_eib_telegram(ValueOf("Mode", 2));
    // The pictures of modes 2 and 4 are compared as well, so the change has to be visible on the
    // panel and not only in the state of the keys.
    const QImage standby = panel->grab().toImage();
    panel->on_eib_telegram(ValueOf("Mode", 4));
    EXPECT_NE(panel->grab().toImage(), standby);
    // The keys stand in the order of the mode numbers, so mode 4 is index 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LooksPressed(modes[i]), i == 3) << i;

    // Slid off the active key: the press is cancelled, the key stays drawn
    // pressed and nothing is sent.
    QTest::mousePress(modes[3], Qt::LeftButton);
    // Built by hand so that it carries the held left button, which makes the button treat the move
    // as a drag. The point -20, -20 lies outside the key, and a release there is no click.
    QMouseEvent move(QEvent::MouseMove, QPoint(-20, -20), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(modes[3], &move);
    QTest::mouseRelease(modes[3], Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_TRUE(LooksPressed(modes[3]));
    m_sent.clear();
    QTest::mouseClick(modes[0], Qt::LeftButton);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LooksPressed(modes[i]), i == 0) << i;
    EXPECT_EQ(m_sent, (std::vector<SentValue>{SentTo("Mode", 1)}));

    panel->on_eib_telegram(ValueOf("Hand", 1));
    EXPECT_TRUE(LooksPressed(panel->m_button_mode_hand));
    EXPECT_FALSE(LooksPressed(panel->m_button_mode_auto));
    // Auto and Hand exclude each other, so a click on one must also release the other.
    QTest::mouseClick(panel->m_button_mode_auto, Qt::LeftButton);
    EXPECT_FALSE(LooksPressed(panel->m_button_mode_hand));
    EXPECT_TRUE(LooksPressed(panel->m_button_mode_auto));
  }
}

TEST_F(PanelHeating, StatusRowFollowsTheOutputsAndReadsKeepValues) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  auto* mixer = Mixer();
  // The whole style text is compared, so the order and the spaces count. This part is common to
  // the status fields; only the background after it follows the value.
  const QString border =
      "border-width: 1px; border-style: solid; border-color: rgb(10,10,10); border-radius: 3px; ";
  mixer->on_eib_telegram(ValueOf("Auf", 1));
  EXPECT_EQ(mixer->m_label_valve_open->styleSheet(), border + "background: rgb(255, 0, 0); ");
  mixer->on_eib_telegram(ValueOf("Auf", 0));
  EXPECT_EQ(mixer->m_label_valve_open->styleSheet(), border + "background: rgb(255, 255, 255); ");
  // The percentage is cut, not rounded: 12.7 shows as 12%.
  mixer->on_eib_telegram(ValueOf("Prozent", 12.7));
  EXPECT_EQ(mixer->m_label_percent->text(), "12%");
  // The set flow temperature carries S: and the measured one I:, both with one decimal, so 55
  // reads S:55.0.
  mixer->on_eib_telegram(ValueOf("VLSoll", 55));
  EXPECT_EQ(mixer->m_label_flow_set->text(), "S:55.0");
  mixer->on_eib_telegram(ValueOf("Vorlauf", 48.3));
  EXPECT_EQ(mixer->m_label_flow_actual->text(), "I:48.3");
  mixer->on_eib_telegram(ValueOf("Aussen", -3.5));
  EXPECT_EQ(mixer->m_lcd_outside->value(), -3.5);
  // A READ asks for the value: it carries none and changes nothing.
  mixer->on_eib_telegram(ValueOf("Aussen", 0, CMD_READ));
  EXPECT_EQ(mixer->m_lcd_outside->value(), -3.5);
  // The read-out could keep its number while the stored value is lost, so the value held for the
  // data point is checked too.
  EXPECT_EQ(CQFrame_Eib_Control_Logic_Panel::unit_value(mixer->m_unit_outside_temp), -3.5);

  // The room controller colours its cooling valve blue.
  WriteLogic(Block(0, LOGIC_TYP_EINZELRR, "Bad", kRoomIn, kRoomOut));
  auto* room = Make<CQFrame_Eib_Control_RaumR_Fernv>(Bound(16, "Bad"));
  room->on_eib_telegram(ValueOf("Kuehlen", 1));
  EXPECT_EQ(room->m_label_cool->styleSheet(), border + "background: rgb(0, 0, 255); ");
  room->on_eib_telegram(ValueOf("SAkt", 21.5));
  EXPECT_EQ(room->m_label_set_actual->text(), "S:21.5");
  EXPECT_EQ(room->toolTip(), "Raumregler:\nNummer: 0\nName: Logik GUI, ID: 0\nBad");
}

// A panel on a page that is not shown builds its widgets when the page is
// first shown; the telegrams that reached it meanwhile show then exactly as
// on a panel whose page was shown all along.
TEST_F(PanelHeating, APanelOnAHiddenPageShowsTheTelegramsItMissedWhenFirstShown) {
  // Both blocks are written once, before the loop, and each panel finds its own by name.
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut) +
             Block(1, LOGIC_TYP_EINZELRR, "Bad", kRoomIn, kRoomOut));
  // The order of the telegrams matters. The first list ends with Hand on after mode 3; the second
  // switches Hand on and off again after mode 2, so a panel built late has to end in Auto with the
  // remembered mode, not merely repeat the last value of each data point.
  const struct {
    int typ;
    const char* block;
    std::vector<std::pair<const char*, double>> telegrams;
  } cases[] = {
      {15,
       "Heizkreis",
       {{"Komfort", 21},
        {"Nacht", 17.5},
        {"Aussen", -3.5},
        {"Raum", 20.5},
        {"Auf", 1},
        {"Pumpe", 1},
        {"Prozent", 12.7},
        {"Y", 40},
        {"VLSoll", 55},
        {"Vorlauf", 48.3},
        {"Mode", 3},
        {"Hand", 1}}},
      {16,
       "Bad",
       {{"Standby", 19},
        {"Raum", 22.5},
        {"Kuehlen", 1},
        {"Prozent", 80},
        {"SAkt", 21.5},
        {"Mode", 2},
        {"Hand", 1},
        {"Hand", 0}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.typ);
    _eib_control c = Bound(test.typ, test.block, 10, 10, 400, 300);
    c.Step = 0.5;
    CopyText(c.Caption, sizeof(c.Caption), "Heizung");
    SetUnit(c, 0, "Hand", 1, 1, 0, Sub("Hand"));
    // The data points of both cases overlap in name, so each case brings its own record and list
    // and does not rely on values left by the other.
    ExpectHiddenPanelShowsWhatItMissed(c, test.telegrams);
  }
}

TEST_F(PanelHeating, CompactModeExpandsInsideThePageAndCloses) {
  WriteLogic(Block(0, LOGIC_TYP_MISCHER_VL, "Heizkreis", kMixerIn, kMixerOut));
  // The page size sets the limits for the expanded panel, so the expected positions below depend
  // on it.
  m_canvas.resize(800, 480);
  // Each entry is the closed x and y, then the expected expanded x and y. At 700, 400 the open
  // panel of 400 x 300 would run off the page, so it ends flush with the right and bottom edges:
  // 800 - 400 = 400 and 480 - 300 = 180. The first one opens at 2, 2 although it would fit where
  // it stands.
  for (const auto& c :
       {std::array<int, 4>{150, 100, 2, 2}, std::array<int, 4>{700, 400, 400, 180}}) {
    _eib_control record = Bound(15, "Heizkreis", c[0], c[1], 80, 30);
    // This option makes the panel compact: both frames are hidden and the button carries the
    // caption until it is clicked.
    record.Param_Float[1] = 1;
    CopyText(record.Caption, sizeof(record.Caption), "Heizung");
    auto* mixer = Make<CQFrame_Eib_Control_Mischer_Fernv>(record);
    EXPECT_TRUE(mixer->m_frame->isHidden());
    EXPECT_TRUE(mixer->m_frame_status->isHidden());
    EXPECT_EQ(mixer->m_button_typ->text(), "Heizung");
    EXPECT_EQ(mixer->m_label_name->text(), "Heizung");
    mixer->m_button_typ->click();
    EXPECT_EQ(mixer->geometry(), QRect(c[2], c[3], 400, 300));
    EXPECT_FALSE(mixer->m_frame->isHidden());
    EXPECT_EQ(mixer->m_button_typ->text(), "Beenden");
    // The same button closes the panel again, and the size and place come from the record, which
    // is why expanding must not change it.
    mixer->m_button_typ->click();
    EXPECT_EQ(mixer->geometry(), QRect(c[0], c[1], 80, 30));
    EXPECT_EQ(mixer->m_button_typ->text(), "Heizung");
    EXPECT_EQ(mixer->m_eib_control.x, c[0]) << "the expanded geometry is never stored";
  }
}

TEST_F(PanelHeating, OptionsHideRowsAndCopyToTheSelectedPanels) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* mixer = Make<CQFrame_Eib_Control_Mischer_Fernv>(Record(15));
  auto* other = Make<CQFrame_Eib_Control_Mischer_Fernv>(Record(15));
  auto* room = Make<CQFrame_Eib_Control_RaumR_Fernv>(Record(16));
  // The selection holds the edited panel itself, one of the same type and one of another type;
  // only the first two may take the new options.
  editor.selection = {mixer, other, room};
  // Runs while show_options() has the dialog open. Only the Standby box is ticked, which is
  // Param_Float[3] in the record.
  m_prompt.push_fn([](QDialog* dlg) {
    QStringList texts;
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
      texts << box->text();
      if (box->text() == "Soll Standby ausblenden") box->setChecked(true);
    }
    // A gtest ASSERT needs a function returning void, so a wrong list of boxes leaves with 0 and
    // without accept(). The checks after show_options() then fail, as no option was set.
    if (texts != QStringList{"Alle Bedienelemente ausblenden", "Hand/Automatik ausblenden",
                             "Soll Standby ausblenden", "Soll Nacht ausblenden"}) {
      return 0;
    }
    static_cast<CQFrame_Eib_Control_Options*>(dlg)->accept();
    return 1;
  });
  mixer->show_options();
  EXPECT_EQ(mixer->m_eib_control.Param_Float[3], 1);
  // The option takes effect on the edited panel at once, and the neighbouring Nacht row stays
  // visible.
  EXPECT_TRUE(mixer->m_lcd_standby->isHidden());
  EXPECT_FALSE(mixer->m_lcd_nacht->isHidden());
  EXPECT_EQ(other->m_eib_control.Param_Float[3], 1);
  EXPECT_EQ(room->m_eib_control.Param_Float[3], 0) << "another type keeps its options";
  SetPageEditor(nullptr);
}

}  // namespace
