// Weather-compensated heating circuits with a three-point mixing valve: the
// flow setpoint follows the outside temperature on a heating curve, the
// room setpoint the operating mode; the circuit switches off in summer, when
// the room is warm enough or when locked, heats in frost mode when it is
// cold outside, and regulates the flow temperature by valve pulses.
#pragma once

#include <cstdint>

#include "logic_mixer.h"

// Parameter slots of a heating circuit; the two block types keep them at
// different indices.
struct mixer_circuit_slots {
  int frost;           // outside temperature below which frost mode heats
  int flow_min;        // 0: 10
  int flow_max;        // 0: 45
  int run_time;        // valve run time in seconds; 0: 120
  int outside_design;  // outside temperature of the maximum flow temperature
  int room_influence;
  int exponent;  // radiator exponent x 100
  int kp;        // 0: 1
  int ki;
  int summer_off;  // summer cut-off temperature; 0: none
  int room_off;    // room cut-off margin; 0: none
  int offset;      // added to the flow setpoint
  int min_pause;   // shortest pause between pulses; 0: automatic
  int max_pulse;   // longest pulse; 0: the run time
};

// The parameter values with their defaults for 0 applied.
struct mixer_circuit_params {
  double frost, flow_min, flow_max, run_time, outside_design, room_influence, exponent, kp, ki,
      summer_off, room_off, offset, min_pause, max_pulse;
};

// What both circuits share. Inputs "Betriebsart" (2 standby, 3 night,
// 4 frost, else comfort), "Soll Komfort", "Soll Standby", "Soll Nacht",
// "F.Vorlauf", "F.Aussen", "F.Raum", "Sperre"; outputs "MK Auf", "MK Zu",
// "Prozent", "Pumpe", "PID Y", "VL Soll" (0 while off).
class CLogic_GUI_Control_Mixer_Circuit : public CLogic_GUI_Control_Mixer_Valve {
 public:
  enum Input {
    MODE = 0,
    COMFORT = 1,
    STANDBY = 2,
    NIGHT = 3,
    FLOW = 4,
    OUTSIDE = 5,
    ROOM = 6,
    BLOCKED = 7
  };
  enum Output { PERCENT = 2, PUMP = 3, Y = 4, FLOW_SETPOINT = 5 };
  enum Mode { STANDBY_MODE = 2, NIGHT_MODE = 3, FROST_MODE = 4 };
  static constexpr int32_t REVERSAL_PAUSE_S = 1;

  void configure(const _logic_gui_control& rec) override;

 protected:
  explicit CLogic_GUI_Control_Mixer_Circuit(const mixer_circuit_slots& slots) : slots_(slots) {}

  mixer_circuit_params params() const;
  // Summer, lock, frost and room cut-off; returns the room setpoint of the
  // operating mode.
  double switch_circuit(const mixer_circuit_params& p, int32_t mode);
  double curve(const mixer_circuit_params& p, double room_setpoint) const;
  // Flow setpoint v = w + offset on the outputs; returns v.
  double publish_setpoint(const mixer_circuit_params& p, double w);
  // One controller step towards v (none while the setpoint is missing) and
  // the overshoot correction: more than `margin` above the setpoint the
  // valve does not open, more than 1 below it does not close.
  void control(const mixer_circuit_params& p, double w, double v, double margin, double open_y);
  // valve_step with the circuit's limits; outputs 0-2.
  void run_valve(const mixer_circuit_params& p);

  int32_t heating_on = 0;

 private:
  mixer_circuit_slots slots_;
};

// Mixing-valve circuit with a time-proportional output: output 6 "Timer" is
// on for the valve's opening share of the run time, output 7 the seconds
// left in the valve step. Parameters: frost, flow min, flow max, run time,
// curve design temperature, room influence, exponent, P, I, summer cut-off,
// room cut-off, setpoint offset, minimum pause, maximum pulse (0-13).
class CLogic_GUI_Control_MISCHER_VL : public CLogic_GUI_Control_Mixer_Circuit {
 public:
  enum VlOutput { PWM = 6, TIMER = 7 };

  CLogic_GUI_Control_MISCHER_VL();
  void tick_1s() override;

 private:
  void pwm_step(const mixer_circuit_params& p);

  int16_t pwm_countdown = 0;
  double pwm_on = 0.0;
};

// Mixing-valve circuit with a return-temperature limit and an external flow
// setpoint: inputs 8 "F.Rücklauf", 9 "Freig.Soll Extern", 10 "Soll Extern";
// output 6 the seconds left in the valve step, output 7 "RL Begr" (return
// limit active). Parameters as the VL circuit with the return maxima in
// normal operation and under the external setpoint at 3 and 4 (the others
// shifted by two).
class CLogic_GUI_Control_MISCHER_RL : public CLogic_GUI_Control_Mixer_Circuit {
 public:
  enum RlInput { RETURN = 8, EXTERNAL_ON = 9, EXTERNAL_SETPOINT = 10 };
  enum RlOutput { TIMER = 6, RETURN_LIMIT = 7 };

  CLogic_GUI_Control_MISCHER_RL();
  void tick_1s() override;

 private:
  void return_limit();
};
