/*
 * Evaluates AND and OR over the connected inputs and turns the result into the block's on or off
 * value. BlockState[0] remembers the last result, so calc can tell a flip, which forces all
 * outputs, from a repeat. With Param[0] set, start and on_telegram also force a write, using
 * m_flip_sent to avoid sending it twice.
 */
#include "logic_gates.h"

CLogic_GUI_Control_Gate::CLogic_GUI_Control_Gate(int typ, int typ4, int typ8)
    : input_count(typ == typ4   ? 4
                  : typ == typ8 ? 8
                                : 2) {}

void CLogic_GUI_Control_Gate::calc() {
  const bool previous = ctrl.BlockState[0] != 0;
  const bool result = evaluate();
  ctrl.BlockState[0] = result ? 1 : 0;
  ctrl.OutputValue[0] = result ? ctrl.ValueOutOn : ctrl.ValueOutOff;
  if (result != previous) {
    write_all_outputs(true);
    m_flip_sent = true;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_Gate::start() {
  if (ctrl.Param[0] != 0.0) {
    // Every output is written once with force: by calc when the result
    // flips, else here.
    m_flip_sent = false;
    calc();
    if (!m_flip_sent) write_all_outputs(true);
  }
}

bool CLogic_GUI_Control_Gate::on_telegram(_eib_telegram tel) {
  const double before = ctrl.OutputValue[0];
  // Cleared before the base call so that a flip during it counts too and suppresses the extra
  // write below.
  m_flip_sent = false;
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (tel.cmd == CMD_WRITE && ctrl.Param[0] != 0.0 && ctrl.OutputValue[0] != before) {
    // A1 is written once with force: a flip of the result wrote it already.
    calc();
    if (!m_flip_sent) write_output(0, true);
  }
  return handled;
}

CLogic_GUI_Control_AND::CLogic_GUI_Control_AND(int typ)
    : CLogic_GUI_Control_Gate(typ, LOGIC_TYP_AND_4, LOGIC_TYP_AND_8) {}

bool CLogic_GUI_Control_AND::evaluate() const {
  bool any_connected = false;
  for (int i = 0; i < input_count; ++i) {
    // An open input has no say: a 4-input AND with two inputs connected, both 1, is true.
    if (!input_connected(i)) continue;
    any_connected = true;
    if (input_logic_value(i) == 0.0) return false;
  }
  // With nothing connected the loop refuses nothing, yet the gate must stay off.
  return any_connected;
}

CLogic_GUI_Control_OR::CLogic_GUI_Control_OR(int typ)
    : CLogic_GUI_Control_Gate(typ, LOGIC_TYP_OR_4, LOGIC_TYP_OR_8) {}

bool CLogic_GUI_Control_OR::evaluate() const {
  for (int i = 0; i < input_count; ++i) {
    if (input_connected(i) && input_logic_value(i) != 0.0) return true;
  }
  return false;
}
