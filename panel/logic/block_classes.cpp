#include "block_classes.h"

#include "block_alarm.h"
#include "block_arith.h"
#include "block_buttons.h"
#include "block_clock.h"
#include "block_compare.h"
#include "block_counter.h"
#include "block_desc.h"
#include "block_gates.h"
#include "block_heating.h"
#include "block_logging.h"
#include "block_mixer.h"
#include "block_request.h"
#include "block_schema.h"
#include "block_selectors.h"
#include "block_shading.h"
#include "block_sun.h"
#include "block_timers.h"
#include "block_tools.h"

namespace {

// Block types without a widget among 0 .. 79.
constexpr int kRefusedTyps[] = {60, 75, 76, 77};
constexpr int kLastTyp = 79;

// The types with a class of their own.
const BlockClassEntry kBlockClasses[] = {
    {LOGIC_TYP_AND, make_typed_block_widget<CQFrame_Logic_GUI_Control_AND>},
    {LOGIC_TYP_AND_4, make_typed_block_widget<CQFrame_Logic_GUI_Control_AND>},
    {LOGIC_TYP_AND_8, make_typed_block_widget<CQFrame_Logic_GUI_Control_AND>},
    {LOGIC_TYP_OR, make_typed_block_widget<CQFrame_Logic_GUI_Control_OR>},
    {LOGIC_TYP_OR_4, make_typed_block_widget<CQFrame_Logic_GUI_Control_OR>},
    {LOGIC_TYP_OR_8, make_typed_block_widget<CQFrame_Logic_GUI_Control_OR>},
    {LOGIC_TYP_ASSIGN_1N, make_typed_block_widget<CQFrame_Logic_GUI_Control_Assign_1N>},
    {LOGIC_TYP_ASSIGN_1N_57, make_typed_block_widget<CQFrame_Logic_GUI_Control_Assign_1N>},
    {LOGIC_TYP_ASSIGN_1N_58, make_typed_block_widget<CQFrame_Logic_GUI_Control_Assign_1N>},
    {LOGIC_TYP_ASSIGN_1_1, make_block_widget<CQFrame_Logic_GUI_Control_Assign_1_1>},
    {LOGIC_TYP_ASSIGN_NN, make_block_widget<CQFrame_Logic_GUI_Control_Assign_NN>},
    {LOGIC_TYP_ASSIGN_SR, make_block_widget<CQFrame_Logic_GUI_Control_Assign_SR>},
    {LOGIC_TYP_TRIGGER, make_block_widget<CQFrame_Logic_GUI_Control_TRIGGER>},
    {LOGIC_TYP_INIT, make_block_widget<CQFrame_Logic_GUI_Control_INIT>},
    {LOGIC_TYP_MULTIPLEX, make_block_widget<CQFrame_Logic_GUI_Control_MULTIPLEX>},
    {LOGIC_TYP_DEMULTIPLEX, make_block_widget<CQFrame_Logic_GUI_Control_DEMULTIPLEX>},
    {LOGIC_TYP_EWS_ZF, make_block_widget<CQFrame_Logic_GUI_Control_EWS_ZF>},
    {LOGIC_TYP_EWS_MF, make_block_widget<CQFrame_Logic_GUI_Control_EWS_MF>},
    {LOGIC_TYP_EWS_AW, make_block_widget<CQFrame_Logic_GUI_Control_EWS_AW>},
    {LOGIC_TYP_EWS_BM, make_block_widget<CQFrame_Logic_GUI_Control_EWS_BM>},
    {LOGIC_TYP_EWS_HAND_AUTO, make_block_widget<CQFrame_Logic_GUI_Control_HAND_AUTO>},
    {LOGIC_TYP_CMP_0, make_block_widget<CQFrame_Logic_GUI_Control_CMP_0>},
    {LOGIC_TYP_CMP_1, make_block_widget<CQFrame_Logic_GUI_Control_CMP_1>},
    {LOGIC_TYP_CMP_2, make_block_widget<CQFrame_Logic_GUI_Control_CMP_2>},
    {LOGIC_TYP_CMP_WIN, make_block_widget<CQFrame_Logic_GUI_Control_CMP_WIN>},
    {LOGIC_TYP_CMP_GRENZWERT_EIN, make_block_widget<CQFrame_Logic_GUI_Control_CMP_GRENZWERT_EIN>},
    {LOGIC_TYP_CMP_GRENZWERT_AUS, make_block_widget<CQFrame_Logic_GUI_Control_CMP_GRENZWERT_AUS>},
    {LOGIC_TYP_ALARM_ML, make_block_widget<CQFrame_Logic_GUI_Control_ALARM_ML>},
    {LOGIC_TYP_ALARM_SB, make_block_widget<CQFrame_Logic_GUI_Control_ALARM_SB>},
    {LOGIC_TYP_ALARM_STRG, make_block_widget<CQFrame_Logic_GUI_Control_ALARM_STRG>},
    {LOGIC_TYP_COUNTER, make_block_widget<CQFrame_Logic_GUI_Control_COUNTER>},
    {LOGIC_TYP_COUNTER_STWM, make_block_widget<CQFrame_Logic_GUI_Control_COUNTER_STWM>},
    {LOGIC_TYP_COUNT_WAERMELEIST, make_block_widget<CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST>},
    {LOGIC_TYP_EIBTEST, make_block_widget<CQFrame_Logic_GUI_Control_EibTest>},
    {LOGIC_TYP_TGM_MON, make_block_widget<CQFrame_Logic_GUI_Control_TGM_MON>},
    {LOGIC_TYP_COMMENT, make_block_widget<CQFrame_Logic_GUI_Control_Comment>},
    {LOGIC_TYP_TGM_READ_1, make_block_widget<CQFrame_Logic_GUI_Control_TGM_READ_1>},
    {LOGIC_TYP_TGM_READ_16, make_block_widget<CQFrame_Logic_GUI_Control_TGM_READ_16>},
    {LOGIC_TYP_SZENE, make_block_widget<CQFrame_Logic_GUI_Control_SZENE>},
    {LOGIC_TYP_CSV_LOG_EINFACH, make_block_widget<CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH>},
    {LOGIC_TYP_CSV_LOG_MEHRFACH, make_block_widget<CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH>},
    {LOGIC_TYP_PV_MON, make_block_widget<CQFrame_Logic_GUI_Control_PV_MON>},
    {LOGIC_TYP_DUO_MAX, make_block_widget<CQFrame_Logic_GUI_Control_DUO_MAX>},
    {LOGIC_TYP_PWM, make_block_widget<CQFrame_Logic_GUI_Control_PWM>},
    {LOGIC_TYP_RGB, make_block_widget<CQFrame_Logic_GUI_Control_RGB>},
    {LOGIC_TYP_MISCHER_STAND, make_block_widget<CQFrame_Logic_GUI_Control_MISCHER_STAND>},
    {LOGIC_TYP_MISCHER_VL, make_block_widget<CQFrame_Logic_GUI_Control_MISCHER_VL>},
    {LOGIC_TYP_MISCHER_RL, make_block_widget<CQFrame_Logic_GUI_Control_MISCHER_RL>},
    {LOGIC_TYP_MISCHER_JAL_AKT, make_block_widget<CQFrame_Logic_GUI_Control_MISCHER_JAL_AKT>},
    {LOGIC_TYP_MISCHER_MAN, make_block_widget<CQFrame_Logic_GUI_Control_MISCHER_MAN>},
    {LOGIC_TYP_EINZELRR, make_block_widget<CQFrame_Logic_GUI_Control_EINZELRR>},
    {LOGIC_TYP_PID, make_block_widget<CQFrame_Logic_GUI_Control_PID>},
    {LOGIC_TYP_SO_WINT_UMSCH, make_block_widget<CQFrame_Logic_GUI_Control_SO_WINT_UMSCH>},
    {LOGIC_TYP_RAUMF, make_block_widget<CQFrame_Logic_GUI_Control_RAUMF>},
    {LOGIC_TYP_MATH, make_block_widget<CQFrame_Logic_GUI_Control_MATH>},
    {LOGIC_TYP_MIN_MAX, make_block_widget<CQFrame_Logic_GUI_Control_MIN_MAX>},
    {LOGIC_TYP_TEMP_WATCH, make_block_widget<CQFrame_Logic_GUI_Control_TEMP_WATCH>},
    {LOGIC_TYP_ABS, make_block_widget<CQFrame_Logic_GUI_Control_ABS>},
    {LOGIC_TYP_SCHEMA, make_block_widget<CQFrame_Logic_GUI_Control_SCHEMA>},
    {LOGIC_TYP_SUN, make_block_widget<CQFrame_Logic_GUI_Control_SUN>},
    {LOGIC_TYP_ROLLO, make_block_widget<CQFrame_Logic_GUI_Control_ROLLO>},
    {LOGIC_TYP_RAFFSTOR, make_block_widget<CQFrame_Logic_GUI_Control_RAFFSTOR>},
    {LOGIC_TYP_BESCHATTUNG_EINFACH,
     make_block_widget<CQFrame_Logic_GUI_Control_BESCHATTUNG_EINFACH>},
    {LOGIC_TYP_BESCHATTUNG_GEREGELT,
     make_block_widget<CQFrame_Logic_GUI_Control_BESCHATTUNG_GEREGELT>},
    {LOGIC_TYP_TIMER, make_block_widget<CQFrame_Logic_GUI_Control_TIMER>},
    {LOGIC_TYP_R_TIMER, make_block_widget<CQFrame_Logic_GUI_Control_R_TIMER>},
    {LOGIC_TYP_BLINK, make_block_widget<CQFrame_Logic_GUI_Control_BLINK>},
    {LOGIC_TYP_BLINK_EINFACH, make_block_widget<CQFrame_Logic_GUI_Control_BLINK_EINFACH>},
    {LOGIC_TYP_RESET_IMPULS, make_block_widget<CQFrame_Logic_GUI_Control_RESET_IMPULS>},
    {LOGIC_TYP_MULTIF_TAST_2, make_block_widget<CQFrame_Logic_GUI_Control_MULTIF_TAST_2>},
    {LOGIC_TYP_MULTIF_TAST_3, make_block_widget<CQFrame_Logic_GUI_Control_MULTIF_TAST_3>},
    {LOGIC_TYP_DIG_ENTPRELLUNG, make_block_widget<CQFrame_Logic_GUI_Control_DIG_ENTPRELLUNG>},
    {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG,
     make_block_widget<CQFrame_Logic_GUI_Control_TELEGRAMM_UEBERWACHUNG>},
    {LOGIC_TYP_RAIN, make_block_widget<CQFrame_Logic_GUI_Control_RAIN>},
    {LOGIC_TYP_UHR, make_block_widget<CQFrame_Logic_GUI_Control_UHR>},
    {LOGIC_TYP_DATUM, make_block_widget<CQFrame_Logic_GUI_Control_DATUM>},
};

}  // namespace

bool block_typ_refused(int typ) {
  if (typ < 0 || typ > kLastTyp) return true;
  for (int refused : kRefusedTyps) {
    if (typ == refused) return true;
  }
  return false;
}

CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas) {
  if (block_typ_refused(typ)) return nullptr;
  for (const BlockClassEntry& entry : kBlockClasses) {
    if (entry.typ == typ) return entry.make(canvas, typ);
  }
  if (block_widget_desc(typ)) return new CQFrame_Logic_GUI_Control_Desc(canvas, typ);
  return nullptr;
}
