// The description entries of the blocks that select or route values:
// multiplexer and demultiplexer, the input selectors (two-way, multiple, by
// number, by bit pattern) and the manual/automatic switchover, all shown by
// the description widget with their pins, body grid and dialog rows. None
// has an invertible pin.
#include "block_desc.h"

namespace {

constexpr LogicField PARAM_0 = logic_param_field(0);

// A "Typ" list with the single entry "Immer".
BlockRowDesc always_choice() {
  return {BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {"Immer"}};
}

std::vector<BlockRowDesc> bit_pattern_rows() {
  std::vector<BlockRowDesc> rows = {always_choice()};
  for (BlockRowDesc& row : numbered_value_rows("Byte Wert ", LOGIC_PARAM_COUNT, 0, 0))
    rows.push_back(std::move(row));
  return rows;
}

}  // namespace

std::vector<BlockWidgetDesc> selector_block_descs() {
  return {
      column_desc(LOGIC_TYP_MULTIPLEX, named_pins({"Wert"}), numbered_pins("A", 8), 0,
                  {{BlockRowKind::Value, 0, "Offset Eingang +/-", PARAM_0},
                   {BlockRowKind::Choice,
                    0,
                    "Typ",
                    LOGIC_FIELD_TYP_LOGIC,
                    {"Nummer Ausgang excl.", "Nummer Ausgang inkl.", "Bitcodiert"}}}),
      column_desc(LOGIC_TYP_DEMULTIPLEX, numbered_pins("E", 8), named_pins({"Wert"}), 0,
                  {{BlockRowKind::Value, 0, "Offset Ausgang +/-", PARAM_0},
                   {BlockRowKind::Choice,
                    0,
                    "Typ",
                    LOGIC_FIELD_TYP_LOGIC,
                    {"Nummer Eingang excl.", "Nummer Eingang inkl.", "Bitcodiert"}}}),
      column_desc(LOGIC_TYP_EWS_ZF, named_pins({"E1_Sel", "Wert 1", "Wert 2"}),
                  numbered_pins("A", 1), 2, {always_choice()}),
      column_desc(LOGIC_TYP_EWS_MF,
                  named_pins({"E1_Sel", "E1_Wert", "E2_Sel", "E2_Wert", "E3_Sel", "E3_Wert",
                              "E4_Sel", "E4_Wert"}),
                  named_pins({"A1", "A1_Sel"}), 2, {always_choice()}),
      column_desc(
          LOGIC_TYP_EWS_AW,
          named_pins({"Sel", "Wert 1", "Wert 2", "Wert 3", "Wert 4", "Wert 5", "Wert 6", "Wert 7"}),
          numbered_pins("A", 1), 2,
          {{BlockRowKind::Choice,
            0,
            "Typ",
            LOGIC_FIELD_TYP_LOGIC,
            {"Auswahl Eingang mit 1-8", "Auswahl Eingang mit 0-7"}}}),
      column_desc(LOGIC_TYP_EWS_BM, numbered_pins("Bit ", 8, false, 0), numbered_pins("A", 1), 2,
                  bit_pattern_rows()),
      column_desc(LOGIC_TYP_EWS_HAND_AUTO,
                  named_pins({"Betriebsart 0/1/2", "BA 0: Wert Auto", "BA 1: Wert Hand Ein",
                              "BA 2: Wert Hand Aus"}),
                  named_pins({"A1", "Betriebsart"}), 2,
                  // The switchover does not use the byte value: shown greyed.
                  {always_choice(), inert_row({BlockRowKind::Value, 0, "Byte Wert 1", PARAM_0})}),
  };
}
