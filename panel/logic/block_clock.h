// Widgets of the irrigation controller, the weekday switching clock and the
// date and time source. Their pins and dialog rows are entries of
// clock_block_descs(); no pin is invertible. The irrigation widget puts its
// defaults (valve count and group addresses) into every parameter that is
// 0 when it takes a record and after its dialog.
// The types of the group without a class here are shown by the
// description widget itself.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_RAIN : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_RAIN(QWidget* parent);
  void set_logic_control(const _logic_gui_control& control) override;
  void edit_param() override;

  // Param 0 .. 9 that hold 0 get their defaults; Param 10 is left alone
  // (its group 0 is a valid choice).
  void fill_defaults();
};
