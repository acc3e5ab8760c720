// Controller blocks: a general PID controller with percentage and PWM
// outputs, a single-room heating/cooling controller (two-point or PID) and
// an RGB colour block with eight stored colours, an automatic colour cycle
// and fading.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"
#include "pid.h"

// Inputs "Sollwert", "Istwert", "Sperre"; outputs "PID Y", "Prozent",
// "PWM". Param[0] control interval (s), Param[1..3] P, I, D, Param[4..5]
// output minimum and maximum, Param[6] PWM period (s), Param[7] percentage
// 0 absolute, 1 incremental. Works once a second.
class CLogic_GUI_Control_PID : public CLogic_GUI_Control {
 public:
  enum Input { SETPOINT = 0, ACTUAL = 1, BLOCKED = 2 };
  enum Output { Y = 0, PERCENT = 1, PWM = 2 };

  CLogic_GUI_Control_PID() { pid_state_init(pid); }
  void configure(const _logic_gui_control& rec) override;
  void tick_1s() override;
  const pid_state& state() const { return pid; }

 private:
  void percentage_step(double y, double unit, bool have_range);
  void pwm_step();

  pid_state pid;
  double percent = 0.0;
  int32_t step_countdown = 0;
  int32_t pwm_countdown = 0;
  bool pwm_on = false;
};

// Inputs "Betriebsart" (1 comfort, 2 standby, 3 night, 4 frost), the three
// setpoints, "Raumfühler", "Sperre Ein", "Heizen=1,Kühlen=0"; outputs
// "Ventil Heizen", "Ventil Kühlen", "Ventil 0-100%", "PID Y(Info.)",
// "Soll Akt.(Info.)". Param[0] valve cycle (s), Param[1] hysteresis,
// Param[2..3] P and I, Param[4] frost setpoint; TypLogic 0 two-point,
// 1 PID. Works once a second.
class CLogic_GUI_Control_EINZELRR : public CLogic_GUI_Control {
 public:
  enum Input { MODE = 0, COMFORT = 1, STANDBY = 2, NIGHT = 3, ROOM = 4, BLOCKED = 5, HEATING = 6 };
  enum Output { VALVE_HEAT = 0, VALVE_COOL = 1, VALVE_PERCENT = 2, Y = 3, SETPOINT = 4 };
  static constexpr int RESEND_S = 60;

  CLogic_GUI_Control_EINZELRR() { pid_state_init(pid); }
  void configure(const _logic_gui_control& rec) override;
  void tick_1s() override;
  const pid_state& state() const { return pid; }

 private:
  // The setpoint of the operating mode; false when its input has no value.
  bool setpoint(double& value) const;
  void two_point(double setpoint, bool heating);
  void pid_control(double setpoint, bool heating);
  void write_valves(bool heating);

  pid_state pid;
  int32_t valve_countdown = 0;
  double percent = 0.0;
  int32_t resend_countdown = 0;
};

// Inputs "Start Automatik", "Laufzeit" (s per colour), "Auswahl Farbe"
// (1-8), "Farbe 1".."Farbe 8" (0x00RRGGBB), "Dimmzeit" (s); outputs red,
// green, blue (0-255). Param[0] transition step in ms.
class CLogic_GUI_Control_RGB : public CLogic_GUI_Control {
 public:
  enum Input { AUTO = 0, RUN_TIME = 1, SELECT = 2, COLOUR_1 = 3, FADE_TIME = 11 };
  static constexpr int COLOURS = 8;
  static constexpr int CHANNELS = 3;

  CLogic_GUI_Control_RGB() {
    remember_edge(SELECT, last_select);
    remember_edge(AUTO, last_start);
  }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_10ms() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 private:
  // The colour input n (0..7) split into red, green and blue.
  void colour(int n, double rgb[CHANNELS]) const;
  void automatic_step();
  void transition_step();

  int32_t auto_countdown = 0;  // 10-ms steps
  int index = 0;
  double last_select = 0.0;
  double last_start = 0.0;
  double target[CHANNELS] = {};
  double step[CHANNELS] = {};
  double current[CHANNELS] = {};
  int32_t transition_ms = 100;
  int32_t transition_countdown = 0;
};
