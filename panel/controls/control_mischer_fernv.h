// CQFrame_Eib_Control_Mischer_Fernv (control type 15, "Mischer
// Fernverstellung"): the remote panel of one mixing-circuit block (logic
// block types 12 and 33). Shows outside and room temperature, the three
// room setpoints with -/+ keys, the operating mode and Hand/Auto, and a
// status row of the block's outputs: valve open and close, valve percent,
// the seventh output (PWM or timer), pump, controller Y, flow setpoint and
// actual flow temperature.
#pragma once

#include "control_heating_panel.h"

class CQFrame_Eib_Control_Mischer_Fernv : public CQFrame_Eib_Control_Heating_Panel {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Mischer_Fernv(QWidget* parent);

  void write_html_area(QTextStream& stream) override;
  int on_eib_telegram(_eib_telegram telegram) override;
  int remote_click(uint32_t id) override;

  QLabel* m_label_outside = nullptr;
  QLCDNumber* m_lcd_outside = nullptr;
  QLabel* m_label_valve_open = nullptr;
  QLabel* m_label_valve_close = nullptr;
  QLabel* m_label_percent = nullptr;
  QLabel* m_label_pwm = nullptr;
  QLabel* m_label_pump = nullptr;
  QLabel* m_label_y = nullptr;
  QLabel* m_label_flow_set = nullptr;
  QLabel* m_label_flow_actual = nullptr;

  _eib_unit m_unit_flow_temp;
  _eib_unit m_unit_outside_temp;
  _eib_unit m_unit_valve_open;
  _eib_unit m_unit_valve_close;
  _eib_unit m_unit_valve_percent;
  _eib_unit m_unit_pump;
  _eib_unit m_unit_pid_y;
  _eib_unit m_unit_flow_set;
  _eib_unit m_unit_out_7;
  double m_reading_outside = INITIAL_READING;

 protected:
  // The columns of the status row.
  enum { VALVE_OPEN, VALVE_CLOSE, PERCENT, PWM, PUMP, PID_Y, FLOW_SET, FLOW_ACTUAL };
  void build_panel() override;
  void take_block(const _logic_gui_control& block) override;
  void configure_after_binding() override;
  void update_unit_tooltips() override;
};
