// The button control: actions 0 to 6, toggle memory, remote click, the
// edit-mode chooser and the image-map lines.
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextStream>
#include <cmath>
#include <limits>

#include "controls/control_button.h"
#include "controls/control_menu_dialog.h"
#include "controls_test_support.h"
#include "shell/base/keyboard.h"
#include "shell/base/panel_globals.h"
#include "panel/test_translator.h"

namespace {

// Runs the button control through its actions in run mode and its previews and choosers in edit
// mode. ButtonRecord puts the action and its two values into a record, Button makes the widget,
// and clicks, telegrams or remote clicks then leave their traces in the fixture's recorders for
// sent values, pages, timer screens, sounds and dialogs. These recorders last for a whole test, so
// loops clear them where a case needs a fresh list. Edit mode is set before the widget is made,
// and dialog answers are queued before the call that opens the dialog.
class PanelControlButton : public ControlTest {
 protected:
  // The action goes into Toggle, the value for on into StandValue and the one for off into
  // StandValueOff. The data point sits in slot 0 at address 1/2/3, which the expected Sent entries
  // repeat.
  _eib_control ButtonRecord(int action, double on = 1, double off = 0, uint8_t eis = 1) {
    _eib_control c = Record(1);
    c.Toggle = action;
    c.StandValue = on;
    c.StandValueOff = off;
    SetUnit(c, 0, "light", eis, 1, 2, 3);
    return c;
  }
  CQFrame_Eib_Control_Button* Button(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Button>(c);
  }
};

// The light during the press is only local: the release takes it away again although the value 1
// was just sent. It comes back when the data point reports that value.
TEST_F(PanelControlButton, Action0LightsOnPressSendsOnReleaseAndFollowsFeedback) {
  auto* button = Button(ButtonRecord(0));
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_TRUE(button->get_state());
  EXPECT_TRUE(m_sent.empty()) << "action 0 sends on release only";
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_FALSE(button->get_state());
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 1)}));
  EXPECT_EQ(button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1)), 1);
  EXPECT_TRUE(button->get_state()) << "the feedback telegram switches it on";
}

// A 4-byte float data point echoes 0.3 as 0.30000001: the feedback of the
// button's own value still lights it, for the on and the off value.
TEST_F(PanelControlButton, FeedbackOfAFourByteFloatDataPointMatchesTheButtonsValues) {
  // Both actions are tried because they treat a foreign value differently. 0.31 is close to 0.3
  // but must not count as equal: action 0 stays dark, while action 2 lights since the value is not
  // 0. The 22.7 before it has switched the button off, so that light is a real change.
  for (int action : {0, 2}) {
    auto* button = Button(ButtonRecord(action, 0.3, 22.7, EIS_FLOAT4));
    button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT4, 0.3));
    EXPECT_TRUE(button->get_state()) << action;
    button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT4, 22.7));
    EXPECT_FALSE(button->get_state()) << action;
    button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT4, 0.31));
    EXPECT_EQ(button->get_state(), action == 2) << "another value: on when not 0 for action 2";
  }
}

// A stored 0 makes the click send 1, a stored 1 makes it send 0. The shown state is the one the
// telegram set, not the value just sent, so the button waits for the next feedback before it
// changes its look.
TEST_F(PanelControlButton, Action1SendsTheInverseOfTheStoredValue) {
  struct Case {
    double stored;
    double sent;
    bool state;
  };
  for (const Case& k : {Case{0, 1, false}, Case{1, 0, true}}) {
    m_sent.clear();
    auto* button = Button(ButtonRecord(1));
    button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, k.stored));
    button->clicked();
    EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, k.sent)})) << k.stored;
    EXPECT_EQ(button->get_state(), k.state);
  }
}

// The on value is 20 and the off value 5. After the first click sent 20, the telegram reports 5; a
// button that followed it would send 20 again, but its own memory makes the second click send 5
// and the third 20. The memory therefore ends as on.
TEST_F(PanelControlButton, Action2AlternatesFromStandValueWhateverTheDataPointSays) {
  auto* button = Button(ButtonRecord(2, 20, 5, 5));
  button->clicked();
  button->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 5));  // someone else switched it off
  button->clicked();
  button->clicked();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 5, 20), Sent(1, 2, 3, 5, 5),
                                            Sent(1, 2, 3, 5, 20)}));
  EXPECT_TRUE(button->m_toggle_on);
}

TEST_F(PanelControlButton, Action3PressSendsOnReleaseSendsOffInSinglePrecision) {
  auto* button = Button(ButtonRecord(3, 0.7, 0.1, 9));
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_TRUE(button->get_state());
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_FALSE(button->get_state());
  // The off value is expected as the float nearest to 0.1, widened back to double, about
  // 0.10000000149, whereas the on value is expected as the double 0.7.
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 0.7),
                                            Sent(1, 2, 3, 9, static_cast<double>(0.1f))}));
}

TEST_F(PanelControlButton, NothingIsEverWrittenWithoutAWriteAddress) {
  for (int action : {0, 1, 2, 3}) {
    _eib_control c = ButtonRecord(action);
    // Clears the three bytes of the write address only; the data point keeps its EIS type and
    // name. The button must then stay dark after the click as well, not just silent.
    std::memset(c.EibUnit[0].Addr_Write, 0, 3);
    auto* button = Button(c);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->get_state()) << action;
  }
  EXPECT_TRUE(m_sent.empty());
}

// Param_Float[0] holds the page and Param_Float[1] the time program channel, both as floating
// point numbers. The fraction is cut, so 3.9 opens page 3. NaN, 1e300 and 1e12 fit no int, and
// converting them would be undefined in C++, so they have to be turned away before the conversion.
TEST_F(PanelControlButton, PageActionSwitchesPagesAndOpensTimeProgramChannels) {
  struct Case {
    double page;
    double channel;
    std::vector<int> pages;
    std::vector<int> timers;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {3.9, 0, {3}, {}},   {252, 19, {}, {19}},  // program index 2, channel tab 3
      {255, 0, {255}, {}}, {nan, 0, {}, {}},    {1e300, 0, {}, {}},
      {-3, 0, {}, {}},     {40, 0, {}, {}},  // beyond MaxDlg, not a special screen
      {252, 1e12, {}, {}},
  };
  // Both lists start empty for each case, because the expected vectors hold the result of one
  // click only.
  for (const Case& k : cases) {
    m_main.pages.clear();
    m_timer_screens.clear();
    _eib_control c = ButtonRecord(5);
    c.Param_Float[0] = k.page;
    c.Param_Float[1] = k.channel;
    auto* button = Button(c);
    button->clicked();
    // Page 252 never reaches the main window as a page: it opens a timer screen instead, or
    // nothing if the channel is out of range. 255 does arrive as a page.
    EXPECT_EQ(m_main.pages, k.pages) << k.page;
    EXPECT_EQ(m_timer_screens, k.timers) << k.page;
    if (!k.timers.empty()) {
      EXPECT_EQ(m_timer_callers.back(), button) << "the caller opens it whoever is logged on";
    }
  }
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlButton, ProgramAndSoundActionsRunOncePerClickWithOrWithoutDataPoint) {
  for (bool with_unit : {false, true}) {
    // Lives for one pass of the loop only, so the fixture's own recorder has to be put back before
    // the pass ends; otherwise the global command pointer would outlast its object.
    test_support::CommandRecorder commands;
    SetSystemCommand(&commands);
    m_sounds.clear();
    _eib_control start = ButtonRecord(4);
    CopyText(start.Param_Str[0], sizeof(start.Param_Str[0]), "xterm -e top");
    _eib_control sound = ButtonRecord(6);
    CopyText(sound.Param_Str[0], sizeof(sound.Param_Str[0]), "gong.wav");
    if (!with_unit) {
      start.EibUnit[0] = _eib_unit();
      sound.EibUnit[0] = _eib_unit();
    }
    Button(start)->clicked();
    auto* player = Button(sound);
    player->clicked();
    player->clicked();
    // The command line reaches the shell as one argument, and the shell splits it into words. The
    // single entry also shows that the sound button starts no program.
    EXPECT_EQ(commands.Runs(),
              (std::vector<std::vector<std::string>>{{"/bin/sh", "-c", "xterm -e top"}}));
    SetSystemCommand(&m_commands);
    const std::string create = "create " + base_path("sounds/gong.wav").toStdString() + " 1";
    // The second click stops and deletes the first sound before it creates the next, so two sounds
    // of one button never overlap.
    EXPECT_EQ(m_sounds,
              (std::vector<std::string>{create, "play", "stop", "delete", create, "play"}));
  }
  EXPECT_TRUE(m_sent.empty());
}

// The name is refused as a whole: it is not shortened to alarm.wav and played from the sounds
// folder.
TEST_F(PanelControlButton, SoundWithAPathPartIsRefused) {
  _eib_control c = ButtonRecord(6);
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "../../etc/alarm.wav");
  Button(c)->clicked();
  EXPECT_TRUE(m_sounds.empty());
}

// The return value tells whether the id belongs to this button, not whether something was sent:
// the locked button also answers 1, yet the list stays at the one value of the open button.
TEST_F(PanelControlButton, RemoteClickClicksOnlyWithoutPassword) {
  auto* open = Button(ButtonRecord(0));
  EXPECT_EQ(open->remote_click(open->m_id + 1000), 0);
  EXPECT_EQ(open->remote_click(open->m_id), 1);
  EXPECT_EQ(m_sent.size(), 1u);
  _eib_control guarded = ButtonRecord(0);
  CopyText(guarded.Password, sizeof(guarded.Password), "geheim");
  auto* locked = Button(guarded);
  EXPECT_EQ(locked->remote_click(locked->m_id), 1);
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_TRUE(m_prompt.asked().empty()) << "no password keyboard either";
}

TEST_F(PanelControlButton, PasswordGuardsTheClickUntilEntered) {
  _eib_control c = ButtonRecord(0);
  CopyText(c.Password, sizeof(c.Password), "Geheim");
  auto* button = Button(c);
  m_prompt.push(0);  // cancelled
  button->clicked();
  EXPECT_TRUE(m_sent.empty());
  // Upper and lower case do not matter in the entry; the stored password is "Geheim".
  m_prompt.push_text("GEHEIM");
  button->clicked();
  EXPECT_TRUE(m_sent.empty()) << "the right entry only opens the grace period";
  button->clicked();
  EXPECT_EQ(m_sent.size(), 1u);
}

TEST_F(PanelControlButton, EditModeClickOnlyPreviewsTheOtherLook) {
  g_config.EditMode = 1;
  auto* button = Button(ButtonRecord(0));
  button->clicked();
  EXPECT_TRUE(button->get_state());
  button->clicked();
  EXPECT_FALSE(button->get_state());
  EXPECT_TRUE(m_sent.empty());
}

// In edit mode only a plain click on the selected button previews the other
// look: a drag moves the button, a click on a button not selected yet or a
// Ctrl or Shift click selects it, and none of them toggles it.
TEST_F(PanelControlButton, EditModeDragOrSelectionClickKeepsTheShownState) {
  g_config.EditMode = 1;
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const struct {
    const char* what;
    Qt::KeyboardModifiers mods;
    QPoint to;  // where the button is let go, from (10, 10)
    bool toggles;
    // The rows that leave this out start selected; only the last one sets it to false.
    bool selected = true;  // before the press
  } cases[] = {
      {"click", none, QPoint(10, 10), true},
      {"drag", none, QPoint(40, 25), false},
      {"short drag", none, QPoint(12, 10), false},
      {"Ctrl click", Qt::ControlModifier, QPoint(10, 10), false},
      {"Shift click", Qt::ShiftModifier, QPoint(10, 10), false},
      {"Ctrl Shift click", Qt::ControlModifier | Qt::ShiftModifier, QPoint(10, 10), false},
      {"click that selects", none, QPoint(10, 10), false, false},
  };
  // Builds the events by hand so that each step states the button that caused it and those still
  // held. A move has no causing button, and a release no longer lists the left button as held.
  auto send = [](QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                 Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, mods);
    QApplication::sendEvent(w, &event);
  };
  for (const auto& k : cases) {
    auto* button = Button(ButtonRecord(0));
    button->set_selected(k.selected);
    const QPoint from(10, 10);
    const QPoint at = button->pos();
    send(button, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, k.mods);
    if (k.to != from) {
      send(button, QEvent::MouseMove, k.to, Qt::NoButton, Qt::LeftButton, k.mods);
      // The button follows the pointer from where it was gripped: from (10, 10) to (40, 25) moves
      // it by (30, 15). The short drag of two pixels moves it too, so there is no minimum
      // distance, and it already rules out the preview.
      EXPECT_EQ(button->pos(), at + k.to - from) << k.what;
    }
    send(button, QEvent::MouseButtonRelease, k.to, Qt::LeftButton, Qt::NoButton, k.mods);
    EXPECT_EQ(button->get_state(), k.toggles) << k.what;
    delete button;
  }
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlButton, ChooserFollowsTheActionInEditModeOnly) {
  auto* run = Button(ButtonRecord(5));
  EXPECT_EQ(run->m_action_button, nullptr);
  g_config.EditMode = 1;
  auto* button = Button(ButtonRecord(5));
  ASSERT_NE(button->m_action_button, nullptr);
  EXPECT_EQ(button->m_action_button->text(), "Seite...");
  EXPECT_TRUE(button->m_action_button->isVisible());
  const struct {
    int action;
    const char* text;
    // The order of the rows matters: action 0 has no chooser and only hides it, so the text of the
    // action 4 row before it remains.
    bool visible;
  } cases[] = {{4, "Anwendung...", true}, {0, "Anwendung...", false}, {6, "Klang...", true}};
  for (const auto& k : cases) {
    button->m_eib_control.Toggle = k.action;
    button->update_action_button();
    EXPECT_EQ(button->m_action_button->text(), k.text);
    EXPECT_EQ(button->m_action_button->isVisible(), k.visible) << k.action;
  }
  // The chooser speaks the panel's language.
  TestTranslator english([](const QString& source) {
    return source == QStringLiteral("Seite...") ? QStringLiteral("Page...") : QString();
  });
  button->m_eib_control.Toggle = 5;
  button->update_action_button();
  EXPECT_EQ(button->m_action_button->text(), "Page...");
}

TEST_F(PanelControlButton, PageChooserStoresTimeProgramChannelsAndPages) {
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  // The timer table is global, so the caption is emptied again at the end for the tests that
  // follow.
  CopyText(g_timers[2].Caption, sizeof(g_timers[2].Caption), "Heizung");
  auto* button = Button(ButtonRecord(5));
  QStringList clock_texts;
  m_prompt.push_fn([&clock_texts](QDialog* dlg) {
    auto* menu = static_cast<CControl_Menu_Dialog*>(dlg);
    for (QAction* a : menu->menu()->actions()) {
      if (a->menu() && a->text() == "Uhren...") {
        // The third entry is program index 2; the menu counts from one, hence "3-Heizung".
        clock_texts.push_back(a->menu()->actions().value(2)->text());
      }
    }
    // The menu number is 2000 plus the channel, and a program takes eight channels: 2 * 8 + 0 = 16
    // gives 2016. It is stored as page 252 with channel 16.
    return menu->choose(2016) ? 1 : 0;  // third program, first channel
  });
  QTest::mouseClick(button->m_action_button, Qt::LeftButton);
  EXPECT_EQ(clock_texts, QStringList{"3-Heizung"});
  EXPECT_EQ(button->m_eib_control.Param_Float[0], 252);
  EXPECT_EQ(button->m_eib_control.Param_Float[1], 16);
  EXPECT_EQ(editor.widget_updates, 1);

  m_prompt.push_fn(
      [](QDialog* dlg) { return static_cast<CControl_Menu_Dialog*>(dlg)->choose(251); });
  button->slot_button_option();
  EXPECT_EQ(button->m_eib_control.Param_Float[0], 251);
  EXPECT_EQ(button->m_eib_control.Param_Float[1], 16) << "a plain page leaves the channel";

  m_prompt.push(0);  // menu closed without a choice
  button->slot_button_option();
  EXPECT_EQ(button->m_eib_control.Param_Float[0], 251);
  // Two choices were made, so the editor was told twice; closing the menu without a choice does
  // not count as a change.
  EXPECT_EQ(editor.widget_updates, 2);
  CopyText(g_timers[2].Caption, sizeof(g_timers[2].Caption), "");
}

// An English panel's page chooser names the special screens, the further
// pages and the clocks in English.
TEST_F(PanelControlButton, PageChooserSpeaksThePanelsLanguage) {
  g_config.EditMode = 1;
  // Marks each text that passes through the translator, so one that bypasses it would show up
  // without "EN". The page numbers stand in front of the mark because they are added outside the
  // translated text.
  TestTranslator english([](const QString& source) { return "EN " + source; });
  auto* button = Button(ButtonRecord(5));
  EXPECT_EQ(ChooserMenuTexts(button->m_action_button),
            "EN Weitere... | 249 - EN Logiken | 250 - EN System | 251 - EN Logger | EN Uhren... | "
            "253 - EN Szenen | 254 - EN Benutzer | 255 - EN Beenden | 245 - EN Reinigen");
}

TEST_F(PanelControlButton, SoundChooserListsWaveFilesInAnyCaseSortedAndPlaysTheChoice) {
  g_config.EditMode = 1;
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("sounds"));
  for (const char* name : {"gong.wav", "Alarm.WAV", "notes.txt", "b.Wav"}) {
    QFile file(base_path(QString("sounds/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  auto* button = Button(ButtonRecord(6));
  QStringList listed;
  m_prompt.push_fn([&listed](QDialog* dlg) {
    auto* menu = static_cast<CControl_Menu_Dialog*>(dlg);
    for (QAction* a : menu->menu()->actions()) listed << a->text();
    // The number is the position in the sorted list, so 0 picks Alarm.WAV although gong.wav was
    // created first; notes.txt gets no number.
    return menu->choose(0) ? 1 : 0;
  });
  button->slot_button_option();
  EXPECT_EQ(listed, (QStringList{"Alarm.WAV", "b.Wav", "gong.wav"}));
  EXPECT_STREQ(button->m_eib_control.Param_Str[0], "Alarm.WAV");
  // Stops the test here if no sound was made, as back() on an empty vector is undefined.
  ASSERT_FALSE(m_sounds.empty());
  EXPECT_EQ(m_sounds.back(), "play") << "the choice is previewed";
}

TEST_F(PanelControlButton, CommandChooserUsesTheKeyboardAndKeeps64Characters) {
  g_config.EditMode = 1;
  _eib_control c = ButtonRecord(4);
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "old");
  auto* button = Button(c);
  m_prompt.push(0);
  button->slot_button_option();
  EXPECT_STREQ(button->m_eib_control.Param_Str[0], "old") << "cancel changes nothing";
  const QString long_text(100, QLatin1Char('x'));
  m_prompt.push_fn([&long_text](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    // The keyboard opens with the stored command, which also shows that the cancelled entry before
    // left it alone.
    EXPECT_EQ(keyboard->m_edit->text(), "old");
    keyboard->m_edit->setText(long_text);
    keyboard->accept();
    return 1;
  });
  button->slot_button_option();
  // Longer than the 64 characters kept: refused and said, never cut.
  EXPECT_STREQ(button->m_eib_control.Param_Str[0], "old");
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith(
      QString::fromUtf8("Eingabe zu lang (höchstens 64 Zeichen)")))
      << m_prompt.asked().back().text.toStdString();
  // Exactly 64 characters are still accepted, so the limit itself belongs to the allowed range.
  const QString longest(64, QLatin1Char('y'));
  m_prompt.push_fn([&longest](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->setText(longest);
    keyboard->accept();
    return 1;
  });
  button->slot_button_option();
  EXPECT_EQ(std::string(button->m_eib_control.Param_Str[0]), std::string(64, 'y'));
}

TEST_F(PanelControlButton, ImageMapLinesUseTheMainWindowCoordinates) {
  g_config.ShowTooltips = 1;
  auto* button = Button(ButtonRecord(0));
  QString text;
  QTextStream stream(&text);
  button->write_html_area(stream);
  stream.flush();
  const QStringList lines = text.split("\r\n");
  // Three parts mean two line breaks in the output. The check must stop the test, since the lines
  // are read by index below.
  ASSERT_EQ(lines.size(), 3);
  // The numbers are left, top, right and bottom, so this area is 100 wide and 50 high.
  EXPECT_EQ(lines[0], "<area shape=\"rect\" coords=\"10,60,110,110\"");
  EXPECT_TRUE(lines[1].startsWith(
      QString("href=control_%1.cgi alt=Button title=Typ:_Button_").arg(button->m_id)))
      << lines[1].toStdString();
  const QString title = lines[1].mid(lines[1].indexOf("title="));
  // The title is written without quotes, so a blank or line break would end the attribute early;
  // that is why its words are joined by underscores.
  EXPECT_FALSE(title.contains(' ') || title.contains('\n')) << title.toStdString();
  EXPECT_TRUE(title.endsWith('>'));
}

}  // namespace
