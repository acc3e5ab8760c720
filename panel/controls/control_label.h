// The two text labels. They send nothing and take no input in run mode.
//
// CQFrame_Eib_Control_Label (control type 0, also 20 and every unknown
// type): the base's look and telegram handling (caption plus value text,
// on/off state by the value); in edit mode a click previews the other
// state. Option: "Vertikal".
//
// CQFrame_Eib_Control_Label_Splitt (control type 29): caption in a left box
// and the value text in a right box, their widths in percent of the width
// (Param_Float_0, default 69; Param_Float_1, default 30); a value wider
// than its box widens it at the caption's cost.
#pragma once

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Label : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Label(QWidget* parent);

  void clicked() override;
  void show_options() override;
};

class CQFrame_Eib_Control_Label_Splitt : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Label_Splitt(QWidget* parent);

  void show_options() override;

  // The value text of the right box (format_value).
  QString value_text();
  // Where the value text is written: inside the right box, which is never
  // narrower than the value text needs.
  QRectF value_rect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont text_font() const;
  // The widths of the left and right boxes (the percentages' defaults
  // stored in the record first).
  void box_widths(double& left, double& right);
};
