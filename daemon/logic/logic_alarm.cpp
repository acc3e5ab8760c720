/*
 * Turns detector contacts into zone states, and zone states into arming, pre-alarm and alarm. A
 * line derives closed and fault from its inputs and calls its zone's calc, which combines the
 * active lines and calls the control unit's calc in turn. The upper blocks read the lower ones'
 * output values directly, so a block has to set its outputs before it calls upward. start puts the
 * block ID on output 0 and after_start uses the arrived IDs to link parent and child. One-second
 * ticks drive the detector polling and supervision, the arming delays and the pre-alarm.
 */
#include "logic_alarm.h"

#include <cmath>

#include "logic_send.h"
#include "logic_number.h"

namespace {

constexpr int kIdInputs = 8;  // inputs 0..7 carry the IDs of the blocks below

// Registers the blocks of type typ whose ID arrives on one of parent's ID
// inputs (a named input whose value equals the ID; the first such input
// counts), in the manager's load order, and points each back at parent.
template <class Child, class Parent>
std::vector<Child*> register_children(Parent& parent, const _logic_gui_control& rec, int32_t typ,
                                      void (Child::*link)(Parent*)) {
  // Callers pass their live ctrl as rec, so the IDs must already have arrived on the inputs; that
  // is why this runs in after_start. The name check keeps an unused input whose value happens to
  // equal an ID from linking a block, and the break registers a block once even if its ID is on
  // two inputs.
  std::vector<Child*> found;
  for (CLogic_GUI_Control* block : parent.owner_blocks()) {
    if (block->record().Typ != typ) continue;
    Child* child = dynamic_cast<Child*>(block);
    if (child == nullptr) continue;
    const double id = block->record().ID;
    for (int k = 0; k < kIdInputs; ++k) {
      if (rec.InputValue[k] == id && rec.EibUnitIn[k].Name[0] != '\0') {
        (child->*link)(&parent);
        found.push_back(child);
        break;
      }
    }
  }
  return found;
}

}  // namespace

// ---------------------------------------------------------------- line

void CLogic_GUI_Control_ALARM_ML::configure(const _logic_gui_control& rec) {
  // Until a zone registers this line again, zone_calc does nothing, so the calc in start cannot
  // reach a zone of the previous configuration.
  zone = nullptr;
  CLogic_GUI_Control::configure(rec);
  read_countdown = logic_to_int32(ctrl.Param[0]);
  silence_count = 0;
}

void CLogic_GUI_Control_ALARM_ML::start() {
  CLogic_GUI_Control::start();
  ctrl.OutputValue[0] = ctrl.ID;
  calc();
  write_all_outputs(false);
}

void CLogic_GUI_Control_ALARM_ML::after_start() {
  CLogic_GUI_Control::after_start();
  calc();
}

void CLogic_GUI_Control_ALARM_ML::zone_calc() {
  if (zone != nullptr) zone->calc();
}

void CLogic_GUI_Control_ALARM_ML::calc() {
  double* out = ctrl.OutputValue;
  const double* in = ctrl.InputValue;
  // The tamper contact can only set the fault here. When the contact returns to normal, output 2
  // stays 1 until reset_fault clears it.
  if (input_connected(1)) {
    const int32_t tamper_type = logic_to_int32(ctrl.Param[2]);
    if ((tamper_type == 0 && in[1] != 0.0) || (tamper_type == 1 && in[1] == 0.0)) out[2] = 1.0;
    zone_calc();
  }
  if (ctrl.TypLogic == 0 || ctrl.TypLogic == 1) {
    const bool contact = in[0] != 0.0;
    // Comparing the type test with the contact inverts it for motion detectors: with input 1, type
    // 0 gives true == true, so closed is 1; type 1 gives false == true, so closed is 0.
    out[1] = (ctrl.TypLogic == 0) == contact ? 1.0 : 0.0;
    zone_calc();
  }
  write_all_outputs(false);
}

// Two counters run side by side: one polls the detector, the other measures its silence. With
// Param_0 = 10 a read goes out on every 10th tick, and without an answer the fault is set on the
// 21st, the first count above 20. The product is formed in 64 bits so that a large period cannot
// overflow.
void CLogic_GUI_Control_ALARM_ML::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const int32_t period = logic_to_int32(ctrl.Param[0]);
  if (read_countdown > 0 && --read_countdown < 1) {
    const _eib_unit& detector = ctrl.EibUnitIn[0];
    if (detector.Eis_Typ != EIS_NONE) {
      logic_send_value(*this, CMD_READ, detector.Addr_Write, detector.Eis_Typ, 0.0);
    }
    read_countdown = period;
  }
  if (ctrl.Param[0] > 0.0 && ++silence_count > 2 * static_cast<int64_t>(period)) {
    // The detector has not answered for two periods: supervision fault.
    silence_count = 0;
    ctrl.OutputValue[2] = 1.0;
    // Needed besides calc: for an analogue line without a tamper input calc does not call the
    // zone, which would then miss the new fault.
    zone_calc();
    calc();
  }
}

bool CLogic_GUI_Control_ALARM_ML::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (handled && (tel.cmd == CMD_WRITE || tel.cmd == CMD_RESPONSE) &&
      ctrl.EibUnitIn[0].is_write_addr(tel.dest)) {
    // The detector answered: an earlier fault is cleared and shown at once.
    silence_count = 0;
    reset_fault();
  }
  return handled;
}

// calc runs after the clearing, so a tamper contact that is still active latches the fault again
// at once.
void CLogic_GUI_Control_ALARM_ML::reset_fault() {
  ctrl.OutputValue[2] = 0.0;
  calc();
}

// ---------------------------------------------------------------- zone

void CLogic_GUI_Control_ALARM_SB::configure(const _logic_gui_control& rec) {
  controller = nullptr;
  CLogic_GUI_Control::configure(rec);
  zone_type = ctrl.TypLogic;
}

void CLogic_GUI_Control_ALARM_SB::start() {
  CLogic_GUI_Control::start();
  ctrl.OutputValue[0] = ctrl.ID;
  write_all_outputs(false);
}

void CLogic_GUI_Control_ALARM_SB::after_start() {
  CLogic_GUI_Control::after_start();
  lines =
      register_children(*this, ctrl, LOGIC_TYP_ALARM_ML, &CLogic_GUI_Control_ALARM_ML::set_zone);
}

// Starts from ready and lets each active line take that away, so a zone without active lines is
// ready. The outputs are written only at the end, so the provisional 1 is not sent for a zone that
// is open. The control unit is called after the loop because it reads ready and fault from these
// outputs.
void CLogic_GUI_Control_ALARM_SB::calc() {
  double* out = ctrl.OutputValue;
  out[1] = 1.0;
  out[2] = 0.0;
  for (const CLogic_GUI_Control_ALARM_ML* line : lines) {
    if (!line->active()) continue;
    if (!line->closed()) out[1] = 0.0;
    if (line->fault()) {
      out[1] = 0.0;
      out[2] = 1.0;
    }
  }
  if (controller != nullptr) controller->calc();
  write_all_outputs(false);
}

void CLogic_GUI_Control_ALARM_SB::reset_faults() {
  ctrl.OutputValue[2] = 0.0;
  calc();
  for (CLogic_GUI_Control_ALARM_ML* line : lines) line->reset_fault();
}

// ---------------------------------------------------------------- control unit

namespace {

// The order of the values matters: arm_telegram_extern clears the range kInternArmed to
// kExternDelay, and reset_telegram the range kInternArmed to kPreAlarmLeft.
enum StrgOut {
  kInternReady = 0,
  kExternReady = 1,
  kInternArmed = 2,
  kInternDelay = 3,
  kExternArmed = 4,
  kExternDelay = 5,
  kAlarm = 6,
  kPreAlarm = 7,
  kPreAlarmLeft = 8,
};
constexpr int kArmIntern = 8;
constexpr int kArmExtern = 9;
constexpr int kReset = 10;

void raise_to(double& param, double minimum) {
  // The negated comparison also replaces NaN, for which a plain param < minimum would be false.
  if (!(param >= minimum)) param = minimum;
}

}  // namespace

CLogic_GUI_Control_ALARM_STRG::CLogic_GUI_Control_ALARM_STRG() {
  remember_edge(kArmIntern, prev_arm_intern);
  remember_edge(kArmExtern, prev_arm_extern);
}

void CLogic_GUI_Control_ALARM_STRG::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  raise_to(ctrl.Param[0], 2.0);
  raise_to(ctrl.Param[1], 2.0);
  raise_to(ctrl.Param[2], 1.0);
  prev_arm_intern = prev_arm_extern = 0.0;
  ctrl.OutputValue[kPreAlarmLeft] = 0.0;
}

void CLogic_GUI_Control_ALARM_STRG::start() {
  CLogic_GUI_Control::start();
  write_all_outputs(false);
}

void CLogic_GUI_Control_ALARM_STRG::after_start() {
  CLogic_GUI_Control::after_start();
  zones = register_children(*this, ctrl, LOGIC_TYP_ALARM_SB,
                            &CLogic_GUI_Control_ALARM_SB::set_controller);
  calc();
  write_all_outputs(true);
}

void CLogic_GUI_Control_ALARM_STRG::calc() {
  double* out = ctrl.OutputValue;
  const double* in = ctrl.InputValue;
  out[kInternReady] = 1.0;
  out[kExternReady] = 1.0;
  bool tamper = false;
  for (const CLogic_GUI_Control_ALARM_SB* zone : zones) {
    if (!zone->active()) continue;
    if (!zone->ready()) {
      // Only types 0 and 1 affect a ready output; a fault counts as tamper whatever the zone type.
      if (zone->type() == 0) out[kInternReady] = 0.0;
      if (zone->type() == 1) out[kExternReady] = 0.0;
    }
    if (zone->fault()) tamper = true;
  }

  // Reacts to the change from 0 only. Despite its name, this input starts the delay of the
  // external arming and withdraws the internal one. The request is dropped if a delay already runs
  // or an external zone is not ready.
  if (prev_arm_intern == 0.0 && in[kArmIntern] != 0.0) {
    if (out[kExternDelay] == 0.0 && out[kExternReady] != 0.0) {
      out[kExternDelay] = ctrl.Param[1];
      out[kInternArmed] = out[kInternDelay] = 0.0;
    }
    write_all_outputs(true);
  }
  // Stored even when the request was refused, so a held input does not arm later when the zones
  // become ready; it must return to 0 first.
  prev_arm_intern = in[kArmIntern];

  if (prev_arm_extern == 0.0 && in[kArmExtern] != 0.0) {
    if (out[kExternDelay] == 0.0 && out[kInternDelay] == 0.0 && out[kExternReady] != 0.0 &&
        out[kInternReady] != 0.0) {
      out[kExternDelay] = ctrl.Param[1];
      out[kInternDelay] = ctrl.Param[0];
    }
    write_all_outputs(true);
  }
  prev_arm_extern = in[kArmExtern];

  const bool alarm = (out[kInternArmed] != 0.0 && (out[kInternReady] == 0.0 || tamper)) ||
                     (out[kExternArmed] != 0.0 && (out[kExternReady] == 0.0 || tamper));
  // An alarm or a running pre-alarm blocks a new start, otherwise each calc during the alarm
  // condition would reload the countdown. Truncation leaves whole seconds, such as 30 for 30.7,
  // and at least 1 because configure raised the parameter.
  if (alarm && out[kAlarm] == 0.0 && out[kPreAlarmLeft] == 0.0) {
    out[kPreAlarmLeft] = std::trunc(ctrl.Param[2]);
    out[kPreAlarm] = 1.0;
  }
  write_all_outputs(false);
}

bool CLogic_GUI_Control_ALARM_STRG::count_down(int j) {
  double& left = ctrl.OutputValue[j];
  if (left <= 0.0) return false;
  left -= 1.0;
  if (left > 0.0) return false;
  left = 0.0;  // a fractional delay runs out on its last whole second
  return true;
}

void CLogic_GUI_Control_ALARM_STRG::tick_1s() {
  double* out = ctrl.OutputValue;
  if (count_down(kInternDelay)) {
    out[kInternArmed] = 1.0;
    write_all_outputs(true);
    calc();
  }
  if (count_down(kExternDelay)) {
    out[kExternArmed] = 1.0;
    write_all_outputs(true);
    calc();
  }
  // Counted last, so a pre-alarm started by one of the calc calls above loses its first second in
  // this same tick.
  if (count_down(kPreAlarmLeft)) {
    out[kAlarm] = 1.0;
    write_all_outputs(true);
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_ALARM_STRG::arm_telegram_intern() {
  double* out = ctrl.OutputValue;
  // The same key arms and disarms: it withdraws the external arming if that is active or an
  // external zone is not ready. Pressed while the delay runs with the zones ready, it restarts the
  // delay.
  if (out[kExternReady] == 0.0 || out[kExternArmed] != 0.0) {
    out[kExternArmed] = out[kExternDelay] = 0.0;
  } else {
    out[kExternDelay] = ctrl.Param[1];
    out[kInternArmed] = out[kInternDelay] = 0.0;
  }
  write_all_outputs(true);
}

void CLogic_GUI_Control_ALARM_STRG::arm_telegram_extern() {
  double* out = ctrl.OutputValue;
  if (out[kInternArmed] != 0.0 || out[kExternArmed] != 0.0) {
    // Disarms both parts and stops their delays; outputs 6 to 8 are left for reset_telegram.
    for (int j = kInternArmed; j <= kExternDelay; ++j) out[j] = 0.0;
  } else if (out[kExternReady] != 0.0 && out[kInternReady] != 0.0) {
    out[kExternDelay] = ctrl.Param[1];
    out[kInternDelay] = ctrl.Param[0];
  }
  write_all_outputs(true);
}

void CLogic_GUI_Control_ALARM_STRG::reset_telegram() {
  double* out = ctrl.OutputValue;
  if (out[kInternArmed] != 0.0 || out[kExternArmed] != 0.0) return;
  // The faults are cleared before the final calc, which would otherwise derive the ready outputs
  // from old latches.
  for (CLogic_GUI_Control_ALARM_SB* zone : zones) zone->reset_faults();
  for (int j = kInternArmed; j <= kPreAlarmLeft; ++j) out[j] = 0.0;
  write_all_outputs(true);
  calc();
}

bool CLogic_GUI_Control_ALARM_STRG::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (!handled || tel.cmd == CMD_READ) return handled;
  // A telegram counts as a key press when its input holds a nonzero value, so writing 0 does
  // nothing. Unlike the edge tests in calc, repeated nonzero telegrams each count.
  auto pressed = [&](int k) {
    return ctrl.EibUnitIn[k].is_write_addr(tel.dest) && ctrl.InputValue[k] != 0.0;
  };
  if (pressed(kArmIntern)) arm_telegram_intern();
  if (pressed(kArmExtern)) arm_telegram_extern();
  if (pressed(kReset)) reset_telegram();
  return handled;
}
