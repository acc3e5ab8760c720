// The configuration files the daemon watches for changes, and the state
// remembered per file. CConfig::FileChanged compares a file's modification
// time (with sub-second resolution) and size with the remembered ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings_files.h"

// The telegram log, watched after the configuration files.
constexpr const char* WATCHED_LOG_FILE = "quarzel.log";
// The page files of pages 0 to 31, watched last.
constexpr int WATCHED_PAGE_FILES = 32;
inline constexpr const char* kWatchedPageFiles[WATCHED_PAGE_FILES] = {
    "quarzel_dlg_0.ini",  "quarzel_dlg_1.ini",  "quarzel_dlg_2.ini",  "quarzel_dlg_3.ini",
    "quarzel_dlg_4.ini",  "quarzel_dlg_5.ini",  "quarzel_dlg_6.ini",  "quarzel_dlg_7.ini",
    "quarzel_dlg_8.ini",  "quarzel_dlg_9.ini",  "quarzel_dlg_10.ini", "quarzel_dlg_11.ini",
    "quarzel_dlg_12.ini", "quarzel_dlg_13.ini", "quarzel_dlg_14.ini", "quarzel_dlg_15.ini",
    "quarzel_dlg_16.ini", "quarzel_dlg_17.ini", "quarzel_dlg_18.ini", "quarzel_dlg_19.ini",
    "quarzel_dlg_20.ini", "quarzel_dlg_21.ini", "quarzel_dlg_22.ini", "quarzel_dlg_23.ini",
    "quarzel_dlg_24.ini", "quarzel_dlg_25.ini", "quarzel_dlg_26.ini", "quarzel_dlg_27.ini",
    "quarzel_dlg_28.ini", "quarzel_dlg_29.ini", "quarzel_dlg_30.ini", "quarzel_dlg_31.ini"};

// The watched files of a table of configuration files: every file of the
// table in table order, the telegram log, the page files, then a nullptr end
// entry.
template <size_t N>
constexpr std::array<const char*, N + 1 + WATCHED_PAGE_FILES + 1> WatchedFileNames(
    const SettingsFileRow (&rows)[N]) {
  std::array<const char*, N + 1 + WATCHED_PAGE_FILES + 1> names{};
  size_t i = 0;
  for (const SettingsFileRow& row : rows) names[i++] = row.name;
  names[i++] = WATCHED_LOG_FILE;
  for (const char* page : kWatchedPageFiles) names[i++] = page;
  names[i] = nullptr;
  return names;
}

// Number of watched files: the configuration files, the telegram log and
// the page files of pages 0 to 31.
constexpr int WATCHED_FILE_COUNT = SETTINGS_FILE_COUNT + 1 + WATCHED_PAGE_FILES;

// Names of the watched files relative to the configuration directory, in
// table order, followed by a nullptr end entry.
extern const char* const* const g_watched_file_names;

// Index of name in the table (exact comparison), -1 when not watched.
int FindWatchedFile(const char* name);

// Whether the folder (a path ending in "/") holds a configuration: one of
// the watched settings files (the telegram log does not count) or a page
// file "quarzel_dlg_*". Both programs take files from the link only into
// such folders.
bool HoldsConfiguration(const std::string& folder);

// What is remembered of one file; all zero until the first look.
struct _watched_file {
  const char* name = nullptr;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  int64_t size = 0;
};

// The remembered state of all watched files of one configuration store.
class CWatchedFiles {
 public:
  CWatchedFiles();

  // Remembers the state of every existing file in dir (ends in "/");
  // entries of missing files keep what they had.
  void Snapshot(const std::string& dir);
  // True when name is watched, exists in dir and its modification time or
  // size differs from the remembered one; with update the new state is
  // remembered at the same time. A missing file is never a change.
  bool Changed(const std::string& dir, const char* name, bool update);

  const _watched_file& Entry(int i) const { return m_files[i]; }

 private:
  _watched_file m_files[WATCHED_FILE_COUNT];
};
