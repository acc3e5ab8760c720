// Widgets of the arithmetic blocks: the four basic operations, minimum or
// maximum of eight inputs, the temperature watch and the absolute value.
// Their pins and dialog rows are entries of arith_block_descs(); no pin is
// invertible and no choice changes the pins.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_MATH : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MATH(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MIN_MAX : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MIN_MAX(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_TEMP_WATCH : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_TEMP_WATCH(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_ABS : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_ABS(QWidget* parent);
};
