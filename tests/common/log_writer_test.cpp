// The log writer: a thread that logs never waits for stdout, every line
// comes out whole and in order within its flush period, and a program that
// ends in order leaves nothing unwritten.
#include "log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>

#include "log.h"
#include "test_support/log_bound.h"
#include "test_support/wait.h"
#include "test_support/sanitizer_build.h"

using test_support::UnboundedLog;
using test_support::wait_until;

namespace {

// Allocations of the thread that counts them (see operator new below).
thread_local bool t_count_allocations = false;
thread_local int t_allocations = 0;

}  // namespace

// The sanitizers bring their own operator new and delete in every form;
// the count is taken in the normal build only.
#if QUARZEL_SANITIZER_BUILD
#define QUARZEL_COUNTS_ALLOCATIONS 0
#else
#define QUARZEL_COUNTS_ALLOCATIONS 1
// Every allocation of the test program, counted on a thread that asks for it.
void* operator new(size_t size) {
  if (t_count_allocations) ++t_allocations;
  if (void* p = malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The matching releases (the compiler cannot see that operator new above is
// malloc).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

// stdout goes into a pipe while it lives.
class StdoutPipe {
 public:
  StdoutPipe() {
    FlushLog();
    fflush(stdout);
    EXPECT_EQ(pipe(m_fds), 0);
    m_saved = dup(1);
    dup2(m_fds[1], 1);
    fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
  }
  ~StdoutPipe() {
    FlushLog();
    fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    close(m_fds[0]);
    close(m_fds[1]);
  }
  // Fills the pipe until a writer would block.
  void fill() {
    fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'f');
    while (write(m_fds[1], block.data(), block.size()) > 0) m_filled += block.size();
    fcntl(m_fds[1], F_SETFL, 0);
  }
  // What arrived so far, less the filling.
  std::string read_all() {
    char buf[65536];
    ssize_t n;
    while ((n = read(m_fds[0], buf, sizeof(buf))) > 0) m_read.append(buf, static_cast<size_t>(n));
    std::string out = m_read;
    out.erase(0, std::min(out.size(), m_filled));
    return out;
  }

 private:
  int m_fds[2] = {-1, -1};
  int m_saved = -1;
  size_t m_filled = 0;
  std::string m_read;
};

}  // namespace

TEST(LogWriter, ALoggingThreadNeverWaitsForABlockedOutput) {
  UnboundedLog unbounded;  // a thousand lines of one place
  StdoutPipe out;
  out.fill();  // nobody reads: a direct write would block here
  auto logged = std::async(std::launch::async, [] {
    for (int i = 0; i < 1000; ++i) write_log("line %d\n", i);
  });
  const bool returned = logged.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Drain in any case, so that a blocked writer can finish.
  std::string seen;
  ASSERT_TRUE(wait_until([&] {
    seen = out.read_all();
    return seen.find("line 999\n") != std::string::npos;
  }));
  logged.wait();
  EXPECT_TRUE(returned) << "write_log waited for stdout";
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(seen, expected);
}

TEST(LogWriter, LinesComeOutWithoutAFlushWithinTheirPeriod) {
  StdoutPipe out;
  const auto t0 = std::chrono::steady_clock::now();
  write_log("first\n");
  write_log("second\n");
  ASSERT_TRUE(wait_until([&] { return out.read_all() == "first\nsecond\n"; })) << out.read_all();
  // Generous for a busy machine; a writer that waited for more lines or
  // for an exit would never get here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// Each line handed on just after the one before came out (the writer then
// waits out its period for more) comes out too, whole and in order.
TEST(LogWriter, ALineHandedOnRightAfterABatchComesOutWithinItsPeriod) {
  StdoutPipe out;
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    write_log("step %d\n", i);
    expected += "step " + std::to_string(i) + "\n";
    ASSERT_TRUE(wait_until([&] { return out.read_all() == expected; })) << out.read_all();
  }
}

TEST(LogWriter, AProgramThatEndsInOrderLeavesNoLineBehind) {
  for (int how = 0; how < 2; ++how) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FlushLog();
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UnboundedLog unbounded;  // thousands of lines of one place
      dup2(fds[1], 1);
      close(fds[0]);
      for (int i = 0; i < 5000; ++i) write_log("child %d\n", i);
      if (how == 0) exit(3);  // exit: the writer's lines go out first
      FlushLog();             // an explicit flush before a hard end
      _exit(3);
    }
    close(fds[1]);
    std::string seen;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) seen.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "child " + std::to_string(i) + "\n";
    EXPECT_EQ(seen, expected) << "how " << how;
  }
}

TEST(LogWriter, HandingOnTextAllocatesNothingInAnyPeriodWhileItFitsTheRoom) {
  if (!QUARZEL_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in the normal build";
  // The routing threads hand on their trace lines under the writer's lock:
  // an allocation there (a buffer that regrows after each batch) makes them
  // wait for the allocator and for fresh pages.
  StdoutPipe out;
  LogOutput("start\n", 6);
  FlushLog();
  const std::string line = std::string(100, 'x') + "\n";
  std::string expected = "start\n";
  for (int period = 0; period < 4; ++period) {
    t_allocations = 0;
    t_count_allocations = true;
    for (int i = 0; i < 200; ++i) LogOutput(line.data(), line.size());
    t_count_allocations = false;
    EXPECT_EQ(t_allocations, 0) << "period " << period;
    FlushLog();
    for (int i = 0; i < 200; ++i) expected += line;
    ASSERT_TRUE(wait_until([&] { return out.read_all() == expected; }));
  }
  static_assert(200 * 101 < kLogBufferRoom, "the lines of a period fit the room");
}
