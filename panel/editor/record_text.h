// How the page editor writes texts and typed numbers into a control's
// record (_eib_control). GUI thread only.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Stores the Latin-1 text into the field (size bytes) when it has at most
// min(size, limit) - 1 characters: the field keeps its terminator, and a
// limit below the field's width is what the page file keeps of it. A
// longer text is not taken (PutLatin1Field): the field stays as it was,
// and a watch (CTextFitWatch) or, without one, the installer is told.
// Returns whether the text was taken.
bool PutText(char* field, size_t size, const QString& text, size_t limit = SIZE_MAX);

// A number typed as text ("Faktor", "Offset"): "." as decimal point in any
// locale, a German decimal comma read as the point ("3,5" is 3.5). Blanks
// around the number are allowed; anything else that is not wholly a finite
// number ("2.5x", "1,2,3", "nan", an empty text) gives 0.
double ParseNumberText(const QString& text);

// The number mask "Darstellung" (Caption_Mask) is taken only when it is
// empty or, as far as the record keeps it, in the safe form the control
// base formats with (value_format.h).
bool AcceptMask(const QString& text);
