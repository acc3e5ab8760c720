// CQFrame_Eib_Control_Alarm, control type 21: watches the first data point
// for an alarm condition (a value other than 0 for a rising edge, 0 for a
// falling edge; Param_Float_0), brings the panel to its own page when a
// WRITE raises the alarm while that page is hidden (unless Param_Float_1
// locks the page change) and keeps the alarm pending until it is touched
// after the condition ended, or until the reset value (StandValue) arrives
// on the second data point (Param_Float_2), which changes only the pending
// state: the display and the alarm follow the first data point's value
// alone. The state lives in the base's
// m_alarm_state and shows as the inner frame of the common painting:
//   0 quiet or acknowledged, 1 alarm, 2 condition ended, not acknowledged.
// The edge settings 2 and 3 are stored but give the control no behaviour:
// with them both states keep their values.
#pragma once

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Alarm : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Alarm(QWidget* parent);

  void write_html_area(QTextStream& stream) override;
  int on_eib_telegram(_eib_telegram telegram) override;
  int remote_click(uint32_t id) override;
  void clicked() override;
  void pressed() override;
  void show_options() override;

 protected:
  // Right button in run mode: writes StandValue to the first data point.
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The stored value of the first data point under its EIS type.
  double alarm_value();
  bool rising_edge() const { return m_eib_control.Param_Float[0] == 0; }
  bool falling_edge() const { return m_eib_control.Param_Float[0] == 1; }
  // Sets the display state to the alarm condition of value (rising or
  // falling edge); the other edge settings keep it.
  void show_alarm_condition(double value);
  void change_page_if_hidden(const _eib_telegram& telegram);
};
