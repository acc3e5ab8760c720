/*
 * Calculates one result from the current inputs as TypLogic selects and passes it to
 * write_all_outputs; an unknown TypLogic leaves the output value as it was.
 */
#include "logic_math.h"

#include <cmath>

#include "logic_number.h"

void CLogic_GUI_Control_MATH::calc() {
  // While either input is invalid the last result stays in the output.
  if (ctrl.InputValid[0] && ctrl.InputValid[1]) {
    const double e1 = ctrl.InputValue[0], e2 = ctrl.InputValue[1];
    switch (ctrl.TypLogic) {
      case 0:
        ctrl.OutputValue[0] = e1 + e2;
        break;
      case 1:
        ctrl.OutputValue[0] = e1 - e2;
        break;
      case 2:
        ctrl.OutputValue[0] = e1 * e2;
        break;
      case 3:
        ctrl.OutputValue[0] = e2 == 0.0 ? 0.0 : e1 / e2;
        break;
      default:
        break;
    }
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_ABS::calc() {
  const double e1 = ctrl.InputValue[0];
  switch (ctrl.TypLogic) {
    case 0:
      // Widening before fabs matters for the smallest int32: -2147483648 becomes 2147483648, which
      // an int32 cannot hold.
      ctrl.OutputValue[0] = std::fabs(static_cast<double>(logic_to_int32(e1)));
      break;
    case 1:
      ctrl.OutputValue[0] = std::fabs(e1);
      break;
    case 2:
      ctrl.OutputValue[0] = -std::fabs(e1);
      break;
    default:
      break;
  }
  write_all_outputs(false);
}
