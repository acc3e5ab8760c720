// The description entries of the push-button, debounce and telegram-watch
// blocks: the multi-function push buttons with two and three functions, the
// digital debounce and the telegram watch, all shown by the description
// widget. No pin is invertible.
#include "block_desc.h"

namespace {

// Shared by three lists: one for each output of the two-function button and the single one of the
// three-function button. Reordering or adding an entry changes all of them. The vector is filled
// during static initialization, so button_block_descs() must not be called from another file's
// static initializer.
const std::vector<const char*> kOutputKinds = {"Set/Reset", "Puls"};

}  // namespace

// The two push buttons store similar settings differently. With two functions, output 1 takes its
// on and off values from the record's own fields and output 2 from parameters 3 and 4, while the
// output kinds sit in parameters 1 and 2. With three functions, parameters 0 to 2 are the delays,
// and one value pair and one kind serve the whole block. Delays count tenths of a second, so 15
// means 1.5 s.
std::vector<BlockWidgetDesc> button_block_descs() {
  return {
      column_desc(
          LOGIC_TYP_MULTIF_TAST_2, named_pins({"Taster"}, true),
          named_pins({"Ausgang F1", "Ausgang F2", "Rest Zeit"}), 2,
          {param_row(0, "Verzögerung Funktion 2 (1/10s)", 0),
           {BlockRowKind::Value, 1, "Wert Ein Ausgang 1", LOGIC_FIELD_VALUE_OUT_ON},
           {BlockRowKind::Value, 2, "Wert Aus Ausgang 1", LOGIC_FIELD_VALUE_OUT_OFF},
           {BlockRowKind::ChoiceCopy, 0, "Typ Ausgang 1", logic_param_field(1), kOutputKinds},
           param_row(3, "Wert Ein Ausgang 2", 3),
           param_row(4, "Wert Aus Ausgang 2", 4),
           {BlockRowKind::ChoiceCopy, 1, "Typ Ausgang 2", logic_param_field(2), kOutputKinds}}),
      column_desc(LOGIC_TYP_MULTIF_TAST_3, named_pins({"Taster"}, true),
                  named_pins({"Ausgang F1", "Ausgang F2", "Ausgang F3", "Rest Zeit"}), 2,
                  {param_row(0, "Verzögerung Funktion 1 (1/10s)", 0),
                   param_row(1, "Verzögerung Funktion 2 (1/10s)", 1),
                   param_row(2, "Verzögerung Funktion 3 (1/10s)", 2),
                   {BlockRowKind::Value, 3, "Wert Ein", LOGIC_FIELD_VALUE_OUT_ON},
                   {BlockRowKind::Value, 4, "Wert Aus", LOGIC_FIELD_VALUE_OUT_OFF},
                   {BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, kOutputKinds}}),
      column_desc(LOGIC_TYP_DIG_ENTPRELLUNG, named_pins({"E1", "Zeit in ms"}), named_pins({"A1"}),
                  0, {raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {"Immer"})}),
      column_desc(LOGIC_TYP_TELEGRAMM_UEBERWACHUNG,
                  named_pins({"Ueberwachung", "Zeit in s", "Reset"}, true),
                  named_pins({"Alarm", "Rest in s"}), 2, {}),
  };
}
