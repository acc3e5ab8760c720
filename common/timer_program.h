// Time programs: 32 programs of 8 channels each that switch data points by
// the clock, stored as the sections [Timer_0] .. [Timer_31] of
// quarzel_timers.ini.
//
// The readers and writers work on an already loaded CIniFile (CConfig keeps
// quarzel_timers.ini in memory); the caller loads and saves the file.
//
// Threading: a _timer is a plain value. TimerIsOn writes the run-time fields
// of the record it evaluates, so each record set belongs to one evaluating
// thread. To reload while another thread evaluates, copy the table
// (TimerTable is a plain std::array, copyable by value), read the file into
// the copy and swap it in under the owner's lock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "daily_minute.h"
#include "eib_unit.h"
#include "settings_files.h"

class CIniFile;
class CEibUnitTable;

constexpr int TIMER_COUNT = 32;          // time programs per installation
constexpr int TIMER_CHANNELS = 8;        // channels per time program
constexpr int TIMER_CAPTION_SIZE = 256;  // Caption: at most 255 characters
constexpr int TIMER_TEXT_SIZE = 255;     // channel texts: at most 254 characters
// The label of a channel nobody named; the panel shows it in its language.
constexpr const char* TIMER_CHANNEL_DEFAULT_CAPTION = "Zeit";
constexpr int TIMER_MONTHS = 12;
constexpr int TIMER_MONTH_DAYS = 31;

// File name of the time programs in the configuration directory.
constexpr const char* TIMERS_FILE_NAME = SettingsFileName(SETTINGS_FILE_TIMERS);

// Resolves a data-point name into a record: sets unit's name and copies the
// table's entry of that name over it (CConfig::FindEibUnit). A name that is
// not in the table leaves the other fields as they were.
using EibUnitResolver = std::function<bool(const char* name, _eib_unit& unit)>;

struct _timer_time {
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// One time program. Stored fields first, then the run-time state.
struct _timer {
  int32_t UseIt = 0;         // program enabled
  int32_t UseYearTimer = 0;  // restrict to the days marked in YearCalendar
  char Caption[TIMER_CAPTION_SIZE] = {};
  _timer_time Time_On[TIMER_CHANNELS];
  _timer_time Time_Off[TIMER_CHANNELS];
  int32_t Send_Zykl[TIMER_CHANNELS] = {};                      // period of the cyclic on send
  int32_t Send_Zykl_Off[TIMER_CHANNELS] = {};                  // period of the cyclic off send
  char Eib_Unit[TIMER_CHANNELS][TIMER_TEXT_SIZE] = {};         // data-point name
  char Eib_Unit_Sperre[TIMER_CHANNELS][TIMER_TEXT_SIZE] = {};  // lock data point ("" = none)
  char Caption_On_Off[TIMER_CHANNELS][TIMER_TEXT_SIZE] = {};   // channel label
  double Eib_Value[TIMER_CHANNELS] = {};                       // value sent on switching on
  double Eib_Value_Off[TIMER_CHANNELS] = {};                   // value sent on switching off
  int32_t Use_Off_Value[TIMER_CHANNELS] = {};                  // channel has an off time and value
  int32_t Sperre_Inv[TIMER_CHANNELS] = {};                     // invert the lock data point
  int32_t Update_On_Restart[TIMER_CHANNELS] = {};              // resend at (re)start / lock change
  int32_t On_Off_Enable[TIMER_CHANNELS] = {};                  // channel enabled
  uint8_t WeekDays[TIMER_CHANNELS] = {};  // bit 0 Sunday .. bit 6 Saturday (tm_wday)
  uint8_t YearCalendar[TIMER_MONTHS][TIMER_MONTH_DAYS] = {};  // [month][day-1]: 1 = runs

  // Run-time state (never stored).
  int32_t PrevUpdateOnRestart[TIMER_CHANNELS] = {};
  uint8_t AnyOn = 0;                       // result of the last evaluation
  uint8_t ChannelOn[TIMER_CHANNELS] = {};  // channel on by the clock
  uint8_t LockState[TIMER_CHANNELS] = {};  // lock active at the last evaluation
  uint8_t PrevLockState[TIMER_CHANNELS] = {};
  uint8_t LockChanged[TIMER_CHANNELS] = {};  // lock changed while Update_On_Restart is set
  // One-minute channels (no off value) switch once per local day.
  DailyMinute Minute[TIMER_CHANNELS];
  DailyMinuteClock LastEvaluation;
  int32_t SendCountdownOn[TIMER_CHANNELS] = {};
  int32_t SendCountdownOff[TIMER_CHANNELS] = {};
  _eib_unit EibUnit[TIMER_CHANNELS];        // resolved from Eib_Unit
  _eib_unit EibUnitSperre[TIMER_CHANNELS];  // resolved from Eib_Unit_Sperre
};

using TimerTable = std::array<_timer, TIMER_COUNT>;

// Fills timer from section [Timer_n] of ini. The record is not cleared
// first: missing keys give their defaults (and are added to the section in
// memory), time texts of 7 characters or fewer keep the old time. Channel
// data-point names are resolved with resolve (may be empty: names only). A
// channel the file does not name yet gets channel_caption (Latin-1; the
// panel names it in its language).
void ReadTimer(CIniFile& ini, int n, _timer& timer, const EibUnitResolver& resolve,
               const std::string& channel_caption = TIMER_CHANNEL_DEFAULT_CAPTION);
// Puts the stored fields of timer into section [Timer_n] of ini; the caller
// writes the file.
void WriteTimer(CIniFile& ini, int n, const _timer& timer);

// True when a and b give the same [Timer_%d] section: every stored field
// is equal as the file holds it; the run-time state and the resolved data
// points are not looked at.
bool TimerStoredEqual(const _timer& a, const _timer& b);
// now, with every stored field in which edited differs from base taken
// from edited (a field is a key of the file): the edits made over base,
// put over another save of the record. Run-time state and resolved data
// points are those of now; the caller resolves the data points.
_timer TimerWithEdits(const _timer& base, const _timer& edited, const _timer& now);

// Values a channel accepts: on times 00:00 to 23:59, off times the same or
// 24:00 (the end of the day), channel switch 0 (off) or 1 (on).
bool TimerOnTimeValid(int32_t hour, int32_t minute);
bool TimerOffTimeValid(int32_t hour, int32_t minute);
bool TimerEnableValid(int32_t enable);

// ReadTimer / WriteTimer for all 32 programs, index = program number.
void ReadTimers(CIniFile& ini, TimerTable& timers, const EibUnitResolver& resolve);
void WriteTimers(CIniFile& ini, const TimerTable& timers);

// Loads quarzel_timers.ini of config_dir (base directory + PathConfig) into
// ini; 0 when the file cannot be read (ini empty), else 1.
int ReadTimersFile(CIniFile& ini, const std::string& config_dir);

// Evaluates timer at the local time now: fills ChannelOn, AnyOn and the lock
// fields and returns AnyOn. A channel without an off value is on for the
// minute from its on time once per day (daily_minute.h).
bool TimerIsOn(_timer& timer, const struct tm& now, const CEibUnitTable& units);
// The same at the current local time of the clock seam (GetClock()).
bool TimerIsOn(_timer& timer, const CEibUnitTable& units);
