// CQFrame_Eib_Control_FORM (control type 27): a shape drawn over the whole
// control (Param_Float_0: rectangle, ellipse, horizontal or vertical line,
// four triangles, four arrows) in the on colours while the data point is
// non-zero and the off colours otherwise. Param_Float_1 line width,
// _2 fill, _3 operation allowed, _4 mask (the control is cut down to the
// outline band of shapes 0-3; no fill for any shape), _5 caption shown.
// When operation is allowed a click writes to data point slot 1 by the
// action number (Toggle 0-3). The control paints itself completely.
#pragma once

#include <QRegion>

#include "visu/qframe_eib_control.h"

class QCheckBox;

class CQFrame_Eib_Control_FORM : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Number of shapes (Param_Float_0 0 .. SHAPES - 1).
  static constexpr int SHAPES = 12;

  explicit CQFrame_Eib_Control_FORM(QWidget* parent);

  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void clicked() override;
  void show_options() override;

  // The shape number of the record; -1 when it names no shape.
  int shape() const;
  // The line width a (Param_Float_1 cut to a whole number, at least 0).
  int line_width() const;
  // The region the control is cut down to for the current shape and size;
  // empty for shapes without a mask.
  QRegion mask_region() const;

  // State of click action 2 (independent of the on/off display state).
  uint8_t m_toggle = 0;
  // Check boxes of the option dialog while it runs.
  QCheckBox* m_check_fill = nullptr;
  QCheckBox* m_check_mask = nullptr;
  QCheckBox* m_check_text = nullptr;

 public slots:
  void slot_combo(int index);
  void slot_line_valueChanged(double value);
  void slot_fill();
  void slot_text();
  void slot_mask();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void set_param(int index, double value);
  void draw_shape(QPainter& painter, int shape, int a);
};
