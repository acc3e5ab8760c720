#include "logic_block_table.h"

#include <iterator>

namespace {

constexpr uint32_t TYP_LOGIC = logic_field_bit(LOGIC_FIELD_TYP_LOGIC);
constexpr uint32_t ON_OFF =
    logic_field_bit(LOGIC_FIELD_VALUE_OUT_ON) | logic_field_bit(LOGIC_FIELD_VALUE_OUT_OFF);
constexpr uint32_t USE_OFF = logic_field_bit(LOGIC_FIELD_USE_VALUE_OUT_OFF);
constexpr uint32_t PARAM_0 = logic_param_bits(0, 1);
// Gates: "Wert Ein", "Wert Aus", force writing (Param 0).
constexpr uint32_t GATE = ON_OFF | PARAM_0;
// Assignments: the mode, the activation delay (Param 0) and ignoring
// external changes of the output (Param 1).
constexpr uint32_t ASSIGN = TYP_LOGIC | logic_param_bits(0, 2);
// Comparators with an "Aus Wert Senden" box.
constexpr uint32_t CMP = ON_OFF | USE_OFF | TYP_LOGIC;
// Clock generators: "Wert Ein", "Wert Aus" and the time base (Param 0).
constexpr uint32_t BLINK = ON_OFF | PARAM_0;

#define LOGIC_SHAPE_OF_ROW(name, number, inputs, outputs, reads, kept, ...) \
  {number, inputs, outputs, reads, kept},
#define LOGIC_NO_SHAPE(name, number, widget)

// The block types' rows, sorted by type.
constexpr LogicBlockShape kShapes[] = {LOGIC_BLOCK_TYPES(LOGIC_SHAPE_OF_ROW, LOGIC_NO_SHAPE)};

#undef LOGIC_SHAPE_OF_ROW
#undef LOGIC_NO_SHAPE

static_assert(typs_rise(kShapes), "block type rows sorted by number, each number once");

}  // namespace

const LogicBlockShape* logic_block_shape(int typ) {
  return row_of_typ(kShapes, std::size(kShapes), typ);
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
