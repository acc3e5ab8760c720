// The settings page "SPS Steuerung": the controller link over UDP,
// quarzel_csysd.ini (use flag, acknowledged telegrams, 16 filter rows of
// main group and controller address).
//
// GUI thread only.
#pragma once

#include "settings_buses.h"
#include "settings_form.h"
#include "sys_settings_base.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CQFrame_Sys_Settings_Csys : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  // Characters an address field accepts.
  static constexpr int kAddressLength = 30;

  explicit CQFrame_Sys_Settings_Csys(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;

  QCheckBox* m_use_it = nullptr;
  QCheckBox* m_use_ack = nullptr;
  QSpinBox* m_hg[CSYSD_FILTER_COUNT] = {};
  QLineEdit* m_hg_ip[CSYSD_FILTER_COUNT] = {};
  QPushButton* m_save = nullptr;

 public slots:
  void slot_save() override;
  void slot_load() override;

 private:
  CSettingsForm m_form;
};
