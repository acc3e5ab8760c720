// The description entries of the read-request blocks (one address, sixteen
// addresses) and of the scene block, all shown by the description widget.
// None has an invertible pin.
#include "block_desc.h"

std::vector<BlockWidgetDesc> request_block_descs() {
  return {
      column_desc(LOGIC_TYP_TGM_READ_1, named_pins({"Freigabe/Zeit", "Adresse Lesen"}),
                  named_pins({"Status"}), 0,
                  {{BlockRowKind::Value, 0, "Reserve", logic_param_field(0)},
                   {BlockRowKind::Choice,
                    0,
                    "Typ",
                    LOGIC_FIELD_TYP_LOGIC,
                    {"Steigende Flanke", "Fallende Flanke", "Flankenwechsel", "Zyklisch"}}}),
      column_desc(
          LOGIC_TYP_TGM_READ_16, named_pins({"Start oder Zeit", "Sperre"}),
          numbered_pins("Adresse Lesen ", 16), 0,
          {{BlockRowKind::Value, 0, "Verzögerung vor erstem Lesebefehl in s", logic_param_field(0)},
           {BlockRowKind::Value, 1, "Verzögerung zwischen Lesebefehlen in 1/100s",
            logic_param_field(1)},
           {BlockRowKind::Choice,
            0,
            "Typ",
            LOGIC_FIELD_TYP_LOGIC,
            {"Steigende Flanke", "Fallende Flanke", "Bei jedem Telegramm mit Wert > 1",
             "Bei jedem Telegramm", "Zyklisch"}}}),
      column_desc(LOGIC_TYP_SZENE, named_pins({"Szenennummer (0-127)", "Freigabe Laden"}),
                  numbered_pins("Szenenadresse ", 16), 0, {}),
  };
}
