/*
 * Supplies the table entries of the gate, assignment, trigger and initialisation blocks. Small
 * helpers build the rows and layouts that several types share, and gate_block_descs() combines
 * them into one entry per type. Three widget classes each serve several types: their constructors
 * use pick() to settle on a listed type and pass it to the description widget, which does the
 * rest.
 */
#include "block_gates.h"

#include "block_pins.h"

namespace {

constexpr LogicField PARAM_0 = logic_param_field(0);
constexpr LogicField PARAM_1 = logic_param_field(1);

// "Wert Ein" and "Wert Aus".
std::vector<BlockRowDesc> on_off_rows() {
  return {{BlockRowKind::Value, 0, "Wert Ein", LOGIC_FIELD_VALUE_OUT_ON},
          {BlockRowKind::Value, 1, "Wert Aus", LOGIC_FIELD_VALUE_OUT_OFF}};
}

// The check box can use slot 0 although "Wert Ein" has it too, because check boxes and number rows
// count their slots separately.
std::vector<BlockRowDesc> gate_rows() {
  std::vector<BlockRowDesc> rows = on_off_rows();
  rows.push_back({BlockRowKind::CheckValue, 0, "Ausgänge zwangsweise schreiben", PARAM_0});
  return rows;
}

// The dialog of the three assignment kinds.
std::vector<BlockRowDesc> assign_rows() {
  // The list position is stored in TypLogic, from 0 for "Immer" to 4 for "Flankenwechsel", so the
  // order of the items must not change. The delay is kept in Param 0 and the check box as 1.0 or
  // 0.0 in Param 1.
  return {{BlockRowKind::Choice,
           0,
           "Typ",
           LOGIC_FIELD_TYP_LOGIC,
           {"Immer", "Steigende Flanke", "Fallende Flanke", "Set / Reset (Tasterfunktion)",
            "Flankenwechsel (bei Änderung)"}},
          {BlockRowKind::Value, 0, "Verzögert aktivieren", PARAM_0},
          {BlockRowKind::CheckValue, 0, "Externe Änderung am Ausgang ignorieren", PARAM_1}};
}

// N:N runs without a delay and always follows its outputs: its delay and
// "ignore" rows are shown greyed.
std::vector<BlockRowDesc> nn_rows() {
  std::vector<BlockRowDesc> rows = assign_rows();
  for (BlockRowDesc& row : rows) {
    // Chosen by field and not by position, so the type list stays usable even if assign_rows() is
    // reordered; a row added there would be greyed here as well.
    if (row.field != LOGIC_FIELD_TYP_LOGIC) row = inert_row(row);
  }
  return rows;
}

// AND and OR: n invertible inputs, one output.
BlockWidgetDesc gate(int typ, int n, int margin) {
  // The input cell spans one grid row more than there are inputs, while the output takes only the
  // top row. A gate with four inputs thus gets {0, 0, 5, 3} beside {0, 3, 1, 3}.
  return {typ,
          numbered_pins("E", n, true),
          numbered_pins("A", 1),
          margin,
          {0, 0, n + 1, 3},
          {0, 3, 1, 3},
          gate_rows()};
}

// Here the outputs can be inverted, not the input. With m = 8 the output cell spans nine grid
// rows.
BlockWidgetDesc assign_1n(int typ, int m) {
  return {typ,
          numbered_pins("E", 1),
          numbered_pins("A", m, true),
          2,
          {0, 0, 1, 2},
          {0, 2, m + 1, 2},
          assign_rows()};
}

// The type of a widget class that serves several: wide if typ is one of
// the wide types, else the default.
int pick(int typ, std::initializer_list<int> wide, int fallback) {
  // An unknown type gives the fallback, so the constructors below always ask for a type that has
  // an entry. For the 1:N assignment the listed types are the narrower ones: 57 stays 57, while an
  // unlisted number gives the block with eight outputs.
  for (int t : wide) {
    if (t == typ) return t;
  }
  return fallback;
}

}  // namespace

// The initialisation block has no rows, so its dialog offers no settings. A widget class that can
// pick a type relies on that type being listed here.
std::vector<BlockWidgetDesc> gate_block_descs() {
  return {
      gate(LOGIC_TYP_AND, 2, 0),
      gate(LOGIC_TYP_AND_4, 4, 0),
      gate(LOGIC_TYP_AND_8, 8, 0),
      gate(LOGIC_TYP_OR, 2, 1),
      gate(LOGIC_TYP_OR_4, 4, 1),
      gate(LOGIC_TYP_OR_8, 8, 1),
      {LOGIC_TYP_ASSIGN_1_1,
       numbered_pins("E", 1),
       numbered_pins("A", 1, true),
       0,
       {0, 0, 1, 2},
       {0, 2, 1, 2},
       assign_rows()},
      assign_1n(LOGIC_TYP_ASSIGN_1N, 8),
      assign_1n(LOGIC_TYP_ASSIGN_1N_57, 2),
      assign_1n(LOGIC_TYP_ASSIGN_1N_58, 4),
      {LOGIC_TYP_ASSIGN_NN,
       numbered_pins("E", 8),
       numbered_pins("A", 8, true),
       2,
       {0, 0, 9, 2},
       {0, 2, 9, 2},
       nn_rows()},
      {LOGIC_TYP_ASSIGN_SR,
       named_pins({"Set", "Reset", "Set/Reset"}),
       numbered_pins("A", 1),
       2,
       {0, 0, 3, 2},
       {0, 2, 1, 2},
       on_off_rows()},
      {LOGIC_TYP_TRIGGER,
       numbered_pins("E", 1),
       numbered_pins("A", 1),
       0,
       {0, 0, 1, 2},
       {0, 2, 1, 2},
       {{BlockRowKind::Choice,
         0,
         "Typ",
         LOGIC_FIELD_TYP_LOGIC,
         {"Steigende Flanke", "Fallende Flanke", "Bei Änderung", "Bei jedem Telegramm"}}}},
      {LOGIC_TYP_INIT,
       numbered_pins("E", 1),
       numbered_pins("A", 8, true),
       2,
       {0, 0, 1, 2},
       {0, 2, 9, 2},
       {}},
  };
}

// The base class is constructed before the member, so the input row already exists when its pins
// are counted. The count therefore follows the table entry and not the typ passed in.
CQFrame_Logic_GUI_Control_AND::CQFrame_Logic_GUI_Control_AND(QWidget* parent, int typ)
    : CQFrame_Logic_GUI_Control_Desc(parent,
                                     pick(typ, {LOGIC_TYP_AND_4, LOGIC_TYP_AND_8}, LOGIC_TYP_AND)),
      m_input_count(inputs()->pin_count()) {}

CQFrame_Logic_GUI_Control_OR::CQFrame_Logic_GUI_Control_OR(QWidget* parent, int typ)
    : CQFrame_Logic_GUI_Control_Desc(parent,
                                     pick(typ, {LOGIC_TYP_OR_4, LOGIC_TYP_OR_8}, LOGIC_TYP_OR)),
      m_input_count(inputs()->pin_count()) {}

CQFrame_Logic_GUI_Control_Assign_1N::CQFrame_Logic_GUI_Control_Assign_1N(QWidget* parent, int typ)
    : CQFrame_Logic_GUI_Control_Desc(
          parent,
          pick(typ, {LOGIC_TYP_ASSIGN_1N_57, LOGIC_TYP_ASSIGN_1N_58}, LOGIC_TYP_ASSIGN_1N)) {}
