// The crash mark beside the script, in a child process that ends by a crash
// signal raised on the thread that runs the script's code.
#include "script_crash_mark.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The mark a child leaves: it enters the script's code with the mark at
// kRunning, disarms the mark (as the daemon's orderly end does) when asked,
// then aborts.
char MarkAfterAbort(const std::string& path, bool disarm) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const char running = script_crash_mark::kRunning;
  if (pwrite(fd, &running, 1, 0) != 1) return 0;
  const pid_t child = fork();
  if (child == 0) {
    script_crash_mark::Install();
    script_crash_mark::Enter(fd, 0);
    if (disarm) script_crash_mark::Disarm();
    raise(SIGABRT);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  char mark = 0;
  const bool read_it = pread(fd, &mark, 1, 0) == 1;
  close(fd);
  return read_it && WIFSIGNALED(status) ? mark : 0;
}

TEST(ScriptCrashMark, OnlyACrashWhileArmedMarksIt) {
  const std::string path = "script_crash_mark_test.mark";  // in the test's own folder
  EXPECT_EQ(MarkAfterAbort(path, false), script_crash_mark::kCrashed);
  // A thread left in the script's code after the orderly end marks nothing.
  EXPECT_EQ(MarkAfterAbort(path, true), script_crash_mark::kRunning);
  std::remove(path.c_str());
}

}  // namespace
