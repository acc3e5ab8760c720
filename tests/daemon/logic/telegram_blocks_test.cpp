#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_files_support.h"
#include "logic_harness.h"
#include "sent_values.h"

namespace logic_test {
namespace {

// The telegrams the logic sent with the command, in order.
std::vector<_eib_telegram> SentWith(const LogicHarness& h, uint8_t cmd) {
  std::vector<_eib_telegram> out;
  for (const auto& t : h.sent) {
    if (t.cmd == cmd) out.push_back(t);
  }
  return out;
}
std::vector<_eib_telegram> Reads(const LogicHarness& h) { return SentWith(h, CMD_READ); }
std::vector<_eib_telegram> Writes(const LogicHarness& h) { return SentWith(h, CMD_WRITE); }

TEST(BlockTelegram, WatchdogAlarmsAfterSilenceAndRepeats) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_TELEGRAMM_UEBERWACHUNG);
  rec.EibUnitIn[0] = Unit("watched", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named("#60");
  rec.EibUnitIn[2] = Unit("reset", InAddr(2), EIS_SWITCH);
  rec.EibUnitOut[0] = Unit("alarm", OutAddr(0), EIS_SWITCH);
  rec.EibUnitOut[1] = Unit("rest", OutAddr(1), EIS_FLOAT4);
  h.Load({rec});
  h.Seconds(100);  // not armed before the first telegram
  EXPECT_TRUE(h.SentTo(OutAddr(0)).empty());

  h.Send(InAddr(0), EIS_SWITCH, 0, CMD_RESPONSE);
  h.Seconds(10);
  EXPECT_EQ(h.Last(OutAddr(1)), 50.0);
  h.In(0, 0, EIS_SWITCH);  // a WRITE re-arms
  h.Seconds(59);
  EXPECT_TRUE(h.SentTo(OutAddr(0)).empty());
  h.Seconds(1);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1}));
  h.Seconds(60);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 1}));
  h.In(2, 1, EIS_SWITCH);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 1, 0}));
}

TEST(BlockTelegram, ReadOneOnEdgesCountsRequests) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_TGM_READ_1, 0);
  rec.EibUnitIn[0] = Unit("trigger", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("target", {5, 0, 1}, EIS_FLOAT4);
  rec.EibUnitOut[0] = Unit("status", OutAddr(0), EIS_FLOAT4);
  h.Load({rec});
  h.In(0, 1, EIS_SWITCH);
  h.In(0, 1, EIS_SWITCH);
  h.In(0, 0, EIS_SWITCH);
  h.In(0, 1, EIS_SWITCH);
  const auto reads = Reads(h);
  ASSERT_EQ(reads.size(), 2u);
  const _eib_telegram& r = reads[0];
  EXPECT_EQ(r.dest[0], 5);
  EXPECT_EQ(r.dest[1], 0);
  EXPECT_EQ(r.dest[2], 1);
  EXPECT_EQ(r.eis, EIS_FLOAT4);
  EXPECT_EQ(r.len, 1);
  EXPECT_EQ(r.data[0], 0);
  EXPECT_EQ(r.src[0], 1);
  EXPECT_EQ(r.src[1], 1);
  EXPECT_EQ(r.src[2], 250);
  EXPECT_EQ(r.from, FROM_LOGIC_GUI);
  EXPECT_EQ(h.Last(OutAddr(0)), 2.0);
}

TEST(BlockTelegram, ReadOneCyclic) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_TGM_READ_1, 3);
  rec.EibUnitIn[0] = Named("#300");
  rec.EibUnitIn[1] = Unit("target", {5, 0, 1}, EIS_FLOAT4);
  rec.EibUnitOut[0] = Unit("status", OutAddr(0), EIS_FLOAT4);
  h.Load({rec});
  h.Seconds(1);
  EXPECT_EQ(h.Last(OutAddr(0)), 299.0);
  h.Seconds(298);
  EXPECT_TRUE(Reads(h).empty());
  h.Seconds(1);
  EXPECT_EQ(Reads(h).size(), 1u);
  EXPECT_EQ(h.Last(OutAddr(0)), 300.0);
  h.Seconds(300);
  EXPECT_EQ(Reads(h).size(), 2u);
}

TEST(BlockTelegram, ReadOneSkipsSlotsWithoutType) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_TGM_READ_1, 0);
  rec.EibUnitIn[0] = Unit("trigger", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named("some_wire");
  h.Load({rec});
  h.In(0, 1, EIS_SWITCH);
  EXPECT_TRUE(Reads(h).empty());
  EXPECT_EQ(h.Out(0, 0), 1.0);
}

_logic_gui_control Read16(int mode, double first_delay, double spacing) {
  _logic_gui_control rec = Block(LOGIC_TYP_TGM_READ_16, mode);
  rec.EibUnitIn[0] = Unit("trigger", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("blocked", InAddr(1), EIS_SWITCH);
  BindOutputs(rec, 16);
  rec.EibUnitOut[9] = Named("no_type");
  rec.Param[0] = first_delay;
  rec.Param[1] = spacing;
  return rec;
}

// A cycle time below one second is no cycle: not yet received (0), zero,
// negative or a fraction, neither block reads every second (TGM_READ_16
// would send sixteen reads a second); once the time arrives they cycle.
TEST(BlockTelegram, CyclicReadsNeedACycleOfASecondOrMore) {
  for (int typ : {LOGIC_TYP_TGM_READ_1, LOGIC_TYP_TGM_READ_16}) {
    for (double time : {0.0, -5.0, 0.5}) {
      SCOPED_TRACE(std::to_string(typ) + " " + std::to_string(time));
      LogicHarness h;
      _logic_gui_control rec = typ == LOGIC_TYP_TGM_READ_1 ? Block(typ, 3) : Read16(4, 0, 0);
      rec.EibUnitIn[0] = Unit("time", InAddr(0), EIS_FLOAT4);
      if (typ == LOGIC_TYP_TGM_READ_1) rec.EibUnitIn[1] = Unit("target", {5, 0, 1}, EIS_FLOAT4);
      h.Load({rec});
      if (time != 0.0) h.In(0, time);
      h.Seconds(60);
      EXPECT_TRUE(Reads(h).empty());
      h.In(0, 10);
      h.Seconds(60);
      EXPECT_EQ(Reads(h).size(), typ == LOGIC_TYP_TGM_READ_1 ? 6u : 6u * 15u);
    }
  }
}

TEST(BlockTelegram, ReadSixteenPacedOrAllAtOnce) {
  {
    LogicHarness h;
    h.Load({Read16(0, 0, 5)});
    h.In(0, 1, EIS_SWITCH);
    h.RunMs(490);
    EXPECT_TRUE(Reads(h).empty());
    h.RunMs(10);
    ASSERT_EQ(Reads(h).size(), 1u);
    EXPECT_EQ(Reads(h)[0].dest[2], 1);
    h.RunMs(500);
    ASSERT_EQ(Reads(h).size(), 2u);
    EXPECT_EQ(Reads(h)[1].dest[2], 2);
    h.RunMs(10000);
    const auto reads = Reads(h);
    ASSERT_EQ(reads.size(), 15u);  // slot 10 has no data point type
    EXPECT_EQ(reads.back().dest[2], 16);
  }
  {
    LogicHarness h;
    h.Load({Read16(1, 0, 0)});  // falling edge, all at once
    h.In(0, 1, EIS_SWITCH);
    EXPECT_TRUE(Reads(h).empty());
    h.In(0, 0, EIS_SWITCH);
    EXPECT_EQ(Reads(h).size(), 15u);
  }
}

TEST(BlockTelegram, ReadSixteenBlockedRunStillAdvances) {
  LogicHarness h;
  h.Load({Read16(0, 0, 1)});
  h.In(1, 1, EIS_SWITCH);
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(500);
  h.In(1, 0, EIS_SWITCH);
  h.RunMs(2000);  // the rest of the run, then nothing
  const auto reads = Reads(h);
  ASSERT_EQ(reads.size(), 10u);  // slots 6..16 without slot 10
  EXPECT_EQ(reads.front().dest[2], 6);
}

TEST(BlockTelegram, ReadSixteenOnWriteAfterDelayRestartsWait) {
  LogicHarness h;
  h.Load({Read16(3, 10, 0)});
  h.In(0, 0, EIS_SWITCH);
  h.Seconds(5);
  h.In(0, 0, EIS_SWITCH);  // restarts the wait
  h.Seconds(9);
  EXPECT_TRUE(Reads(h).empty());
  h.Seconds(1);
  EXPECT_EQ(Reads(h).size(), 15u);
}

TEST(BlockTelegram, ReadSixteenCyclicAndAnswersReadBack) {
  LogicHarness h;
  _logic_gui_control rec = Read16(4, 0, 0);
  rec.EibUnitIn[0] = Named("#20");
  h.Load({rec});
  h.Seconds(19);
  EXPECT_TRUE(Reads(h).empty());
  h.Seconds(1);
  EXPECT_EQ(Reads(h).size(), 15u);
  h.Send(OutAddr(2), EIS_FLOAT4, 17.25, CMD_RESPONSE);
  EXPECT_EQ(h.Out(0, 2), 17.25);
}

TEST(BlockTelegram, MonitorBlocksMirrorTheirDataPoints) {
  for (int typ : {LOGIC_TYP_EIBTEST, LOGIC_TYP_TGM_MON}) {
    LogicHarness h;
    _logic_gui_control rec = Block(typ);
    BindOutputs(rec, 8);
    h.Load({rec});
    h.Send(OutAddr(4), EIS_FLOAT4, 3.5);
    h.Send(OutAddr(6), EIS_FLOAT4, -1, CMD_RESPONSE);
    h.Seconds(2);
    EXPECT_EQ(h.Out(0, 4), 3.5);
    EXPECT_EQ(h.Out(0, 6), -1.0);
    EXPECT_TRUE(h.sent.empty());
  }
}

// The blocks whose outputs only name the data points they watch or read,
// and the scene block, whose outputs hold its data points' values: each
// with "Rollo" (1-byte percent) on output 1 and "Soll" (2-byte float) on
// output 2, a lock on 4/0/1 and, for the scene block, a scene number on
// 1/0/1 and its enable on 1/0/2.
constexpr Addr kLock = {4, 0, 1};
constexpr Addr kRollo = {2, 0, 1};
constexpr Addr kSoll = {2, 0, 2};

_logic_gui_control Watching(int typ) {
  _logic_gui_control rec = Block(typ, typ == LOGIC_TYP_TGM_READ_16 ? 4 : 0);
  if (typ == LOGIC_TYP_TGM_READ_16) rec.EibUnitIn[0] = Named("#2");  // reads every 2 s
  if (typ == LOGIC_TYP_SZENE) {
    CopyText(rec.Name, sizeof(rec.Name), "scenes.ini");
    rec.EibUnitIn[0] = Unit("Szenennummer", InAddr(0), EIS_COUNTER8);
    rec.EibUnitIn[1] = Unit("Freigabe", InAddr(1), EIS_SWITCH);
  }
  rec.EibUnitSperre = Unit("lock", kLock, EIS_SWITCH);
  rec.EibUnitOut[0] = Unit("Rollo", kRollo, EIS_PERCENT);
  rec.EibUnitOut[1] = Unit("Soll", kSoll, EIS_FLOAT2);
  return rec;
}

// What the watched data points carry becomes the outputs' values, shown
// and carried on over wires, but the block never writes those data points
// with them: not when it computes, not by the cyclic re-send.
TEST(BlockTelegram, WatchingBlocksTakeTheirDataPointsValuesAndNeverWriteThem) {
  for (int typ : {LOGIC_TYP_EIBTEST, LOGIC_TYP_TGM_MON, LOGIC_TYP_TGM_READ_16}) {
    SCOPED_TRACE(typ);
    LogicHarness h;
    _logic_gui_control rec = Watching(typ);
    rec.Zykl = 1;
    _logic_gui_control sum = Block(LOGIC_TYP_MATH);
    sum.EibUnitIn[0] = Named("Soll");
    sum.EibUnitIn[1] = Named("#1");
    h.Load({rec, sum});
    h.Send(kRollo, EIS_PERCENT, 19, CMD_RESPONSE);
    h.Send(kSoll, EIS_FLOAT2, 21.5, CMD_RESPONSE);
    h.Seconds(5);
    h.Send(kSoll, EIS_FLOAT2, 22.5);
    h.Seconds(5);
    EXPECT_EQ(h.Out(0, 0), 19.0);
    EXPECT_EQ(h.Out(0, 1), 22.5);
    EXPECT_EQ(h.Out(1, 0), 23.5);
    EXPECT_TRUE(Writes(h).empty()) << Writes(h).size() << " writes";
    EXPECT_EQ(Reads(h).empty(), typ != LOGIC_TYP_TGM_READ_16);
  }
}

// A lock of such a block writes no 0 over the data points, its release
// writes nothing, and the outputs keep following their data points; a
// locked scene block recalls nothing.
TEST(BlockTelegram, ALockNeitherZeroesNorWritesWhatABlockWatchesOrMirrors) {
  for (int typ : {LOGIC_TYP_EIBTEST, LOGIC_TYP_TGM_MON, LOGIC_TYP_TGM_READ_16, LOGIC_TYP_SZENE}) {
    SCOPED_TRACE(typ);
    BlockFileDir files;
    LogicHarness h;
    h.Load({Watching(typ)});
    h.Send(InAddr(1), EIS_SWITCH, 1);  // the scene block's enable
    h.Send(kRollo, EIS_PERCENT, 40);
    h.Send(kSoll, EIS_FLOAT2, 21.5, CMD_RESPONSE);
    h.sent.clear();

    h.Send(kLock, EIS_SWITCH, 1);
    h.Send(kSoll, EIS_FLOAT2, 19);
    h.Send(InAddr(0), EIS_COUNTER8, 5);  // a scene recall
    h.Seconds(3);
    EXPECT_EQ(h.Out(0, 0), 40.0);
    EXPECT_EQ(h.Out(0, 1), 19.0);
    h.Send(kLock, EIS_SWITCH, 0);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 0), 40.0);
    EXPECT_EQ(h.Out(0, 1), 19.0);
    EXPECT_TRUE(Writes(h).empty()) << Writes(h).size() << " writes";
  }
}

}  // namespace
}  // namespace logic_test
