/*
 * Turns the input temperatures into a flow setpoint once a second, and that setpoint into open and
 * close pulses of a mixing valve. In tick_1s() switch_circuit() decides heating_on and the room
 * setpoint, the curve gives the flow setpoint, control() updates pid.y and run_valve() turns it
 * into valve outputs. The order matters because the steps hand their results on through
 * heating_on, pid and valve, which also carry state from one second to the next. The two circuits
 * differ in their parameter slots; one adds a time-proportional output, the other an external
 * setpoint and a return-temperature limit.
 */
#include "logic_mixer_circuit.h"

#include "heating_curve.h"
#include "logic_number.h"

namespace {

constexpr double DEFAULT_FLOW_MIN = 10.0;
constexpr double DEFAULT_FLOW_MAX = 45.0;
constexpr double DEFAULT_RUN_TIME_S = 120.0;
constexpr double DEFAULT_KP = 1.0;
constexpr double SUMMER_HYSTERESIS = 1.0;  // on either side of the cut-off
constexpr double FROST_HYSTERESIS = 2.0;   // above the frost temperature
constexpr double CLOSE_Y = -3.0;           // y that closes an overshooting valve

// The values are assigned by position, so both tables must follow the field order of
// mixer_circuit_slots. In RL_SLOTS indices 3 and 4 are left out because the return maxima sit
// there.
constexpr mixer_circuit_slots VL_SLOTS = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr mixer_circuit_slots RL_SLOTS = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int RL_RETURN_MAX = 3;           // return maximum in normal operation
constexpr int RL_RETURN_MAX_EXTERNAL = 4;  // return maximum under the external setpoint

// 0 counts as not set, so a flow minimum of exactly 0 cannot be configured; it becomes 10.
double or_default(double v, double fallback) { return v == 0.0 ? fallback : v; }

}  // namespace

// ---------------------------------------------------------------------------
// Shared circuit steps

void CLogic_GUI_Control_Mixer_Circuit::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  // Start value for the summer hysteresis: with an outside temperature inside the band,
  // switch_circuit() makes no summer decision and this value stands.
  heating_on = 1;
}

mixer_circuit_params CLogic_GUI_Control_Mixer_Circuit::params() const {
  const double* P = ctrl.Param;
  mixer_circuit_params p;
  p.frost = P[slots_.frost];
  p.flow_min = or_default(P[slots_.flow_min], DEFAULT_FLOW_MIN);
  p.flow_max = or_default(P[slots_.flow_max], DEFAULT_FLOW_MAX);
  p.run_time = or_default(P[slots_.run_time], DEFAULT_RUN_TIME_S);
  p.outside_design = P[slots_.outside_design];
  p.room_influence = P[slots_.room_influence];
  p.exponent = P[slots_.exponent];
  p.kp = or_default(P[slots_.kp], DEFAULT_KP);
  p.ki = P[slots_.ki];
  p.summer_off = P[slots_.summer_off];
  p.room_off = P[slots_.room_off];
  p.offset = P[slots_.offset];
  p.min_pause = P[slots_.min_pause];
  // Needs p.run_time with its default already applied: if both parameters are 0, the longest pulse
  // is 120 s.
  p.max_pulse = or_default(P[slots_.max_pulse], p.run_time);
  return p;
}

double CLogic_GUI_Control_Mixer_Circuit::switch_circuit(const mixer_circuit_params& p,
                                                        int32_t mode) {
  const double* in = ctrl.InputValue;
  const double outside = in[OUTSIDE];
  // With a cut-off of 20 the circuit goes off above 21 and on below 19; in between heating_on
  // keeps its previous value. The checks below run in rising priority, so a later one overrides an
  // earlier one.
  if (p.summer_off > 0.0 && outside > p.summer_off + SUMMER_HYSTERESIS) heating_on = 0;
  if (outside < p.summer_off - SUMMER_HYSTERESIS || p.summer_off == 0.0) heating_on = 1;
  if (in[BLOCKED] != 0.0) heating_on = 0;

  double room_setpoint = in[COMFORT];
  switch (mode) {
    case STANDBY_MODE:
      room_setpoint = in[STANDBY];
      break;
    case NIGHT_MODE:
      room_setpoint = in[NIGHT];
      break;
    case FROST_MODE:
      // Frost protection heats even against the lock.
      room_setpoint = in[NIGHT];
      // With a frost temperature of 3 this switches off above 5 and on below 3; in between the
      // decision made above stands.
      if (outside > p.frost + FROST_HYSTERESIS) heating_on = 0;
      if (outside < p.frost) heating_on = 1;
      break;
    default:
      break;
  }
  // Comes last, so a warm room stops even frost heating. With a setpoint of 20 and a margin of 1
  // the circuit goes off above 21; without a valid room temperature the check is skipped.
  if (p.room_off != 0.0 && ctrl.InputValid[ROOM] && room_setpoint + p.room_off < in[ROOM]) {
    heating_on = 0;
  }
  return room_setpoint;
}

double CLogic_GUI_Control_Mixer_Circuit::curve(const mixer_circuit_params& p,
                                               double room_setpoint) const {
  const double* in = ctrl.InputValue;
  return heating_curve(in[ROOM], in[OUTSIDE], room_setpoint, p.flow_max, p.flow_min,
                       p.outside_design, p.exponent, p.room_influence);
}

double CLogic_GUI_Control_Mixer_Circuit::publish_setpoint(const mixer_circuit_params& p, double w) {
  const double v = w + p.offset;
  // The outputs show 0 while the circuit is off, but v is returned unchanged because control()
  // runs in either state.
  ctrl.OutputValue[FLOW_SETPOINT] = heating_on ? v : 0.0;
  ctrl.OutputValue[PUMP] = heating_on ? 1.0 : 0.0;
  return v;
}

void CLogic_GUI_Control_Mixer_Circuit::control(const mixer_circuit_params& p, double w, double v,
                                               double margin, double open_y) {
  const double flow = ctrl.InputValue[FLOW];
  pid.kp = p.kp;
  pid.ki = p.ki;
  // Without a flow setpoint (the curve had no outside temperature) the
  // controller stands still.
  if (w != PID_NO_VALUE) {
    pid_step(flow, v, -Y_RANGE, Y_RANGE, pid, PID_INTERVAL);
    // Overrides a controller that still pushes the wrong way. With v = 40, margin 2 and open_y 4,
    // a flow of 42.5 turns y = 10 into -3, and a flow of 38.5 turns y = -10 into 4.
    if (v + margin < flow && pid.y > 0.0) pid.y = CLOSE_Y;
    if (v - 1.0 > flow && pid.y < 0.0) pid.y = open_y;
  }
  ctrl.OutputValue[Y] = pid.y;
}

void CLogic_GUI_Control_Mixer_Circuit::run_valve(const mixer_circuit_params& p) {
  valve_options opt;
  opt.reversal_pause_s = REVERSAL_PAUSE_S;
  opt.max_pulse_s = logic_to_int32(p.max_pulse);
  opt.min_pause_s = logic_to_int32(p.min_pause);
  opt.clamp_position = true;
  // Reads pid.y as it stands now, so every correction to it must happen before this call.
  valve_step(valve, pid.y, p.run_time, heating_on != 0, opt);
  double* out = ctrl.OutputValue;
  out[OPEN] = valve.open;
  out[CLOSE] = valve.close;
  out[PERCENT] = valve.position;
}

// ---------------------------------------------------------------------------
// MISCHER_VL

CLogic_GUI_Control_MISCHER_VL::CLogic_GUI_Control_MISCHER_VL()
    : CLogic_GUI_Control_Mixer_Circuit(VL_SLOTS) {}

void CLogic_GUI_Control_MISCHER_VL::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const mixer_circuit_params p = params();
  const int32_t mode = logic_to_int32(ctrl.InputValue[MODE]);
  const double room_setpoint = switch_circuit(p, mode);
  double w = curve(p, room_setpoint);
  if (mode == FROST_MODE && heating_on) w = p.flow_min;
  const double v = publish_setpoint(p, w);
  control(p, w, v, 2.0, 4.0);
  run_valve(p);
  ctrl.OutputValue[TIMER] = valve.timer;
  pwm_step(p);
  ctrl.OutputValue[PWM] = pwm_on;
  write_valve_outputs(false);
}

// On for the valve's opening share of the run time, off for the rest.
void CLogic_GUI_Control_MISCHER_VL::pwm_step(const mixer_circuit_params& p) {
  if (p.run_time > 0.0) {
    // At a run time of 120 s and a position of 25 the output is on for 30 ticks and off for 90.
    // The share is used only when a phase starts, so a moved valve takes effect at the next
    // switch.
    const int16_t on = logic_to_int16(p.run_time / 100.0 * valve.position);
    const int16_t full = logic_to_int16(p.run_time);
    if (pwm_countdown != 0) --pwm_countdown;
    if (pwm_countdown == 0) {
      if (pwm_on != 0.0) {
        pwm_countdown = static_cast<int16_t>(full - on);
        pwm_on = 0.0;
      } else {
        pwm_countdown = on;
        pwm_on = 1.0;
      }
      // At the end positions one phase has length 0; without these two lines the output would flip
      // for a tick at each change of phase.
      if (valve.position >= 100.0) pwm_on = 1.0;
      if (valve.position <= 0.0) pwm_on = 0.0;
    }
  }
  if (!heating_on) pwm_on = 0.0;
}

// ---------------------------------------------------------------------------
// MISCHER_RL

CLogic_GUI_Control_MISCHER_RL::CLogic_GUI_Control_MISCHER_RL()
    : CLogic_GUI_Control_Mixer_Circuit(RL_SLOTS) {}

void CLogic_GUI_Control_MISCHER_RL::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const double* in = ctrl.InputValue;
  const mixer_circuit_params p = params();
  const int32_t mode = logic_to_int32(in[MODE]);
  const double room_setpoint = switch_circuit(p, mode);
  double w = curve(p, room_setpoint);
  if (mode == FROST_MODE) w = p.flow_min;
  // Comes after switch_circuit() and the curve, so the external setpoint overrides the lock, the
  // summer and room cut-offs and frost mode.
  if (in[EXTERNAL_ON] > 0.0) {
    heating_on = 1;
    w = in[EXTERNAL_SETPOINT];
  }
  const double v = publish_setpoint(p, w);
  control(p, w, v, 1.0, 3.0);
  // Must stand between control(), which sets pid.y, and run_valve(), which acts on it.
  return_limit();
  run_valve(p);
  ctrl.OutputValue[TIMER] = valve.timer;
  write_valve_outputs(true);
}

// Above the return maximum the valve may only close or stand.
void CLogic_GUI_Control_MISCHER_RL::return_limit() {
  const double* in = ctrl.InputValue;
  double* out = ctrl.OutputValue;
  out[RETURN_LIMIT] = 0.0;
  if (ctrl.InputValid[RETURN]) {
    const double limit =
        ctrl.Param[in[EXTERNAL_ON] != 0.0 ? RL_RETURN_MAX_EXTERNAL : RL_RETURN_MAX];
    if (in[RETURN] > limit) {
      if (pid.y > 0.0) pid.y = 0.0;
      out[RETURN_LIMIT] = 1.0;
    }
  }
  // control() has already written this output, so it is written again with the limited value.
  out[Y] = pid.y;
}
