#include "log_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log.h"
#include "test_support/log_capture.h"

using test_support::LogCapture;

// A flood of one kind writes its first line, then one count per period,
// also when no further line of the kind comes; other kinds keep their own
// first line.
TEST(LogLimit, OneLineAPeriodPerKeyAndTheCountOnceThePeriodEnds) {
  LogCapture capture;
  CLogLimit limit(1000);
  for (int i = 0; i < 500; ++i) limit.log("junk", 10 + i, "junk %d\n", i);
  EXPECT_TRUE(limit.log("other kind", 600, "other kind\n"));
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"junk 0\n", "other kind\n"}));
  EXPECT_EQ(limit.next_flush_ms(600), 410);

  limit.flush(1009);  // the period of "junk" has not ended yet
  EXPECT_EQ(capture.count("more"), 0);
  limit.flush(1010);
  EXPECT_EQ(capture.count_line("junk ... and 499 more\n"), 1);
  EXPECT_EQ(limit.next_flush_ms(1010), -1);  // "other kind" has nothing to report

  // A new period begins with a written line again.
  EXPECT_TRUE(limit.log("junk", 1020, "junk again\n"));
  EXPECT_FALSE(limit.log("junk", 1021, "junk again\n"));
  limit.flush(1022, true);
  EXPECT_EQ(capture.count_line("junk ... and 1 more\n"), 1);
}

// Ever new keys cannot grow the table nor the log: beyond the bound they
// share one key.
TEST(LogLimit, KeysBeyondTheBoundShareOneLine) {
  LogCapture capture;
  CLogLimit limit(60000);
  for (size_t i = 0; i < CLogLimit::kMaxKeys + 100; ++i)
    limit.log("key " + std::to_string(i), 5, "line %zu\n", i);
  EXPECT_EQ(capture.lines().size(), CLogLimit::kMaxKeys + 1);
  limit.flush(60005);
  EXPECT_EQ(capture.count_line(std::string(CLogLimit::kOtherKey) + " ... and 99 more\n"), 1);
}

// Lines the caller writes itself (a trace) share the bound: admit lets the
// first of a period through and counts the rest; a reader's poll waits
// until the count is due, at most a second, and forever when none waits.
TEST(LogLimit, AdmittedLinesShareTheBoundAndTheReaderWaitsForTheCount) {
  LogCapture capture;
  CLogLimit limit(5000);
  EXPECT_EQ(limit.poll_wait_ms(0), -1);
  EXPECT_TRUE(limit.admit("trace 1/0/1", 0));
  EXPECT_EQ(limit.poll_wait_ms(0), -1);  // nothing counted yet
  for (int i = 1; i <= 9; ++i) EXPECT_FALSE(limit.admit("trace 1/0/1", i));
  EXPECT_FALSE(limit.log("trace 1/0/1", 10, "not written\n"));
  EXPECT_TRUE(limit.admit("trace 1/0/2", 10));
  EXPECT_EQ(limit.poll_wait_ms(10), 1000);
  EXPECT_EQ(limit.poll_wait_ms(4500), 500);
  EXPECT_EQ(limit.poll_wait_ms(6000), 0);
  EXPECT_TRUE(capture.lines().empty());
  limit.flush(5000);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"trace 1/0/1 ... and 10 more\n"}));
}

// Work repeated under a CLogRepeats scope writes each of its lines once a
// period: the scope's thread only, the innermost scope counting, and the
// thread a scope is handed to (CLogRepeats::current) writing under it.
TEST(LogLimit, RepeatedWorkWritesEachOfItsLinesOnceAPeriod) {
  LogCapture capture;
  CLogLimit limit(1000);
  CLogLimit inner(1000);
  for (int i = 0; i < 5; ++i) {
    CLogRepeats repeats(limit, 10 + i);
    write_log("restarting\n");
    write_log("step %d\n", i % 2);
    if (i == 0) {
      CLogRepeats nested(inner, 10);
      write_log("restarting\n");  // counted by inner: a first line there
    }
    std::thread other([scope = CLogRepeats::current()] {
      write_log("other thread\n");
      CLogRepeats handed(scope);
      write_log("reader enter\n");
    });
    other.join();
  }
  write_log("restarting\n");  // outside every scope
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "restarting\n", "step 0\n", "restarting\n", "other thread\n",
                                 "reader enter\n", "step 1\n", "other thread\n", "other thread\n",
                                 "other thread\n", "other thread\n", "restarting\n"}));
  limit.flush(1014);
  EXPECT_EQ(capture.count_line("restarting ... and 4 more\n"), 1);
  EXPECT_EQ(capture.count_line("step 0 ... and 2 more\n"), 1);
  EXPECT_EQ(capture.count_line("step 1 ... and 1 more\n"), 1);
  EXPECT_EQ(capture.count_line("reader enter ... and 4 more\n"), 1);
}
