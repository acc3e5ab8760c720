// Folders below the configuration that the panel writes into (page
// backgrounds and control pictures in "bg_dlg/", "controls/", previews,
// received files) may be missing, above all on a configuration as shipped:
// a writer makes the folder of its file first.
#pragma once

#include <QString>

// Creates the folder of the file path (a path ending in "/" names the folder
// itself), with every missing folder above it; true when the folder is
// there afterwards.
bool MakeFolderOf(const QString& file_path);
