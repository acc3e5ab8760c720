#include "log_limit.h"

#include <gtest/gtest.h>

#include <string>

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
