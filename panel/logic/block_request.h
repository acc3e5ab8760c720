// Widgets of the read-request blocks (one address, sixteen addresses) and
// of the scene block. Their pins and dialog rows are entries of
// request_block_descs(); none has an invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_TGM_READ_1 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_TGM_READ_1(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_TGM_READ_16 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_TGM_READ_16(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_SZENE : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_SZENE(QWidget* parent);
};
