#include "block_clock.h"

#include <cstdint>
#include <iterator>
#include <limits>

namespace {

// Defaults of the irrigation parameters 0 .. 9: the valve count, then main
// and middle group of the enables, remaining minutes, remaining seconds,
// target times and valves (the valves' middle group, Param 10, has none).
constexpr double kRainDefaults[] = {8, 160, 1, 160, 3, 160, 4, 160, 2, 160};

// A group byte of the irrigation's addresses.
constexpr double GROUP_MAX = std::numeric_limits<uint8_t>::max();

// The irrigation's rows: a 0 in Param 0 .. 9 is replaced by its default,
// so those rows take no 0; the groups are bytes and the valves at most the
// block's number.
std::vector<BlockRowDesc> rain_rows() {
  const char* const labels[] = {"Anzahl Ventile",
                                "Hauptgruppe Freigabe",
                                "Mittelgruppe Freigabe",
                                "Hauptgruppe Restzeit Min",
                                "Mittelgruppe Restzeit Min",
                                "Hauptgruppe Restzeit Sek ",
                                "Mittelgruppe Restzeit Sek",
                                "Hauptgruppe Sollzeit",
                                "Mittelgruppe Sollzeit",
                                "Hauptgruppe Ventile",
                                "Mittelgruppe Ventile"};
  std::vector<BlockRowDesc> rows;
  for (int k = 0; k < static_cast<int>(std::size(labels)); ++k) {
    const double min = k < static_cast<int>(std::size(kRainDefaults)) ? 1.0 : 0.0;
    const double max = k == 0 ? LOGIC_RAIN_MAX_VALVES : GROUP_MAX;
    rows.push_back(allowed_row(param_row(k, labels[k], k), min, max));
  }
  return rows;
}

}  // namespace

std::vector<BlockWidgetDesc> clock_block_descs() {
  return {
      column_desc(LOGIC_TYP_RAIN, named_pins({"Start", "Pause"}), named_pins({"Pumpe"}), 2,
                  rain_rows()),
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
