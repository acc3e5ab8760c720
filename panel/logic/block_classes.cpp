#include "block_classes.h"

#include "block_alarm.h"
#include "block_compare.h"
#include "block_counter.h"
#include "block_gates.h"
#include "block_heating.h"
#include "block_logging.h"
#include "block_mixer.h"
#include "block_request.h"
#include "block_selectors.h"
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
    default:
      return nullptr;
  }
}
