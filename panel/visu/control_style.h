// Style sheets of the page controls, built from the colours and the font of
// a control's record: one sheet for the on state and one for the off state,
// each a run of rules for the widget types controls are made of.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

#include "eib_control.h"

// A record colour 0x00RRGGBB as an opaque colour (the top byte is ignored).
QColor RecordColor(uint32_t rgb);
// "rgb(r, g, b)".
QString StyleColorText(const QColor& color);
// "font-family: "<name>"; font-size: <size>pt; font-weight: <weight>; ".
QString StyleFontText(const QString& family, int size, int weight);
// The highlight colour of a background: lighter by 160, or darker by 110
// for exactly white.
QColor StyleHighlight(uint32_t background);

struct _control_style_sheets {
  QString on;
  QString off;
};
// Both sheets of a record.
_control_style_sheets BuildControlStyleSheets(const _eib_control& control);

// True for the control types that keep their sheets empty (0, 1, 5, 22, 29,
// 30, 31, 33).
bool ControlKeepsEmptySheets(int typ);

// The neutral sheet every control puts on itself: white background, black
// text, Arial 8.
QString NeutralStyleSheet();
