#include "block_clock.h"

#include <iterator>

namespace {

// Defaults of the irrigation parameters 0 .. 9: the valve count, then main
// and middle group of the enables, remaining minutes, remaining seconds,
// target times and valves (the valves' middle group, Param 10, has none).
constexpr double kRainDefaults[] = {8, 160, 1, 160, 3, 160, 4, 160, 2, 160};

}  // namespace

std::vector<BlockWidgetDesc> clock_block_descs() {
  return {
      column_desc(
          LOGIC_TYP_RAIN, named_pins({"Start", "Pause"}), named_pins({"Pumpe"}), 2,
          {param_row(0, "Anzahl Ventile", 0), param_row(1, "Hauptgruppe Freigabe", 1),
           param_row(2, "Mittelgruppe Freigabe", 2), param_row(3, "Hauptgruppe Restzeit Min", 3),
           param_row(4, "Mittelgruppe Restzeit Min", 4),
           param_row(5, "Hauptgruppe Restzeit Sek ", 5),
           param_row(6, "Mittelgruppe Restzeit Sek", 6), param_row(7, "Hauptgruppe Sollzeit", 7),
           param_row(8, "Mittelgruppe Sollzeit", 8), param_row(9, "Hauptgruppe Ventile", 9),
           param_row(10, "Mittelgruppe Ventile", 10)}),
      column_desc(LOGIC_TYP_UHR,
                  named_pins({"Freigabe", "Zeit Stunde", "Zeit Minute", "Sonntag", "Montag",
                              "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}),
                  named_pins({"Uhr Ein"}), 2,
                  {{BlockRowKind::Value, 0, "Wert Ein", LOGIC_FIELD_VALUE_OUT_ON},
                   {BlockRowKind::Value, 1, "Wert Aus", LOGIC_FIELD_VALUE_OUT_OFF},
                   {BlockRowKind::Check, 0, "Aus Wert verwenden", LOGIC_FIELD_USE_VALUE_OUT_OFF}}),
      column_desc(LOGIC_TYP_DATUM, named_pins({"Freigabe"}),
                  named_pins({"Sekunde [0,59]", "Minute [0,59]", "Stunde [0,23]", "Wochentag [0,6]",
                              "Tag Monat [1,31]", "Monat [0,11]", "Tag Jahr [0,365]", "Jahr",
                              "Zeitserver", "Datumsserver"}),
                  2, {}),
  };
}

CQFrame_Logic_GUI_Control_RAIN::CQFrame_Logic_GUI_Control_RAIN(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_RAIN) {}

void CQFrame_Logic_GUI_Control_RAIN::set_logic_control(const _logic_gui_control& control) {
  CQFrame_Logic_GUI_Control_Desc::set_logic_control(control);
  fill_defaults();
}

void CQFrame_Logic_GUI_Control_RAIN::edit_param() {
  run_dialog();
  fill_defaults();
}

void CQFrame_Logic_GUI_Control_RAIN::fill_defaults() {
  for (size_t i = 0; i < std::size(kRainDefaults); ++i) {
    if (m_control.Param[i] == 0.0) m_control.Param[i] = kRainDefaults[i];
  }
}
