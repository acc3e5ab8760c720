/*
 * Lays out two dialogs on one common grid shape: input widgets in the upper rows, an "Ok" button
 * across the bottom row and a stretching row between them. Nothing is handed back by a signal;
 * after the dialog closes, the caller reads the public widgets directly. The diagram dialog has
 * one reaction of its own, which ties the enabled state of three widgets to the chosen chart type.
 */
#include "log_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "clock.h"
#include "log_widgets.h"
#include "shell/base/keyboard.h"

namespace {

constexpr int kGridRows = 11;
constexpr int kButtonRow = 10;
constexpr int kMargin = 10;
constexpr int kLabelMaxHeight = 40;

QGridLayout* DialogGrid(QDialog* dlg) {
  auto* grid = new QGridLayout(dlg);
  grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  // Row 9, just above the button row, takes all spare height, so the fields stay at the top and
  // the button at the bottom when the dialog grows.
  for (int row = 0; row < kGridRows; ++row) grid->setRowStretch(row, row == kButtonRow - 1 ? 1 : 0);
  return grid;
}

void AddOkButton(QDialog* dlg, QGridLayout* grid) {
  auto* ok = new QPushButton(QObject::tr("Ok"), dlg);
  grid->addWidget(ok, kButtonRow, 0, 1, 2);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
}

QDateTimeEdit* DateField(QWidget* parent) {
  // The start value comes from GetClock(), so both date fields begin at the current moment, until
  // the page sets a range.
  auto* edit = new QDateTimeEdit(
      QDateTime::fromSecsSinceEpoch(static_cast<qint64>(GetClock().now())), parent);
  edit->setCalendarPopup(true);
  return edit;
}

}  // namespace

CQFrame_Log_Input_Diagram::CQFrame_Log_Input_Diagram(QWidget* parent) : QDialog(parent) {
  QGridLayout* grid = DialogGrid(this);
  m_chart = new QComboBox(this);
  m_chart->addItems({tr("Kein Diagramm"), tr("Durchschnittsdiagram"), tr("Maximaldiagram"),
                     tr("Summendiagramm")});
  grid->addWidget(m_chart, 0, 0, 1, 2);

  m_period = LogNumberField(this, 0, 1, 1, 100000);
  m_period->setValue(1);
  grid->addWidget(m_period, 1, 0);
  m_unit = new QComboBox(this);
  m_unit->addItems({tr("Stunden"), tr("Tage"), tr("Wochen")});
  m_unit->setCurrentIndex(UNIT_WEEKS);
  grid->addWidget(m_unit, 1, 1);

  m_pie = new QCheckBox(tr("Kuchendiagramm"), this);
  grid->addWidget(m_pie, 2, 0, 1, 2);

  grid->addWidget(new QLabel(tr("Transparenz:"), this), 4, 0);
  m_transparency = new QSlider(Qt::Horizontal, this);
  m_transparency->setRange(1, 100);
  m_transparency->setValue(10);
  // Without tracking, valueChanged comes only when the slider is released, not at each step of a
  // drag.
  m_transparency->setTracking(false);
  grid->addWidget(m_transparency, 4, 1);
  AddOkButton(this, grid);

  // The dependent widgets follow the chosen chart.
  connect(m_chart, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CQFrame_Log_Input_Diagram::slot_chart_currentIndexChanged);
  // activated also fires when the user picks the entry that is already selected, which
  // currentIndexChanged does not report.
  connect(m_chart, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Log_Input_Diagram::slot_chart_currentIndexChanged);
}

void CQFrame_Log_Input_Diagram::slot_chart_currentIndexChanged(int index) {
  const bool on = index != CHART_NONE;
  m_period->setEnabled(on);
  m_unit->setEnabled(on);
  m_pie->setEnabled(on);
}

CQFrame_Log_Input_Date::CQFrame_Log_Input_Date(QWidget* parent) : QDialog(parent) {
  QGridLayout* grid = DialogGrid(this);
  auto* from_label = new QLabel(tr("Anzeige von:"), this);
  from_label->setMaximumHeight(kLabelMaxHeight);
  grid->addWidget(from_label, 0, 0);
  m_from = DateField(this);
  grid->addWidget(m_from, 0, 1);
  auto* to_label = new QLabel(tr("Anzeige bis:"), this);
  to_label->setMaximumHeight(kLabelMaxHeight);
  grid->addWidget(to_label, 1, 0);
  m_to = DateField(this);
  grid->addWidget(m_to, 1, 1);
  AddOkButton(this, grid);
}
