// The two shading block types. Both consist of the base behaviour and of
// writing their outputs: an output carries 0 after loading, or the constant
// of a "#" output name, and is sent when that differs from the value last
// sent and cyclically with Zykl.
#pragma once

#include "logic_gui_control.h"

template <int Typ>
class CLogic_GUI_Control_Shading : public CLogic_GUI_Control {
 public:
  void calc() override { write_all_outputs(false); }
  void tick_10ms() override {
    CLogic_GUI_Control::tick_10ms();
    write_all_outputs(false);
  }
  bool quiet_10ms() const override {
    for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
      if (!output_written(i)) return false;
    }
    return true;
  }
};

using CLogic_GUI_Control_BESCHATTUNG_EINFACH =
    CLogic_GUI_Control_Shading<LOGIC_TYP_BESCHATTUNG_EINFACH>;
using CLogic_GUI_Control_BESCHATTUNG_GEREGELT =
    CLogic_GUI_Control_Shading<LOGIC_TYP_BESCHATTUNG_GEREGELT>;
