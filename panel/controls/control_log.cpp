/*
 * Records the changing values of data point slot 0 and draws them as a chart, with a title row for
 * the latest value and its arrival time. The widgets are built late, by the first
 * update_style_sheet, while records and telegrams may come earlier. Until then the history, the
 * texts and m_configured hold what has arrived, and build_look brings it into the new widgets.
 * Changes to points, colours or size reach the chart through refresh_chart.
 */
#include "control_log.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <utility>

#include "clock.h"
#include "control_common.h"
#include "eis_codec.h"
#include "shell/base/click_sound.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

namespace {

// The title row takes grid row 0, the chart rows 1 to 8 and the buttons row 9, at the first and
// last of the ten columns.
constexpr int GRID_SIZE = 10;
constexpr int TITLE_MAX_HEIGHT = 35;
constexpr int BUTTON_MAX_HEIGHT = 25;

QLabel* TitleLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setMaximumHeight(TITLE_MAX_HEIGHT);
  return label;
}

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // Inside a dialog Qt makes push buttons auto-default, and the Enter key could then press one of
  // them.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setMaximumHeight(BUTTON_MAX_HEIGHT);
  return button;
}

}  // namespace

CQFrame_Eib_Control_LOG::CQFrame_Eib_Control_LOG(QWidget* parent) : CQFrame_Eib_Control(parent) {}

// Everything below runs once; later calls return at the first line. Methods that can run earlier
// must check their widget for null or ask look_built first.
void CQFrame_Eib_Control_LOG::build_look() {
  if (look_built()) return;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);

  m_frame_title = new QFrame(this);
  auto* title = new QGridLayout(m_frame_title);
  title->setContentsMargins(2, 2, 2, 2);
  m_label_title = TitleLabel(QString(), m_frame_title);
  m_label_value = TitleLabel(QStringLiteral("1000.0"), m_frame_title);
  m_label_date = TitleLabel(QStringLiteral("01.01.1970"), m_frame_title);
  m_label_time = TitleLabel(QStringLiteral("00:00:00"), m_frame_title);
  title->addWidget(m_label_title, 0, 0, 1, 7);
  title->addWidget(m_label_value, 0, 7);
  title->addWidget(m_label_date, 0, 8);
  title->addWidget(m_label_time, 0, 9);
  grid->addWidget(m_frame_title, 0, 0, 1, GRID_SIZE);

  m_scope = new CQFrame_Scope(this);
  // Only possible once m_scope exists, since set_chart_labels uses it unchecked.
  set_chart_labels(false);
  grid->addWidget(m_scope, 1, 0, 8, GRID_SIZE);
  connect(m_scope, &CQFrame_Scope::signal_cursor_right_button_up, this,
          &CQFrame_Eib_Control_LOG::slot_cursor_right_button_up);

  m_button_clr = Button(tr("Löschen"), this);
  m_button_min_max = Button(QStringLiteral("Max"), this);
  grid->addWidget(m_button_clr, 9, 0);
  grid->addWidget(m_button_min_max, 9, 9);
  connect(m_button_clr, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_LOG::slot_button_clr_clicked);
  connect(m_button_min_max, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_LOG::slot_button_min_max_clicked);

  // What the control kept while the widgets were not built.
  update_caption();
  for (const auto& kept :
       {std::make_pair(m_label_value, &m_value_text), std::make_pair(m_label_date, &m_date_text),
        std::make_pair(m_label_time, &m_time_text)}) {
    // A null text means that no value has arrived yet, and the label then keeps its initial text.
    if (!kept.second->isNull()) kept.first->setText(*kept.second);
  }
  if (m_configured) configure_look();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

// Keeps the text even when there is a label, so that the kept copy and the label cannot differ.
void CQFrame_Eib_Control_LOG::show_text(QLabel* label, QString& kept, const QString& text) {
  kept = text;
  if (label) label->setText(text);
}

void CQFrame_Eib_Control_LOG::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_params();
  // Set before configure_look, which returns at once while there are no widgets; build_look sees
  // the flag and makes up for the call.
  m_configured = true;
  configure_look();
}

void CQFrame_Eib_Control_LOG::configure_look() {
  if (!look_built()) return;
  if (g_config.m_system_config.UseKeyboard == 0) {
    m_button_clr->setFocusPolicy(Qt::NoFocus);
    m_button_min_max->setFocusPolicy(Qt::NoFocus);
  }
  if (edit_mode()) {
    // Presses then reach the control itself: selecting, moving, options.
    m_button_clr->setEnabled(false);
    m_button_min_max->setEnabled(false);
    m_scope->setEnabled(false);
  }
  apply_visibility();
  refresh_chart();
}

void CQFrame_Eib_Control_LOG::set_state(bool) {}

void CQFrame_Eib_Control_LOG::update_caption() {
  CQFrame_Eib_Control::update_caption();
  if (m_label_title)
    m_label_title->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

void CQFrame_Eib_Control_LOG::update_style_sheet() {
  // Has to come first, because the colours below are written straight into m_scope.
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
  const _eib_control& c = m_eib_control;
  m_scope->m_channel_color[0] = RecordColor(c.Font_Color_Off);
  m_scope->m_grid_color = RecordColor(c.Font_Color_Off);
  m_scope->m_bg_color = RecordColor(c.Bg_Color_Off);
  refresh_chart();
  setAutoFillBackground(false);
}

// Returns 0 only when the base class does. A value that is not finite or repeats the last one
// still returns 1, but adds no point and leaves the labels alone, so they show when the value last
// changed.
int CQFrame_Eib_Control_LOG::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_control& c = m_eib_control;
  _eib_unit& unit = c.EibUnit[0];
  const double v = DecodeEisValue(unit.Eis_Typ, unit.Value);
  // A value that is no number would spoil the chart's scales.
  if (!std::isfinite(v)) return 1;
  // Compared before Factor and Offset are applied, so changing those does not make a repeated
  // value count as new.
  if (m_last_value && *m_last_value == v) return 1;
  m_last_value = v;
  if (c.Factor == 0.0) c.Factor = 1.0;

  CScope_Channel& points = m_history[0];
  // Checked before the new point is added, so the history holds at most HISTORY_LIMIT + 1 points.
  // The oldest go as a block, which spares trimming at every telegram. HISTORY_TRIM must not
  // exceed HISTORY_LIMIT + 1, or erase would run past the end.
  if (points.size() > HISTORY_LIMIT) points.erase(points.begin(), points.begin() + HISTORY_TRIM);
  // A value of 20 with factor 0.5 and offset 1 is recorded as 11 and written as " 11.0 / ". Points
  // keep the scaled value, so a later change of Factor or Offset does not move older ones.
  const double shown = v * c.Factor + c.Offset;
  // Read once, so that the point and the date and time labels carry the same moment.
  const time_t now = GetClock().now();
  _log_record point;
  for (int i = 0; i < 3; ++i) {
    point.src[i] = telegram.src[i];
    point.dest[i] = telegram.dest[i];
  }
  point.eis = telegram.eis;
  point.cmd = 0;
  point.value = shown;
  point.time = static_cast<int64_t>(now);
  points.push_back(point);
  refresh_chart();

  const QDateTime arrival = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now));
  show_text(m_label_value, m_value_text, QString::asprintf(" %.1f / ", shown));
  show_text(m_label_date, m_date_text, arrival.toString(QStringLiteral("dd.MM.yyyy / ")));
  show_text(m_label_time, m_time_text, arrival.toString(QStringLiteral("hh:mm:ss")));
  return 1;
}

void CQFrame_Eib_Control_LOG::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  refresh_chart();
}

void CQFrame_Eib_Control_LOG::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  _eib_control& c = m_eib_control;
  dlg.add_check_box_double(0, tr("Buttons Min/Max löschen ausblenden"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("Titelleiste ausblenden"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    // Copies every float parameter, not just the two offered in the dialog.
    for (int i = 0; i < CONTROL_PARAMS; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
  apply_visibility();
}

void CQFrame_Eib_Control_LOG::slot_button_clr_clicked() {
  PlayClickSound(0);
  if (AskYesNo(tr("Log wirklich löschen?")) == QMessageBox::No) return;
  // Empties the chart only; the title row goes on showing the last value and its time.
  m_history[0].clear();
  refresh_chart();
}

void CQFrame_Eib_Control_LOG::slot_button_min_max_clicked() {
  PlayClickSound(0);
  if (!m_maximized) {
    m_maximized = true;
    // The labels are switched before the geometry, because set_control_geometry already refreshes
    // the chart.
    set_chart_labels(true);
    QWidget* page = parentWidget();
    // On a page of 800 by 480 the control becomes 798 by 478. The way back takes place and size
    // from the record, and the axis labels are shown only while maximised.
    set_control_geometry(0, 0, page->width() - 2, page->height() - 2);
    m_button_min_max->setText(QStringLiteral("Min"));
    raise();
  } else {
    m_maximized = false;
    set_chart_labels(false);
    const _eib_control& c = m_eib_control;
    set_control_geometry(c.x, c.y, c.w, c.h);
    m_button_min_max->setText(QStringLiteral("Max"));
  }
  refresh_chart();
}

void CQFrame_Eib_Control_LOG::slot_cursor_right_button_up(qint64, double) {
  if (edit_mode()) show_options();
}

// Can arrive before the chart is built; refresh_chart then does nothing.
void CQFrame_Eib_Control_LOG::resizeEvent(QResizeEvent*) { refresh_chart(); }

void CQFrame_Eib_Control_LOG::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  if (!look_built()) return;
  // QLayout::activate does nothing for a layout it holds to be up to date. Both are therefore
  // invalidated first, the title row's before the outer one that contains it, and the sizes are
  // worked out anew.
  for (QLayout* grid : {m_frame_title->layout(), layout()}) {
    if (grid) grid->invalidate();
  }
  if (layout()) layout()->activate();
}

void CQFrame_Eib_Control_LOG::refresh_chart() {
  // Hands over the address of m_history, not a copy made here.
  if (m_scope) m_scope->set_data(&m_history);
}

void CQFrame_Eib_Control_LOG::apply_visibility() {
  if (!look_built()) return;
  const _eib_control& c = m_eib_control;
  // A parameter of 0 means visible; the first one governs both buttons together, the second the
  // title row.
  m_button_clr->setVisible(c.Param_Float[0] == 0);
  m_button_min_max->setVisible(c.Param_Float[0] == 0);
  m_frame_title->setVisible(c.Param_Float[1] == 0);
}

// Does not redraw; the callers refresh the chart afterwards.
void CQFrame_Eib_Control_LOG::set_chart_labels(bool shown) {
  m_scope->m_show_time_labels = shown;
  m_scope->m_show_value_labels = shown;
}
