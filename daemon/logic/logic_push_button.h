// Multi-function push buttons that tell presses apart by their length,
// timed in 100-ms ticks: MULTIF_TAST_2 (short press function 1, long press
// function 2 while still held) and MULTIF_TAST_3 (three functions chosen by
// the press time on release). A pulse lasts 10 ticks.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

class CLogic_GUI_Control_MultiButton : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_MultiButton() { remember_edge(0, prev_button); }
  static constexpr int32_t PULSE_TICKS = 10;
  static constexpr int PULSE_OUTPUTS = 3;

  void configure(const _logic_gui_control& rec) override;

 protected:
  // A press starts the timing; true for a release (input 0 back to 0).
  bool track_button();
  // Pulses of the outputs n (in the given order) that run down; an ended
  // pulse sets its output to ValueOutOff, written forced.
  void run_pulses(const int* outputs, int count);
  void start_pulse(int n, double value) {
    ctrl.OutputValue[n] = value;
    pulse_count[n] = PULSE_TICKS;
  }

  double prev_button = 0.0;
  bool pressing = false;
  int32_t press_count = 0;
  int32_t pulse_count[PULSE_OUTPUTS] = {};
};

// Param_0 delay of function 2 (tenths of a second); output 0: ValueOutOn /
// ValueOutOff, kind Param_1; output 1: Param_3 / Param_4, kind Param_2
// (0 set/reset, 1 pulse); output 2 the press time.
class CLogic_GUI_Control_MULTIF_TAST_2 : public CLogic_GUI_Control_MultiButton {
 public:
  void calc() override;
  void tick_100ms() override;
};

// Param_0..2 minimum press times of functions 1 to 3; TypLogic 0 toggles
// 1/0, 1 pulses ValueOutOn; output 3 the press time.
class CLogic_GUI_Control_MULTIF_TAST_3 : public CLogic_GUI_Control_MultiButton {
 public:
  void calc() override;
  void tick_100ms() override;
};
