// CQFrame_Eib_Control_Button_Dimm, control type 33: two keys side by side
// for a relative dimming data point (slot 1). Pressing the right key sends
// 9 (brighter, largest step), pressing the left key sends 1 (darker,
// largest step); releasing on either key, or anywhere after a press that
// sent a step, sends 0 (stop). The values are
// encoded by the data point's EIS type. The control paints itself: an
// outlined box in Bg_Color_Off with two gradient keys carrying arrows.
#pragma once

#include <QPixmap>
#include <QRect>

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Button_Dimm : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Values sent for the dimming control codes.
  static constexpr int DIMM_UP = 9;
  static constexpr int DIMM_DOWN = 1;
  static constexpr int DIMM_STOP = 0;

  explicit CQFrame_Eib_Control_Button_Dimm(QWidget* parent);

  // The base's handling, then the keys are placed for the control's size.
  void set_control_geometry(int x, int y, int width, int height) override;
  // Run mode: the click sound.
  void clicked() override;
  // Password check; a refused check only repaints.
  void pressed() override;

  // The keys in control coordinates, both corners included.
  QRect m_rect_right;
  QRect m_rect_left;
  QPixmap m_pixmap_right;
  QPixmap m_pixmap_left;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place_keys();
  // A step went out with the press held now: its release stops it.
  bool m_step_sent = false;
  void draw_key(QPainter& painter, const QRect& rect, const QPixmap& pixmap);
};
