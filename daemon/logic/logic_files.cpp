/*
 * Builds paths for files named after blocks and keeps counter totals in a shared ini file. The
 * directory is one process-wide string under its own mutex, handed out as a copy, so it has to be
 * set before paths are built or totals read.
 */
#include "logic_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ini_file.h"

namespace {

std::mutex g_dir_lock;
std::string g_dir;

constexpr const char* kActual = "Actual";

}  // namespace

void SetLogicFileDir(const std::string& dir) {
  std::lock_guard<std::mutex> guard(g_dir_lock);
  g_dir = dir;
}

std::string GetLogicFileDir() {
  std::lock_guard<std::mutex> guard(g_dir_lock);
  return g_dir;
}

bool logic_block_file_name_ok(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // A bare name: no separator, no control character, not "." or "..";
  // dots elsewhere, blanks and umlauts are part of the name.
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  // The cast matters for umlauts: as a signed char their bytes are negative and would fall below
  // 0x20, so the name would be refused.
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool logic_block_file_path(const char* name, std::string& path) {
  path.clear();
  if (!logic_block_file_name_ok(name)) return false;
  path = GetLogicFileDir() + name;
  return true;
}

void logic_default_block_name(_logic_gui_control& rec) {
  // A given name is kept; a nameless block with page 2 and ID 7 becomes "page_2_id_7".
  if (rec.Name[0] != '\0') return;
  snprintf(rec.Name, sizeof(rec.Name), "page_%d_id_%d", static_cast<int>(rec.Page),
           static_cast<int>(rec.ID));
}

double logic_counter_load_actual(const char* name) {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_COUNTER_FILE_NAME);
  const double v = ini.GetDouble(kActual, name, 0.0);
  // A stored nan or inf restarts at 0, since adding to it would never give a finite total again.
  return std::isfinite(v) ? v : 0.0;
}

void logic_counter_save_actual(const char* name, double value) {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_COUNTER_FILE_NAME);
  ini.PutDouble(kActual, name, value);
  // The ini object rewrites the whole file (atomically) when it goes.
}
