/*
 * Copies input values to outputs, one to one, one to several or channel by channel, either
 * continuously or on a rising, falling or changed input; it can also toggle, set and reset
 * outputs. The blocks with a mode keep last_in to recognise input changes and last_out to notice
 * outputs changed from elsewhere. In ALWAYS mode write telegrams pass on even equal values, fast
 * ticks pick up changed ones and slower ticks restore overwritten outputs. last_in has to be
 * updated after the edge tests, or the edge would be lost. The set/reset block keeps its own prev
 * values instead.
 */
#include "logic_assign.h"

#include "logic_number.h"

// ---------------------------------------------------------------------------
// Shared part

void CLogic_GUI_Control_AssignBase::configure(const _logic_gui_control& rec) {
  // Taken from rec because it is set before the base configure call. Blocks without a delay do not
  // read back here; the others do so when Param_1 is 0.
  read_back = with_delay && rec.Param[1] == 0.0;
  CLogic_GUI_Control::configure(rec);
  delay = with_delay && ctrl.Param[0] > 0.0 ? logic_to_int32(ctrl.Param[0]) : 0;
  for (double& v : last_in) v = 0.0;
  for (double& v : last_out) v = 0.0;
  own_countdown = logic_to_uint32(ctrl.Zykl);
}

void CLogic_GUI_Control_AssignBase::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (delay > 0) --delay;
  // The cycle counter stands still while the start delay runs, and a Zykl of 0 switches it off.
  // With a delay of 3 and a Zykl of 5, the third tick ends the delay and already counts to 4, so
  // evaluate first runs on the seventh tick.
  if (delay > 0 || own_countdown == 0) return;
  if (--own_countdown == 0) {
    evaluate();
    own_countdown = logic_to_uint32(ctrl.Zykl);
  }
}

double CLogic_GUI_Control_AssignBase::assigned_value(int in, int out) const {
  const double v = ctrl.InputValue[in];
  if (!ctrl.InvertOutput[out]) return v;
  const uint8_t eis = ctrl.EibUnitIn[in].Eis_Typ;
  if (eis == EIS_NONE || eis == EIS_SWITCH) return v == 0.0 ? 1.0 : 0.0;
  return -v;
}

// ---------------------------------------------------------------------------
// ASSIGN_1_1 and ASSIGN_1N

void CLogic_GUI_Control_AssignFromE1::tick_10ms() {
  // evaluate stores the new value in last_in, so a change is handled once and not again on the
  // next tick.
  if (ctrl.InputValue[0] != last_in[0]) evaluate();
}

bool CLogic_GUI_Control_AssignFromE1::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (handled && tel.cmd == CMD_WRITE && mode() == ALWAYS &&
      ctrl.EibUnitIn[0].is_write_addr(tel.dest)) {
    // A telegram that repeats the old value would go unnoticed in tick_10ms, which compares with
    // last_in, so it is passed on from here.
    write_to_e1();
  }
  return handled;
}

// ---------------------------------------------------------------------------
// ASSIGN_1_1

void CLogic_GUI_Control_ASSIGN_1_1::assign(bool force) {
  ctrl.OutputValue[0] = assigned_value(0, 0);
  // Kept in step with the output so that tick_100ms does not take the block's own assignment for a
  // foreign write. During the delay the value is computed but not written.
  last_out[0] = ctrl.OutputValue[0];
  if (!delaying()) write_output(0, force);
}

void CLogic_GUI_Control_ASSIGN_1_1::evaluate() {
  const double e1 = ctrl.InputValue[0];
  switch (mode()) {
    case ALWAYS:
      assign(false);
      break;
    case RISING:
      if (rising(0, 0)) assign(true);
      break;
    case FALLING:
      if (falling(0, 0)) assign(true);
      break;
    case TOGGLE:
      if (rising(0, 0)) {
        toggle(0);
        if (!delaying()) write_output(0, true);
      }
      break;
    case CHANGE:
      if (e1 != last_in[0]) assign(true);
      break;
    default:
      break;
  }
  // Stored after the switch because the edge and change tests still need the previous value.
  last_in[0] = e1;
  if (delaying()) {
    ctrl.OutputSent[0] = ctrl.OutputValue[0];  // taken over silently
  } else {
    write_all_outputs(false);
  }
}

void CLogic_GUI_Control_ASSIGN_1_1::tick_100ms() {
  // A value written to the output from elsewhere (or the lock) is replaced
  // by the input's value again.
  if (mode() != ALWAYS || !output_flipped(0)) return;
  evaluate();
  last_out[0] = ctrl.OutputValue[0];
  // In ALWAYS mode evaluate assigns without force, so the restored value is written with force
  // here.
  write_output(0, true);
}

void CLogic_GUI_Control_ASSIGN_1_1::write_to_e1() {
  assign(true);  // every write is passed on, even an unchanged value
  // Marks the value as handled; otherwise the next tick_10ms would evaluate the same change again.
  last_in[0] = ctrl.InputValue[0];
}

void CLogic_GUI_Control_ASSIGN_1_1::after_start() {
  // Outside ALWAYS mode a plain data point input waits for its first change; an untyped or
  // inverted one is evaluated at once. As configure sets last_in to 0, an input that starts at 5
  // counts as changed in CHANGE mode.
  if (mode() == ALWAYS ||
      (!delaying() && (ctrl.EibUnitIn[0].Eis_Typ == EIS_NONE || ctrl.InvertOutput[0]))) {
    evaluate();
  }
  last_out[0] = ctrl.OutputValue[0];
}

// ---------------------------------------------------------------------------
// ASSIGN_1N

void CLogic_GUI_Control_ASSIGN_1N::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control_AssignBase::configure(rec);
  // One class serves several block types that differ in the number of outputs in use; the type is
  // read after the base configure has run.
  switch (ctrl.Typ) {
    case LOGIC_TYP_ASSIGN_1N_57:
      outputs = 2;
      break;
    case LOGIC_TYP_ASSIGN_1N_58:
      outputs = 4;
      break;
    default:
      outputs = CHANNELS;
      break;
  }
}

// Inversion applies per output, so a switch input of 1 can give 1 on one output and 0 on an
// inverted one.
void CLogic_GUI_Control_ASSIGN_1N::assign() {
  for (int j = 0; j < outputs; ++j) {
    ctrl.OutputValue[j] = assigned_value(0, j);
    last_out[j] = ctrl.OutputValue[j];
    if (!delaying()) write_output(j, true);
  }
}

void CLogic_GUI_Control_ASSIGN_1N::evaluate() {
  const double e1 = ctrl.InputValue[0];
  switch (mode()) {
    case ALWAYS:
      assign();
      break;
    case RISING:
      if (rising(0, 0)) assign();
      break;
    case FALLING:
      if (falling(0, 0)) assign();
      break;
    case TOGGLE:
      if (rising(0, 0)) {
        for (int j = 0; j < CHANNELS; ++j) {
          toggle(j);
          write_output(j, true);
        }
      }
      break;
    case CHANGE:
      if (e1 != last_in[0]) assign();
      break;
    default:
      // An unknown mode leaves last_in and the outputs untouched.
      return;
  }
  last_in[0] = e1;
  if (!delaying()) write_all_outputs(false);
}

void CLogic_GUI_Control_ASSIGN_1N::tick_100ms() {
  if (mode() != ALWAYS) return;
  for (int j = 0; j < outputs; ++j) {
    if (ctrl.EibUnitOut[j].Name[0] == '\0' || !output_flipped(j)) continue;
    // One evaluation assigns all outputs from the input again, so the search ends at the first
    // changed output. Outputs without a name are not watched.
    evaluate();
    for (int k = 0; k < outputs; ++k) last_out[k] = ctrl.OutputValue[k];
    write_output(0, true);
    return;
  }
}

void CLogic_GUI_Control_ASSIGN_1N::after_start() {
  if (!delaying() && (ctrl.EibUnitIn[0].Eis_Typ == EIS_NONE || ctrl.InvertOutput[0])) evaluate();
  for (int j = 0; j < outputs; ++j) last_out[j] = ctrl.OutputValue[j];
}

// ---------------------------------------------------------------------------
// ASSIGN_NN

void CLogic_GUI_Control_ASSIGN_NN::assign(int channel) {
  // Input and output share the channel number, so the channels are independent of each other.
  ctrl.OutputValue[channel] = assigned_value(channel, channel);
  last_out[channel] = ctrl.OutputValue[channel];
  write_output(channel, true);
}

void CLogic_GUI_Control_ASSIGN_NN::calc() {
  for (int i = 0; i < CHANNELS; ++i) {
    const double e = ctrl.InputValue[i];
    switch (mode()) {
      case ALWAYS:
        // Data points are assigned by their telegrams; wires and constants
        // here.
        if (input_connected(i) && ctrl.EibUnitIn[i].Eis_Typ == EIS_NONE) assign(i);
        break;
      case RISING:
        if (rising(i, i)) assign(i);
        break;
      case FALLING:
        if (falling(i, i)) assign(i);
        break;
      case TOGGLE:
        if (rising(i, i)) {
          toggle(i);
          write_output(i, true);
        }
        break;
      case CHANGE:
        if (e != last_in[i]) assign(i);
        break;
      default:
        // This continues the channel loop, so last_in is not updated for an unknown mode.
        continue;
    }
    last_in[i] = e;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_ASSIGN_NN::tick_10ms() {
  if (mode() != ALWAYS) return;
  for (int i = 0; i < CHANNELS; ++i) {
    if (wired(i) && ctrl.InputValue[i] != last_in[i]) {
      assign(i);
      last_in[i] = ctrl.InputValue[i];
    }
  }
}

// Has to mirror the condition in tick_10ms: it is false exactly when that tick would assign
// something. A change to one must be made in the other too.
bool CLogic_GUI_Control_ASSIGN_NN::quiet_10ms() const {
  if (mode() != ALWAYS) return true;
  for (int i = 0; i < CHANNELS; ++i) {
    if (wired(i) && ctrl.InputValue[i] != last_in[i]) return false;
  }
  return true;
}

void CLogic_GUI_Control_ASSIGN_NN::tick_100ms() {
  if (mode() != ALWAYS) return;
  for (int i = 0; i < CHANNELS; ++i) {
    // Each channel has its own input, so only the overwritten ones are assigned again.
    if (wired(i) && output_flipped(i)) assign(i);
  }
}

bool CLogic_GUI_Control_ASSIGN_NN::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (handled && tel.cmd == CMD_WRITE && mode() == ALWAYS) {
    // The loop does not stop at the first match, because several inputs may share the address and
    // each of their channels is assigned.
    for (int i = 0; i < CHANNELS; ++i) {
      if (ctrl.EibUnitIn[i].is_write_addr(tel.dest)) assign(i);
    }
  }
  return handled;
}

void CLogic_GUI_Control_ASSIGN_NN::start() { calc(); }

void CLogic_GUI_Control_ASSIGN_NN::after_start() {
  // Repeats the calc of start with the inputs as they are now. In CHANGE mode an input that has
  // stayed the same since does not trigger again, as last_in already holds it.
  calc();
  for (int i = 0; i < CHANNELS; ++i) last_out[i] = ctrl.OutputValue[i];
}

// ---------------------------------------------------------------------------
// ASSIGN_SR

void CLogic_GUI_Control_ASSIGN_SR::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
  // An input that is already nonzero at the first calc therefore counts as a rising edge.
  for (double& v : prev) v = 0.0;
}

// The inputs act in the order set, reset, toggle, and each writes at once. If set and reset rise
// together, the on value is written first and the off value remains; if toggle rises too, the
// output ends on.
void CLogic_GUI_Control_ASSIGN_SR::calc() {
  const double* in = ctrl.InputValue;
  double& a1 = ctrl.OutputValue[0];
  if (prev[0] == 0.0 && in[0] != 0.0) {
    a1 = ctrl.ValueOutOn;
    write_all_outputs(true);
  }
  if (prev[1] == 0.0 && in[1] != 0.0) {
    a1 = ctrl.ValueOutOff;
    write_all_outputs(true);
  }
  // Any value other than the on value counts as off: with ValueOutOn at 100, an output of 40
  // toggles to 100, and only from there to ValueOutOff.
  if (prev[2] == 0.0 && in[2] != 0.0) {
    // With read-back the toggle starts from the value last seen on A1.
    a1 = a1 == ctrl.ValueOutOn ? ctrl.ValueOutOff : ctrl.ValueOutOn;
    write_all_outputs(true);
  }
  write_all_outputs(false);
  for (int i = 0; i < 3; ++i) prev[i] = in[i];
}
