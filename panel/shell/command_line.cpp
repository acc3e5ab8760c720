/*
 * Lays the start options over the settings in memory. ApplyCommandLine first copies the main
 * settings to g_stored_settings, then walks the arguments once from left to right. The helpers
 * check an option's value and report whether it was taken; one accepted option is enough to switch
 * EditMode off at the end.
 */
#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "config.h"
#include "config_argument.h"
#include "ini_file.h"
#include "log.h"
#include "shell/base/shell_globals.h"

namespace {

// "--usernum" value: decimal, reduced to 16 bits like the stored field.
bool ParseUserNumber(const char* text, int& user) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  // The range check sees the reduced value: 65537 becomes 1 and is accepted, 65535 becomes -1 and
  // is refused. Trailing text is not looked at, so "3x" gives 3.
  const int reduced = static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
  if (reduced < 0 || reduced > 7) return false;
  user = reduced;
  return true;
}

bool SetServerAddress(const char* host, CConfig& config) {
  // An address as long as the field is refused too, since the terminating null needs the last
  // place.
  if (std::strlen(host) >= sizeof(config.IpAdressServer)) {
    write_log("--serverip: address too long, ignored\n");
    return false;
  }
  CopyText(config.IpAdressServer, sizeof(config.IpAdressServer), host);
  return true;
}

bool SetConfigDirectory(const char* dir, CConfig& config) {
  std::string why;
  const std::string path = ConfigDirArgument(dir, why);
  if (path.empty()) {
    if (!why.empty()) write_log("--config %s: %s, ignored\n", dir, why.c_str());
    return false;
  }
  return config.SetPathConfig(path.c_str());
}

}  // namespace

PanelOptions ApplyCommandLine(int argc, const char* const* argv, CConfig& config) {
  PanelOptions options;
  // What the file holds, for the pages that show and save it.
  _main_settings& stored = g_stored_settings.main;
  // Must come before the loop, or the pages would show and save values given only for this run.
  stored = config;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool took_effect = false;
    if (std::strcmp(arg, "--testmode") == 0) {
      config.EditMode = 0;
      config.ShowStartDlg = 0;
      options.test_mode = true;
      took_effect = true;
    } else if (std::strcmp(arg, "--startdlg") == 0) {
      config.ShowStartDlg = 1;
      took_effect = true;
    } else if (std::strcmp(arg, "--nostartdlg") == 0) {
      config.ShowStartDlg = 0;
      took_effect = true;
    } else if (std::strcmp(arg, "--fullscreen") == 0) {
      config.ShowFullScreen = 1;
      took_effect = true;
    } else if (std::strcmp(arg, "--showlogin") == 0) {
      config.m_system_config.ShowLoginScreen = 1;
      options.show_login = true;
      took_effect = true;
    } else if (std::strcmp(arg, "--usernum") == 0) {
      // As the last argument the option has no value and is passed over. Otherwise the next
      // argument is consumed even if it is then refused, so "--usernum --testmode" does not turn
      // on test mode.
      if (value == nullptr) continue;
      ++i;
      int user = 0;
      if (ParseUserNumber(value, user)) {
        config.User = user;
        took_effect = true;
      }
    } else if (std::strcmp(arg, "--serverip") == 0) {
      if (value == nullptr) continue;
      ++i;
      took_effect = SetServerAddress(value, config);
    } else if (std::strcmp(arg, "--config") == 0) {
      if (value == nullptr) continue;
      ++i;
      took_effect = SetConfigDirectory(value, config);
    }
    if (took_effect) options.options_given = true;
  }
  // Done after the loop, so it holds whichever option took effect and in whatever order they came.
  if (options.options_given) config.EditMode = 0;
  g_stored_settings.main_overridden = options.options_given;
  return options;
}
