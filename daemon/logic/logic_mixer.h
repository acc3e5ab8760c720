// Mixing-valve blocks for a motorised three-point valve (one output opens,
// one closes): a flow-temperature controller driving the valve by pulses,
// an adapter to the two objects of a blind actuator, and a positioner that
// moves the valve to a percentage by measuring the drive time.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"
#include "pid.h"
#include "valve_step.h"

// What the blocks that pulse a valve with valve_step share: the valve
// state, the flow controller and the order in which the two valve outputs
// are written.
class CLogic_GUI_Control_Mixer_Valve : public CLogic_GUI_Control {
 public:
  enum ValveOutput { OPEN = 0, CLOSE = 1 };
  // Controller output range and the number of seconds between computations.
  static constexpr int16_t Y_RANGE = 255;
  static constexpr int16_t PID_INTERVAL = 5;

 protected:
  CLogic_GUI_Control_Mixer_Valve() { pid_state_init(pid); }

  // Writes the outputs after a step. A change of one valve output first
  // writes the other one (switched on: the other is switched off), so the
  // switched-off direction reaches the bus before the switched-on one; then
  // every changed output. force_changed also writes the changed valve
  // output itself unconditionally.
  void write_valve_outputs(bool force_changed);

  pid_state pid;
  valve_state valve{};
  double prev_open = 0.0;
  double prev_close = 0.0;
};

// Inputs "Sollwert", "F.Vorlauf", "Sperre" (not 0: off, valve closed),
// "Kühlbetrieb"; outputs "MK Auf", "MK Zu", "Prozent", "Pumpe", "PID Y".
// Param[0] valve run time (s), Param[1] P, Param[2] I. Works once a second.
class CLogic_GUI_Control_MISCHER_STAND : public CLogic_GUI_Control_Mixer_Valve {
 public:
  enum Input { SETPOINT = 0, FLOW = 1, BLOCKED = 2, COOLING = 3 };
  enum Output { PERCENT = 2, PUMP = 3, Y = 4 };
  static constexpr int32_t REVERSAL_PAUSE_S = 3;

  void tick_1s() override;

 private:
  int32_t enabled = 0;
};

// Inputs "MK Auf", "MK Zu" (open and close commands); outputs "Auf/Ab
// (1=Auf,0=Zu)" and "Stop" (always written as 1). A command switched on
// sets the direction, both commands off send a stop. Also evaluated once a
// second; commands count as 0 before the first telegram.
class CLogic_GUI_Control_MISCHER_JAL_AKT : public CLogic_GUI_Control_Calc1s {
 public:
  CLogic_GUI_Control_MISCHER_JAL_AKT() {
    remember_edge(OPEN_CMD, prev_open_cmd);
    remember_edge(CLOSE_CMD, prev_close_cmd);
  }
  enum Input { OPEN_CMD = 0, CLOSE_CMD = 1 };
  enum Output { DIRECTION = 0, STOP = 1 };

  void calc() override;

 private:
  void command(int input, double& prev, double direction, bool both_off);

  double prev_open_cmd = 0.0;
  double prev_close_cmd = 0.0;
};

// Inputs "Prozent" (target 0-100), "Freigabe", "Laufzeit" (s, 0 or less:
// 30), "Manuell Auf", "Manuell Zu"; outputs "MK Auf", "MK Zu", "Istwert"
// (whole percent), "Autoabgleich". Param[0] overrun at 0 and 100 (s),
// Param[1] calibration period (s, 0 = off), Param[2] calibrate after start,
// Param[3] calibrate when enabled. The position is estimated from the time
// the relays are on (read back from the bus as well); a calibration drives
// fully closed and on for the whole run time.
class CLogic_GUI_Control_MISCHER_MAN : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_MISCHER_MAN() {
    remember_edge(ENABLE, prev_enable);
    remember_edge(MANUAL_OPEN, prev_manual_open);
    remember_edge(MANUAL_CLOSE, prev_manual_close);
  }
  enum Input { TARGET = 0, ENABLE = 1, RUN_TIME = 2, MANUAL_OPEN = 3, MANUAL_CLOSE = 4 };
  enum Output { OPEN = 0, CLOSE = 1, POSITION = 2, CALIBRATING = 3 };
  static constexpr double DEFAULT_RUN_TIME_MS = 30000.0;
  static constexpr int32_t SETTLE_TICKS = 100;  // a new target must stand 1 s
  static constexpr int32_t STOP_TICKS = 10;     // pause after an overrun

  void configure(const _logic_gui_control& rec) override;
  void after_start() override;
  void calc() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void tick_1s() override;
  void tick_10ms() override;

 private:
  // Input 0 as a target within 0 ... 100 (NaN as 0).
  double wanted() const;
  double run_time_ms() const;
  void positioning_step(double full_ms);
  void measure_drive(double full_ms);
  void drive_relays();
  void start_drive(bool& request, int relay);
  void reset_state();

  int32_t step = 0;
  int32_t step_timer = 0;  // 10-ms ticks
  double target = 0.0;
  double position_ms = 0.0;
  double position_pct = 0.0;
  int64_t drive_start_ms = 0;
  int32_t cal_countdown = 0;  // seconds
  double prev_run_time = 0.0;
  double prev_manual_open = 0.0;
  double prev_manual_close = 0.0;
  double prev_enable = 0.0;
  bool calibrate = false;
  bool req_open = false;
  bool req_close = false;
  bool req_stop = false;
  int32_t handshake = 0;
};
