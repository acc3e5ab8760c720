// The logic block types, one row each, sorted by type number. Every other
// list of block types is derived from these rows: the type numbers
// (LogicTyp, logic_record.h), the shared pin counts and settings fields
// (logic_block_table.cpp), the daemon's block factory
// (daemon/logic/logic_factory.cpp) and the logic editor's widget factory
// (panel/logic/block_classes.cpp). Each layer expands the columns it can
// see; the class names stand here as words only, so this header includes
// nothing.
//
//   X(name, number, inputs, outputs, reads, kept, daemon block class, editor widget class)
//
// name gives LOGIC_TYP_<name> = number. inputs and outputs are the pin
// counts; reads and kept are the settings fields the daemon's block reads
// and those the editor offers that the block keeps without reading (field
// bits; the short sets GATE, ASSIGN, CMP ... are defined in
// logic_block_table.cpp). The widget class is CQFrame_Logic_GUI_Control_Desc,
// the editor's default, for a type that needs nothing beyond its entry in
// the editor's description tables (block_desc.h); a class of its own only
// where the widget does more.
//
//   TOOL(name, number, editor widget class)
//
// is a type of the editor alone, with no block in the daemon.
#pragma once

// clang-format off
#define LOGIC_BLOCK_TYPES(X, TOOL)                                                               \
  X(AND, 0, 2, 1, GATE, 0, CLogic_GUI_Control_AND, CQFrame_Logic_GUI_Control_AND)                \
  X(OR, 1, 2, 1, GATE, 0, CLogic_GUI_Control_OR, CQFrame_Logic_GUI_Control_OR)                   \
  X(CMP_1, 2, 4, 1, CMP, 0, CLogic_GUI_Control_CMP_1, CQFrame_Logic_GUI_Control_Desc)            \
  X(AND_4, 3, 4, 1, GATE, 0, CLogic_GUI_Control_AND, CQFrame_Logic_GUI_Control_AND)              \
  X(ASSIGN_1N, 4, 1, 8, ASSIGN, 0,                                                               \
    CLogic_GUI_Control_ASSIGN_1N, CQFrame_Logic_GUI_Control_Assign_1N)                           \
  /* Timer: the variant, the values, "Aus Wert Senden", the time base (Param 0), forced          \
    writes (1), a changed time taken at once (2) and the staircase's retrigger (3) and           \
    switch-off by 0 (4). */                                                                      \
  X(TIMER, 5, 2, 2, TYP_LOGIC | ON_OFF | USE_OFF | logic_param_bits(0, 5), 0,                    \
    CLogic_GUI_Control_TIMER, CQFrame_Logic_GUI_Control_Desc)                                    \
  X(MATH, 6, 2, 1, TYP_LOGIC, 0, CLogic_GUI_Control_MATH, CQFrame_Logic_GUI_Control_Desc)        \
  X(BLINK, 7, 8, 2, BLINK, 0, CLogic_GUI_Control_BLINK, CQFrame_Logic_GUI_Control_Desc)          \
  X(INIT, 8, 1, 8, 0, 0, CLogic_GUI_Control_INIT, CQFrame_Logic_GUI_Control_Desc)                \
  /* Heat meter: the factor; the medium list only fills the factor in. */                        \
  X(COUNT_WAERMELEIST, 9, 5, 2, PARAM_0, TYP_LOGIC,                                              \
    CLogic_GUI_Control_COUNT_WAERMELEIST, CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST)           \
  /* Counter: the kind, the value (time span or count) and its unit. */                          \
  X(COUNTER, 10, 2, 2, TYP_LOGIC | logic_param_bits(0, 2), 0,                                    \
    CLogic_GUI_Control_COUNTER, CQFrame_Logic_GUI_Control_COUNTER)                               \
  X(MISCHER_STAND, 11, 4, 5, logic_param_bits(0, 3), 0,                                          \
    CLogic_GUI_Control_MISCHER_STAND, CQFrame_Logic_GUI_Control_Desc)                            \
  X(MISCHER_VL, 12, 8, 8, logic_param_bits(0, 14), 0,                                            \
    CLogic_GUI_Control_MISCHER_VL, CQFrame_Logic_GUI_Control_Desc)                               \
  X(RGB, 13, 12, 3, PARAM_0, 0, CLogic_GUI_Control_RGB, CQFrame_Logic_GUI_Control_RGB)           \
  X(EINZELRR, 14, 7, 5, TYP_LOGIC | logic_param_bits(0, 5), 0,                                   \
    CLogic_GUI_Control_EINZELRR, CQFrame_Logic_GUI_Control_Desc)                                 \
  /* Heating scheme: the scheme number and the parameters its computations read; the dialog      \
    shows all sixteen. */                                                                        \
  X(SCHEMA, 15, 8, 8, TYP_LOGIC | logic_param_bits(0, 10), logic_param_bits(10, 6),              \
    CLogic_GUI_Control_SCHEMA, CQFrame_Logic_GUI_Control_SCHEMA)                                 \
  X(MIN_MAX, 16, 8, 1, TYP_LOGIC | logic_field_bit(LOGIC_FIELD_VALUE_OUT_OFF) | PARAM_0, 0,      \
    CLogic_GUI_Control_MIN_MAX, CQFrame_Logic_GUI_Control_Desc)                                  \
  /* Sun: longitude, latitude, the two offsets, time zone, day and night values. */              \
  X(SUN, 17, 1, 5, logic_param_bits(0, 7), 0,                                                    \
    CLogic_GUI_Control_SUN, CQFrame_Logic_GUI_Control_SUN)                                       \
  X(PID, 18, 3, 3, logic_param_bits(0, 8), 0,                                                    \
    CLogic_GUI_Control_PID, CQFrame_Logic_GUI_Control_Desc)                                      \
  X(CMP_2, 19, 8, 1, CMP, 0, CLogic_GUI_Control_CMP_2, CQFrame_Logic_GUI_Control_Desc)           \
  X(ASSIGN_SR, 20, 3, 1, ON_OFF, 0,                                                              \
    CLogic_GUI_Control_ASSIGN_SR, CQFrame_Logic_GUI_Control_Desc)                                \
  /* N:N has no delay and always follows its outputs: it shares the assignment dialog but        \
    reads only the mode. */                                                                      \
  X(ASSIGN_NN, 21, 8, 8, TYP_LOGIC, logic_param_bits(0, 2),                                      \
    CLogic_GUI_Control_ASSIGN_NN, CQFrame_Logic_GUI_Control_Desc)                                \
  /* Blind drives: the travel time of the height and of the slats. */                            \
  X(ROLLO, 22, 4, 3, PARAM_0, 0, CLogic_GUI_Control_ROLLO, CQFrame_Logic_GUI_Control_Desc)       \
  X(RAFFSTOR, 23, 5, 4, logic_param_bits(0, 2), 0,                                               \
    CLogic_GUI_Control_RAFFSTOR, CQFrame_Logic_GUI_Control_Desc)                                 \
  X(AND_8, 24, 8, 1, GATE, 0, CLogic_GUI_Control_AND, CQFrame_Logic_GUI_Control_AND)             \
  X(OR_4, 25, 4, 1, GATE, 0, CLogic_GUI_Control_OR, CQFrame_Logic_GUI_Control_OR)                \
  X(OR_8, 26, 8, 1, GATE, 0, CLogic_GUI_Control_OR, CQFrame_Logic_GUI_Control_OR)                \
  X(ASSIGN_1_1, 27, 1, 1, ASSIGN, 0,                                                             \
    CLogic_GUI_Control_ASSIGN_1_1, CQFrame_Logic_GUI_Control_Desc)                               \
  /* The editor's comment box: no block in the daemon. */                                        \
  TOOL(COMMENT, 28, CQFrame_Logic_GUI_Control_Comment)                                           \
  /* The bus test block and the telegram monitor only carry data points on their outputs. */     \
  X(EIBTEST, 29, 0, 8, 0, 0, CLogic_GUI_Control_EIBTEST, CQFrame_Logic_GUI_Control_EibTest)      \
  X(CMP_0, 30, 2, 1, CMP | PARAM_0, 0,                                                           \
    CLogic_GUI_Control_CMP_0, CQFrame_Logic_GUI_Control_Desc)                                    \
  /* Thresholds of the eight steps (Param 0..7), input offset (Param 9), hysteresis (Param       \
    10). */                                                                                      \
  X(CMP_WIN, 31, 1, 8, ON_OFF | logic_param_bits(0, 8) | logic_param_bits(9, 2), TYP_LOGIC,      \
    CLogic_GUI_Control_CMP_WIN, CQFrame_Logic_GUI_Control_Desc)                                  \
  /* Irrigation: the valve count and five pairs of main and middle groups. */                    \
  X(RAIN, 32, 2, 1, logic_param_bits(0, 11), 0,                                                  \
    CLogic_GUI_Control_RAIN, CQFrame_Logic_GUI_Control_RAIN)                                     \
  X(MISCHER_RL, 33, 11, 8, logic_param_bits(0, 16), 0,                                           \
    CLogic_GUI_Control_MISCHER_RL, CQFrame_Logic_GUI_Control_Desc)                               \
  /* The shading controllers run nothing of their own: a reserve value. */                       \
  X(BESCHATTUNG_EINFACH, 34, 4, 1, 0, PARAM_0,                                                   \
    CLogic_GUI_Control_BESCHATTUNG_EINFACH, CQFrame_Logic_GUI_Control_Desc)                      \
  X(BESCHATTUNG_GEREGELT, 35, 4, 1, 0, PARAM_0,                                                  \
    CLogic_GUI_Control_BESCHATTUNG_GEREGELT, CQFrame_Logic_GUI_Control_Desc)                     \
  /* Load limiting: the meter type (Param 0) and a reserve (Param 2) are offered but not         \
    used. */                                                                                     \
  X(DUO_MAX, 36, 8, 8, logic_param_bits(1, 1) | logic_param_bits(3, 6),                          \
    PARAM_0 | logic_param_bits(2, 1),                                                            \
    CLogic_GUI_Control_DUO_MAX, CQFrame_Logic_GUI_Control_Desc)                                  \
  /* PWM: eight reserve values. */                                                               \
  X(PWM, 37, 4, 2, 0, logic_param_bits(0, 8),                                                    \
    CLogic_GUI_Control_PWM, CQFrame_Logic_GUI_Control_Desc)                                      \
  /* Three-function button: the three press times and the output kind. */                        \
  X(MULTIF_TAST_3, 38, 1, 4, TYP_LOGIC | ON_OFF | logic_param_bits(0, 3), 0,                     \
    CLogic_GUI_Control_MULTIF_TAST_3, CQFrame_Logic_GUI_Control_Desc)                            \
  X(TRIGGER, 39, 1, 1, TYP_LOGIC, 0,                                                             \
    CLogic_GUI_Control_TRIGGER, CQFrame_Logic_GUI_Control_Desc)                                  \
  /* Absence timer: its "Typ" list only holds reserves. */                                       \
  X(R_TIMER, 40, 5, 4, ON_OFF | USE_OFF, TYP_LOGIC,                                              \
    CLogic_GUI_Control_R_TIMER, CQFrame_Logic_GUI_Control_Desc)                                  \
  X(MULTIPLEX, 41, 1, 8, TYP_LOGIC | PARAM_0, 0,                                                 \
    CLogic_GUI_Control_MULTIPLEX, CQFrame_Logic_GUI_Control_Desc)                                \
  X(MISCHER_JAL_AKT, 42, 2, 2, 0, PARAM_0,                                                       \
    CLogic_GUI_Control_MISCHER_JAL_AKT, CQFrame_Logic_GUI_Control_Desc)                          \
  X(DEMULTIPLEX, 43, 8, 1, TYP_LOGIC | PARAM_0, 0,                                               \
    CLogic_GUI_Control_DEMULTIPLEX, CQFrame_Logic_GUI_Control_Desc)                              \
  X(TELEGRAMM_UEBERWACHUNG, 44, 3, 2, 0, 0,                                                      \
    CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG, CQFrame_Logic_GUI_Control_Desc)                   \
  X(SO_WINT_UMSCH, 45, 3, 5, PARAM_0, 0,                                                         \
    CLogic_GUI_Control_SO_WINT_UMSCH, CQFrame_Logic_GUI_Control_Desc)                            \
  /* CSV logger: seven column and option flags (Param 0..6), absolute path (7), line limit       \
    (8), decimals (9), separator. */                                                             \
  X(CSV_LOG_EINFACH, 46, 2, 2, TYP_LOGIC | logic_param_bits(0, 10), 0,                           \
    CLogic_GUI_Control_CSV_LOG_EINFACH, CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH)               \
  /* Read request: a reserve value (Param 0) besides the trigger. */                             \
  X(TGM_READ_1, 47, 2, 1, TYP_LOGIC, PARAM_0,                                                    \
    CLogic_GUI_Control_TGM_READ_1, CQFrame_Logic_GUI_Control_Desc)                               \
  X(PV_MON, 48, 3, 5, PARAM_0, 0, CLogic_GUI_Control_PV_MON, CQFrame_Logic_GUI_Control_Desc)     \
  X(CMP_GRENZWERT_EIN, 49, 4, 1, ON_OFF, TYP_LOGIC,                                              \
    CLogic_GUI_Control_CMP_GRENZWERT_EIN, CQFrame_Logic_GUI_Control_Desc)                        \
  X(CMP_GRENZWERT_AUS, 50, 4, 1, ON_OFF, TYP_LOGIC,                                              \
    CLogic_GUI_Control_CMP_GRENZWERT_AUS, CQFrame_Logic_GUI_Control_Desc)                        \
  X(EWS_AW, 51, 8, 1, TYP_LOGIC, 0, CLogic_GUI_Control_EWS_AW, CQFrame_Logic_GUI_Control_Desc)   \
  X(EWS_MF, 52, 8, 2, 0, TYP_LOGIC, CLogic_GUI_Control_EWS_MF, CQFrame_Logic_GUI_Control_Desc)   \
  X(EWS_ZF, 53, 3, 1, 0, TYP_LOGIC, CLogic_GUI_Control_EWS_ZF, CQFrame_Logic_GUI_Control_Desc)   \
  X(TGM_MON, 54, 0, 8, 0, 0, CLogic_GUI_Control_TGM_MON, CQFrame_Logic_GUI_Control_TGM_MON)      \
  /* Two-function button: the delay of function 2 (Param 0), the kinds of both outputs (1,       \
    2) and the values of output 2 (3, 4). */                                                     \
  X(MULTIF_TAST_2, 55, 1, 3, ON_OFF | logic_param_bits(0, 5), 0,                                 \
    CLogic_GUI_Control_MULTIF_TAST_2, CQFrame_Logic_GUI_Control_Desc)                            \
  X(RAUMF, 56, 3, 3, logic_param_bits(0, 6), 0,                                                  \
    CLogic_GUI_Control_RAUMF, CQFrame_Logic_GUI_Control_Desc)                                    \
  /* Variants of ASSIGN_1N with two and four outputs. */                                         \
  X(ASSIGN_1N_57, 57, 1, 2, ASSIGN, 0,                                                           \
    CLogic_GUI_Control_ASSIGN_1N, CQFrame_Logic_GUI_Control_Assign_1N)                           \
  X(ASSIGN_1N_58, 58, 1, 4, ASSIGN, 0,                                                           \
    CLogic_GUI_Control_ASSIGN_1N, CQFrame_Logic_GUI_Control_Assign_1N)                           \
  /* Alarm detector line: reading interval (0), detector type, tamper level (2). */              \
  X(ALARM_ML, 59, 2, 3, TYP_LOGIC | PARAM_0 | logic_param_bits(2, 1), 0,                         \
    CLogic_GUI_Control_ALARM_ML, CQFrame_Logic_GUI_Control_Desc)                                 \
  X(ALARM_SB, 61, 8, 3, TYP_LOGIC, 0,                                                            \
    CLogic_GUI_Control_ALARM_SB, CQFrame_Logic_GUI_Control_Desc)                                 \
  X(ALARM_STRG, 62, 11, 9, logic_param_bits(0, 3), 0,                                            \
    CLogic_GUI_Control_ALARM_STRG, CQFrame_Logic_GUI_Control_Desc)                               \
  X(BLINK_EINFACH, 63, 3, 2, BLINK, 0,                                                           \
    CLogic_GUI_Control_BLINK_EINFACH, CQFrame_Logic_GUI_Control_Desc)                            \
  X(MISCHER_MAN, 64, 5, 4, logic_param_bits(0, 4), 0,                                            \
    CLogic_GUI_Control_MISCHER_MAN, CQFrame_Logic_GUI_Control_Desc)                              \
  X(CSV_LOG_MEHRFACH, 65, 16, 1, TYP_LOGIC | logic_param_bits(0, 3), 0,                          \
    CLogic_GUI_Control_CSV_LOG_MEHRFACH, CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH)             \
  /* Debounce: its "Typ" list has the single entry "Immer". */                                   \
  X(DIG_ENTPRELLUNG, 66, 2, 1, 0, TYP_LOGIC,                                                     \
    CLogic_GUI_Control_DIG_ENTPRELLUNG, CQFrame_Logic_GUI_Control_Desc)                          \
  /* The bit patterns. */                                                                        \
  X(EWS_BM, 67, 8, 1, logic_param_bits(0, 16), TYP_LOGIC,                                        \
    CLogic_GUI_Control_EWS_BM, CQFrame_Logic_GUI_Control_Desc)                                   \
  /* Reset pulse: the period (Param 0) and the pulse time (1). */                                \
  X(RESET_IMPULS, 68, 2, 3, logic_param_bits(0, 2), 0,                                           \
    CLogic_GUI_Control_RESET_IMPULS, CQFrame_Logic_GUI_Control_RESET_IMPULS)                     \
  X(DATUM, 69, 1, 10, 0, 0, CLogic_GUI_Control_DATUM, CQFrame_Logic_GUI_Control_Desc)            \
  /* Weekday clock: the Sunday to Saturday inputs 3 to 9. */                                     \
  X(UHR, 70, 10, 1, ON_OFF | USE_OFF, 0,                                                         \
    CLogic_GUI_Control_UHR, CQFrame_Logic_GUI_Control_Desc)                                      \
  /* The editor offers a byte value the switchover does not use. */                              \
  X(EWS_HAND_AUTO, 71, 4, 2, 0, TYP_LOGIC | PARAM_0,                                             \
    CLogic_GUI_Control_EWS_HAND_AUTO, CQFrame_Logic_GUI_Control_Desc)                            \
  /* Temperature watch: which differences count (Param 0). */                                    \
  X(TEMP_WATCH, 72, 6, 3, PARAM_0, 0,                                                            \
    CLogic_GUI_Control_TEMP_WATCH, CQFrame_Logic_GUI_Control_Desc)                               \
  X(ABS, 73, 1, 1, TYP_LOGIC, 0, CLogic_GUI_Control_ABS, CQFrame_Logic_GUI_Control_Desc)         \
  /* Hour/day/week/month/year counter: factor and period are offered but the block counts        \
    every period. */                                                                             \
  X(COUNTER_STWM, 74, 2, 10, 0, logic_param_bits(0, 2),                                          \
    CLogic_GUI_Control_COUNTER_STWM, CQFrame_Logic_GUI_Control_Desc)                             \
  X(TGM_READ_16, 78, 2, 16, TYP_LOGIC | logic_param_bits(0, 2), 0,                               \
    CLogic_GUI_Control_TGM_READ_16, CQFrame_Logic_GUI_Control_Desc)                              \
  X(SZENE, 79, 2, 16, 0, 0, CLogic_GUI_Control_SZENE, CQFrame_Logic_GUI_Control_Desc)
// clang-format on
