// The settings page "UPNP": 32 entries (quarzel_upnp.ini) that each tie a
// data point to a text sent over TCP or UDP, or to a shell command, run by
// the daemon's UPnP part when a write telegram to the data point meets the
// entry's trigger. One entry is shown at a time; "<<", ">>" and the
// "Auswahl ..." menu step through them, storing the shown entry into
// CConfig first, and "Test" sends a value to the entry's data point.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class CQDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

extern const char* const kSysSettingsUpnpFile;

class CQFrame_Sys_Settings_UPNP : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  enum Direction { SHOW_ENTRY = 0, STORE_ENTRY = 1 };

  explicit CQFrame_Sys_Settings_UPNP(QWidget* parent);

  // Widgets <-> entry index of the record.
  void ExchangeEntry(Direction direction, int index);

  QPushButton* m_button_prev = nullptr;
  QPushButton* m_button_sel = nullptr;
  QPushButton* m_button_next = nullptr;
  QLineEdit* m_caption = nullptr;
  QCheckBox* m_use_it = nullptr;
  QLabel* m_eib_unit = nullptr;
  QPushButton* m_button_eib_sel = nullptr;
  QPushButton* m_button_eib_clr = nullptr;
  CQDoubleSpinBox* m_test_value = nullptr;
  QPushButton* m_button_test = nullptr;
  QLineEdit* m_ip_addr = nullptr;
  QLineEdit* m_port = nullptr;
  QComboBox* m_protokoll = nullptr;
  QComboBox* m_edge = nullptr;
  QCheckBox* m_as_cmd = nullptr;
  QTextEdit* m_content = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;  // built on first use
  int m_index = 0;

 public slots:
  void slot_use_it();
  void slot_sel();
  void slot_prev();
  void slot_next();
  void slot_test();
  void slot_eib_sel();
  void slot_eib_clr();
  bool slot_save() override;
  void slot_load() override;

 protected:
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout* grid) override;
  bool InputsAccepted() override;

 private:
  // Stores the shown entry, then shows entry index.
  void GoTo(int index);
};
