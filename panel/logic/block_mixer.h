// Widgets of the heating-mixer blocks: simple mixer, weather-compensated
// flow and return circuits, the blind-actuator drive and the run-time
// driven valve. Their pins and dialog rows are entries of
// mixer_block_descs(); none has an invertible pin.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_MISCHER_STAND : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MISCHER_STAND(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MISCHER_VL : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MISCHER_VL(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MISCHER_RL : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MISCHER_RL(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MISCHER_JAL_AKT : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MISCHER_JAL_AKT(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MISCHER_MAN : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MISCHER_MAN(QWidget* parent);
};
