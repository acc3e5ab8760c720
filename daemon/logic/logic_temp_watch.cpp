/*
 * Compares a temperature with a reference taken at the start of a monitoring window and latches an
 * alarm when the difference is large enough. tick_1s() advances the start delay, the automatic
 * reset and the window, then calls calc(), which handles block, reset and comparison and writes
 * the outputs. Nothing is evaluated until the start delay has run out.
 */
#include "logic_temp_watch.h"

#include <cmath>

#include "logic_number.h"

namespace {

constexpr int32_t kStartDelaySeconds = 5;

}  // namespace

void CLogic_GUI_Control_TEMP_WATCH::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  reference = 0.0;
  reference_taken = false;
  window_left = 0;
  auto_reset_left = 0;
  prev_reset = 0.0;
  start_delay = kStartDelaySeconds;
}

void CLogic_GUI_Control_TEMP_WATCH::after_start() {
  CLogic_GUI_Control::after_start();
  restart_window();
}

void CLogic_GUI_Control_TEMP_WATCH::restart_window() {
  take_reference();
  window_left = logic_to_int32(ctrl.InputValue[4]);
}

// A temperature that has not come yet reads 0 and is no reference: the
// first one received becomes it.
void CLogic_GUI_Control_TEMP_WATCH::take_reference() {
  reference = ctrl.InputValue[0];
  reference_taken = ctrl.InputValid[0];
}

bool CLogic_GUI_Control_TEMP_WATCH::direction_admits(double difference) const {
  switch (logic_to_int32(ctrl.Param[0])) {
    case 1:
      return difference > 0.0;
    case 2:
      return difference < 0.0;
    default:
      return true;
  }
}

void CLogic_GUI_Control_TEMP_WATCH::calc() {
  if (start_delay > 0) return;
  double* out = ctrl.OutputValue;
  const double* in = ctrl.InputValue;
  // Blocking renews the reference at every run, so monitoring resumes from the current temperature
  // and not from one taken before the block.
  if (in[3] != 0.0) {
    restart_window();
    out[0] = out[1] = 0.0;
    out[2] = window_left;
  } else {
    if (in[2] != 0.0 && prev_reset == 0.0) {
      out[0] = out[1] = 0.0;
      restart_window();
    }
    prev_reset = in[2];
    if (!reference_taken) restart_window();
    out[1] = in[0] - reference;
    // The fraction is cut off first: with a maximum of 2, a difference of 1.9 counts as 1 and
    // stays quiet, while -2.0 reaches it if the direction allows.
    if (reference_taken && direction_admits(out[1]) && std::trunc(std::fabs(out[1])) >= in[1]) {
      // Started only when the alarm comes on; a lasting deviation does not prolong it.
      if (out[0] == 0.0) auto_reset_left = logic_to_int32(in[5]);
      out[0] = 1.0;
    }
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_TEMP_WATCH::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* out = ctrl.OutputValue;
  if (start_delay > 0) {
    if (--start_delay == 0) {
      out[0] = out[1] = 0.0;
      take_reference();
      write_all_outputs(true);
    }
    return;
  }
  if (auto_reset_left > 0 && --auto_reset_left == 0) {
    out[0] = out[1] = 0.0;
    restart_window();
  }
  // The window stands still during an alarm, which keeps the reference that caused it. Otherwise
  // an expired window takes a new one, so a slow drift spread over several windows raises no
  // alarm.
  if (out[0] == 0.0 && logic_to_int32(ctrl.InputValue[4]) > 0) {
    if (window_left > 0) --window_left;
    if (window_left < 1) restart_window();
  }
  out[2] = window_left;
  calc();
}
