#include "logic_block_table.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t TYP_LOGIC = logic_field_bit(LOGIC_FIELD_TYP_LOGIC);
constexpr uint32_t ON_OFF = logic_field_bit(LOGIC_FIELD_VALUE_OUT_ON) | logic_field_bit(LOGIC_FIELD_VALUE_OUT_OFF);
constexpr uint32_t USE_OFF = logic_field_bit(LOGIC_FIELD_USE_VALUE_OUT_OFF);
constexpr uint32_t PARAM_0 = logic_param_bits(0, 1);
// Gates: "Wert Ein", "Wert Aus", force writing (Param 0).
constexpr uint32_t GATE = ON_OFF | PARAM_0;
// Assignments: the mode, the activation delay (Param 0) and ignoring
// external changes of the output (Param 1).
constexpr uint32_t ASSIGN = TYP_LOGIC | logic_param_bits(0, 2);
// Comparators with an "Aus Wert Senden" box.
constexpr uint32_t CMP = ON_OFF | USE_OFF | TYP_LOGIC;

// Sorted by type.
constexpr LogicBlockShape kShapes[] = {
    {LOGIC_TYP_AND, 2, 1, GATE, 0},
    {LOGIC_TYP_OR, 2, 1, GATE, 0},
    {LOGIC_TYP_CMP_1, 4, 1, CMP, 0},
    {LOGIC_TYP_AND_4, 4, 1, GATE, 0},
    {LOGIC_TYP_ASSIGN_1N, 1, 8, ASSIGN, 0},
    {LOGIC_TYP_INIT, 1, 8, 0, 0},
    {LOGIC_TYP_CMP_2, 8, 1, CMP, 0},
    {LOGIC_TYP_ASSIGN_SR, 3, 1, ON_OFF, 0},
    // N:N has no delay and always follows its outputs: it shares the
    // assignment dialog but reads only the mode.
    {LOGIC_TYP_ASSIGN_NN, 8, 8, TYP_LOGIC, logic_param_bits(0, 2)},
    {LOGIC_TYP_AND_8, 8, 1, GATE, 0},
    {LOGIC_TYP_OR_4, 4, 1, GATE, 0},
    {LOGIC_TYP_OR_8, 8, 1, GATE, 0},
    {LOGIC_TYP_ASSIGN_1_1, 1, 1, ASSIGN, 0},
    {LOGIC_TYP_CMP_0, 2, 1, CMP | PARAM_0, 0},
    // Thresholds of the eight steps (Param 0..7), input offset (Param 9),
    // hysteresis (Param 10).
    {LOGIC_TYP_CMP_WIN, 1, 8, ON_OFF | logic_param_bits(0, 8) | logic_param_bits(9, 2), TYP_LOGIC},
    {LOGIC_TYP_TRIGGER, 1, 1, TYP_LOGIC, 0},
    {LOGIC_TYP_MULTIPLEX, 1, 8, TYP_LOGIC | PARAM_0, 0},
    {LOGIC_TYP_DEMULTIPLEX, 8, 1, TYP_LOGIC | PARAM_0, 0},
    {LOGIC_TYP_CMP_GRENZWERT_EIN, 4, 1, ON_OFF, TYP_LOGIC},
    {LOGIC_TYP_CMP_GRENZWERT_AUS, 4, 1, ON_OFF, TYP_LOGIC},
    {LOGIC_TYP_EWS_AW, 8, 1, TYP_LOGIC, 0},
    {LOGIC_TYP_EWS_MF, 8, 2, 0, TYP_LOGIC},
    {LOGIC_TYP_EWS_ZF, 3, 1, 0, TYP_LOGIC},
    {LOGIC_TYP_ASSIGN_1N_57, 1, 2, ASSIGN, 0},
    {LOGIC_TYP_ASSIGN_1N_58, 1, 4, ASSIGN, 0},
    // The 16 bit patterns.
    {LOGIC_TYP_EWS_BM, 8, 1, logic_param_bits(0, 16), TYP_LOGIC},
    // The editor offers a byte value the switchover does not use.
    {LOGIC_TYP_EWS_HAND_AUTO, 4, 2, 0, TYP_LOGIC | PARAM_0},
};

}  // namespace

const LogicBlockShape* logic_block_shape(int typ) {
  const auto end = std::end(kShapes);
  const auto it = std::lower_bound(std::begin(kShapes), end, typ,
                                   [](const LogicBlockShape& s, int t) { return s.typ < t; });
  return it != end && it->typ == typ ? &*it : nullptr;
}

const LogicBlockShape* logic_block_shapes(int& count) {
  count = static_cast<int>(std::size(kShapes));
  return kShapes;
}

double* logic_field_double(_logic_gui_control& rec, LogicField f) {
  if (f >= LOGIC_FIELD_PARAM_0 && f < LOGIC_FIELD_PARAM_0 + LOGIC_PARAM_COUNT) return &rec.Param[f];
  if (f == LOGIC_FIELD_VALUE_OUT_ON) return &rec.ValueOutOn;
  if (f == LOGIC_FIELD_VALUE_OUT_OFF) return &rec.ValueOutOff;
  return nullptr;
}

int32_t* logic_field_int(_logic_gui_control& rec, LogicField f) {
  if (f == LOGIC_FIELD_TYP_LOGIC) return &rec.TypLogic;
  if (f == LOGIC_FIELD_USE_VALUE_OUT_ON) return &rec.UseValueOutOn;
  if (f == LOGIC_FIELD_USE_VALUE_OUT_OFF) return &rec.UseValueOutOff;
  return nullptr;
}
