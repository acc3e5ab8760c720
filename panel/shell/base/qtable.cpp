/*
 * Fills, colours, sizes and sorts the cells of a table widget and turns its click signals into
 * ones that carry the mouse button and position. The alignment and colour setters know three
 * cases: an own item is changed in place, an item of another class gets the change through its
 * standard calls, and an empty cell gets a new own item, which the table then owns. The mouse
 * handlers store button and position before the base class runs, because the signals it emits are
 * forwarded with those stored values. A header click sorts through the virtual sortColumn, so a
 * derived table can sort in its own way.
 */
#include "qtable.h"

#include <QBrush>
#include <algorithm>
#include <functional>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>

namespace {
// Text width: left-aligned, word-wrapped in a 200 x 200 box.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::TextWordWrap;
constexpr int kDefaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;
}  // namespace

CQTable_AlignTableItem::CQTable_AlignTableItem(const QString& text, int alignment,
                                               const QColor& color, bool use_color)
    : QTableWidgetItem(text), m_use_color(use_color), m_alignment(alignment), m_color(color) {}

// Carries over text, alignment and colour only; a font, flags or data of other roles set on the
// item are not copied.
QTableWidgetItem* CQTable_AlignTableItem::clone() const {
  return new CQTable_AlignTableItem(text(), m_alignment, m_color, m_use_color);
}

QVariant CQTable_AlignTableItem::data(int role) const {
  if (role == Qt::TextAlignmentRole) return m_alignment;
  if (role == Qt::BackgroundRole) {
    // An invalid value means "no background of its own", so the view paints its usual one.
    return m_use_color ? QVariant(QBrush(m_color)) : QVariant();
  }
  return QTableWidgetItem::data(role);
}

// The members change before the base call, because that call notifies the view, which asks data()
// again and must get the new values. An invalid background value switches the cell's own colour
// off.
void CQTable_AlignTableItem::setData(int role, const QVariant& value) {
  if (role == Qt::TextAlignmentRole) {
    m_alignment = value.toInt();
  } else if (role == Qt::BackgroundRole) {
    m_color = value.value<QBrush>().color();
    m_use_color = value.isValid();
  }
  QTableWidgetItem::setData(role, value);
}

CQTable::CQTable(int rows, int columns, QWidget* parent, const char* name)
    : QTableWidget(rows, columns, parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  // A click on a row label does nothing.
  verticalHeader()->setSectionsClickable(false);
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { emit currentChanged(row, column); });
  connect(this, &QTableWidget::cellClicked, this,
          [this](int row, int column) { emit clicked(row, column, m_last_button, m_last_pos); });
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    emit doubleClicked(row, column, m_last_button, m_last_pos);
  });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CQTable::slot_header_clicked);
}

void CQTable::setColumnLabel(int column, const QString& text) {
  if (QTableWidgetItem* item = horizontalHeaderItem(column)) {
    item->setText(text);
  } else {
    setHorizontalHeaderItem(column, new QTableWidgetItem(text));
  }
}

void CQTable::setRowLabel(int row, const QString& text, bool adjustHeight) {
  if (adjustHeight) {
    // The font the table shows: a page's style sheet sets it at the first
    // polish, which may come after the rows are first filled.
    ensurePolished();
    const int h = fontMetrics().height();
    // One and a half text heights in whole pixels: a font height of 17 gives 17 + 8 = 25.
    setRowHeight(row, h + h / 2);
  }
  if (QTableWidgetItem* item = verticalHeaderItem(row)) {
    item->setText(text);
  } else {
    setVerticalHeaderItem(row, new QTableWidgetItem(text));
  }
}

void CQTable::setCellTextAlign(int row, int column, const QString& text, int alignment) {
  if (auto* cell = dynamic_cast<CQTable_AlignTableItem*>(item(row, column))) {
    // Each setter notifies the view of a change, which repaints the cell;
    // the alignment goes through setData so that a new alignment with the
    // same text is noticed as well.
    cell->setText(text);
    if (cell->m_alignment != alignment) cell->setData(Qt::TextAlignmentRole, alignment);
    return;
  }
  // An item of another class stays in place and keeps its other data; replacing it would delete it
  // under whoever holds a pointer to it.
  if (QTableWidgetItem* other = item(row, column)) {
    other->setText(text);
    other->setTextAlignment(alignment);
    return;
  }
  setItem(row, column, new CQTable_AlignTableItem(text, alignment, QColor(), false));
}

// Replaces the whole alignment of the cell: one that was centred, vertically too, is plain
// AlignLeft afterwards.
void CQTable::setCellText(int row, int column, const QString& text) {
  setCellTextAlign(row, column, text, Qt::AlignLeft);
}

void CQTable::setCellColor(int row, int column, const QColor& color) {
  if (auto* cell = dynamic_cast<CQTable_AlignTableItem*>(item(row, column))) {
    // A page that fills its table again with the same colours causes no repaint here.
    if (cell->m_color == color) return;
    cell->setData(Qt::BackgroundRole, QBrush(color));
    return;
  }
  if (QTableWidgetItem* other = item(row, column)) {
    other->setBackground(QBrush(color));
    return;
  }
  setItem(row, column, new CQTable_AlignTableItem(QString(), kDefaultAlignment, color, true));
}

// Cells without an item get an empty one to carry the colour, so the row has an item in every
// column afterwards.
void CQTable::setRowColor(int row, const QColor& color) {
  for (int column = 0; column < columnCount(); ++column) setCellColor(row, column, color);
}

// An own cell that never got a colour gives an invalid QColor, as does another item without a
// brush. Only a place without an item answers with the palette's colour, so callers should check
// isValid().
QColor CQTable::cellColor(int row, int column) const {
  if (QTableWidgetItem* cell = item(row, column)) {
    if (auto* own = dynamic_cast<CQTable_AlignTableItem*>(cell)) return own->m_color;
    return cell->background().style() == Qt::NoBrush ? QColor() : cell->background().color();
  }
  return palette().brush(QPalette::Current, backgroundRole()).color();
}

// Text with spaces wraps at 200 pixels and counts with its widest line; a single longer word
// cannot wrap and may give more than 200.
int CQTable::textWidth(const QString& text) const {
  return fontMetrics().boundingRect(QRect(0, 0, 200, 200), kWrapFlags, text).width();
}

// Asked through the model and not the header item, so a column without a label gives the number
// the header shows: column 2 gives "3".
QString CQTable::headerText(int column) const {
  return model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The 10 pixels of padding go on the texts, not on the minimum: with a minimum of 60, a header of
// 45 and a widest cell of 52, the width is max(60, 55, 62) = 62.
void CQTable::adjustColumnWidth(int column, int minimumWidth) {
  int width = minimumWidth;
  width = qMax(width, textWidth(headerText(column)) + 10);
  for (int row = 0; row < rowCount(); ++row) width = qMax(width, textWidth(text(row, column)) + 10);
  setColumnWidth(column, width);
}

// Here the floor of 40 gets the padding too, so no column ends up narrower than 50. All rows get
// one height, font height plus 5, which replaces a height set by setRowLabel. Sizes are set only
// where they differ, which spares the table needless layout work.
void CQTable::adjustColumns() {
  const int row_height = qMax(1, fontMetrics().height() + 5);
  for (int column = 0; column < columnCount(); ++column) {
    int width = qMax(40, textWidth(headerText(column)) + 10);
    for (int row = 0; row < rowCount(); ++row) {
      width = qMax(width, textWidth(text(row, column)) + 10);
      if (rowHeight(row) != row_height) setRowHeight(row, row_height);
    }
    if (columnWidth(column) != width) setColumnWidth(column, width);
  }
}

void CQTable::sortColumn(int column, bool ascending, bool) {
  // The table's own sort moves whole rows (items with their colours and
  // alignments); rows without an item in the column go last.
  sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString CQTable::text(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

void CQTable::setText(int row, int column, const QString& text) {
  if (QTableWidgetItem* cell = item(row, column)) {
    cell->setText(text);
  } else {
    setItem(row, column, new CQTable_AlignTableItem(text, kDefaultAlignment, QColor(), false));
  }
}

// takeItem hands the item over to the caller, so it must be deleted here; for an empty cell it
// gives null, and deleting null does nothing.
void CQTable::clearCell(int row, int column) { delete takeItem(row, column); }

// Each new row goes in at the same index and pushes the earlier ones down; a count of 0 or less
// inserts nothing.
void CQTable::insertRows(int row, int count) {
  for (int i = 0; i < count; ++i) insertRow(row);
}

// Removes from the bottom up, so that the numbers still to come stay valid: for 1 and 3, row 3
// goes first and row 1 has not moved. Each row must be listed once, since a repeated number would
// hit the row that moved up.
void CQTable::removeRows(const QList<int>& rows) {
  QList<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end(), std::greater<int>());
  for (int row : sorted) removeRow(row);
}

// Stops only editing by the user; the setters of this class still change the cells.
void CQTable::setReadOnly(bool read_only) {
  m_read_only = read_only;
  setEditTriggers(read_only ? QAbstractItemView::NoEditTriggers
                            : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
}

void CQTable::ensureCellVisible(int row, int column) { scrollTo(model()->index(row, column)); }

// Qt's own sortingEnabled stays untouched: with it on, rows would move while a page is still
// filling them. Here rows move only on a header click or a call of sortColumn.
void CQTable::setSorting(bool on) {
  m_sorting = on;
  horizontalHeader()->setSortIndicatorShown(on);
}

void CQTable::slot_header_clicked(int column) {
  if (!m_sorting) return;
  // A new column starts ascending, the same one flips: clicks on 2, 2, 0, 2 sort ascending,
  // descending, ascending, ascending. The start value -1 matches no column, so the first click is
  // ascending.
  m_sort_ascending = column == m_sort_column ? !m_sort_ascending : true;
  m_sort_column = column;
  horizontalHeader()->setSortIndicator(column,
                                       m_sort_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  sortColumn(column, m_sort_ascending, true);
}

// The position is in viewport coordinates, as the event delivers it. Storing it after the base
// call would give the forwarded signals the values of the previous event.
void CQTable::mousePressEvent(QMouseEvent* event) {
  m_last_button = static_cast<int>(event->button());
  m_last_pos = event->pos();
  QTableWidget::mousePressEvent(event);
}

void CQTable::mouseReleaseEvent(QMouseEvent* event) {
  m_last_button = static_cast<int>(event->button());
  m_last_pos = event->pos();
  QTableWidget::mouseReleaseEvent(event);
}

void CQTable::mouseDoubleClickEvent(QMouseEvent* event) {
  m_last_button = static_cast<int>(event->button());
  m_last_pos = event->pos();
  QTableWidget::mouseDoubleClickEvent(event);
}

void CQTable::contextMenuEvent(QContextMenuEvent* event) {
  // The event reaches the table through its viewport: a right click's
  // position, and the current cell's place that the menu key gives, are in
  // the viewport's coordinates, where the rows and columns are counted.
  const QPoint pos = event->pos();
  // rowAt and columnAt give -1 beyond the last row or column, so receivers must check both before
  // they use the cell.
  emit contextMenuRequested(rowAt(pos.y()), columnAt(pos.x()), event->globalPos());
  event->accept();
}
