// Input selectors (EWS_MF first active of four, EWS_AW by number, EWS_BM by
// bit pattern, EWS_ZF one of two), the manual/automatic switch
// EWS_HAND_AUTO and the room-sensor mode decoder RAUMF.
#pragma once

#include "logic_gui_control.h"

// Selectors on inputs 0, 2, 4, 6 with values on 1, 3, 5, 7; the highest
// active selector wins. Output 0 the value, output 1 whether one is active.
class CLogic_GUI_Control_EWS_MF : public CLogic_GUI_Control {
 public:
  void calc() override;
  void start() override { calc(); }
  void after_start() override { calc(); }
};

// Input 0 selects one of inputs 1 to 7: TypLogic 0 counts from 1, any
// other kind from 0.
class CLogic_GUI_Control_EWS_AW : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_EWS_AW() { remember_edge(0, prev_select); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void start() override { calc(); }
  void after_start() override { calc(); }

 private:
  double prev_select = 0.0;
};

// Bits 0 to 7 on inputs 0 to 7 form a byte; output 0 = i + 1 for the first
// Param_i (i = 0..15) that is not negative and equals it.
class CLogic_GUI_Control_EWS_BM : public CLogic_GUI_Control {
 public:
  void calc() override;
  void after_start() override { calc(); }
};

// Input 0 chooses input 2 (not 0) or input 1 (0); an unconnected value
// input leaves output 0 alone.
class CLogic_GUI_Control_EWS_ZF : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_EWS_ZF() { remember_edge(0, prev_select); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void start() override;

 private:
  double prev_select = 0.0;
};

// Mode 0/1/2 on input 0 chooses the automatic, manual-on or manual-off
// value (inputs 1 to 3); output 1 reports the mode.
class CLogic_GUI_Control_EWS_HAND_AUTO : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_EWS_HAND_AUTO() { remember_edge(0, prev_mode); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void start() override { calc(); }
  void after_start() override;

 private:
  double prev_mode = 0.0;
};

// Room sensor whose mode switch adds an offset to its reading: thresholds
// Param_0/2/4 and offsets Param_1/3/5 for comfort, night and standby.
class CLogic_GUI_Control_RAUMF : public CLogic_GUI_Control {
 public:
  static constexpr double MODE_COMFORT = 1.0;
  static constexpr double MODE_NIGHT = 3.0;
  static constexpr double MODE_STANDBY = 4.0;

  void calc() override;
  void start() override { calc(); }
};
