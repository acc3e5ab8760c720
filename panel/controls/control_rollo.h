// CQFrame_Eib_Control_Rollo, control type 22: one roller shutter
// (Param_Float_0 = 0) or venetian blind (any other value). The face is the
// base's; a touch opens a modal pop-up (control_rollo_dlg.h) whose buttons
// and sliders write the data points and whose read-outs follow the
// positions reported back.
//
// Data-point slots:        shutter          venetian blind
//   0                      up/down (1=down) up/down (1=down)
//   1                      stop (1)         height: set point / position
//   2                      height           slat up/down (1=down)
//   3                      -                slat: set point / position
//
// Like every control it obeys its lock and hide addresses: a locked
// shutter opens no pop-up, and an open pop-up sends nothing once the lock
// arrives and closes at its next tick.
#pragma once

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Rollo : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Rollo(QWidget* parent);

  void write_html_area(QTextStream& stream) override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  int remote_click(uint32_t id) override;
  void clicked() override;
  void pressed() override;
  void show_options() override;

  // True in venetian-blind mode.
  bool blind_mode() const { return m_eib_control.Param_Float[0] != 0; }
  // Writes value to the data point of slot (0..4); nothing while the
  // control is locked or when the slot has no write address. 1 when sent.
  int send_to_slot(int slot, double value);

  // Last values received, per mode and slot (positions in percent).
  double m_rollo_auf_ab = 0;
  double m_rollo_stop = 0;
  double m_rollo_hoehe = 0;
  double m_raff_auf_ab = 0;
  double m_raff_lamelle_auf_ab = 0;
  double m_raff_hoehe = 0;
  double m_raff_lamelle = 0;

 private:
  // The member that stores slot's value in the current mode; null for a
  // slot without one.
  double* member_of_slot(int slot);
};
