// Arithmetic blocks: the four basic operations and the absolute value.
#pragma once

#include "logic_gui_control.h"

// E1 op E2 by TypLogic (0 +, 1 -, 2 *, 3 /); computes only when both inputs
// are valid; a division by 0 gives 0.
class CLogic_GUI_Control_MATH : public CLogic_GUI_Control_Calc1s {
 public:
  void calc() override;
};

// TypLogic 0: |E1| without fraction; 1: |E1|; 2: -|E1|.
class CLogic_GUI_Control_ABS : public CLogic_GUI_Control_Calc1s {
 public:
  void calc() override;
};
