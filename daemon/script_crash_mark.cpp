#include "script_crash_mark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "descriptor.h"

namespace script_crash_mark {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Where the mark of the call that runs now is (fd -1: none runs), and the
// thread that runs it. Read by the handler: lock-free atomics only.
std::atomic<int> g_fd{-1};
std::atomic<int64_t> g_offset{0};
std::atomic<pid_t> g_thread{0};

struct sigaction g_before[NSIG];

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The parent of process pid as /proc says (0 when it cannot be read).
// Async-signal-safe: open (OpenFile is the call itself), read and close
// only.
pid_t ParentOf(pid_t pid) {
  char path[32] = "/proc/";
  char digits[16];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(pid); n == 0 || v != 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = strlen(path);
  while (n > 0) path[at++] = digits[--n];
  memcpy(path + at, "/stat", sizeof("/stat"));
  const int fd = OpenFile(path, O_RDONLY);
  if (fd < 0) return 0;
  char stat[512];
  const ssize_t got = read(fd, stat, sizeof(stat) - 1);
  close(fd);
  if (got <= 0) return 0;
  stat[got] = 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const char* p = strrchr(stat, ')');
  if (p == nullptr || p[1] != ' ' || p[2] == 0 || p[3] != ' ') return 0;
  pid_t parent = 0;
  for (p += 4; *p >= '0' && *p <= '9'; ++p) parent = parent * 10 + (*p - '0');
  return parent;
}

// Whether process pid is one the daemon started (a command of the script,
// or a program that command started).
bool StartedByTheDaemon(pid_t pid) {
  constexpr int kGenerations = 8;
  const pid_t self = getpid();
  for (int i = 0; i < kGenerations && pid > 1; ++i) {
    pid = ParentOf(pid);
    if (pid == self) return true;
  }
  return false;
}

// Whether the signal is the script's: raised on its thread while its code
// runs (a fault, an abort), or sent meanwhile by a program the script's
// daemon started. A fault or abort of another thread is that thread's; a
// signal from any other process is a kill from outside.
// A signal another process sent may be delivered to any thread, the
// script's too: only a fault (si_code above 0) or one the process raised
// itself counts by the thread it lands on.
bool TheScripts(const siginfo_t* info) {
  const bool on_script_thread = g_thread.load() == ThisThread();
  if (info == nullptr || info->si_code > 0 || info->si_pid == getpid()) return on_script_thread;
  return StartedByTheDaemon(info->si_pid);
}

void OnCrash(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const int fd = g_fd.load();
  if (fd >= 0 && TheScripts(info)) {
    const char mark = kCrashed;
    // What is written outlives the process without a sync.
    (void)!pwrite(fd, &mark, 1, static_cast<off_t>(g_offset.load()));
  }
  errno = saved_errno;
  // The signal takes its course as it did before the handler was there.
  const struct sigaction& before = g_before[sig];
  sigaction(sig, &before, nullptr);
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(sig, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
    return;
  }
  // Delivered again once the handler has returned (a fault also comes
  // again with its instruction).
  raise(sig);
}

// A signal stack for the script's thread, made on its first call and given
// back when the thread ends.
class CAltStack {
 public:
  void Ensure() {
    if (m_stack != nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const size_t size = 64 * 1024;
    void* stack = malloc(size);
    if (stack == nullptr) return;
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
      free(stack);
      return;
    }
    m_stack = stack;
  }
  ~CAltStack() {
    if (m_stack == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    free(m_stack);
  }

 private:
  void* m_stack = nullptr;
};

thread_local CAltStack t_alt_stack;

}  // namespace

void Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCrashSignals) {
      struct sigaction sa {};
      sa.sa_sigaction = OnCrash;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigaction(sig, &sa, &g_before[sig]);
    }
  });
}

void Enter(int fd, off_t offset) {
  t_alt_stack.Ensure();
  g_fd.store(-1);
  g_offset.store(offset);
  g_thread.store(ThisThread());
  g_fd.store(fd);
}

void Leave() {
  if (g_thread.load() != ThisThread()) return;
  g_fd.store(-1);
  g_thread.store(0);
}

void Disarm() {
  g_fd.store(-1);
  g_thread.store(0);
}

}  // namespace script_crash_mark
