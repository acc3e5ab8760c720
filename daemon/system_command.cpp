/*
 * Starts host programs directly, without a shell, and checks the text used to set the clock.
 * KillPanels and SetDate go through Run, so an object installed with SetSystemCommand that
 * overrides Run receives their commands too. Programs started without waiting stay as zombies
 * until ReapChildren collects them.
 */
#include "system_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>

#include "log.h"

extern char** environ;

int CSystemCommand::Run(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Gives back an error number instead of setting errno, hence strerror(rc) below. A name without
  // a slash is searched for in PATH.
  const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    write_log("CSystemCommand::Run - cannot start %s: %s\n", args[0], strerror(rc));
    return -1;
  }
  if (!wait) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit code and counts as -1, like one that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CSystemCommand::KillPanels() {
  Run({"killall", "-9", "quarzel4.x11"}, true);
  return Run({"killall", "-9", "quarzel4.arm"}, true);
}

int CSystemCommand::SetDate(const std::string& text) {
  if (!IsValidDateArgument(text.c_str(), text.size())) return -1;
  const int rc = Run({"date", text}, true);
  Run({"hwclock", "-w"}, false);
  return rc;
}

void CSystemCommand::ReapChildren() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

static int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// Takes exactly 12 digits, MMDDhhmmYYYY: 022912302024 is 29 February 2024, 12:30, and passes
// because 2024 is a leap year, while 022912302023 is refused. The text needs no terminator within
// size.
bool IsValidDateArgument(const char* text, size_t size) {
  if (text == nullptr) return false;
  const size_t len = strnlen(text, size);
  if (len != 12) return false;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = Digits(text, 2);
  const int day = Digits(text + 2, 2);
  const int hour = Digits(text + 4, 2);
  const int minute = Digits(text + 6, 2);
  const int year = Digits(text + 8, 4);
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || year < 1970 || year > 2099) {
    return false;
  }
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[month - 1];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
  return day >= 1 && day <= days;
}

static CSystemCommand g_real_command;
static std::atomic<CSystemCommand*> g_command{nullptr};

CSystemCommand& GetSystemCommand() {
  CSystemCommand* c = g_command.load();
  return c != nullptr ? *c : g_real_command;
}

void SetSystemCommand(CSystemCommand* command) { g_command.store(command); }
