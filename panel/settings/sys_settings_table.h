// Helpers of the settings pages' tables (QTableWidget) and menus.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QTableWidget;
class QWidget;

// A table of a page: its column headers, a small margin, never sorted, and
// the page's own context menu (customContextMenuRequested).
QTableWidget* NewMenuTable(QWidget* page, int rows, int columns, const QStringList& headers);

// The text of a cell; empty for a cell without an item.
QString CellText(const QTableWidget* table, int row, int column);
// Sets a cell's text, keeping the item (and its flags) when there is one.
void SetCellText(QTableWidget* table, int row, int column, const QString& text);
// Clears or sets the editable flag of every item of a column.
void SetColumnEditable(QTableWidget* table, int column, bool editable);
// Columns and rows sized to their contents.
void ResizeToContents(QTableWidget* table);
// Sets the text of column in the current item's row and resizes the table;
// false (nothing changed) when the table has no current item.
bool SetCurrentRowText(QTableWidget* table, int column, const QString& text);

// Whether a number cell's value (as typed: text, read as value) lies
// within lo and hi, the numbers the daemon can use there. Else the save
// is refused: the cell is made current and the installer told "Zeile
// <row + 1>, Spalte "<header>": <text> liegt nicht zwischen <lo> und <hi>"
// (the bounds in base).
bool CellInRange(QTableWidget* table, int row, int column, int64_t value, int64_t lo, int64_t hi,
                 int base = 10);

class QMenu;
// Runs a menu modally at the mouse cursor; the chosen entry's data, -1 when
// none was chosen.
int RunMenuAtCursor(QMenu* menu);
