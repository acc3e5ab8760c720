#include "sys_settings_table.h"

#include <QCursor>
#include <QMenu>
#include <QTableWidget>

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

void SetColumnEditable(QTableWidget* table, int column, bool editable) {
  for (int row = 0; row < table->rowCount(); ++row) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) continue;
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                            : item->flags() & ~Qt::ItemIsEditable);
  }
}

void ResizeToContents(QTableWidget* table) {
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
}

bool SetCurrentRowText(QTableWidget* table, int column, const QString& text) {
  QTableWidgetItem* current = table->currentItem();
  if (current == nullptr) return false;
  SetCellText(table, current->row(), column, text);
  ResizeToContents(table);
  return true;
}

int RunMenuAtCursor(QMenu* menu) {
  QAction* chosen = menu->exec(QCursor::pos());
  return chosen ? chosen->data().toInt() : -1;
}
