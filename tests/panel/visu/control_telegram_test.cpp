// Control base and the running building: lock and hide addresses, the five
// data-point slots, the button rules and actions, the password check.
#include <QLineEdit>

#include "panel/test_translator.h"
#include "visu_test_support.h"

namespace {

// Feeds hand-built telegrams to control objects and checks what comes of them. A test fills a
// record, has MakeControl turn it into a control and passes telegrams to on_eib_telegram, which
// returns 1 when a data-point slot took the value and 0 otherwise. The results are read from the
// control's m_eib_control, its state and caption, or from the recorders m_commands, m_main and
// m_sounds. These recorders are shared by the controls of one test, so their counts run on from
// one button to the next, and the order of the writes matters because the button actions react to
// changes.
class VisuControlTelegram : public VisuTest {
 protected:
  // A button of the action with slot 1 at 1/1/1 (EIS 1).
  TestControl* MakeButton(int toggle, const char* param_str = "", double param_float = 0) {
    _eib_control record = Record(1);
    record.Toggle = toggle;
    SetUnit(record, 0, "Taster", 1, 1, 1, 1);
    CopyText(record.Param_Str[0], sizeof(record.Param_Str[0]), param_str);
    record.Param_Float[0] = param_float;
    return MakeControl(record);
  }
  // Sends to 1/1/1 with the value coded as EIS 1, so the control needs a slot listening there.
  // Tests with another address or EIS type build their telegram themselves.
  int Write(CQFrame_Eib_Control* control, double value, uint8_t cmd = CMD_WRITE) {
    return control->on_eib_telegram(Telegram(cmd, 1, 1, 1, 1, value));
  }
};

TEST_F(VisuControlTelegram, OnlyResponsesAndWritesCount) {
  _eib_control record = Record(0);
  SetUnit(record, 0, "Licht", 1, 1, 1, 1);
  TestControl* label = MakeControl(record);
  // The telegrams carry 1, so a command wrongly accepted would show up in the state and in the
  // stored value.
  for (uint8_t cmd : {CMD_READ, CMD_CSYS_ACK, uint8_t(7)}) {
    EXPECT_EQ(label->on_eib_telegram(Telegram(cmd, 1, 1, 1, 1, 1)), 0);
    EXPECT_FALSE(label->get_state());
    EXPECT_EQ(label->m_eib_control.EibUnit[0].Value[0], 0);
  }
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_RESPONSE, 1, 1, 1, 1, 1)), 1);
  EXPECT_TRUE(label->get_state());
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 2, 1, 0)), 0);  // other address
  EXPECT_TRUE(label->get_state());
  // 0/0/0 stands for "no address". A telegram to it must match nothing, or the unused slots of a
  // record would take its value.
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 0, 0, 0, 1, 0)), 0);
}

TEST_F(VisuControlTelegram, LockAddressWinsOverSlots) {
  _eib_control record = Record(0);
  SetUnit(record, 0, "Licht", 1, 1, 1, 1);
  // The lock address is the same 1/1/1 as the slot's, so both match. The lock is looked at first
  // and ends the handling with 0: value 0 disables the control, 1 enables it, and the slot sees
  // neither.
  record.Addr_Sperre[0] = 1;
  record.Addr_Sperre[1] = 1;
  record.Addr_Sperre[2] = 1;
  TestControl* label = MakeControl(record);
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 1, 0)), 0);
  EXPECT_FALSE(label->isEnabled());
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 1, 1)), 0);
  EXPECT_TRUE(label->isEnabled());
  EXPECT_FALSE(label->get_state());  // never taken as a value
}

TEST_F(VisuControlTelegram, HideAddressInBothModes) {
  for (int edit : {0, 1}) {
    g_config.EditMode = edit;
    _eib_control record = Record(0);
    SetUnit(record, 0, "Licht", 1, 1, 1, 1);
    record.Addr_Hide[0] = 2;
    record.Addr_Hide[2] = 5;
    TestControl* label = MakeControl(record);
    // The middle part of the hide address was left at 0, hence 2/0/5. Value 0 hides and the 40
    // below shows again, so a value other than 1 can also show the control. isHidden() reads the
    // widget's own flag, so the result doesn't depend on whether the parent is on screen.
    EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 5, 6, 0)), 0);
    EXPECT_TRUE(label->isHidden()) << edit;
    EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_RESPONSE, 2, 0, 5, 6, 40)), 0);
    EXPECT_FALSE(label->isHidden()) << edit;
    EXPECT_EQ(label->m_eib_control.EibUnit[0].Value[0], 0);
  }
}

TEST_F(VisuControlTelegram, SlotOneTakesTypeAndValueOfOtherSlots) {
  _eib_control record = Record(0);
  CopyText(record.Caption, sizeof(record.Caption), "Wert");
  CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), "=%d");
  SetUnit(record, 1, "Schalter", 1, 1, 2, 3);
  record.EibUnit[1].Addr_Listen[2][0] = 9;  // listens to 9/0/0 as well
  TestControl* label = MakeControl(record);
  // The match is in the second slot, while the first has no type yet. The first slot takes over
  // EIS 1 and the value, and the caption is built from it: "Wert" plus the mask "=%d" gives
  // "Wert=1".
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1)), 1);
  EXPECT_EQ(label->m_eib_control.EibUnit[0].Eis_Typ, 1);
  EXPECT_EQ(label->m_caption_off, "Wert=1");
  EXPECT_TRUE(label->get_state());
  EXPECT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 9, 0, 0, 1, 0)), 1);
  EXPECT_EQ(label->m_caption_off, "Wert=0");
  EXPECT_FALSE(label->get_state());

  // A matching slot without EIS type is passed over.
  _eib_control untyped = Record(0);
  // The address fits, but without an EIS type there is no way to read the data, so the telegram
  // counts as not taken.
  SetUnit(untyped, 2, "Ohne", 0, 4, 4, 4);
  EXPECT_EQ(MakeControl(untyped)->on_eib_telegram(Telegram(CMD_WRITE, 4, 4, 4, 1, 1)), 0);
}

TEST_F(VisuControlTelegram, TheFirstMatchingSlotGivesTheValue) {
  _eib_control record = Record(0);
  SetUnit(record, 0, "Prozent", 6, 3, 3, 3);  // one byte: 1 / 2.55 -> 0
  SetUnit(record, 1, "Bit", 1, 3, 3, 3);      // the same byte as a bit -> 1
  TestControl* label = MakeControl(record);
  _eib_telegram t = Telegram(CMD_WRITE, 3, 3, 3, 1, 1);
  // Sets the raw byte directly, as the two slots read the same byte differently. Both store 1, but
  // the state follows the first match: 1 / 2.55 is 0.39, cut to 0, so the label stays off. Had the
  // second slot decided, it would be on.
  t.data[0] = 1;
  EXPECT_EQ(label->on_eib_telegram(t), 1);
  EXPECT_EQ(label->m_eib_control.EibUnit[0].Value[0], 1);
  EXPECT_EQ(label->m_eib_control.EibUnit[1].Value[0], 1);
  EXPECT_FALSE(label->get_state());
}

TEST_F(VisuControlTelegram, DisplayUpdateByType) {
  struct Case {
    int typ;
    bool caption;
    bool state;
  } const cases[] = {
      {0, true, true},    {27, true, true},  {4, true, false},   {29, true, false},
      {28, false, false}, {2, false, false}, {30, false, false}, {5, false, false},
  };
  for (const Case& c : cases) {
    _eib_control record = Record(c.typ);
    CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), "%d");
    SetUnit(record, 0, "Wert", 1, 1, 1, 1);
    TestControl* control = MakeControl(record);
    // The return is 1 for all the types listed, including those that show nothing: taking a value
    // and displaying it are separate steps. The caption text is empty, so the mask alone turns 1
    // into "1".
    EXPECT_EQ(Write(control, 1), 1) << c.typ;
    EXPECT_EQ(control->m_caption_off == "1", c.caption) << c.typ;
    EXPECT_EQ(control->get_state(), c.state) << c.typ;
  }
}

TEST_F(VisuControlTelegram, ButtonStateRules) {
  struct Step {
    double value;
    bool state;
  };
  // The steps are read against StandValue 5 and StandValueOff 2. Toggle 0 and 3 are on just at 5,
  // so 4 and 1 switch off. Toggle 1 is on for the non-zero values. Toggle 2 is off at 2 and at 0
  // and on for 5, 7 and 9. With IgnoreRMO set, even the matching value leaves the state off.
  struct Case {
    int toggle;
    int ignore_rmo;
    std::vector<Step> steps;
  } const cases[] = {
      {0, 0, {{5, true}, {4, false}, {5, true}, {0, false}}},
      {3, 0, {{5, true}, {1, false}}},
      {1, 0, {{3, true}, {0, false}, {5, true}}},
      {2, 0, {{5, true}, {2, false}, {7, true}, {0, false}, {2, false}, {9, true}}},
      {0, 1, {{5, false}, {1, false}}},
      {1, 1, {{1, false}}},
  };
  for (const Case& c : cases) {
    _eib_control record = Record(1);
    record.Toggle = c.toggle;
    record.IgnoreRMO = c.ignore_rmo;
    record.StandValue = 5;
    record.StandValueOff = 2;
    // A one-bit type could not carry 5 or 2, so the slot and the telegrams below use a byte type
    // instead of the Write helper.
    SetUnit(record, 0, "Wert", 14, 1, 1, 1);  // one-byte counter
    TestControl* button = MakeControl(record);
    for (const Step& s : c.steps) {
      button->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 14, s.value));
      EXPECT_EQ(button->get_state(), s.state) << "toggle " << c.toggle << " value " << s.value;
    }
  }
}

TEST_F(VisuControlTelegram, ProgramStartOnRisingWrites) {
  TestControl* button = MakeButton(4, "/usr/bin/melder -t \"Alarm Keller\" &");
  // Two of the four writes are rising: the first 1, coming from the initial 0, and the last 1
  // after the 0. That makes two starts, and two screensaver resets for each give the 4 below.
  for (double v : {1, 1, 0, 1}) Write(button, v);
  const std::vector<std::string> melder{"/bin/sh", "-c", "/usr/bin/melder -t \"Alarm Keller\" &"};
  EXPECT_EQ(m_commands.Runs(), (std::vector<std::vector<std::string>>{melder, melder}));
  EXPECT_EQ(m_main.screensaver_resets, 4);  // reset and start_application each

  // A RESPONSE starts nothing but counts as the previous value.
  TestControl* other = MakeButton(4, "beep");
  Write(other, 1, CMD_RESPONSE);
  Write(other, 1);
  // Still the two runs of the first button: after the RESPONSE with 1, the written 1 is no rise.
  // The button has to go through 0 before it starts its command, which is then the third run.
  EXPECT_EQ(m_commands.Runs().size(), 2u);
  Write(other, 0);
  Write(other, 1);
  ASSERT_EQ(m_commands.Runs().size(), 3u);
  EXPECT_EQ(m_commands.Runs()[2], (std::vector<std::string>{"/bin/sh", "-c", "beep"}));
}

// The command is the installer's shell line, run as written and waited for
// like the shell: redirection, pipes, several commands and a trailing "&"
// (which lets a program keep running) all reach the shell.
TEST_F(VisuControlTelegram, ProgramStartHandsTheLineToTheShell) {
  for (const char* line : {"echo an > /tmp/zustand.txt", "dmesg | tail -n 5 >> log.txt",
                           "aplay gong.wav; logger \"Gong gespielt\"", "  xterm   &  ",
                           "echo \xe4\xf6\xfc > umlaut.txt"}) {
    SCOPED_TRACE(line);
    test_support::CommandRecorder commands;
    // Each line gets its own recorder, so Runs() holds that line alone. The recorder is local to
    // the pass and has to be replaced before the next write reaches it.
    SetSystemCommand(&commands);
    Write(MakeButton(4, line), 1);
    // The line arrives byte for byte: outer blanks are kept and the Latin-1 umlauts are not
    // converted.
    EXPECT_EQ(commands.Runs(), (std::vector<std::vector<std::string>>{{"/bin/sh", "-c", line}}));
    EXPECT_EQ(commands.Waits(), std::vector<bool>{true});
  }
  // Nothing to run: no shell.
  test_support::CommandRecorder commands;
  SetSystemCommand(&commands);
  Write(MakeButton(4, "   "), 1);
  EXPECT_TRUE(commands.Runs().empty());
  // Puts the fixture's recorder back before the local one goes out of scope.
  SetSystemCommand(&m_commands);
}

TEST_F(VisuControlTelegram, PageChangeOnRisingWrites) {
  // The page number is cut, not rounded: 3.7 opens page 3.
  TestControl* button = MakeButton(5, "", 3.7);
  Write(button, 1);
  EXPECT_EQ(m_main.pages, std::vector<int>{3});
  Write(button, 2);  // not rising
  Write(button, 0);
  m_main.visible_pages.insert(3);
  Write(button, 1);  // the page is shown already
  EXPECT_EQ(m_main.pages, std::vector<int>{3});

  // Page numbers below 0 or from 32 up change no page, so the list keeps its one entry from the
  // first button. The screensaver is reset all the same.
  for (double page : {-1.0, 32.0, 40.0}) {
    TestControl* out = MakeButton(5, "", page);
    const int resets = m_main.screensaver_resets;
    Write(out, 1);
    EXPECT_EQ(m_main.pages.size(), 1u) << page;
    EXPECT_EQ(m_main.screensaver_resets, resets + 1) << page;
  }
}

TEST_F(VisuControlTelegram, SoundPlaysAndStopsOnEdges) {
  TestControl* button = MakeButton(6, "gong.wav", -1);
  Write(button, 1);
  EXPECT_TRUE(button->get_state());
  Write(button, 1);  // already playing: nothing new
  Write(button, 0);
  EXPECT_FALSE(button->get_state());
  const std::string path = base_path("sounds/gong.wav").toStdString();
  EXPECT_EQ(m_sounds, (std::vector<std::string>{"create " + path + " -1", "play", "stop"}));
  // A stopped sound object is kept until the next start. That start stops it again, deletes it and
  // creates a new one, which explains the second "stop" in the list.
  Write(button, 1);  // the old sound goes, a new one plays
  EXPECT_EQ(m_sounds, (std::vector<std::string>{"create " + path + " -1", "play", "stop", "stop",
                                                "delete", "create " + path + " -1", "play"}));

  m_sounds.clear();
  // The name leads out of the sounds directory, so it is refused before a sound object is created.
  TestControl* refused = MakeButton(6, "../../etc/gong.wav", 1);
  Write(refused, 1);
  EXPECT_TRUE(m_sounds.empty());
  EXPECT_EQ(refused->m_sound, nullptr);
}

TEST_F(VisuControlTelegram, SoundRepetitions) {
  // Fractions are cut and the result is at least 1, so 0.5 gives 1 and 3.7 gives 3. The sign has
  // to be tested before cutting: -0.1 would otherwise become 0 and play once instead of endlessly.
  struct Case {
    double param;
    int loops;
  } const cases[] = {
      {0, 1}, {0.5, 1}, {1, 1}, {3.7, 3}, {-0.1, SOUND_ENDLESS}, {-5, SOUND_ENDLESS}};
  for (const Case& c : cases) EXPECT_EQ(SoundLoops(c.param), c.loops) << c.param;
}

// Tests check_password, which returns 1 when the function may run and 0 when it may not. The
// answer must be queued with Type before the call, because the keyboard dialog opens inside it.
// With nothing queued the dialog counts as cancelled.
class VisuControlPassword : public VisuTest {
 protected:
  TestControl* MakeProtected(const char* password, int toggle = 0) {
    _eib_control record = Record(1);
    record.Toggle = toggle;
    CopyText(record.Password, sizeof(record.Password), password);
    return MakeControl(record);
  }
  // Types text into the keyboard and confirms; notes the entry flag.
  void Type(const QString& text) {
    // Runs while the dialog is open, the one moment at which the entry flag and the echo mode can
    // be observed. Returning 1 confirms the entry.
    m_prompt.push_fn([this, text](QDialog* dlg) {
      flag_while_open = g_password_entry_open;
      auto* edit = dlg->findChild<QLineEdit*>();
      echo = edit->echoMode();
      edit->setText(text);
      return 1;
    });
  }
  bool flag_while_open = false;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
};

TEST_F(VisuControlPassword, RightPasswordOpensAGracePeriod) {
  TestControl* button = MakeProtected("GeHeim");
  // Differs from the stored "GeHeim" in case alone: upper and lower case are not told apart.
  Type("gEHEIM");
  EXPECT_EQ(button->check_password(), 0);  // the entry itself performs nothing
  EXPECT_TRUE(flag_while_open);
  EXPECT_FALSE(g_password_entry_open);
  EXPECT_EQ(echo, QLineEdit::Password);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Keyboard);
  EXPECT_EQ(m_prompt.asked()[0].text,
            QString::fromUtf8("Diese Funktion ist passortgeschützt!\nBitte geben Sie das "
                              "Passwort ein,\nbetätigen Sie dann die Funktion ein weiteres mal."));
  EXPECT_EQ(button->m_password_grace, PASSWORD_GRACE_TICKS);

  // Uses up part of the period, so that the full value after the next check proves a renewal and
  // not just an untouched counter.
  for (int i = 0; i < 100; ++i) button->on_timer();
  EXPECT_EQ(button->check_password(), 1);  // renews the period
  EXPECT_EQ(button->m_password_grace, PASSWORD_GRACE_TICKS);
  for (int i = 0; i < PASSWORD_GRACE_TICKS; ++i) button->on_timer();
  EXPECT_EQ(button->m_password_grace, 0);
  // One tick past the end: the counter stops at 0 and does not go negative.
  button->on_timer();
  EXPECT_EQ(button->m_password_grace, 0);
  EXPECT_EQ(button->check_password(), 0);  // asks again (cancelled)
  EXPECT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_FALSE(g_password_entry_open);
}

// An English panel asks for the password in English.
TEST_F(VisuControlPassword, ThePasswordQuestionIsInThePanelsLanguage) {
  const TestTranslator english([](const QString& text) { return QStringLiteral("EN ") + text; });
  TestControl* button = MakeProtected("geheim");
  Type("geheim");
  EXPECT_EQ(button->check_password(), 0);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  // "EN " appears once, at the very start, so the question goes to the translator as one string,
  // line breaks included. Splitting it would break the lookup.
  EXPECT_EQ(m_prompt.asked()[0].text,
            QString::fromUtf8("EN Diese Funktion ist passortgeschützt!\nBitte geben Sie das "
                              "Passwort ein,\nbetätigen Sie dann die Funktion ein weiteres mal."));
}

TEST_F(VisuControlPassword, WrongPasswordShowsANotice) {
  TestControl* button = MakeProtected("geheim");
  Type("falsch");
  EXPECT_EQ(button->check_password(), 0);
  // The keyboard comes first and the notice second. The wrong entry opens no grace period, so the
  // next check would ask again.
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
  EXPECT_EQ(
      m_prompt.asked()[1].text,
      QString::fromUtf8("Diese Funktion ist Passortgeschützt\nBitte geben Sie das Passwort ein."));
  EXPECT_EQ(g_msgbox_seconds, 60);
  EXPECT_EQ(button->m_password_grace, 0);
  EXPECT_FALSE(g_password_entry_open);
}

TEST_F(VisuControlPassword, NoQuestionWithoutPasswordOrInEditMode) {
  EXPECT_EQ(MakeProtected("")->check_password(), 1);
  g_config.EditMode = 1;
  EXPECT_EQ(MakeProtected("geheim")->check_password(), 1);
  EXPECT_TRUE(m_prompt.asked().empty());
}

// For a page button (toggle 5) the right password performs the click itself, so the user need not
// press twice.
TEST_F(VisuControlPassword, PageButtonClicksAtOnce) {
  TestControl* plain = MakeProtected("geheim", 5);
  Type("GEHEIM");
  EXPECT_EQ(plain->check_password(), 0);
  EXPECT_EQ(plain->clicks, 1);
  // A short period of 10 ticks is set for the click. This control's click does not check the
  // password, so the 10 remains.
  EXPECT_EQ(plain->m_password_grace, 10);

  // A click that checks the password itself finds the period running.
  TestControl* button = MakeProtected("geheim", 5);
  // Now the click calls check_password too. It finds the 10 ticks running, returns 1 without a
  // second keyboard and renews the period to the full length. The period must therefore be set
  // before the click.
  button->password_on_click = true;
  Type("geheim");
  EXPECT_EQ(button->check_password(), 0);
  EXPECT_EQ(button->clicks, 1);
  EXPECT_EQ(button->m_password_grace, PASSWORD_GRACE_TICKS);
}

}  // namespace

namespace {

// Values that arrive while a control is hidden leave its caption and its
// tooltip right when it is shown: the tooltip follows the first slot taking
// the type of another and the tooltip setting, whatever values came.
TEST_F(VisuControlTelegram, HiddenControlShowsTheRightCaptionAndTooltip) {
  _eib_control record = Record(0);
  CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), "%.1f");
  SetUnit(record, 0, "Anzeige", 0, 0, 0, 0);  // named, no type yet: left out
  SetUnit(record, 1, "Temperatur", 5, 1, 1, 2);
  TestControl* label = MakeControl(record);
  label->hide();
  const QString before = label->toolTip();
  ASSERT_EQ(before, CQFrame_Eib_Control::get_info_text(label->m_eib_control));

  // The passes build on each other: the first gives slot one its type, the third empties the
  // tooltip and the fourth must bring it back, though no type changes any more.
  const struct {
    int show_tooltips;
    double value;
    const char* caption;
  } cases[] = {
      {1, 21.5, "21.5"},  // the first slot takes EIS 5: the tooltip names it
      {1, 22.0, "22.0"},
      {0, 22.5, "22.5"},  // tooltips switched off meanwhile
      {1, 23.0, "23.0"},  // and on again
  };
  for (const auto& c : cases) {
    g_config.ShowTooltips = c.show_tooltips;
    // The value arrives while the label is hidden, and show() must then present the current
    // caption and tooltip.
    ASSERT_EQ(label->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 2, 5, c.value)), 1);
    label->show();
    EXPECT_EQ(label->m_caption_off, QString(c.caption));
    // Worked out after the telegram, since the telegram may have changed the record the text is
    // made from.
    const QString expected =
        c.show_tooltips ? CQFrame_Eib_Control::get_info_text(label->m_eib_control) : QString();
    EXPECT_EQ(label->toolTip(), expected) << c.value;
    // Hides the label again so that the next value also meets a hidden control.
    label->hide();
  }
  EXPECT_EQ(label->m_eib_control.EibUnit[0].Eis_Typ, 5);
  g_config.ShowTooltips = 1;
  // Makes sure that the taken-over type really changes the info text. If it did not, the
  // comparisons in the loop would also pass with a tooltip that is never refreshed.
  EXPECT_NE(CQFrame_Eib_Control::get_info_text(label->m_eib_control), before);
}

}  // namespace
