/*
 * Works mixing valves through open and close relays or through direction and stop outputs. One
 * block lets a PID controller decide the movement, one translates open and close commands, and one
 * drives to a percentage whose actual value it estimates from the time the relays were on. In that
 * last block calc, on_telegram and tick_1s only set requests, flags and targets; tick_10ms carries
 * them out in a step sequence and is where the relays are switched.
 */
#include "logic_mixer.h"

#include <algorithm>
#include <cmath>

#include "logic_number.h"

namespace {

double clamp_percent(double v) { return std::min(std::max(v, 0.0), 100.0); }

bool rising(double prev, double now) { return prev == 0.0 && now != 0.0; }
bool falling(double prev, double now) { return prev != 0.0 && now == 0.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Shared write sequence

void CLogic_GUI_Control_Mixer_Valve::write_valve_outputs(bool force_changed) {
  double* out = ctrl.OutputValue;
  // The opposite relay is written as off before this one goes on, so both are not on together. If
  // both turn on in the same call, this block clears CLOSE first and OPEN wins.
  if (out[OPEN] != prev_open) {
    if (out[OPEN] != 0.0) out[CLOSE] = 0.0;
    write_output(CLOSE, true);
    if (force_changed) write_output(OPEN, true);
    prev_open = out[OPEN];
  }
  if (out[CLOSE] != prev_close) {
    if (out[CLOSE] != 0.0) out[OPEN] = 0.0;
    write_output(OPEN, true);
    if (force_changed) write_output(CLOSE, true);
    prev_close = out[CLOSE];
  }
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// MISCHER_STAND

void CLogic_GUI_Control_MISCHER_STAND::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* in = ctrl.InputValue;
  double* out = ctrl.OutputValue;

  enabled = in[BLOCKED] == 0.0 ? 1 : 0;
  out[PUMP] = enabled;

  pid.kp = ctrl.Param[1];
  pid.ki = ctrl.Param[2];
  // The controller keeps running while the valve is blocked; only valve_step is told about the
  // block. The sign of the result gives the direction, hence the symmetrical range.
  pid_step(in[FLOW], in[SETPOINT], -Y_RANGE, Y_RANGE, pid, PID_INTERVAL);
  out[Y] = pid.y;

  valve_options opt;
  opt.reversal_pause_s = REVERSAL_PAUSE_S;
  opt.clamp_position = false;  // cooling has its own rule below
  valve_step(valve, pid.y, ctrl.Param[0], enabled != 0, opt);

  if (in[COOLING] != 0.0) {
    // Cooling works the valve the other way round; a disabled valve still
    // closes.
    valve.position = std::min(std::fabs(valve.position), 100.0);
    const bool closing_run = valve.mode == VALVE_DISABLED;
    out[OPEN] = closing_run ? valve.open : valve.close;
    out[CLOSE] = closing_run ? valve.close : valve.open;
  } else {
    // Without cooling a negative position becomes 0, whereas the cooling branch reads -30 as 30.
    // Either way the limited value is stored back, and the next valve_step starts from it.
    valve.position = clamp_percent(valve.position);
    out[OPEN] = valve.open;
    out[CLOSE] = valve.close;
  }
  out[PERCENT] = valve.position;
  write_valve_outputs(false);
}

// ---------------------------------------------------------------------------
// MISCHER_JAL_AKT

void CLogic_GUI_Control_MISCHER_JAL_AKT::calc() {
  const double* in = ctrl.InputValue;
  // Taken once for both commands: releasing one while the other is still on sends no stop. If both
  // are switched on in the same call, the close command is handled last and its direction remains.
  const bool both_off = in[OPEN_CMD] == 0.0 && in[CLOSE_CMD] == 0.0;
  command(OPEN_CMD, prev_open_cmd, 1.0, both_off);
  command(CLOSE_CMD, prev_close_cmd, 0.0, both_off);
  write_all_outputs(false);
}

// A changed command: switched on, it sets the direction; with both commands
// off, a fresh stop goes out.
void CLogic_GUI_Control_MISCHER_JAL_AKT::command(int input, double& prev, double direction,
                                                 bool both_off) {
  const double v = ctrl.InputValue[input];
  if (v == prev) return;
  double* out = ctrl.OutputValue;
  if (v != 0.0) {
    out[DIRECTION] = direction;
    write_output(DIRECTION, true);
  }
  if (both_off) {
    out[STOP] = 1.0;
    write_output(STOP, true);
  }
  prev = v;
}

// ---------------------------------------------------------------------------
// MISCHER_MAN

void CLogic_GUI_Control_MISCHER_MAN::configure(const _logic_gui_control& rec) {
  // The relays' states as seen on the bus drive the position estimate.
  read_back = true;
  CLogic_GUI_Control::configure(rec);
  reset_state();
}

void CLogic_GUI_Control_MISCHER_MAN::reset_state() {
  step = 0;
  step_timer = 0;
  target = 0.0;
  position_ms = 0.0;
  position_pct = 0.0;
  drive_start_ms = 0;
  cal_countdown = 0;
  prev_run_time = 0.0;
  prev_manual_open = 0.0;
  prev_manual_close = 0.0;
  prev_enable = 0.0;
  calibrate = false;
  req_open = false;
  req_close = false;
  req_stop = false;
  handshake = 0;
}

void CLogic_GUI_Control_MISCHER_MAN::after_start() {
  CLogic_GUI_Control::after_start();
  // Seconds until the next periodic calibration; with 0 there is none, because tick_1s only counts
  // down from values above 0.
  cal_countdown = logic_to_int32(ctrl.Param[1]);
  prev_run_time = ctrl.InputValue[RUN_TIME];
  calibrate = ctrl.Param[2] != 0.0;
}

double CLogic_GUI_Control_MISCHER_MAN::wanted() const {
  const double v = ctrl.InputValue[TARGET];
  if (!(v > 0.0)) return 0.0;
  return std::min(v, 100.0);
}

double CLogic_GUI_Control_MISCHER_MAN::run_time_ms() const {
  const double full = ctrl.InputValue[RUN_TIME] * 1000.0;
  return full > 0.0 ? full : DEFAULT_RUN_TIME_MS;
}

void CLogic_GUI_Control_MISCHER_MAN::calc() {
  const double* in = ctrl.InputValue;
  const bool enabled = in[ENABLE] != 0.0;

  // Manual buttons count only while no positioning run is active.
  if (step == 0 && enabled) {
    if (rising(prev_manual_open, in[MANUAL_OPEN])) req_open = true;
    if (falling(prev_manual_open, in[MANUAL_OPEN])) req_stop = true;
    if (rising(prev_manual_close, in[MANUAL_CLOSE])) req_close = true;
    if (falling(prev_manual_close, in[MANUAL_CLOSE])) req_stop = true;
  }
  // Updated even when the buttons are ignored, so a button pressed during a run and still held
  // afterwards does not count as a new press.
  prev_manual_open = in[MANUAL_OPEN];
  prev_manual_close = in[MANUAL_CLOSE];

  if (falling(prev_enable, in[ENABLE])) {
    step = 0;
    req_stop = true;
    req_open = req_close = calibrate = false;
  }
  if (rising(prev_enable, in[ENABLE])) {
    if (ctrl.Param[3] != 0.0) calibrate = true;
    // With 40 wanted, target becomes 39; step 0 sees the difference and starts a run although the
    // input has not changed.
    target = wanted() - 1.0;  // counts as a new target
  }
  if (!enabled) step = 0;
  prev_enable = in[ENABLE];
  write_all_outputs(false);
}

bool CLogic_GUI_Control_MISCHER_MAN::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (!handled || tel.cmd != CMD_WRITE) return handled;
  const double* in = ctrl.InputValue;
  const bool idle = step == 0 && in[ENABLE] != 0.0;
  // The same target written again moves the valve again.
  if (slot_matches(ctrl.EibUnitIn[TARGET], tel) && idle) target = wanted() - 1.0;
  // The percentage is derived from the run time, so a new run time makes the estimate useless
  // until the valve is calibrated. When the block is not idle prev_run_time keeps its old value,
  // and a later write of the same run time still counts as a change.
  if (slot_matches(ctrl.EibUnitIn[RUN_TIME], tel) && in[RUN_TIME] != prev_run_time && idle) {
    calibrate = true;
    cal_countdown = logic_to_int32(ctrl.Param[1]);
    prev_run_time = in[RUN_TIME];
  }
  return handled;
}

void CLogic_GUI_Control_MISCHER_MAN::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (cal_countdown > 0) {
    --cal_countdown;
    if (cal_countdown == 0 && ctrl.InputValue[ENABLE] != 0.0) {
      calibrate = true;
      cal_countdown = logic_to_int32(ctrl.Param[1]);
    }
  }
}

// The order matters: measure_drive books the elapsed time with the relay states that held during
// it, before drive_relays changes them. positioning_step therefore decides on the position
// measured one tick earlier. step_timer counts these ticks, 100 to the second.
void CLogic_GUI_Control_MISCHER_MAN::tick_10ms() {
  if (!ctrl.Active) return;
  const double full_ms = run_time_ms();
  ctrl.OutputValue[CALIBRATING] = calibrate ? 1.0 : 0.0;
  if (step_timer > 0) --step_timer;
  positioning_step(full_ms);
  measure_drive(full_ms);
  drive_relays();
  write_all_outputs(false);
}

void CLogic_GUI_Control_MISCHER_MAN::positioning_step(double full_ms) {
  const double* in = ctrl.InputValue;
  const double* out = ctrl.OutputValue;
  const bool enabled = in[ENABLE] != 0.0;
  // Steps: 0 idle, 1 waiting for the target to settle, 2 choosing the direction, 3 driving, 4
  // overrun, 5 pause after the stop.
  switch (step) {
    case 0:
      if (calibrate && enabled) {
        // Calibration first drives to 0. Back in step 0, a wanted value of 40 then differs from
        // this target and starts a second run to it.
        target = 0.0;
        step_timer = SETTLE_TICKS;
        step = 1;
      } else if (target != wanted() && enabled) {
        target = wanted();
        step_timer = SETTLE_TICKS;
        step = 1;
      }
      break;
    case 1:
      if (target != wanted() && !calibrate) {
        step = 0;  // the target moved again: wait for it to settle
      } else if (step_timer < 1) {
        req_stop = true;
        step = 2;
      }
      break;
    case 2:
      if (target < out[POSITION]) req_close = true;
      if (target > out[POSITION]) req_open = true;
      // Closes even if the estimate already reads 0, since that estimate is what calibration
      // corrects.
      if (calibrate) req_close = true;
      if (!req_open && !req_close) {
        calibrate = false;
        step = 0;
      } else {
        step_timer = 0;
        step = 3;
      }
      break;
    case 3:
      // The timer is reloaded on every tick of this step, so the overrun only starts to run once
      // the target is reached. A Param[0] of 5 gives 500 ticks; targets between the ends get none
      // and stop in the next tick.
      if (target != 0.0 && target != 100.0) {
        step_timer = 0;
      } else {
        // At an end position drive on: the overrun, or the whole run time
        // when calibrating (its default too when input 2 is 0 or less).
        const double overrun_s = calibrate ? full_ms / 1000.0 : ctrl.Param[0];
        step_timer = saturate_int32(int64_t{logic_to_int32(overrun_s)} * 100);
        cal_countdown = logic_to_int32(ctrl.Param[1]);
      }
      // Requiring a relay to be on keeps the step waiting until start_drive has switched it.
      // POSITION is a whole percentage, rounded down: closing to 40 ends as soon as the estimate
      // falls below 41.
      if ((out[OPEN] != 0.0 && out[POSITION] >= target) ||
          (out[CLOSE] != 0.0 && out[POSITION] <= target)) {
        step = 4;
      }
      break;
    case 4:  // overrun
      if (step_timer < 1) {
        calibrate = false;
        req_stop = true;
        step_timer = STOP_TICKS;
        step = 5;
      }
      break;
    default:
      if (step_timer < 1) step = 0;
      break;
  }
}

void CLogic_GUI_Control_MISCHER_MAN::measure_drive(double full_ms) {
  double* out = ctrl.OutputValue;
  const int64_t now = logic_elapsed_ms();
  const bool opening = out[OPEN] != 0.0;
  const bool closing = out[CLOSE] != 0.0;
  if (!opening && !closing) drive_start_ms = 0;
  // The first tick of a drive only sets the start mark and adds 0 ms; each later tick adds the
  // time since the previous one and moves the mark, so no time is counted twice.
  if ((opening || closing) && drive_start_ms == 0) drive_start_ms = now;
  if (drive_start_ms != 0) {
    const double elapsed = static_cast<double>(now - drive_start_ms);
    if (opening) position_ms += elapsed;
    if (closing) position_ms -= elapsed;
    drive_start_ms = now;
  }
  // Holding the estimate within the run time absorbs the overrun: driving on at an end position
  // leaves it at exactly 0 or full_ms. With a run time of 120 s one percent is 1200 ms, so 48000
  // ms read as 40.
  position_ms = std::min(std::max(position_ms, 0.0), full_ms);
  position_pct = clamp_percent(position_ms / (full_ms / 100.0));
  out[POSITION] = std::trunc(position_pct);
}

// A change of direction: both relays off for one tick, then the chosen one
// on in the next.
void CLogic_GUI_Control_MISCHER_MAN::start_drive(bool& request, int relay) {
  if (!request) return;
  // The request stays set through this first pass, and drive_relays carries out the stop in the
  // same tick; the next tick finds handshake at 1 and switches the relay on.
  if (handshake == 0) {
    req_stop = true;
    handshake = 1;
    return;
  }
  double* out = ctrl.OutputValue;
  out[OPEN] = relay == OPEN ? 1.0 : 0.0;
  out[CLOSE] = relay == CLOSE ? 1.0 : 0.0;
  handshake = 0;
  request = false;
  write_all_outputs(true);
}

void CLogic_GUI_Control_MISCHER_MAN::drive_relays() {
  start_drive(req_open, OPEN);
  start_drive(req_close, CLOSE);
  // Checked after both start_drive calls, so a stop they ask for takes effect at once.
  if (req_stop) {
    double* out = ctrl.OutputValue;
    out[OPEN] = 0.0;
    out[CLOSE] = 0.0;
    write_all_outputs(true);
    req_stop = false;
  }
}
