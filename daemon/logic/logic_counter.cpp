/*
 * Turns input values into counts, sums, times, averages, extremes, energy and period consumptions,
 * and keeps the results in one ini file. Values come in by several ways: calc() handles edges and
 * changed inputs, on_telegram() handles bus writes, tick_10ms() polls inputs that have no bus
 * type, and tick_1s() closes periods, moves running phases into the totals and saves about once an
 * hour. For sums, time averages and extremes, input_internal() helps to decide which way counts a
 * value. In both classes load() and save() work on one pointer list from entries(), and
 * configure() must run first because it sets the key and loads the stored values.
 */
#include "logic_counter.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "clock.h"
#include "ini_file.h"
#include "logic_number.h"

// --- counter file -----------------------------------------------------------

void logic_counter_load(const std::vector<LogicCounterEntry>& entries) {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_COUNTER_FILE_NAME);
  for (const LogicCounterEntry& e : entries) {
    // A "nan" or "inf" in the file is no count: it starts from 0.
    const double v = ini.GetDouble(e.section, e.key, 0.0);
    *e.value = std::isfinite(v) ? v : 0.0;
  }
  // Reading never marks the object modified, so nothing is written back.
}

bool logic_counter_save(const std::vector<LogicCounterEntry>& entries) {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_COUNTER_FILE_NAME);
  for (const LogicCounterEntry& e : entries) ini.PutDouble(e.section, e.key, *e.value);
  const bool written = ini.Write() != 0;  // atomic whole-file replacement
  // Detach the object from the file so that its destructor does not try a
  // failed write again.
  ini.Open(std::string(), std::string(), std::string());
  return written;
}

// --- COUNTER ----------------------------------------------------------------

CLogic_GUI_Control_COUNTER::~CLogic_GUI_Control_COUNTER() {
  // A block that was never configured has loaded nothing, and saving it would file its initial
  // zeros.
  if (configured) save();
}

// The pointers lead into this object, so the list is built anew for each save or load and must not
// outlive the block. The value name is the section here and the block key is the key within it;
// COUNTER_STWM files them the other way round.
std::vector<LogicCounterEntry> CLogic_GUI_Control_COUNTER::entries() {
  const std::string name = counter_key();
  return {{"Actual", name, &ctrl.OutputValue[1]},
          {"Param_1", name, &state_1},
          {"Param_2", name, &state_2},
          {"Param_3", name, &state_3},
          {"Param_4", name, &state_4}};
}

bool CLogic_GUI_Control_COUNTER::save() { return logic_counter_save(entries()); }
void CLogic_GUI_Control_COUNTER::load() { logic_counter_load(entries()); }

// Gives the seconds in one unit, since periods_step() counts one-second calls: Param[0] = 2 with
// unit 1 makes a period of 2 * 3600 = 7200 calls. Unknown units count as seconds.
double CLogic_GUI_Control_COUNTER::period_factor() const {
  switch (logic_to_int32(ctrl.Param[1])) {
    case 1:
      return 3600.0;
    case 2:
      return 86400.0;
    default:
      return 1.0;
  }
}

double CLogic_GUI_Control_COUNTER::period_param() {
  if (ctrl.Param[0] < 1.0) ctrl.Param[0] = 3600.0;
  return ctrl.Param[0];
}

// The second, hour or day of the year by the period unit; 0 for others.
// The hour repeated when summer time ends counts as an hour of its own.
int32_t CLogic_GUI_Control_COUNTER::local_time_stamp() const {
  const struct tm t = GetClock().local_now();
  switch (logic_to_int32(ctrl.Param[1])) {
    case 0:
      return t.tm_sec;
    case 1:
      // Doubling the hour leaves room for the summer time bit: 2 o'clock gives 5 in summer time
      // and 4 in the repeated hour after it.
      return t.tm_hour * 2 + (t.tm_isdst > 0 ? 1 : 0);
    case 2:
      return t.tm_yday;
    default:
      // Returning the stored stamp means that an unknown unit never looks like a change of period.
      return time_stamp;
  }
}

void CLogic_GUI_Control_COUNTER::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  logic_default_block_name(ctrl);
  take_counter_key();
  state_1 = state_2 = state_3 = state_4 = 0.0;
  saved_total = 0.0;
  prev_sum_input = prev_avg_input = prev_energy_input = 0.0;
  prev_edge_input = prev_reset = 0.0;
  start_time = 0;
  // Must be zero before the next call, which hands back time_stamp itself when the unit is
  // unknown.
  time_stamp = 0;
  time_stamp = local_time_stamp();
  flush_count = energy_count = save_count = 0;
  load();
  // A total loaded as 250 therefore differs from saved_total and is written once at the next
  // hourly check, even if nothing was counted.
  saved_total = 0.0;
  configured = true;
}

// Copies a new extreme to both outputs; output 1 is the one that goes into the counter file. An
// equal value changes nothing.
void CLogic_GUI_Control_COUNTER::extreme_step(double x) {
  double& current = ctrl.OutputValue[0];
  if ((kind() == MAXIMUM && x > current) || (kind() == MINIMUM && x < current)) {
    current = x;
    ctrl.OutputValue[1] = x;
  }
}

// Counts first and looks at the reset input afterwards, so a pulse that arrives together with a
// reset is cleared with the rest.
void CLogic_GUI_Control_COUNTER::calc() {
  double* out = ctrl.OutputValue;
  const double x = ctrl.InputValue[0];
  // Only the step from zero to non-zero is a pulse; a change from 3 to 5 is none.
  const bool rising = x != 0.0 && prev_edge_input == 0.0;
  const int32_t now = logic_elapsed_seconds();

  if (ctrl.InputValid[0]) {
    switch (kind()) {
      case PULSES:
        if (rising) {
          out[0] += 1.0;
          out[1] += 1.0;
        }
        break;
      case PULSES_PER_TIME:
        if (rising) out[0] += 1.0;
        break;
      case ON_TIME:
      case PULSE_LENGTH:
        // A start_time of 0 means that no on phase is running. Switched on at second 100 and off
        // at 130, the input adds 30 to the total and clears the running value.
        if (x != 0.0 && start_time == 0) start_time = now;
        if (x == 0.0 && start_time != 0) {
          out[1] += static_cast<double>(now) - start_time;
          out[0] = 0.0;
          start_time = 0;
          // An on-time is saved as soon as its phase ends; a pulse length waits for the hourly
          // save, a reset or the destructor.
          if (kind() == ON_TIME && out[1] != saved_total) {
            save();
            saved_total = out[1];
          }
        }
        break;
      case AVERAGE_TIME:
        // Bus values are added in on_telegram(), so adding them here too would count them twice.
        // The comparison is needed because calc() also runs for other reasons, such as a reset.
        if (input_internal() && x != prev_avg_input) {
          state_2 += x;
          state_3 += 1.0;
          out[0] = state_2 / state_3;
          prev_avg_input = x;
        }
        break;
      case MAXIMUM:
      case MINIMUM:
        // Values of an internal input are compared in tick_10ms() instead.
        if (!input_internal()) extreme_step(x);
        break;
      case ENERGY:
        // The old value is taken to have held for the whole interval: 1800 for 60 s adds 1800 * 60
        // / 3600 = 30. The first value only starts the interval.
        if (start_time != 0) {
          if (prev_energy_input != x) {
            const double d = static_cast<double>(now) - start_time;
            // With a change inside the same second the interval stays open, and its time is
            // charged to the newer value.
            if (d >= 1.0) {
              out[0] = prev_energy_input * d / 3600.0;
              out[1] += out[0];
              start_time = now;
            }
            energy_count = 0;
          }
        } else {
          start_time = now;
        }
        prev_energy_input = x;
        break;
      default:  // SUM, AVERAGE_COUNT and DIFFERENCE_TIME work elsewhere
        break;
    }
  }
  // Also kept while the input is not valid, so the next comparison uses the value last seen.
  prev_edge_input = x;

  const double r = ctrl.InputValue[1];
  if (r != 0.0 && prev_reset == 0.0) reset();
  prev_reset = r;
  write_all_outputs(false);
}

void CLogic_GUI_Control_COUNTER::reset() {
  double* out = ctrl.OutputValue;
  const double x = ctrl.InputValue[0];
  switch (kind()) {
    case MAXIMUM:
    case MINIMUM:
      // Extremes restart from the present value. From 0, a maximum of purely negative values or a
      // minimum of purely positive ones would never move.
      out[0] = out[1] = x;
      break;
    case DIFFERENCE_TIME:
      // The present reading becomes the base from which the next difference is taken.
      state_2 = x;
      out[0] = out[1] = 0.0;
      state_1 = 0.0;
      break;
    case AVERAGE_TIME:
      state_1 = state_2 = state_3 = 0.0;
      out[0] = out[1] = 0.0;
      break;
    default:
      out[0] = out[1] = 0.0;
      break;
  }
  // Read back what was written; after a failed save the file still holds
  // the old values, so the reset values stay.
  if (save()) load();
  saved_total = out[1];
  write_all_outputs(true);
}

// Polls the internal input. A sum grows only when the value changes, so 5 followed by 5 is added
// once, unlike repeated bus writes.
void CLogic_GUI_Control_COUNTER::tick_10ms() {
  CLogic_GUI_Control::tick_10ms();
  if (!input_internal()) return;
  const double x = ctrl.InputValue[0];
  if (kind() == SUM && x != prev_sum_input) {
    ctrl.OutputValue[0] = x;
    ctrl.OutputValue[1] += x;
    prev_sum_input = x;
  } else if ((kind() == MAXIMUM || kind() == MINIMUM) && ctrl.InputValid[0]) {
    extreme_step(x);
  }
}

// Has to mirror the conditions of tick_10ms(): true says that this call would find nothing to add
// or compare. A kind added there needs its test here as well.
bool CLogic_GUI_Control_COUNTER::quiet_10ms() const {
  if (!input_internal()) return true;
  const double x = ctrl.InputValue[0];
  if (kind() == SUM) return x == prev_sum_input;
  if ((kind() == MAXIMUM || kind() == MINIMUM) && ctrl.InputValid[0]) {
    const double current = ctrl.OutputValue[0];
    return !((kind() == MAXIMUM && x > current) || (kind() == MINIMUM && x < current));
  }
  return true;
}

bool CLogic_GUI_Control_COUNTER::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  // Responses and telegrams for other inputs go no further, so reading a value on the bus does not
  // count it.
  if (!handled || tel.cmd != CMD_WRITE || !slot_matches(ctrl.EibUnitIn[0], tel)) return handled;
  // Every WRITE to the counted value counts, also one repeating the value.
  double* out = ctrl.OutputValue;
  const double x = ctrl.InputValue[0];
  switch (kind()) {
    case SUM:
      out[0] = x;
      out[1] += x;
      prev_sum_input = x;
      break;
    case AVERAGE_TIME:
      state_2 += x;
      state_3 += 1.0;
      out[0] = state_2 / state_3;
      break;
    case AVERAGE_COUNT:
      state_2 += x;
      state_1 += 1.0;
      out[0] = state_2 / state_1;
      // With a group size of 4, the values 10, 20, 30 and 40 show 10, 15, 20 and 25 as the running
      // average; the fourth puts 25 into the total and starts a new group.
      if (state_1 >= ctrl.Param[0]) {
        out[1] = out[0];
        state_1 = 0.0;
        state_2 = 0.0;
      }
      break;
    default:
      break;
  }
  return handled;
}

// The period steps of kinds 1, 2/3, 5 and 9.
void CLogic_GUI_Control_COUNTER::periods_step() {
  double* out = ctrl.OutputValue;
  switch (kind()) {
    case PULSES_PER_TIME:
      // state_1 holds the seconds of the running period. It is stored in the counter file, so a
      // period goes on after a reload instead of starting anew.
      state_1 += 1.0;
      if (state_1 >= period_param() * period_factor()) {
        out[1] = out[0];
        out[0] = 0.0;
        state_1 = 0.0;
      }
      break;
    case ON_TIME:
    case PULSE_LENGTH:
      // Only the display of the running phase; the total is taken from start_time, so a late tick
      // does not falsify it.
      if (start_time != 0) out[0] += 1.0;
      break;
    case AVERAGE_TIME: {
      const double period = period_param();
      const int32_t unit = logic_to_int32(ctrl.Param[1]);
      const int32_t stamp = local_time_stamp();
      // Counts whole units here, not seconds: with hours or days state_1 grows when the clock
      // enters a new one. That is why the period is compared without period_factor().
      if (unit == 0 || ((unit == 1 || unit == 2) && stamp != time_stamp)) state_1 += 1.0;
      time_stamp = stamp;
      if (state_1 >= period) {
        if (state_3 > 0.0) {
          out[1] = state_2 / state_3;
          // The finished average is the first sample of the next period. A sum of 60 from 3
          // samples gives 20, and a following 30 then shows (20 + 30) / 2 = 25.
          state_2 = out[1];
        } else {
          out[1] = 0.0;
          state_2 = ctrl.InputValue[0];
        }
        state_1 = 0.0;
        state_3 = 1.0;
        out[0] = 0.0;
      }
      break;
    }
    case DIFFERENCE_TIME:
      // state_2 is the reading at the start of the period. From 100 to 130 the difference is 30,
      // and at the period's end 130 becomes the new base.
      out[0] = ctrl.InputValue[0] - state_2;
      state_1 += 1.0;
      if (state_1 >= period_param() * period_factor()) {
        out[1] = ctrl.InputValue[0] - state_2;
        state_2 = ctrl.InputValue[0];
        state_1 = 0.0;
      }
      break;
    default:
      break;
  }
}

void CLogic_GUI_Control_COUNTER::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* out = ctrl.OutputValue;
  const int32_t now = logic_elapsed_seconds();
  periods_step();

  // The count is tested before it is raised, so this runs on every 3601st call. An unchanged total
  // spares the file a rewrite.
  if (save_count++ >= 3600) {
    if (out[1] != saved_total) {
      save();
      saved_total = out[1];
    }
    save_count = 0;
    write_all_outputs(true);
  }
  // The running on phase goes into the total every 61 s.
  if (flush_count++ >= 60) {
    if (kind() == ON_TIME && start_time != 0) {
      out[1] += static_cast<double>(now) - start_time;
      // Moving the start keeps the part just added from being added again when the phase ends.
      start_time = now;
    }
    flush_count = 0;
  }
  // The energy of the running interval every 121 s.
  if (energy_count++ > 119) {
    // calc() adds energy only when the value changes, so a constant load would otherwise never
    // reach the total. A steady 1000 adds 1000 * 121 / 3600, about 33.6, each time.
    if (kind() == ENERGY && start_time != 0) {
      const double d = static_cast<double>(now) - start_time;
      out[0] = ctrl.InputValue[0] * d / 3600.0;
      out[1] += out[0];
      prev_energy_input = ctrl.InputValue[0];
      start_time = now;
    }
    energy_count = 0;
  }
  write_all_outputs(false);
}

// --- COUNTER_STWM -----------------------------------------------------------

namespace {

// These texts are parts of the keys in the counter file, and their order must match the keys from
// period_keys(). Changed texts would make stored values read as 0.
const char* const kStwmPeriods[CLogic_GUI_Control_COUNTER_STWM::PERIOD_COUNT] = {
    "Stunde", "Tag", "Woche", "Monat", "Jahr"};

}  // namespace

CLogic_GUI_Control_COUNTER_STWM::~CLogic_GUI_Control_COUNTER_STWM() {
  if (configured) save();
}

std::vector<LogicCounterEntry> CLogic_GUI_Control_COUNTER_STWM::entries() {
  const std::string name = counter_key();
  std::vector<LogicCounterEntry> list;
  for (int i = 0; i < PERIOD_COUNT; ++i) {
    const std::string period = kStwmPeriods[i];
    list.push_back({name, period + "_Start", &start_reading[i]});
    list.push_back({name, period + "_Aktuell", &ctrl.OutputValue[i]});
    list.push_back({name, period + "_Max", &ctrl.OutputValue[PERIOD_COUNT + i]});
  }
  // The stored time tells configure() which periods were open when the block last saved.
  list.push_back({name, "Zeit", &seen_at});
  return list;
}

bool CLogic_GUI_Control_COUNTER_STWM::save() { return logic_counter_save(entries()); }
void CLogic_GUI_Control_COUNTER_STWM::load() { logic_counter_load(entries()); }

void CLogic_GUI_Control_COUNTER_STWM::period_keys(const struct tm& t, int32_t keys[PERIOD_COUNT]) {
  // Days since 1970 of the local date; weeks begin on Monday (1970-01-01
  // was a Thursday).
  struct tm date {};
  // Only the date is copied and read as UTC, so the day number does not depend on time zone or
  // summer time.
  date.tm_year = t.tm_year;
  date.tm_mon = t.tm_mon;
  date.tm_mday = t.tm_mday;
  const int32_t day = static_cast<int32_t>(timegm(&date) / 86400);
  // The hour repeated when summer time ends is an hour of its own.
  keys[0] = day * 100 + t.tm_hour * 2 + (t.tm_isdst > 0 ? 1 : 0);
  keys[1] = day;
  // Sunday 1970-01-04 is day 3 and gives 6 / 7 = 0; the Monday after it is day 4 and gives 1.
  keys[2] = (day + 3) / 7;
  // Rises by one across the turn of the year: December 2023 is 123 * 12 + 11 = 1487, January 2024
  // is 1488.
  keys[3] = t.tm_year * 12 + t.tm_mon;
  keys[4] = t.tm_year;
}

// Sets the keys and the time together, so that the stored time always belongs to the periods being
// compared.
void CLogic_GUI_Control_COUNTER_STWM::take_local_time(time_t when) {
  struct tm t {};
  localtime_r(&when, &t);
  period_keys(t, last_period);
  seen_at = static_cast<double>(when);
}

void CLogic_GUI_Control_COUNTER_STWM::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  logic_default_block_name(ctrl);
  take_counter_key();
  last_reading = 0.0;
  prev_reset = 0.0;
  for (double& s : start_reading) s = 0.0;
  save_count = refresh_count = 0;
  take_local_time(GetClock().now());
  load();
  // A file without the time (written before it was kept) counts on from now.
  take_local_time(seen_at > 0.0 ? static_cast<time_t>(seen_at) : GetClock().now());
  configured = true;
}

void CLogic_GUI_Control_COUNTER_STWM::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const time_t now = GetClock().now();
  struct tm t {};
  localtime_r(&now, &t);
  const double reading = ctrl.InputValue[0];
  double* out = ctrl.OutputValue;

  for (int i = 0; i < PERIOD_COUNT; ++i) {
    // A start of 0 means not yet known and is replaced by the present reading.
    if (start_reading[i] == 0.0) start_reading[i] = reading;
    const double used = reading - start_reading[i];
    // A reading below the start, as after a change of meter, shows as no consumption.
    out[i] = used < 0.0 ? 0.0 : used;
  }

  // A new hour, day, week (from Monday), month or year closes the previous
  // one; after a start, once the meter reading has come.
  if (ctrl.InputValid[0]) {
    int32_t keys[PERIOD_COUNT];
    period_keys(t, keys);
    for (int i = 0; i < PERIOD_COUNT; ++i) {
      if (keys[i] == last_period[i]) continue;
      // Uses the consumption worked out above in the same call: with a start of 1000 and a reading
      // of 1012 at midnight, the previous day gets 12 and the new day starts at 1012. After
      // several days of standstill the whole amount goes into one previous day.
      out[PERIOD_COUNT + i] = out[i];
      start_reading[i] = reading;
    }
    // Stays inside the validity test: until a reading comes, the old keys remain and the close is
    // put off, not lost.
    take_local_time(now);
  }

  if (save_count++ >= 3600) {
    save();
    save_count = 0;
  }
  // Every 61 s the current consumptions are shown unclamped.
  if (refresh_count++ >= 60) {
    for (int i = 0; i < PERIOD_COUNT; ++i) out[i] = reading - start_reading[i];
    refresh_count = 0;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_COUNTER_STWM::calc() {
  const double reading = ctrl.InputValue[0];
  // Only marks the reading as seen for quiet_10ms() and tick_10ms(); the consumptions are worked
  // out in tick_1s().
  if (input_internal() && reading != last_reading) last_reading = reading;
  const double r = ctrl.InputValue[1];
  if (r != 0.0 && prev_reset == 0.0) {
    for (int i = 0; i < 2 * PERIOD_COUNT; ++i) ctrl.OutputValue[i] = 0.0;
    // All periods restart at the present reading, so the consumption so far does not come back
    // with the next tick.
    for (double& s : start_reading) s = reading;
    if (save()) load();
    write_all_outputs(true);
  }
  prev_reset = r;
  write_all_outputs(false);
}

void CLogic_GUI_Control_COUNTER_STWM::tick_10ms() {
  CLogic_GUI_Control::tick_10ms();
  if (input_internal() && ctrl.InputValue[0] != last_reading) calc();
}
