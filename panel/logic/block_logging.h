// Widgets of the logging, energy and lighting blocks: the two CSV loggers,
// the photovoltaic monitor, load limiting, PWM and the RGB light. Their
// pins and dialog rows are entries of logging_block_descs(); none has an
// invertible pin. The CSV loggers and the RGB light correct some values
// before and after their dialog runs.
// The types of the group without a class here are shown by the
// description widget itself.
#pragma once

#include "block_desc.h"

// What the two CSV loggers share: line limit and decimals at per-type
// indexes. The dialog shows a line limit of 0 as the type's default and
// decimals outside 0..10 as 3, stored by "OK" only ("Abbrechen" leaves the
// record as it was); "OK" refuses a line limit below 100 and decimals
// outside 0..10 (a stored value the box shows rounded into range is still
// corrected after "OK").
class CQFrame_Logic_GUI_Control_CSV_Log : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  void edit_param() override;

 protected:
  CQFrame_Logic_GUI_Control_CSV_Log(QWidget* parent, int typ, int max_lines_param,
                                    int decimals_param, double default_lines);

 private:
  void correct_decimals();
  int m_max_lines_param;
  int m_decimals_param;
  double m_default_lines;
};

class CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH : public CQFrame_Logic_GUI_Control_CSV_Log {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CSV_LOG_EINFACH(QWidget* parent);
};

class CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH : public CQFrame_Logic_GUI_Control_CSV_Log {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_CSV_LOG_MEHRFACH(QWidget* parent);
};

// The transition time (Param 0): 0 or 1 shows as 100, stored by "OK" only;
// "OK" refuses one below 10; "Abbrechen" leaves the record as it was.
class CQFrame_Logic_GUI_Control_RGB : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_RGB(QWidget* parent);
  void edit_param() override;
};
