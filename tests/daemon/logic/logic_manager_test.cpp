/*
 * Drives the block manager through LogicHarness: records go in from a file or a list, telegrams
 * and manual ticks move the logic on, and the captured telegrams and debug states show the result.
 * A telegram updates the addressed blocks at once, while a wire hands its value on in the 10 ms
 * step, so the order of blocks in the list decides how many steps a chain takes. The file tests
 * work on a temporary directory and a small data-point table; the others build their records in
 * code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "config.h"
#include "log.h"
#include "logic_harness.h"
#include "msg_header.h"
#include "test_support/log_capture.h"

namespace logic_test {
namespace {

using test_support::LogCapture;

// Gives each test its own directory and a config whose BaseDir points there, so the logic file
// written by WriteLogic is the one the manager loads.
class LogicManagerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quarzel_logic_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    CopyText(config_.BaseDir, sizeof(config_.BaseDir), (dir_ + "/").c_str());
    config_.SetPathConfig("");
    // The sections in the file name their data points by text. These entries turn Schalter into
    // 1/1/1 and Licht into 1/1/9.
    config_.EibUnits().Replace(
        {Unit("Schalter", {1, 1, 1}, EIS_SWITCH), Unit("Licht", {1, 1, 9}, EIS_SWITCH)});
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  void WriteLogic(const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // load reads it.
    std::ofstream(dir_ + "/" + LOGIC_FILE_NAME, std::ios::binary) << text;
  }

  LogCapture log_;
  std::string dir_;
  CConfig config_;
};

// Section 1 is skipped without a log line and section 2 with one, yet neither ends the reading.
// The missing Control_4 does, so Control_5 is not loaded. Sections 0 and 3 remain, and the second
// block in the list keeps ID 3: index and ID differ once a section is skipped.
TEST_F(LogicManagerFile, LoadsSectionsUntilTheFirstGapWithIdsEqualToSectionNumbers) {
  WriteLogic(
      "[Control_0]\nUseIt=1\nTyp=1\nEibUnitIn_0=Schalter\nEibUnitOut_0=Licht\nValueOutOn=1\n"
      "[Control_1]\nUseIt=1\nTyp=28\n"
      "[Control_2]\nUseIt=1\nTyp=60\n"
      "[Control_3]\nUseIt=1\nTyp=0\n"
      "[Control_5]\nUseIt=1\nTyp=0\n");
  LogicHarness h;
  h.mgr.load_and_start(config_);
  ASSERT_TRUE(h.mgr.is_loaded());
  ASSERT_EQ(h.mgr.block_count(), 2u);
  EXPECT_EQ(h.Rec(0).ID, 0);
  EXPECT_EQ(h.Rec(1).ID, 3);
  EXPECT_TRUE(log_.contains("unknown block type 60 in Control_2")) << log_.text();
  EXPECT_FALSE(log_.contains("type 28")) << log_.text();

  // Names were resolved in the data-point table: the OR gate works.
  h.Send({1, 1, 1}, EIS_SWITCH, 1);
  // No tick has run since the telegram: the gate's output goes out within on_telegram.
  EXPECT_EQ(h.Last({1, 1, 9}), 1.0);
}

TEST_F(LogicManagerFile, MissingFileGivesAnEmptyLoadedLogic) {
  LogicHarness h;
  // A block is loaded first so that the count of 0 below proves that the load replaced the old
  // list.
  h.Load({Block(LOGIC_TYP_AND)});
  h.mgr.load(config_);
  EXPECT_TRUE(h.mgr.is_loaded());
  EXPECT_EQ(h.mgr.block_count(), 0u);
  // The result 1 tells a loaded but empty logic from one that was never loaded, which returns 0.
  EXPECT_EQ(h.mgr.on_telegram(_eib_telegram(CMD_WRITE)), 1);
}

TEST(LogicManager, NothingRunsBeforeTheFirstLoad) {
  LogicHarness h;
  EXPECT_FALSE(h.mgr.is_loaded());
  EXPECT_EQ(h.mgr.on_telegram(_eib_telegram(CMD_WRITE)), 0);
  // Nothing is asserted here; the ticks just have to get through without a loaded list.
  h.Seconds(1);
}

// Three OR gates wired in a chain: the first gets E1 from 1/0/1, its output
// feeds the second over "_@ac_1", the second the third over "_@ac_2".
std::vector<_logic_gui_control> Chain() {
  _logic_gui_control a = Block(LOGIC_TYP_OR), b = Block(LOGIC_TYP_OR), c = Block(LOGIC_TYP_OR);
  BindInputs(a, 1);
  a.EibUnitOut[0] = Named("_@ac_1");
  b.EibUnitIn[0] = Named("_@ac_1");
  b.EibUnitOut[0] = Named("_@ac_2");
  c.EibUnitIn[0] = Named("_@ac_2");
  // The end of the chain is a real data point, so its value can be seen as a telegram and not just
  // in the record.
  c.EibUnitOut[0] = Unit("C", OutAddr(0), EIS_SWITCH);
  return {a, b, c};
}

TEST(LogicManager, WireInListOrderArrivesWithinOneStep) {
  LogicHarness h;
  h.Load(Chain());
  h.In(0, 1);
  // The telegram has already switched A, but its wire is served in the next step, so C still holds
  // 0.
  EXPECT_EQ(h.Rec(2).InputValue[0], 0.0);
  h.mgr.tick_10ms();
  EXPECT_EQ(h.Rec(1).InputValue[0], 1.0);
  EXPECT_EQ(h.Rec(2).InputValue[0], 1.0);
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
}

// The step goes through the list once from the front. C stands before B, so B's new output, set
// while A is handled, is passed on to C in the step after.
TEST(LogicManager, WireAgainstListOrderWaitsOneStepPerBlock) {
  auto chain = Chain();
  LogicHarness h;
  h.Load({chain[2], chain[1], chain[0]});  // C, B, A
  h.In(0, 1);
  h.mgr.tick_10ms();
  EXPECT_EQ(h.Rec(1).InputValue[0], 1.0);  // B
  EXPECT_EQ(h.Rec(0).InputValue[0], 0.0);  // C not yet
  h.mgr.tick_10ms();
  EXPECT_EQ(h.Rec(0).InputValue[0], 1.0);
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
}

// The first gate holds itself at 1 through the second one. The loop comes to rest because a
// repeated 1 changes no output, and therefore 3/0/1 gets a single telegram.
TEST(LogicManager, WireLoopSettlesAndDataPointNameIsAlsoAWire) {
  // Two gates feeding each other, and a third block that reads the first
  // gate's output by its data-point name.
  _logic_gui_control a = Block(LOGIC_TYP_OR), b = Block(LOGIC_TYP_OR), m = Block(LOGIC_TYP_MATH);
  BindInputs(a, 1);
  a.EibUnitIn[1] = Named("_@ac_back");
  a.EibUnitOut[0] = Unit("Licht", {3, 0, 1}, EIS_SWITCH);
  // This slot has a name but no address, so the value can reach it over the wire alone.
  b.EibUnitIn[0] = Named("Licht");
  b.EibUnitOut[0] = Named("_@ac_back");
  m.EibUnitIn[0] = Named("Licht");
  m.EibUnitIn[1] = Named("#5");
  LogicHarness h;
  h.Load({a, b, m});
  h.In(0, 1);
  h.RunMs(500);
  EXPECT_EQ(h.Out(2, 0), 6.0);  // 1 over the wire + constant 5
  EXPECT_EQ(h.Rec(0).InputValue[1], 1.0);
  // The first 500 ms let the loop settle; any growth of these counts in the next 500 ms would mean
  // that it still runs.
  const size_t debug_before = h.debug.size();
  const size_t sent_before = h.sent.size();
  h.RunMs(500);
  EXPECT_EQ(h.sent.size(), sent_before);
  EXPECT_EQ(h.debug.size(), debug_before);  // debugging is off anyway
  EXPECT_EQ(h.SentTo({3, 0, 1}).size(), 1u);
}

// Both inputs of the block take the same telegram, so a value of 3 gives 3 + 3 = 6. A READ leaves
// the inputs invalid, while a RESPONSE counts like a write and gives 4 + 4 = 8.
TEST(LogicManager, TelegramsReachInputsAndLockButNotReadsOrInactiveBlocks) {
  _logic_gui_control m = Block(LOGIC_TYP_MATH);
  m.EibUnitIn[0] = Unit("x", InAddr(0), EIS_FLOAT4);
  m.EibUnitIn[1] = Unit("x", InAddr(0), EIS_FLOAT4);  // same data point twice
  BindOutputs(m, 1);
  _logic_gui_control idle = m;
  idle.Active = 0;
  // The copy gets its own output address; otherwise its telegrams could not be told from those of
  // the active block.
  idle.EibUnitOut[0] = Unit("y", OutAddr(1), EIS_FLOAT4);
  LogicHarness h;
  h.Load({m, idle});
  h.Send(InAddr(0), EIS_FLOAT4, 3, CMD_READ);
  EXPECT_FALSE(h.Rec(0).InputValid[0]);
  h.In(0, 3);
  EXPECT_EQ(h.Out(0, 0), 6.0);
  EXPECT_EQ(h.Last(OutAddr(0)), 6.0);
  EXPECT_EQ(h.Rec(1).InputValue[1], 3.0);  // inactive: stored ...
  h.Seconds(2);
  EXPECT_TRUE(h.SentTo(OutAddr(1)).empty());  // ... never sent
  h.Send(InAddr(0), EIS_FLOAT4, 4, CMD_RESPONSE);
  EXPECT_EQ(h.Out(0, 0), 8.0);
}

// The steps are quiet (the logic thread may sleep through them) only while
// no unlocked block has 10 ms work and no changed output waits for its
// wires.
TEST(LogicManager, StepsAreQuietWhileNoBlockHasTenMillisecondWork) {
  auto chain = Chain();                                  // gates wired 1/0/1 -> A -> B -> C
  _logic_gui_control pulse = Block(LOGIC_TYP_TIMER, 2);  // 10 ms time base
  pulse.Param[0] = 2;
  pulse.EibUnitIn[0] = Unit("t", InAddr(1), EIS_SWITCH);
  pulse.EibUnitIn[1] = Named("#20");
  pulse.EibUnitOut[0] = Unit("pulse", OutAddr(1), EIS_SWITCH);
  _logic_gui_control delay = Block(LOGIC_TYP_TIMER, 1);  // seconds
  delay.EibUnitIn[0] = Named("_@ac_2");
  delay.EibUnitIn[1] = Named("#2");
  _logic_gui_control locked_clock = Block(LOGIC_TYP_BLINK_EINFACH);
  locked_clock.Param[0] = 2;
  // The constant 1 keeps the block locked, so its 10 ms work must not keep the steps from being
  // quiet.
  locked_clock.EibUnitSperre = Named("#1");
  LogicHarness h;
  h.Load({chain[0], chain[1], chain[2], pulse, delay, locked_clock});
  // Lets the passes left over from the start run out before the quiet state is checked.
  h.RunMs(20);
  EXPECT_TRUE(h.mgr.steps_quiet());

  h.In(0, 1);  // A's output waits for its wire
  EXPECT_FALSE(h.mgr.steps_quiet());
  h.mgr.tick_10ms();  // A -> B -> C and the delay timer within the step
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
  h.RunMs(10);
  EXPECT_TRUE(h.mgr.steps_quiet()) << "a timer counting seconds has no 10 ms work";
  h.In(0, 0);
  h.RunMs(20);
  EXPECT_TRUE(h.mgr.steps_quiet());
  EXPECT_EQ(h.Last(OutAddr(0)), 0.0);

  h.In(1, 1);  // the pulse counts 20 steps of 10 ms
  // The check comes before each step, so it covers the state after 0 to 18 steps of the pulse. The
  // 30 ms that follow bring the total to 22 steps, past the end at 20.
  for (int i = 0; i < 19; ++i) {
    EXPECT_FALSE(h.mgr.steps_quiet()) << "step " << i;
    h.Step();
  }
  h.RunMs(30);
  EXPECT_TRUE(h.mgr.steps_quiet());
  EXPECT_EQ(h.Last(OutAddr(1)), 0.0);
  // One telegram for the start of the pulse and one for its end.
  EXPECT_EQ(h.SentTo(OutAddr(1)).size(), 2u);

  // With debugging on, a pass still due sends the block's state.
  h.mgr.Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr);
  // The value reaches the end of the chain in this step, but a pass is still due. Switching
  // debugging off makes the same state quiet without another step.
  h.In(0, 1);
  h.mgr.tick_10ms();
  EXPECT_FALSE(h.mgr.steps_quiet());
  h.mgr.Msg(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr);
  EXPECT_TRUE(h.mgr.steps_quiet());

  // A block with 10 ms work and no rule for when it has none.
  LogicHarness rgb;
  // The new harness points the clock seam at its own clock, so h must not be stepped from here on.
  rgb.Load({Block(LOGIC_TYP_RGB)});
  rgb.RunMs(1000);
  EXPECT_FALSE(rgb.mgr.steps_quiet());
}

// The fraction of Zykl is dropped, so 2.5 resends every 2 s, in seconds 1, 3, 5 and 7. Rounding up
// to 3 would give x..x..x instead.
TEST(LogicManager, CyclicResendEveryWholeZyklSeconds) {
  _logic_gui_control m = Block(LOGIC_TYP_ABS);
  m.Zykl = 2.5;
  BindOutputs(m, 1);
  LogicHarness h;
  h.Load({m});
  std::string pattern;
  for (int s = 0; s < 7; ++s) {
    const size_t before = h.sent.size();
    h.Seconds(1);
    pattern += h.sent.size() > before ? 'x' : '.';
  }
  EXPECT_EQ(pattern, "x.x.x.x");
}

TEST(LogicManager, UpdateInputValidCopiesTheTableFlags) {
  _logic_gui_control m = Block(LOGIC_TYP_MATH);
  m.EibUnitIn[0] = Unit("Temp", InAddr(0), EIS_FLOAT4);
  m.EibUnitIn[1] = Unit("Fehlt", InAddr(1), EIS_FLOAT4);
  LogicHarness h;
  h.Load({m});
  h.In(0, 1);
  h.In(1, 1);
  ASSERT_TRUE(h.Rec(0).InputValid[0]);
  CEibUnitTable table;
  _eib_unit temp = Unit("Temp", InAddr(0), EIS_FLOAT4);
  temp.Valid = 0;
  table.Replace({temp});
  // Enabling sends a state for the block by itself; the list is cleared afterwards so that the one
  // counted below comes from update_input_valid.
  h.mgr.Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr);
  h.debug.clear();
  h.mgr.update_input_valid(table);
  EXPECT_FALSE(h.Rec(0).InputValid[0]);
  EXPECT_TRUE(h.Rec(0).InputValid[1]);  // not in the table: unchanged
  ASSERT_EQ(h.debug.size(), 1u);
  EXPECT_EQ(double{h.debug[0].InputValid[0]}, 0.0);  // copies: the record is packed
  EXPECT_EQ(double{h.debug[0].InputValid[1]}, 1.0);
  h.mgr.Msg(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr);
}

TEST(LogicDebug, EnableSendsOneStatePerBlockAndDisableStopsThem) {
  _logic_gui_control a = Block(LOGIC_TYP_AND), b = Block(LOGIC_TYP_MATH);
  BindInputs(b, 2);
  LogicHarness h;
  // The comment block sends no state but still uses up a number, so the two states carry the IDs 0
  // and 2.
  h.Load({a, Block(LOGIC_TYP_COMMENT), b});
  EXPECT_TRUE(h.debug.empty());  // off until a panel asks

  // An unrelated message must not switch debugging on.
  h.mgr.Msg(MSG_NETVAR, 0, nullptr);
  EXPECT_TRUE(h.debug.empty());
  h.mgr.Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr);
  EXPECT_TRUE(h.mgr.debug_enabled());
  ASSERT_EQ(h.debug.size(), 2u);
  // Pins the size of the packed record: a new field or padding would show up here.
  EXPECT_EQ(sizeof(h.debug[0]), 396u);
  EXPECT_EQ(h.debug[0].ID, 0);
  EXPECT_EQ(h.debug[1].ID, 2);

  h.debug.clear();
  h.In(0, 2.5);
  ASSERT_FALSE(h.debug.empty());
  EXPECT_EQ(h.debug.back().ID, 2);
  EXPECT_EQ(double{h.debug.back().InputValue[0]}, 2.5);
  EXPECT_EQ(double{h.debug.back().InputValid[0]}, 1.0);
  EXPECT_EQ(double{h.debug.back().InputValid[1]}, 0.0);

  h.mgr.Msg(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr);
  h.debug.clear();
  // A telegram and a full second of ticks cover both ways in which a state could still be sent.
  h.In(1, 1);
  h.Seconds(1);
  EXPECT_TRUE(h.debug.empty());
}

// One thread ticks and sends telegrams while the other replaces the list 100 times. A pass that
// ran over a list being replaced could crash or hang; the assertion at the end just confirms that
// the last load is whole.
TEST(LogicManager, ReloadWaitsForRunningPasses) {
  LogicHarness h;
  std::vector<_logic_gui_control> sheet;
  for (int i = 0; i < 50; ++i) {
    _logic_gui_control rec = Block(i % 2 ? LOGIC_TYP_OR : LOGIC_TYP_MATH);
    BindInputs(rec, 2);
    // Even and odd blocks feed each other over two shared wires, so the passes have wiring work
    // across the whole list.
    rec.EibUnitOut[0] = Named(i % 2 ? "_@ac_a" : "_@ac_b");
    rec.EibUnitIn[2] = Named(i % 2 ? "_@ac_b" : "_@ac_a");
    sheet.push_back(rec);
  }
  h.Load(sheet);
  std::atomic<bool> done{false};
  std::thread driver([&] {
    double v = 0;
    while (!done) {
      h.mgr.tick_10ms();
      h.mgr.tick_1s();
      // The value grows with every telegram, so the input changes each time and the blocks have
      // something to compute.
      h.In(0, v += 1);
    }
  });
  // The main thread calls load_records alone, without the rest of the start sequence, while the
  // driver is running.
  for (int i = 0; i < 100; ++i) h.mgr.load_records(sheet);
  done = true;
  driver.join();
  EXPECT_EQ(h.mgr.block_count(), 50u);
}

}  // namespace
}  // namespace logic_test

namespace logic_test {
namespace {

// Seconds are cut, not rounded, and NaN counts as 0. 10000h 00m 00s would take 14 characters and
// already loses its seconds, so at most 13 are used. 1e12 is limited to 2147483647 s, which is
// 596523 h 14 min.
TEST(LogicManager, CounterDurationTextDropsPartsThatDoNotFit) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{3725, "1h 02m 05s"},  {3725.9, "1h 02m 05s"},
               {0, "0h 00m 00s"},     {36000000, "10000h 00m"},
               {1e12, "596523h 14m"}, {std::numeric_limits<double>::quiet_NaN(), "0h 00m 00s"}};
  for (const auto& c : cases) {
    uint8_t data[EIS_DATA_SIZE];
    // Filling with 0xff makes a missing terminator visible, as leftover bytes would then become
    // part of the compared text.
    memset(data, 0xff, sizeof(data));
    logic_duration_text(c.seconds, data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data),
                          strnlen(reinterpret_cast<const char*>(data), 14)),
              c.text);
  }
}

}  // namespace
}  // namespace logic_test

namespace logic_test {
namespace {

// A telegram reaches the blocks whose slots carry its address, by write or
// listen address, in list order, and no other block.
TEST(LogicManager, TelegramsReachTheBlocksOfTheirAddressInListOrder) {
  _logic_gui_control first = Block(LOGIC_TYP_ABS, 1);
  first.EibUnitIn[0] = Unit("x", InAddr(0), EIS_FLOAT4);
  first.EibUnitOut[0] = Unit("a", OutAddr(0), EIS_FLOAT4);
  _logic_gui_control other = Block(LOGIC_TYP_ABS, 1);
  other.EibUnitIn[0] = Unit("z", InAddr(5), EIS_FLOAT4);
  other.EibUnitOut[0] = Unit("c", OutAddr(2), EIS_FLOAT4);
  _logic_gui_control listening = Block(LOGIC_TYP_ABS, 1);
  listening.EibUnitIn[0] = Unit("y", InAddr(8), EIS_FLOAT4);
  // Together with the write address 1/0/9 this slot listens to 1/0/1. The middle group of that
  // address is 0, so just the first and last parts are set.
  listening.EibUnitIn[0].Addr_Listen[1][0] = InAddr(0).a;
  listening.EibUnitIn[0].Addr_Listen[1][2] = InAddr(0).c;
  listening.EibUnitOut[0] = Unit("b", OutAddr(1), EIS_FLOAT4);
  LogicHarness h;
  // The listening block stands first, so its output 2/0/2 has to go out before 2/0/1: the list
  // decides, not the kind of address that matched.
  h.Load({listening, other, first});
  // Removes whatever the start has sent, so the two telegrams counted below belong to the input.
  h.sent.clear();
  h.In(0, 3);
  ASSERT_EQ(h.sent.size(), 2u);
  EXPECT_EQ(h.sent[0].dest[2], OutAddr(1).c);
  EXPECT_EQ(h.sent[1].dest[2], OutAddr(0).c);
  EXPECT_FALSE(h.Rec(1).InputValid[0]);
  h.In(5, 4);
  EXPECT_EQ(h.Last(OutAddr(2)), 4.0);
  // The telegram for the other block has left the value from 1/0/1 untouched here.
  EXPECT_EQ(h.Rec(0).InputValue[0], 3.0);
}

}  // namespace
}  // namespace logic_test
