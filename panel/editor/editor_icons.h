// The page editor's icons, drawn by the panel itself from their names
// (the names of the editor's buttons, list entries and tree rows, such as
// "undo.png" or "icon_same_width.png"). An unknown name gives a plain
// framed tile.
#pragma once

#include <QIcon>

QIcon EditorIcon(const char* name);
