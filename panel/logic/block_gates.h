// Widgets of the gate and assignment blocks: AND and OR with 2, 4 or 8
// inputs, the assignments 1:1, 1:N (2, 4 or 8 outputs) and N:N, the
// set/reset flip-flop, the trigger and the initialisation block. Their pins,
// body grid and dialog rows are entries of gate_block_descs().
// The types of the group without a class here are shown by the
// description widget itself.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_AND : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  // typ 3: 4 inputs, 24: 8 inputs, any other: 2.
  CQFrame_Logic_GUI_Control_AND(QWidget* parent, int typ);
  int m_input_count;
};

class CQFrame_Logic_GUI_Control_OR : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  // typ 25: 4 inputs, 26: 8 inputs, any other: 2.
  CQFrame_Logic_GUI_Control_OR(QWidget* parent, int typ);
  int m_input_count;
};

class CQFrame_Logic_GUI_Control_Assign_1N : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  // typ 57: 2 outputs, 58: 4 outputs, any other: 8.
  CQFrame_Logic_GUI_Control_Assign_1N(QWidget* parent, int typ);
};
