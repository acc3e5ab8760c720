// Widgets of the room and heating control blocks: single-room controller,
// PID controller, summer/winter changeover and room-sensor mode split.
// Their pins and dialog rows are entries of heating_block_descs(); none has
// an invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_EINZELRR : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EINZELRR(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_PID : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_PID(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_SO_WINT_UMSCH : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_SO_WINT_UMSCH(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_RAUMF : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_RAUMF(QWidget* parent);
};
