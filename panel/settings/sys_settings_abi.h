// The settings page "ABI Alarmanlage": the alarm panel on a serial line,
// quarzel_abi.ini (use flag, port, baud rate as a number, panel model).
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CQFrame_Sys_Settings_Abi : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  explicit CQFrame_Sys_Settings_Abi(QWidget* parent);

  QCheckBox* m_use_it = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_typ = nullptr;

 protected:
  void AfterBuild(QGridLayout*) override;
  // What was typed stays when the page is left.
};
