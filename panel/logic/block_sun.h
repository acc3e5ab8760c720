// Widget of the sun-position block: pins and dialog from its entry in
// sun_block_descs(), plus a preview of today's sunrise and sunset for the
// block's place, time zone and offsets, computed with the same sun
// functions the daemon's block runs. The preview follows the panel's clock
// when the block takes a record and after every dialog; it has no timer.
#pragma once

#include <QString>

#include "block_desc.h"

class QLabel;

// A preview line: the tag ("A" or "U"), then the whole hours and the
// minutes of a time in decimal hours, both cut toward zero ("U: 17h 59m"
// for 17.999, "A: 0h -30m" for -0.5); a time that is not a number (no
// sunrise or sunset that day) shows 0h 0m.
QString sun_preview_text(const QString& tag, double hours);

class CQFrame_Logic_GUI_Control_SUN : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_SUN(QWidget* parent);
  void set_logic_control(const _logic_gui_control& control) override;
  // The dialog, then the preview again whether it was accepted or not.
  void edit_param() override;

  QLabel* m_label_sunrise;
  QLabel* m_label_sunset;

 public slots:
  // Recomputes the preview for the panel's current date.
  void slot_button_compute_clicked();
};
