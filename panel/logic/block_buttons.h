// Widgets of the push-button, debounce and telegram-watch blocks: the
// multi-function push buttons with two and three functions, the digital
// debounce and the telegram watch. Their pins and dialog rows are entries
// of button_block_descs(); no pin is invertible.
#pragma once

#include "block_desc.h"

class CQFrame_Logic_GUI_Control_MULTIF_TAST_2 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MULTIF_TAST_2(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_MULTIF_TAST_3 : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_MULTIF_TAST_3(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_DIG_ENTPRELLUNG : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_DIG_ENTPRELLUNG(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_TELEGRAMM_UEBERWACHUNG : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_TELEGRAMM_UEBERWACHUNG(QWidget* parent);
};
