/*
 * Shows the latest value of a data point with its date and time, and keeps a short history of its
 * changes for a separate list window. Each telegram the base class reports as its own refreshes
 * the labels; only a value that differs from the last listed one becomes a row in m_rows. That
 * deque is the real store: the window's table is filled from it when the window is first asked
 * for, and from then on both get each new row together. Everything that writes to the table
 * therefore needs m_dlg to be set first.
 */
#include "control_eiblog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "control_common.h"
#include "eis_codec.h"
#include "shell/base/click_sound.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

namespace {

const char* const DATE_FORMAT = "dd/MM/yyyy";
const char* const TIME_FORMAT = "hh.mm.ss";

// The widths serve twice: as the starting width in the window's constructor and as the lower limit
// when put_row adjusts a column to its text.
struct _eiblog_column {
  const char* header;
  int width;
};
const _eiblog_column kColumns[] = {{QT_TR_NOOP("Datum"), 95},
                                   {QT_TR_NOOP("Zeit"), 85},
                                   {QT_TR_NOOP("Wert"), 65},
                                   {QT_TR_NOOP("Adresse"), 95}};

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setMargin(4);
  return label;
}

QString OneDecimal(double value) { return QString::asprintf("%0.1f", value); }

}  // namespace

CQFrame_Eib_Control_EIBLOG_Dlg::CQFrame_Eib_Control_EIBLOG_Dlg(QWidget* parent) : QDialog(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  m_table = new CQTable(0, 4, this);
  m_table->setReadOnly(true);
  m_table->setMinimumSize(350, 200);
  for (int i = 0; i < 4; ++i) {
    m_table->setColumnLabel(i, tr(kColumns[i].header));
    m_table->setColumnWidth(i, kColumns[i].width);
  }
  grid->addWidget(m_table, 0, 0, 9, 10);
  m_button_close = new QPushButton(tr("Beenden"), this);
  m_button_clr = new QPushButton(QStringLiteral("CLR"), this);
  for (QPushButton* b : {m_button_close, m_button_clr}) {
    // In a dialog an auto-default button is pressed by the Enter key; with both settings off,
    // Enter neither closes the window nor clears the list.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  grid->addWidget(m_button_close, 9, 3, 1, 7);
  grid->addWidget(m_button_clr, 9, 0);
  connect(m_button_close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_button_clr, &QPushButton::clicked, this, &CQFrame_Eib_Control_EIBLOG_Dlg::slot_clr);
  // At least 350 x 200, and room for the table's own 350 x 200 above the
  // buttons, so that no row lies behind them.
  setMinimumSize(QSize(350, 200).expandedTo(grid->minimumSize()));
}

// Adds up the row header, the frame on both sides, the scroll bar, the columns and the layout
// margins. The scroll bar counts even while it is hidden, so its later appearance covers no
// column. With the starting widths the columns alone take 95 + 85 + 65 + 95 = 340 pixels. The
// window is only ever widened here, so a larger size chosen by the user stays.
void CQFrame_Eib_Control_EIBLOG_Dlg::fit_columns() {
  int width = m_table->verticalHeader()->sizeHint().width() + 2 * m_table->frameWidth() +
              m_table->verticalScrollBar()->sizeHint().width();
  for (int i = 0; i < m_table->columnCount(); ++i) width += m_table->columnWidth(i);
  const QMargins margins = layout()->contentsMargins();
  width += margins.left() + margins.right();
  if (width > this->width()) resize(width, height());
}

// Empties the table only. The kept rows belong to the control, which clears them through its own
// connection to the same button, made in list_window.
void CQFrame_Eib_Control_EIBLOG_Dlg::slot_clr() {
  m_table->setNumRows(0);
  PlayClickSound(0);
}

CQFrame_Eib_Control_EIBLOG::CQFrame_Eib_Control_EIBLOG(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  InitControlResources();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  m_label_caption = MakeLabel(this);
  m_label_date = MakeLabel(this);
  m_label_time = MakeLabel(this);
  m_label_value = MakeLabel(this);
  m_button_list = new QPushButton(this);
  m_button_list->setAutoDefault(false);
  m_button_list->setDefault(false);
  grid->addWidget(m_label_caption, 0, 0, 1, 6);
  grid->addWidget(m_button_list, 0, 6, 1, 4);
  grid->addWidget(m_label_date, 1, 0, 1, 4);
  grid->addWidget(m_label_time, 1, 4, 1, 3);
  grid->addWidget(m_label_value, 1, 7, 1, 3);
  connect(m_button_list, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_EIBLOG::slot_button_max_clicked);
}

QString CQFrame_Eib_Control_EIBLOG::caption_text() const {
  return Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption));
}

void CQFrame_Eib_Control_EIBLOG::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_params();
  if (g_config.m_system_config.UseKeyboard == 0) m_button_list->setFocusPolicy(Qt::NoFocus);
  m_button_list->setIcon(SharedIcon(QStringLiteral(":/images/images_intern/b_down.png")));
  // In edit mode the panel shows the present time and "0.0" as sample content, and the list button
  // is disabled.
  if (edit_mode()) {
    const QDateTime now = QDateTime::currentDateTime();
    m_label_caption->setText(caption_text());
    m_label_date->setText(now.toString(QString::fromLatin1(DATE_FORMAT)));
    m_label_time->setText(now.toString(QString::fromLatin1(TIME_FORMAT)));
    m_label_value->setText(QStringLiteral("0.0"));
    m_button_list->setEnabled(false);
  }
  apply_single_line();
  if (m_dlg) m_dlg->setWindowTitle(caption_text());
}

// A Param_Float[0] other than 0 hides the caption and the list button, which leaves the row with
// date, time and value. The list can then still be opened with a right click.
void CQFrame_Eib_Control_EIBLOG::apply_single_line() {
  const bool both = m_eib_control.Param_Float[0] == 0;
  m_label_caption->setVisible(both);
  m_button_list->setVisible(both);
}

// The panel has a single look, so a state change does nothing here.
void CQFrame_Eib_Control_EIBLOG::set_state(bool) {}

void CQFrame_Eib_Control_EIBLOG::update_caption() {
  CQFrame_Eib_Control::update_caption();
  m_label_caption->setText(caption_text());
  if (m_dlg) m_dlg->setWindowTitle(caption_text());
}

void CQFrame_Eib_Control_EIBLOG::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_EIBLOG::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_control& c = m_eib_control;
  if (c.Factor == 0) c.Factor = 1.0;
  _eib_unit& unit = c.EibUnit[0];
  const double decoded = DecodeEisValue(unit.Eis_Typ, unit.Value);
  const QString caption = caption_text();
  m_label_caption->setText(caption);
  if (m_dlg) m_dlg->setWindowTitle(caption);
  const QDateTime now = QDateTime::currentDateTime();
  const QString date = now.toString(QString::fromLatin1(DATE_FORMAT));
  const QString time = now.toString(QString::fromLatin1(TIME_FORMAT));
  // The labels are set before the comparison below, so a repeated value still refreshes date and
  // time although it adds no row.
  m_label_date->setText(date);
  m_label_time->setText(time);
  const float v = static_cast<float>(decoded * c.Factor + c.Offset);
  m_label_value->setText(OneDecimal(v));
  // The comparison uses the scaled value as a float, the same type that was stored. While
  // m_last_listed is unset the first value is listed whatever it is, 0 included.
  if (m_last_listed && *m_last_listed == v) return 1;
  m_last_listed = v;

  _eiblog_row row;
  row.texts[0] = date;
  row.texts[1] = time;
  // The switch text follows the value after Factor and Offset, not the raw one. Other types leave
  // the colour invalid, which put_row takes as "no row colour".
  if (unit.Eis_Typ == EIS_SWITCH) {
    row.texts[2] = v == 0 ? tr("AUS") : tr("EIN");
    row.color = v == 0 ? QColor(Qt::red) : QColor(Qt::green);
  } else {
    row.texts[2] = OneDecimal(v);
  }
  // Source as a dotted device address, destination as a group address, for example "1.1.5->0/0/7".
  row.texts[3] =
      QString::asprintf("%d.%d.%d->%d/%d/%d", telegram.src[0], telegram.src[1], telegram.src[2],
                        telegram.dest[0], telegram.dest[1], telegram.dest[2]);
  m_rows.push_front(row);
  while (m_rows.size() > static_cast<size_t>(CQFrame_Eib_Control_EIBLOG_Dlg::MAX_ROWS)) {
    m_rows.pop_back();
  }
  // Without a window the row waits in m_rows; list_window puts it into the table later.
  if (!m_dlg) return 1;
  put_row(row);
  if (m_dlg->isVisible()) {
    m_dlg->m_table->setCurrentCell(0, 0);
    m_dlg->m_table->ensureCellVisible(0, 0);
  }
  return 1;
}

// Writes one row at the top of the table and drops rows from the bottom beyond MAX_ROWS, the same
// limit that m_rows keeps. m_dlg must not be null.
void CQFrame_Eib_Control_EIBLOG::put_row(const _eiblog_row& row) {
  CQTable* table = m_dlg->m_table;
  table->insertRows(0);
  while (table->numRows() > CQFrame_Eib_Control_EIBLOG_Dlg::MAX_ROWS) {
    table->removeRows({table->numRows() - 1});
  }
  for (int i = 0; i < 4; ++i) {
    table->setText(0, i, row.texts[i]);
    // A column widens for a text its width would cut (a long address pair,
    // a large font); it never gets narrower than its own width.
    table->adjustColumnWidth(i, std::max(table->columnWidth(i), kColumns[i].width));
  }
  if (row.color.isValid()) table->setRowColor(0, row.color);
}

// m_dlg is set before the kept rows are written because put_row reaches the table through it. The
// window is a child of the control and is deleted with it.
CQFrame_Eib_Control_EIBLOG_Dlg* CQFrame_Eib_Control_EIBLOG::list_window() {
  if (m_dlg) return m_dlg;
  m_dlg = new CQFrame_Eib_Control_EIBLOG_Dlg(this);
  m_dlg->setWindowTitle(caption_text());
  // "CLR" empties the kept rows with the table.
  connect(m_dlg->m_button_clr, &QPushButton::clicked, this, [this] { m_rows.clear(); });
  // Oldest first, so that the newest ends on top.
  for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) put_row(*it);
  return m_dlg;
}

void CQFrame_Eib_Control_EIBLOG::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box_double(0, tr("Einzeilige Darstellung"), &m_eib_control.Param_Float[0], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  // The editor writes its form back into its current control on save.
  RefreshPageEditor();
  apply_single_line();
}

void CQFrame_Eib_Control_EIBLOG::toggle_list() {
  if (m_dlg && m_dlg->isVisible()) {
    m_dlg->hide();
    return;
  }
  // list_window also sets m_dlg, so the two lines below can use it directly. The visibility of
  // "CLR" is decided again at each opening, since it depends on the current user.
  list_window()->m_button_clr->setVisible(g_config.User == 0);
  m_dlg->fit_columns();
  m_dlg->show();
}

void CQFrame_Eib_Control_EIBLOG::slot_button_max_clicked() {
  PlayClickSound(0);
  if (edit_mode()) return;
  toggle_list();
}

void CQFrame_Eib_Control_EIBLOG::mouseReleaseEvent(QMouseEvent* event) {
  if (!event) return;
  // A right click does the same as the list button, but not in edit mode. The base class gets the
  // event in both cases.
  if (!edit_mode() && event->button() == Qt::RightButton) toggle_list();
  CQFrame_Eib_Control::mouseReleaseEvent(event);
}
