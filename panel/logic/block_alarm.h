// Widgets of the intrusion-alarm blocks: detector line, security area and
// control module. Their pins and dialog rows are entries of
// alarm_block_descs(); none has an invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_ALARM_ML : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_ALARM_ML(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_ALARM_SB : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_ALARM_SB(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_ALARM_STRG : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_ALARM_STRG(QWidget* parent);
};
