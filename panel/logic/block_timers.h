// Widgets of the timer and clock blocks: the delay/pulse/staircase timer,
// the absence timer, the multi-input and the simple clock generator and the
// reset pulse. Their pins and dialog rows are entries of
// timer_block_descs(). The time bases and the reset pulse's period are
// list positions kept in double fields; the reset pulse never keeps a pulse
// time below 1.
// The types of the group without a class here are shown by the
// description widget itself.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_RESET_IMPULS : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_RESET_IMPULS(QWidget* parent);
  // Shows a stored pulse time below 1 as 1, stored by "OK" only; "OK"
  // refuses an entry below 1 and "Abbrechen" leaves the record as it was.
  void edit_param() override;
};
