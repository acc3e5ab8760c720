/*
 * Turns a directory named on the command line into a value for PathConfig: it must exist, an
 * absolute path is cut down to its part below the working directory, and the length is checked
 * last, with the closing slash counted.
 */
#include "config_argument.h"

#include <sys/stat.h>

#include <cstdlib>

#include "config.h"
#include "ini_file.h"

std::string ConfigDirArgument(const std::string& dir, std::string& why) {
  why.clear();
  struct stat st {};
  // A file of that name is no configuration directory.
  if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  std::string relative = dir;
  if (relative[0] == '/') {
    const std::string base = GetCurrentDir();
    // The prefix test below compares plain text, so symbolic links and ".." must be resolved
    // first.
    char* real = realpath(dir.c_str(), nullptr);
    std::string resolved = real != nullptr ? real : "";
    free(real);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    if (base.empty() || resolved.compare(0, base.size(), base) != 0) {
      why = "not below the working directory " + base;
      return std::string();
    }
    // With base "/srv/q/", "/srv/q/conf/" becomes "conf/"; the working directory itself becomes
    // "./", since an empty result means refusal.
    relative = resolved.size() == base.size() ? "./" : resolved.substr(base.size());
  }
  if (relative.back() != '/') relative += '/';
  // The terminating null needs a place too, so 254 characters is the longest that passes.
  if (relative.size() >= static_cast<size_t>(CONFIG_PATH_SIZE)) {
    why = "name too long";
    return std::string();
  }
  return relative;
}
