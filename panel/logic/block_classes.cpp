#include "block_classes.h"

#include "block_alarm.h"
#include "block_arith.h"
#include "block_buttons.h"
#include "block_clock.h"
#include "block_compare.h"
#include "block_counter.h"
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

CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas) {
  switch (typ) {
    case LOGIC_TYP_AND:
    case LOGIC_TYP_AND_4:
    case LOGIC_TYP_AND_8:
      return new CQFrame_Logic_GUI_Control_AND(canvas, typ);
    case LOGIC_TYP_OR:
    case LOGIC_TYP_OR_4:
    case LOGIC_TYP_OR_8:
      return new CQFrame_Logic_GUI_Control_OR(canvas, typ);
    case LOGIC_TYP_ASSIGN_1N:
    case LOGIC_TYP_ASSIGN_1N_57:
    case LOGIC_TYP_ASSIGN_1N_58:
      return new CQFrame_Logic_GUI_Control_Assign_1N(canvas, typ);
    case LOGIC_TYP_ASSIGN_1_1:
      return new CQFrame_Logic_GUI_Control_Assign_1_1(canvas);
    case LOGIC_TYP_ASSIGN_NN:
      return new CQFrame_Logic_GUI_Control_Assign_NN(canvas);
    case LOGIC_TYP_ASSIGN_SR:
      return new CQFrame_Logic_GUI_Control_Assign_SR(canvas);
    case LOGIC_TYP_TRIGGER:
      return new CQFrame_Logic_GUI_Control_TRIGGER(canvas);
    case LOGIC_TYP_INIT:
      return new CQFrame_Logic_GUI_Control_INIT(canvas);
    case LOGIC_TYP_MULTIPLEX:
      return new CQFrame_Logic_GUI_Control_MULTIPLEX(canvas);
    case LOGIC_TYP_DEMULTIPLEX:
      return new CQFrame_Logic_GUI_Control_DEMULTIPLEX(canvas);
    case LOGIC_TYP_EWS_ZF:
      return new CQFrame_Logic_GUI_Control_EWS_ZF(canvas);
    case LOGIC_TYP_EWS_MF:
      return new CQFrame_Logic_GUI_Control_EWS_MF(canvas);
    case LOGIC_TYP_EWS_AW:
      return new CQFrame_Logic_GUI_Control_EWS_AW(canvas);
    case LOGIC_TYP_EWS_BM:
      return new CQFrame_Logic_GUI_Control_EWS_BM(canvas);
    case LOGIC_TYP_EWS_HAND_AUTO:
      return new CQFrame_Logic_GUI_Control_HAND_AUTO(canvas);
    case LOGIC_TYP_CMP_0:
      return new CQFrame_Logic_GUI_Control_CMP_0(canvas);
    case LOGIC_TYP_CMP_1:
      return new CQFrame_Logic_GUI_Control_CMP_1(canvas);
    case LOGIC_TYP_CMP_2:
      return new CQFrame_Logic_GUI_Control_CMP_2(canvas);
    case LOGIC_TYP_CMP_WIN:
      return new CQFrame_Logic_GUI_Control_CMP_WIN(canvas);
    case LOGIC_TYP_CMP_GRENZWERT_EIN:
      return new CQFrame_Logic_GUI_Control_CMP_GRENZWERT_EIN(canvas);
    case LOGIC_TYP_CMP_GRENZWERT_AUS:
      return new CQFrame_Logic_GUI_Control_CMP_GRENZWERT_AUS(canvas);
    case LOGIC_TYP_ALARM_ML:
      return new CQFrame_Logic_GUI_Control_ALARM_ML(canvas);
    case LOGIC_TYP_ALARM_SB:
      return new CQFrame_Logic_GUI_Control_ALARM_SB(canvas);
    case LOGIC_TYP_ALARM_STRG:
      return new CQFrame_Logic_GUI_Control_ALARM_STRG(canvas);
    case LOGIC_TYP_COUNTER:
      return new CQFrame_Logic_GUI_Control_COUNTER(canvas);
    case LOGIC_TYP_COUNTER_STWM:
      return new CQFrame_Logic_GUI_Control_COUNTER_STWM(canvas);
    case LOGIC_TYP_COUNT_WAERMELEIST:
      return new CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST(canvas);
    case LOGIC_TYP_EIBTEST:
      return new CQFrame_Logic_GUI_Control_EibTest(canvas);
    case LOGIC_TYP_TGM_MON:
      return new CQFrame_Logic_GUI_Control_TGM_MON(canvas);
    case LOGIC_TYP_COMMENT:
      return new CQFrame_Logic_GUI_Control_Comment(canvas);
    case LOGIC_TYP_TGM_READ_1:
      return new CQFrame_Logic_GUI_Control_TGM_READ_1(canvas);
    case LOGIC_TYP_TGM_READ_16:
      return new CQFrame_Logic_GUI_Control_TGM_READ_16(canvas);
    case LOGIC_TYP_SZENE:
      return new CQFrame_Logic_GUI_Control_SZENE(canvas);
    case LOGIC_TYP_CSV_LOG_EINFACH:
      return new CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH(canvas);
    case LOGIC_TYP_CSV_LOG_MEHRFACH:
      return new CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH(canvas);
    case LOGIC_TYP_PV_MON:
      return new CQFrame_Logic_GUI_Control_PV_MON(canvas);
    case LOGIC_TYP_DUO_MAX:
      return new CQFrame_Logic_GUI_Control_DUO_MAX(canvas);
    case LOGIC_TYP_PWM:
      return new CQFrame_Logic_GUI_Control_PWM(canvas);
    case LOGIC_TYP_RGB:
      return new CQFrame_Logic_GUI_Control_RGB(canvas);
    case LOGIC_TYP_MISCHER_STAND:
      return new CQFrame_Logic_GUI_Control_MISCHER_STAND(canvas);
    case LOGIC_TYP_MISCHER_VL:
      return new CQFrame_Logic_GUI_Control_MISCHER_VL(canvas);
    case LOGIC_TYP_MISCHER_RL:
      return new CQFrame_Logic_GUI_Control_MISCHER_RL(canvas);
    case LOGIC_TYP_MISCHER_JAL_AKT:
      return new CQFrame_Logic_GUI_Control_MISCHER_JAL_AKT(canvas);
    case LOGIC_TYP_MISCHER_MAN:
      return new CQFrame_Logic_GUI_Control_MISCHER_MAN(canvas);
    case LOGIC_TYP_EINZELRR:
      return new CQFrame_Logic_GUI_Control_EINZELRR(canvas);
    case LOGIC_TYP_PID:
      return new CQFrame_Logic_GUI_Control_PID(canvas);
    case LOGIC_TYP_SO_WINT_UMSCH:
      return new CQFrame_Logic_GUI_Control_SO_WINT_UMSCH(canvas);
    case LOGIC_TYP_RAUMF:
      return new CQFrame_Logic_GUI_Control_RAUMF(canvas);
    case LOGIC_TYP_MATH:
      return new CQFrame_Logic_GUI_Control_MATH(canvas);
    case LOGIC_TYP_MIN_MAX:
      return new CQFrame_Logic_GUI_Control_MIN_MAX(canvas);
    case LOGIC_TYP_TEMP_WATCH:
      return new CQFrame_Logic_GUI_Control_TEMP_WATCH(canvas);
    case LOGIC_TYP_ABS:
      return new CQFrame_Logic_GUI_Control_ABS(canvas);
    case LOGIC_TYP_SCHEMA:
      return new CQFrame_Logic_GUI_Control_SCHEMA(canvas);
    case LOGIC_TYP_SUN:
      return new CQFrame_Logic_GUI_Control_SUN(canvas);
    case LOGIC_TYP_ROLLO:
      return new CQFrame_Logic_GUI_Control_ROLLO(canvas);
    case LOGIC_TYP_RAFFSTOR:
      return new CQFrame_Logic_GUI_Control_RAFFSTOR(canvas);
    case LOGIC_TYP_BESCHATTUNG_EINFACH:
      return new CQFrame_Logic_GUI_Control_BESCHATTUNG_EINFACH(canvas);
    case LOGIC_TYP_BESCHATTUNG_GEREGELT:
      return new CQFrame_Logic_GUI_Control_BESCHATTUNG_GEREGELT(canvas);
    case LOGIC_TYP_TIMER:
      return new CQFrame_Logic_GUI_Control_TIMER(canvas);
    case LOGIC_TYP_R_TIMER:
      return new CQFrame_Logic_GUI_Control_R_TIMER(canvas);
    case LOGIC_TYP_BLINK:
      return new CQFrame_Logic_GUI_Control_BLINK(canvas);
    case LOGIC_TYP_BLINK_EINFACH:
      return new CQFrame_Logic_GUI_Control_BLINK_EINFACH(canvas);
    case LOGIC_TYP_RESET_IMPULS:
      return new CQFrame_Logic_GUI_Control_RESET_IMPULS(canvas);
    case LOGIC_TYP_MULTIF_TAST_2:
      return new CQFrame_Logic_GUI_Control_MULTIF_TAST_2(canvas);
    case LOGIC_TYP_MULTIF_TAST_3:
      return new CQFrame_Logic_GUI_Control_MULTIF_TAST_3(canvas);
    case LOGIC_TYP_DIG_ENTPRELLUNG:
      return new CQFrame_Logic_GUI_Control_DIG_ENTPRELLUNG(canvas);
    case LOGIC_TYP_TELEGRAMM_UEBERWACHUNG:
      return new CQFrame_Logic_GUI_Control_TELEGRAMM_UEBERWACHUNG(canvas);
    case LOGIC_TYP_RAIN:
      return new CQFrame_Logic_GUI_Control_RAIN(canvas);
    case LOGIC_TYP_UHR:
      return new CQFrame_Logic_GUI_Control_UHR(canvas);
    case LOGIC_TYP_DATUM:
      return new CQFrame_Logic_GUI_Control_DATUM(canvas);
    default:
      return nullptr;
  }
}
