// CQFrame_Eib_Control_ErrMsg (control type 24): the message text. The
// value of data-point slot 1 (times Factor plus Offset) picks one of 16
// configured messages (Param_Float_%d value, Param_Str_%d text; pair 0 is
// the OK message) and is shown in a rounded box: in the off colours while
// the value equals the OK value, in the on colours otherwise. It only
// displays; a click does nothing. The control paints itself completely.
#pragma once

#include <QString>

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_ErrMsg : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_ErrMsg(QWidget* parent);

  void update_caption() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void show_options() override;

  // The text of the first pair whose value equals value exactly, else
  // "??????????".
  QString message_text(double value) const;
  // The text painted now (edit-mode hint or message, line breaks applied).
  QString shown_text() const;
  // True while the current value equals the OK value (Param_Float_0).
  bool value_ok() const;

  double m_value = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
