#include "logic_block_table.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t TYP_LOGIC = logic_field_bit(LOGIC_FIELD_TYP_LOGIC);
constexpr uint32_t ON_OFF =
    logic_field_bit(LOGIC_FIELD_VALUE_OUT_ON) | logic_field_bit(LOGIC_FIELD_VALUE_OUT_OFF);
constexpr uint32_t USE_OFF = logic_field_bit(LOGIC_FIELD_USE_VALUE_OUT_OFF);
constexpr uint32_t PARAM_0 = logic_param_bits(0, 1);
// Gates: "Wert Ein", "Wert Aus", force writing (Param 0).
constexpr uint32_t GATE = ON_OFF | PARAM_0;
// Assignments: the mode, the activation delay (Param 0) and ignoring
// external changes of the output (Param 1).
constexpr uint32_t ASSIGN = TYP_LOGIC | logic_param_bits(0, 2);
// Comparators with an "Aus Wert Senden" box.
constexpr uint32_t CMP = ON_OFF | USE_OFF | TYP_LOGIC;
// Clock generators: "Wert Ein", "Wert Aus" and the time base (Param 0).
constexpr uint32_t BLINK = ON_OFF | PARAM_0;

// Sorted by type.
constexpr LogicBlockShape kShapes[] = {
    {LOGIC_TYP_AND, 2, 1, GATE, 0},
    {LOGIC_TYP_OR, 2, 1, GATE, 0},
    {LOGIC_TYP_CMP_1, 4, 1, CMP, 0},
    {LOGIC_TYP_AND_4, 4, 1, GATE, 0},
    {LOGIC_TYP_ASSIGN_1N, 1, 8, ASSIGN, 0},
    // Timer: the variant, the values, "Aus Wert Senden", the time base
    // (Param 0), forced writes (1), a changed time taken at once (2) and the
    // staircase's retrigger (3) and switch-off by 0 (4).
    {LOGIC_TYP_TIMER, 2, 2, TYP_LOGIC | ON_OFF | USE_OFF | logic_param_bits(0, 5), 0},
    {LOGIC_TYP_MATH, 2, 1, TYP_LOGIC, 0},
    {LOGIC_TYP_BLINK, 8, 2, BLINK, 0},
    {LOGIC_TYP_INIT, 1, 8, 0, 0},
    // Heat meter: the factor; the medium list only fills the factor in.
    {LOGIC_TYP_COUNT_WAERMELEIST, 5, 2, PARAM_0, TYP_LOGIC},
    // Counter: the kind, the value (time span or count) and its unit.
    {LOGIC_TYP_COUNTER, 2, 2, TYP_LOGIC | logic_param_bits(0, 2), 0},
    {LOGIC_TYP_MISCHER_STAND, 4, 5, logic_param_bits(0, 3), 0},
    {LOGIC_TYP_MISCHER_VL, 8, 8, logic_param_bits(0, 14), 0},
    {LOGIC_TYP_RGB, 12, 3, PARAM_0, 0},
    {LOGIC_TYP_EINZELRR, 7, 5, TYP_LOGIC | logic_param_bits(0, 5), 0},
    // Heating scheme: the scheme number and the parameters its computations
    // read; the dialog shows all sixteen.
    {LOGIC_TYP_SCHEMA, 8, 8, TYP_LOGIC | logic_param_bits(0, 10), logic_param_bits(10, 6)},
    {LOGIC_TYP_MIN_MAX, 8, 1, TYP_LOGIC | logic_field_bit(LOGIC_FIELD_VALUE_OUT_OFF) | PARAM_0, 0},
    // Sun: longitude, latitude, the two offsets, time zone, day and night
    // values.
    {LOGIC_TYP_SUN, 1, 5, logic_param_bits(0, 7), 0},
    {LOGIC_TYP_PID, 3, 3, logic_param_bits(0, 8), 0},
    {LOGIC_TYP_CMP_2, 8, 1, CMP, 0},
    {LOGIC_TYP_ASSIGN_SR, 3, 1, ON_OFF, 0},
    // N:N has no delay and always follows its outputs: it shares the
    // assignment dialog but reads only the mode.
    {LOGIC_TYP_ASSIGN_NN, 8, 8, TYP_LOGIC, logic_param_bits(0, 2)},
    // Blind drives: the travel time of the height and of the slats.
    {LOGIC_TYP_ROLLO, 4, 3, PARAM_0, 0},
    {LOGIC_TYP_RAFFSTOR, 5, 4, logic_param_bits(0, 2), 0},
    {LOGIC_TYP_AND_8, 8, 1, GATE, 0},
    {LOGIC_TYP_OR_4, 4, 1, GATE, 0},
    {LOGIC_TYP_OR_8, 8, 1, GATE, 0},
    {LOGIC_TYP_ASSIGN_1_1, 1, 1, ASSIGN, 0},
    // The bus test block and the telegram monitor only carry data points on
    // their outputs.
    {LOGIC_TYP_EIBTEST, 0, 8, 0, 0},
    {LOGIC_TYP_CMP_0, 2, 1, CMP | PARAM_0, 0},
    // Thresholds of the eight steps (Param 0..7), input offset (Param 9),
    // hysteresis (Param 10).
    {LOGIC_TYP_CMP_WIN, 1, 8, ON_OFF | logic_param_bits(0, 8) | logic_param_bits(9, 2), TYP_LOGIC},
    // Irrigation: the valve count and five pairs of main and middle groups.
    {LOGIC_TYP_RAIN, 2, 1, logic_param_bits(0, 11), 0},
    {LOGIC_TYP_MISCHER_RL, 11, 8, logic_param_bits(0, 16), 0},
    // The shading controllers run nothing of their own: a reserve value.
    {LOGIC_TYP_BESCHATTUNG_EINFACH, 4, 1, 0, PARAM_0},
    {LOGIC_TYP_BESCHATTUNG_GEREGELT, 4, 1, 0, PARAM_0},
    // Load limiting: the meter type (Param 0) and a reserve (Param 2) are
    // offered but not used.
    {LOGIC_TYP_DUO_MAX, 8, 8, logic_param_bits(1, 1) | logic_param_bits(3, 6),
     PARAM_0 | logic_param_bits(2, 1)},
    // PWM: eight reserve values.
    {LOGIC_TYP_PWM, 4, 2, 0, logic_param_bits(0, 8)},
    // Three-function button: the three press times and the output kind.
    {LOGIC_TYP_MULTIF_TAST_3, 1, 4, TYP_LOGIC | ON_OFF | logic_param_bits(0, 3), 0},
    {LOGIC_TYP_TRIGGER, 1, 1, TYP_LOGIC, 0},
    // Absence timer: its "Typ" list only holds reserves.
    {LOGIC_TYP_R_TIMER, 5, 4, ON_OFF | USE_OFF, TYP_LOGIC},
    {LOGIC_TYP_MULTIPLEX, 1, 8, TYP_LOGIC | PARAM_0, 0},
    {LOGIC_TYP_MISCHER_JAL_AKT, 2, 2, 0, PARAM_0},
    {LOGIC_TYP_DEMULTIPLEX, 8, 1, TYP_LOGIC | PARAM_0, 0},
    {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, 3, 2, 0, 0},
    {LOGIC_TYP_SO_WINT_UMSCH, 3, 5, PARAM_0, 0},
    // CSV logger: seven column and option flags (Param 0..6), absolute path
    // (7), line limit (8), decimals (9), separator.
    {LOGIC_TYP_CSV_LOG_EINFACH, 2, 2, TYP_LOGIC | logic_param_bits(0, 10), 0},
    // Read request: a reserve value (Param 0) besides the trigger.
    {LOGIC_TYP_TGM_READ_1, 2, 1, TYP_LOGIC, PARAM_0},
    {LOGIC_TYP_PV_MON, 3, 5, PARAM_0, 0},
    {LOGIC_TYP_CMP_GRENZWERT_EIN, 4, 1, ON_OFF, TYP_LOGIC},
    {LOGIC_TYP_CMP_GRENZWERT_AUS, 4, 1, ON_OFF, TYP_LOGIC},
    {LOGIC_TYP_EWS_AW, 8, 1, TYP_LOGIC, 0},
    {LOGIC_TYP_EWS_MF, 8, 2, 0, TYP_LOGIC},
    {LOGIC_TYP_EWS_ZF, 3, 1, 0, TYP_LOGIC},
    {LOGIC_TYP_TGM_MON, 0, 8, 0, 0},
    // Two-function button: the delay of function 2 (Param 0), the kinds of
    // both outputs (1, 2) and the values of output 2 (3, 4).
    {LOGIC_TYP_MULTIF_TAST_2, 1, 3, ON_OFF | logic_param_bits(0, 5), 0},
    {LOGIC_TYP_RAUMF, 3, 3, logic_param_bits(0, 6), 0},
    {LOGIC_TYP_ASSIGN_1N_57, 1, 2, ASSIGN, 0},
    {LOGIC_TYP_ASSIGN_1N_58, 1, 4, ASSIGN, 0},
    // Alarm detector line: reading interval (0), detector type, tamper
    // level (2).
    {LOGIC_TYP_ALARM_ML, 2, 3, TYP_LOGIC | PARAM_0 | logic_param_bits(2, 1), 0},
    {LOGIC_TYP_ALARM_SB, 8, 3, TYP_LOGIC, 0},
    {LOGIC_TYP_ALARM_STRG, 11, 9, logic_param_bits(0, 3), 0},
    {LOGIC_TYP_BLINK_EINFACH, 3, 2, BLINK, 0},
    {LOGIC_TYP_MISCHER_MAN, 5, 4, logic_param_bits(0, 4), 0},
    {LOGIC_TYP_CSV_LOG_MEHRFACH, 16, 1, TYP_LOGIC | logic_param_bits(0, 3), 0},
    // Debounce: its "Typ" list has the single entry "Immer".
    {LOGIC_TYP_DIG_ENTPRELLUNG, 2, 1, 0, TYP_LOGIC},
    // The bit patterns.
    {LOGIC_TYP_EWS_BM, 8, 1, logic_param_bits(0, 16), TYP_LOGIC},
    // Reset pulse: the period (Param 0) and the pulse time (1).
    {LOGIC_TYP_RESET_IMPULS, 2, 3, logic_param_bits(0, 2), 0},
    {LOGIC_TYP_DATUM, 1, 10, 0, 0},
    // Weekday clock: the Sunday to Saturday inputs 3 to 9.
    {LOGIC_TYP_UHR, 10, 1, ON_OFF | USE_OFF, 0},
    // The editor offers a byte value the switchover does not use.
    {LOGIC_TYP_EWS_HAND_AUTO, 4, 2, 0, TYP_LOGIC | PARAM_0},
    // Temperature watch: which differences count (Param 0).
    {LOGIC_TYP_TEMP_WATCH, 6, 3, PARAM_0, 0},
    {LOGIC_TYP_ABS, 1, 1, TYP_LOGIC, 0},
    // Hour/day/week/month/year counter: factor and period are offered but
    // the block counts every period.
    {LOGIC_TYP_COUNTER_STWM, 2, 10, 0, logic_param_bits(0, 2)},
    {LOGIC_TYP_TGM_READ_16, 2, 16, TYP_LOGIC | logic_param_bits(0, 2), 0},
    {LOGIC_TYP_SZENE, 2, 16, 0, 0},
};

}  // namespace

const LogicBlockShape* logic_block_shape(int typ) {
  const auto end = std::end(kShapes);
  const auto it = std::lower_bound(std::begin(kShapes), end, typ,
                                   [](const LogicBlockShape& s, int t) { return s.typ < t; });
  return it != end && it->typ == typ ? &*it : nullptr;
}

const LogicBlockShape* logic_block_shapes(int& count) {
  count = static_cast<int>(std::size(kShapes));
  return kShapes;
}

double* logic_field_double(_logic_gui_control& rec, LogicField f) {
  if (f >= LOGIC_FIELD_PARAM_0 && f < LOGIC_FIELD_PARAM_0 + LOGIC_PARAM_COUNT) return &rec.Param[f];
  if (f == LOGIC_FIELD_VALUE_OUT_ON) return &rec.ValueOutOn;
  if (f == LOGIC_FIELD_VALUE_OUT_OFF) return &rec.ValueOutOff;
  return nullptr;
}

int32_t* logic_field_int(_logic_gui_control& rec, LogicField f) {
  if (f == LOGIC_FIELD_TYP_LOGIC) return &rec.TypLogic;
  if (f == LOGIC_FIELD_USE_VALUE_OUT_ON) return &rec.UseValueOutOn;
  if (f == LOGIC_FIELD_USE_VALUE_OUT_OFF) return &rec.UseValueOutOff;
  return nullptr;
}
