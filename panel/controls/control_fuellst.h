// CQFrame_Eib_Control_Fuellst, control type 25: a vessel whose bar rises
// with the value of data-point slot 0 (times Factor plus Offset), in whole
// percent of the range MinValue .. MaxValue, with three scale marks (top
// MaxValue, middle halfway, bottom MinValue) and m_caption_off written
// beside the scale labels. It paints itself completely and only displays.
//
// The level is (value - MinValue) / (MaxValue - MinValue), limited to
// 0 .. 100 percent, so ranges that do not start at 0 fill correctly. A
// range whose integer parts are both 0 becomes 0 .. 100 in the record.
// Bg_Color_Off colours the vessel (left out when Transparent), Bg_Color_On
// the bar, Font_Color_Off the scale and caption. In edit mode the vessel
// shows half full.
#pragma once

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Fuellst : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Fuellst(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_design() override;
  void update_transparent() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void set_control_geometry(int x, int y, int width, int height) override;

  // The three scale labels, top to bottom.
  QStringList scale_labels() const;
  // Where scale label i (0 top .. 2 bottom) is written, and the room the
  // caption is written in: right of the labels, so it never covers them.
  QRect scale_label_rect(int i) const;
  QRect caption_rect() const;

  double m_value = 0;
  double m_level = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The record's font, in which scale and caption are written.
  QFont scale_font() const;
  // Distance of the top and bottom marks from the edges; the y of mark i.
  int scale_margin() const;
  int scale_mark(int i) const;
};
