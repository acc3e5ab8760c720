// AND and OR gates with 2, 4 or 8 inputs.
#pragma once

#include "logic_gui_control.h"

// What the two gates share: the output rule, the force-output option
// (Param[0]) and the once-a-second evaluation.
class CLogic_GUI_Control_Gate : public CLogic_GUI_Control_Calc1s {
 public:
  void calc() override;
  void start() override;
  // Acts only when the base took the telegram for its lock or an input
  // (the output changed): no telegram beyond its slots' addresses.
  bool on_telegram(_eib_telegram tel) override;

 protected:
  // Input count from the type: wide types give 4 or 8, every other 2.
  CLogic_GUI_Control_Gate(int typ, int typ4, int typ8);
  // The gate's result over the first input_count inputs.
  virtual bool evaluate() const = 0;

  int input_count;
  // calc wrote every output with force since the flag was cleared (the
  // result flipped): the force option writes them no second time.
  bool m_flip_sent = false;
};

class CLogic_GUI_Control_AND : public CLogic_GUI_Control_Gate {
 public:
  explicit CLogic_GUI_Control_AND(int typ);

 protected:
  bool evaluate() const override;
};

class CLogic_GUI_Control_OR : public CLogic_GUI_Control_Gate {
 public:
  explicit CLogic_GUI_Control_OR(int typ);

 protected:
  bool evaluate() const override;
};
