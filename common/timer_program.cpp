// Time programs: reading, writing and evaluating the [Timer_%d] sections.
#include "timer_program.h"

#include <cstdio>
#include <cstring>

#include "clock.h"
#include "ini_file.h"
#include "ini_table.h"
#include "number_text.h"

namespace {

std::string SectionName(int n) { return "Timer_" + format_int(n); }

// Key("Days_On", 3) gives "Days_On_3", the same form as the "%d" names in the tables below.
std::string Key(const char* base, int index) { return std::string(base) + "_" + format_int(index); }

// atoi of a two-character piece of text (a non-digit ends the number).
int32_t TwoDigits(const std::string& text, size_t pos) {
  // substr throws when pos lies past the end of the text; the length check in ReadTime keeps
  // positions 0, 3 and 6 inside it.
  return text_to_int32(std::string_view(text).substr(pos, 2));
}

// "hh:mm:ss" into a _timer_time; texts of 7 characters or fewer leave it
// unchanged.
void ReadTime(CIniFile& ini, const std::string& section, const std::string& key, void* member) {
  // The default is long enough to be parsed, so a missing key sets midnight, while a short text
  // such as "7:30:00" (7 characters) keeps the old time.
  const std::string text = ini.GetString(section, key, "00:00:00");
  if (text.size() <= 7) return;
  _timer_time& t = *static_cast<_timer_time*>(member);
  // The columns are fixed and the separators are not looked at: "06:30:15" gives 6, 30 and 15.
  t.hour = TwoDigits(text, 0);
  t.minute = TwoDigits(text, 3);
  t.second = TwoDigits(text, 6);
}

void WriteTime(CIniFile& ini, const std::string& section, const std::string& key,
               const void* member) {
  const _timer_time& t = *static_cast<const _timer_time*>(member);
  // Three int32_t of up to 11 characters, two colons and the end mark need at most 36 bytes.
  char text[48];
  snprintf(text, sizeof(text), "%02d:%02d:%02d", static_cast<int>(t.hour),
           static_cast<int>(t.minute), static_cast<int>(t.second));
  ini.PutString(section, key, text);
}

using T = _timer;

constexpr IniField kProgramKeys[] = {
    IniInt("UseIt", INI_AT(T, UseIt)),
    IniInt("UseYearTimer", INI_AT(T, UseYearTimer)),
    IniText("Caption", INI_AT(T, Caption), "Reserve"),
};
static_assert(IniTableValid(kProgramKeys), "key bound to a member of another size");

// The keys of one channel, in file order; "%d" is the channel.
constexpr IniField kChannelKeys[] = {
    IniCustom("Time_On_%d", INI_EACH(T, Time_On), ReadTime, WriteTime),
    IniCustom("Time_Off_%d", INI_EACH(T, Time_Off), ReadTime, WriteTime),
    IniText("Eib_Unit_%d", INI_EACH(T, Eib_Unit)),
    IniText("Eib_Unit_Sperre_%d", INI_EACH(T, Eib_Unit_Sperre)),
    IniText("Caption_On_Off_%d", INI_EACH(T, Caption_On_Off), TIMER_CHANNEL_DEFAULT_CAPTION),
    IniDouble("Eib_Value_%d", INI_EACH(T, Eib_Value)),
    IniDouble("Eib_Value_Off_%d", INI_EACH(T, Eib_Value_Off)),
    IniInt("Use_Off_Value_%d", INI_EACH(T, Use_Off_Value)),
    IniInt("Sperre_Inv_%d", INI_EACH(T, Sperre_Inv)),
    IniInt("Update_On_Restart_%d", INI_EACH(T, Update_On_Restart), 1),
    IniInt("On_Off_Enable_%d", INI_EACH(T, On_Off_Enable)),
    IniLong("Send_Zykl_%d", INI_EACH(T, Send_Zykl)),
    IniLong("Send_Zykl_Off_%d", INI_EACH(T, Send_Zykl_Off)),
    IniByte("WeekDays_%d", INI_EACH(T, WeekDays), 255),
};
static_assert(IniTableValid(kChannelKeys), "key bound to a member of another size");

// An off time of 24:00 gives 86400, which stays above every valid on time, so such a window does
// not count as one over midnight.
int32_t SecondsOfDay(const _timer_time& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Lock value of a channel: the first valid table entry with a write address
// and the lock data point's name.
bool ChannelLocked(const _timer& timer, int j, const CEibUnitTable& units) {
  // A channel without a lock data point is never locked, not even with Sperre_Inv set.
  if (timer.Eib_Unit_Sperre[j][0] == '\0') return false;
  const char* name = timer.EibUnitSperre[j].Name;
  bool found = false;
  double v = 0;
  // ForEach goes on after a hit; found makes the later entries drop out, so the first match
  // counts.
  units.ForEach([&](const _eib_unit& unit) {
    if (found || !unit.has_write_addr() || !unit.Valid || strcmp(unit.Name, name) != 0) return;
    found = true;
    v = unit.get_value();
  });
  // Decided before the inversion: a lock point missing from the table leaves the channel unlocked
  // even when Sperre_Inv would turn a 0 into a lock.
  if (!found) return false;
  if (timer.Sperre_Inv[j]) v = (v == 0) ? 1 : 0;
  return v != 0;
}

}  // namespace

void ReadTimer(CIniFile& ini, int n, _timer& timer, const EibUnitResolver& resolve,
               const std::string& channel_caption) {
  const std::string sec = SectionName(n);
  IniIo io = IniIo::Reader(ini, nullptr);
  io.Fields(sec, &timer, kProgramKeys);

  for (int m = 0; m < TIMER_MONTHS; ++m) {
    const std::string days = ini.GetString(sec, Key("Days_On", m), "");
    // The length test keeps days[30], the last index read, inside the text. In a full text,
    // characters other than '1' clear their day.
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) {
      // A text of 30 characters or fewer marks the whole month.
      timer.YearCalendar[m][d] = (days.size() > 30) ? (days[d] == '1') : 1;
    }
  }

  for (int j = 0; j < TIMER_CHANNELS; ++j) {
    const std::string caption_key = Key("Caption_On_Off", j);
    const CIniSection* section = ini.FindSection(sec);
    // Must be looked up before io.Fields, which adds missing keys with their defaults; afterwards
    // a channel the file never named would look named.
    const bool named = section != nullptr && section->Find(caption_key) != nullptr;
    io.Fields(sec, &timer, kChannelKeys, IniAt::Key(j));
    if (!named && channel_caption != TIMER_CHANNEL_DEFAULT_CAPTION) {
      // A longer caption is cut to 254 characters and always ends in a null.
      snprintf(timer.Caption_On_Off[j], sizeof(timer.Caption_On_Off[j]), "%s",
               channel_caption.c_str());
      // The default just added to the file in memory names it alike.
      section = ini.FindSection(sec);
      if (section != nullptr && section->Find(caption_key) != nullptr) {
        ini.PutString(sec, caption_key, timer.Caption_On_Off[j]);
      }
    }
    // The resolved records are not cleared: a name missing from the table
    // keeps the rest of the previous copy.
    timer.EibUnit[j].set_name(timer.Eib_Unit[j]);
    // Names are set before resolving because resolve is handed the name out of the very record it
    // fills; without a resolver they are all that changes.
    timer.EibUnitSperre[j].set_name(timer.Eib_Unit_Sperre[j]);
    if (resolve) {
      resolve(timer.EibUnit[j].Name, timer.EibUnit[j]);
      resolve(timer.EibUnitSperre[j].Name, timer.EibUnitSperre[j]);
    }
    // With Send_Zykl at 300 the countdown starts at 300, or at 0 when Update_On_Restart is set.
    timer.SendCountdownOn[j] = timer.Update_On_Restart[j] ? 0 : timer.Send_Zykl[j];
    timer.SendCountdownOff[j] = timer.Update_On_Restart[j] ? 0 : timer.Send_Zykl_Off[j];
  }
}

void WriteTimer(CIniFile& ini, int n, const _timer& timer) {
  const std::string sec = SectionName(n);
  IniIo io = IniIo::Writer(ini);
  io.Fields(sec, &timer, kProgramKeys);
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    // All 31 places are written for short months too, because ReadTimer takes a shorter text to
    // mean that every day is marked.
    std::string days(TIMER_MONTH_DAYS, '0');
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) {
      if (timer.YearCalendar[m][d] == 1) days[d] = '1';
    }
    ini.PutString(sec, Key("Days_On", m), days);
  }
  for (int j = 0; j < TIMER_CHANNELS; ++j) io.Fields(sec, &timer, kChannelKeys, IniAt::Key(j));
}

bool TimerStoredEqual(const _timer& a, const _timer& b) {
  // Both records as the file would hold them, compared key by key.
  CIniFile ini_a;
  CIniFile ini_b;
  // Both use number 0, so the section names agree, and the same writer puts the keys in the same
  // order, which lets the loop compare them by index.
  WriteTimer(ini_a, 0, a);
  WriteTimer(ini_b, 0, b);
  const CIniSection* sa = ini_a.GetSection(0);
  const CIniSection* sb = ini_b.GetSection(0);
  if (sa->GetKeyCount() != sb->GetKeyCount()) return false;
  for (int i = 0; i < sa->GetKeyCount(); ++i) {
    if (sa->GetKey(i) != sb->GetKey(i) || sa->GetValueAt(i) != sb->GetValueAt(i)) return false;
  }
  return true;
}

// Merges by key text. If base has Time_On_0 at 06:00:00, edited has 07:00:00 and now has a new
// Caption, the result has 07:00:00 and the new Caption.
_timer TimerWithEdits(const _timer& base, const _timer& edited, const _timer& now) {
  CIniFile ini_base;
  CIniFile ini_edited;
  CIniFile ini_now;
  WriteTimer(ini_base, 0, base);
  WriteTimer(ini_edited, 0, edited);
  WriteTimer(ini_now, 0, now);
  const CIniSection* sb = ini_base.GetSection(0);
  const CIniSection* se = ini_edited.GetSection(0);
  for (int i = 0; i < se->GetKeyCount(); ++i) {
    const std::string key = se->GetKey(i);
    const std::string* was = sb->Find(key);
    if (was != nullptr && *was == se->GetValueAt(i)) continue;
    ini_now.PutString(se->GetName(), key, se->GetValueAt(i));
  }
  // ReadTimer does not clear its record, so starting from now keeps the run-time state. The send
  // countdowns are the exception: ReadTimer sets them afresh from the merged periods.
  _timer out = now;
  ReadTimer(ini_now, 0, out, nullptr);
  return out;
}

bool TimerOnTimeValid(int32_t hour, int32_t minute) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

bool TimerOffTimeValid(int32_t hour, int32_t minute) {
  return TimerOnTimeValid(hour, minute) || (hour == 24 && minute == 0);
}

bool TimerEnableValid(int32_t enable) { return enable == 0 || enable == 1; }

void ReadTimers(CIniFile& ini, TimerTable& timers, const EibUnitResolver& resolve) {
  for (int n = 0; n < TIMER_COUNT; ++n) ReadTimer(ini, n, timers[n], resolve);
}

void WriteTimers(CIniFile& ini, const TimerTable& timers) {
  for (int n = 0; n < TIMER_COUNT; ++n) WriteTimer(ini, n, timers[n]);
}

int ReadTimersFile(CIniFile& ini, const std::string& config_dir) {
  return ini.Read(config_dir, TIMERS_FILE_NAME);
}

bool TimerIsOn(_timer& timer, const struct tm& now, const CEibUnitTable& units) {
  // Stepped before any early return, so LastEvaluation moves on even while the program is disabled
  // or the day is not marked.
  const DailyMinuteNow moment = StepDailyMinuteClock(timer.LastEvaluation, now);
  const int32_t now_s = moment.second;
  uint8_t was_on[TIMER_CHANNELS];
  // DailyMinuteOn needs the previous state of the channel, which the memset below wipes. Clearing
  // first means each early return leaves all channels off.
  memcpy(was_on, timer.ChannelOn, sizeof(was_on));
  timer.AnyOn = 0;
  memset(timer.ChannelOn, 0, sizeof(timer.ChannelOn));
  if (timer.UseIt == 0) return false;

  const int day = now.tm_mday;
  const int month = now.tm_mon;
  // tm_mday counts from 1 and tm_mon from 0. A date outside the table skips the calendar test
  // instead of reading past the array.
  if (timer.UseYearTimer && day >= 1 && day <= TIMER_MONTH_DAYS && month >= 0 &&
      month < TIMER_MONTHS && timer.YearCalendar[month][day - 1] != 1) {
    return false;
  }

  for (int j = 0; j < TIMER_CHANNELS; ++j) {
    if (timer.On_Off_Enable[j] == 0) continue;
    const int32_t on = SecondsOfDay(timer.Time_On[j]);
    int32_t off = SecondsOfDay(timer.Time_Off[j]);
    // Without a distinct off time the channel is on for the minute from on.
    const bool one_minute = on == off || timer.Use_Off_Value[j] == 0;
    if (one_minute) off = on + 60;
    // WeekDays 62 (binary 0111110) means Monday to Friday. The bit is that of the current day,
    // also in the hours after midnight of a window that began the day before. A channel skipped
    // here keeps its lock fields from the last evaluation.
    if (now.tm_wday < 0 || now.tm_wday > 6 || ((timer.WeekDays[j] >> now.tm_wday) & 1) == 0) {
      continue;
    }

    // The lock does not hold back ChannelOn or AnyOn; it is only noted in the lock fields.
    const bool lock = ChannelLocked(timer, j, units);
    // With on above off the window runs over midnight: from 22:00 (79200) to 06:00 (21600), 23:00
    // (82800) and 05:00 (18000) are on and 12:00 (43200) is off. A window within one day includes
    // both of its end seconds, one over midnight neither.
    bool on_now = (on <= off) ? (on <= now_s && now_s <= off) : (now_s < off || now_s > on);
    if (one_minute) on_now = DailyMinuteOn(timer.Minute[j], was_on[j] != 0, moment, on);
    if (on_now) {
      timer.ChannelOn[j] = 1;
      timer.AnyOn = 1;
    }

    timer.LockState[j] = lock ? 1 : 0;
    // LockChanged is set here and not cleared, so it stays 1 through later evaluations without a
    // change.
    if (timer.LockState[j] != timer.PrevLockState[j] && timer.Update_On_Restart[j]) {
      timer.LockChanged[j] = 1;
    }
    // Kept up even without Update_On_Restart, so setting that option later does not report an old
    // change.
    timer.PrevLockState[j] = timer.LockState[j];
  }
  return timer.AnyOn != 0;
}

bool TimerIsOn(_timer& timer, const CEibUnitTable& units) {
  return TimerIsOn(timer, GetClock().local_now(), units);
}
