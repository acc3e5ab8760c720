// Widgets of the comparator blocks: the two-input comparison, the offset
// comparisons with two and four pairs, the step comparator and the two
// limit switches. Their pins and dialog rows are entries of
// compare_block_descs(); none has an invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_CMP_0 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_0(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CMP_1 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_1(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CMP_2 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_2(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CMP_WIN : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_WIN(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CMP_GRENZWERT_EIN : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_GRENZWERT_EIN(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CMP_GRENZWERT_AUS : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CMP_GRENZWERT_AUS(QWidget* parent);
};
