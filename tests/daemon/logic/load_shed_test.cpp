#include <gtest/gtest.h>

#include <vector>

#include "logic_harness.h"

namespace logic_test {
namespace {

constexpr Addr kLock{6, 1, 0};  // channel lock addresses 6/1/i
constexpr uint8_t kShedMain = 6, kShedMiddle = 2;

// Meter pulse and period start on switching data points, limit 10 kW,
// period 900 s, 1 Wh per pulse, restore window 10 %.
_logic_gui_control DuoMax(int channels) {
  _logic_gui_control rec = Block(LOGIC_TYP_DUO_MAX);
  rec.EibUnitIn[0] = Unit("pulse", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("period", InAddr(1), EIS_SWITCH);
  rec.EibUnitIn[2] = Named("#10");
  rec.EibUnitIn[3] = Named("#900");
  BindOutputs(rec, 7);
  rec.Param[1] = 1;
  rec.Param[3] = 10;
  rec.Param[4] = channels;
  rec.Param[5] = kLock.a;
  rec.Param[6] = kLock.b;
  rec.Param[7] = kShedMain;
  rec.Param[8] = kShedMiddle;
  return rec;
}

void Pulse(LogicHarness& h) {
  h.In(0, 1, EIS_SWITCH);
  h.In(0, 0, EIS_SWITCH);
}

// Channel telegrams in order, as (sub group, value).
std::vector<std::pair<int, int>> Channels(const LogicHarness& h) {
  std::vector<std::pair<int, int>> out;
  for (const auto& t : h.sent) {
    if (t.dest[0] == kShedMain && t.dest[1] == kShedMiddle) out.push_back({t.dest[2], t.data[0]});
  }
  return out;
}

std::vector<int> ShedChannels(const LogicHarness& h, int n) {
  std::vector<int> shed;
  int state[256] = {};
  for (const auto& c : Channels(h)) state[c.first] = c.second;
  for (int i = 0; i < n; ++i) {
    if (state[i]) shed.push_back(i);
  }
  return shed;
}

TEST(BlockLoadShed, AllowedEnergyAndPulsePower) {
  LogicHarness h;
  h.Load({DuoMax(4)});
  h.In(1, 1, EIS_SWITCH);  // period start
  h.Seconds(60);
  EXPECT_NEAR(h.Out(0, 0), 10.0 * 60 / 3600, 1e-9);

  Pulse(h);  // the first pulse only records its time
  EXPECT_EQ(h.Out(0, 2), 0.0);
  EXPECT_NEAR(h.Out(0, 1), 0.001, 1e-12);
  h.RunMs(3600);
  Pulse(h);
  EXPECT_NEAR(h.Out(0, 2), 1.0, 1e-9);                  // kW of the last interval
  EXPECT_NEAR(h.Out(0, 1), 0.002, 1e-12);               // kWh counted
  EXPECT_NEAR(h.Out(0, 4), 0.002 * 3600 / 63.6, 1e-9);  // mean over the period
  EXPECT_EQ(h.Out(0, 5), 1.0);                          // rising tendency
  h.RunMs(1800);
  Pulse(h);
  EXPECT_NEAR(h.Out(0, 2), 2.0, 1e-9);
  EXPECT_NEAR(h.Out(0, 3), 3.0, 1e-9);

  h.In(1, 0, EIS_SWITCH);
  h.In(1, 1, EIS_SWITCH);  // new period: counters cleared
  EXPECT_EQ(h.Out(0, 1), 0.0);
  EXPECT_EQ(h.Out(0, 3), 0.0);
}

TEST(BlockLoadShed, ShedsInOrderSkipsLockedAndRestores) {
  LogicHarness h;
  h.Load({DuoMax(4)});
  h.Send({kLock.a, kLock.b, 1}, EIS_SWITCH, 1);  // channel 1 is never shed
  Pulse(h);                                      // starts the period
  h.RunMs(100);
  Pulse(h);  // 2 Wh used, nothing allowed yet
  EXPECT_EQ(h.Out(0, 6), 1.0);
  EXPECT_EQ(ShedChannels(h, 4), (std::vector<int>{0}));
  EXPECT_EQ(Channels(h).size(), 4u);  // a decision sends every channel
  h.RunMs(100);
  Pulse(h);
  EXPECT_EQ(h.Out(0, 6), 3.0);
  EXPECT_EQ(ShedChannels(h, 4), (std::vector<int>{0, 2}));

  // 10 s later 27.8 Wh are allowed and 4 Wh used: restore the last shed.
  h.Seconds(10);
  Pulse(h);
  EXPECT_EQ(h.Out(0, 6), 1.0);
  EXPECT_EQ(ShedChannels(h, 4), (std::vector<int>{0}));
  for (const auto& c : Channels(h)) {
    if (c.first == 1) {
      EXPECT_EQ(c.second, 0);
    }
  }
}

TEST(BlockLoadShed, ChannelTelegramFormatAndSwitchedBackFromElsewhere) {
  LogicHarness h;
  h.Load({DuoMax(2)});
  Pulse(h);
  h.RunMs(100);
  Pulse(h);
  const _eib_telegram* first = nullptr;
  for (const auto& t : h.sent) {
    if (t.dest[0] == kShedMain && t.dest[1] == kShedMiddle && t.dest[2] == 0) first = &t;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->cmd, CMD_WRITE);
  EXPECT_EQ(first->eis, 1);
  EXPECT_EQ(first->len, 1);
  EXPECT_EQ(first->data[0], 1);
  EXPECT_EQ(first->src[2], 250);
  h.sent.clear();
  // Someone switches the shed channel on again: the block switches it back.
  h.Send({kShedMain, kShedMiddle, 0}, EIS_SWITCH, 0);
  h.Seconds(1);
  EXPECT_EQ(Channels(h), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(BlockLoadShed, ChannelCountLimits) {
  for (auto c : {std::pair<int, size_t>{300, 255}, {0, 8}, {-3, 8}, {3, 3}}) {
    LogicHarness h;
    h.Load({DuoMax(c.first)});
    Pulse(h);
    h.RunMs(100);
    Pulse(h);
    EXPECT_EQ(Channels(h).size(), c.second) << c.first;
  }
}

TEST(BlockLoadShed, LockedBlockSendsNoChannel) {
  LogicHarness h;
  _logic_gui_control rec = DuoMax(4);
  rec.EibUnitSperre = Unit("lock", {7, 7, 7}, EIS_SWITCH);
  h.Load({rec});
  h.Send({7, 7, 7}, EIS_SWITCH, 1);
  Pulse(h);
  h.RunMs(100);
  Pulse(h);
  h.Seconds(3);
  EXPECT_TRUE(Channels(h).empty());
}

TEST(BlockLoadShed, CyclicResendOfAllChannels) {
  LogicHarness h;
  _logic_gui_control rec = DuoMax(3);
  rec.Zykl = 5;
  h.Load({rec});
  h.Seconds(4);
  EXPECT_TRUE(Channels(h).empty());
  h.Seconds(1);
  EXPECT_EQ(Channels(h).size(), 3u);
  h.Seconds(5);
  EXPECT_EQ(Channels(h).size(), 6u);
}

}  // namespace
}  // namespace logic_test
