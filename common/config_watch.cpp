// The table of watched configuration files and change detection.
#include "config_watch.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "ini_file.h"

namespace {
// The table is built at compile time, so it is ready before any constructor of a static object can
// ask for a name.
constexpr auto kWatchedFiles = WatchedFileNames(kSettingsFileRows);
}  // namespace

const char* const* const g_watched_file_names = kWatchedFiles.data();

int FindWatchedFile(const char* name) {
  if (name == nullptr) return -1;
  // The bound leaves out the nullptr end entry, which strcmp must not get.
  for (int i = 0; i < WATCHED_FILE_COUNT; ++i) {
    if (strcmp(g_watched_file_names[i], name) == 0) return i;
  }
  return -1;
}

namespace {

// Modification time (nanoseconds) and size of path; false when stat fails.
bool StatFile(const std::string& path, _watched_file& state) {
  struct stat st;
  // A failed stat leaves state untouched. The name is not set here, so callers fill it in before
  // they store the record.
  if (stat(path.c_str(), &st) != 0) return false;
  state.mtime_sec = st.st_mtim.tv_sec;
  state.mtime_nsec = st.st_mtim.tv_nsec;
  state.size = st.st_size;
  return true;
}

bool SameState(const _watched_file& a, const _watched_file& b) {
  return a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec && a.size == b.size;
}

}  // namespace

CWatchedFiles::CWatchedFiles() {
  for (int i = 0; i < WATCHED_FILE_COUNT; ++i) m_files[i].name = g_watched_file_names[i];
}

void CWatchedFiles::Snapshot(const std::string& dir) {
  for (_watched_file& file : m_files) {
    _watched_file now;
    // The look goes into a temporary, so a failed stat leaves the remembered entry as it was.
    if (StatFile(dir + file.name, now)) {
      now.name = file.name;
      file = now;
    }
  }
}

bool CWatchedFiles::Changed(const std::string& dir, const char* name, bool update) {
  const int i = FindWatchedFile(name);
  if (i < 0) return false;
  _watched_file now;
  if (!StatFile(dir + name, now)) return false;
  now.name = m_files[i].name;
  // Without update the old state stays remembered, so the same change is reported again at the
  // next call.
  if (SameState(now, m_files[i])) return false;
  if (update) m_files[i] = now;
  return true;
}

bool CConfig::FileChanged(const char* name, bool update) {
  if (BaseDir[0] == '\0' || PathConfig[0] == '\0') return false;
  // A null name asks for a snapshot of all files, the new baseline for later calls; it reports no
  // change itself.
  if (name == nullptr) {
    m_watched.Snapshot(GetConfigDir());
    return false;
  }
  return m_watched.Changed(GetConfigDir(), name, update);
}

bool HoldsConfiguration(const std::string& folder) {
  for (int i = 0; i < WATCHED_FILE_COUNT; ++i) {
    const char* name = g_watched_file_names[i];
    if (strstr(name, ".log") == nullptr && FileExists(folder + name)) return true;
  }
  // The prefix also finds pages from 32 up, which the name table does not hold.
  static const char kPagePrefix[] = "quarzel_dlg_";
  std::vector<std::string> names;
  ListDirectory(folder, names);
  for (const std::string& n : names)
    if (n.compare(0, strlen(kPagePrefix), kPagePrefix) == 0) return true;
  return false;
}
