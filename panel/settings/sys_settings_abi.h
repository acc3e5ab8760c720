// The settings page "ABI Alarmanlage": the alarm panel on a serial line,
// quarzel_abi.ini (use flag, port, baud rate as a number, panel model).
//
// GUI thread only.
#pragma once

#include "settings_form.h"
#include "sys_settings_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CQFrame_Sys_Settings_Abi : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  explicit CQFrame_Sys_Settings_Abi(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;

  QCheckBox* m_use_it = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_typ = nullptr;
  QPushButton* m_save = nullptr;

 public slots:
  void slot_save() override;
  void slot_load() override;

 private:
  CSettingsForm m_form;
};
