// The temperature watch (type 72): raises an alarm when a temperature moves
// away from its reference by at least the maximum difference (in whole
// units) within one monitoring window.
//
// Inputs: 0 actual temperature, 1 maximum difference, 2 reset (rising edge),
// 3 block, 4 monitoring time in seconds (0 or less: no windows), 5 automatic
// reset time in seconds. Outputs: 0 alarm 0/1, 1 difference to the
// reference, 2 seconds left of the window. Param_0: 0 both directions,
// 1 rises only, 2 falls only.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

class CLogic_GUI_Control_TEMP_WATCH : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_TEMP_WATCH() { remember_edge(2, prev_reset); }
  void calc() override;
  void tick_1s() override;
  void configure(const _logic_gui_control& rec) override;
  void after_start() override;

 private:
  // Starts a new monitoring window from the current temperature.
  void restart_window();
  void take_reference();
  bool direction_admits(double difference) const;

  int32_t start_delay = 0;  // seconds after configure without evaluation
  double reference = 0.0;
  bool reference_taken = false;  // the reference is a temperature received
  int32_t window_left = 0;
  int32_t auto_reset_left = 0;  // 0: none running
  double prev_reset = 0.0;
};
