// The time-switch remote panel (type 17): one channel of the panel's time
// programs, saved and transferred two seconds after the last change, and
// following the file when the daemon sends it.
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <functional>

#include "clock.h"
#include "controls/control_timer_fernv.h"
#include "panel/arriving_file_question.h"
#include "panel/other_panel_timers.h"
#include "controls_test_support.h"
#include "ini_file.h"
#include "link_path.h"
#include "msg_ids.h"
#include "shell/base/keyboard.h"
#include "shell/base/panel_globals.h"
#include "test_support/wait.h"
#include "visu/new_control_defaults.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

class PanelTimerFernv : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    m_clock.set_weekday_time(1, 7, 0, 30);  // Monday 07:00:30
    SetClock(&m_clock);
    WriteTimers(
        "[Timer_0]\nUseIt=1\nCaption=Haus\n\n"
        "[Timer_2]\nUseIt=1\nCaption=Heizung\nCaption_On_Off_1=Flur\nTime_On_1=07:00:00\n"
        "Time_Off_1=07:00:00\nUse_Off_Value_1=0\nOn_Off_Enable_1=1\nWeekDays_1=2\n"
        "Caption_On_Off_3=Bad\nTime_On_3=06:30:00\nTime_Off_3=22:15:00\nUse_Off_Value_3=1\n\n"
        "[Timer_5]\nUseIt=1\nUseYearTimer=1\nCaption_On_Off_0=Garten\nWeekDays_0=3\n\n");
  }
  void TearDown() override {
    SetClock(nullptr);
    for (_timer& t : g_timers) t = _timer();
    ControlTest::TearDown();
  }
  void WriteTimers(const QByteArray& text) {
    QFile file(m_dir.path() + "/config_default/" + TIMERS_FILE_NAME);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_EQ(g_config.ReadTimersFile(), 1);
    for (int n = 0; n < TIMER_COUNT; ++n) {
      g_timers[n] = _timer();
      g_config.ReadTimer(n, g_timers[n]);
    }
  }
  QString FileKey(const char* section, const char* key) {
    CIniFile ini;
    ini.Read(QFile::encodeName(m_dir.path()).toStdString() + "/config_default/", TIMERS_FILE_NAME);
    return QString::fromStdString(ini.GetString(section, key, "?"));
  }
  CQFrame_Eib_Control_Timer_Fernv* Switch(int program, int channel, int goto_page = 0) {
    _eib_control c = Record(17, 10, 20, 300, 200);
    c.Param_Float[0] = program;
    c.Param_Float[1] = channel;
    c.Param_Float[2] = goto_page;
    c.Bg_Color_On = 0x00FF00;
    return Make<CQFrame_Eib_Control_Timer_Fernv>(c);
  }
  static std::string Payload62(const char* name) {
    std::string payload(FILE_HEADER_SIZE, '\0');
    std::memcpy(&payload[0], "config_default/", 15);
    std::memcpy(&payload[FILE_FIELD_SIZE], name, std::strlen(name));
    return payload + "x";
  }

  // Another panel saves the timers file with change; the daemon sends it
  // here.
  void OtherPanelSaves(const std::function<void(TimerTable&)>& change) {
    ASSERT_TRUE(OtherPanelSavesTimers(change));
    const std::string timers_file = Payload62(TIMERS_FILE_NAME);
    m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(timers_file.size()), timers_file.data());
  }
  // The page tick runs until the change's save is due.
  void TickToTheSave(CQFrame_Eib_Control_Timer_Fernv* sw) {
    for (int i = 0; i < CQFrame_Eib_Control_Timer_Fernv::SAVE_TICKS; ++i) sw->on_timer();
  }

  CManualClock m_clock;
  std::vector<std::string>& m_transfers = m_page_main.files;
};

TEST_F(PanelTimerFernv, StepsWithinTwoSecondsGiveOneWriteAndOneTransfer) {
  auto* sw = Switch(2, 3);
  EXPECT_EQ(sw->m_spin_on_h->value(), 6);
  EXPECT_EQ(sw->m_spin_off_m->value(), 15);
  sw->m_button_on_0_plus->click();
  for (int i = 0; i < 15; ++i) sw->on_timer();
  sw->m_button_off_1_plus->click();
  sw->m_button_off_1_plus->click();
  for (int i = 0; i < 19; ++i) sw->on_timer();
  EXPECT_TRUE(m_transfers.empty()) << "2 s after the last change, not before";
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "06:30:00");
  sw->on_timer();
  EXPECT_EQ(m_transfers, (std::vector<std::string>{TIMERS_FILE_NAME}));
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "07:30:00");
  EXPECT_EQ(FileKey("Timer_2", "Time_Off_3"), "22:17:00");
  for (int i = 0; i < 40; ++i) sw->on_timer();
  EXPECT_EQ(m_transfers.size(), 1u);
  // No wrap at the ends of a field.
  sw->m_spin_on_h->setValue(23);
  sw->m_button_on_0_plus->click();
  EXPECT_EQ(g_timers[2].Time_On[3].hour, 23);
}

// A change whose 2 s wait has not run out when the control goes (its page
// file reloaded, the panel closed) is saved and sent then, not lost.
TEST_F(PanelTimerFernv, AChangeIsSavedWhenTheControlGoesWithinItsWait) {
  auto* sw = Switch(2, 3);
  sw->m_button_on_0_plus->click();
  sw->on_timer();
  EXPECT_TRUE(m_transfers.empty());
  delete sw;
  EXPECT_EQ(m_transfers, (std::vector<std::string>{TIMERS_FILE_NAME}));
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "07:30:00");
  // Nothing pending: nothing written when it goes.
  auto* idle = Switch(2, 3);
  delete idle;
  EXPECT_EQ(m_transfers.size(), 1u);
}

TEST_F(PanelTimerFernv, WithoutOffValueTheOffTimeFollowsTheOnTime) {
  auto* sw = Switch(2, 1);
  EXPECT_TRUE(sw->m_spin_off_h->isHidden());
  EXPECT_TRUE(sw->m_label_off->isHidden());
  sw->m_button_on_1_minus->click();
  EXPECT_EQ(g_timers[2].Time_On[1].minute, 0) << "no wrap below 0";
  sw->m_button_on_1_plus->click();
  sw->m_button_on_0_minus->click();
  EXPECT_EQ(g_timers[2].Time_On[1].hour, 6);
  EXPECT_EQ(g_timers[2].Time_On[1].minute, 1);
  EXPECT_EQ(g_timers[2].Time_Off[1].hour, 6);
  EXPECT_EQ(g_timers[2].Time_Off[1].minute, 1);
  sw->m_spin_on_h->setValue(0);
  sw->m_button_on_0_minus->click();
  EXPECT_EQ(g_timers[2].Time_On[1].hour, 0);
}

TEST_F(PanelTimerFernv, WeekdaysActiveFlagAndYearCalendar) {
  auto* sw = Switch(2, 1);
  EXPECT_FALSE(sw->m_button_day[1]->icon().isNull()) << "Monday set";
  EXPECT_TRUE(sw->m_button_day[0]->icon().isNull());
  sw->m_button_day[0]->click();
  EXPECT_EQ(g_timers[2].WeekDays[1], 3);
  EXPECT_FALSE(sw->m_button_day[0]->icon().isNull());
  EXPECT_EQ(sw->m_button_typ->text(), "Uhr aktivieren (Uhr ist aktiv)");
  sw->m_button_typ->click();
  EXPECT_EQ(g_timers[2].On_Off_Enable[1], 0);
  EXPECT_EQ(sw->m_button_typ->text(), "Uhr aktivieren (Uhr ist nicht aktiv)");
  for (int i = 0; i < 20; ++i) sw->on_timer();
  EXPECT_EQ(FileKey("Timer_2", "WeekDays_1"), "3");
  EXPECT_EQ(FileKey("Timer_2", "On_Off_Enable_1"), "0");

  auto* year = Switch(5, 0);
  for (QWidget* day : year->m_button_day) EXPECT_TRUE(day->isHidden());
  year->m_button_on_0_plus->click();
  EXPECT_EQ(g_timers[5].WeekDays[0], 255);
  // Out-of-range numbers show program 0, channel 0.
  auto* wrong = Switch(32, 8);
  EXPECT_EQ(wrong->m_timer, 0u);
  EXPECT_EQ(wrong->m_channel, 0u);
}

// A Password on the switch guards its keys as it guards every other control
// that writes: a press asks for it and neither changes, saves nor opens
// anything; the press that takes the password does nothing more.
TEST_F(PanelTimerFernv, APasswordGuardsTheKeys) {
  _eib_control c = Record(17, 10, 20, 300, 200);
  c.Param_Float[0] = 2;
  c.Param_Float[1] = 1;
  c.Param_Float[2] = 1;
  CopyText(c.Password, sizeof(c.Password), "Pin");
  auto* sw = Make<CQFrame_Eib_Control_Timer_Fernv>(c);
  QPushButton* const keys[] = {sw->m_button_on_0_plus, sw->m_button_off_1_minus,
                               sw->m_button_day[0], sw->m_button_typ, sw->m_button_title};
  for (QPushButton* key : keys) {
    m_prompt.push_text(QStringLiteral("falsch"));
    QTest::mouseClick(key, Qt::LeftButton);
  }
  EXPECT_EQ(g_timers[2].Time_On[1].hour, 7);
  EXPECT_EQ(g_timers[2].WeekDays[1], 2);
  EXPECT_EQ(g_timers[2].On_Off_Enable[1], 1);
  EXPECT_TRUE(m_timer_screens.empty());
  for (int i = 0; i < 40; ++i) sw->on_timer();
  EXPECT_TRUE(m_transfers.empty());

  m_prompt.push_text(QStringLiteral("pin"));
  QTest::mouseClick(sw->m_button_on_0_plus, Qt::LeftButton);
  EXPECT_EQ(g_timers[2].Time_On[1].hour, 7) << "the press that takes the password";
  QTest::mouseClick(sw->m_button_on_0_plus, Qt::LeftButton);
  EXPECT_EQ(g_timers[2].Time_On[1].hour, 8);
  QTest::mouseClick(sw->m_button_day[0], Qt::LeftButton);
  EXPECT_EQ(g_timers[2].WeekDays[1], 3);
}

// The title refreshes every two seconds by a timer of its own while the
// control is shown, and at once when it is shown; the page tick has
// nothing to do for it (it rests), and hidden the refresh stops.
TEST_F(PanelTimerFernv, TitleShowsTheOnStateWithinTwoSeconds) {
  const auto wait = [](const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 2 * test_support::kWaitMs);
  };
  m_prompt.set_time_divisor(20);  // the two seconds take 100 ms
  auto* sw = Switch(2, 1);
  EXPECT_EQ(sw->m_button_title->text(), "Flur (Uhr hat eingeschaltet)");
  EXPECT_EQ(sw->m_button_title->styleSheet(), "background: rgb(0, 255, 0); color: rgb(0, 0, 0); ");
  EXPECT_TRUE(sw->display_running());
  EXPECT_FALSE(sw->tick_needed()) << "nothing for the page tick";
  m_clock.set_weekday_time(1, 7, 2, 0);
  for (int i = 0; i < 40; ++i) sw->on_timer();
  EXPECT_EQ(sw->m_button_title->text(), "Flur (Uhr hat eingeschaltet)")
      << "the title waits for its own refresh";
  ASSERT_TRUE(wait([&] { return sw->m_button_title->text() == "Flur"; }));

  m_canvas.hide();
  ASSERT_TRUE(wait([&] { return !sw->display_running(); })) << "stops while hidden";
  // The next Monday at 07:00:30: the one-minute channel is on again.
  m_clock.advance_ms((7 * 24 * 3600 - 90) * 1000LL);
  EXPECT_EQ(sw->m_button_title->text(), "Flur");
  m_canvas.show();
  EXPECT_EQ(sw->m_button_title->text(), "Flur (Uhr hat eingeschaltet)") << "at once when shown";
  EXPECT_TRUE(sw->display_running());
}

// A step wakes the page tick for the save two seconds later; a held key
// keeps it awake until it is let go; then the switch rests again.
TEST_F(PanelTimerFernv, ThePageTickReachesTheSwitchOnlyForASaveOrAHeldKey) {
  auto* sw = Switch(2, 1);
  EXPECT_FALSE(sw->tick_needed());
  sw->m_button_on_1_plus->click();
  EXPECT_TRUE(sw->tick_needed()) << "the save waits";
  for (int i = 0; i < CQFrame_Eib_Control_Timer_Fernv::SAVE_TICKS; ++i) sw->on_timer();
  EXPECT_EQ(m_transfers.size(), 1u);
  EXPECT_FALSE(sw->tick_needed());
  sw->slot_step_pressed();
  EXPECT_TRUE(sw->tick_needed()) << "a held key repeats";
  sw->slot_step_released();
  EXPECT_FALSE(sw->tick_needed());
}

// A channel that is off shows the record's off colours on its title from
// the start: the title already reads the caption, so the colours must not
// wait for a change of its text.
TEST_F(PanelTimerFernv, TitleOfAChannelThatIsOffShowsTheOffColoursAtOnce) {
  _eib_control c = Record(17, 10, 20, 300, 200);
  c.Param_Float[0] = 2;
  c.Param_Float[1] = 3;
  c.Bg_Color_Off = 0x3060C0;
  c.Font_Color_Off = 0xFFFF00;
  auto* sw = Make<CQFrame_Eib_Control_Timer_Fernv>(c);
  const QString off = "background: rgb(48, 96, 192); color: rgb(255, 255, 0); ";
  EXPECT_EQ(sw->m_button_title->text(), "Bad");
  EXPECT_EQ(sw->m_button_title->styleSheet(), off);
  sw->on_timer();
  EXPECT_EQ(sw->m_button_title->styleSheet(), off);
  QApplication::processEvents();
  // The style shades the button from the colour: blue, not the neutral
  // white, with yellow text.
  const QImage title = sw->m_button_title->grab().toImage();
  const QColor face = title.pixelColor(6, title.height() / 2);
  EXPECT_GT(face.blue() - face.red(), 80) << face.name().toStdString();
  int yellow = 0;
  for (int y = 0; y < title.height(); ++y) {
    for (int x = 0; x < title.width(); ++x) {
      const QColor p = title.pixelColor(x, y);
      if (p.red() > 180 && p.green() > 180 && p.blue() < 110) ++yellow;
    }
  }
  EXPECT_GT(yellow, 0);
  // A new colour from the editor shows without a change of state.
  sw->m_eib_control.Bg_Color_Off = 0x102030;
  sw->update_style_sheet();
  EXPECT_EQ(sw->m_button_title->styleSheet(),
            "background: rgb(16, 32, 48); color: rgb(255, 255, 0); ");
}

TEST_F(PanelTimerFernv, FileFromTheDaemonUpdatesTheFieldsButKeepsAPendingChange) {
  auto* sw = Switch(2, 3);
  WriteTimers(
      "[Timer_2]\nUseIt=1\nCaption_On_Off_3=Bad\nTime_On_3=05:10:00\nTime_Off_3=21:00:00\n"
      "Use_Off_Value_3=1\nWeekDays_3=127\nCaption_On_Off_1=Flur\nTime_On_1=09:00:00\n");
  const std::string other = Payload62("quarzel_other.ini");
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(other.size()), other.data());
  EXPECT_EQ(sw->m_spin_on_h->value(), 6) << "another file changes nothing";
  const std::string timers = Payload62(TIMERS_FILE_NAME);
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(timers.size()), timers.data());
  EXPECT_EQ(sw->m_spin_on_h->value(), 5);
  EXPECT_EQ(sw->m_spin_off_h->value(), 21);

  // A step waiting for its save survives the next reload and is saved
  // together with the other panel's changes.
  sw->m_button_on_1_plus->click();
  WriteTimers(
      "[Timer_2]\nUseIt=1\nCaption_On_Off_3=Bad\nTime_On_3=05:10:00\nTime_Off_3=21:00:00\n"
      "Use_Off_Value_3=1\nCaption_On_Off_1=Flur\nTime_On_1=09:45:00\n");
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(timers.size()), timers.data());
  EXPECT_EQ(sw->m_spin_on_m->value(), 11);
  for (int i = 0; i < 20; ++i) sw->on_timer();
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "05:11:00");
  EXPECT_EQ(FileKey("Timer_2", "Time_On_1"), "09:45:00");
}

// Another panel's save while a change here waits for its save: the fields
// the installer did not change show the other panel's values at once, his
// change stays on display, and the save writes only his change over the
// file as it lies then. A field both changed is asked about, naming it;
// Return keeps both copies (the file stays the other panel's, his change
// stays on display, unsent), Yes writes his.
TEST_F(PanelTimerFernv, AnotherPanelsSaveStaysUnderAPendingChangeAndOnlyTheChangeIsSaved) {
  OtherPanelSaves([](TimerTable&) {});  // the file as the panels write it
  auto* sw = Switch(2, 3);
  QTest::mouseClick(sw->m_button_on_0_plus, Qt::LeftButton);
  ASSERT_EQ(sw->m_spin_on_h->value(), 7);
  OtherPanelSaves([](TimerTable& t) {
    t[2].WeekDays[3] = 127 & ~1;  // Sunday off on the channel shown
    std::strcpy(t[2].Caption_On_Off[1], "Fremd");
    t[2].Time_On[1] = _timer_time{5, 5, 0};
  });
  EXPECT_EQ(sw->m_spin_on_h->value(), 7) << "the change stays";
  EXPECT_TRUE(sw->m_button_day[0]->icon().isNull()) << "Sunday off, as the other panel saved";
  EXPECT_FALSE(sw->m_button_day[1]->icon().isNull());
  TickToTheSave(sw);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(m_transfers, (std::vector<std::string>{TIMERS_FILE_NAME}));
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "07:30:00");
  EXPECT_EQ(FileKey("Timer_2", "WeekDays_3"), "126");
  EXPECT_EQ(FileKey("Timer_2", "Caption_On_Off_1"), "Fremd");
  EXPECT_EQ(FileKey("Timer_2", "Time_On_1"), "05:05:00");

  // Both change the on time of the channel shown.
  QTest::mouseClick(sw->m_button_on_0_plus, Qt::LeftButton);
  OtherPanelSaves([](TimerTable& t) { t[2].Time_On[3] = _timer_time{9, 0, 0}; });
  EXPECT_EQ(sw->m_spin_on_h->value(), 8) << "the change stays";
  m_prompt.push_fn(PressReturnOnTheBox);
  TickToTheSave(sw);
  ASSERT_EQ(Asked(PromptKind::Question).size(), 1u);
  EXPECT_TRUE(Asked(PromptKind::Question)[0].contains("[Timer_2] Time_On_3"))
      << Asked(PromptKind::Question)[0].toStdString();
  EXPECT_EQ(m_transfers.size(), 1u) << "nothing sent";
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "09:00:00");
  EXPECT_EQ(FileKey("Timer_2", "WeekDays_3"), "126");
  EXPECT_EQ(sw->m_spin_on_h->value(), 8) << "his change stays on display";
  for (int i = 0; i < 40; ++i) sw->on_timer();
  EXPECT_EQ(Asked(PromptKind::Question).size(), 1u) << "not asked again unasked";

  QTest::mouseClick(sw->m_button_on_1_plus, Qt::LeftButton);
  m_prompt.push(QMessageBox::Yes);
  TickToTheSave(sw);
  EXPECT_EQ(Asked(PromptKind::Question).size(), 2u);
  EXPECT_EQ(m_transfers.size(), 2u);
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "08:31:00");
  EXPECT_EQ(FileKey("Timer_2", "WeekDays_3"), "126");

  // The control goes (its page reloaded, the panel closed) with a change
  // of a field the other panel changed too: no box opens, both copies stay.
  QTest::mouseClick(sw->m_button_on_0_plus, Qt::LeftButton);
  OtherPanelSaves([](TimerTable& t) { t[2].Time_On[3] = _timer_time{10, 0, 0}; });
  delete sw;
  EXPECT_EQ(Asked(PromptKind::Question).size(), 2u);
  EXPECT_EQ(m_transfers.size(), 2u);
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "10:00:00");
  EXPECT_EQ(g_timers[2].Time_On[3].hour, 10);
}

// An off time of 24:00 (the end of the day, set on the time programs page)
// is kept when the on time is stepped; stepping the off time stores what
// the fields show.
// On a page not shown yet the panel builds its fields when the page is
// first shown; they show the channel as the table holds it then, a file
// from the daemon that came meanwhile included.
TEST_F(PanelTimerFernv, APanelOnAHiddenPageShowsTheTableWhenFirstShown) {
  _eib_control c = Record(17, 10, 20, 400, 200);
  c.Param_Float[0] = 2;
  c.Param_Float[1] = 3;
  c.Bg_Color_On = 0x00FF00;
  bool reloaded = false;
  ExpectHiddenControlShowsWhatItMissed(c, [&](CQFrame_Eib_Control* control) {
    if (!reloaded) {
      WriteTimers(
          "[Timer_2]\nUseIt=1\nCaption=Heizung\nCaption_On_Off_3=Bad\nTime_On_3=05:45:00\n"
          "Time_Off_3=21:10:00\nUse_Off_Value_3=1\nOn_Off_Enable_3=1\nWeekDays_3=21\n\n");
      reloaded = true;
    }
    const std::string payload = Payload62(TIMERS_FILE_NAME);
    static_cast<CQFrame_Eib_Control_Timer_Fernv*>(control)->OnLinkMsg(
        MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  });
}

TEST_F(PanelTimerFernv, OffTimeAtTheEndOfTheDaySurvivesAnOnTimeStep) {
  WriteTimers(
      "[Timer_2]\nUseIt=1\nCaption_On_Off_3=Bad\nTime_On_3=05:10:00\nTime_Off_3=24:00:00\n"
      "Use_Off_Value_3=1\nWeekDays_3=127\n");
  auto* sw = Switch(2, 3);
  sw->m_button_on_1_plus->click();
  for (int i = 0; i < 20; ++i) sw->on_timer();
  EXPECT_EQ(FileKey("Timer_2", "Time_On_3"), "05:11:00");
  EXPECT_EQ(FileKey("Timer_2", "Time_Off_3"), "24:00:00");

  sw->m_button_off_1_plus->click();
  for (int i = 0; i < 20; ++i) sw->on_timer();
  EXPECT_EQ(FileKey("Timer_2", "Time_Off_3"), "23:01:00") << "the fields showed 23:00";
}

TEST_F(PanelTimerFernv, TitleOpensTheTimePageOnlyWhenSetAndWithoutCallerRights) {
  Switch(2, 3)->m_button_title->click();
  EXPECT_TRUE(m_timer_screens.empty());
  Switch(2, 3, 1)->m_button_title->click();
  EXPECT_EQ(m_timer_screens, (std::vector<int>{19}));
  EXPECT_EQ(m_timer_callers, (std::vector<QObject*>{nullptr}));
}

TEST_F(PanelTimerFernv, EditModeChooserSetsProgramAndChannel) {
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  auto* sw = Switch(0, 0);
  EXPECT_EQ(sw->m_button_typ->text(), "Auswahl Uhr");
  EXPECT_FALSE(sw->m_spin_on_h->isEnabled());
  sw->m_button_typ->click();
  ASSERT_NE(sw->m_menu_timer, nullptr);
  ASSERT_EQ(sw->m_menu_timer->actions().size(), TIMER_COUNT);
  QMenu* third = sw->m_menu_timer->actions()[2]->menu();
  EXPECT_EQ(sw->m_menu_timer->actions()[2]->text(), "3-Heizung");
  ASSERT_EQ(third->actions().size(), TIMER_CHANNELS);
  EXPECT_EQ(third->actions()[3]->text(), "4-Bad");
  third->actions()[3]->trigger();
  EXPECT_EQ(sw->m_eib_control.Param_Float[0], 2);
  EXPECT_EQ(sw->m_eib_control.Param_Float[1], 3);
  EXPECT_EQ(sw->m_button_title->text(), "Bad");
  EXPECT_EQ(sw->m_spin_off_h->value(), 22);
  EXPECT_EQ(editor.widget_updates, 1);
  sw->m_menu_timer->close();
  SetPageEditor(nullptr);
}

}  // namespace
namespace {

int PixelsNear(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
              std::abs(p.blue() - colour.blue()) <
          60) {
        ++count;
      }
    }
  }
  return count;
}

// The panel wears the colours configured for it, not only on its title: the
// row titles, weekday and active buttons show the record's text colour on
// its background, and every text stays whole at the size a new panel gets.
TEST_F(PanelTimerFernv, ThePanelWearsItsConfiguredColours) {
  _eib_control c;
  FillNewControlRecord(c, CONTROL_TYP_TIMER_FERNV, 0, 0, QTime(12, 0), 0);
  c.Param_Float[0] = 2;
  c.Param_Float[1] = 3;
  c.Bg_Color_Off = 0x3060C0;
  c.Font_Color_Off = 0xFFFF00;
  auto* sw = Make<CQFrame_Eib_Control_Timer_Fernv>(c);
  QApplication::processEvents();
  const QImage shot = sw->grab().toImage();
  shot.save(m_dir.path() + "/timer_fernv_colours.png");
  const QColor text(255, 255, 0);
  const QColor background(48, 96, 192);
  QWidget* const parts[] = {sw->m_label_on, sw->m_label_off, sw->m_button_day[1], sw->m_button_typ};
  for (QWidget* part : parts) {
    SCOPED_TRACE(part->objectName().toStdString() + " " +
                 part->property("text").toString().toStdString());
    const QImage image = part->grab().toImage();
    EXPECT_GT(PixelsNear(image, text), 0);
    EXPECT_GT(PixelsNear(image, background), image.width() * image.height() / 10);
    const QString shown = part->property("text").toString();
    EXPECT_LE(part->fontMetrics().horizontalAdvance(shown), part->contentsRect().width());
  }
}

}  // namespace
