// The countdown timer: field wrap-around, start/stop/expiry with the
// telegram, page change and sound, repeat periods, the sound chooser, and
// the title row's date and time from the clock seam.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>

#include "clock.h"
#include "controls/control_menu_dialog.h"
#include "controls/control_timer.h"
#include "controls_test_support.h"
#include "shell/base/keyboard.h"
#include "test_support/wait.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// Runs the countdown control against a hand-set clock, so that seconds pass only when a test lets
// them. Tests build the control with Timer(), fill its fields with Set(), press its buttons and
// move time on with Tick(), then read what was sent, which pages opened and which sounds were
// called.
class PanelControlTimer : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    m_clock.set_local(2026, 3, 14, 12, 0, 0);
    // The clock must be in place before a test makes its control, as the title row already reads
    // it when it is built.
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The global pointer leads into this fixture, so it is dropped before m_clock goes with it.
    SetClock(nullptr);
    ControlTest::TearDown();
  }
  // The record carries values the tests look for again: expiry sends value 1 to 3/4/5 and opens
  // page 7, and the stopped countdown wears 0x102030, which is rgb(16, 32, 48).
  CQFrame_Eib_Control_TIMER* Timer() {
    _eib_control c = Record(11, 0, 0, 500, 300);
    SetUnit(c, 0, "alarm", 1, 3, 4, 5);
    c.StandValue = 1;
    c.Page = 7;
    c.Bg_Color_Off = 0x102030;
    return Make<CQFrame_Eib_Control_TIMER>(c);
  }
  // Moves the clock first and then calls tick(), so the title row reads the new second: one Tick
  // from 23:59:59 shows 00:00:00 of the next day.
  void Tick(CQFrame_Eib_Control_TIMER* t, int n = 1) {
    for (int i = 0; i < n; ++i) {
      m_clock.advance_ms(1000);
      t->tick();
    }
  }
  // Writes the fields directly, without the arrow buttons and their wrap-around. It starts
  // nothing, and a countdown that already runs keeps its remaining time.
  static void Set(CQFrame_Eib_Control_TIMER* t, int h, int m, int s) {
    t->m_spin_h->setValue(h);
    t->m_spin_m->setValue(m);
    t->m_spin_s->setValue(s);
  }
  static QString Countdown(CQFrame_Eib_Control_TIMER* t) { return t->m_label_countdown->text(); }

  CManualClock m_clock;
};

// No field carries into its neighbour. From 23:00:30, hour plus gives 0, and minute minus turns 0
// into 59 while the hour stays 0 instead of borrowing.
TEST_F(PanelControlTimer, ArrowButtonsWrapEachFieldOnItsOwn) {
  auto* t = Timer();
  Set(t, 23, 0, 30);
  t->m_button_h_plus->click();
  EXPECT_EQ(t->m_spin_h->value(), 0);
  t->m_button_m_minus->click();
  EXPECT_EQ(t->m_spin_m->value(), 59);
  EXPECT_EQ(t->m_spin_h->value(), 0);
  EXPECT_EQ(t->m_spin_s->value(), 30);
  t->m_button_s_plus->click();
  t->m_button_h_minus->click();
  EXPECT_EQ(t->m_spin_s->value(), 31);
  EXPECT_EQ(t->m_spin_h->value(), 23);
}

TEST_F(PanelControlTimer, ANumberPadTimeOutsideItsFieldIsRefusedNotClamped) {
  g_config.m_system_config.UseInputDialog = 1;
  auto* t = Timer();
  Set(t, 1, 20, 0);
  for (const char* entry : {"90", "-1", "x"}) {
    SCOPED_TRACE(entry);
    m_prompt.clear();
    m_prompt.push_text(QString::fromLatin1(entry));
    // The release goes to the line edit inside the spin box, because that child widget, not the
    // spin box around it, receives the mouse over the number.
    QTest::mouseRelease(t->m_spin_m->findChild<QLineEdit*>(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(5, 5));
    EXPECT_EQ(t->m_spin_m->value(), 20) << "90 minutes never become 59";
    ASSERT_FALSE(m_prompt.asked().empty());
    EXPECT_TRUE(m_prompt.asked().back().text.contains("Erlaubt ist 0 - 59"));
  }
  m_prompt.push_text(QStringLiteral("45"));
  QTest::mouseRelease(t->m_spin_m->findChild<QLineEdit*>(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 5));
  EXPECT_EQ(t->m_spin_m->value(), 45);
}

// A start at 00:00:00 is not an expiry: five ticks send no telegram and open no page, and the run
// lasts until Stop is pressed.
TEST_F(PanelControlTimer, StartAtZeroRunsWithoutExpiringUntilStop) {
  auto* t = Timer();
  t->m_button_start->click();
  EXPECT_TRUE(t->m_running);
  // The two buttons show the state by staying down, one at a time: Start while it runs, Stop once
  // it has ended.
  EXPECT_TRUE(t->m_button_start->isDown());
  EXPECT_TRUE(t->m_label_countdown->styleSheet().startsWith("background: rgb(255, 0, 0); "));
  Tick(t, 5);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(m_main.pages.empty());
  t->m_button_stop->click();
  EXPECT_FALSE(t->m_running);
  EXPECT_TRUE(t->m_button_stop->isDown());
  EXPECT_FALSE(t->m_button_start->isDown());
  EXPECT_EQ(t->m_label_countdown->styleSheet(),
            "background: rgb(16, 32, 48);  border: 1px solid black; border-style: outset; "
            "border-radius: 5px;");
}

TEST_F(PanelControlTimer, SingleRunExpiresOnceWithTelegramPageAndSound) {
  auto* t = Timer();
  // The sound file has to exist before the chooser opens, since the chooser lists the folder.
  // Entry 0 is "Kein Klang", so gong.wav is entry 1.
  QDir(m_dir.path()).mkpath("sounds");
  QFile(base_path("sounds/gong.wav")).open(QIODevice::WriteOnly);
  m_prompt.push_fn([](QDialog* dlg) { return static_cast<CControl_Menu_Dialog*>(dlg)->choose(1); });
  t->m_button_sound->click();
  // Choosing a sound plays it at once; those calls are dropped so that only the ones made at
  // expiry are compared below.
  m_sounds.clear();

  Set(t, 0, 0, 2);
  t->m_button_start->click();
  Tick(t);
  EXPECT_EQ(Countdown(t), "00:00:01");
  EXPECT_TRUE(m_sent.empty());
  Tick(t);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(3, 4, 5, 1, 1)}));
  EXPECT_EQ(m_main.pages, std::vector<int>{7});
  EXPECT_EQ(m_main.screensaver_resets, 1);
  EXPECT_EQ(m_sounds, (std::vector<std::string>{"stop", "play"}));
  EXPECT_FALSE(t->m_running);
  EXPECT_TRUE(t->m_button_stop->isDown());
  EXPECT_EQ(Countdown(t), "00:00:00");
  // After an expiry the countdown stays red although it no longer runs; pressing Stop is what
  // brings back the off colour.
  EXPECT_TRUE(t->m_label_countdown->styleSheet().startsWith("background: rgb(255, 0, 0); "));
  Tick(t, 3);
  EXPECT_EQ(m_sent.size(), 1u);
}

// With 2 s set, the second tick sends the telegram and reloads the countdown at once, so it reads
// 00:00:02 and not 00:00:00. The minute set then waits for the next expiry, after which 59 ticks
// send nothing and the 60th does.
TEST_F(PanelControlTimer, RepeatPeriodIsTheSetTimeAndFollowsChangedFields) {
  auto* t = Timer();
  t->m_button_repeat->click();
  EXPECT_TRUE(t->repeat_mode());
  Set(t, 0, 0, 2);
  t->m_button_start->click();
  Tick(t, 2);
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(Countdown(t), "00:00:02");
  Set(t, 0, 1, 0);  // used from the next restart on
  Tick(t, 2);
  EXPECT_EQ(m_sent.size(), 2u);
  EXPECT_EQ(Countdown(t), "00:01:00");
  Tick(t, 59);
  EXPECT_EQ(m_sent.size(), 2u);
  Tick(t);
  EXPECT_EQ(m_sent.size(), 3u);
  t->m_button_single->click();
  EXPECT_FALSE(t->repeat_mode());
}

TEST_F(PanelControlTimer, StopInTheLastSecondAndTelegramsChangeNothing) {
  auto* t = Timer();
  t->m_button_repeat->click();
  Set(t, 0, 0, 3);
  t->m_button_start->click();
  // Two of three seconds are gone, so one more tick would expire. The ticks after Stop run past
  // that point and would show a telegram or a repeat restart.
  Tick(t, 2);
  // A telegram to the control's data point leaves the countdown alone.
  EXPECT_EQ(t->on_eib_telegram(Telegram(CMD_WRITE, 3, 4, 5, 1, 1)), 1);
  EXPECT_TRUE(t->m_running);
  EXPECT_EQ(t->m_remaining, 1);
  t->m_button_stop->click();
  Tick(t, 3);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(m_main.pages.empty());
  EXPECT_FALSE(t->m_running);
}

TEST_F(PanelControlTimer, SoundChooserListsWavFilesAndKeinKlangClears) {
  auto* t = Timer();
  QDir(m_dir.path()).mkpath("sounds");
  for (const char* name : {"b.wav", "a.WAV", "c.txt"})
    QFile(base_path(QString("sounds/") + name)).open(QIODevice::WriteOnly);
  QStringList listed;
  // The entries are read while the dialog is open, inside the click. The list holds .wav files in
  // any letter case, sorted, without c.txt, and each entry's data is the number that choose()
  // takes.
  m_prompt.push_fn([&listed](QDialog* dlg) {
    auto* menu = static_cast<CControl_Menu_Dialog*>(dlg);
    for (QAction* a : menu->menu()->actions())
      listed << QString("%1=%2").arg(a->text()).arg(a->data().toInt());
    return menu->choose(2);
  });
  t->m_button_sound->click();
  EXPECT_EQ(listed, (QStringList{"Kein Klang=0", "a.WAV=1", "b.wav=2"}));
  EXPECT_EQ(t->m_label_sound->text(), "b.wav");
  EXPECT_EQ(m_sounds, (std::vector<std::string>{
                          "create " + base_path("sounds/b.wav").toStdString() + " 1", "play"}));

  m_sounds.clear();
  m_prompt.push_fn([](QDialog* dlg) { return static_cast<CControl_Menu_Dialog*>(dlg)->choose(0); });
  t->m_button_sound->click();
  EXPECT_EQ(t->m_label_sound->text(), "");
  EXPECT_EQ(m_sounds, std::vector<std::string>{"delete"});
  // Without a sound the expiry still sends its telegram; the sound calls stay at the one "delete"
  // from the choice.
  Set(t, 0, 0, 1);
  t->m_button_start->click();
  Tick(t);
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sounds, std::vector<std::string>{"delete"});
}

TEST_F(PanelControlTimer, TitleRowShowsCaptionDateAndTimeAcrossMidnight) {
  _eib_control c = Record(11, 0, 0, 500, 300);
  // The literal is split because "c" is a hex digit and would otherwise be read as part of the
  // \xFC escape. The record holds the umlaut as a single byte, and the label must turn it into the
  // right character.
  CopyText(c.Caption, sizeof(c.Caption),
           "K\xFC"
           "che");
  auto* t = Make<CQFrame_Eib_Control_TIMER>(c);
  EXPECT_EQ(t->m_label_caption->text(), QString::fromUtf8("Küche"));
  m_clock.set_local(2026, 12, 31, 23, 59, 59);
  // tick() is called directly, because Tick() would move the clock past midnight before 23:59:59
  // could be seen.
  t->tick();
  EXPECT_EQ(t->m_label_date->text(), "31.12.2026");
  EXPECT_EQ(t->m_label_time->text(), "23:59:59");
  Tick(t);
  EXPECT_EQ(t->m_label_date->text(), "01.01.2027");
  EXPECT_EQ(t->m_label_time->text(), "00:00:00");
  EXPECT_TRUE(t->m_spin_h->styleSheet().contains("font-size: 24pt;"));
}

// On a page not shown yet the countdown builds its widgets when the page is
// first shown; the title row then shows the date and time of the last tick
// as on a countdown that was shown all along.
TEST_F(PanelControlTimer, ACountdownOnAHiddenPageShowsTheDateAndTimeWhenFirstShown) {
  _eib_control c = Record(11, 0, 0, 500, 300);
  CopyText(c.Caption, sizeof(c.Caption), "Eier");
  ExpectHiddenControlShowsWhatItMissed(c, [&](CQFrame_Eib_Control* control) {
    // An absolute time is set rather than advanced, so the result is the same however often the
    // helper calls this.
    m_clock.set_local(2026, 12, 31, 23, 59, 58);
    static_cast<CQFrame_Eib_Control_TIMER*>(control)->tick();
  });
}

// Hidden and not counting down, the countdown's clock stops; shown again,
// the title row shows the time of that moment at once. A running countdown
// goes on counting while hidden.
TEST_F(PanelControlTimer, TheClockStopsWhileHiddenUnlessTheCountdownRuns) {
  const auto wait = [](const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 2 * test_support::kWaitMs);
  };
  CQFrame_Eib_Control_TIMER* t = Timer();
  ASSERT_TRUE(t->look_built());
  EXPECT_EQ(t->m_label_time->text(), QString("12:00:00"));
  ASSERT_TRUE(t->clock_running());

  m_canvas.hide();
  // The clock moves on only after the hide, so a label still at 12:00:00 shows that no refresh
  // came while hidden.
  m_clock.set_local(2026, 3, 15, 8, 30, 5);
  ASSERT_TRUE(wait([&] { return !t->clock_running(); })) << "stops while hidden";
  EXPECT_EQ(t->m_label_time->text(), QString("12:00:00"));
  m_canvas.show();
  EXPECT_TRUE(t->clock_running());
  EXPECT_EQ(t->m_label_time->text(), QString("08:30:05"));
  EXPECT_EQ(t->m_label_date->text(), QString("15.03.2026"));

  Set(t, 0, 0, 30);
  t->slot_button_start_timer_clicked();
  m_canvas.hide();
  // The manual clock stands still here, so the step from 30 to 29 comes from the control's own
  // running timer: the countdown counts ticks and does not compare clock times.
  ASSERT_TRUE(wait([&] { return Countdown(t) == QString("00:00:29"); }))
      << "counts down while hidden";
  EXPECT_TRUE(t->clock_running());
  t->slot_button_stop_timer_clicked();
  // Stop takes away the only reason to run while hidden, so the clock must now stop without the
  // page being shown first.
  ASSERT_TRUE(wait([&] { return !t->clock_running(); }));
  m_canvas.show();
}

}  // namespace
