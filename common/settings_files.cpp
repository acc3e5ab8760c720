// The orders and lists derived from the configuration file table.
#include "settings_files.h"

#include <algorithm>
#include <cstring>

// Compares names exactly, including case. SETTINGS_FILE_COUNT stands for a null or unknown name
// and is no valid row index, so callers must test for it.
SettingsFileId FindSettingsFile(const char* name) {
  if (name == nullptr) return SETTINGS_FILE_COUNT;
  for (const SettingsFileRow& row : kSettingsFileRows) {
    if (strcmp(row.name, name) == 0) return row.id;
  }
  return SETTINGS_FILE_COUNT;
}

std::vector<SettingsFileId> SettingsFileOrder(const SettingsFileRow* rows, size_t count,
                                              int SettingsFileRanks::*rank) {
  std::vector<SettingsFileId> ids;
  for (size_t i = 0; i < count; ++i) {
    // Rank 0 leaves a file out. The row index serves as the id, so row i must describe id i.
    if (rows[i].ranks.*rank != 0) ids.push_back(static_cast<SettingsFileId>(i));
  }
  // Ranks 3, 0, 1 in rows 0, 1, 2 give the ids 2, 0. Equal ranks keep their table order.
  std::stable_sort(ids.begin(), ids.end(), [&](SettingsFileId a, SettingsFileId b) {
    return rows[a].ranks.*rank < rows[b].ranks.*rank;
  });
  return ids;
}

std::vector<SettingsFileId> SettingsFileOrder(int SettingsFileRanks::*rank) {
  return SettingsFileOrder(kSettingsFileRows, SETTINGS_FILE_COUNT, rank);
}

// The pointers refer to the names in the rows, not to copies.
std::vector<const char*> SettingsFileNames(const SettingsFileRow* rows,
                                           const std::vector<SettingsFileId>& ids) {
  std::vector<const char*> names;
  for (SettingsFileId id : ids) names.push_back(rows[id].name);
  return names;
}

std::vector<SettingsFileId> PanelReloadFiles(const SettingsFileRow* rows, size_t count) {
  std::vector<SettingsFileId> ids;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].panel_reload != PanelReload::No) ids.push_back(static_cast<SettingsFileId>(i));
  }
  return ids;
}
