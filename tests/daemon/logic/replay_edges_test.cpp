// Values the daemon replays from its known values at start and after a
// reload reach the blocks as the levels their data points already have:
// a block takes them as its inputs (and lock) without acting on an edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic_harness.h"

namespace logic_test {
namespace {

constexpr Addr kLock{3, 0, 1};

struct ReplayedValue {
  Addr addr;
  uint8_t eis;
  double value;
};

struct ReplayCase {
  const char* name;
  _logic_gui_control (*block)();
  std::vector<ReplayedValue> replays;
  std::vector<double> sent;  // values of the telegrams sent within 3 s after
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

// A push button whose long press (1 s) sends 80 on output 1.
_logic_gui_control Button() {
  _logic_gui_control rec = Block(LOGIC_TYP_MULTIF_TAST_2);
  rec.EibUnitIn[0] = Unit("Taster", InAddr(0), EIS_SWITCH);
  BindOutputs(rec, 3);
  rec.Param[0] = 10;
  rec.Param[3] = 80;
  rec.Param[4] = 20;
  return rec;
}

// An AND gate of two switches with a lock.
_logic_gui_control LockedGate() {
  _logic_gui_control rec = Block(LOGIC_TYP_AND);
  BindInputs(rec, 2, EIS_SWITCH);
  BindOutputs(rec, 1, EIS_SWITCH);
  rec.EibUnitSperre = Unit("Sperre", kLock, EIS_SWITCH);
  return rec;
}

// A block of the type with `inputs` switch inputs and `outputs` switch
// outputs on data points.
_logic_gui_control Switches(int typ, int typ_logic, int inputs, int outputs) {
  _logic_gui_control rec = Block(typ, typ_logic);
  BindInputs(rec, inputs, EIS_SWITCH);
  BindOutputs(rec, outputs, EIS_SWITCH);
  return rec;
}

// Assignment modes 1 (rising edge), 3 (toggle) and 4 (change).
_logic_gui_control AssignRising() { return Switches(LOGIC_TYP_ASSIGN_1_1, 1, 1, 1); }
_logic_gui_control AssignToggle() { return Switches(LOGIC_TYP_ASSIGN_NN, 3, 2, 2); }
_logic_gui_control AssignChange() {
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_1N, 4);
  BindInputs(rec, 1);
  BindOutputs(rec, 2);
  return rec;
}
_logic_gui_control SetReset() { return Switches(LOGIC_TYP_ASSIGN_SR, 0, 3, 1); }
_logic_gui_control PulseOnRise() { return Switches(LOGIC_TYP_TRIGGER, 0, 1, 1); }
// Watches input 1; a rising edge sends the alarm output 0 at once.
_logic_gui_control Watch() { return Switches(LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, 0, 1, 2); }
// Reads the data point of input 2 on a rising edge of input 1.
_logic_gui_control ReadOnRise() {
  _logic_gui_control rec = Switches(LOGIC_TYP_TGM_READ_1, 0, 1, 0);
  rec.EibUnitIn[1] = Unit("Adresse", InAddr(1), EIS_SWITCH);
  return rec;
}
// Colour 1 on input 4, the colour chosen on input 3.
_logic_gui_control Colours() {
  _logic_gui_control rec = Block(LOGIC_TYP_RGB);
  BindInputs(rec, 4);
  BindOutputs(rec, 3);
  return rec;
}

class ReplayedValues : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayedValues, AreLevelsNotEdges) {
  const ReplayCase& c = GetParam();
  LogicHarness h;
  h.Load({c.block()});
  h.sent.clear();
  for (const ReplayedValue& r : c.replays) h.Replay(r.addr, r.eis, r.value);
  h.Seconds(3);
  std::vector<double> sent;
  for (const _eib_telegram& t : h.sent) sent.push_back(LogicHarness::Value(t));
  EXPECT_EQ(sent, c.sent);
  for (const ReplayedValue& r : c.replays) {
    const bool lock = r.addr.a == kLock.a && r.addr.c == kLock.c;
    const double taken = lock ? h.Rec(0).LockValue : h.Rec(0).InputValue[r.addr.c - 1];
    EXPECT_EQ(taken, r.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BlockEdges, ReplayedValues,
    ::testing::Values(
        // A button still held is no press, so no long press follows.
        ReplayCase{"ButtonHeld", Button, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        // A lock already on: the outputs were sent as 0 when it came on.
        ReplayCase{"LockOn", LockedGate, {{kLock, EIS_SWITCH, 1}, {InAddr(0), EIS_SWITCH, 1}}, {}},
        // Levels stay right: both inputs on make the gate's output 1.
        ReplayCase{"GateLevels",
                   LockedGate,
                   {{InAddr(0), EIS_SWITCH, 1}, {InAddr(1), EIS_SWITCH, 1}},
                   {1}},
        // Blocks that remember their last input themselves: a replayed level
        // fires no assignment, pulse, alarm, read request or colour.
        ReplayCase{"AssignRising", AssignRising, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        ReplayCase{"AssignToggle", AssignToggle, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        ReplayCase{"AssignChange", AssignChange, {{InAddr(0), EIS_FLOAT4, 5}}, {}},
        ReplayCase{
            "SetReset", SetReset, {{InAddr(0), EIS_SWITCH, 1}, {InAddr(2), EIS_SWITCH, 1}}, {}},
        ReplayCase{"PulseOnRise", PulseOnRise, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        ReplayCase{"WatchRising", Watch, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        ReplayCase{"ReadOnRise", ReadOnRise, {{InAddr(0), EIS_SWITCH, 1}}, {}},
        ReplayCase{"ColourChosen",
                   Colours,
                   {{InAddr(3), EIS_FLOAT4, 0xFF0000}, {InAddr(2), EIS_FLOAT4, 1}},
                   {}}),
    [](const ::testing::TestParamInfo<ReplayCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace logic_test
