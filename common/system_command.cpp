#include "system_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "log.h"

extern char** environ;

namespace {

// Children started without wait, reaped by ReapChildren.
std::mutex g_detached_lock;
std::vector<pid_t> g_detached;

// Starts argv (no shell); with stdin_path its file becomes standard input.
// The pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string* stdin_path) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_path != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path->c_str(), O_RDONLY, 0);
  }
  // The child gets the standard descriptors only. The program's own are
  // close-on-exec already (descriptor.h); this also covers one a library
  // opened without that.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  // The child starts as a program started from a shell would: with no
  // signal blocked (the calling thread may block them all, see thread.h)
  // and SIGPIPE, which the daemon ignores, back at its default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    write_log("CSystemCommand::Run - cannot start %s: %s\n", args[0], strerror(rc));
    return -1;
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int CSystemCommand::Run(const std::vector<std::string>& argv, bool wait) {
  std::unique_lock<std::mutex> lock(g_detached_lock, std::defer_lock);
  if (!wait) lock.lock();  // ReapChildren must see the pid before it can end
  const pid_t pid = Spawn(argv, nullptr);
  if (pid < 0) return -1;
  if (!wait) {
    g_detached.push_back(pid);
    return 0;
  }
  return WaitFor(pid);
}

int CSystemCommand::RunWithInput(const std::vector<std::string>& argv,
                                 const std::string& stdin_path, const std::atomic<bool>* stop,
                                 int limit_ms) {
  const pid_t pid = Spawn(argv, &stdin_path);
  if (pid < 0) return -1;
  if (stop == nullptr && limit_ms < 0) return WaitFor(pid);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t rc = waitpid(pid, &status, WNOHANG);
    if (rc == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (rc < 0 && errno != EINTR) return -1;
    const bool stopped = stop != nullptr && stop->load();
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (stopped || (limit_ms >= 0 && ran.count() >= limit_ms)) {
      write_log("CSystemCommand::RunWithInput - %s ended after %lld ms (%s)\n", argv[0].c_str(),
                static_cast<long long>(ran.count()), stopped ? "stop" : "time limit");
      kill(pid, SIGKILL);
      WaitFor(pid);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  std::lock_guard<std::mutex> lock(g_detached_lock);
  g_detached.erase(std::remove_if(g_detached.begin(), g_detached.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    return waitpid(pid, &status, WNOHANG) != 0;
                                  }),
                   g_detached.end());
}

static int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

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
