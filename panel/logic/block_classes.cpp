#include "block_classes.h"

#include "block_compare.h"
#include "block_gates.h"
#include "block_selectors.h"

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
    default:
      return nullptr;
  }
}
