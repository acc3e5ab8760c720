// Widgets of the blocks that select or route values: multiplexer and
// demultiplexer, the input selectors (two-way, multiple, by number, by bit
// pattern) and the manual/automatic switchover. Their pins, body grid and
// dialog rows are entries of selector_block_descs(); none has an
// invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_MULTIPLEX : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MULTIPLEX(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_DEMULTIPLEX : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_DEMULTIPLEX(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_EWS_ZF : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EWS_ZF(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_EWS_MF : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EWS_MF(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_EWS_AW : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EWS_AW(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_EWS_BM : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EWS_BM(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_HAND_AUTO : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_HAND_AUTO(QWidget* parent);
};
