// The two small modal dialogs of the data-logger page. Each only holds
// widgets whose values its users read and write; "Ok" accepts, Escape and
// the close button reject and leave the changed values in the widgets.
//
// CQFrame_Log_Input_Diagram: the aggregated diagram (average, maximum or sum
// over a period, optionally as a pie chart) and the drawing's transparency.
// CQFrame_Log_Input_Date: the start and end of the chart's shown range.
//
// The options panel creates one of each, with the main window as parent,
// and keeps them for the program's life. GUI thread only.
#pragma once

#include <QDialog>

class CQDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QSlider;

class CQFrame_Log_Input_Diagram : public QDialog {
  Q_OBJECT
 public:
  // Item indexes of the diagram type and the period unit.
  enum { CHART_NONE = 0, CHART_AVERAGE = 1, CHART_MAXIMUM = 2, CHART_SUM = 3 };
  enum { UNIT_HOURS = 0, UNIT_DAYS = 1, UNIT_WEEKS = 2 };

  explicit CQFrame_Log_Input_Diagram(QWidget* parent);

  QComboBox* m_chart;
  QCheckBox* m_pie;
  CQDoubleSpinBox* m_period;
  QComboBox* m_unit;
  QSlider* m_transparency;

 public slots:
  // The period, unit and pie widgets are enabled for every type but 0.
  void slot_chart_currentIndexChanged(int index);
};

class CQFrame_Log_Input_Date : public QDialog {
  Q_OBJECT
 public:
  explicit CQFrame_Log_Input_Date(QWidget* parent);

  QDateTimeEdit* m_from;
  QDateTimeEdit* m_to;
};
