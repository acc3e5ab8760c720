// The one layer through which the programs change their host: the daemon
// syncs the file system, reboots, ends the panel programs and sets the clock;
// the panel sets its own clock. Commands run without a shell, as a fixed
// argument vector, except the command lines an installer wrote for the
// programs to run (RunShell, OpenShell); files the daemon writes outside its
// configuration (network settings of the host) are named below a
// configurable system root. Every program the programs start goes through
// here: what it writes to its standard output and error (unless a pipe
// takes it) reaches the log line by line through write_log, bounded as one
// place that logs, never the programs' own output directly.
// The children are bounded, and with them the descriptors their output
// pipes hold in the program, whatever a peer makes the programs start: at
// most kMaxChildren run at once (a child counts until it was waited for and
// its output pipe is closed, also by what it left running in the
// background), and kMaxInputChildren fed a file (the daemon's mails) besides
// them; a start past that is refused with a line in the log. A
// command started without wait that still runs is not started a second
// time: started again meanwhile, it runs once more when it ended.
// Tests install a recorder instead of the real layer, so no test touches the
// host.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class CSystemCommand {
 public:
  virtual ~CSystemCommand() = default;

  // Children of the layer running at once at most: those of Run, RunShell
  // and OpenShell, and besides them those of RunWithInput.
  static constexpr int kMaxChildren = 32;
  static constexpr int kMaxInputChildren = 4;

  // Starts argv[0] (looked up in PATH) with the given arguments, no shell.
  // With wait the call returns the exit status (-1 when it could not be
  // started); without wait it returns 0 once the process is started, or
  // when the same argument vector runs already and is to run once more
  // (-1 when not started), and the child is reaped later by ReapChildren.
  virtual int Run(const std::vector<std::string>& argv, bool wait);
  // Starts argv[0] with the file at stdin_path as its standard input and
  // returns its exit status (-1 when it could not be started). Its
  // children have places of their own that the other calls' children
  // cannot take: the daemon's mails go out whatever the installer's
  // commands do. With stop,
  // the program is ended (and -1 returned) as soon as *stop is set; with
  // limit_ms >= 0 also when it runs longer than that.
  virtual int RunWithInput(const std::vector<std::string>& argv, const std::string& stdin_path,
                           const std::atomic<bool>* stop = nullptr, int limit_ms = -1);

  // Whether RunShell waits for the shell or leaves it running.
  enum class Shell { Wait, Background };
  // The one way a command line the installer wrote runs: through the shell
  // (/bin/sh -c line), with its redirections, pipes and jobs. The line is
  // run as stored; callers put no text from a peer into it. Wait: returns
  // the shell's exit status once it ended (-1 when it could not be
  // started). Background: the shell itself runs in the background, which
  // is what the line followed by " &" asks for (also for a line that ends
  // in ";" or "&", where that would be a syntax error); the call returns 0
  // once it is started (-1 when not) and ReapChildren collects it.
  int RunShell(const std::string& line, Shell how) {
    return Run({kShell, "-c", line}, how == Shell::Wait);
  }
  static constexpr const char* kShell = "/bin/sh";

  // A command line of the shell with a pipe to its standard input (write)
  // or from its standard output (read), as popen gives it; nullptr when it
  // could not be started: *refused set when kMaxChildren programs ran
  // already, else errno tells why. CloseShell closes the pipe and waits for
  // the shell: its wait status, -1 when it could not be waited for.
  virtual FILE* OpenShell(const std::string& line, bool write, pid_t* pid, bool* refused);
  virtual int CloseShell(FILE* file, pid_t pid);

  // Prefix of every host path written through the layer ("" = the real root).
  void SetSystemRoot(const std::string& root) { m_root = root; }
  const std::string& SystemRoot() const { return m_root; }
  // SystemRoot() + path, path being absolute ("/etc/resolv.conf").
  std::string SystemPath(const std::string& path) const { return m_root + path; }

  // The commands of the programs.
  int Sync() { return Run({"sync"}, false); }
  int Reboot() { return Run({"reboot"}, false); }
  // Ends the panel programs of this machine before a reboot.
  int KillPanels();
  // Sets the system clock from a date argument in the form MMDDhhmmYYYY
  // (checked with IsValidDateArgument) and stores it in the hardware clock
  // (in the background). The exit status of date;
  // -1 (nothing run) for an invalid argument.
  int SetDate(const std::string& mmddhhmmyyyy);

  // Collects the exit status of finished children started without wait
  // (children that a caller waits for are left to that caller) and starts
  // the commands that are to run once more. The daemon calls it on every
  // SIGCHLD.
  static void ReapChildren();

 private:
  std::string m_root;
};

// True when text (at most size bytes, stopping at a zero) is exactly twelve
// digits MMDDhhmmYYYY with month 1..12, a day that exists in that month,
// hour 0..23, minute 0..59 and year 1970..2099.
bool IsValidDateArgument(const char* text, size_t size);

// The process-wide layer (the real one unless replaced).
CSystemCommand& GetSystemCommand();
// Replaces the layer; nullptr restores the real one. The caller keeps
// ownership.
void SetSystemCommand(CSystemCommand* command);
