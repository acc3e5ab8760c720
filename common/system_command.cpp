#include "system_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "descriptor.h"
#include "link_path.h"
#include "log.h"
#include "thread.h"
#include "wake_fd.h"

extern char** environ;

namespace {

// One child's place within CSystemCommand::kMaxChildren. It is held by
// whoever still has to wait for the child (its caller, ReapChildren, the
// caller of OpenShell until CloseShell) and by the output pump while the
// child's output pipe is open (by the child or what it left running in the
// background), and given back once all of them are done: the places bound
// the children and the descriptors they hold in the program together.
// Of a command started without wait (an entry), the place also says when
// the entry runs no more.
// The places are of two kinds: those of the commands (kMaxChildren) and
// those of the programs fed a file (RunWithInput, the daemon's mails:
// kMaxInputChildren), so commands that wait never keep a mail from going
// out.
enum class PlaceKind { Command, Input };

class CChildPlace {
 public:
  CChildPlace(std::vector<std::string> entry, PlaceKind kind)
      : m_entry(std::move(entry)), m_kind(kind) {}
  ~CChildPlace();
  CChildPlace(const CChildPlace&) = delete;
  CChildPlace& operator=(const CChildPlace&) = delete;

 private:
  std::vector<std::string> m_entry;  // empty: a child someone waits for
  PlaceKind m_kind;
};
using ChildPlace = std::shared_ptr<CChildPlace>;

// The places taken, and the commands started without wait (by argument
// vector) while they run: started again meanwhile, the command runs once
// more when it ended (Due), never twice at once.
// These live as long as the program's last thread: a child's place may be
// given back by the output pump while the program ends, after static
// objects went, so they are never destroyed.
enum class EntryState { Running, RunAgain, Due };
std::mutex& g_places_lock = *new std::mutex();
int g_places[2] = {0, 0};  // taken, by PlaceKind
std::condition_variable& g_place_given_back = *new std::condition_variable();

int PlacesOf(PlaceKind kind) {
  return kind == PlaceKind::Input ? CSystemCommand::kMaxInputChildren
                                  : CSystemCommand::kMaxChildren;
}
std::map<std::vector<std::string>, EntryState>& g_entries =
    *new std::map<std::vector<std::string>, EntryState>();

CChildPlace::~CChildPlace() {
  std::lock_guard<std::mutex> lock(g_places_lock);
  --g_places[static_cast<int>(m_kind)];
  g_place_given_back.notify_all();
  if (m_entry.empty()) return;
  const auto it = g_entries.find(m_entry);
  if (it == g_entries.end()) return;
  if (it->second == EntryState::RunAgain)
    it->second = EntryState::Due;
  else
    g_entries.erase(it);
}

// A place of the kind for one more child (under g_places_lock); nullptr
// when all are taken.
ChildPlace TakePlaceLocked(std::vector<std::string> entry, PlaceKind kind = PlaceKind::Command) {
  int& taken = g_places[static_cast<int>(kind)];
  if (taken >= PlacesOf(kind)) return nullptr;
  ++taken;
  return std::make_shared<CChildPlace>(std::move(entry), kind);
}

void LogRefused(const std::vector<std::string>& argv, PlaceKind kind = PlaceKind::Command);

// How long a caller that waits for its child waits for a place when all
// are taken. A child that ended gives its place back a moment later: when
// the output pump has read its pipe to the end, and when another child's
// start no longer holds a copy of the pipe's write end. A caller that runs
// one command after another is not refused for its own last one.
constexpr std::chrono::milliseconds kPlaceWait{1000};

// A place for a child its caller waits for; nullptr (and a line in the
// log) when all of its kind stay taken for kPlaceWait.
ChildPlace TakePlace(const std::vector<std::string>& argv, PlaceKind kind = PlaceKind::Command) {
  ChildPlace place;
  {
    std::unique_lock<std::mutex> lock(g_places_lock);
    g_place_given_back.wait_for(lock, kPlaceWait, [&] {
      place = TakePlaceLocked({}, kind);
      return place != nullptr;
    });
  }
  if (place == nullptr) LogRefused(argv, kind);
  return place;
}

// Children started without wait, reaped by ReapChildren, with their places.
struct DetachedChild {
  pid_t pid;
  ChildPlace place;
};
std::mutex& g_detached_lock = *new std::mutex();
std::vector<DetachedChild>& g_detached = *new std::vector<DetachedChild>();

// The places of the shells OpenShell started, until CloseShell.
std::mutex& g_shells_lock = *new std::mutex();
std::map<pid_t, ChildPlace>& g_shells = *new std::map<pid_t, ChildPlace>();

// Longest piece of a child's output written as one log line.
constexpr size_t kMaxOutputLine = 1024;

// A child's text on a log line (its output, its command line): a control
// character (an escape sequence that moves a terminal's cursor or changes
// its colours, a bell, a carriage return that writes over the line) shows
// as "?".
std::string Printable(const std::string& text) { return PrintableName(text.c_str(), text.size()); }

void StartDueEntries();

// What the programs' children write to their standard output and error
// reaches the log through write_log, line by line, each command (by its
// argument vector, the shell's line for a command line; its lines carry
// the program's name, or the command line as written) within the bound of a place of its own: a
// command run again and again does not fill the log, and one that keeps printing mutes no other
// command's lines, one of the same program too. One thread reads the pipes of all children until
// each is closed (by the child and whatever it left running in the background); then the child's
// place is given back.
class COutputPump {
 public:
  static COutputPump& Get() {
    // Never destroyed: children may write while static objects go.
    static COutputPump* pump = new COutputPump();
    return *pump;
  }

  // Takes the read end of a child's output pipe and holds the child's
  // place until it is closed; name says whose it is in the log, argv
  // which place in the log's bound it has.
  void Add(int fd, std::string name, const std::vector<std::string>& argv, ChildPlace place) {
    std::lock_guard<std::mutex> lock(m_lock);
    const void* key = PlaceOf(argv);
    m_new.push_back(Pipe{fd, std::move(name), key, std::string(), std::move(place)});
    if (!m_started) {
      try {
        StartThread([this] { Run(); }).detach();
        m_started = true;
      } catch (const std::system_error&) {
        // No reader: the output goes nowhere (the child sees its pipe
        // closed).
        for (const Pipe& p : m_new) close(p.fd);
        m_new.clear();
        return;
      }
    }
    m_wake.Signal();
  }

 private:
  // Commands with a place of their own in the log's bound at most; the
  // lines of further ones share one.
  static constexpr size_t kMaxCommands = 256;

  struct Pipe {
    int fd;
    std::string name;
    const void* place;  // in the log's bound
    std::string line;   // the start of a line not ended yet
    ChildPlace child;
  };

  // The key of the command's place in the log's bound (under m_lock).
  const void* PlaceOf(const std::vector<std::string>& argv) {
    auto it = m_commands.find(argv);
    if (it == m_commands.end()) {
      if (m_commands.size() >= kMaxCommands) return this;
      it = m_commands.insert(argv).first;
    }
    return &*it;
  }

  void Run() {
    std::vector<Pipe> pipes;
    std::vector<pollfd> polled;
    char buf[4096];
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Pipe& p : m_new) pipes.push_back(std::move(p));
        m_new.clear();
      }
      polled.assign(1, pollfd{m_wake.fd(), POLLIN, 0});
      for (const Pipe& p : pipes) polled.push_back(pollfd{p.fd, POLLIN, 0});
      if (poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled[0].revents != 0) m_wake.Drain();
      bool closed = false;
      for (size_t i = pipes.size(); i-- > 0;) {
        if (polled[i + 1].revents == 0) continue;
        Pipe& p = pipes[i];
        const ssize_t n = read(p.fd, buf, sizeof(buf));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n > 0) {
          Lines(p, buf, static_cast<size_t>(n));
          continue;
        }
        // Closed by every writer: a last line without its line break.
        if (!p.line.empty()) Write(p);
        close(p.fd);
        pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
        closed = true;
      }
      // A place given back may let an entry run once more.
      if (closed) StartDueEntries();
    }
  }

  static void Lines(Pipe& p, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        Write(p);
        continue;
      }
      p.line += data[i];
      if (p.line.size() >= kMaxOutputLine) Write(p);
    }
  }

  static void Write(Pipe& p) {
    if (!p.line.empty() && p.line.back() == '\r') p.line.pop_back();
    write_log_as(p.place, "%s: %s\n", p.name.c_str(), Printable(p.line).c_str());
    p.line.clear();
  }

  std::mutex m_lock;
  CWakeFd m_wake;
  std::vector<Pipe> m_new;
  std::set<std::vector<std::string>> m_commands;  // never shrinks: the keys stay valid
  bool m_started = false;
};

// The longest name a child's output lines carry: a command line longer
// than that is cut there, "..." behind it.
constexpr size_t kMaxOutputName = 80;

// The name a child's output lines carry: the program, or for a command line
// of the shell the line as the installer wrote it (runs of blanks and line
// breaks as one blank, so it stays on its log line; bounded), or the shell
// when the line is blank.
std::string OutputName(const std::vector<std::string>& argv) {
  std::string name = argv[0];
  if (argv.size() >= 3 && name == CSystemCommand::kShell && argv[1] == "-c") {
    std::string line;
    for (const char c : argv[2]) {
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (blank && (line.empty() || line.back() == ' ')) continue;
      line += blank ? ' ' : c;
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > kMaxOutputName) line = line.substr(0, kMaxOutputName) + "...";
    if (!line.empty()) return Printable(line);
  }
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  return Printable(name);
}

// The standard descriptors a child gets besides its output to the log.
struct ChildIo {
  const std::string* stdin_path = nullptr;  // a file as standard input
  int stdin_fd = -1;                        // or a pipe's read end
  int stdout_fd = -1;                       // a pipe's write end as standard output
};

// Starts argv (no shell) with io; its standard error, and its standard
// output unless io names one, go to the log. The pid, or -1.
// place is the child's, held by the output pump too while the pipe is open.
pid_t Spawn(const std::vector<std::string>& argv, const ChildIo& io, const ChildPlace& place) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child's output pipe; without one its output goes nowhere.
  int output[2] = {-1, -1};
  if (!OpenPipe(output)) output[0] = output[1] = -1;
  const int to_log = output[1] >= 0 ? output[1] : OpenFile("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (io.stdin_path != nullptr) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, io.stdin_path->c_str(), O_RDONLY, 0);
  } else if (io.stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, io.stdin_fd, STDIN_FILENO);
  }
  const int out = io.stdout_fd >= 0 ? io.stdout_fd : to_log;
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (to_log >= 0) posix_spawn_file_actions_adddup2(&actions, to_log, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The child gets the standard descriptors only. The program's own are
  // close-on-exec already (descriptor.h); this also covers one a library
  // opened without that.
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
  if (to_log >= 0) close(to_log);
  if (rc != 0) {
    if (output[0] >= 0) close(output[0]);
    write_log("CSystemCommand::Run - cannot start %s: %s\n", args[0], strerror(rc));
    errno = rc;  // the caller's message
    return -1;
  }
  if (output[0] >= 0) COutputPump::Get().Add(output[0], OutputName(argv), argv, place);
  return pid;
}

void LogRefused(const std::vector<std::string>& argv, PlaceKind kind) {
  write_log("CSystemCommand - %d programs run already, %s is not started\n", PlacesOf(kind),
            argv.empty() ? "" : OutputName(argv).c_str());
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects the exit status of the children started without wait that
// ended; their places are given back where the output pump holds them no
// more.
void ReapDetached() {
  std::lock_guard<std::mutex> lock(g_detached_lock);
  g_detached.erase(std::remove_if(g_detached.begin(), g_detached.end(),
                                  [](const DetachedChild& child) {
                                    int status = 0;
                                    return waitpid(child.pid, &status, WNOHANG) != 0;
                                  }),
                   g_detached.end());
}

// Starts argv without wait as an entry: 0 when it was started, or when it
// runs already (it then runs once more when it ended); -1 when not started.
// due: the start that the end of an entry's run owes it, which a start
// meanwhile may have made already.
int StartEntry(const std::vector<std::string>& argv, bool due) {
  ChildPlace place;
  {
    std::lock_guard<std::mutex> lock(g_places_lock);
    const auto it = g_entries.find(argv);
    if (it != g_entries.end() && it->second != EntryState::Due) {
      if (!due) it->second = EntryState::RunAgain;
      return 0;
    }
    place = TakePlaceLocked(argv);
    if (place != nullptr)
      g_entries[argv] = EntryState::Running;
    else if (it != g_entries.end())
      g_entries.erase(it);
  }
  if (place == nullptr) {
    LogRefused(argv);
    return -1;
  }
  // ReapChildren must see the pid before it can end.
  std::lock_guard<std::mutex> lock(g_detached_lock);
  const pid_t pid = Spawn(argv, ChildIo(), place);
  if (pid < 0) return -1;
  g_detached.push_back(DetachedChild{pid, std::move(place)});
  return 0;
}

// Starts the entries that are to run once more, now that their last run
// ended.
void StartDueEntries() {
  std::vector<std::vector<std::string>> due;
  {
    std::lock_guard<std::mutex> lock(g_places_lock);
    for (const auto& entry : g_entries)
      if (entry.second == EntryState::Due) due.push_back(entry.first);
  }
  for (const std::vector<std::string>& argv : due) StartEntry(argv, true);
}

}  // namespace

int CSystemCommand::Run(const std::vector<std::string>& argv, bool wait) {
  if (!wait) {
    // A child that ended is no longer running, also where no SIGCHLD
    // called ReapChildren yet.
    ReapDetached();
    return StartEntry(argv, false);
  }
  const ChildPlace place = TakePlace(argv);
  if (place == nullptr) return -1;
  const pid_t pid = Spawn(argv, ChildIo(), place);
  if (pid < 0) return -1;
  return WaitFor(pid);
}

int CSystemCommand::RunWithInput(const std::vector<std::string>& argv,
                                 const std::string& stdin_path, const std::atomic<bool>* stop,
                                 int limit_ms) {
  const ChildPlace place = TakePlace(argv, PlaceKind::Input);
  if (place == nullptr) return -1;
  ChildIo io;
  io.stdin_path = &stdin_path;
  const pid_t pid = Spawn(argv, io, place);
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

FILE* CSystemCommand::OpenShell(const std::string& line, bool write, pid_t* pid, bool* refused) {
  const std::vector<std::string> argv = {kShell, "-c", line};
  ChildPlace place = TakePlace(argv);
  *refused = place == nullptr;
  if (place == nullptr) return nullptr;
  int fds[2];
  if (!OpenPipe(fds)) return nullptr;
  // The child's end of the pipe, and the program's.
  const int child = write ? fds[0] : fds[1];
  const int own = write ? fds[1] : fds[0];
  ChildIo io;
  (write ? io.stdin_fd : io.stdout_fd) = child;
  const pid_t started = Spawn(argv, io, place);
  close(child);
  FILE* file = started < 0 ? nullptr : fdopen(own, write ? "w" : "r");
  if (file == nullptr) {
    close(own);
    if (started >= 0) WaitFor(started);
    return nullptr;
  }
  *pid = started;
  std::lock_guard<std::mutex> lock(g_shells_lock);
  g_shells[started] = std::move(place);
  return file;
}

int CSystemCommand::CloseShell(FILE* file, pid_t pid) {
  fclose(file);
  int status = 0;
  int rc = 0;
  while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const int error = errno;  // the caller's message of a failed wait
  ChildPlace place;
  {
    std::lock_guard<std::mutex> lock(g_shells_lock);
    const auto it = g_shells.find(pid);
    if (it != g_shells.end()) {
      place = std::move(it->second);
      g_shells.erase(it);
    }
  }
  place.reset();
  errno = error;
  return rc < 0 ? -1 : status;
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
  ReapDetached();
  // A place given back may let an entry run once more.
  StartDueEntries();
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
