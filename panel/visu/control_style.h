// Style sheets of the page controls, built from the colours and the font of
// a control's record: one sheet for the on state and one for the off state,
// each a run of rules for the widget types controls are made of.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

#include "eib_control.h"

// A record colour 0x00RRGGBB as an opaque colour (the top byte is ignored).
QColor RecordColor(uint32_t rgb);
// "rgb(r, g, b)".
QString StyleColorText(const QColor& color);
// The text a sheet needs after "font-weight:" so that the toolkit draws
// the weight of a record or font (0 to 99, 50 normal, 75 bold): "normal",
// "bold", else the number the toolkit reads back as that weight.
QString StyleSheetWeightText(int weight);
// "font-family: "<name>"; font-size: <size>pt; font-weight: <weight text>; "
// with the weight of a record or font (StyleSheetWeightText).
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

// The rules of the off sheet that can reach a number field (a spin box and
// the line edit inside it), in the off sheet's order: the other rules name
// widget types the field is not made of, so the field looks the same with
// a fraction of the sheet to parse.
QString BuildNumberFieldStyleSheet(const _eib_control& control);

// The on sheet's push-button rules for the buttons whose property `property`
// is 1 ("QPushButton[property=\"1\"] { ... }" and its pressed rule). Put
// after the off sheet on a control, they give those buttons what the on
// sheet on each button gave them: the attribute outweighs the off sheet's
// plain QPushButton rules, and the rules name only what the on sheet set
// for a push button.
QString BuildMarkedPushButtonRules(const _eib_control& control, const char* property);

// True for the control types that keep their sheets empty (property
// EMPTY_SHEETS of their rows, eib_control_types.h).
bool ControlKeepsEmptySheets(int typ);

// The neutral sheet every control puts on itself: white background, black
// text, Arial 8.
QString NeutralStyleSheet();

// A rule that draws the tooltips a sheet reaches in the toolkit's tooltip
// colours, framed: a sheet that makes its widgets' background transparent
// would otherwise leave a tooltip a black box.
QString ReadableToolTipRule();

// The font a sheet's StyleFontText(family, size, weight) gives a widget it
// reaches: the family also as its whole family list (the fallback of a
// painter font whose family is not installed), the size in points and the
// weight.
QFont StyleSheetFont(const QString& family, int size, int weight);
// The font of the record's sheets (Font_Name, Font_Size, Font_Weight).
QFont RecordSheetFont(const _eib_control& control);

// The font the neutral sheet gives the widget it is on: family "Arial"
// (also as its whole family list, the fallback of a painter font whose
// family is not installed), 8 points, weight 0.
QFont NeutralSheetFont();

// True for the control types whose classes keep the neutral sheet as their
// own and draw themselves from their record alone (property SHEET_WAITS of
// their rows, eib_control_types.h): on them the sheet shows only through the widget font their
// painters start from, on child widgets and on tooltips. A run-mode control
// of these types without child widgets takes only that font and puts the
// sheet on when a child widget is added or a tooltip is about to show, so
// that thousands of plain controls do not each hold a parsed sheet.
bool ControlNeutralSheetCanWait(int typ);
