// Helpers of the end-to-end drivers: a child process started in a working
// folder of its own with its output in a file, the CPU time, wake-ups and
// resident memory of a process read from /proc, and free loopback ports.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A child process, killed (SIGKILL) and reaped when the object ends.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with its standard output and error in output_file, in
  // the folder cwd. False when it could not be started.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& output_file);
  // Waits up to timeout_ms for text to appear in the output file.
  bool WaitOutput(const std::string& text, int timeout_ms) const;
  void Stop();
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::string m_output;
};

// What /proc says of one process, summed over its threads.
struct ProcSample {
  double cpu_seconds = 0.0;  // utime + stime
  uint64_t switches = 0;     // voluntary + non-voluntary context switches
  long rss_kb = 0;           // VmRSS
  int threads = 0;
};
ProcSample SampleProcess(pid_t pid);

// CPU share (percent of one core) and wake-ups per second over seconds.
struct IdleFigures {
  double cpu_percent = 0.0;
  double wakeups_per_s = 0.0;
  long rss_kb = 0;
  int threads = 0;
};
IdleFigures MeasureIdle(pid_t pid, double seconds);

// Moves this process, while it has one thread only, into a network
// namespace of its own (and a user namespace first when not run as root):
// the loopback interface is all there is, up and taking the multicast group
// knxd's tunnel server joins, so nothing the bench, the daemon or knxd
// sends can leave it. Children started later live in it too. False, with
// the reason in why, where the machine does not allow it.
bool EnterPrivateNetwork(std::string* why);

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();
int FreeUdpPort();

// A new empty folder under /tmp; removed by RemoveTree.
std::string MakeTempDir(const char* prefix);
void RemoveTree(const std::string& path);
// Copies the files of folder from into folder to (created), not recursive.
bool CopyFolder(const std::string& from, const std::string& to);
bool WriteText(const std::string& path, const std::string& text);
// Adds text at the end of the file.
bool AppendText(const std::string& path, const std::string& text);

// Reads exactly n bytes from the descriptor; false at its end or an error.
bool ReadFull(int fd, void* buf, size_t n);

// Percentile p (0..100) of the values (sorted in place).
double Percentile(std::vector<double>& values, double p);
// Monotonic time in seconds.
double Now();

}  // namespace bench
