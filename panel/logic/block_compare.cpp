// The description entries of the comparator blocks: the two-input
// comparison, the offset comparisons with two and four pairs, the step
// comparator and the two limit switches, all shown by the description
// widget. None has an invertible pin.
#include "block_desc.h"

namespace {

BlockPinDesc pin(const char* text) { return {QString::fromUtf8(text)}; }
// A label shown untranslated.
BlockPinDesc raw_pin(const char* text) { return {QString::fromUtf8(text), false, true}; }

// "Wert Ein" and "Wert Aus" in number slots 0 and 1.
std::vector<BlockRowDesc> on_off_rows() {
  return {{BlockRowKind::Value, 0, "Wert Ein", LOGIC_FIELD_VALUE_OUT_ON},
          {BlockRowKind::Value, 1, "Wert Aus", LOGIC_FIELD_VALUE_OUT_OFF}};
}

// On/off rows, an optional hysteresis, "Aus Wert Senden" and the relation
// list (its label shown untranslated).
std::vector<BlockRowDesc> relation_rows(bool hysteresis, std::vector<const char*> relations) {
  std::vector<BlockRowDesc> rows = on_off_rows();
  if (hysteresis)
    rows.push_back({BlockRowKind::Value, 2, "Hysterese EIN/AUS", logic_param_field(0)});
  rows.push_back({BlockRowKind::Check, 0, "Aus Wert Senden", LOGIC_FIELD_USE_VALUE_OUT_OFF});
  rows.push_back(
      {BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, std::move(relations), true});
  return rows;
}

// On/off rows, then further rows, then a "Typ" list with one entry.
std::vector<BlockRowDesc> single_type_rows(std::vector<BlockRowDesc> middle, const char* entry) {
  std::vector<BlockRowDesc> rows = on_off_rows();
  for (BlockRowDesc& row : middle) rows.push_back(std::move(row));
  rows.push_back({BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {entry}});
  return rows;
}

std::vector<BlockRowDesc> step_rows() {
  std::vector<BlockRowDesc> middle = numbered_value_rows("Stufe ", 8, 2, 0);
  middle.push_back({BlockRowKind::Value, 10, "Offset Eingang +/-", logic_param_field(9)});
  middle.push_back({BlockRowKind::Value, 11, "Hysterese", logic_param_field(10)});
  return single_type_rows(std::move(middle), "Stufen");
}

std::vector<BlockPinDesc> limit_pins() {
  return {pin("E1"), pin("Grenze Ein"), pin("Grenze Aus"), pin("Freigabe")};
}

}  // namespace

std::vector<BlockWidgetDesc> compare_block_descs() {
  return {
      column_desc(LOGIC_TYP_CMP_0, {pin("E1"), pin("E2")}, {pin("A1")}, 0,
                  relation_rows(true, {"E1 GLEICH  E2", "E1 GROSSER/GLEICH  E2", "E1 GROSSER E2",
                                       "E1 KLEINER/GLEICH  E2", "E1 KLEINER E2"})),
      column_desc(
          LOGIC_TYP_CMP_1, {pin("E1"), raw_pin("+Offs1"), pin("E3"), raw_pin("+Offs2")},
          {raw_pin("A 1")}, 0,
          relation_rows(
              false,
              {"E1+Offs1  GLEICH  E3+Offs2", "E1+Offs1  GROSSER/GLEICH  E3+Offs2",
               "E1+Offs1  GROSSER E3+Offs2", "E1+Offs1  KLEINER/GLEICH  E3+Offs2",
               "E1+Offs1  KLEINER E3+Offs2", "E1 KLEINER Offs1 = EIN, E3 GROESSER Offs2 = AUS",
               "E1 GROESSER Offs1 UND E3 KLEINER Offs2", "E1 GROESSER Offs1 UND E3 GROESSER Offs2",
               "E1 GROESSER Offs1 ODER E3 GROESSER Offs2", "E1 KLEINER Offs1 ODER E3 KLEINER Offs2",
               "E1 GROESSER Offs1 ODER E3 KLEINER Offs2",
               "E1 GROESSER Offs1 = EIN, E2 KLEINER Offs2 = AUS"})),
      column_desc(LOGIC_TYP_CMP_2,
                  {pin("E1"), raw_pin("+Offs1"), pin("E3"), raw_pin("+Offs2"), pin("E5"),
                   raw_pin("+Offs2"), pin("E7"), raw_pin("+Offs2")},
                  {raw_pin("A 1")}, 0,
                  relation_rows(
                      false, {"E1+Offs1 KLEINER E3+Offs2 = EIN, E5+Offs3 GROESSER E7+Offs4 = AUS",
                              "E1+Offs1 GRÖSSER E3+Offs2 = EIN, E5+Offs3 KLEINER E7+Offs4 = AUS"})),
      column_desc(LOGIC_TYP_CMP_WIN, {pin("Vergleichswert")}, numbered_pins("Stufe ", 8), 0,
                  step_rows()),
      column_desc(LOGIC_TYP_CMP_GRENZWERT_EIN, limit_pins(), {pin("A1")}, 0,
                  single_type_rows({}, "E1 < EIN: A1=EIN,E1 > AUS: A1=AUS")),
      column_desc(LOGIC_TYP_CMP_GRENZWERT_AUS, limit_pins(), {pin("A1")}, 0,
                  single_type_rows({}, "E1 > EIN: A1=EIN,E1 < AUS: A1=AUS")),
  };
}
