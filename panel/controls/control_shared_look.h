// Shared looks of control parts that a style sheet draws entirely (the
// slider's groove and handle, the progress bar). Qt parses a style sheet
// once for each widget that carries it and keeps the parse and the rules it
// derives from it for that widget; hundreds of controls with the same
// colours and size would each hold the same parse. Instead one hidden
// widget of the part's kind per look carries the sheet, and the visible
// parts of that look draw, measure and hit-test through a style that hands
// every request to the sheet's style on behalf of the hidden widget. What
// the user sees and how the part follows the mouse is the same as with the
// sheet on each control; a look lives as long as a part uses it.
#pragma once

#include <QString>
#include <memory>

class QStyle;
class QWidget;

class CShared_Look;

// The look of parts made by `make_holder` (a new hidden widget of the
// part's class, whose class name is `kind`) under sheet text `sheet`,
// shared with every part of the same kind and sheet (GUI thread only).
// With `context_sheet` the hidden widget lies in a hidden widget carrying
// that sheet, as a part lies in a control that carries it.
std::shared_ptr<CShared_Look> SharedLook(const char* kind, const QString& sheet,
                                         QWidget* (*make_holder)(),
                                         const QString& context_sheet = QString());

// The style a part of the look takes (owned by the look). A line edit
// inside a part (the field of a spin box) takes it as well and is drawn as
// the hidden widget's own line edit.
QStyle* SharedLookStyle(const CShared_Look& look);

// The hidden widget that carries the sheet: what the sheet made of its
// palette and font (and of its line edit's) is what a part takes over.
const QWidget* SharedLookHolder(const CShared_Look& look);

// Number of looks in use (for tests of the sharing).
int SharedLookCount();

// True when a widget above `widget`, or the application, carries a sheet:
// its rules reach the part only through the part's own ancestors, so the
// control carries its sheet itself.
bool AncestorCarriesSheet(const QWidget* widget);
