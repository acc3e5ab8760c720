/*
 * Checks how a timer program decides whether its channels are on, and how programs are read from,
 * written to and compared as INI data. The switching tests build a _timer in memory, pass it to
 * TimerIsOn with a chosen local time and a unit table, and look at both the result and the
 * run-time fields the call leaves in the program. Because those fields live in the _timer, tests
 * that evaluate one program several times depend on the order of their calls. The file tests go
 * through a CIniFile and a temporary directory.
 */
#include "timer_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "clock.h"
#include "config.h"
#include "ini_file.h"

namespace {

// Valid is assigned last, so the argument decides it whatever set_value does to the unit. An
// address of 0 gives a unit that the lock lookup passes over.
_eib_unit MakeUnit(const char* name, uint8_t main, double value, uint8_t valid = 1) {
  _eib_unit u;
  u.set_name(name);
  u.Addr_Write[0] = main;  // main 0: no write address
  u.Eis_Typ = 1;
  u.set_value(value);
  u.Valid = valid;
  return u;
}

// The clock here is only a calculator that turns a weekday and time into a struct tm; it is not
// installed with SetClock, so the clock seen by other code does not change. Weekdays count from 0
// for Sunday.
struct tm LocalAt(int weekday, int hour, int minute, int second) {
  CManualClock clock;
  clock.set_weekday_time(weekday, hour, minute, second);
  return clock.local_now();
}

// Month and day count from 1, as in a written date, unlike tm_mon: LocalDate(2025, 4, 17, ...) is
// 17 April.
struct tm LocalDate(int year, int month, int day, int hour, int minute) {
  CManualClock clock;
  clock.set_local(year, month, day, hour, minute);
  return clock.local_now();
}

// A program with channel 0 enabled from on to off (hh, mm, ss).
std::unique_ptr<_timer> OneChannel(_timer_time on, _timer_time off, int use_off, uint8_t days) {
  auto t = std::make_unique<_timer>();
  t->UseIt = 1;
  t->On_Off_Enable[0] = 1;
  t->Time_On[0] = on;
  t->Time_Off[0] = off;
  t->Use_Off_Value[0] = use_off;
  // One bit for each weekday, with bit 0 for Sunday. 0x3E has bits 1 to 5 set and so means Monday
  // to Friday, 0x01 is Sunday alone, and 0x7F is the whole week.
  t->WeekDays[0] = days;
  return t;
}

// These values are also the bit positions in a WeekDays mask.
constexpr int SUN = 0, MON = 1, SAT = 6;

struct WindowCase {
  const char* what;
  _timer_time on, off;
  // With 1 the window runs to the off time; with 0 the off time has no effect and the channel is
  // on for about a minute from its on time.
  int use_off;
  uint8_t days;
  int weekday, hour, minute, second;
  bool expect_on;
};

// The edges differ by kind of window. One that crosses midnight leaves out both its on and its off
// second, while a day window still counts its off second. Equal on and off times act as a
// one-minute window, on up to and including 08:01:00. Without an off value, a start at 23:59:30 is
// cut at midnight, so 00:00:10 is off although the minute has not passed.
TEST(TimerIsOnTest, SwitchingWindowsAndWeekdays) {
  const WindowCase cases[] = {
      {"over midnight 23:00", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 23, 0, 0, true},
      {"over midnight 05:59:59", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 5, 59, 59, true},
      {"over midnight off at 06:00:00", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 6, 0, 0, false},
      {"over midnight noon", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 12, 0, 0, false},
      {"over midnight excludes on second", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 22, 0, 0, false},
      {"over midnight 22:00:01", {22, 0, 0}, {6, 0, 0}, 1, 0x7F, MON, 22, 0, 1, true},
      {"day window includes both ends", {8, 0, 0}, {17, 0, 0}, 1, 0x7F, MON, 17, 0, 0, true},
      {"day window before", {8, 0, 0}, {17, 0, 0}, 1, 0x7F, MON, 7, 59, 59, false},
      {"on equals off: one minute", {8, 0, 0}, {8, 0, 0}, 1, 0x7F, MON, 8, 1, 0, true},
      {"on equals off: after the minute", {8, 0, 0}, {8, 0, 0}, 1, 0x7F, MON, 8, 1, 1, false},
      {"no off value: off time ignored", {8, 0, 0}, {17, 0, 0}, 0, 0x7F, MON, 9, 0, 0, false},
      {"no off value: the minute", {8, 0, 0}, {17, 0, 0}, 0, 0x7F, MON, 8, 0, 59, true},
      {"no off value at 23:59:30 to midnight",
       {23, 59, 30},
       {0, 0, 0},
       0,
       0x7F,
       MON,
       23,
       59,
       59,
       true},
      {"no off value at 23:59:30 does not wrap",
       {23, 59, 30},
       {0, 0, 0},
       0,
       0x7F,
       MON,
       0,
       0,
       10,
       false},
      {"weekdays Mon-Fri on Monday", {8, 0, 0}, {17, 0, 0}, 1, 0x3E, MON, 12, 0, 0, true},
      {"weekdays Mon-Fri on Saturday", {8, 0, 0}, {17, 0, 0}, 1, 0x3E, SAT, 12, 0, 0, false},
      {"weekdays Mon-Fri on Sunday", {8, 0, 0}, {17, 0, 0}, 1, 0x3E, SUN, 12, 0, 0, false},
      {"Sunday only on Sunday", {8, 0, 0}, {17, 0, 0}, 1, 0x01, SUN, 12, 0, 0, true},
  };
  CEibUnitTable units;
  for (const WindowCase& c : cases) {
    // A new program for each case keeps run-time state of one evaluation from reaching the next.
    auto t = OneChannel(c.on, c.off, c.use_off, c.days);
    const bool on = TimerIsOn(*t, LocalAt(c.weekday, c.hour, c.minute, c.second), units);
    EXPECT_EQ(on, c.expect_on) << c.what;
    // The result is also stored in the program: ChannelOn for the channel and AnyOn for the
    // program must agree with the returned value.
    EXPECT_EQ(t->ChannelOn[0], c.expect_on ? 1 : 0) << c.what;
    EXPECT_EQ(t->AnyOn, c.expect_on ? 1 : 0) << c.what;
  }
}

TEST(TimerIsOnTest, UsesTheInjectedClock) {
  CManualClock clock;
  // The overload without a time argument takes it from the installed clock. This setting is global
  // and holds only a pointer to the local object.
  SetClock(&clock);
  CEibUnitTable units;
  auto t = OneChannel({22, 0, 0}, {6, 0, 0}, 1, 0x02);  // Monday only
  clock.set_weekday_time(MON, 23, 0);
  EXPECT_TRUE(TimerIsOn(*t, units));
  clock.set_weekday_time(2, 23, 0);  // Tuesday
  EXPECT_FALSE(TimerIsOn(*t, units));
  // Must run before clock goes out of scope, or the global pointer would dangle in later tests.
  // The checks above are EXPECT, which do not leave the function early, so this line is reached
  // even when one fails.
  SetClock(nullptr);
}

// A one-minute channel evaluated every second: on again the next day (across
// the end of a month), and again the same day when its on time is changed
// after it has switched.
TEST(TimerIsOnTest, OneMinuteChannelSwitchesDailyAndAfterATimeChange) {
  CEibUnitTable units;
  CManualClock clock;
  auto t = OneChannel({8, 0, 0}, {0, 0, 0}, 0, 0x7F);
  // Evaluates first and then advances, so n seconds starting at 07:59:00 cover 07:59:00 up to n -
  // 1 seconds later. The same program is used throughout, so state from one run carries into the
  // next.
  auto seconds_on = [&](int seconds) {
    int n = 0;
    for (int i = 0; i < seconds; ++i, clock.advance_ms(1000)) {
      n += TimerIsOn(*t, clock.local_now(), units) ? 1 : 0;
    }
    return n;
  };
  clock.set_local(2026, 1, 31, 7, 59, 0);
  // The 180 evaluations run from 07:59:00 to 08:01:59. The channel is on from 08:00:00 to 08:01:00
  // with both ends counted, which makes 61 and not 60.
  EXPECT_EQ(seconds_on(3 * 60), 61);
  clock.set_local(2026, 2, 1, 7, 59, 0);
  EXPECT_EQ(seconds_on(3 * 60), 61) << "the next day, a new month";
  // The clock now stands at 08:02:00, after this day's switching. The next 360 evaluations reach
  // 08:07:59 and so contain the whole new minute, 08:05:00 to 08:06:00.
  t->Time_On[0] = {8, 5, 0};
  EXPECT_EQ(seconds_on(6 * 60), 61) << "a new on time the same day";
}

TEST(TimerIsOnTest, DisabledProgramAndChannel) {
  CEibUnitTable units;
  auto t = OneChannel({8, 0, 0}, {17, 0, 0}, 1, 0x7F);
  // Channel 1 gets a window that covers noon on every weekday, so the enable flag alone keeps it
  // off.
  t->On_Off_Enable[1] = 0;
  t->Time_On[1] = {0, 0, 0};
  t->Time_Off[1] = {23, 59, 59};
  t->WeekDays[1] = 0x7F;
  const struct tm noon = LocalAt(MON, 12, 0, 0);
  ASSERT_TRUE(TimerIsOn(*t, noon, units));
  EXPECT_EQ(t->ChannelOn[1], 0);  // a disabled channel is never on

  // The call above left ChannelOn[0] and AnyOn at 1, so the zeros below show that a disabled
  // program has them cleared and not just left alone. The lock fields are set to 1 for the
  // opposite reason, to show that they survive.
  t->UseIt = 0;
  t->LockState[0] = 1;
  t->PrevLockState[0] = 1;
  EXPECT_FALSE(TimerIsOn(*t, noon, units));
  EXPECT_EQ(t->ChannelOn[0], 0);
  EXPECT_EQ(t->AnyOn, 0);
  EXPECT_EQ(t->LockState[0], 1);  // lock fields untouched
  EXPECT_EQ(t->PrevLockState[0], 1);
}

TEST(TimerIsOnTest, YearCalendar) {
  CEibUnitTable units;
  CIniFile ini;
  ini.PutString("Timer_0", "Days_On_0", "1" + std::string(30, '0'));  // only 1 January
  ini.PutString("Timer_0", "Days_On_3", std::string(30, '0'));        // 30 characters: all April
  auto t = std::make_unique<_timer>();
  // Reading comes before the assignments below because it fills fields whose keys are missing with
  // defaults, which would turn the program off again. The default weekday mask of 255 lets the
  // calendar alone decide the day.
  ReadTimer(ini, 0, *t, nullptr);
  t->UseIt = 1;
  t->UseYearTimer = 1;
  t->On_Off_Enable[0] = 1;
  t->Use_Off_Value[0] = 1;
  t->Time_On[0] = {0, 0, 0};
  t->Time_Off[0] = {23, 59, 59};

  EXPECT_TRUE(TimerIsOn(*t, LocalDate(2025, 1, 1, 12, 0), units));
  EXPECT_FALSE(TimerIsOn(*t, LocalDate(2025, 1, 2, 12, 0), units));
  // Month keys count from 0, so Days_On_3 is April. Its text is one character short of 31 and is
  // not applied, which leaves the whole month marked in spite of its zeros.
  EXPECT_TRUE(TimerIsOn(*t, LocalDate(2025, 4, 17, 12, 0), units));
  EXPECT_TRUE(TimerIsOn(*t, LocalDate(2025, 5, 31, 12, 0), units));  // no key: marked

  // With the year calendar switched off its marks no longer matter, and 2 January, refused above,
  // is on.
  t->UseYearTimer = 0;
  EXPECT_TRUE(TimerIsOn(*t, LocalDate(2025, 1, 2, 12, 0), units));
}

TEST(TimerIsOnTest, LockDataPoint) {
  CEibUnitTable units;
  // The lookup takes the first entry with the right name that is valid and has a write address.
  // Here that is the third one with value 0, so the channel starts unlocked even though its
  // neighbours hold 1.
  std::vector<_eib_unit> list;
  list.push_back(MakeUnit("lock", 1, 1, /*valid=*/0));  // skipped: not valid
  list.push_back(MakeUnit("lock", 0, 1));               // skipped: no write address
  list.push_back(MakeUnit("lock", 2, 0));               // the one that counts
  list.push_back(MakeUnit("lock", 3, 1));               // later entries are not used
  units.Replace(list);

  auto t = OneChannel({8, 0, 0}, {17, 0, 0}, 1, 0x7F);
  strcpy(t->Eib_Unit_Sperre[0], "lock");
  t->EibUnitSperre[0].set_name("lock");
  t->Update_On_Restart[0] = 1;
  const struct tm noon = LocalAt(MON, 12, 0, 0);

  EXPECT_TRUE(TimerIsOn(*t, noon, units));
  EXPECT_EQ(t->LockState[0], 0);
  EXPECT_EQ(t->LockChanged[0], 0);

  t->Sperre_Inv[0] = 1;  // value 0 inverted: locked
  EXPECT_TRUE(TimerIsOn(*t, noon, units));
  EXPECT_EQ(t->ChannelOn[0], 1);  // the lock does not switch the channel off here
  EXPECT_EQ(t->LockState[0], 1);
  // The previous state is brought up to date within the same call, so the change has to be read
  // from LockChanged and not by comparing the two states afterwards.
  EXPECT_EQ(t->PrevLockState[0], 1);
  EXPECT_EQ(t->LockChanged[0], 1);

  // A day the channel does not run keeps the lock fields.
  t->LockChanged[0] = 0;
  // Without the inversion, value 0 would now mean unlocked. The state staying at 1 on Sunday,
  // which 0x3E leaves out, shows that the lock was not evaluated at all.
  t->Sperre_Inv[0] = 0;
  t->WeekDays[0] = 0x3E;
  TimerIsOn(*t, LocalAt(SUN, 12, 0, 0), units);
  EXPECT_EQ(t->LockState[0], 1);
  EXPECT_EQ(t->LockChanged[0], 0);

  // Without Update_On_Restart a change is not flagged.
  t->Update_On_Restart[0] = 0;
  TimerIsOn(*t, noon, units);
  EXPECT_EQ(t->LockState[0], 0);
  EXPECT_EQ(t->LockChanged[0], 0);

  // A lock data point missing from the table is no lock, inverted or not.
  t->Sperre_Inv[0] = 1;
  // Only EibUnitSperre is renamed while Eib_Unit_Sperre still says "lock", so the lookup goes by
  // the former. Had the old entry been found, its inverted 0 would give a lock state of 1.
  t->EibUnitSperre[0].set_name("absent");
  TimerIsOn(*t, noon, units);
  EXPECT_EQ(t->LockState[0], 0);
}

class TimerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. The slash
    // added afterwards is needed because file names are appended to dir_ directly.
    char tmpl[] = "/tmp/quarzel_timer_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(TimerFileTest, MissingFileGivesDefaults) {
  CIniFile ini;
  EXPECT_EQ(ReadTimersFile(ini, dir_), 0);
  auto table = std::make_unique<TimerTable>();
  ReadTimers(ini, *table, nullptr);
  for (const _timer& t : *table) {
    EXPECT_EQ(t.UseIt, 0);
    EXPECT_STREQ(t.Caption, "Reserve");
    for (int j = 0; j < TIMER_CHANNELS; ++j) {
      EXPECT_STREQ(t.Caption_On_Off[j], "Zeit");
      EXPECT_EQ(t.WeekDays[j], 255);
      EXPECT_EQ(t.Update_On_Restart[j], 1);
      EXPECT_EQ(t.On_Off_Enable[j], 0);
    }
    for (const auto& month : t.YearCalendar) {
      for (uint8_t day : month) EXPECT_EQ(day, 1);
    }
  }
  // Asking for missing keys must not put the defaults into the INI data or mark it as changed.
  EXPECT_FALSE(ini.IsModified());
}

TEST_F(TimerFileTest, ReadingRules) {
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before it is read below.
  std::ofstream(dir_ + TIMERS_FILE_NAME)
      << "[Timer_4]\nUseIt=1\nCaption=" << std::string(300, 'c') << "\n"
      << "Time_On_0=7:30:00\nTime_Off_0=18:45:30\n"
      << "Eib_Unit_1=" << std::string(300, 'n') << "\nEib_Unit_2=light\n"
      << "Send_Zykl_0=60\nSend_Zykl_Off_0=90\nUpdate_On_Restart_0=0\nSend_Zykl_1=60\n"
      << "WeekDays_0=511\nEib_Value_0=1,5\nCaption_On_Off_0=K\xfc"
         "che\n";
  CConfig config;
  config.EibUnits().Replace({MakeUnit("light", 5, 1)});
  CIniFile ini;
  ASSERT_EQ(ReadTimersFile(ini, dir_), 1);
  auto t = std::make_unique<_timer>();
  t->Time_On[0] = {9, 9, 9};
  ReadTimer(ini, 4, *t, config.Resolver());

  EXPECT_EQ(strlen(t->Caption), 255u);
  EXPECT_EQ(t->Time_On[0].hour, 9);  // 7 characters: the old time stays
  EXPECT_EQ(t->Time_On[0].minute, 9);
  EXPECT_EQ(t->Time_Off[0].hour, 18);
  EXPECT_EQ(t->Time_Off[0].minute, 45);
  EXPECT_EQ(t->Time_Off[0].second, 30);
  // The limits differ by field: of 300 characters the caption keeps 255, the stored unit name 254
  // and the name in the resolved unit 63.
  EXPECT_EQ(strlen(t->Eib_Unit[1]), 254u);
  EXPECT_EQ(strlen(t->EibUnit[1].Name), 63u);
  EXPECT_EQ(t->EibUnit[2].Addr_Write[0], 5);  // resolved from the table
  EXPECT_EQ(t->SendCountdownOn[0], 60);       // no restart update: countdown runs
  EXPECT_EQ(t->SendCountdownOff[0], 90);
  // Update_On_Restart_1 is not in the file and defaults to 1, so the countdown starts at 0 despite
  // the cycle of 60.
  EXPECT_EQ(t->SendCountdownOn[1], 0);  // restart update: send at once
  EXPECT_EQ(t->WeekDays[0], 0xFF);      // low 8 bits
  EXPECT_DOUBLE_EQ(t->Eib_Value[0], 1.5);
  // The byte 0xFC comes through unconverted. The literal is split because the following "c" is a
  // hex digit and would otherwise become part of the escape.
  EXPECT_STREQ(t->Caption_On_Off[0],
               "K\xfc"
               "che");
}

// Values vary with program and channel so that a mixed-up index shows as a difference. Both tables
// are compared field by field, since run-time fields are not part of what is stored.
TEST_F(TimerFileTest, WriteReadWriteRoundTrip) {
  auto a = std::make_unique<TimerTable>();
  for (int n = 0; n < TIMER_COUNT; ++n) {
    _timer& t = (*a)[n];
    t.UseIt = n % 2;
    t.UseYearTimer = 1;
    snprintf(t.Caption, sizeof(t.Caption), "Programm %d \xe4", n);
    for (int m = 0; m < TIMER_MONTHS; ++m) {
      for (int d = 0; d < TIMER_MONTH_DAYS; ++d) t.YearCalendar[m][d] = (m + d + n) % 3 == 0;
    }
    for (int j = 0; j < TIMER_CHANNELS; ++j) {
      t.Time_On[j] = {j, 10 + j, 20 + j};
      t.Time_Off[j] = {23 - j, 59 - j, j};
      snprintf(t.Eib_Unit[j], sizeof(t.Eib_Unit[j]), "unit %d/%d", n, j);
      snprintf(t.Eib_Unit_Sperre[j], sizeof(t.Eib_Unit_Sperre[j]), "lock %d", j);
      snprintf(t.Caption_On_Off[j], sizeof(t.Caption_On_Off[j]), "Kanal %d", j);
      t.Eib_Value[j] = 21.25 + j;
      t.Eib_Value_Off[j] = -3.5 * j;
      t.Use_Off_Value[j] = j % 2;
      t.Sperre_Inv[j] = (j + 1) % 2;
      t.Update_On_Restart[j] = j % 3 == 0;
      t.On_Off_Enable[j] = 1;
      t.Send_Zykl[j] = 100 * j;
      t.Send_Zykl_Off[j] = 7 * j;
      t.WeekDays[j] = static_cast<uint8_t>(0x41 + j);
    }
  }
  {
    CIniFile ini;
    // No file exists yet, so the result is not checked. The call is still needed before Write,
    // which takes no path of its own.
    ReadTimersFile(ini, dir_);
    WriteTimers(ini, *a);
    ASSERT_EQ(ini.Write(), 1);
  }
  auto b = std::make_unique<TimerTable>();
  {
    // A new CIniFile makes sure the second table is filled from the disk and not from data kept by
    // the writer.
    CIniFile ini;
    ASSERT_EQ(ReadTimersFile(ini, dir_), 1);
    ReadTimers(ini, *b, nullptr);
  }
  for (int n = 0; n < TIMER_COUNT; ++n) {
    const _timer& x = (*a)[n];
    const _timer& y = (*b)[n];
    EXPECT_EQ(x.UseIt, y.UseIt);
    EXPECT_EQ(x.UseYearTimer, y.UseYearTimer);
    EXPECT_STREQ(x.Caption, y.Caption);
    EXPECT_EQ(memcmp(x.YearCalendar, y.YearCalendar, sizeof(x.YearCalendar)), 0) << n;
    for (int j = 0; j < TIMER_CHANNELS; ++j) {
      EXPECT_EQ(x.Time_On[j].hour, y.Time_On[j].hour);
      EXPECT_EQ(x.Time_On[j].minute, y.Time_On[j].minute);
      EXPECT_EQ(x.Time_On[j].second, y.Time_On[j].second);
      EXPECT_EQ(x.Time_Off[j].hour, y.Time_Off[j].hour);
      EXPECT_EQ(x.Time_Off[j].minute, y.Time_Off[j].minute);
      EXPECT_EQ(x.Time_Off[j].second, y.Time_Off[j].second);
      EXPECT_STREQ(x.Eib_Unit[j], y.Eib_Unit[j]);
      EXPECT_STREQ(x.Eib_Unit_Sperre[j], y.Eib_Unit_Sperre[j]);
      // The lock unit gets its name from the stored text even though no resolver was passed.
      EXPECT_STREQ(y.EibUnitSperre[j].Name, y.Eib_Unit_Sperre[j]);
      EXPECT_STREQ(x.Caption_On_Off[j], y.Caption_On_Off[j]);
      EXPECT_DOUBLE_EQ(x.Eib_Value[j], y.Eib_Value[j]);
      EXPECT_DOUBLE_EQ(x.Eib_Value_Off[j], y.Eib_Value_Off[j]);
      EXPECT_EQ(x.Use_Off_Value[j], y.Use_Off_Value[j]);
      EXPECT_EQ(x.Sperre_Inv[j], y.Sperre_Inv[j]);
      EXPECT_EQ(x.Update_On_Restart[j], y.Update_On_Restart[j]);
      EXPECT_EQ(x.On_Off_Enable[j], y.On_Off_Enable[j]);
      EXPECT_EQ(x.Send_Zykl[j], y.Send_Zykl[j]);
      EXPECT_EQ(x.Send_Zykl_Off[j], y.Send_Zykl_Off[j]);
      EXPECT_EQ(x.WeekDays[j], y.WeekDays[j]);
    }
  }

  // The written text of one program, in key order.
  CIniFile ini;
  ReadTimersFile(ini, dir_);
  EXPECT_EQ(ini.GetString("Timer_1", "Time_On_2", ""), "02:12:22");
  EXPECT_EQ(ini.GetString("Timer_1", "Eib_Value_2", ""), "23.250000");
  EXPECT_EQ(ini.GetString("Timer_1", "Days_On_0", "").size(), 31u);
  CIniSection* sec = ini.GetSection(1);
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->GetKey(0), "UseIt");
  EXPECT_EQ(sec->GetKey(3), "Days_On_0");
  EXPECT_EQ(sec->GetKey(15), "Time_On_0");
  EXPECT_EQ(sec->GetKey(28), "WeekDays_0");
  // Three program keys come first, then 12 month keys at 3 to 14, then 14 keys for each of 8
  // channels. Channel 0 therefore spans 15 to 28, and the total is 127.
  EXPECT_EQ(sec->GetKeyCount(), 3 + 12 + 8 * 14);
}

TEST(TimerStoredEqualTest, OnlyStoredFieldsCount) {
  _timer a;
  std::strcpy(a.Caption, "Haus");
  a.Eib_Value[2] = 1.5;
  _timer b = a;
  // Run-time state and the resolved data point's value are not stored.
  b.ChannelOn[2] = 1;
  b.SendCountdownOn[2] = 17;
  b.EibUnit[2].set_value(1);
  b.EibUnit[2].Valid = 1;
  EXPECT_TRUE(TimerStoredEqual(a, b));
  b.WeekDays[7] = 1;
  EXPECT_FALSE(TimerStoredEqual(a, b));
  // Starting again from a leaves one difference at a time, so each check depends on a single
  // field.
  b = a;
  b.YearCalendar[1][28] = 1;
  EXPECT_FALSE(TimerStoredEqual(a, b));
  b = a;
  b.Caption[0] = 'M';
  EXPECT_FALSE(TimerStoredEqual(a, b));
}

}  // namespace
