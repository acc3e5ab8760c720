/*
 * Finds the block pins whose bound name contains a text and leads from a result row back to its
 * block. Both buttons end in the same search: one passes typed text, the other the name picked in
 * the data point dialog. The search appends rows without emptying the table, so its callers clear
 * it first. Row number and index in m_result_controls must stay equal, because the double click
 * uses the row to look up the block.
 */
#include "logic_find.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>

#include "block_widget.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "logic_gui_page.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"

namespace {
constexpr int kHiddenWidth = 20;
constexpr int kNameWidth = 150;
// Starting width only: size_to_columns may shorten this column, but not below kNameWidth.
constexpr int kBlockWidth = 400;
}  // namespace

CQFrame_Logic_GUI_Find::CQFrame_Logic_GUI_Find(CQFrame_Logic_GUI* gui, Qt::WindowFlags flags)
    : QDialog(gui, flags), m_gui(gui) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_results = new CQTable(0, FIND_COLUMNS, this);
  m_results->setReadOnly(true);
  m_results->setSelectionMode(QAbstractItemView::NoSelection);
  // Sorting would move rows while m_result_controls keeps the order of insertion, and a double
  // click would then open the wrong block.
  m_results->setSortingEnabled(false);
  m_results->setMinimumHeight(300);
  // The entries stand in the order of LogicFindColumn; the two empty ones belong to the hidden
  // columns. QT_TR_NOOP only marks the texts for translation, the loop below translates them.
  const char* const headers[FIND_COLUMNS] = {"",
                                             QT_TR_NOOP("Seite"),
                                             "",
                                             QT_TR_NOOP("Typ"),
                                             QT_TR_NOOP("Wert"),
                                             QT_TR_NOOP("Name"),
                                             QT_TR_NOOP("Beschreibung")};
  for (int c = 0; c < FIND_COLUMNS; ++c)
    m_results->setColumnLabel(c, headers[c][0] ? tr(headers[c]) : QString());
  m_results->setColumnWidth(FIND_COL_PAGE, kHiddenWidth);
  m_results->setColumnWidth(FIND_COL_PIN, kHiddenWidth);
  m_results->setColumnHidden(FIND_COL_PAGE, true);
  m_results->setColumnHidden(FIND_COL_PIN, true);
  m_results->setColumnWidth(FIND_COL_NAME, kNameWidth);
  m_results->setColumnWidth(FIND_COL_BLOCK, kBlockWidth);
  grid->addWidget(m_results, 0, 0, 19, 4);
  m_button_find_name = new QPushButton(tr("Suchen nach Name"), this);
  m_button_find_eib = new QPushButton(tr("Suchen nach EIB Gerät"), this);
  // Push buttons in a QDialog are auto-default, so without this the Enter key would start one of
  // the searches.
  for (QPushButton* b : {m_button_find_name, m_button_find_eib}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  grid->addWidget(m_button_find_name, 19, 0, 1, 2);
  grid->addWidget(m_button_find_eib, 19, 2, 1, 2);
  connect(m_button_find_name, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Find::slot_button_find_name);
  connect(m_button_find_eib, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Find::slot_button_find_eib);
  // cellDoubleClicked delivers only row and column; the button and position passed on are fillers
  // the slot ignores.
  connect(m_results, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    slot_tab_eib_unit_doubleClicked(row, column, Qt::LeftButton, QPoint());
  });
  setWindowTitle(tr("Suche"));
}

CQFrame_Logic_GUI_Find::~CQFrame_Logic_GUI_Find() { m_result_controls.clear(); }

void CQFrame_Logic_GUI_Find::size_to_columns() {
  // Style and font are applied before the first showing, so that the metrics read below are the
  // final ones.
  ensurePolished();
  const QStyle* style = m_results->style();
  // Row numbers of up to four digits, and the vertical scroll bar of a long
  // list, beside the columns.
  const QHeaderView* rows = m_results->verticalHeader();
  // The table starts without rows, so the header's size hint alone could be too narrow for later
  // row numbers; room for four digits is kept from the start.
  const int rows_width =
      rows->isHidden()
          ? 0
          : std::max(rows->sizeHint().width(),
                     rows->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
                         4 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows));
  const int scroll_bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_results);
  const QMargins margins = layout()->contentsMargins();
  const int around =
      margins.left() + 2 * m_results->frameWidth() + rows_width + scroll_bar + margins.right();
  const QHeaderView* columns = m_results->horizontalHeader();
  const QScreen* shown_on = screen();
  const QSize available = shown_on ? shown_on->availableGeometry().size() : QSize();
  // A screen too narrow for them all shortens the description (the block's
  // short name) rather than hiding columns behind a scroll bar.
  if (shown_on && around + columns->length() > available.width()) {
    // With 60 pixels around, 800 of columns and a screen 800 wide, 60 are over and the description
    // shrinks from 400 to 340.
    const int over = around + columns->length() - available.width();
    m_results->setColumnWidth(FIND_COL_BLOCK,
                              std::max(kNameWidth, m_results->columnWidth(FIND_COL_BLOCK) - over));
  }
  // The column length is read again here because the description may just have been shortened; the
  // size hint keeps the rest of the layout from being squeezed.
  QSize size(std::max(around + columns->length(), sizeHint().width()), sizeHint().height());
  if (shown_on) size = size.boundedTo(available);
  // The minimum size is applied last and so wins over the screen limit.
  resize(size.expandedTo(minimumSizeHint()));
}

void CQFrame_Logic_GUI_Find::show_cleared() {
  // Sized once, before its first showing; after that it keeps the size the
  // user gives it.
  if (!m_sized) {
    size_to_columns();
    m_sized = true;
  }
  show();
  clear_results();
}

void CQFrame_Logic_GUI_Find::clear_results() {
  m_results->setNumRows(0);
  m_result_controls.clear();
}

// Rows must be filled in ascending order without gaps, since the block is pushed to the end of
// m_result_controls whatever row is given. For a lock the pin is only written to its hidden
// column, never used as an index.
void CQFrame_Logic_GUI_Find::add_result(CQFrame_Logic_GUI_Control* block, int kind, int row,
                                        int page, int pin) {
  const _logic_gui_control& rec = block->m_control;
  const _eib_unit& unit = kind == TREE_KIND_INPUT    ? rec.EibUnitIn[pin]
                          : kind == TREE_KIND_OUTPUT ? rec.EibUnitOut[pin]
                                                     : rec.EibUnitSperre;
  const double value = kind == TREE_KIND_INPUT    ? rec.InputValue[pin]
                       : kind == TREE_KIND_OUTPUT ? rec.OutputValue[pin]
                                                  : rec.LockValue;
  const QString typ = kind == TREE_KIND_INPUT    ? tr("Eingang")
                      : kind == TREE_KIND_OUTPUT ? tr("Ausgang")
                                                 : tr("Sperre");
  m_results->setCellText(row, FIND_COL_PAGE, QString::number(page));
  m_results->setCellText(row, FIND_COL_PAGE_NAME, m_gui->page_name(page));
  m_results->setCellText(row, FIND_COL_PIN, QString::number(pin));
  m_results->setCellText(row, FIND_COL_TYP, typ);
  m_results->setCellText(row, FIND_COL_VALUE, QString::asprintf("%.1f", value));
  m_results->setCellText(row, FIND_COL_NAME, QString::fromLatin1(unit.Name));
  m_results->setCellText(row, FIND_COL_BLOCK, QString::fromLatin1(rec.Name));
  m_result_controls.push_back(block);
}

// The text takes the same path through Latin-1 and lower case as the names, so "LAMP" finds
// "Deckenlampe". An empty text is contained in every name and therefore lists every bound pin.
void CQFrame_Logic_GUI_Find::slot_button_find(QString text) {
  const QString needle = QString::fromLatin1(text.toLower().toLatin1());
  // The block list is not taken to be sorted by page, so it is walked once per page to group the
  // rows. A block whose Page lies outside 0 to m_page_count - 1 gets no row.
  for (int page = 0; page < m_gui->m_page_count; ++page) {
    for (const auto& block : m_gui->controls()) {
      const _logic_gui_control& rec = block->m_control;
      if (rec.Page != page) continue;
      const auto look = [&](const _eib_unit& unit, int kind, int pin) {
        const QString name = QString::fromLatin1(unit.Name).toLower();
        // Unbound pins have an empty name and are skipped even when all are listed.
        if (name.isEmpty() || !name.contains(needle)) return;
        // The old row count is the index of the row about to be added.
        const int row = m_results->numRows();
        m_results->setNumRows(row + 1);
        add_result(block.get(), kind, row, page, pin);
      };
      for (int pin = 0; pin < LOGIC_SLOT_COUNT; ++pin)
        look(rec.EibUnitIn[pin], TREE_KIND_INPUT, pin);
      for (int pin = 0; pin < LOGIC_SLOT_COUNT; ++pin)
        look(rec.EibUnitOut[pin], TREE_KIND_OUTPUT, pin);
      look(rec.EibUnitSperre, TREE_KIND_LOCK, 0);
    }
  }
}

void CQFrame_Logic_GUI_Find::slot_button_find_name() {
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = m_search_text;
  keyboard.m_label->setText(tr("Bitte einen Namen eingeben\n(kein Text = alle auflisten)"));
  // Cancelling leaves the earlier results and window title in place.
  if (keyboard.exec() != 1) return;
  clear_results();
  setWindowTitle(keyboard.m_text);
  slot_button_find(keyboard.m_text);
}

void CQFrame_Logic_GUI_Find::slot_button_find_eib() {
  m_gui->m_select_eib_unit->m_eib_unit_table->set_select_mode(true);
  if (m_gui->m_select_eib_unit->exec_dialog() == 0) return;
  // The chosen name is searched as a part, not as a whole: "Licht" also lists "Licht Flur".
  const QString name = m_gui->m_select_eib_unit->m_eib_unit_name;
  clear_results();
  setWindowTitle(name);
  slot_button_find(name);
}

void CQFrame_Logic_GUI_Find::slot_tab_eib_unit_doubleClicked(int row, int, int, const QPoint&) {
  if (row < 0 || row >= m_results->numRows()) return;
  // The page number stored at search time serves directly as the tab index.
  m_gui->m_tab_widget->setCurrentIndex(m_results->text(row, FIND_COL_PAGE).toInt());
  if (row >= static_cast<int>(m_result_controls.size())) return;
  CQFrame_Logic_GUI_Control* block = m_result_controls[row];
  // Without a scroll area for the page the view is not moved, but the block is still selected.
  if (QScrollArea* area = m_gui->scroll_area(block->m_control.Page)) {
    area->ensureVisible(block->m_control.X, block->m_control.Y, LOGIC_SCROLL_MARGIN,
                        LOGIC_SCROLL_MARGIN);
  }
  // This is the slot that a block's own signal_selected is connected to.
  m_gui->slot_control_selected(block, true);
}
