/*
 * Picks one value out of a block's inputs, by active flag, number, bit pattern or mode, and puts
 * it on output 0. The calc() methods work on ctrl alone and end in the base's write calls, passing
 * true where a switch-over must go out even if the value is the same. Blocks that need to notice a
 * switch-over keep the selector of the previous run, updated after it has been compared.
 */
#include "logic_selector.h"

#include "logic_number.h"

// --- EWS_MF ---

void CLogic_GUI_Control_EWS_MF::calc() {
  double* out = ctrl.OutputValue;
  const double old_value = out[0], old_active = out[1];
  out[1] = 0.0;
  // With selectors 2 and 6 both set, input 7 is taken. With none set, output 0 keeps its last
  // value and only output 1 drops to 0.
  for (int sel = 6; sel >= 0; sel -= 2) {
    if (ctrl.InputValue[sel] != 0.0) {
      out[0] = ctrl.InputValue[sel + 1];
      out[1] = 1.0;
      break;
    }
  }
  if (out[0] != old_value || out[1] != old_active) write_output(0, true);
  write_all_outputs(false);
}

// --- EWS_AW ---

void CLogic_GUI_Control_EWS_AW::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev_select = ctrl.InputValue[0];
}

void CLogic_GUI_Control_EWS_AW::calc() {
  const int32_t s = logic_to_int32(ctrl.InputValue[0]);
  // Widened to 64 bits so that adding 1 to the largest int32 cannot overflow. Counting from 0,
  // selector 6 gives input 7; a number outside 1 to 7 leaves output 0 as it was.
  const int64_t input = ctrl.TypLogic == 0 ? s : int64_t{s} + 1;
  const double old_value = ctrl.OutputValue[0];
  if (input >= 1 && input <= 7) ctrl.OutputValue[0] = ctrl.InputValue[input];
  const bool force = ctrl.OutputValue[0] != old_value || s != logic_to_int32(prev_select);
  write_output(0, force);
  prev_select = ctrl.InputValue[0];
  write_all_outputs(false);
}

// --- EWS_BM ---

void CLogic_GUI_Control_EWS_BM::calc() {
  int byte = 0;
  for (int i = 0; i < 8; ++i) {
    if (ctrl.InputValue[i] != 0.0) byte |= 1 << i;
  }
  // Inputs 0 and 2 set give 1 + 4 = 5; if Param[3] is the first entry equal to 5, output 0 becomes
  // 4. Without a match it keeps its value.
  for (int i = 0; i < LOGIC_PARAM_COUNT; ++i) {
    const double pattern = ctrl.Param[i];
    if (pattern >= 0.0 && pattern == byte) {
      ctrl.OutputValue[0] = i + 1;
      write_all_outputs(true);
      break;
    }
  }
  write_all_outputs(false);
}

// --- EWS_ZF ---

void CLogic_GUI_Control_EWS_ZF::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev_select = ctrl.InputValue[0];
}

void CLogic_GUI_Control_EWS_ZF::calc() {
  const double select = ctrl.InputValue[0];
  // Only a crossing between zero and non-zero counts as a switch; going from 1 to 2 stays on input
  // 2.
  const bool changed = (select == 0.0) != (prev_select == 0.0);
  const int input = select != 0.0 ? 2 : 1;
  if (input_connected(input)) {
    ctrl.OutputValue[0] = ctrl.InputValue[input];
    write_output(0, changed);
  }
  prev_select = select;
}

void CLogic_GUI_Control_EWS_ZF::start() {
  calc();
  write_all_outputs(false);
}

// --- EWS_HAND_AUTO ---

void CLogic_GUI_Control_EWS_HAND_AUTO::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev_mode = 0.0;
}

void CLogic_GUI_Control_EWS_HAND_AUTO::calc() {
  const double mode = ctrl.InputValue[0];
  ctrl.OutputValue[1] = mode;
  const int32_t m = logic_to_int32(mode);
  // Any other mode keeps the last value on output 0, though output 1 still reports that mode.
  if (m >= 0 && m <= 2) ctrl.OutputValue[0] = ctrl.InputValue[m + 1];
  if (mode != prev_mode) write_all_outputs(true);
  prev_mode = mode;
  write_all_outputs(false);
}

void CLogic_GUI_Control_EWS_HAND_AUTO::after_start() {
  calc();
  write_all_outputs(true);
}

// --- RAUMF ---

void CLogic_GUI_Control_RAUMF::calc() {
  const double v = ctrl.InputValue[0] + ctrl.InputValue[1];
  const double* p = ctrl.Param;
  double* out = ctrl.OutputValue;
  // With Param[0] = 100, Param[1] = 100 and Param[2] = 200, a sum of 121 reads as 21 degrees in
  // comfort mode.
  if (v >= p[0] && v < p[2]) {
    out[0] = v - p[1];
    out[1] = MODE_COMFORT;
    out[2] = 1.0;
  } else if (v >= p[2] && v < p[4]) {
    out[0] = v - p[3];
    out[1] = MODE_NIGHT;
    out[2] = 1.0;
  } else if (v > p[4]) {
    out[0] = v - p[5];
    out[1] = MODE_STANDBY;
    out[2] = 1.0;
  } else {
    out[0] = v;
    out[1] = ctrl.InputValue[2];
    out[2] = 0.0;
  }
  write_all_outputs(false);
}
