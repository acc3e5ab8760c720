// Widgets of the shading blocks: the roller-shutter drive, the venetian
// blind drive with slat angle, and the two shading controllers whose pins
// and parameter are reserved. Their pins and dialog rows are entries of
// shading_block_descs(); no pin is invertible.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_ROLLO : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_ROLLO(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_RAFFSTOR : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_RAFFSTOR(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_BESCHATTUNG_EINFACH : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_BESCHATTUNG_EINFACH(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_BESCHATTUNG_GEREGELT : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_BESCHATTUNG_GEREGELT(QWidget* parent);
};
