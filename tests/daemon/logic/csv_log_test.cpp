/*
 * Drives the two CSV logger blocks, EINFACH and MEHRFACH, with telegrams and second ticks, then
 * compares the files they leave in a temporary directory. A test first creates the directory, then
 * a harness with a manual clock, loads a block record and lets the start delay pass before it
 * expects lines. EINFACH writes a line for a telegram and for a rising enable edge, MEHRFACH for
 * the edge alone; output 0 counts the lines that reached the file. The later tests cover the daily
 * trim, the names a block may write to and what is logged when writing fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "block_files_support.h"
#include "log.h"
#include "logic_harness.h"
#include "test_support/log_capture.h"

namespace logic_test {
namespace {

// A harness whose wall clock stands where the test puts it.
struct ClockedHarness {
  // Declared before the harness so that it is destroyed after it: the harness may still read the
  // current clock while it is torn down.
  CManualClock clock;
  LogicHarness h;
  ClockedHarness() {
    // Runs after the harness member is constructed, so this clock is the one in force. Ticks do
    // not move it, which is why lines written ten seconds later still show 7:5:9.
    SetClock(&clock);
    clock.set_local(2025, 3, 3, 7, 5, 9);
  }
};

constexpr Addr kEnable = {1, 0, 1};
constexpr Addr kValue = {2, 3, 4};

// EINFACH with input 0 (enable) on 1/0/1 and input 1 (value) on 2/3/4.
_logic_gui_control Einfach(const char* name, int separator, std::vector<int> columns,
                           int decimals = 3) {
  // The block's kind selects the separator: 0 gives a tab, 1 a semicolon.
  _logic_gui_control rec = Block(LOGIC_TYP_CSV_LOG_EINFACH, separator);
  CopyText(rec.Name, sizeof(rec.Name), name);
  rec.EibUnitIn[0] = Unit("Freigabe", kEnable, EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("Temp_Wohnen", kValue, EIS_FLOAT4);
  rec.EibUnitOut[0] = Named("count");
  rec.EibUnitOut[1] = Named("value");
  // Parameters 0 to 5 each switch on one column, in this order: date, time, sender address, group
  // address, input name, value. {2, 3} gives "1.1.15;2/3/4;".
  for (int c : columns) rec.Param[c] = 1;
  rec.Param[9] = decimals;
  return rec;
}

// Builds the telegram by hand because the sender address ends up in a column and the command
// decides whether a line is written.
void SendFrom(LogicHarness& h, Addr to, Addr from, double value, uint8_t cmd = CMD_WRITE) {
  const uint8_t group[3] = {to.a, to.b, to.c};
  const uint8_t src[3] = {from.a, from.b, from.c};
  _eib_telegram t;
  t.init(cmd, group, src, EIS_FLOAT4, value);
  h.mgr.on_telegram(t);
}

// Loads, enables and waits out the start delay.
void StartEnabled(LogicHarness& h, const _logic_gui_control& rec) {
  // The enable edge falls into the start delay and so writes no line. A test that starts this way
  // finds an empty count, and its first line comes from its own first telegram.
  h.Load({rec});
  h.Send(kEnable, EIS_SWITCH, 1);
  h.Seconds(10);
}

struct LineCase {
  const char* name;
  int separator;
  std::vector<int> columns;
  int decimals;
  double value;
  const char* line;
};

TEST(BlockCsvLog, EinfachLineColumns) {
  // Values are rounded to the decimals, so 21.456 with 2 gives 21.46 and -3.6 with 0 gives -4. A
  // separator also follows the last column.
  const LineCase cases[] = {
      {"DateTimeValueTab", 0, {0, 1, 5}, 2, 21.456, "3.3.2025\t7:5:9\t21.46\t"},
      {"AddressesSemicolon", 1, {2, 3}, 2, 1, "1.1.15;2/3/4;"},
      {"NameAndValueNoDecimals", 1, {4, 5}, 0, -3.6, "Temp_Wohnen;-4;"},
      {"NineDecimals", 1, {5}, 9, 0.5, "0.500000000;"},
      {"DecimalsOutOfRangeGiveThree", 0, {5}, 42, 2.25, "2.250\t"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlockFileDir files;
    ClockedHarness ch;
    StartEnabled(ch.h, Einfach("Heizung.csv", c.separator, c.columns, c.decimals));
    SendFrom(ch.h, kValue, {1, 1, 15}, c.value);
    // Comparing the whole file also proves that enabling added no line of its own.
    EXPECT_EQ(ReadLines(files.tmp.file("Heizung.csv")), std::vector<std::string>{c.line});
    EXPECT_EQ(ch.h.Out(0, 0), 1);
  }
}

TEST(BlockCsvLog, EinfachEnableStartDelayAndResend) {
  BlockFileDir files;
  ClockedHarness ch;
  LogicHarness& h = ch.h;
  const std::string path = files.tmp.file("log.csv");
  h.Load({Einfach("log.csv", 1, {1, 5}, 1)});

  // Enabled during the start delay: the line is built but not written.
  h.Send(kEnable, EIS_SWITCH, 1);
  SendFrom(h, kValue, {1, 1, 15}, 4);
  EXPECT_FALSE(Exists(path));
  h.Seconds(10);

  SendFrom(h, kValue, {1, 1, 15}, 5);
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"7:5:9;5.0;"}));
  EXPECT_EQ(h.Out(0, 0), 1);
  EXPECT_EQ(h.Out(0, 1), 5);

  // Disabled: telegrams are not logged; a RESPONSE never is.
  h.Send(kEnable, EIS_SWITCH, 0);
  // Set before the two telegrams, so that the line kept from them carries 8:0:0 and can be told
  // apart from the time of the later edges.
  ch.clock.set_local(2025, 3, 3, 8, 0, 0);
  SendFrom(h, kValue, {1, 1, 15}, 6);
  // The RESPONSE is not logged but still replaces the kept line: the edges below write 7.0, not
  // 6.0.
  SendFrom(h, kValue, {1, 1, 15}, 7, CMD_RESPONSE);
  EXPECT_EQ(ReadLines(path).size(), 1u);

  // Each rising edge writes the last telegram's line again, old time and all.
  ch.clock.set_local(2025, 3, 3, 9, 0, 0);
  h.Send(kEnable, EIS_SWITCH, 1);
  h.Send(kEnable, EIS_SWITCH, 0);
  h.Send(kEnable, EIS_SWITCH, 1);
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"7:5:9;5.0;", "8:0:0;7.0;", "8:0:0;7.0;"}));
  EXPECT_EQ(h.Out(0, 0), 3);
}

TEST(BlockCsvLog, EinfachEnableEdgeWithoutTelegramBuildsItsOwnLine) {
  BlockFileDir files;
  ClockedHarness ch;
  _logic_gui_control rec = Einfach("edge.csv", 1, {2, 3, 5}, 1);
  // A constant input never receives a telegram, so the edge has no kept line to repeat. The value
  // comes from the constant and both addresses are zero.
  rec.EibUnitIn[1] = Named("#12.5");
  ch.h.Load({rec});
  ch.h.Seconds(10);
  ch.h.Send(kEnable, EIS_SWITCH, 1);
  EXPECT_EQ(ReadLines(files.tmp.file("edge.csv")), std::vector<std::string>{"0.0.0;0/0/0;12.5;"});
}

TEST(BlockCsvLog, EinfachOnlyChangedValues) {
  BlockFileDir files;
  ClockedHarness ch;
  _logic_gui_control rec = Einfach("changes.csv", 1, {5}, 0);
  // Parameter 6 suppresses a value equal to the one before: of 5, 5, 6 the second 5 is dropped.
  rec.Param[6] = 1;
  StartEnabled(ch.h, rec);
  for (double v : {5.0, 5.0, 6.0}) SendFrom(ch.h, kValue, {1, 1, 15}, v);
  EXPECT_EQ(ReadLines(files.tmp.file("changes.csv")), (std::vector<std::string>{"5;", "6;"}));
}

TEST(BlockCsvLog, MehrfachLogsNamedInputs) {
  BlockFileDir files;
  ClockedHarness ch;
  // MEHRFACH puts date and time first, then one column per input in use. Input 2 stays unset here
  // and leaves no empty column between 21.500 and -0.250.
  _logic_gui_control rec = Block(LOGIC_TYP_CSV_LOG_MEHRFACH, 1);
  CopyText(rec.Name, sizeof(rec.Name), "multi.csv");
  rec.EibUnitIn[0] = Unit("Freigabe", kEnable, EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("a", {1, 0, 2}, EIS_FLOAT4);
  rec.EibUnitIn[3] = Named("#-0.25");
  rec.Param[2] = 11;  // out of range: 3 decimals
  ch.h.Load({rec});
  ch.h.Seconds(10);
  ch.h.Send({1, 0, 2}, EIS_FLOAT4, 21.5);
  ch.h.Send(kEnable, EIS_SWITCH, 1);
  ch.h.Send({1, 0, 2}, EIS_FLOAT4, 22);  // no edge: no line
  ch.clock.set_local(2025, 12, 24, 18, 30, 0);
  ch.h.Send(kEnable, EIS_SWITCH, 0);
  ch.h.Send(kEnable, EIS_SWITCH, 1);
  EXPECT_EQ(ReadLines(files.tmp.file("multi.csv")),
            (std::vector<std::string>{"3.3.2025;7:5:9;21.500;-0.250;",
                                      "24.12.2025;18:30:0;22.000;-0.250;"}));
  EXPECT_EQ(ch.h.Out(0, 0), 2);
}

// Runs the daily trim once: it comes with the 86402nd second.
void RunToTrim(LogicHarness& h) {
  // The wall clock stands still meanwhile, so the trim depends on counted ticks and not on the
  // time of day.
  for (int s = 0; s < 86402; ++s) h.mgr.tick_1s();
}

std::string NumberedLines(int count) {
  std::string text;
  // Each line holds its own index, so the first line left after a trim equals the number of lines
  // removed.
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(BlockCsvLog, DailyTrimKeepsTheNewestLines) {
  struct TrimCase {
    int lines;
    double max_param;
    size_t kept;
    const char* first;
  };
  // A tenth of the maximum, at least 1, is the room made. With 25 lines and maximum 20, 20 - 2 + 1
  // = 19 stay and 25 - 19 = 6 go, so the file begins with "6". Reaching the maximum is enough to
  // trim, as 100000 lines show.
  const TrimCase cases[] = {
      {100000, 0, 90001, "9999"},  // default maximum 100000, keep 10000
      {99999, 0, 99999, "0"},      // below the maximum: untouched
      {25, 20, 19, "6"},           // keep 2: 20 - 2 + 1
      {12, 5, 5, "7"},             // keep 0.5 -> 1
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.lines);
    BlockFileDir files;
    ClockedHarness ch;
    const std::string path = files.tmp.file("trim.csv");
    WriteText(path, NumberedLines(c.lines));
    _logic_gui_control rec = Einfach("trim.csv", 1, {5});
    rec.Param[8] = c.max_param;
    // The block is never enabled, so the file holds just the numbered lines, and the trim runs all
    // the same.
    ch.h.Load({rec});
    for (int s = 0; s < 86401; ++s) ch.h.mgr.tick_1s();
    EXPECT_EQ(ReadLines(path).size(), static_cast<size_t>(c.lines)) << "trimmed too early";
    ch.h.mgr.tick_1s();
    const auto lines = ReadLines(path);
    // Must stop the test on a mismatch, since front() and back() need a line to exist.
    ASSERT_EQ(lines.size(), c.kept);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), std::to_string(c.lines - 1));
  }
}

// Block names from the logic file never place a file outside the
// configuration directory unless the absolute-path parameter is set.
TEST(BlockCsvLog, NamesWithPathPartsWriteNothing) {
  BlockFileDir files;
  TempDir outside;
  const std::string absolute = outside.file("log.csv");
  // From the configuration directory up and into the other folder.
  const std::string outside_name = std::filesystem::path(outside.dir()).parent_path().filename();
  const std::string escape = "../" + outside_name + "/escape.csv";
  struct NameCase {
    std::string name;
    int absolute_param;
  };
  const NameCase cases[] = {
      {absolute, 0},   {escape, 0}, {escape, 1}, {"sub/log.csv", 0},
      {"a\\b.csv", 0}, {"..", 0},   {"", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int typ : {LOGIC_TYP_CSV_LOG_EINFACH, LOGIC_TYP_CSV_LOG_MEHRFACH}) {
      ClockedHarness ch;
      _logic_gui_control rec = Einfach(c.name.c_str(), 1, {5});
      rec.Typ = typ;
      // The absolute-path switch is parameter 7 in EINFACH and parameter 0 in MEHRFACH, where the
      // former has its date column.
      rec.Param[typ == LOGIC_TYP_CSV_LOG_EINFACH ? 7 : 0] = c.absolute_param;
      StartEnabled(ch.h, rec);
      SendFrom(ch.h, kValue, {1, 1, 15}, 1);
      // Off and on again makes a rising edge after the start delay, without which MEHRFACH would
      // not try to write at all.
      ch.h.Send(kEnable, EIS_SWITCH, 0);
      ch.h.Send(kEnable, EIS_SWITCH, 1);
      RunToTrim(ch.h);
      EXPECT_EQ(ch.h.Out(0, 0), 0);
    }
    EXPECT_FALSE(Exists(absolute));
    EXPECT_FALSE(Exists(outside.file("escape.csv")));
    EXPECT_TRUE(std::filesystem::is_empty(files.tmp.dir()));
  }
}

mode_t CurrentUmask() {
  // The mask can only be read by setting another one, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// With the absolute-path parameter an absolute name is taken in its safe
// form only: a ".csv" name (any case) without ".." components or control
// characters, never through a symbolic link, created 0644.
TEST(BlockCsvLog, AbsoluteNamesInTheSafeFormOnly) {
  BlockFileDir files;
  TempDir outside;
  const std::string target = outside.file("target.csv");
  // The target does not exist, so a logger that followed the link would create it, which the check
  // after the loop would notice.
  std::filesystem::create_symlink(target, outside.file("link.csv"));
  struct NameCase {
    std::string name;
    bool written;
    const char* logged;  // a line the case logs, nullptr: none
  };
  const NameCase cases[] = {
      {outside.file("log.csv"), true, nullptr},
      {outside.file("Upper.CSV"), true, nullptr},
      {outside.file("dots..in.name.csv"), true, nullptr},
      {outside.file("log.txt"), false, "refused"},
      {outside.file("log.csv.txt"), false, "refused"},
      {outside.dir() + "../y.csv", false, "refused"},
      {outside.dir() + "sub/../z.csv", false, "refused"},
      {outside.file("tab\tname.csv"), false, "refused"},
      {outside.file("link.csv"), false, "::error open "},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int typ : {LOGIC_TYP_CSV_LOG_EINFACH, LOGIC_TYP_CSV_LOG_MEHRFACH}) {
      const std::filesystem::path file(c.name);
      const bool link = std::filesystem::is_symlink(file);
      std::error_code ec;
      // Both block types run on the same name, so the file of the first must go before the second
      // counts its lines. The link has to stay for both.
      if (!link) std::filesystem::remove(file, ec);
      std::string logged;
      {
        test_support::LogCapture log;
        ClockedHarness ch;
        _logic_gui_control rec = Einfach(c.name.c_str(), 1, {5});
        rec.Typ = typ;
        rec.Param[typ == LOGIC_TYP_CSV_LOG_EINFACH ? 7 : 0] = 1;
        StartEnabled(ch.h, rec);
        SendFrom(ch.h, kValue, {1, 1, 15}, 1);
        ch.h.Send(kEnable, EIS_SWITCH, 0);
        ch.h.Send(kEnable, EIS_SWITCH, 1);
        // EINFACH writes the telegram's line and repeats it at the edge, which makes 2; MEHRFACH
        // writes at the edge only.
        EXPECT_EQ(ch.h.Out(0, 0), c.written ? (typ == LOGIC_TYP_CSV_LOG_EINFACH ? 2 : 1) : 0);
        logged = log.text();
      }
      if (c.logged) {
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
      }
      if (c.written) {
        EXPECT_EQ(ReadLines(c.name).size(), typ == LOGIC_TYP_CSV_LOG_EINFACH ? 2u : 1u);
        const auto perms = std::filesystem::status(file).permissions();
        // The umask of the test run is taken off the expected mode: 022 leaves 0644, 077 leaves
        // 0600.
        EXPECT_EQ(perms & std::filesystem::perms::all,
                  std::filesystem::perms(0644) & ~std::filesystem::perms(CurrentUmask()));
      } else if (!link) {
        EXPECT_FALSE(Exists(c.name));
      }
    }
  }
  EXPECT_FALSE(Exists(target)) << "the link was followed";
  EXPECT_FALSE(Exists(outside.dir() + "z.csv"));
  EXPECT_TRUE(std::filesystem::is_empty(files.tmp.dir()));

  // Relative names stay in the configuration directory.
  ClockedHarness ch;
  _logic_gui_control rec = Einfach("rel.csv", 1, {5});
  rec.Param[7] = 1;
  StartEnabled(ch.h, rec);
  SendFrom(ch.h, kValue, {1, 1, 15}, 1);
  EXPECT_EQ(ReadLines(files.tmp.file("rel.csv")).size(), 1u);
}

TEST(BlockCsvLog, UnwritableFileIsNotCounted) {
  BlockFileDir files;
  ClockedHarness ch;
  // Opening a folder for writing fails for any user, even root, whom permission bits would not
  // stop.
  std::filesystem::create_directory(files.tmp.file("busy.csv"));  // a folder, not a file
  StartEnabled(ch.h, Einfach("busy.csv", 1, {5}));
  SendFrom(ch.h, kValue, {1, 1, 15}, 1);
  EXPECT_EQ(ch.h.Out(0, 0), 0);
}

// A file that cannot be written is logged once, not for every value that
// arrives; the first line written again says how many were lost. Both
// loggers, and a name refused at loading.
TEST(BlockCsvLog, FailingFileIsLoggedOnceUntilItWritesAgain) {
  for (int typ : {LOGIC_TYP_CSV_LOG_EINFACH, LOGIC_TYP_CSV_LOG_MEHRFACH}) {
    for (const char* name : {"busy.csv", "sub/refused.csv"}) {
      SCOPED_TRACE(std::string(name) +
                   (typ == LOGIC_TYP_CSV_LOG_EINFACH ? " einfach" : " mehrfach"));
      BlockFileDir files;
      test_support::LogCapture log;
      ClockedHarness ch;
      std::filesystem::create_directory(files.tmp.file("busy.csv"));
      _logic_gui_control rec = Einfach(name, 1, {5});
      rec.Typ = typ;
      StartEnabled(ch.h, rec);
      // Each round fails twice for EINFACH and once for MEHRFACH, hence 100 and 50 lost lines. The
      // edge within the start delay is not counted as lost.
      for (int i = 0; i < 50; ++i) {
        SendFrom(ch.h, kValue, {1, 1, 15}, i);
        ch.h.Send(kEnable, EIS_SWITCH, 0);
        ch.h.Send(kEnable, EIS_SWITCH, 1);
        ch.h.Seconds(1);
      }
      EXPECT_EQ(log.count("::error open "), 1) << log.text();
      EXPECT_EQ(ch.h.Out(0, 0), 0);
      // A refused name stays refused while the block is loaded, so only the blocked file can
      // recover.
      if (std::string(name) != "busy.csv") continue;
      std::filesystem::remove(files.tmp.file("busy.csv"));
      // The same loaded block must recover by itself: the next edge opens the file again, and the
      // line it writes is not among the lost ones.
      ch.h.Send(kEnable, EIS_SWITCH, 0);
      ch.h.Send(kEnable, EIS_SWITCH, 1);
      EXPECT_EQ(ch.h.Out(0, 0), 1);
      // EINFACH loses the telegram's line and the enable edge's line.
      const std::string lost = typ == LOGIC_TYP_CSV_LOG_EINFACH ? "100" : "50";
      EXPECT_EQ(log.count("busy.csv written again, " + lost + " lines lost"), 1) << log.text();
    }
  }
}

}  // namespace
}  // namespace logic_test
