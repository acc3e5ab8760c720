// The time programs page: its working copies, storing and loading, saving
// only what changed (written file and transfer), navigation, copying and
// resetting a channel, the editor's rules for off times, weekdays, year
// calendar and rights, the status tick and received files. The clock is a
// manual one; the data-point table is the test's.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <functional>

#include "clock.h"
#include "controls/control_timer_fernv.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "link_path.h"
#include "logging/dlg_config_timer_year.h"
#include "logging/timer_page.h"
#include "msg_ids.h"
#include "panel/controls/controls_test_support.h"
#include "panel/modal_driver.h"
#include "panel/number_pad.h"
#include "panel/book_rename.h"
#include "panel/other_panel_timers.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/panel_globals.h"
#include "shell/base/qtable.h"
#include "test_support/log_capture.h"
#include "test_support/units.h"
#include "ini_file.h"
#include "timer_program.h"

using test_support::LogCapture;

namespace {

const char kTimers[] =
    "[Timer_0]\nUseIt=1\nUseYearTimer=0\nCaption=Haus\n"
    "Time_On_0=06:05:00\nTime_Off_0=22:00:00\nEib_Unit_0=Licht\nCaption_On_Off_0=Flur\n"
    "Eib_Value_0=1.000000\nUse_Off_Value_0=1\nOn_Off_Enable_0=1\nWeekDays_0=127\n"
    "Time_On_2=07:00:00\nTime_Off_2=08:00:00\nCaption_On_Off_2=Bad\nOn_Off_Enable_2=1\n"
    "Use_Off_Value_2=1\nSperre_Inv_2=0\nEib_Unit_Sperre_2=Sperre\n\n"
    "[Timer_6]\nUseIt=0\nCaption=Garten\nSperre_Inv_4=1\nUpdate_On_Restart_4=0\n\n";

class TimerPage : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    m_clock.set_local(2025, 3, 12, 12, 0);  // a Wednesday
    SetClock(&m_clock);
    g_config.User = 0;
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    WriteTimers(kTimers);
    _eib_unit lock = test_support::Unit("Sperre", 1, 2, 4, 1);
    lock.set_value(0);
    lock.Valid = 1;
    g_config.EibUnits().Replace(
        {test_support::Unit("Licht", 1, 2, 3, 1), lock, test_support::Unit("Ohne", 0, 0, 0, 1)});
    m_page = new CQFrame_Timer(&m_canvas);
    m_page->setGeometry(0, 0, 800, 600);
    m_page->ShowDlg();
  }
  void TearDown() override {
    delete m_page;
    g_config.EibUnits().Clear();
    for (_timer& t : g_timers) t = _timer();
    g_config.User = 0;
    SetClock(nullptr);
    ControlTest::TearDown();
  }

  void WriteTimers(const char* text) {
    QFile file(base_path("config_default/quarzel_timers.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    g_config.ReadTimersFile();
  }
  std::string FileText() {
    QFile file(base_path("config_default/quarzel_timers.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  bool FileHas(const std::string& line) {
    return FileText().find(line + "\n") != std::string::npos;
  }
  size_t Transfers() const { return m_page_main.files.size(); }
  // The daemon's file message announcing quarzel_timers.ini.
  static std::string TimersFileMessage() {
    std::string payload(FILE_HEADER_SIZE, '\0');
    payload.replace(0, 15, "config_default/");
    std::memcpy(&payload[FILE_FIELD_SIZE], "quarzel_timers.ini", 18);
    return payload;
  }
  // Another panel saves the time programs with change; the daemon's copy
  // of the file reaches this panel.
  void OtherPanelSaves(const std::function<void(TimerTable&)>& change) {
    ASSERT_TRUE(OtherPanelSavesTimers(change));
    const std::string payload = TimersFileMessage();
    m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  }
  CQFrame_Timer::Channel& Ch(int k) { return m_page->m_channel[k]; }
  _timer& Copy(int n) { return m_page->m_timer_copy[n]; }

  CManualClock m_clock;
  CQFrame_Timer* m_page = nullptr;
};

TEST_F(TimerPage, SaveWritesAndTransfersOnlyWhatChanged) {
  EXPECT_EQ(m_page->windowTitle(), QString("Uhr 1: Haus"));
  EXPECT_EQ(Ch(0).on_hour->value(), 6);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Transfers(), 0u) << "nothing changed";

  Ch(0).on_hour->setValue(7);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(m_page_main.files, std::vector<std::string>{"quarzel_timers.ini"});
  EXPECT_TRUE(FileHas("Time_On_0=07:05:00")) << FileText();
  EXPECT_EQ(g_timers[0].Time_On[0].hour, 7);

  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  // Values arriving for the channel's data point change the table, not the
  // stored record.
  g_config.EibUnits().UpdateByName("Licht", [](_eib_unit& u) {
    u.set_value(1);
    u.Valid = 1;
  });
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Transfers(), 1u);
}

TEST_F(TimerPage, AFailedWriteIsReportedAndTheOldFileNotTransferred) {
  // The file cannot be replaced: a folder stands where it was.
  const QString path = base_path("config_default/quarzel_timers.ini");
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  Ch(0).on_hour->setValue(7);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text,
            QString::fromUtf8("Fehler beim Speichern der Datei:\n") + path);
  EXPECT_EQ(Transfers(), 0u) << "the file on disk is not what was saved";

  // Once the file can be written, the next save writes what was kept.
  ASSERT_TRUE(QDir().rmdir(path));
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_TRUE(FileHas("Time_On_0=07:05:00")) << FileText();
  EXPECT_EQ(Transfers(), 1u);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Transfers(), 1u);
}

TEST_F(TimerPage, OffHour24IsStoredAsMidnight) {
  Ch(0).off_hour->setValue(24);
  Ch(0).off_minute->setValue(30);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Ch(0).off_minute->value(), 0);
  EXPECT_EQ(Copy(0).Time_Off[0].hour, 24);
  EXPECT_EQ(Copy(0).Time_Off[0].minute, 0);
  EXPECT_TRUE(FileHas("Time_Off_0=24:00:00")) << FileText();
}

// A time typed on the number pad outside its range is refused with a log
// line and a notice; nothing is stored or sent for it.
TEST_F(TimerPage, TimeOutOfRangeFromTheNumberPadIsRefused) {
  g_config.m_system_config.UseInputDialog = 1;
  const std::string before = FileText();
  auto type = [this](CQDoubleSpinBox* box, const QString& text) {
    TypeOnNumberPad(m_prompt, box, text);
  };
  LogCapture log;
  type(Ch(0).on_minute, "75");
  type(Ch(0).on_hour, "99");
  type(Ch(0).off_hour, "25");
  EXPECT_EQ(Ch(0).on_minute->value(), 5);
  EXPECT_EQ(Ch(0).on_hour->value(), 6);
  EXPECT_EQ(Ch(0).off_hour->value(), 22);
  size_t notices = 0;
  for (const PromptRecord& r : m_prompt.asked()) notices += r.kind == PromptKind::Notice;
  EXPECT_EQ(notices, 3u);
  EXPECT_TRUE(log.contains("CQDoubleSpinBox - entry \"75\" refused, allowed 0 - 59\n"));
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Transfers(), 0u);
  EXPECT_EQ(FileText(), before);

  // In range, the end of the day included, an entry is taken.
  type(Ch(0).off_hour, "24");
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_TRUE(FileHas("Time_Off_0=24:00:00")) << FileText();
  g_config.m_system_config.UseInputDialog = 0;
}

// A time typed into the field itself outside its range stays as typed
// until it is confirmed (not cut to its first digit: "99" became 9); then it
// is refused as on the number pad, with a notice, and the field shows the
// stored time again.
TEST_F(TimerPage, TimeOutOfRangeTypedIntoTheFieldIsRefusedWhenConfirmed) {
  const struct {
    CQDoubleSpinBox* box;
    const char* typed;
    double stored;
  } cases[] = {{Ch(0).on_hour, "99", 6}, {Ch(0).off_hour, "25", 22}, {Ch(0).on_minute, "75", 5}};
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    m_prompt.clear();
    c.box->setFocus();
    c.box->selectAll();
    QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
    EXPECT_TRUE(c.box->text().startsWith(QString::fromLatin1(c.typed)))
        << c.box->text().toStdString();
    QTest::keyClick(c.box, Qt::Key_Return);
    size_t notices = 0;
    for (const PromptRecord& r : m_prompt.asked()) notices += r.kind == PromptKind::Notice;
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(c.box->value(), c.stored);
    EXPECT_EQ(c.box->text(), c.box->textFromValue(c.stored) + c.box->suffix());
  }
  EXPECT_TRUE(log.contains("CQDoubleSpinBox - entry \"99\" refused, allowed 0 - 23\n"));
  // In range it is taken.
  Ch(0).on_hour->setFocus();
  Ch(0).on_hour->selectAll();
  QTest::keyClicks(Ch(0).on_hour, QStringLiteral("9"));
  QTest::keyClick(Ch(0).on_hour, Qt::Key_Return);
  EXPECT_EQ(Ch(0).on_hour->value(), 9);
}

TEST_F(TimerPage, ProgramKeysWrapAndStoreTheProgramLeft) {
  Ch(0).on_minute->setValue(10);
  m_page->OnFKey(CQFrame_Timer::KEY_PREV);
  EXPECT_EQ(m_page->m_act_timer, 31);
  EXPECT_TRUE(FileHas("Time_On_0=06:10:00"));
  EXPECT_EQ(m_page->windowTitle(), QString("Uhr 32: Reserve"));
  m_page->OnFKey(CQFrame_Timer::KEY_NEXT);
  EXPECT_EQ(m_page->m_act_timer, 0);
  EXPECT_EQ(Ch(0).on_minute->value(), 10);

  m_page->slot_popup_timer_activated(6);
  EXPECT_EQ(m_page->m_label_name->text(), QString("Garten"));
  m_page->BuildTimerMenu();
  const QList<QAction*> entries = m_page->m_menu_timer->actions();
  ASSERT_EQ(entries.size(), TIMER_COUNT);
  EXPECT_EQ(entries[6]->text(), QString("Garten"));
  EXPECT_FALSE(entries[0]->icon().isNull()) << "program 1 is switched on";
  EXPECT_TRUE(entries[6]->icon().isNull());
}

TEST_F(TimerPage, CopyChannelTakesCalendarAndSwitchesButNotLockFlags) {
  Copy(0).YearCalendar[1][3] = 0;
  m_page->m_tab->setCurrentIndex(2);
  m_page->OnFKey(CQFrame_Timer::KEY_COPY);
  QMenu* menu = m_page->m_menu_copy;
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> programs = menu->actions();
  ASSERT_EQ(programs.size(), TIMER_COUNT);
  EXPECT_TRUE(programs[0]->isChecked());
  EXPECT_FALSE(programs[6]->isChecked());
  EXPECT_EQ(programs[6]->text(), QString("7-Garten"));
  const QList<QAction*> channels = programs[0]->menu()->actions();
  EXPECT_FALSE(channels[2]->isEnabled()) << "the channel on display";
  EXPECT_TRUE(channels[4]->isEnabled());
  EXPECT_EQ(channels[2]->text(), QString("3-Bad"));
  menu->hide();

  m_page->slot_popup_copy(32 * 6 + 4);
  const _timer& target = Copy(6);
  EXPECT_EQ(target.UseIt, 1);
  EXPECT_EQ(target.YearCalendar[1][3], 0);
  EXPECT_EQ(target.Time_On[4].hour, 7);
  EXPECT_STREQ(target.Eib_Unit_Sperre[4], "Sperre");
  EXPECT_STREQ(target.Caption_On_Off[4], "Bad");
  EXPECT_EQ(target.Sperre_Inv[4], 1) << "kept";
  EXPECT_EQ(target.Update_On_Restart[4], 0) << "kept";
  EXPECT_STREQ(target.Caption, "Garten");
  EXPECT_TRUE(FileHas("Caption_On_Off_4=Bad"));
  EXPECT_EQ(m_page->m_act_timer, 0);
}

TEST_F(TimerPage, ResetAsksAndClearsTheWidgetsOfTheChannel) {
  m_prompt.push(QMessageBox::No);
  m_page->OnFKey(CQFrame_Timer::KEY_RESET);
  EXPECT_EQ(Ch(0).on_hour->value(), 6);
  m_prompt.push(QMessageBox::Yes);
  m_page->OnFKey(CQFrame_Timer::KEY_RESET);
  EXPECT_EQ(m_prompt.asked().back().text, QString("Schaltuhr wirklich zurücksetzen?"));
  EXPECT_EQ(Ch(0).on_hour->value(), 0);
  EXPECT_EQ(Ch(0).off_hour->value(), 0);
  EXPECT_TRUE(Ch(0).unit->text().isEmpty());
  EXPECT_EQ(Transfers(), 0u) << "nothing stored yet";
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_TRUE(FileHas("Eib_Unit_0="));
}

// Channels whose off time is not in use, with an off time of their own
// in the file: the page only shows them, the installer goes through every
// program and leaves. Nothing counts as changed: the file is not written
// or sent, and leaving asks nothing.
TEST_F(TimerPage, ProgramsOnlyShownKeepTheirUnusedOffTimesAndAskNothing) {
  WriteTimers(
      "[Timer_0]\nUseIt=1\nCaption=Haus\nTime_On_0=06:05:00\nTime_Off_0=22:00:00\n"
      "Use_Off_Value_0=0\nOn_Off_Enable_0=1\nWeekDays_0=127\n\n"
      "[Timer_3]\nUseIt=1\nCaption=Keller\nTime_On_4=07:00:00\nTime_Off_4=23:30:00\n"
      "Use_Off_Value_4=0\nOn_Off_Enable_4=1\n\n");
  m_page->ReloadTimers();
  m_page->ShowTimer(0, false);
  const std::string before = FileText();
  EXPECT_EQ(Ch(0).off_hour->value(), 6) << "the unused off time follows the on time on screen";
  for (int n = 0; n < TIMER_COUNT; ++n)
    QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_NEXT], Qt::LeftButton);
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_BACK], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(Transfers(), 0u);
  EXPECT_EQ(FileText(), before);
}

TEST_F(TimerPage, OffTimeCheckboxAndSwitchesShowAndHide) {
  EXPECT_FALSE(Ch(0).off_hour->isHidden());
  Ch(0).use_off_value->click();  // off
  EXPECT_TRUE(Ch(0).off_hour->isHidden());
  EXPECT_TRUE(Ch(0).on_interval->isHidden()) << "no off time: no intervals";
  EXPECT_TRUE(Ch(0).send_off->isHidden());
  EXPECT_EQ(Ch(0).off_hour->value(), 6) << "the off time follows the on time";
  EXPECT_EQ(Ch(0).off_minute->value(), 5);
  Ch(0).use_off_value->click();
  EXPECT_FALSE(Ch(0).off_value->isHidden());

  EXPECT_TRUE(Ch(1).frame->isHidden()) << "channel 2 is switched off";
  EXPECT_EQ(m_page->m_tab->tabText(0), QString("1: Flur"));
  m_page->OnFKey(CQFrame_Timer::KEY_SHOW_TIMES);
  EXPECT_EQ(m_page->m_tab->tabText(0), QString("1: Flur (6:5-22:0)"));
  EXPECT_EQ(m_page->m_tab->tabText(1), QString("2: Zeit"));

  Ch(1).button_on_off->click();
  EXPECT_FALSE(Ch(1).frame->isHidden());
  EXPECT_TRUE(FileHas("On_Off_Enable_1=1"));
  m_page->m_button_enable->click();  // the whole program off
  EXPECT_FALSE(m_page->m_tab->isEnabled());
  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    EXPECT_TRUE(Ch(k).button_on_off->isHidden());
    EXPECT_TRUE(Ch(k).frame->isHidden());
  }
  EXPECT_TRUE(FileHas("UseIt=0"));
}

TEST_F(TimerPage, WeekdaysAndYearCalendar) {
  const size_t before = Transfers();
  QPushButton* sunday = Ch(0).weekday[0];
  EXPECT_EQ(sunday->text(), QString("SO (Ein)"));
  EXPECT_EQ(sunday->palette().color(QPalette::Button), QColor(Qt::green));
  sunday->click();
  EXPECT_EQ(Copy(0).WeekDays[0], 126);
  EXPECT_TRUE(FileHas("WeekDays_0=126"));
  EXPECT_EQ(Transfers(), before + 1);
  EXPECT_EQ(Ch(0).weekday[0]->text(), QString("SO (Aus)"));
  EXPECT_EQ(Ch(0).weekday[0]->palette().color(QPalette::Button), QColor(Qt::lightGray));

  EXPECT_TRUE(m_page->m_button_days->isHidden());
  m_page->m_button_year->click();
  EXPECT_FALSE(m_page->m_button_days->isHidden());
  for (int k = 0; k < TIMER_CHANNELS; ++k) EXPECT_EQ(Copy(0).WeekDays[k], 255);
  EXPECT_TRUE(Ch(0).weekday[3]->isHidden());
  EXPECT_TRUE(FileHas("UseYearTimer=1"));

  // "Tage...": the calendar of the program on display, saved on "Speichern".
  m_prompt.push_fn([](QDialog* dlg) {
    auto* year = static_cast<CDlg_Config_Timer_Year*>(dlg);
    year->slot_button_all_off();
    year->slot_button_ok();
    return 1;
  });
  m_page->m_button_days->click();
  EXPECT_EQ(Copy(0).YearCalendar[0][0], 0);
  EXPECT_TRUE(FileHas("Days_On_0=0000000000000000000000000000000"));
}

// While the year calendar is on every channel runs every day; switched off
// again, every channel runs on the weekdays it had, also a channel copied
// meanwhile into a program whose calendar goes on with the copy.
TEST_F(TimerPage, LeavingTheYearCalendarGivesEveryChannelItsWeekdaysBack) {
  WriteTimers(
      "[Timer_0]\nUseIt=1\nUseYearTimer=0\nCaption=Haus\nOn_Off_Enable_0=1\nWeekDays_0=127\n"
      "On_Off_Enable_1=1\nWeekDays_1=190\n\n"
      "[Timer_6]\nUseIt=1\nUseYearTimer=0\nCaption=Garten\nWeekDays_3=65\nWeekDays_5=62\n\n");
  m_page->ReloadTimers();
  m_page->ShowDlg();
  EXPECT_FALSE(LooksPressed(m_page->m_button_year));
  QTest::mouseClick(m_page->m_button_year, Qt::LeftButton);
  EXPECT_TRUE(FileHas("UseYearTimer=1"));
  EXPECT_TRUE(FileHas("WeekDays_0=255"));
  EXPECT_TRUE(FileHas("WeekDays_1=255"));
  // The switch is drawn pressed in while the year calendar is on.
  EXPECT_TRUE(LooksPressed(m_page->m_button_year));
  QTest::mouseClick(m_page->m_button_year, Qt::LeftButton);
  EXPECT_TRUE(FileHas("UseYearTimer=0"));
  EXPECT_TRUE(FileHas("WeekDays_0=127"));
  EXPECT_TRUE(FileHas("WeekDays_1=190"));
  EXPECT_FALSE(LooksPressed(m_page->m_button_year));
  EXPECT_FALSE(Ch(1).weekday[1]->isHidden());
  EXPECT_EQ(Ch(1).weekday[0]->text(), QString("SO (Aus)"));
  EXPECT_EQ(Ch(1).weekday[1]->text(), QString("MO (Ein)"));

  // Channel 2, in the year calendar, copied onto channel 4 of program 7:
  // program 7's calendar goes on with it, and off again each channel of
  // program 7 has its own weekdays, channel 4 those of channel 2.
  QTest::mouseClick(m_page->m_button_year, Qt::LeftButton);
  m_page->m_tab->setCurrentIndex(1);
  m_page->slot_popup_copy(6 * 32 + 3);
  m_page->slot_popup_timer_activated(6);
  EXPECT_EQ(Copy(6).UseYearTimer, 1);
  EXPECT_EQ(Copy(6).WeekDays[5], 255);
  QTest::mouseClick(m_page->m_button_year, Qt::LeftButton);
  const std::string text = FileText();
  const size_t garden = text.find("[Timer_6]");
  ASSERT_NE(garden, std::string::npos);
  for (const char* line : {"UseYearTimer=0\n", "WeekDays_3=190\n", "WeekDays_5=62\n"}) {
    EXPECT_NE(text.find(line, garden), std::string::npos) << line << text.substr(garden);
  }
}

TEST_F(TimerPage, CalendarCopiedToAnotherProgramSurvivesCancelAndAVisitToThatProgram) {
  m_page->m_button_year->click();
  // "Kopieren auf andere Uhr" to program 7, then "Abbrechen".
  m_prompt.push_fn([](QDialog* dlg) {
    auto* year = static_cast<CDlg_Config_Timer_Year*>(dlg);
    year->slot_button_all_off();
    year->slot_popup_copy(6);
    year->slot_button_cancel();
    return 0;
  });
  m_page->m_button_days->click();
  // The user goes to program 7 to look at the copied calendar.
  m_page->slot_popup_timer_activated(6);
  EXPECT_EQ(Copy(6).YearCalendar[0][0], 0);
  const std::string text = FileText();
  const size_t section = text.find("[Timer_6]");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(text.find("Days_On_0=0000000000000000000000000000000\n", section), std::string::npos);
}

TEST_F(TimerPage, YearCalendarOpenedAndSavedUnchangedLeavesTheFileAlone) {
  m_page->m_button_year->click();  // year calendar on, saved
  ASSERT_TRUE(FileHas("UseYearTimer=1"));
  const std::string before = FileText();
  ASSERT_NE(before.find("Days_On_0=1111111111111111111111111111111\n"), std::string::npos);
  // The real modal loop: the calendar gets the keyboard focus when its
  // window is activated, before "Speichern" is pressed.
  constexpr int kOpenings = 10;
  std::vector<ModalDriver::Step> steps;
  for (int i = 0; i < kOpenings; ++i) {
    steps.push_back(ModalDriver::On<CDlg_Config_Timer_Year>(
        [](CDlg_Config_Timer_Year* dlg) { ModalDriver::Click(dlg, "Speichern"); },
        [](CDlg_Config_Timer_Year* dlg) { return dlg->m_table->hasFocus(); }));
  }
  SetPrompt(nullptr);
  ModalDriver driver(std::move(steps));
  for (int i = 0; i < kOpenings; ++i) {
    m_page->m_button_days->click();
    EXPECT_EQ(Copy(0).YearCalendar[0][0], 1) << "1 January, opening " << i + 1;
    EXPECT_TRUE(FileText() == before) << "opening " << i + 1;
  }
  SetPrompt(&m_prompt);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
}

TEST_F(TimerPage, RightsOfOtherUsers) {
  g_config.User = 3;
  m_page->ShowDlg();
  EXPECT_FALSE(m_page->m_button_change_name->isEnabled());
  EXPECT_FALSE(m_page->m_button_year->isEnabled());
  EXPECT_FALSE(Ch(0).sel_unit->isEnabled());
  EXPECT_FALSE(Ch(0).on_value->isEnabled());
  EXPECT_FALSE(Ch(0).caption->isEnabled());
  EXPECT_TRUE(Ch(0).on_hour->isEnabled());
  EXPECT_TRUE(Ch(0).weekday[1]->isEnabled());
  EXPECT_TRUE(Ch(0).sel_unit_lock->isEnabled());
  EXPECT_TRUE(Ch(0).send_on->isEnabled());
  g_config.User = 0;
  m_page->ShowDlg();
  EXPECT_TRUE(Ch(0).sel_unit->isEnabled());
}

TEST_F(TimerPage, DataPointsNamesAndTestSwitching) {
  EXPECT_EQ(Ch(0).unit->toolTip(),
            QString("EIB Name: \"Licht\"\nAdresse: 1/2/3\nEIS Typ 1 - Bit (Schalten)"));
  Ch(0).send_on->click();
  EXPECT_EQ(m_sent, std::vector<SentValue>{Sent(1, 2, 3, 1, 1.0)});

  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<CDlg_Select_Eib_Unit*>(dlg)->m_eib_unit_name = "Ohne";
    return 1;
  });
  m_page->set_eib_unit(0);
  EXPECT_EQ(Ch(0).unit->text(), QString("Ohne"));
  EXPECT_EQ(Transfers(), 0u) << "a choice changes only the label";
  Ch(0).send_off->click();  // no write address: nothing is sent, but it saves
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_TRUE(FileHas("Eib_Unit_0=Ohne"));

  m_prompt.push(QMessageBox::Yes);
  m_page->rem_eib_unit(0);
  EXPECT_TRUE(Ch(0).unit->text().isEmpty());
  EXPECT_TRUE(Ch(0).unit->toolTip().isEmpty());

  // Rename through the keyboard; an empty name gives the default.
  m_prompt.push_text("Wohnung");
  m_page->slot_change_name_clicked();
  EXPECT_TRUE(FileHas("Caption=Wohnung"));
  m_prompt.push_text("");
  m_page->slot_change_name_clicked();
  EXPECT_EQ(m_page->m_label_name->text(), QString("Schaltuhr_1"));

  m_page->m_tab->setCurrentIndex(2);
  Ch(2).caption->setText("Keller");
  EXPECT_EQ(m_page->m_tab->tabText(2), QString("3: Keller"));
}

// A program's name longer than its field is never cut unseen: the
// keyboard refuses the key beyond the limit and says so, and what is shown
// is what is stored.
TEST_F(TimerPage, ANameLongerThanItsFieldIsRefusedAndTheLimitSaid) {
  const int limit = CQFrame_Timer::TEXT_LIMIT;
  QString info;
  m_prompt.push_fn([&info, limit](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->clear();
    QTest::keyClicks(keyboard->m_edit, QString(limit, QLatin1Char('a')));
    for (auto* key : dlg->findChildren<CDlg_Keyboard_Button*>()) {
      if (key->text() == "B") QTest::mouseClick(key, Qt::LeftButton);
    }
    info = keyboard->m_label->text();
    keyboard->accept();
    return 1;
  });
  QTest::mouseClick(m_page->m_button_change_name, Qt::LeftButton);
  EXPECT_TRUE(info.contains(QString("Höchstens %1 Zeichen").arg(limit))) << info.toStdString();
  const std::string stored(static_cast<size_t>(limit), 'a');
  EXPECT_EQ(m_page->m_label_name->text().toStdString(), stored);
  EXPECT_TRUE(FileHas("Caption=" + stored));

  EXPECT_EQ(Ch(0).caption->maxLength(), limit) << "a channel's description is held alike";
}

TEST_F(TimerPage, LockColourFollowsTheLockValue) {
  const QString yellow = "background-color: rgb(255,255,0);";
  const QString red = "background-color: rgb(255,0,0);";
  EXPECT_EQ(Ch(2).unit_lock->styleSheet(), yellow);
  g_config.EibUnits().UpdateByName("Sperre", [](_eib_unit& u) { u.set_value(1); });
  m_page->UpdateChannelTab(2);
  EXPECT_EQ(Ch(2).unit_lock->styleSheet(), red);
  Ch(2).lock_invert->setChecked(true);
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_EQ(Ch(2).unit_lock->styleSheet(), yellow);
}

TEST_F(TimerPage, StatusTickLogsChangesAndColoursTheDataPoint) {
  m_clock.set_local(2025, 3, 12, 23, 0);
  m_page->timerEvent(nullptr);
  LogCapture log;
  m_clock.set_local(2025, 3, 12, 12, 0);
  m_page->timerEvent(nullptr);
  EXPECT_EQ(LogCapture::count("TIMER_ON: 0 - Wed Mar 12 12:00:00 2025"), 1) << LogCapture::text();
  EXPECT_EQ(Ch(0).unit->styleSheet(), QString("background-color: rgb(255,0,0);"));
  m_page->timerEvent(nullptr);
  EXPECT_EQ(LogCapture::count("TIMER_ON: 0 -"), 1) << "only changes are logged";
  m_clock.set_local(2025, 3, 12, 23, 0);
  m_page->timerEvent(nullptr);
  EXPECT_EQ(LogCapture::count("TIMER_OFF: 0 -"), 1);
  EXPECT_EQ(Ch(0).unit->styleSheet(), QString("background-color: rgb(255,255,0);"));
}

// "Zurück" saves; hiding the page alone (another page comes) saves nothing.
TEST_F(TimerPage, ReceivedTimersFileReloadsAndBackSaves) {
  WriteTimers("[Timer_0]\nUseIt=1\nCaption=Neu\nTime_On_0=05:00:00\nOn_Off_Enable_0=1\n");
  const std::string payload = TimersFileMessage();
  m_page_main.dispatch(MSG_FILE, 100, payload.data());
  EXPECT_EQ(Ch(0).on_hour->value(), 6) << "too short";
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  EXPECT_EQ(m_page->m_label_name->text(), QString("Neu"));
  EXPECT_EQ(Ch(0).on_hour->value(), 5);

  Ch(0).on_hour->setValue(4);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_BACK], Qt::LeftButton);
  EXPECT_FALSE(m_page->isVisible());
  EXPECT_TRUE(FileHas("Time_On_0=04:00:00"));
  const size_t transfers = Transfers();
  m_page->HideDlg();
  EXPECT_EQ(Transfers(), transfers) << "a hidden page saves nothing";

  m_page->SelectTimerChannel(8 * 6 + 3);
  EXPECT_EQ(m_page->m_act_timer, 6);
  EXPECT_EQ(m_page->m_tab->currentIndex(), 3);
  m_page->SelectTimerChannel(256);
  EXPECT_EQ(m_page->m_act_timer, 6);
}

TEST_F(TimerPage, ReceivedTimersFileKeepsTheUnsavedEditsOfTheProgramOnDisplay) {
  // Another panel saves while this one edits program 1: the edits stay on
  // the screen and are saved with the next store; the other programs take
  // the received file.
  Ch(0).on_hour->setValue(9);
  Ch(2).caption->setText("Bad oben");
  WriteTimers(
      "[Timer_0]\nUseIt=1\nCaption=Haus\nTime_On_0=06:05:00\nTime_Off_0=22:00:00\n"
      "Eib_Unit_0=Licht\nCaption_On_Off_0=Flur\nEib_Value_0=1.000000\nUse_Off_Value_0=1\n"
      "On_Off_Enable_0=1\nWeekDays_0=127\nTime_On_2=07:00:00\nTime_Off_2=08:00:00\n"
      "Caption_On_Off_2=Bad\nOn_Off_Enable_2=1\nUse_Off_Value_2=1\n\n"
      "[Timer_6]\nUseIt=0\nCaption=Garten Nord\n\n");
  const std::string payload = TimersFileMessage();
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  EXPECT_EQ(Ch(0).on_hour->value(), 9);
  EXPECT_EQ(Ch(2).caption->text(), QString("Bad oben"));
  EXPECT_STREQ(Copy(6).Caption, "Garten Nord");
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_TRUE(FileHas("Time_On_0=09:05:00")) << FileText();
  EXPECT_TRUE(FileHas("Caption_On_Off_2=Bad oben")) << FileText();
  EXPECT_TRUE(FileHas("Caption=Garten Nord")) << FileText();

  // Saved: the next received file shows what it holds.
  WriteTimers("[Timer_0]\nUseIt=1\nCaption=Haus\nTime_On_0=05:00:00\nOn_Off_Enable_0=1\n");
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  EXPECT_EQ(Ch(0).on_hour->value(), 5);
}

// Two panels edit the time programs. Another panel's save of program 1
// (the caption and on time of its second channel, Sunday off on its first)
// comes while program 1's on time is changed here: nothing is asked, and
// "Speichern" keeps the other panel's records and this one's edit. An on
// hour typed and not yet confirmed stays in its field when another
// panel's save comes, and is saved over it once confirmed.
TEST_F(TimerPage, AnotherPanelsSaveOfTheProgramOnDisplayStaysUnderTheEditsHere) {
  auto type_on_hour = [this](const char* typed) {
    Ch(0).on_hour->setFocus();
    Ch(0).on_hour->selectAll();
    QTest::keyClicks(Ch(0).on_hour, QString::fromLatin1(typed));
  };
  auto save = [this] {
    QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_SAVE], Qt::LeftButton);
  };
  OtherPanelSaves([](TimerTable&) {});  // the file as the panels write it

  type_on_hour("9");
  QTest::keyClick(Ch(0).on_hour, Qt::Key_Return);
  ASSERT_EQ(Ch(0).on_hour->value(), 9);
  OtherPanelSaves([](TimerTable& t) {
    std::strcpy(t[0].Caption_On_Off[1], "Fremd");
    t[0].Time_On[1] = _timer_time{5, 5, 0};
    t[0].WeekDays[0] = 127 & ~1;
  });
  EXPECT_EQ(Ch(0).on_hour->value(), 9) << "kept";
  save();
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_TRUE(FileHas("Time_On_0=09:05:00")) << FileText();
  EXPECT_TRUE(FileHas("Caption_On_Off_1=Fremd")) << FileText();
  EXPECT_TRUE(FileHas("Time_On_1=05:05:00")) << FileText();
  EXPECT_TRUE(FileHas("WeekDays_0=126")) << FileText();
  EXPECT_EQ(Ch(1).caption->text(), QString("Fremd")) << "the file shown as saved";

  type_on_hour("19");
  OtherPanelSaves([](TimerTable& t) { std::strcpy(t[0].Caption_On_Off[2], "Zwei"); });
  EXPECT_TRUE(Ch(0).on_hour->text().startsWith("19")) << Ch(0).on_hour->text().toStdString();
  QTest::keyClick(Ch(0).on_hour, Qt::Key_Return);
  EXPECT_EQ(Ch(0).on_hour->value(), 19);
  save();
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_TRUE(FileHas("Time_On_0=19:05:00")) << FileText();
  EXPECT_TRUE(FileHas("Caption_On_Off_2=Zwei")) << FileText();
  EXPECT_TRUE(FileHas("Caption_On_Off_1=Fremd")) << FileText();
}

// An edit of program 1 kept over another panel's save of the same field,
// which also named channel 2: the tab and field of channel 2 show the
// other panel's name as soon as its save comes and after "Speichern"
// kept both copies of the field; the edit stays on display.
TEST_F(TimerPage, AnEditKeptOverAnotherPanelsSaveShowsItsOtherChannelsAsTheFileHasThem) {
  OtherPanelSaves([](TimerTable&) {});  // the file as the panels write it
  ASSERT_EQ(m_page->m_tab->tabText(1), QString("2: Zeit"));
  Ch(0).on_hour->setFocus();
  Ch(0).on_hour->selectAll();
  QTest::keyClicks(Ch(0).on_hour, QStringLiteral("9"));
  QTest::keyClick(Ch(0).on_hour, Qt::Key_Return);
  OtherPanelSaves([](TimerTable& t) {
    std::strcpy(t[0].Caption_On_Off[1], "Fremd");
    t[0].Time_On[0] = _timer_time{7, 0, 0};
  });
  EXPECT_EQ(m_page->m_tab->tabText(1), QString("2: Fremd"));
  EXPECT_EQ(Ch(1).caption->text(), QString("Fremd"));
  EXPECT_EQ(Ch(0).on_hour->value(), 9);

  m_prompt.push(QMessageBox::No);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_SAVE], Qt::LeftButton);
  ASSERT_EQ(Asked(PromptKind::Question).size(), 1u);
  EXPECT_TRUE(FileHas("Time_On_0=07:00:00")) << FileText();
  EXPECT_TRUE(FileHas("Caption_On_Off_1=Fremd")) << FileText();
  EXPECT_EQ(m_page->m_tab->tabText(1), QString("2: Fremd"));
  EXPECT_EQ(Ch(1).caption->text(), QString("Fremd"));
  EXPECT_EQ(Ch(0).on_hour->value(), 9) << "the edit stays on display";
  EXPECT_TRUE(m_page->HasUnsavedEdits());
}

// Another panel saved the time programs; then a data point the programs
// name is renamed in this panel's data-point book and saved: the file keeps
// the other panel's change with the new name, the page shows the new name
// and holds no edit, and its next save keeps both.
TEST_F(TimerPage, ARenameSavedInTheBookIsTakenByThePage) {
  ASSERT_TRUE(OtherPanelSavesTimers([](TimerTable& t) { std::strcpy(t[6].Caption, "Fremd"); }));
  const std::string payload = TimersFileMessage();
  m_page_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  ASSERT_TRUE(RenameInTheBook(&m_canvas, m_prompt, "Licht", "Licht_Flur"));
  ASSERT_TRUE(FileHas("Eib_Unit_0=Licht_Flur")) << FileText();
  EXPECT_TRUE(FileHas("Caption=Fremd")) << FileText();
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  EXPECT_EQ(Ch(0).unit->text(), QString("Licht_Flur"));
  Ch(2).caption->setText("Bad oben");
  m_page->OnFKey(CQFrame_Timer::KEY_SAVE);
  EXPECT_TRUE(FileHas("Caption_On_Off_2=Bad oben")) << FileText();
  EXPECT_TRUE(FileHas("Eib_Unit_0=Licht_Flur")) << FileText();
  EXPECT_TRUE(FileHas("Caption=Fremd")) << FileText();
}

// A rename in the book rewrites the time programs file as it lies now:
// a save in it that this panel's programs were not read from yet keeps
// its change, the programs read the renamed file.
TEST_F(TimerPage, ARenameInTheBookRewritesTheTimersFileAsItLiesNow) {
  std::string text = FileText();
  const std::string garden = "Caption=Garten\n";
  const size_t at = text.find(garden);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, garden.size(), "Caption=Fremd\n");
  {
    QFile file(base_path("config_default/quarzel_timers.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.c_str());
  }
  ASSERT_TRUE(RenameInTheBook(&m_canvas, m_prompt, "Licht", "Licht_Flur"));
  EXPECT_TRUE(FileHas("Eib_Unit_0=Licht_Flur")) << FileText();
  EXPECT_TRUE(FileHas("Caption=Fremd")) << FileText();
  _timer program;
  g_config.ReadTimer(6, program);
  EXPECT_STREQ(program.Caption, "Fremd") << "the programs read the renamed file";
}

// The time-switch remote control (type 17) keeps a change over another
// panel's change of the same field (the question's default): the change
// stays on the control, unsent. The installer then saves another field on
// this page: back on the control, his change is still shown, and its next
// save asks about it again; it is never dropped without a word.
TEST_F(TimerPage, AChangeKeptOnTheTimeSwitchControlSurvivesThisPagesSave) {
  OtherPanelSaves([](TimerTable&) {});  // the file as the panels write it
  _eib_control record = Record(17, 10, 20, 300, 200);
  record.Param_Float[0] = 0;
  record.Param_Float[1] = 0;
  auto* sw = Make<CQFrame_Eib_Control_Timer_Fernv>(record);
  auto tick_to_the_save = [sw] {
    for (int i = 0; i < CQFrame_Eib_Control_Timer_Fernv::SAVE_TICKS; ++i) sw->on_timer();
  };
  ASSERT_EQ(sw->m_spin_on_m->value(), 5);
  QTest::mouseClick(sw->m_button_on_1_plus, Qt::LeftButton);
  OtherPanelSaves([](TimerTable& t) { t[0].Time_On[0] = _timer_time{9, 0, 0}; });
  m_prompt.push(QMessageBox::No);
  tick_to_the_save();
  ASSERT_EQ(Asked(PromptKind::Question).size(), 1u);
  ASSERT_TRUE(FileHas("Time_On_0=09:00:00")) << FileText();
  ASSERT_EQ(sw->m_spin_on_h->value(), 6);
  ASSERT_EQ(sw->m_spin_on_m->value(), 6) << "kept on the control";

  // On this page: the on hour of channel 3, saved; the control goes out of
  // sight meanwhile and comes back.
  sw->hide();
  Ch(2).on_hour->setFocus();
  Ch(2).on_hour->selectAll();
  QTest::keyClicks(Ch(2).on_hour, QStringLiteral("8"));
  QTest::keyClick(Ch(2).on_hour, Qt::Key_Return);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Timer::KEY_SAVE], Qt::LeftButton);
  EXPECT_TRUE(FileHas("Time_On_2=08:00:00")) << FileText();
  EXPECT_TRUE(FileHas("Time_On_0=09:00:00")) << FileText();
  sw->show();
  EXPECT_EQ(sw->m_spin_on_h->value(), 6);
  EXPECT_EQ(sw->m_spin_on_m->value(), 6) << "the kept change is still shown";

  // Its next step is saved over the file: the field both changed is asked
  // about again; Yes writes his.
  QTest::mouseClick(sw->m_button_on_1_plus, Qt::LeftButton);
  m_prompt.push(QMessageBox::Yes);
  tick_to_the_save();
  ASSERT_EQ(Asked(PromptKind::Question).size(), 2u);
  EXPECT_TRUE(Asked(PromptKind::Question)[1].contains("[Timer_0] Time_On_0"))
      << Asked(PromptKind::Question)[1].toStdString();
  EXPECT_TRUE(FileHas("Time_On_0=06:07:00")) << FileText();
  EXPECT_TRUE(FileHas("Time_On_2=08:00:00")) << FileText();
  delete sw;
}
}  // namespace

namespace {

// The part of widget that lies outside the page's own rectangle: none when
// it is drawn whole.
bool DrawnWhole(const QWidget* page, const QWidget* widget) {
  const QRect on_page(widget->mapTo(page, QPoint(0, 0)), widget->size());
  return page->rect().contains(on_page);
}

}  // namespace

// On a panel of 800 x 480 pixels the channel rows fit: the data-point keys
// ("X", "..."), the test keys and every weekday key lie inside the page,
// as the picture of it shows.
TEST_F(TimerPage, ChannelRowsFitAPanelOf800Pixels) {
  m_page->setGeometry(0, 0, 800, 480);
  m_page->show();
  QApplication::processEvents();
  const auto& ch = Ch(0);
  // Nothing is squeezed below what it needs, across or down.
  EXPECT_LE(m_page->minimumSizeHint().width(), 800);
  EXPECT_EQ(m_page->width(), 800);
  EXPECT_LE(m_page->m_content->minimumSizeHint().height(), m_page->m_content->height());
  const std::pair<const char*, QWidget*> keys[] = {{"...", ch.sel_unit},
                                                   {"... Sperre", ch.sel_unit_lock},
                                                   {"X", ch.rem_unit},
                                                   {"SA", ch.weekday[6]},
                                                   {"FR", ch.weekday[5]},
                                                   {"SO", ch.weekday[0]},
                                                   {"test on", ch.send_on},
                                                   {"test off", ch.send_off},
                                                   {"interval", ch.off_interval},
                                                   {"Beschreibung", ch.caption}};
  for (const auto& key : keys) {
    EXPECT_TRUE(DrawnWhole(m_page, key.second))
        << key.first << " at " << key.second->mapTo(m_page, QPoint(0, 0)).x() << " width "
        << key.second->width();
  }
  // The weekday keys show their whole text.
  for (QPushButton* day : ch.weekday) {
    EXPECT_GE(day->width(), day->sizeHint().width()) << day->text().toStdString();
  }
  const QString shot = QDir::current().absoluteFilePath("timer_page_800.png");  // the test's folder
  EXPECT_TRUE(m_page->grab().save(shot, "PNG")) << shot.toStdString();
}
