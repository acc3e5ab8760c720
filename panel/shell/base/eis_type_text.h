// The EIS type texts the panel shows: the data-point book's "EIS Typ" cells
// and "EIS Typen" menu, the bus monitor's type box and the data-point
// tooltips of the logic blocks and panels.
#pragma once

#include <QString>

#include "eis_codec.h"

// Highest EIS type a cell or the menu names.
constexpr int EIS_TYPE_MAX = EIS_TYPE_COUNT - 1;

// The "EIS Typ" cell text of a type 0 .. 15 ("05 - 2 Byte float
// (Heizung)"), its description in the panel's language (taken from the
// translated type text); empty for any other type.
QString EisCellText(int type);
// "Typ 5 - 2 Byte float (Heizung)" for a type 0 .. 15, untranslated; empty
// for any other type.
const char* EisTypeText(int type);
// The same text in the panel's language ("Type 5 - 2 byte float
// (heating)" in English); empty for any other type.
QString EisTypeLabel(int type);
// The menu text of a type 1 .. 15 ("Typ 5 - 2 Byte float (Heizung)"),
// untranslated; empty for any other type.
const char* EisMenuText(int type);
// The type number in the first two characters of a cell text; 0 when they
// are no number from 0 to 15.
int EisTypeOfCellText(const QString& text);
