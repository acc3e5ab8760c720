#include "logic_gui_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"
#include "eis_codec.h"
#include "link_path.h"
#include "logic_gui.h"
#include "log.h"
#include "logic_number.h"
#include "number_text.h"

namespace {

// The assignment blocks take the lock without sending their outputs.
bool is_assignment_typ(int32_t typ) {
  return typ == LOGIC_TYP_ASSIGN_1N || typ == LOGIC_TYP_ASSIGN_NN || typ == LOGIC_TYP_ASSIGN_1_1 ||
         typ == LOGIC_TYP_ASSIGN_1N_57 || typ == LOGIC_TYP_ASSIGN_1N_58;
}

// Stores the telegram's data bytes in the slot and decodes them with the
// slot's own EIS type.
double take_value(_eib_unit& unit, const _eib_telegram& tel) {
  memcpy(unit.Value, tel.data, EIS_DATA_SIZE);
  return DecodeEisValue(unit.Eis_Typ, unit.Value);
}

// The number after the "#" of a constant slot name, with "," read as "."
// as in the ini files' numbers ("#21,5" is 21.5); "#nan" or "#inf" read as
// 0, as any other text that is no number.
double constant_value(const _eib_unit& unit) {
  std::string text(unit.Name + 1, strnlen(unit.Name + 1, sizeof(unit.Name) - 1));
  std::replace(text.begin(), text.end(), ',', '.');
  const double v = text_to_double(text);
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

void CLogic_GUI_Control::take_counter_key() {
  m_counter_key = ctrl.Name;
  if (m_owner == nullptr || !m_owner->counter_key_taken(m_counter_key)) return;
  m_counter_key += "_" + std::to_string(ctrl.ID);
  write_log(
      "CLogic_GUI::load - block name \"%s\" used twice: Control_%d keeps its counts as \"%s\"\n",
      PrintableName(ctrl.Name, LOGIC_NAME_SIZE).c_str(), static_cast<int>(ctrl.ID),
      m_counter_key.c_str());
}

int64_t logic_elapsed_ms() { return GetClock().monotonic_ms() + 1; }

int32_t logic_elapsed_seconds() { return saturate_int32(GetClock().monotonic_ms() / 1000 + 1); }

void logic_duration_text(double seconds, uint8_t data[EIS_DATA_SIZE]) {
  const int32_t t = logic_to_int32(seconds);
  const int32_t h = t / 3600;
  const int32_t r = t % 3600;
  char text[64] = {};
  snprintf(text, sizeof(text), "%dh %02dm %02ds", h, r / 60, r % 60);
  if (strlen(text) > 13) snprintf(text, sizeof(text), "%dh %02dm", h, r / 60);
  if (strlen(text) > 13) snprintf(text, sizeof(text), "%dh", h);
  memcpy(data, text, EIS_DATA_SIZE);
}

CLogic_GUI_Control::CLogic_GUI_Control()
    : ctrl(logic_control_zero()), zykl_countdown(0), last_lock_value(0.0), read_back(false) {}

CLogic_GUI_Control::~CLogic_GUI_Control() = default;

void CLogic_GUI_Control::calc() {}
void CLogic_GUI_Control::tick_10ms() {}
void CLogic_GUI_Control::tick_100ms() {}
void CLogic_GUI_Control::start() {}
void CLogic_GUI_Control::after_start() {}
bool CLogic_GUI_Control::sends_output(int i) const {
  (void)i;
  return true;
}

void CLogic_GUI_Control::tick_1s() {
  if (ctrl.Zykl > 0.0) {
    if (zykl_countdown != 0) --zykl_countdown;
    if (zykl_countdown == 0) {
      write_all_outputs(true);
      zykl_countdown = logic_to_uint32(ctrl.Zykl);
    }
  }
}

void CLogic_GUI_Control::configure(const _logic_gui_control& rec) {
  ctrl = rec;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    const _eib_unit& unit = ctrl.EibUnitIn[i];
    // Data points on a virtual group address live only in the daemon and
    // need no read at start.
    ctrl.InputValid[i] =
        !unit.is_constant() && (unit.Addr_Write[0] > 15 || unit.Addr_Write[1] > 15);
  }
  parse_constants();
  m_has_lock = ctrl.EibUnitSperre.Name[0] != '\0';
  m_bus_outputs = 0;
  // A watching block's outputs only name the data points it watches.
  if (output_kind() == OutputKind::WATCHED) return;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    const _eib_unit& unit = ctrl.EibUnitOut[i];
    if (unit.Eis_Typ != EIS_NONE && unit.has_write_addr()) m_bus_outputs |= uint16_t(1u << i);
  }
}

void CLogic_GUI_Control::parse_constants() {
  if (ctrl.EibUnitSperre.is_constant()) ctrl.LockValue = constant_value(ctrl.EibUnitSperre);
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    const _eib_unit& in = ctrl.EibUnitIn[i];
    if (in.is_constant()) {
      ctrl.InputValue[i] = constant_value(in);
      ctrl.InputValid[i] = true;
    } else if (in.Name[0] != '\0' && in.Eis_Typ == EIS_NONE) {
      ctrl.InputValid[i] = true;  // a wire end: the value comes over the wire
    }
    if (ctrl.EibUnitOut[i].is_constant()) ctrl.OutputValue[i] = constant_value(ctrl.EibUnitOut[i]);
  }
}

void CLogic_GUI_Control::index_slots(CAddrIndex& index, uint32_t pos) const {
  // The addresses slot_matches compares: the write address and the listen
  // addresses of every slot on_telegram looks at.
  const auto add = [&](const _eib_unit& slot) {
    index.Add(slot.Addr_Write, pos);
    for (const uint8_t* listen : slot.Addr_Listen) index.Add(listen, pos);
  };
  add(ctrl.EibUnitSperre);
  for (const _eib_unit& slot : ctrl.EibUnitOut) add(slot);
  for (const _eib_unit& slot : ctrl.EibUnitIn) add(slot);
}

bool CLogic_GUI_Control::reads_non_finite(const _eib_telegram& tel) const {
  if (std::isfinite(ReadFloat32BE(tel.data))) return false;
  const auto reads = [&](const _eib_unit& slot) {
    return slot.Eis_Typ == EIS_FLOAT4 && slot_matches(slot, tel);
  };
  if (reads(ctrl.EibUnitSperre)) return true;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    if (reads(ctrl.EibUnitIn[i]) || reads(ctrl.EibUnitOut[i])) return true;
  }
  return false;
}

void CLogic_GUI_Control::remember_edge(int input, double& memory, bool logic_value) {
  m_edge_memories.push_back({input, &memory, logic_value});
}

void CLogic_GUI_Control::take_as_level(int i) {
  for (const EdgeMemory& m : m_edge_memories) {
    if (m.input == i) *m.memory = m.logic_value ? input_logic_value(i) : ctrl.InputValue[i];
  }
}

void CLogic_GUI_Control::calc_replayed(bool replay) {
  const bool outer = m_replaying;
  m_replaying = replay;
  calc();
  m_replaying = outer;
}

bool CLogic_GUI_Control::on_telegram(_eib_telegram tel) {
  if (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE) return false;
  bool handled = false;
  bool matched = false;

  // A value replayed from the daemon's known values is a level the data
  // point already had: it is taken without an edge.
  const bool replay = is_replay(tel);

  if (slot_matches(ctrl.EibUnitSperre, tel)) {
    const double v = take_value(ctrl.EibUnitSperre, tel);
    if (replay) last_lock_value = v;
    // Outputs that hold the values of their data points are no results of
    // the block: its lock and release leave them and their data points be.
    const bool computed = output_kind() == OutputKind::COMPUTED;
    if (v != 0.0 && last_lock_value == 0.0 && computed) {
      // Becoming locked: LockValue still reads 0 here, so every output
      // bound to a data point goes out once as 0.
      for (double& out : ctrl.OutputValue) out = 0.0;
      if (!is_assignment_typ(ctrl.Typ)) write_all_outputs(true);
    }
    ctrl.LockValue = v;
    if (v == 0.0 && last_lock_value != 0.0) {
      // Released: every output goes out once, by calc when it changed its
      // value, else with force here.
      m_release_sent = 0;
      m_releasing = true;
      calc();
      m_releasing = false;
      if (!is_assignment_typ(ctrl.Typ) && ctrl.Active && computed) {
        for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
          if ((m_release_sent & (1u << i)) == 0) write_output(i, true);
        }
      }
    }
    last_lock_value = ctrl.LockValue;
    handled = matched = true;
  }

  if (read_back_outputs(tel)) matched = true;

  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    if (!slot_matches(ctrl.EibUnitIn[i], tel)) continue;
    ctrl.InputValue[i] = take_value(ctrl.EibUnitIn[i], tel);
    ctrl.InputValid[i] = true;
    if (replay) take_as_level(i);
    if (ctrl.LockValue == 0.0 && ctrl.Active) calc_replayed(replay);
    handled = matched = true;
  }

  if (matched) send_debug();
  return handled;
}

bool CLogic_GUI_Control::read_back_outputs(const _eib_telegram& tel) {
  if (!read_back || (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE)) return false;
  bool matched = false;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    if (slot_matches(ctrl.EibUnitOut[i], tel)) {
      ctrl.OutputValue[i] = take_value(ctrl.EibUnitOut[i], tel);
      matched = true;
    }
  }
  return matched;
}

void CLogic_GUI_Control::write_output(int i, bool force) {
  if (i < 0 || i >= LOGIC_SLOT_COUNT) return;
  // An unforced write of an unchanged value on an unlocked block does
  // nothing whatever the rules below say: leave at once.
  const bool locked = m_has_lock && ctrl.LockValue != 0.0;
  if (!force && !locked && ctrl.OutputValue[i] == ctrl.OutputSent[i]) return;
  if (!ctrl.Active || !sends_output(i)) return;
  if (!EisValueIsNumber(ctrl.OutputValue[i])) {
    // No bus or wire takes such a result: the output keeps the value it
    // last sent.
    if ((m_non_finite_logged & (1u << i)) == 0) {
      m_non_finite_logged |= static_cast<uint16_t>(1u << i);
      write_log("CLogic_GUI_Control::write_output - block %d output %d: result %s not sent\n",
                static_cast<int>(ctrl.ID), i + 1, std::isnan(ctrl.OutputValue[i]) ? "nan" : "inf");
    }
    ctrl.OutputValue[i] = ctrl.OutputSent[i];
    if (!force) return;
  }
  if (locked) {
    if (output_kind() == OutputKind::COMPUTED) {
      ctrl.OutputValue[i] = 0.0;
      ctrl.OutputSent[i] = 0.0;
    }
    if (force) send_debug();
    return;
  }
  if (ctrl.OutputValue[i] == ctrl.OutputSent[i] && !force) return;
  ctrl.OutputSent[i] = ctrl.OutputValue[i];
  ctrl.OutputChanged[i] = true;
  const uint16_t bit = static_cast<uint16_t>(1u << i);
  if (m_releasing) m_release_sent |= bit;
  m_replayed_outputs = m_replaying ? (m_replayed_outputs | bit) : (m_replayed_outputs & ~bit);
  if (m_owner) m_owner->output_changed(m_pos);
  send_debug();

  if ((m_bus_outputs & (1u << i)) == 0) return;
  send_output_telegram(i);
}

void CLogic_GUI_Control::send_output_telegram(int i) {
  const _eib_unit& unit = ctrl.EibUnitOut[i];
  static const uint8_t no_sender[3] = {0, 0, 0};
  _eib_telegram tel;
  tel.init(CMD_WRITE, unit.Addr_Write, m_owner ? m_owner->sender_address() : no_sender,
           unit.Eis_Typ, 0.0);
  if (ctrl.Typ == LOGIC_TYP_COUNTER && unit.Eis_Typ == EIS_TEXT) {
    logic_duration_text(ctrl.OutputValue[i], tel.data);
  } else {
    EncodeEisValue(ctrl.OutputValue[i], unit.Eis_Typ, tel.data);
  }
  // The router stamps the origin again; stamping it here keeps the
  // telegram self-describing for every receiver of the sink.
  tel.from = FROM_LOGIC_GUI;
  if (m_owner) m_owner->emit_telegram(tel);
}

void CLogic_GUI_Control::write_all_outputs(bool force) {
  if (!ctrl.Active) return;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) write_output(i, force);
}

void CLogic_GUI_Control::send_debug() {
  if (m_owner) m_owner->emit_debug(ctrl);
}

void CLogic_GUI_Control::pass_outputs() {
  for (const Wire& w : m_wires) {
    CLogic_GUI_Control& t = *w.target;
    const double v = ctrl.OutputValue[w.out];
    if (t.ctrl.InputValue[w.in] != v && std::isfinite(v)) {
      t.ctrl.InputValue[w.in] = v;
      t.ctrl.InputValid[w.in] = true;
      // A replayed level goes on as a level.
      const bool replayed = (m_replayed_outputs & (1u << w.out)) != 0;
      if (replayed) t.take_as_level(w.in);
      t.calc_replayed(replayed);
      t.send_debug();
    }
  }
  send_debug();
}

bool CLogic_GUI_Control::wires_settled() const {
  for (const Wire& w : m_wires) {
    const double v = ctrl.OutputValue[w.out];
    if (w.target->ctrl.InputValue[w.in] != v && std::isfinite(v)) return false;
  }
  return true;
}

double CLogic_GUI_Control::input_logic_value(int i) const {
  const double v = ctrl.InputValue[i];
  if (ctrl.InvertInput[i]) return v == 0.0 ? 1.0 : 0.0;
  return v;
}

void CLogic_GUI_Control::send_own_telegram(_eib_telegram tel) const {
  if (m_owner == nullptr || !ctrl.Active) return;
  tel.set_src_addr(m_owner->sender_address());
  tel.from = FROM_LOGIC_GUI;
  m_owner->emit_telegram(tel);
}

std::vector<CLogic_GUI_Control*> CLogic_GUI_Control::owner_blocks() const {
  std::vector<CLogic_GUI_Control*> out;
  if (m_owner == nullptr) return out;
  for (const auto& b : m_owner->m_blocks) out.push_back(b.get());
  return out;
}
