// Comparator blocks (CMP_0, CMP_1, CMP_2, the window comparator CMP_WIN, the
// two limit switches) and MIN_MAX.
#pragma once

#include "logic_gui_control.h"

// CMP_0, CMP_1 and CMP_2 share the output rule: on value for a true result,
// off value (only with UseValueOutOff) for a false one, a forced write when
// the result flips.
class CLogic_GUI_Control_Cmp : public CLogic_GUI_Control {
 public:
  void calc() override;

 protected:
  // The new result; previous when the relation leaves it standing.
  virtual bool relation(bool previous) const = 0;
  double in(int i) const { return ctrl.InputValue[i]; }
};

// E1 against E2 with hysteresis Param[0]; TypLogic 0-4.
class CLogic_GUI_Control_CMP_0 : public CLogic_GUI_Control_Cmp {
 protected:
  bool relation(bool previous) const override;
};

// E1+Offs1 against E3+Offs2 (slots 0-3); TypLogic 0-11.
class CLogic_GUI_Control_CMP_1 : public CLogic_GUI_Control_Cmp {
 protected:
  bool relation(bool previous) const override;
};

// Switch on by one pair of sums, off by another (slots 0-7); TypLogic 0-1.
class CLogic_GUI_Control_CMP_2 : public CLogic_GUI_Control_Cmp {
 protected:
  bool relation(bool previous) const override;
};

// Eight steps by thresholds Param[0..7], input offset Param[9], hysteresis
// Param[10]. A change of step switches all outputs off for one second, then
// the new step's output on. Works once a second.
class CLogic_GUI_Control_CMP_WIN : public CLogic_GUI_Control {
 public:
  static constexpr int STEP_COUNT = 8;
  static constexpr int NO_STEP = 8;

  void configure(const _logic_gui_control& rec) override;
  void tick_1s() override;

 private:
  int step = NO_STEP;
  int last_step = -1;
  int phase = 0;
};

// Limit switch with limits "Grenze Ein" (E2), "Grenze Aus" (E3) and the
// release "Freigabe" (E4). The EIN kind switches on at or below its on
// limit, the AUS kind at or above it.
class CLogic_GUI_Control_Grenzwert : public CLogic_GUI_Control {
 public:
  void calc() override;

 protected:
  explicit CLogic_GUI_Control_Grenzwert(bool on_below) : on_below(on_below) {}

 private:
  bool on_below;
};

class CLogic_GUI_Control_CMP_GRENZWERT_EIN : public CLogic_GUI_Control_Grenzwert {
 public:
  CLogic_GUI_Control_CMP_GRENZWERT_EIN() : CLogic_GUI_Control_Grenzwert(true) {}
};

class CLogic_GUI_Control_CMP_GRENZWERT_AUS : public CLogic_GUI_Control_Grenzwert {
 public:
  CLogic_GUI_Control_CMP_GRENZWERT_AUS() : CLogic_GUI_Control_Grenzwert(false) {}
};

// Minimum (TypLogic 0) or maximum (1) of the connected inputs E1..E8 plus
// the offset ValueOutOff (not added to a result of 0 when Param[0] is set).
// Without a connected input A1 keeps its value.
class CLogic_GUI_Control_MIN_MAX : public CLogic_GUI_Control {
 public:
  void calc() override;
  void after_start() override;
};
