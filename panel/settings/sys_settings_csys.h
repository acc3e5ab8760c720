// The settings page "SPS Steuerung": the controller link over UDP,
// quarzel_csysd.ini (use flag, acknowledged telegrams, 16 filter rows of
// main group and controller address).
//
// GUI thread only.
#pragma once

#include "settings_buses.h"
#include "sys_settings_base.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class CQFrame_Sys_Settings_Csys : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  // Characters an address field accepts.
  static constexpr int kAddressLength = 30;

  explicit CQFrame_Sys_Settings_Csys(QWidget* parent);

  QCheckBox* m_use_it = nullptr;
  QCheckBox* m_use_ack = nullptr;
  QSpinBox* m_hg[CSYSD_FILTER_COUNT] = {};
  QLineEdit* m_hg_ip[CSYSD_FILTER_COUNT] = {};

 protected:
  void AfterBuild(QGridLayout* grid) override;
  bool InputsAccepted() override;
  // The filters typed stay when the page is left (a save still checks them).
};
