// CQFrame_Eib_Control_RaumR_Fernv (control type 16, room-controller
// remote panel): the remote panel of one single-room controller block
// (logic block type 14). Room temperature, the three setpoints with -/+
// keys, operating mode and Hand/Auto as on the mixing-circuit panel, and a
// status row of heating and cooling valve, valve percent, controller Y and
// the active setpoint.
#pragma once

#include "control_heating_panel.h"

class CQFrame_Eib_Control_RaumR_Fernv : public CQFrame_Eib_Control_Heating_Panel {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_RaumR_Fernv(QWidget* parent);

  int on_eib_telegram(_eib_telegram telegram) override;

  QLabel* m_label_heat = nullptr;
  QLabel* m_label_cool = nullptr;
  QLabel* m_label_percent = nullptr;
  QLabel* m_label_y = nullptr;
  QLabel* m_label_set_actual = nullptr;

  _eib_unit m_unit_heat_cool;
  _eib_unit m_unit_valve_heat;
  _eib_unit m_unit_valve_cool;
  _eib_unit m_unit_valve_percent;
  _eib_unit m_unit_pid_y;
  _eib_unit m_unit_set_actual;

 protected:
  // The columns of the status row.
  enum { VALVE_HEAT, VALVE_COOL, PERCENT, PID_Y, SET_ACTUAL };
  void build_panel() override;
  void take_block(const _logic_gui_control& block) override;
  void update_unit_tooltips() override;
};
