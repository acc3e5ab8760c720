/*
 * Small helpers around QTableWidget and QMenu for the settings pages. They bridge the case that a
 * cell has no item: reading gives an empty text, writing creates the item.
 */
#include "sys_settings_table.h"

#include <QCursor>
#include <QMenu>
#include <QTableWidget>

#include "shell/base/msgbox.h"

QTableWidget* NewMenuTable(QWidget* page, int rows, int columns, const QStringList& headers) {
  auto* table = new QTableWidget(rows, columns, page);
  table->setHorizontalHeaderLabels(headers);
  table->setContentsMargins(2, 2, 2, 2);
  table->setSortingEnabled(false);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  return table;
}

QString CellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

void SetCellText(QTableWidget* table, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = table->item(row, column)) {
    item->setText(text);
  } else {
    table->setItem(row, column, new QTableWidgetItem(text));
  }
}

// The flag belongs to the item, so cells without one are skipped; fill the column first, then set
// it.
void SetColumnEditable(QTableWidget* table, int column, bool editable) {
  for (int row = 0; row < table->rowCount(); ++row) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) continue;
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                            : item->flags() & ~Qt::ItemIsEditable);
  }
}

void ResizeToContents(QTableWidget* table) {
  // Columns go first, because the height of wrapped text depends on the column width.
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
}

bool SetCurrentRowText(QTableWidget* table, int column, const QString& text) {
  // Null also when a cell is current but has no item.
  QTableWidgetItem* current = table->currentItem();
  if (current == nullptr) return false;
  SetCellText(table, current->row(), column, text);
  ResizeToContents(table);
  return true;
}

// Both bounds are allowed. With 0 to 255, the value 256 in row index 2 is reported for "Zeile 3";
// in base 16 the upper bound reads "ff", while the cell's text appears as typed.
bool CellInRange(QTableWidget* table, int row, int column, int64_t value, int64_t lo, int64_t hi,
                 int base) {
  if (value >= lo && value <= hi) return true;
  table->setCurrentCell(row, column);
  const QTableWidgetItem* header = table->horizontalHeaderItem(column);
  ShowInfoBox(
      QObject::tr("Zeile %1, Spalte \"%2\": %3 liegt nicht zwischen %4 und %5")
          .arg(row + 1)
          .arg(header ? header->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString(),
               CellText(table, row, column).trimmed(), QString::number(lo, base),
               QString::number(hi, base)),
      60);
  return false;
}

int RunMenuAtCursor(QMenu* menu) {
  QAction* chosen = menu->exec(QCursor::pos());
  // An entry without data gives 0, so ids should be set on every entry.
  return chosen ? chosen->data().toInt() : -1;
}
