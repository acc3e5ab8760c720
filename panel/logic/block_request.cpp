#include "block_request.h"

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

CQFrame_Logic_GUI_Control_TGM_READ_1::CQFrame_Logic_GUI_Control_TGM_READ_1(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_TGM_READ_1) {}

CQFrame_Logic_GUI_Control_TGM_READ_16::CQFrame_Logic_GUI_Control_TGM_READ_16(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_TGM_READ_16) {}

CQFrame_Logic_GUI_Control_SZENE::CQFrame_Logic_GUI_Control_SZENE(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_SZENE) {}
