// The two small dialogs of the M-Bus settings page: the 16 data
// definitions of one meter (CDlg_Config_MBUS_Unit_DataDef, which writes
// straight into the M-Bus record of CConfig) and the old and new primary
// address of the address-programming command (CDlg_Config_MBUS_Src_Dst_Addr,
// which stores nothing). Both are run modally through the prompt seam and
// destroyed by their caller.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "settings_meters.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The eight code bytes of a data definition as the dialog shows them: each
// byte as two upper-case hex digits, byte 0 first (16 characters).
QString MbusCodeToText(const int32_t code[MBUS_CODE_COUNT]);
// The dialog's reading of a code text: up to 16 hex digits, blanks between
// them left out ("00 00 00 00 00 00 04 13"), "0" put in front up to 16, then
// byte i from digits 2i and 2i+1. So a short text is right-aligned: "415"
// gives 00 .. 00 04 15. False, and code untouched, for any other character
// or more than 16 digits.
bool MbusCodeFromText(const QString& text, int32_t code[MBUS_CODE_COUNT]);

class CDlg_Config_MBUS_Unit_DataDef : public QDialog {
  Q_OBJECT

 public:
  CDlg_Config_MBUS_Unit_DataDef(QWidget* parent, Qt::WindowFlags flags);

  // false: meter m_unit of the record to the rows; true: rows to the record.
  void UpdateData(bool save);
  // Rows from the record, then the modal run; its result.
  int exec_dialog();

  QSpinBox* m_offset[MBUS_DEF_COUNT] = {};
  QSpinBox* m_len[MBUS_DEF_COUNT] = {};
  QComboBox* m_datatyp[MBUS_DEF_COUNT] = {};
  QCheckBox* m_swap[MBUS_DEF_COUNT] = {};
  QCheckBox* m_bcd[MBUS_DEF_COUNT] = {};
  QLineEdit* m_code[MBUS_DEF_COUNT] = {};
  QPushButton* m_button_save;
  QPushButton* m_button_cancel;
  int m_unit = 0;  // meter index 0..31

 public slots:
  void slot_button_cancel();
  void slot_button_save();
};

class CDlg_Config_MBUS_Src_Dst_Addr : public QDialog {
  Q_OBJECT

 public:
  CDlg_Config_MBUS_Src_Dst_Addr(QWidget* parent, Qt::WindowFlags flags);

  QSpinBox* m_old_addr;
  QSpinBox* m_new_addr;
  QPushButton* m_button_ok;
  QPushButton* m_button_cancel;

 public slots:
  void slot_button_cancel();
  void slot_button_save();
};
