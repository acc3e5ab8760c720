// The description entries of the arithmetic blocks: the four basic
// operations, minimum or maximum of eight inputs, the temperature watch and
// the absolute value, all shown by the description widget. No pin is
// invertible and no choice changes the pins.
#include "block_desc.h"

std::vector<BlockWidgetDesc> arith_block_descs() {
  std::vector<BlockPinDesc> e1_to_e8 = numbered_pins("E", 8);
  for (BlockPinDesc& pin : e1_to_e8) pin.raw = true;
  return {
      column_desc(LOGIC_TYP_MATH, named_pins({"E1", "E2"}), named_pins({"A1"}), 2,
                  {raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC,
                           {"E1+E2 Addition", "E1-E2 Subtraktion", "E1*E2 Multiplikation",
                            "E1/E2 Division"})}),
      column_desc(
          LOGIC_TYP_MIN_MAX, std::move(e1_to_e8), named_pins({"A1"}), 0,
          {raw_row(BlockRowKind::Value, 0, "Offset +/-", LOGIC_FIELD_VALUE_OUT_OFF),
           raw_row(BlockRowKind::Value, 1, "Offset nur bei ungleich 0 verwenden",
                   logic_param_field(0)),
           raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {"Minimum", "Maximum"})}),
      column_desc(LOGIC_TYP_TEMP_WATCH,
                  named_pins({"Isttempteratur", "Max.Differenz", "Reset", "Sperre",
                              "Zeit Überwachung [s]", "Zeit autom. Reset [s]"}),
                  named_pins({"Überwachung", "Differenz", "Zeit Rest"}), 2,
                  {{BlockRowKind::ChoiceCopy,
                    0,
                    "Typ",
                    logic_param_field(0),
                    {"Positiv und Negativ", "Nur Positiv", "Nur Negativ"}}}),
      column_desc(LOGIC_TYP_ABS, named_pins({"E1"}), named_pins({"A1"}), 2,
                  {raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC,
                           {"Absolutwert (ohne Nachkommastellen)", "Umwandlung Positiver Wert",
                            "Umwandlung Negativer Wert"})}),
  };
}
