/*
 * Contains independent blocks that spread a number over outputs, form a number from inputs, give a
 * pulse on an edge or telegram, pass on a start value once, give two successive pulses at a
 * calendar change and debounce an input. The first two compute their result entirely in calc(). In
 * the pulse and debounce blocks an event just loads a countdown, and the 10-ms tick runs it down
 * and changes the output value. The calendar block is a state machine that advances one phase a
 * second at most.
 */
#include "logic_routing.h"

#include <algorithm>
#include <ctime>

#include "clock.h"
#include "logic_number.h"

namespace {

constexpr int SWITCH_OUTPUTS = 8;

void clear_all_outputs(_logic_gui_control& ctrl) {
  for (double& v : ctrl.OutputValue) v = 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// MULTIPLEX

void CLogic_GUI_Control_MULTIPLEX::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
}

void CLogic_GUI_Control_MULTIPLEX::calc() {
  // Added in 64 bits, since two int32 values at their limits would overflow. An input of 3 and an
  // offset of 1 give 4: type 0 sets output 4, type 1 outputs 1 to 4, type 2 output 3.
  const int64_t v = int64_t{logic_to_int32(ctrl.InputValue[0])} + logic_to_int32(ctrl.Param[0]);
  clear_all_outputs(ctrl);
  switch (ctrl.TypLogic) {
    case 0:  // the numbered output alone
      if (v >= 1 && v <= SWITCH_OUTPUTS) ctrl.OutputValue[v - 1] = 1.0;
      break;
    case 1:  // outputs 1 up to the number
      for (int64_t i = 0; i < std::min<int64_t>(v, SWITCH_OUTPUTS); ++i) ctrl.OutputValue[i] = 1.0;
      break;
    case 2:  // bit-coded
      for (int i = 0; i < SWITCH_OUTPUTS; ++i) {
        // Just the low eight bits count: 256 sets no output, and -1 sets all eight.
        ctrl.OutputValue[i] = ((static_cast<uint64_t>(v) >> i) & 1u) ? 1.0 : 0.0;
      }
      break;
    default:
      break;
  }
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// DEMULTIPLEX

void CLogic_GUI_Control_DEMULTIPLEX::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
}

void CLogic_GUI_Control_DEMULTIPLEX::calc() {
  clear_all_outputs(ctrl);
  // With the first and third inputs set, type 0 gives 1, type 1 gives 2 and type 2 gives 1 + 4 =
  // 5, each before the offset. Without a set input n stays 0, which type 1 also gives for the
  // first input alone.
  int64_t n = 0;
  for (int i = 0; i < SWITCH_OUTPUTS; ++i) {
    if (ctrl.InputValue[i] == 0.0) continue;
    if (ctrl.TypLogic == 0) {  // first set input, counted from 1
      n = i + 1;
      break;
    }
    if (ctrl.TypLogic == 1) n = i;                 // last set input, counted from 0
    if (ctrl.TypLogic == 2) n += int64_t{1} << i;  // bit-coded
  }
  ctrl.OutputValue[0] = static_cast<double>(n + logic_to_int32(ctrl.Param[0]));
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// TRIGGER

void CLogic_GUI_Control_TRIGGER::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
  prev = 0.0;
  countdown = 0;
}

void CLogic_GUI_Control_TRIGGER::calc() {
  const double e1 = ctrl.InputValue[0];
  const bool start = (ctrl.TypLogic == 0 && prev == 0.0 && e1 != 0.0) ||
                     (ctrl.TypLogic == 1 && prev != 0.0 && e1 == 0.0) ||
                     (ctrl.TypLogic == 2 && prev != e1);
  // Loads the countdown without raising the output; tick_10ms() does that. A new start during a
  // pulse prolongs it.
  if (start) countdown = PULSE_STEPS;
  prev = e1;
  write_all_outputs(false);
}

bool CLogic_GUI_Control_TRIGGER::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  // Type 3 reacts to the telegram itself, so a repeated equal value starts a pulse too, which the
  // comparison in calc() could not detect.
  if (ctrl.TypLogic == 3 && tel.cmd == CMD_WRITE && ctrl.EibUnitIn[0].is_write_addr(tel.dest)) {
    countdown = PULSE_STEPS;
  }
  return handled;
}

void CLogic_GUI_Control_TRIGGER::tick_10ms() {
  if (countdown <= 0) return;
  ctrl.OutputValue[0] = 1.0;
  // The output rises in the first tick after the start and falls in tick number PULSE_STEPS.
  if (--countdown == 0) ctrl.OutputValue[0] = 0.0;
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// INIT

void CLogic_GUI_Control_INIT::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  done = false;
}

void CLogic_GUI_Control_INIT::calc() {
  if (!done) {
    const double e1 = ctrl.InputValue[0];
    for (int j = 0; j < OUTPUTS; ++j) {
      // An inverted output gets the logical opposite: 0 becomes 1, and any other value, such as 5,
      // becomes 0.
      ctrl.OutputValue[j] = ctrl.InvertOutput[j] ? (e1 == 0.0 ? 1.0 : 0.0) : e1;
    }
    write_all_outputs(true);
    done = true;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_INIT::start() {
  if (ctrl.EibUnitIn[0].is_constant()) calc();
}

// ---------------------------------------------------------------------------
// RESET_IMPULS

namespace {

enum Period { MINUTE = 0, HOUR = 1, DAY = 2, WEEK = 3, MONTH = 4, YEAR = 5 };
constexpr int MONDAY = 1;
constexpr int FIRST_DAY_OF_YEAR = 0;
constexpr uint32_t MIN_PULSE_S = 2;

}  // namespace

int CLogic_GUI_Control_RESET_IMPULS::calendar_field() const {
  const struct tm now = GetClock().local_now();
  switch (logic_to_int32(ctrl.Param[0])) {
    case MINUTE:
      return now.tm_min;
    case HOUR:
      return now.tm_hour;
    case DAY:
    case YEAR:
      return now.tm_yday;
    case WEEK:
      return now.tm_wday;
    case MONTH:
      return now.tm_mon;
    default:
      return -1;
  }
}

// The field is compared with that of the previous second, so a clock set backwards counts as a
// change as well. Weekly and yearly periods react only on arriving at Monday or the first day of
// the year, not on the other day changes.
bool CLogic_GUI_Control_RESET_IMPULS::period_changed(int field) const {
  if (field == saved_field) return false;
  switch (logic_to_int32(ctrl.Param[0])) {
    case MINUTE:
    case HOUR:
    case DAY:
    case MONTH:
      return true;
    case WEEK:
      return field == MONDAY;
    case YEAR:
      return field == FIRST_DAY_OF_YEAR;
    default:
      return false;
  }
}

void CLogic_GUI_Control_RESET_IMPULS::clear_outputs() {
  ctrl.OutputValue[PULSE_1] = ctrl.OutputValue[PULSE_2] = ctrl.OutputValue[TIME] = 0.0;
}

void CLogic_GUI_Control_RESET_IMPULS::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  pulse1_left = pulse2_left = seconds = 0;
  phase = 0;
  // Stores the running period so that a start in the middle of it gives no pulse: with hours, a
  // start at 14:20 waits for 15:00. Needs Param[0], hence after the base class.
  saved_field = calendar_field();
  clear_outputs();
}

void CLogic_GUI_Control_RESET_IMPULS::calc() {
  if (ctrl.OutputValue[PULSE_1] != 0.0) {
    saved_field = calendar_field();
    clear_outputs();
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_RESET_IMPULS::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const uint32_t pulse_s = std::max(logic_to_uint32(ctrl.Param[1]), MIN_PULSE_S);
  if (seconds < UINT32_MAX) ++seconds;
  const int field = calendar_field();
  if (period_changed(field)) {
    // If the second pulse is still running, this value waits untouched and starts a new cycle once
    // the phase is back at 0.
    pulse1_left = pulse_s;
    seconds = 0;
  }
  saved_field = field;

  double* out = ctrl.OutputValue;
  // For a pulse of 2 s and a change at second 0, output 1 is on from second 3 to 5 and output 2
  // from second 8 to 10. The wait phases keep the two pulses apart.
  switch (phase) {
    case 0:
      if (pulse1_left > 0) phase = 1;
      break;
    case 1:
    case 2:
    case 5:
    case 6:
      ++phase;  // wait
      break;
    case 3:
      out[PULSE_1] = 1.0;
      out[PULSE_2] = 0.0;
      if (pulse1_left > 0) --pulse1_left;
      out[TIME] = pulse1_left;
      if (pulse1_left == 0) phase = 4;
      break;
    case 4:
      out[PULSE_1] = out[PULSE_2] = 0.0;
      pulse2_left = pulse_s;
      phase = 5;
      break;
    case 7:
      out[PULSE_1] = 0.0;
      out[PULSE_2] = 1.0;
      if (pulse2_left > 0) --pulse2_left;
      out[TIME] = pulse2_left;
      if (pulse2_left == 0) phase = 8;
      break;
    default:
      out[PULSE_1] = out[PULSE_2] = 0.0;
      phase = 0;
      break;
  }
  // With no pulse time left, the output shows the seconds since the last period change instead of
  // the remaining time.
  if (pulse1_left == 0 && pulse2_left == 0) out[TIME] = seconds;
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// DIG_ENTPRELLUNG

namespace {
constexpr double DEFAULT_DEBOUNCE_MS = 10.0;
}

void CLogic_GUI_Control_DIG_ENTPRELLUNG::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  // Written as a negated comparison so that NaN also gets the default.
  if (!(ctrl.InputValue[1] > 0.0)) ctrl.InputValue[1] = DEFAULT_DEBOUNCE_MS;
  countdown_ms = 0;
}

void CLogic_GUI_Control_DIG_ENTPRELLUNG::after_start() {
  prev = ctrl.InputValue[0];
  // Starts a countdown without an edge, so the initial input value is output after the debounce
  // time.
  countdown_ms = logic_to_int32(ctrl.InputValue[1]);
}

void CLogic_GUI_Control_DIG_ENTPRELLUNG::restart() {
  const int32_t t = logic_to_int32(ctrl.InputValue[1]);
  // A time such as 0.5 is truncated to 0; without the fallback the countdown would never run and
  // the change would be lost.
  countdown_ms = t > 0 ? t : static_cast<int32_t>(DEFAULT_DEBOUNCE_MS);
  prev = ctrl.InputValue[0];
}

void CLogic_GUI_Control_DIG_ENTPRELLUNG::tick_10ms() {
  // Each change starts the full time again, so the output takes a value only after the input has
  // stood still that long.
  if (ctrl.InputValue[0] != prev) restart();
  if (countdown_ms <= 0) return;
  countdown_ms -= STEP_MS;
  if (countdown_ms <= 0) {
    ctrl.OutputValue[0] = ctrl.InputValue[0];
    write_output(0, true);
  }
}

bool CLogic_GUI_Control_DIG_ENTPRELLUNG::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  // Follows the base class handling, so restart() reads the input as that left it. A repeated
  // equal value restarts the time too and is then sent again by the forced write.
  if (tel.cmd == CMD_WRITE && ctrl.EibUnitIn[0].is_write_addr(tel.dest)) restart();
  return handled;
}
