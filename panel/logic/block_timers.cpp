/*
 * Builds the descriptions from which the timer and clock blocks get their pins and dialogs. Small
 * helpers make pins and rows bound to record fields, timer_desc() or column_desc() adds the
 * layout, and timer_block_descs() collects the entries. The reset pulse alone has code of its own
 * here, because its pulse time is corrected before the dialog opens and has to go back after a
 * cancel.
 */
#include "block_timers.h"

namespace {

// Shortest pulse time the reset pulse's dialog keeps, in seconds.
constexpr double RESET_PULSE_MIN_S = 1.0;

// The position is what the record stores: 0 for seconds, 1 for 100 ms, 2 for 10 ms. Reordering the
// list would change the meaning of saved blocks.
const std::vector<const char*> kTimeBases = {"Sekunden", "100 ms", "10 ms"};

BlockPinDesc pin(const char* text, bool invertible = false) {
  return {QString::fromUtf8(text), invertible};
}

// "Wert Ein" and "Wert Aus" in number slots 0 and 1.
BlockRowDesc on_row() { return {BlockRowKind::Value, 0, "Wert Ein", LOGIC_FIELD_VALUE_OUT_ON}; }
BlockRowDesc off_row() { return {BlockRowKind::Value, 1, "Wert Aus", LOGIC_FIELD_VALUE_OUT_OFF}; }
BlockRowDesc send_off_row() {
  return {BlockRowKind::Check, 0, "Aus Wert Senden", LOGIC_FIELD_USE_VALUE_OUT_OFF};
}
// Occupies Param 0, which is why the timer's flags start at Param 1. The reset pulse has no time
// base and keeps its period in Param 0 instead.
BlockRowDesc time_base_row() {
  return {BlockRowKind::ChoiceCopy, 0, "Zeitbasis", logic_param_field(0), kTimeBases};
}
// The timer uses slots 1 to 4 for its flags, since send_off_row() already holds check slot 0.
BlockRowDesc flag_row(int slot, const char* label, int param) {
  return {BlockRowKind::CheckValue, slot, label, logic_param_field(param)};
}

// The timers' pin rows take three columns each, outputs from column 3.
BlockWidgetDesc timer_desc(int typ, std::vector<BlockPinDesc> inputs, int input_rows,
                           std::vector<BlockPinDesc> outputs, int output_rows,
                           std::vector<BlockRowDesc> rows) {
  // The vectors arrive by value and are moved on, so the temporaries built by the callers are not
  // copied again.
  return {typ,
          std::move(inputs),
          std::move(outputs),
          2,
          {0, 0, input_rows, 3},
          {0, 3, output_rows, 3},
          std::move(rows)};
}

}  // namespace

// The timer's "Typ" choices must keep the order of kTimerLabels in block_title.cpp, as the stored
// variant selects from both: 2 is "Puls" here and "T_PULS" in the title.
std::vector<BlockWidgetDesc> timer_block_descs() {
  // Shared by both clock generators, so a change here reaches both dialogs.
  const std::vector<BlockRowDesc> clock_rows = {on_row(), off_row(), time_base_row()};
  return {
      timer_desc(LOGIC_TYP_TIMER, {pin("Freigabe", true), pin("Zeit")}, 2,
                 named_pins({"A1", "Rest"}), 2,
                 {on_row(),
                  off_row(),
                  send_off_row(),
                  time_base_row(),
                  flag_row(1, "Ausgänge zwangsweise schreiben", 1),
                  flag_row(2, "Zeitänderung sofort übernehmen", 2),
                  {BlockRowKind::Choice,
                   1,
                   "Typ",
                   LOGIC_FIELD_TYP_LOGIC,
                   {"Einschaltverzögerung", "Ausschaltverzögerung", "Puls", "Treppenhausfunktion"}},
                  flag_row(3, "Treppenhausfunktion nachtriggern", 3),
                  flag_row(4, "Treppenhausfunktion 0 Telegramm = Aus", 4)}),
      timer_desc(LOGIC_TYP_R_TIMER, named_pins({"Start", "Stopp", "Tage Wert", "Tage +", "Tage -"}),
                 6, named_pins({"A1", "Rest Sekunden", "Rest Tage", "Rest Stunden"}), 4,
                 {on_row(),
                  off_row(),
                  send_off_row(),
                  {BlockRowKind::Choice,
                   0,
                   "Typ",
                   LOGIC_FIELD_TYP_LOGIC,
                   {"Reserve", "Reserve", "Reserve", "Reserve"}}}),
      column_desc(
          LOGIC_TYP_BLINK,
          {pin("Freigabe 1", true), pin("Zeit Ein"), pin("Zeit Aus"), pin("Freigabe 2(UND)", true),
           pin("Freigabe 3(UND)", true), pin("Freigabe 4(UND)", true), pin("Freigabe 5(UND)", true),
           pin("Freigabe 6(ODER)", true)},
          named_pins({"Takt", "Rest"}), 2, clock_rows),
      column_desc(LOGIC_TYP_BLINK_EINFACH, named_pins({"Freigabe", "Zeit Ein", "Zeit Aus"}),
                  named_pins({"Takt", "Rest"}), 2, clock_rows),
      column_desc(
          LOGIC_TYP_RESET_IMPULS, named_pins({"Freigabe", "Reset/Neustart"}),
          named_pins({"Impuls 1", "Impuls 2 verz.", "Zeit"}), 2,
          {{BlockRowKind::ChoiceCopy,
            0,
            "Typ",
            logic_param_field(0),
            {"1 Minute", "1 Stunde", "1 Tag", "1 Woche", "1 Monat", "1 Jahr"}},
           allowed_row(param_row(0, "Impulszeit", 1), RESET_PULSE_MIN_S, PARAM_NUMBER_LIMIT)}),
  };
}

CQFrame_Logic_GUI_Control_RESET_IMPULS::CQFrame_Logic_GUI_Control_RESET_IMPULS(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_RESET_IMPULS) {}

void CQFrame_Logic_GUI_Control_RESET_IMPULS::edit_param() {
  // Copied before the pulse time is raised, so that a cancel undoes the raise too.
  const _logic_gui_control before = m_control;
  double& pulse = m_control.Param[1];
  // The dialog's row accepts nothing below the minimum, so a stored 0.4 is offered as 1 while 5
  // stays 5.
  if (pulse < RESET_PULSE_MIN_S) pulse = RESET_PULSE_MIN_S;
  if (!run_dialog()) m_control = before;
}
