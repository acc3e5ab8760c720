/*
 * Checks the text log end to end: formatting, the length cut, line integrity between threads, the
 * telegram trace's fixed columns and the byte dumps. The fixture installs a hook that collects the
 * logged texts in a shared vector, and most tests compare that vector, or one trace line rebuilt
 * from it, with exact strings. Tests that look at stdout call FlushLog before the capture and
 * again before reading it, because a writer holds lines back. Column checks cut the line at fixed
 * offsets, so a changed width shows up in several tests at once.
 */
#include "log.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "german_locale.h"

#include "eib_telegram.h"
#include "log_writer.h"
#include "test_support/log_bound.h"

extern char** environ;

namespace {

// Taken by the hook for each append. The tests read and clear the vector without it, which holds
// because they log from their own thread while the hook is set.
std::mutex g_hook_mutex;
std::vector<std::string> g_hook_texts;

void RecordingHook(const char* text) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook_texts.push_back(text);
}

// Each test starts with an empty recording, the hook in place and the trace on. TearDown takes the
// hook out and turns the trace off again, so later tests are neither recorded nor traced.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hook_texts.clear();
    SetWriteLogHook(RecordingHook);
    SetTelegramTrace(true);
    SetTracePortBroadcast(16001);
  }
  void TearDown() override {
    SetWriteLogHook(nullptr);
    SetTelegramTrace(false);
  }
  // One dump can reach the hook in several pieces, so a line is compared only after the pieces are
  // joined.
  static std::string Joined() {
    std::string all;
    for (const auto& t : g_hook_texts) all += t;
    return all;
  }
  // Clears the recording first, so the result is the output of this one dump. No flush is needed:
  // the hook has run by the time DumpEibMsg returns.
  static std::string Trace(const _eib_telegram& tel, const sockaddr_in* peer = nullptr,
                           const char* tag = "->NV: ") {
    g_hook_texts.clear();
    DumpEibMsg(tag, tel, peer);
    return Joined();
  }
};

// The fixed addresses give the column "1.1.20->1/2/3" that the trace tests expect; type, value,
// command and origin vary.
_eib_telegram Telegram(uint8_t eis, double value, uint8_t cmd = CMD_WRITE,
                       uint8_t from = FROM_BUS) {
  const uint8_t group[3] = {1, 2, 3};
  const uint8_t source[3] = {1, 1, 20};
  _eib_telegram tel;
  tel.init(cmd, group, source, eis, value);
  tel.from = from;
  return tel;
}

TEST_F(LogTest, PrintsOnceFormattedAndCallsHook) {
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  // The argument itself contains "%s": a second formatting pass over the finished text would try
  // to expand it.
  write_log("100%% sure %s %d\n", "50%s", 7);
  write_log("%s", "");
  FlushLog();  // what the writer holds goes out first
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "100% sure 50%s 7\n");
  ASSERT_EQ(g_hook_texts.size(), 2u);
  EXPECT_EQ(g_hook_texts[0], "100% sure 50%s 7\n");
  EXPECT_EQ(g_hook_texts[1], "");  // empty messages reach the hook too
}

TEST_F(LogTest, LongMessageIsCutTo4095AndKeepsItsLineBreak) {
  std::string big(10000, 'x');
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  // 10000 x and "|tail" are cut to 4094 x plus the line break, 4095 bytes together. Without the
  // kept break, "next" would continue the cut line.
  write_log("%s|tail\n", big.c_str());
  write_log("next\n");
  write_log("%s", (big + "\n").c_str());
  write_log("%s", big.c_str());  // a text without a line break gets none
  FlushLog();                    // what the writer holds goes out first
  std::string out = testing::internal::GetCapturedStdout();
  const std::string cut = std::string(4094, 'x') + "\n";
  EXPECT_EQ(out, cut + "next\n" + cut + std::string(4095, 'x'));
  ASSERT_EQ(g_hook_texts.size(), 4u);
  EXPECT_EQ(g_hook_texts[0], cut);
}

TEST_F(LogTest, NumbersIgnoreTheProcessLocale) {
  // A German locale prints 21,5 with a comma. The log, snprintf_c and the trace's value column
  // must all keep the point.
  UnderGermanLocale([] {
    g_hook_texts.clear();
    write_log("%.1f\n", 21.5);
    ASSERT_EQ(g_hook_texts.size(), 1u);
    EXPECT_EQ(g_hook_texts[0], "21.5\n");
    char buf[16];
    snprintf_c(buf, sizeof(buf), "%.2f", -0.25);
    EXPECT_STREQ(buf, "-0.25");
    EXPECT_NE(Trace(Telegram(5, 21.5)).find(" 21.5 "), std::string::npos);
  });
}

TEST_F(LogTest, LinesOfThreadsNeverInterleave) {
  test_support::UnboundedLog unbounded;  // thousands of lines of one place
  // Without a hook the threads do not queue on its mutex, so only the log itself keeps their lines
  // apart.
  SetWriteLogHook(nullptr);
  const int kThreads = 8, kLines = 300;
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string body(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) write_log("T%d %s %d\n", t, body.c_str(), i);
    });
  }
  for (auto& th : threads) th.join();
  FlushLog();  // what the writer holds goes out first
  std::string out = testing::internal::GetCapturedStdout();
  std::istringstream in(out);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // The second character is the thread's digit, which works for up to ten threads. A line too
    // short to have one gives -1 and fails the range check.
    int t = line.size() > 1 ? line[1] - '0' : -1;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // Digit and letter belong together: thread 2 writes "T2 " and 200 times 'c', so a piece of
    // another thread's line breaks the match.
    std::string prefix =
        "T" + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t)) + " ";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// The widths put the addresses at offset 12, the value at 32, the data at 42 and the command at
// 53; the other trace tests cut at these offsets. A tab counts as one character of its column. The
// data 0C33 is 21.5 as a two-byte float: mantissa 1075, exponent 1, so 0.01 * 1075 * 2.
TEST_F(LogTest, TraceLineColumns) {
  std::string expected = std::string("->NV: ") + std::string(6, ' ') +  // tag, 12
                         "1.1.20->1/2/3" + std::string(7, ' ') +        // addresses, 20
                         "21.5" + std::string(5, ' ') + " " +           // value, 9 + blank
                         "0C33" + std::string(6, ' ') + " " +           // data, 10 + blank
                         "CMD_WRITE\t" + std::string(2, ' ') +          // command, 12
                         "FROM_BUS\t" + std::string(3, ' ') +           // origin, 12
                         "\n";
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  g_hook_texts.clear();
  DumpEibMsg("->NV: ", Telegram(5, 21.5), nullptr);
  FlushLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(Joined(), expected);

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(5555);
  inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  // The trace prints this port after the peer's address, not the peer's own 5555.
  SetTracePortBroadcast(16123);
  std::string with_peer = Trace(Telegram(5, 21.5), &peer);
  EXPECT_EQ(with_peer, expected.substr(0, expected.size() - 1) + "127.0.0.1:16123\n");

  // Every number of the addresses in decimal, one to three digits.
  const struct {
    uint8_t src[3];
    uint8_t dest[3];
    const char* column;
  } addresses[] = {{{0, 0, 0}, {255, 255, 255}, "0.0.0->255/255/255  "},
                   {{15, 15, 255}, {31, 7, 100}, "15.15.255->31/7/100 "},
                   {{9, 10, 99}, {0, 0, 1}, "9.10.99->0/0/1      "}};
  for (const auto& a : addresses) {
    _eib_telegram tel = Telegram(5, 21.5);
    memcpy(tel.src, a.src, sizeof(a.src));
    memcpy(tel.dest, a.dest, sizeof(a.dest));
    EXPECT_EQ(Trace(tel).substr(12, 20), a.column);
  }
}

TEST_F(LogTest, TraceValueAndDataColumns) {
  // EIS 0: NO_EIS, then the data bytes.
  std::string line = Trace(Telegram(0, 21.5));
  EXPECT_EQ(line.substr(32, 21), "NO_EIS    0C         ");
  // EIS 15: the text, no data column.
  line = Trace(Telegram(15, 22.26));
  // With no data column the command follows at offset 42, directly after the value's nine
  // characters and blank.
  EXPECT_EQ(line.substr(32, 10 + 12), "22.3      CMD_WRITE\t  ");
  // A "%" in the tag and the text is printed as it is.
  _eib_telegram text = Telegram(15, 0);
  memcpy(text.data, "100%s%d done!!", 14);  // all 14 bytes, no terminator
  // The tag must never serve as a format: "%n" there would make printf write to memory.
  line = Trace(text, nullptr, "%s%n: ");
  EXPECT_EQ(line.substr(0, 12), "%s%n:       ");
  EXPECT_EQ(line.substr(32, 15), "100%s%d done!! ");

  // A length above 1 counts one more than the data bytes: 3 shows two bytes, 15 shows 14. Length 1
  // still shows one byte, and 255 stops at the 14 a telegram holds. Data longer than ten
  // characters widens the column, and the blank still follows.
  struct {
    uint8_t len;
    const char* column;
  } lengths[] = {{0, "          "},
                 {1, "01        "},
                 {3, "0102      "},
                 {15, "0102030405060708090A0B0C0D0E"},
                 {255, "0102030405060708090A0B0C0D0E"}};
  for (const auto& c : lengths) {
    _eib_telegram tel = Telegram(2, 0);
    for (int i = 0; i < EIS_DATA_SIZE; ++i) tel.data[i] = static_cast<uint8_t>(i + 1);
    tel.len = c.len;
    line = Trace(tel);
    EXPECT_EQ(line.substr(42, strlen(c.column) + 1), std::string(c.column) + " ") << int(c.len);
  }
}

// A text telegram comes from panels and other daemons: its line breaks and
// other control characters never start a line of their own in the log.
TEST_F(LogTest, TraceShowsControlCharactersOfATextAsQuestionMarks) {
  _eib_telegram text = Telegram(15, 0);
  memcpy(text.data, "a\nFAKE\r\x1b[2J\t\x7f", 13);
  const std::string line = Trace(text);
  // The first line break found must be the last character, so the text cannot split the line. Each
  // control byte becomes exactly one question mark.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_EQ(line.substr(32, 14), "a?FAKE??[2J?? ");
}

// The value column holds what "%.1f" prints of the decoded value, also for
// halves that round to even, negative values and numbers longer than the
// column; the data bytes follow as always.
TEST_F(LogTest, TraceValueColumnIsThePrintfFigure) {
  const struct {
    uint8_t eis;
    double value;
  } cases[] = {{EIS_FLOAT2, 21.5},
               {EIS_FLOAT2, -0.25},
               {EIS_FLOAT2, 0.05},
               {EIS_FLOAT2, -671088},
               {EIS_FLOAT2, 670760},
               {EIS_FLOAT4, 0.25},
               {EIS_FLOAT4, 0.35},
               {EIS_FLOAT4, -2.5e-7},
               {EIS_FLOAT4, 3.4e38},
               {EIS_FLOAT4, -1e20},
               {EIS_FLOAT4, 1e-45},
               {EIS_FLOAT4, 123456.75},
               {2, 200},
               {1, 1}};
  for (const auto& c : cases) {
    _eib_telegram tel = Telegram(c.eis, c.value);
    char expected[64];
    // Expects the figure of the decoded bytes, not of c.value, since encoding may already have
    // rounded it. A four-byte 0.25 prints as 0.2, and 3.4e38 needs 41 characters, which the buffer
    // holds.
    snprintf_c(expected, sizeof(expected), "%.1f", DecodeEisValue(tel.eis, tel.data));
    const std::string line = Trace(tel);
    std::string column = expected;
    if (column.size() < 9) column.resize(9, ' ');
    EXPECT_EQ(line.substr(32, column.size() + 1), column + " ") << c.value;
  }
  // Not a number and the infinities, as the C library spells them.
  for (const uint32_t bits : {0x7fc00000u, 0xffc00000u, 0x7f800000u, 0xff800000u}) {
    _eib_telegram tel = Telegram(EIS_FLOAT4, 0);
    // Overwrites the data with the raw float bits, highest byte first: 0x7fc00000 becomes 7f c0 00
    // 00.
    for (int i = 0; i < 4; ++i) tel.data[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    char expected[64];
    snprintf_c(expected, sizeof(expected), "%.1f", DecodeEisValue(tel.eis, tel.data));
    EXPECT_EQ(Trace(tel).substr(32, strlen(expected)), expected) << bits;
  }
}

TEST_F(LogTest, TraceCommandAndOriginNames) {
  EXPECT_NE(Trace(Telegram(1, 1, CMD_READ)).find("CMD_READ\t   FROM_BUS\t"), std::string::npos);
  EXPECT_NE(Trace(Telegram(1, 1, CMD_RESPONSE, FROM_LOGIC_SCRIPT))
                .find("CMD_RESPONSE\tFROM_LOGIC_SCRIPT\t\n"),
            std::string::npos);
  EXPECT_NE(Trace(Telegram(1, 1, CMD_CSYS_ACK, FROM_UPDATE_INTERN))
                .find("CMD_CSYS_ACK\tFROM_UPDATE_INTERN\t\n"),
            std::string::npos);
  std::string unknown = Trace(Telegram(1, 1, 7, 0));
  // The last 25 characters are command 12, origin 12 and the line break. An unknown origin leaves
  // its column blank, without a tab.
  EXPECT_EQ(unknown.substr(unknown.size() - 25), "CMD_UNKNOWN\t" + std::string(12, ' ') + "\n");
  unknown = Trace(Telegram(1, 1, CMD_WRITE, 12));
  EXPECT_EQ(unknown.substr(unknown.size() - 25), "CMD_WRITE\t  " + std::string(12, ' ') + "\n");
}

TEST_F(LogTest, TraceLeavesTelegramUnchanged) {
  _eib_telegram tel = Telegram(1, 1);
  // The byte 7 prints as 1.0 but must still be 7 afterwards: the trace may not normalise the
  // caller's telegram in place.
  tel.data[0] = 7;
  _eib_telegram before = tel;
  std::string line = Trace(tel);
  EXPECT_EQ(line.substr(32, 10), "1.0       ");
  EXPECT_EQ(memcmp(&tel, &before, sizeof(tel)), 0);
}

TEST_F(LogTest, TraceOffWritesNothing) {
  SetTelegramTrace(false);
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  DumpEibMsg("->TCP: ", Telegram(5, 21.5), nullptr);
  DumpEibMsg("<-NV: ", Telegram(1, 1), nullptr);
  write_log("other\n");
  FlushLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "other\n");
}

TEST_F(LogTest, HexAndBinDumps) {
  const uint8_t bytes[] = {0x0a, 0xff, 0x00};
  LogHexDump(bytes, 3);
  EXPECT_EQ(Joined(), "HEX:  0a ff 00");
  // The heading and each of the three bytes arrive as separate texts.
  EXPECT_EQ(g_hook_texts.size(), 4u);
  g_hook_texts.clear();
  // The highest bit comes first: 0xA1 is 1010 0001.
  LogBinDump(0xA1);
  EXPECT_EQ(Joined(), "BIN:  1 0 1 0 0 0 0 1");
}

}  // namespace
