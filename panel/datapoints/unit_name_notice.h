// A data-point name is stored as the book's name rule makes it (blanks and
// = - : & \ become "_", umlauts and ß are spelt out). When a name the
// installer typed comes out different, the book tells him the name it will
// store, and why, before it takes it.
#pragma once

#include <QString>

// The notice for a typed name and the name stored for it; empty when both
// are the same.
QString UnitNameNoticeText(const QString& typed, const QString& stored);

// Tells the installer through a notice; nothing when the name stays as
// typed.
void ShowUnitNameNotice(const QString& typed, const QString& stored);
