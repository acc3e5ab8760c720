/*
 * Runs two closed-loop controllers and a colour sequencer from periodic ticks. Both controllers
 * call pid_step() once a second with their own gains and output range, then turn its y into a
 * percentage and a timed on/off output by means of countdowns in seconds. Their blocked input
 * bypasses the control step and sets the switching outputs to 0. The colour block takes commands
 * in calc() and moves in its 10-ms tick, where the automatic sets targets and the transition step
 * moves the channels towards them.
 */
#include "logic_controller.h"

#include <algorithm>
#include <cmath>

#include "logic_number.h"

namespace {

double clamp_percent(double v) { return std::min(std::max(v, 0.0), 100.0); }

}  // namespace

// ---------------------------------------------------------------------------
// PID

namespace {
constexpr double MIN_PERCENT_STEP = 0.1;
}

void CLogic_GUI_Control_PID::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  pid.kp = ctrl.Param[1];
  pid.ki = ctrl.Param[2];
  pid.kd = ctrl.Param[3];
  percent = 0.0;
  step_countdown = 0;
  pwm_countdown = 0;
  pwm_on = false;
}

void CLogic_GUI_Control_PID::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* out = ctrl.OutputValue;
  // While blocked, pid_step() is not called and the countdowns stand still. The internal percent
  // is cleared, so the incremental mode starts again from 0 after release.
  if (ctrl.InputValue[BLOCKED] != 0.0) {
    // "Prozent" keeps the value last shown.
    out[Y] = 0.0;
    out[PWM] = 0.0;
    percent = 0.0;
    write_all_outputs(false);
    return;
  }
  pid_step(ctrl.InputValue[ACTUAL], ctrl.InputValue[SETPOINT], logic_to_int16(ctrl.Param[4]),
           logic_to_int16(ctrl.Param[5]), pid, logic_to_int16(ctrl.Param[0]));
  const double y = pid.y;
  const double range = ctrl.Param[5] - ctrl.Param[4];
  const double unit = range / 100.0;
  if (ctrl.Param[7] == 0.0) {
    // y is related to the width of the range, not to its lower end: in a range of -100 to 100, y =
    // -50 gives -25 percent.
    percent = range > 0.0 ? y / unit : 0.0;  // absolute, not clamped
  } else {
    percentage_step(y, unit, range > 0.0);
  }
  // Must follow the percentage calculation, because the on time is derived from percent.
  pwm_step();
  out[Y] = y;
  out[PERCENT] = percent;
  out[PWM] = pwm_on ? 1.0 : 0.0;
  write_all_outputs(false);
}

// Incremental percentage: once per control interval by y in percent of the
// output range, at least MIN_PERCENT_STEP (so a negative y always moves by
// that much).
void CLogic_GUI_Control_PID::percentage_step(double y, double unit, bool have_range) {
  if (step_countdown > 0) --step_countdown;
  if (step_countdown != 0) return;
  // In a range of 0 to 255, y = 25.5 moves percent by 10 at each interval. A y of exactly 0 leaves
  // it unchanged.
  double s = have_range ? y / unit : 0.0;
  if (!(s >= MIN_PERCENT_STEP)) s = MIN_PERCENT_STEP;
  if (y < 0.0) percent -= s;
  if (y > 0.0) percent += s;
  percent = clamp_percent(percent);
  // A Param[0] of 5 gives one step every five ticks; 0 or 1 gives one on every tick.
  step_countdown = logic_to_int32(ctrl.Param[0]);
}

void CLogic_GUI_Control_PID::pwm_step() {
  const double period = ctrl.Param[6] >= 1.0 ? ctrl.Param[6] : 1.0;
  // A period of 100 s at 25 percent gives 25 s on and 75 s off. Both times are worked out on every
  // tick but used only at a change of phase, so a new percentage does not cut a running phase
  // short.
  const int32_t on_s = logic_to_int<uint16_t>(period / 100.0 * percent);
  // Above 100 percent the on time exceeds the period and the off time goes negative; a countdown
  // of 0 or less simply counts as expired.
  const int32_t off_s = saturate_int32(int64_t{logic_to_uint32(period)} - on_s);
  if (pwm_countdown > 0) --pwm_countdown;
  if (pwm_countdown > 0) return;
  if (pwm_on) {
    pwm_countdown = off_s;
    pwm_on = false;
  } else {
    pwm_countdown = on_s;
    pwm_on = true;
  }
  // At the limits one phase has no length, and the toggle above would show it for one tick. These
  // lines override it, so the output stays steadily on or off.
  if (percent >= 100.0) pwm_on = true;
  if (percent <= 0.0) pwm_on = false;
}

// ---------------------------------------------------------------------------
// EINZELRR

namespace {
enum RoomMode { STANDBY_MODE = 2, NIGHT_MODE = 3, FROST_MODE = 4 };
constexpr int32_t MIN_VALVE_PAUSE_S = 5;
constexpr double VALVE_DEAD_BAND = 4.0;  // |y| at or below: the valve stays closed
constexpr int16_t PID_RANGE = 255;
constexpr int16_t PID_INTERVAL = 5;
}  // namespace

void CLogic_GUI_Control_EINZELRR::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  pid.kp = ctrl.Param[2];
  pid.ki = ctrl.Param[3];
  // No derivative part: the room controller works with kp and ki alone.
  pid.kd = 0.0;
  valve_countdown = 0;
  percent = 0.0;
  // Zero makes the first tick force its outputs onto the bus.
  resend_countdown = 0;
  // Heating until a telegram says otherwise; a constant keeps its value.
  if (!ctrl.EibUnitIn[HEATING].is_constant()) ctrl.InputValue[HEATING] = 1.0;
}

// Returns false, with value untouched, when the chosen setpoint input holds no valid value. Modes
// other than 2, 3 and 4 use the comfort setpoint.
bool CLogic_GUI_Control_EINZELRR::setpoint(double& value) const {
  int slot = COMFORT;
  switch (logic_to_int32(ctrl.InputValue[MODE])) {
    case FROST_MODE:
      value = ctrl.Param[4];  // always available
      return true;
    case NIGHT_MODE:
      slot = NIGHT;
      break;
    case STANDBY_MODE:
      slot = STANDBY;
      break;
    default:
      break;
  }
  if (!ctrl.InputValid[slot]) return false;
  value = ctrl.InputValue[slot];
  return true;
}

void CLogic_GUI_Control_EINZELRR::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const bool heating = ctrl.InputValue[HEATING] != 0.0;
  double sp = 0.0;
  if (!setpoint(sp) || ctrl.InputValue[BLOCKED] != 0.0) {
    // Relies on the outputs from VALVE_HEAT to SETPOINT being numbered without a gap.
    // write_valves() still runs afterwards, so the closed state is sent as well.
    for (int j = VALVE_HEAT; j <= SETPOINT; ++j) ctrl.OutputValue[j] = 0.0;
  } else {
    ctrl.OutputValue[SETPOINT] = sp;
    if (ctrl.TypLogic == 0) two_point(sp, heating);
    if (ctrl.TypLogic == 1) pid_control(sp, heating);
  }
  write_valves(heating);
}

void CLogic_GUI_Control_EINZELRR::two_point(double sp, bool heating) {
  double* out = ctrl.OutputValue;
  const double h = ctrl.Param[1];
  const double t = ctrl.InputValue[ROOM];
  const int active = heating ? VALVE_HEAT : VALVE_COOL;
  out[heating ? VALVE_COOL : VALVE_HEAT] = 0.0;
  // With a setpoint of 21 and h = 0.5, heating opens below 20.5 and closes above 21.5; cooling
  // does the reverse. In between, the active valve keeps its state.
  const bool too_cold = t < sp - h;
  const bool too_warm = t > sp + h;
  if (heating ? too_cold : too_warm) out[active] = 1.0;
  if (heating ? too_warm : too_cold) out[active] = 0.0;
  out[VALVE_PERCENT] = out[Y] = out[active] != 0.0 ? 100.0 : 0.0;
}

void CLogic_GUI_Control_EINZELRR::pid_control(double sp, bool heating) {
  double* out = ctrl.OutputValue;
  const double t = ctrl.InputValue[ROOM];
  if (heating) {
    pid_step(t, sp, 0, PID_RANGE, pid, PID_INTERVAL);
  } else {
    // Cooling uses the negative half of the range, so a room that is too warm gives a negative y.
    // The valve time and percentage below therefore take the absolute value.
    pid_step(t, sp, -PID_RANGE, 0, pid, PID_INTERVAL);
  }
  const double y = pid.y;
  // Valve cycle: open for the share of Param[0] that y has of 255.
  const int32_t on_s = logic_to_int<uint16_t>(std::fabs(std::trunc(ctrl.Param[0] / PID_RANGE * y)));
  const int32_t off_s = logic_to_int32(ctrl.Param[0] - on_s);
  const int active = heating ? VALVE_HEAT : VALVE_COOL;
  if (valve_countdown > 0) --valve_countdown;
  if (valve_countdown == 0) {
    out[heating ? VALVE_COOL : VALVE_HEAT] = 0.0;
    if (out[active] != 0.0) {
      out[active] = 0.0;
      // Even at full output, where off_s is 0, the valve closes for the minimum pause before it
      // opens again.
      valve_countdown = std::max(off_s, MIN_VALVE_PAUSE_S);
    } else if (std::fabs(y) > VALVE_DEAD_BAND) {
      out[active] = 1.0;
      valve_countdown = on_s;
    } else {
      // Inside the dead band the valve stays closed and y is looked at again after the short
      // pause.
      valve_countdown = MIN_VALVE_PAUSE_S;
    }
  }
  percent = clamp_percent(heating ? y / 2.55 : std::fabs(y / 2.55));
  out[VALVE_PERCENT] = percent;
  out[Y] = y;
}

void CLogic_GUI_Control_EINZELRR::write_valves(bool heating) {
  const int active = heating ? VALVE_HEAT : VALVE_COOL;
  const int inactive = heating ? VALVE_COOL : VALVE_HEAT;
  const int outputs[] = {active, VALVE_PERCENT, Y, SETPOINT};
  if (resend_countdown > 0) --resend_countdown;
  if (resend_countdown == 0) {
    // The forced write repeats the values every RESEND_S seconds even if they have not changed.
    for (int j : outputs) write_output(j, true);
    resend_countdown = RESEND_S;
  }
  for (int j : outputs) write_output(j, false);
  // The valve of the other season is closed on the bus too when it changes.
  write_output(inactive, false);
}

// ---------------------------------------------------------------------------
// RGB

namespace {
constexpr int32_t DEFAULT_TRANSITION_MS = 100;
constexpr int32_t MIN_TRANSITION_MS = 10;
constexpr int32_t STEP_MS = 10;
constexpr double MIN_FADE_STEP = static_cast<double>(0.1f);
}  // namespace

void CLogic_GUI_Control_RGB::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  auto_countdown = 0;
  index = 0;
  last_select = last_start = 0.0;
  for (int c = 0; c < CHANNELS; ++c) {
    // A negative target means that no colour has been set yet; transition_step() skips such a
    // channel.
    target[c] = -1.0;
    step[c] = 0.0;
    current[c] = ctrl.OutputValue[c];
    // The channels are bytes 0-255, also on a percent data point.
    if (ctrl.EibUnitOut[c].Eis_Typ == EIS_PERCENT) ctrl.EibUnitOut[c].Eis_Typ = EIS_COUNTER8;
  }
  const int32_t t = logic_to_int32(ctrl.Param[0]);
  // 0 and 1 select the default of 100 ms; other values below 10 are raised to 10, the length of
  // one tick.
  transition_ms = (t == 0 || t == 1) ? DEFAULT_TRANSITION_MS : std::max(t, MIN_TRANSITION_MS);
  transition_countdown = 0;
}

// Unpacks a colour held as one number, red in the highest of three bytes: 0xFF8000 gives 255, 128,
// 0. n counts from 0 and must stay below COLOURS.
void CLogic_GUI_Control_RGB::colour(int n, double rgb[CHANNELS]) const {
  const uint32_t c = logic_to_uint32(ctrl.InputValue[COLOUR_1 + n]);
  rgb[0] = (c >> 16) & 0xFFu;
  rgb[1] = (c >> 8) & 0xFFu;
  rgb[2] = c & 0xFFu;
}

void CLogic_GUI_Control_RGB::calc() {
  const double select = ctrl.InputValue[SELECT];
  if (select != last_select) {
    last_select = select;
    const int32_t n = logic_to_int32(select);
    // A number outside 1 to COLOURS changes no output but is remembered, so the same colour can be
    // selected again after it.
    if (n >= 1 && n <= COLOURS) colour(n - 1, ctrl.OutputValue);
  }
  const double start = ctrl.InputValue[AUTO];
  if (start != last_start) {
    last_start = start;
    if (start != 0.0) {
      index = 0;
      // Counted in 10-ms steps here, so the first colour follows quickly.
      auto_countdown = logic_to_int32(ctrl.InputValue[RUN_TIME]);
    }
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_RGB::tick_10ms() {
  // The automatic goes first, so a new target and its step sizes are in place before the
  // transition step uses them.
  automatic_step();
  transition_step();
}

void CLogic_GUI_Control_RGB::automatic_step() {
  if (last_start == 0.0) {
    auto_countdown = 0;
    return;
  }
  if (--auto_countdown > 0) return;
  colour(index, target);
  const double fade_s = ctrl.InputValue[FADE_TIME];
  if (fade_s >= 1.0) {
    // A fade of 2 s with 100-ms transitions has 20 steps, so a channel that is 200 away from its
    // target moves by 10 each time.
    const double steps = fade_s / (transition_ms / 1000.0);
    for (int c = 0; c < CHANNELS; ++c) {
      step[c] = std::max(std::fabs(target[c] - ctrl.OutputValue[c]) / steps, MIN_FADE_STEP);
    }
  } else {
    for (int c = 0; c < CHANNELS; ++c) ctrl.OutputValue[c] = target[c];
  }
  const double run_s = ctrl.InputValue[RUN_TIME] >= 1.0 ? ctrl.InputValue[RUN_TIME] : 1.0;
  // From here on the run time is in seconds, at 100 ticks each: 5 s become 500 ticks.
  auto_countdown = logic_to_int32(run_s * 100.0);
  index = (index + 1) % COLOURS;
  write_all_outputs(false);
}

void CLogic_GUI_Control_RGB::transition_step() {
  // The countdown is in milliseconds and drops by 10 per tick, so times between ticks round up: 25
  // ms takes three ticks.
  transition_countdown -= STEP_MS;
  if (transition_countdown > 0) return;
  transition_countdown = transition_ms;
  // Fading runs with the automatic and a fade time of at least the one
  // second that the fade steps are computed for.
  if (last_start == 0.0 || !(ctrl.InputValue[FADE_TIME] >= 1.0)) return;
  for (int c = 0; c < CHANNELS; ++c) {
    if (target[c] < 0.0 || target[c] == current[c]) continue;
    if (current[c] < target[c]) {
      // Limiting to the target prevents overshoot: from 195 with a step of 10, a target of 200 is
      // met exactly, and the channel then rests.
      current[c] = std::min(current[c] + step[c], target[c]);
    } else {
      current[c] = std::max(current[c] - step[c], target[c]);
    }
    current[c] = std::min(std::max(current[c], 0.0), 255.0);
  }
  for (int c = 0; c < CHANNELS; ++c) ctrl.OutputValue[c] = current[c];
  write_all_outputs(false);
}

bool CLogic_GUI_Control_RGB::on_telegram(_eib_telegram tel) {
  // While the automatic is on, current belongs to transition_step() and is left alone here.
  if (last_start == 0.0) {
    // A value written to a colour output while the automatic is off is the
    // starting point of the next fade.
    for (int c = 0; c < CHANNELS; ++c) {
      if (ctrl.EibUnitOut[c].is_write_addr(tel.dest)) {
        current[c] = ctrl.OutputValue[c];
        break;
      }
    }
  }
  return CLogic_GUI_Control::on_telegram(tel);
}
