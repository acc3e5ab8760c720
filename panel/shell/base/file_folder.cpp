/*
 * Creates the folders, then judges success by the folder's presence on disk.
 */
#include "file_folder.h"

#include <QFile>
#include <QFileInfo>

#include "ini_file.h"

bool MakeFolderOf(const QString& file_path) {
  CreateDirectories(QFile::encodeName(file_path).toStdString(), true);
  return QFileInfo(QFileInfo(file_path).absolutePath()).isDir();
}
