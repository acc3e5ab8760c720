/*
 * Builds the description entries, pin names plus dialog rows, of six logging, energy and lighting
 * block types, and implements the widgets of the three that need more than a description. Small
 * helpers assemble the row and pin lists, and logging_block_descs() returns them as one table. The
 * two CSV loggers and the RGB light override edit_param() to put usable values into the record
 * before the dialog runs and to correct what is left after "OK". The parameter numbers in the
 * table and the indexes the widgets correct must name the same Param elements.
 */
#include "block_logging.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Line limits of the two CSV loggers before the dialog when none is set.
constexpr double CSV_EINFACH_DEFAULT_LINES = 100000.0;
constexpr double CSV_MEHRFACH_DEFAULT_LINES = 10000.0;
// Used twice: as the lower bound of the dialog row and as the floor applied after "OK".
constexpr double CSV_MIN_LINES = 100.0;
constexpr double CSV_MAX_DECIMALS = 10.0;
constexpr double CSV_DEFAULT_DECIMALS = 3.0;
// The RGB transition time in milliseconds.
constexpr double RGB_DEFAULT_TRANSITION_MS = 100.0;
constexpr double RGB_MIN_TRANSITION_MS = 10.0;

BlockRowDesc flag_row(int slot, const char* label, int param) {
  // The flag lives in a double parameter as 1.0 or 0.0. Check rows have slots of their own, so
  // flag slot 0 and number slot 0 can stand in the same dialog.
  return {BlockRowKind::CheckValue, slot, label, logic_param_field(param)};
}

BlockRowDesc separator_row() {
  // The list index is the stored value: 0 for the tab, 1 for the semicolon. Swapping the items
  // would change the meaning of saved records.
  return {
      BlockRowKind::Choice, 0, "Trennzeichen", LOGIC_FIELD_TYP_LOGIC, {"Tabulator", "Semikolon"}};
}

// The rows after the column flags: line limit, decimals, separator.
void add_file_rows(std::vector<BlockRowDesc>& rows, int max_lines_param) {
  rows.push_back(allowed_row(param_row(0, "Maximale Anzahl Zeilen", max_lines_param), CSV_MIN_LINES,
                             PARAM_NUMBER_LIMIT));
  // The decimals sit directly behind the line limit: parameters 8 and 9 for CSV_LOG_EINFACH, 1 and
  // 2 for CSV_LOG_MEHRFACH. The widget constructors below pass the same pairs, so a shift here
  // must be made there too.
  rows.push_back(allowed_row(param_row(1, "Anzahl Nachkommastellen", max_lines_param + 1), 0.0,
                             CSV_MAX_DECIMALS));
  rows.push_back(separator_row());
}

std::vector<BlockRowDesc> csv_einfach_rows() {
  std::vector<BlockRowDesc> rows;
  const char* const flags[] = {"Spalte Datum",     "Spalte Zeit",   "Spalte Adr. Quelle",
                               "Spalte Adr. Ziel", "Spalte Name",   "Spalte Wert",
                               "Nur Änderungen",   "Absoluter Pfad"};
  // Flag k is stored in Param[k], so the order of the labels decides what a saved record means.
  // The eight flags fill 0 to 7 and the file rows go on at 8.
  for (int k = 0; k < 8; ++k) rows.push_back(flag_row(k, flags[k], k));
  add_file_rows(rows, 8);
  return rows;
}

std::vector<BlockRowDesc> csv_mehrfach_rows() {
  std::vector<BlockRowDesc> rows = {flag_row(0, "Absoluter Pfad", 0)};
  add_file_rows(rows, 1);
  return rows;
}

// "<before><n><after>" for n = 1 .. count.
std::vector<BlockPinDesc> pins_between(const char* before, int count, const char* after) {
  std::vector<BlockPinDesc> pins;
  // With count 8 the names run from "Farbe 1 (EIS 11)" to "Farbe 8 (EIS 11)".
  for (int n = 1; n <= count; ++n)
    pins.push_back({QString("%1%2%3").arg(before).arg(n).arg(after)});
  return pins;
}

std::vector<BlockPinDesc> join(std::vector<BlockPinDesc> a, std::vector<BlockPinDesc> b) {
  // The pins of b go behind those of a, so the pins of a keep their numbers. Both lists are the
  // function's own copies, which makes moving out of b harmless to the caller.
  for (BlockPinDesc& pin : b) a.push_back(std::move(pin));
  return a;
}

// A main or middle group of the load shedding's channel addresses: the
// running block keeps one byte of it, so a number outside is refused
// rather than sent to another address.
BlockRowDesc group_row(int k, const char* label) {
  // k is both the row slot and the parameter number. The upper bound is 255; 256 would become 0 in
  // a byte.
  return allowed_row(param_row(k, label, k), 0.0, std::numeric_limits<uint8_t>::max());
}

std::vector<BlockRowDesc> reserve_rows(int count) {
  std::vector<BlockRowDesc> rows;
  for (int k = 0; k < count; ++k) rows.push_back(param_row(k, "Reserve", k));
  return rows;
}

}  // namespace

std::vector<BlockWidgetDesc> logging_block_descs() {
  return {
      column_desc(LOGIC_TYP_CSV_LOG_EINFACH, named_pins({"Freigabe", "Adresse"}),
                  named_pins({"Anzahl", "Wert"}), 0, csv_einfach_rows()),
      column_desc(LOGIC_TYP_CSV_LOG_MEHRFACH,
                  join(named_pins({"Freigabe"}), numbered_pins("Adresse ", 15)),
                  named_pins({"Status"}), 0, csv_mehrfach_rows()),
      column_desc(LOGIC_TYP_PV_MON, named_pins({"Bezug EVU", "Photovoltaik", "Reset Max"}),
                  named_pins({"Diff. Photovoltaik", "Diff. Verbrauch", "Verbrauch minus PV",
                              "Max. Photovoltaik", "Max. Verbrauch"}),
                  0, {flag_row(0, "Max. Werte autom. Reset (um 0.00h)", 0)}),
      column_desc(
          LOGIC_TYP_DUO_MAX,
          named_pins({"Zaehler Impuls", "EVU Resetimpuls", "Lastgrenze kW", "Zeit Messung EVU s",
                      "Reserve", "Reserve", "Reserve", "Reserve"}),
          named_pins({"Aktuelle Lastgrenze kWh", "Summe Impulse kWh", "Leistung letzer Impuls kW",
                      "Leistung gesamt kW", "Leistung gesamt mittel kWh", "Tendenz",
                      "Abwurf Level (Mux inkl.)", "Reserve"}),
          0,
          // The block counts pulses only: the meter type is shown greyed.
          {inert_row(param_row(0, "Zählertyp\n0: Impuls\n1: Momentanleistung", 0)),
           param_row(1, "Impulswert in Wh", 1), param_row(2, "Reserve", 2),
           param_row(3, "Fenster Wiedereinschalten %", 3), param_row(4, "Kanal Anzahl", 4),
           group_row(5, "Kanal Sperre HG"), group_row(6, "Kanal Sperre MG"),
           group_row(7, "Kanal Abwurf HG"), group_row(8, "Kanal Abwurf MG")}),
      column_desc(LOGIC_TYP_PWM, named_pins({"Analogwert", "Taktzeit", "Minimum", "Maximum"}),
                  named_pins({"Takt", "Zeit (info)"}), 0, reserve_rows(8)),
      column_desc(LOGIC_TYP_RGB,
                  join(join(named_pins({"Start Automatik", "Laufzeit", "Auswahl Farbe"}),
                            pins_between("Farbe ", 8, " (EIS 11)")),
                       named_pins({"Dimmzeit"})),
                  named_pins({"Rot (EIS 14)", "Grün (EIS 14)", "Blau (EIS 14)"}), 0,
                  {allowed_row(param_row(0, "Zeit Uebergang in ms (min 10ms)", 0),
                               RGB_MIN_TRANSITION_MS, PARAM_NUMBER_LIMIT)}),
  };
}

CQFrame_Logic_GUI_Control_CSV_Log::CQFrame_Logic_GUI_Control_CSV_Log(QWidget* parent, int typ,
                                                                     int max_lines_param,
                                                                     int decimals_param,
                                                                     double default_lines)
    : CQFrame_Logic_GUI_Control_Desc(parent, typ),
      m_max_lines_param(max_lines_param),
      m_decimals_param(decimals_param),
      m_default_lines(default_lines) {}

void CQFrame_Logic_GUI_Control_CSV_Log::correct_decimals() {
  // A value outside the range becomes 3, not the nearest bound: 12 and -1 both turn into 3, while
  // 0 and 10 stay.
  double& decimals = m_control.Param[m_decimals_param];
  if (decimals > CSV_MAX_DECIMALS || decimals < 0.0) decimals = CSV_DEFAULT_DECIMALS;
}

void CQFrame_Logic_GUI_Control_CSV_Log::edit_param() {
  const _logic_gui_control before = m_control;
  double& lines = m_control.Param[m_max_lines_param];
  // The default goes into the record itself, since the dialog writes back only edited rows. An
  // untouched default is therefore kept after "OK" as well.
  if (lines == 0.0) lines = m_default_lines;
  correct_decimals();
  if (!run_dialog()) {
    // Restores the whole record in place, including a line limit of 0 that was replaced for
    // display.
    m_control = before;
    return;
  }
  // Still needed after the dialog's own range check: a stored 99.99 in a box with one decimal
  // shows as 100.0, passes and is not written back because nobody edited it.
  if (lines < CSV_MIN_LINES) lines = CSV_MIN_LINES;
  correct_decimals();
}

CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH::CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH(
    QWidget* parent)
    : CQFrame_Logic_GUI_Control_CSV_Log(parent, LOGIC_TYP_CSV_LOG_EINFACH, 8, 9,
                                        CSV_EINFACH_DEFAULT_LINES) {}

CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH::CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH(
    QWidget* parent)
    : CQFrame_Logic_GUI_Control_CSV_Log(parent, LOGIC_TYP_CSV_LOG_MEHRFACH, 1, 2,
                                        CSV_MEHRFACH_DEFAULT_LINES) {}

CQFrame_Logic_GUI_Control_RGB::CQFrame_Logic_GUI_Control_RGB(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_RGB) {}

void CQFrame_Logic_GUI_Control_RGB::edit_param() {
  const _logic_gui_control before = m_control;
  double& transition = m_control.Param[0];
  // Only 0 and 1 are replaced before the dialog. A stored 5 is shown as it is and has to be raised
  // to at least 10 before "OK" is accepted.
  if (transition == 0.0 || transition == 1.0) transition = RGB_DEFAULT_TRANSITION_MS;
  if (!run_dialog()) {
    m_control = before;
    return;
  }
  if (transition < RGB_MIN_TRANSITION_MS) transition = RGB_MIN_TRANSITION_MS;
}
