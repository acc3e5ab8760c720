// The configuration files the daemon watches for changes, and the state
// remembered per file. CConfig::FileChanged compares a file's modification
// time (with sub-second resolution) and size with the remembered ones.
#pragma once

#include <cstdint>
#include <string>

// Number of watched files: 34 configuration files, the telegram log and the
// page files of pages 0 to 31.
constexpr int WATCHED_FILE_COUNT = 67;

// Names of the watched files relative to the configuration directory, in
// table order, followed by a nullptr end entry.
extern const char* const g_watched_file_names[WATCHED_FILE_COUNT + 1];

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
