// CQFrame_Eib_Control_Button_RMO (control type 31): the OK/off image
// button. It writes its first data point like the button (actions 0 to 3;
// 4 to 6 only switch the display off) and shows the data point's feedback
// with a built-in icon, the "OK" tick while off and the power symbol while
// on, beside a caption field in the off or on colours. It paints itself
// completely.
#pragma once

#include <QPixmap>
#include <QRect>

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Button_RMO : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Button_RMO(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  // The icons wait with the look of a control on a page not shown yet.
  void update_style_sheet() override;
  void clicked() override;
  void pressed() override;

  // Geometry of the painting for the control's size: the caption field,
  // the caption text and the icon square.
  QRect caption_field() const;
  QRect text_rect() const;
  QRect icon_rect() const;

  bool m_toggle_on = false;
  QPixmap m_pixmap_ok;
  QPixmap m_pixmap_power_off;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Remakes both icons for the control's current height; while the look
  // waits for the page to show, only notes that they are due.
  void make_icons();
  bool m_icons_due = false;
  int caption_width() const;
};
