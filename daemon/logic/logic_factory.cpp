#include "logic_factory.h"

#include "logic_blind.h"
#include "logic_compare.h"
#include "logic_gates.h"
#include "logic_math.h"
#include "logic_shading.h"

std::unique_ptr<CLogic_GUI_Control> create_logic_block(int typ) {
  switch (typ) {
    case LOGIC_TYP_AND:
    case LOGIC_TYP_AND_4:
    case LOGIC_TYP_AND_8:
      return std::make_unique<CLogic_GUI_Control_AND>(typ);
    case LOGIC_TYP_OR:
    case LOGIC_TYP_OR_4:
    case LOGIC_TYP_OR_8:
      return std::make_unique<CLogic_GUI_Control_OR>(typ);
    case LOGIC_TYP_CMP_0:
      return std::make_unique<CLogic_GUI_Control_CMP_0>();
    case LOGIC_TYP_CMP_1:
      return std::make_unique<CLogic_GUI_Control_CMP_1>();
    case LOGIC_TYP_CMP_2:
      return std::make_unique<CLogic_GUI_Control_CMP_2>();
    case LOGIC_TYP_CMP_WIN:
      return std::make_unique<CLogic_GUI_Control_CMP_WIN>();
    case LOGIC_TYP_CMP_GRENZWERT_EIN:
      return std::make_unique<CLogic_GUI_Control_CMP_GRENZWERT_EIN>();
    case LOGIC_TYP_CMP_GRENZWERT_AUS:
      return std::make_unique<CLogic_GUI_Control_CMP_GRENZWERT_AUS>();
    case LOGIC_TYP_MIN_MAX:
      return std::make_unique<CLogic_GUI_Control_MIN_MAX>();
    case LOGIC_TYP_MATH:
      return std::make_unique<CLogic_GUI_Control_MATH>();
    case LOGIC_TYP_ABS:
      return std::make_unique<CLogic_GUI_Control_ABS>();
    case LOGIC_TYP_ROLLO:
      return std::make_unique<CLogic_GUI_Control_ROLLO>();
    case LOGIC_TYP_RAFFSTOR:
      return std::make_unique<CLogic_GUI_Control_RAFFSTOR>();
    case LOGIC_TYP_BESCHATTUNG_EINFACH:
      return std::make_unique<CLogic_GUI_Control_BESCHATTUNG_EINFACH>();
    case LOGIC_TYP_BESCHATTUNG_GEREGELT:
      return std::make_unique<CLogic_GUI_Control_BESCHATTUNG_GEREGELT>();
    default:
      return nullptr;
  }
}
