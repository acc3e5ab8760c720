// The description entries of the intrusion-alarm blocks: detector line,
// security area and control module, all shown by the description widget.
// None has an invertible pin.
#include "block_desc.h"

// Builds a fresh table on each call, with one entry per block type holding its inputs, its outputs
// and its dialog rows. The number after a row's kind is a slot counted separately for numbers and
// for lists, with Choice and ChoiceCopy sharing one count: the detector line has number slot 0,
// then list slots 0 and 1. A slot is not a parameter number. The detector's list slot 1 is bound
// to parameter 2, and no row there edits parameter 1, whereas the control module's number slots 0
// to 2 match parameters 0 to 2. Change slot and field independently.
std::vector<BlockWidgetDesc> alarm_block_descs() {
  return {
      column_desc(LOGIC_TYP_ALARM_ML, named_pins({"Melder", "Sabotage"}),
                  named_pins({"ID", "Geschlossen", "Sabotage"}), 0,
                  {{BlockRowKind::Value, 0, "Zyklisch Lesen in s", logic_param_field(0)},
                   {BlockRowKind::Choice,
                    0,
                    "Typ Melder",
                    LOGIC_FIELD_TYP_LOGIC,
                    {"Digital (1=geschlossen)", "Bewegungsmelder (1=Unterbrochen)", "Analog"}},
                   {BlockRowKind::ChoiceCopy,
                    1,
                    "Typ Sabotageeingang",
                    logic_param_field(2),
                    {"1=Sabotage", "0=Sabotage"}}}),
      column_desc(LOGIC_TYP_ALARM_SB,
                  named_pins({"ID ML 01", "ID ML 02", "ID ML 03", "ID ML 04", "ID ML 05",
                              "ID ML 06", "ID ML 07", "ID ML 08"}),
                  named_pins({"ID", "Bereit", "Sabotage"}), 0,
                  {{BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {"Intern", "Extern"}}}),
      column_desc(
          LOGIC_TYP_ALARM_STRG,
          named_pins({"ID SB 01", "ID SB 02", "ID SB 03", "ID SB 04", "ID SB 05", "ID SB 06",
                      "ID SB 07", "ID SB 08", "Intern Scharfstellen", "Extern Scharfstellen",
                      "Abstellen/Rückstellen"}),
          named_pins({"Intern Bereit", "Extern Bereit", "Intern Scharf", "Zeit Intern Scharf verz.",
                      "Extern Scharf", "Zeit Extern Scharf verz.", "Alarm", "Alarm Vorwarnung",
                      "Zeit Vorwarnung"}),
          0,
          {{BlockRowKind::Value, 0, "Scharf Verzögerung Intern in s", logic_param_field(0)},
           {BlockRowKind::Value, 1, "Scharf Verzögerung Extern in s", logic_param_field(1)},
           {BlockRowKind::Value, 2, "Alarm Vorwarnzeit", logic_param_field(2)}}),
  };
}
