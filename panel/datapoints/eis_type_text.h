// The EIS type texts of the data-point book: its "EIS Typ" cells and its
// "EIS Typen" menu.
#pragma once

#include <QString>

// Highest EIS type a cell or the menu names.
constexpr int EIS_TYPE_MAX = 15;

// The "EIS Typ" cell text of a type 0 .. 15 ("05 - 2 Byte float
// (Heizung)"); empty for any other type. Not translated.
QString EisCellText(int type);
// The menu text of a type 1 .. 15 ("Typ 5 - 2 Byte float (Heizung)"),
// untranslated; empty for any other type.
const char* EisMenuText(int type);
// The type number in the first two characters of a cell text; 0 when they
// are no number from 0 to 15.
int EisTypeOfCellText(const QString& text);
