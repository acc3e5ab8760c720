/*
 * Runs child processes for the benchmark drivers, samples their CPU time and context switches from
 * /proc, moves the caller into its own network namespace and offers small file, port, timing and
 * read helpers. A child writes to a file, which WaitOutput polls while it waits for a given text.
 * MeasureIdle takes two SampleProcess snapshots and divides their differences by the time Now
 * measured between them. Failures come back as false, zero or an empty string, so a zero figure
 * can also mean that nothing could be read.
 */
#include "bench_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support/private_network.h"

namespace bench {

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& output_file) {
  m_output = output_file;
  // The parent learns only whether fork worked; a child that fails later ends with 126 (folder or
  // output file) or 127 (exec). The child leaves through _exit so that stdio buffers copied from
  // the parent are not flushed twice.
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // Opened after chdir, so a relative path would lie in cwd here, while WaitOutput resolves it
    // against the parent's folder; pass an absolute one.
    const int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    // Both descriptors share one file offset, so output and error text follow each other instead
    // of overwriting.
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search: argv[0] must be a path, and a relative one is resolved in cwd.
    execv(args[0], args.data());
    _exit(127);
  }
  m_pid = pid;
  return true;
}

bool ChildProcess::WaitOutput(const std::string& text, int timeout_ms) const {
  const double end = Now() + timeout_ms / 1000.0;
  while (Now() < end) {
    // Rereads the whole file each round, so a text that was half written in the last round is
    // still found.
    std::ifstream in(m_output);
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ChildProcess::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  // Makes a second Stop, such as the destructor's after an explicit call, do nothing.
  m_pid = -1;
}

namespace {

// utime + stime in clock ticks from /proc/<pid>/task/<tid>/stat.
uint64_t TaskTicks(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The name in parentheses may itself hold spaces or ')', so fields are counted from the last
  // one: in "42 (a b) S 1", close + 2 lands on "S", field 3.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  uint64_t utime = 0;
  uint64_t stime = 0;
  // After the name: state is field 3; utime is 14, stime 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

long StatusValue(const std::string& status_path, const char* key) {
  std::ifstream in(status_path);
  std::string line;
  const size_t key_len = strlen(key);
  while (std::getline(in, line)) {
    // Matches at the line start only, so "voluntary_ctxt_switches:" does not hit the
    // "nonvoluntary" line; strtol skips the blanks and stops before a unit such as "kB".
    if (line.compare(0, key_len, key) == 0) return strtol(line.c_str() + key_len, nullptr, 10);
  }
  return 0;
}

}  // namespace

ProcSample SampleProcess(pid_t pid) {
  ProcSample s;
  const std::string base = "/proc/" + std::to_string(pid);
  uint64_t ticks = 0;
  DIR* dir = opendir((base + "/task").c_str());
  if (dir != nullptr) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = base + "/task/" + e->d_name;
      // A thread that ends after readdir listed it has no files left to read and adds zero here.
      ticks += TaskTicks(task + "/stat");
      s.switches +=
          static_cast<uint64_t>(StatusValue(task + "/status", "voluntary_ctxt_switches:"));
      s.switches +=
          static_cast<uint64_t>(StatusValue(task + "/status", "nonvoluntary_ctxt_switches:"));
      ++s.threads;
    }
    closedir(dir);
  }
  s.cpu_seconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  // Threads share their memory, so this is read once for the process, not summed.
  s.rss_kb = StatusValue(base + "/status", "VmRSS:");
  return s;
}

IdleFigures MeasureIdle(pid_t pid, double seconds) {
  const ProcSample a = SampleProcess(pid);
  const double t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const ProcSample b = SampleProcess(pid);
  // The sleep may overrun, so rates use the measured time: 0.06 s of CPU over 60 s gives 0.1
  // percent.
  const double elapsed = Now() - t0;
  IdleFigures f;
  f.cpu_percent = 100.0 * (b.cpu_seconds - a.cpu_seconds) / elapsed;
  // Threads that ended between the samples take their counts with them.
  f.wakeups_per_s =
      b.switches >= a.switches ? static_cast<double>(b.switches - a.switches) / elapsed : 0.0;
  f.rss_kb = b.rss_kb;
  f.threads = b.threads;
  return f;
}

namespace {

int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then tells which. The socket is closed before
  // returning, so another process may take the port before the caller binds it.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

bool EnterPrivateNetwork(std::string* why) {
  if (geteuid() != 0) {
    // A user namespace of our own first, in which we may make the network
    // one; this user is its root, nobody else is mapped.
    const std::string uid = std::to_string(getuid());
    // Both ids are read before unshare, because inside the new, still unmapped namespace they
    // would show as the overflow id.
    const std::string gid = std::to_string(getgid());
    if (unshare(CLONE_NEWUSER) != 0) {
      *why = std::string("unshare(CLONE_NEWUSER): ") + strerror(errno);
      return false;
    }
    // An unprivileged process may write gid_map only after setgroups is denied. A map line "0 1000
    // 1" makes outside id 1000 appear as 0 inside, for one id.
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + uid + " 1\n") ||
        !WriteText("/proc/self/gid_map", "0 " + gid + " 1\n")) {
      *why = "cannot map the user into its namespace";
      return false;
    }
  }
  return test_support::enter_private_network(*why);
}

int FreeTcpPort() { return FreePort(SOCK_STREAM); }
int FreeUdpPort() { return FreePort(SOCK_DGRAM); }

std::string MakeTempDir(const char* prefix) {
  std::string templ = std::string("/tmp/") + prefix + "XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return std::string();
  return std::string(buf.data());
}

void RemoveTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a folder is unlinked and its target stays
      // untouched.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

bool CopyFolder(const std::string& from, const std::string& to) {
  // The result is ignored, so an existing target folder is fine.
  mkdir(to.c_str(), 0755);
  DIR* dir = opendir(from.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(from + "/" + e->d_name, std::ios::binary);
    std::ofstream out(to + "/" + e->d_name, std::ios::binary);
    out << in.rdbuf();
    ok = ok && static_cast<bool>(out);
  }
  closedir(dir);
  return ok;
}

// Truncates an existing file, so when both build one file AppendText must come after it.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool AppendText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
  return static_cast<bool>(out);
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Truncates to an index and caps it at the last: of 10 values, p 50 takes index 5 and p 100
  // gives 10, capped to 9.
  const size_t i = std::min(values.size() - 1,
                            static_cast<size_t>(p / 100.0 * static_cast<double>(values.size())));
  return values[i];
}

double Now() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set; only differences between two calls
  // mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool ReadFull(int fd, void* buf, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    // A socket may deliver fewer bytes than asked, hence the loop. On false, buf may hold a
    // partial message whose bytes are already consumed.
    const ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace bench
