// The pulse machine of a motorised three-point mixing valve: one signal
// opens, one closes, and the valve needs its run time to travel fully. Once
// a second a controller output y (-255 ... 255) is turned into a pulse of
// |y| / 255 of the run time, followed by a pause of the rest of the run
// time, and the valve's opening is estimated from the pulses.
#pragma once

#include <cstdint>

struct valve_state {
  int32_t mode;     // VALVE_IDLE, VALVE_OPENING, VALVE_CLOSING, VALVE_DISABLED
  int32_t timer;    // seconds left in the current step
  int16_t t_pulse;  // length of the next pulse in seconds
  int16_t t_pause;  // length of the pause after a pulse in seconds
  double position;  // estimated opening in percent
  double open;      // the open signal, 0/1
  double close;     // the close signal, 0/1
};

enum ValveMode : int32_t {
  VALVE_IDLE = 0,  // idle or pausing
  VALVE_OPENING = 1,
  VALVE_CLOSING = 2,
  VALVE_DISABLED = 3,  // driven closed because the circuit is off
};

// Extra time the valve is driven closed beyond its run time when disabled.
constexpr int32_t VALVE_CLOSE_OVERRUN_S = 300;

// How the users of the pulse machine differ.
struct valve_options {
  // timer after a pulse was stopped by a reversal of the controller
  int32_t reversal_pause_s = 3;
  // longest pulse in seconds; 0 = no limit
  int32_t max_pulse_s = 0;
  // shortest pause in seconds; 0 = no minimum
  int32_t min_pause_s = 0;
  // keep the position estimate within 0 ... 100 (otherwise the caller does)
  bool clamp_position = true;
};

// One second of the valve: counts the timer down (if not 0), then starts,
// ends or stops pulses for controller output y and run time run_time_s.
// Dead band -2 < y < 2: no pulse, re-decided the next second. Disabled: the
// position counts as 0 and the valve is driven closed once for its run time
// plus VALVE_CLOSE_OVERRUN_S, then both signals stay off.
void valve_step(valve_state& s, double y, double run_time_s, bool enabled,
                const valve_options& opt);
