/*
 * Times a button in 100-ms ticks and picks a function by the length of the press. calc() sees the
 * edges through track_button(), while tick_100ms() counts press_count as long as pressing is set
 * and runs down the pulses. The two-function block fires its long function from the tick and its
 * short one on release; the three-function block decides on release alone.
 */
#include "logic_push_button.h"

#include "logic_number.h"

// --- shared ---

void CLogic_GUI_Control_MultiButton::configure(const _logic_gui_control& rec) {
  pressing = false;
  prev_button = 0.0;
  press_count = 0;
  for (int32_t& p : pulse_count) p = 0;
  CLogic_GUI_Control::configure(rec);
  // Two equal zeros would make on and off the same value, so the pair becomes 1 and 0.
  if (ctrl.ValueOutOn == 0.0 && ctrl.ValueOutOff == 0.0) {
    ctrl.ValueOutOn = 1.0;
    ctrl.ValueOutOff = 0.0;
  }
}

// Leaves prev_button alone: the caller must store the input afterwards, or the same edge would be
// seen again.
bool CLogic_GUI_Control_MultiButton::track_button() {
  const double button = ctrl.InputValue[0];
  const bool press = button != 0.0 && prev_button == 0.0;
  const bool release = button == 0.0 && prev_button != 0.0;
  if (press) {
    press_count = 0;
    pressing = true;
  }
  return release;
}

void CLogic_GUI_Control_MultiButton::run_pulses(const int* outputs, int count) {
  for (int k = 0; k < count; ++k) {
    const int n = outputs[k];
    if (pulse_count[n] > 0 && --pulse_count[n] == 0) {
      ctrl.OutputValue[n] = ctrl.ValueOutOff;
      write_output(n, true);
    }
  }
}

// --- MULTIF_TAST_2 ---

void CLogic_GUI_Control_MULTIF_TAST_2::calc() {
  const bool release = track_button();
  // With Param[0] = 5, a release after 4 ticks is short. After a long press pressing is already
  // false, so the release does nothing.
  if (release && pressing && press_count < logic_to_int32(ctrl.Param[0])) {
    // Short press: function 1.
    double& out = ctrl.OutputValue[0];
    if (ctrl.Param[1] == 0.0) {
      out = out != ctrl.ValueOutOn ? ctrl.ValueOutOn : ctrl.ValueOutOff;
    } else if (ctrl.Param[1] == 1.0) {
      start_pulse(0, ctrl.ValueOutOn);
    }
    pressing = false;
  }
  prev_button = ctrl.InputValue[0];
  write_all_outputs(false);
}

void CLogic_GUI_Control_MULTIF_TAST_2::tick_100ms() {
  CLogic_GUI_Control::tick_100ms();
  if (pressing) {
    ++press_count;
    ctrl.OutputValue[2] = press_count;
    if (press_count >= logic_to_int32(ctrl.Param[0])) {
      // Long press: function 2 at once, while the button is still held.
      double& out = ctrl.OutputValue[1];
      const double on = ctrl.Param[3], off = ctrl.Param[4];
      if (ctrl.Param[2] == 0.0) {
        out = out != on ? on : off;
      } else if (ctrl.Param[2] == 1.0) {
        start_pulse(1, on);
      }
      press_count = 0;
      // press_count is 0 again and would pass as a short press on release; clearing pressing
      // prevents that.
      pressing = false;
    }
    write_all_outputs(false);
  }
  static const int kPulsed[] = {0, 1};
  run_pulses(kPulsed, 2);
}

// --- MULTIF_TAST_3 ---

void CLogic_GUI_Control_MULTIF_TAST_3::calc() {
  if (ctrl.TypLogic != 0 && ctrl.TypLogic != 1) return;
  if (track_button()) {
    // The longest function whose minimum press time was reached.
    for (int n = 2; n >= 0; --n) {
      // Searches from the longest time down: with minimum times 0, 5 and 20, a press of 7 ticks
      // selects n = 1. A NaN parameter is skipped.
      if (!(ctrl.Param[n] <= press_count)) continue;
      if (ctrl.TypLogic == 0) {
        ctrl.OutputValue[n] = ctrl.OutputValue[n] == 0.0 ? 1.0 : 0.0;
      } else {
        start_pulse(n, ctrl.ValueOutOn);
      }
      break;
    }
    pressing = false;
  }
  prev_button = ctrl.InputValue[0];
  write_all_outputs(false);
}

void CLogic_GUI_Control_MULTIF_TAST_3::tick_100ms() {
  CLogic_GUI_Control::tick_100ms();
  if (pressing) {
    ++press_count;
    ctrl.OutputValue[3] = press_count;
    write_all_outputs(false);
  }
  static const int kPulsed[] = {2, 1, 0};
  run_pulses(kPulsed, 3);
}
