// The two dialogs of the Online page: the network settings of the daemon's
// machine and a date and time set by hand. Both are built for one use and
// run through the prompt seam.
//
// GUI thread only.
#pragma once

#include <QDialog>

class CQDoubleSpinBox;
class CQLineEdit;

class CQFrame_Sys_Settings_Online_Remote_Net : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kFieldCount = 5;
  // texts: the presets, in the order address, mask, broadcast, gateway, DNS.
  CQFrame_Sys_Settings_Online_Remote_Net(QWidget* parent, const QString (&texts)[kFieldCount]);

  CQLineEdit* m_edit[kFieldCount] = {};
};

class CQFrame_Sys_Settings_Online_Remote_Time : public QDialog {
  Q_OBJECT
 public:
  // Spin boxes: day, month, year, hour, minute; preset from the clock.
  enum Field { DAY, MONTH, YEAR, HOUR, MINUTE, FIELD_COUNT };
  explicit CQFrame_Sys_Settings_Online_Remote_Time(QWidget* parent);

  int value(Field field) const;

  CQDoubleSpinBox* m_spin[FIELD_COUNT] = {};
};
