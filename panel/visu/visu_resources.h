// The built-in control pictures: a fixed set of 71 names that page files
// store exactly (mixed letter case, ".png" and ".PNG"), drawn by the panel
// itself at run time. A control looks a picture name up here first and
// then in the configuration's "controls/" folder.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

// The 71 names in the order the editor's picture lists show them.
const QStringList& BuiltinControlPictureNames();
// The picture of a built-in name (exact name); null for any other name.
QPixmap BuiltinControlPicture(const QString& name);
