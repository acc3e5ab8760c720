// Points a configuration at a test's own directory, as the panel does at
// start with its working directory: BaseDir is the directory and "/",
// PathConfig the configuration subdirectory in it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "config.h"

namespace test_support {

// False (nothing changed) when either path does not fit.
inline bool UseConfigDir(CConfig& config, const QString& dir,
                         const char* path_config = "config_default/") {
  const QByteArray base = QFile::encodeName(dir) + "/";
  if (base.size() >= static_cast<int>(sizeof(config.BaseDir))) return false;
  if (!config.SetPathConfig(path_config)) return false;
  CopyText(config.BaseDir, sizeof(config.BaseDir), base.constData());
  return true;
}

}  // namespace test_support
