// The bound of every place that logs: a flood of one place writes its burst
// and then one count per period, a bus line's steady stream keeps every
// line, and each place (a write_log call, a trace tag, a dump) counts on
// its own.
#include "log_gate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "eib_telegram.h"
#include "log.h"
#include "test_support/log_capture.h"

using test_support::LogCapture;

namespace {

// Two places that write.
int g_place_a;
int g_place_b;
const void* const kSiteA = &g_place_a;
const void* const kSiteB = &g_place_b;

TEST(LogGate, AFloodWritesItsBurstThenOneCountOnceThePeriodEnds) {
  CLogGate gate({5, 100, 1000});
  std::vector<std::string> due;
  int written = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::string text = "junk " + std::to_string(i) + "\n";
    written += gate.admit(kSiteA, text.c_str(), 10, &due) ? 1 : 0;
  }
  EXPECT_EQ(written, 5);
  // Another place keeps its own burst.
  EXPECT_TRUE(gate.admit(kSiteB, "other\n", 11, &due));

  gate.flush(1009, false, &due);  // the period has not ended yet
  EXPECT_TRUE(due.empty());
  // The count comes with the next line of any place once the period ended,
  // and names the first line left out.
  EXPECT_TRUE(gate.admit(kSiteB, "other\n", 1010, &due));
  EXPECT_EQ(due, std::vector<std::string>{"junk 5 ... and 9995 more\n"});

  // A new period starts with the whole burst again.
  due.clear();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(gate.admit(kSiteA, "again\n", 1011, &due));
  EXPECT_FALSE(gate.admit(kSiteA, "again\n", 1011, &due));
  gate.flush(1011, true, &due);
  EXPECT_EQ(due, std::vector<std::string>{"again ... and 1 more\n"});
}

// The bound counts lines, not texts: of a text of many lines the lines the
// burst still allows are written, and every other line is counted.
TEST(LogGate, ATextOfManyLinesCountsEachLine) {
  CLogGate gate({5, 100, 1000});
  std::vector<std::string> due;
  const std::string two = "a\nb\n";
  EXPECT_EQ(gate.admit(kSiteA, two.c_str(), two.size(), 10, &due), two.size());
  const std::string many = "l1\nl2\nl3\nl4\nl5\nl6";  // the last without its line break
  EXPECT_EQ(gate.admit(kSiteA, many.c_str(), many.size(), 10, &due), strlen("l1\nl2\nl3\n"));
  EXPECT_EQ(gate.admit(kSiteA, two.c_str(), two.size(), 10, &due), 0u);
  gate.flush(1010, false, &due);
  EXPECT_EQ(due, std::vector<std::string>{"l4 ... and 5 more\n"});
}

// A bus line carries about 50 telegrams a second, in bunches: its trace
// keeps every line, for as long as the line is busy.
TEST(LogGate, ABusLinesRateKeepsEveryLine) {
  CLogGate gate;
  std::vector<std::string> due;
  int written = 0;
  int64_t now = 0;
  for (int second = 0; second < 600; ++second) {
    // Bunches of 10 at once, five a second.
    for (int bunch = 0; bunch < 5; ++bunch, now += 200) {
      for (int i = 0; i < 10; ++i) written += gate.admit(kSiteA, "trace\n", now, &due) ? 1 : 0;
    }
  }
  EXPECT_EQ(written, 600 * 50);
  EXPECT_TRUE(due.empty());
}

// A clock that is replaced by one that runs behind does not hold a place
// muted until the old time comes again.
TEST(LogGate, TimeThatRunsBackStartsAgain) {
  CLogGate gate({1, 1, 1000});
  std::vector<std::string> due;
  EXPECT_TRUE(gate.admit(kSiteA, "a\n", 1000000, &due));
  EXPECT_FALSE(gate.admit(kSiteA, "b\n", 1000000, &due));
  EXPECT_FALSE(gate.admit(kSiteA, "c\n", 5, &due));
  gate.flush(1005, false, &due);
  EXPECT_EQ(due, std::vector<std::string>{"b ... and 2 more\n"});
}

// Every way into the log, each from one place, at the rate of a flood:
// write_log, the telegram trace and the byte dumps write the burst, and one
// count when the period has ended on the program's clock, also when the
// place has gone quiet.
TEST(LogGate, EveryWayIntoTheLogIsBoundedPerPlace) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  SetTelegramTrace(true);
  _eib_telegram tel;
  const uint8_t group[3] = {1, 2, 3};
  const uint8_t source[3] = {1, 1, 1};
  tel.init(CMD_WRITE, group, source, EIS_FLOAT2, 21.5);
  tel.from = FROM_BUS;
  const uint8_t bytes[3] = {1, 2, 3};
  const struct {
    const char* name;
    std::function<void(int)> line;
    size_t pieces_per_line;
    const char* summary;  // the first line left out, as its count names it
  } ways[] = {
      {"write_log", [](int i) { write_log("unknown msg.typ: %d\n", i); }, 1,
       "unknown msg.typ: 30 ... and 9970 more\n"},
      {"trace", [&](int) { DumpEibMsg("->TCP: ", tel, nullptr); }, 1,
       "->TCP:      1.1.1->1/2/3        21.5      0C33       CMD_WRITE\t  FROM_BUS\t    ... and "
       "9970 "
       "more\n"},
      {"hex dump", [&](int) { LogHexDump(bytes, 3); }, 4, "HEX:  ... and 9970 more\n"},
      {"bin dump", [&](int) { LogBinDump(5); }, 9, "BIN:  ... and 9970 more\n"},
  };
  for (const auto& way : ways) {
    SetLogBound(kDefaultLogBound);
    LogCapture capture;
    for (int i = 0; i < 10000; ++i) way.line(i);
    const size_t pieces = capture.lines().size();
    EXPECT_EQ(pieces, kDefaultLogBound.burst_lines * way.pieces_per_line) << way.name;
    clock.advance_ms(kDefaultLogBound.period_ms - 1);
    FlushLogRepeats();
    EXPECT_EQ(capture.count("more"), 0) << way.name;
    clock.advance_ms(1);
    FlushLogRepeats();
    EXPECT_EQ(capture.count_line(way.summary), 1) << way.name;
    // The place writes again.
    way.line(0);
    EXPECT_EQ(capture.lines().size(), pieces + 1 + way.pieces_per_line) << way.name;
  }
  SetTelegramTrace(false);
  SetClock(nullptr);
}

}  // namespace
