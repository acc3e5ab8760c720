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
  // Raises a stored pulse time below 1 to 1 as the dialog opens (kept even
  // on "Abbrechen"); "OK" refuses an entry below 1.
  void edit_param() override;
};
