// Cost of one 10-ms step of the logic engine with sheets of 100, 500 and
// 2,000 blocks: gates, comparators, arithmetic and blinds, chained by
// internal connections. Reports the idle step, a step in which a changed
// value travels over the wires, a step in which a change travels a whole
// chain of 500, 2,000 and 5,000 AND blocks to the last one's telegram (with
// its share of the 10 ms between steps), and the hand-over of one telegram
// that concerns no block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "logic/logic_gui.h"
#include "logic_record.h"

namespace {

_eib_unit Slot(const std::string& name, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0,
               uint8_t eis = 0) {
  _eib_unit u;
  u.set_name(name.c_str());
  u.Addr_Write[0] = a;
  u.Addr_Write[1] = b;
  u.Addr_Write[2] = c;
  u.Eis_Typ = eis;
  return u;
}

// Block i reads the wire of block i-1 (block 0 a data point, 1/0/0; the
// block after a blind the wire the blind reads) and drives its own wire;
// every tenth block also drives a data point with its second output. The
// constants are chosen so that each gate, comparator and arithmetic block
// passes a 0/1 change on within the step (OR with #0, AND, equal-to and
// minimum with #1, times #1, absolute value); a blind starts moving.
std::vector<_logic_gui_control> Sheet(int blocks) {
  static const int kTypes[] = {LOGIC_TYP_OR,      LOGIC_TYP_AND, LOGIC_TYP_CMP_0, LOGIC_TYP_MATH,
                               LOGIC_TYP_MIN_MAX, LOGIC_TYP_ABS, LOGIC_TYP_ROLLO};
  std::vector<_logic_gui_control> sheet;
  for (int i = 0; i < blocks; ++i) {
    _logic_gui_control rec = logic_control_zero();
    rec.UseIt = 1;
    rec.Active = 1;
    rec.Typ = kTypes[i % 7];
    rec.ValueOutOn = 1;
    rec.UseValueOutOn = rec.UseValueOutOff = 1;
    rec.Param[0] = 60;
    const uint8_t sub = static_cast<uint8_t>(i % 250);
    const int from = i > 1 && kTypes[(i - 1) % 7] == LOGIC_TYP_ROLLO ? i - 2 : i - 1;
    rec.EibUnitIn[0] = i == 0 ? Slot("in0", 1, 0, 0, 9) : Slot("_@ac_" + std::to_string(from));
    if (rec.Typ == LOGIC_TYP_MATH) rec.TypLogic = 2;  // multiplication
    if (i % 10 == 0)
      rec.EibUnitOut[1] = Slot("out" + std::to_string(i), 2, static_cast<uint8_t>(i / 250), sub, 9);
    rec.EibUnitIn[1] = Slot(rec.Typ == LOGIC_TYP_OR ? "#0" : "#1");
    rec.EibUnitOut[0] = Slot("_@ac_" + std::to_string(i));
    sheet.push_back(rec);
  }
  return sheet;
}

struct Engine {
  explicit Engine(int blocks) {
    mgr.SetTelegramSink([this](const _eib_telegram&) { ++telegrams; });
    mgr.load_records(Sheet(blocks));
    mgr.start();
    mgr.propagate_outputs();
    mgr.after_start();
    for (int i = 0; i < 1000; ++i) mgr.tick_10ms();  // settle the wires
  }
  CLogic_GUI mgr;
  int64_t telegrams = 0;
};

void BM_LogicStepIdle(benchmark::State& state) {
  Engine e(static_cast<int>(state.range(0)));
  for (auto _ : state) e.mgr.tick_10ms();
  state.counters["blocks"] = static_cast<double>(e.mgr.block_count());
}
BENCHMARK(BM_LogicStepIdle)->Arg(100)->Arg(500)->Arg(2000);

// Each step toggles block 0's input; the change travels over the wires as
// far as the blocks pass it on. Reported: the telegrams of the every-tenth
// blocks' data points per step (so how far the change went). The
// engine alone: the daemon's cost of the same sheet (500 blocks, from a
// panel's write to the telegrams of the data points) is link_e2e's "logic
// chain in the daemon".
void BM_LogicStepWithWireChange(benchmark::State& state) {
  Engine e(static_cast<int>(state.range(0)));
  const uint8_t group[3] = {1, 0, 0};
  const uint8_t src[3] = {1, 1, 1};
  double v = 0;
  const int64_t before = e.telegrams;
  int64_t steps = 0;
  for (auto _ : state) {
    _eib_telegram t;
    t.init(CMD_WRITE, group, src, 9, v = v == 0 ? 1 : 0);
    e.mgr.on_telegram(t);
    e.mgr.tick_10ms();
    ++steps;
  }
  const double sent = static_cast<double>(e.telegrams - before) / static_cast<double>(steps);
  // Every tenth block drives a data point, about two in five of them send
  // on a change of the input; fewer than one in four: the change stopped.
  if (sent < static_cast<double>(e.mgr.block_count()) / 40)
    state.SkipWithError("the change did not travel the sheet");
  state.counters["blocks"] = static_cast<double>(e.mgr.block_count());
  state.counters["data_point_telegrams_per_step"] = sent;
}
BENCHMARK(BM_LogicStepWithWireChange)->Arg(100)->Arg(500)->Arg(2000);

// A chain of AND blocks: block 0 reads a data point, block i the wire of
// block i-1, the last block drives a data point. Every iteration toggles
// the first input, and the change travels the whole chain within the step
// until the last block sends its telegram.
std::vector<_logic_gui_control> AndChain(int blocks) {
  std::vector<_logic_gui_control> sheet;
  for (int i = 0; i < blocks; ++i) {
    _logic_gui_control rec = logic_control_zero();
    rec.UseIt = 1;
    rec.Active = 1;
    rec.Typ = LOGIC_TYP_AND;
    rec.Param[0] = 1;  // evaluate on every change
    rec.ValueOutOn = 1;
    rec.UseValueOutOn = rec.UseValueOutOff = 1;
    rec.EibUnitIn[0] =
        i == 0 ? Slot("chain in", 3, 0, 1, 1) : Slot("_@ch_" + std::to_string(i - 1));
    rec.EibUnitIn[1] = Slot("#1");
    rec.EibUnitOut[0] =
        i == blocks - 1 ? Slot("chain out", 3, 0, 2, 1) : Slot("_@ch_" + std::to_string(i));
    sheet.push_back(rec);
  }
  return sheet;
}

void BM_LogicChangeThroughChain(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  CLogic_GUI mgr;
  int64_t telegrams = 0;
  mgr.SetTelegramSink([&](const _eib_telegram&) { ++telegrams; });
  mgr.load_records(AndChain(blocks));
  mgr.start();
  mgr.propagate_outputs();
  mgr.after_start();
  for (int i = 0; i < 1000; ++i) mgr.tick_10ms();
  const uint8_t group[3] = {3, 0, 1};
  const uint8_t src[3] = {1, 1, 1};
  int64_t iterations = 0;
  double v = 0;  // the chain rests at 0: the first toggle sends
  const int64_t before = telegrams;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    _eib_telegram t;
    t.init(CMD_WRITE, group, src, 1, v = v == 0 ? 1 : 0);
    mgr.on_telegram(t);
    mgr.tick_10ms();
    ++iterations;
  }
  // Each step must carry its change to the end of the chain.
  if (telegrams - before != iterations) {
    state.SkipWithError(("the change did not reach the last block in its step: " +
                         std::to_string(telegrams - before) + " of " + std::to_string(iterations))
                            .c_str());
  }
  state.counters["blocks"] = blocks;
  // What one such step takes of the 10 ms between steps.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  state.counters["share_of_10ms_%"] = took.count() / static_cast<double>(iterations) / 10e-3 * 100;
}
BENCHMARK(BM_LogicChangeThroughChain)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

void BM_LogicTelegramNoBlock(benchmark::State& state) {
  Engine e(static_cast<int>(state.range(0)));
  const uint8_t group[3] = {7, 7, 7};
  const uint8_t src[3] = {1, 1, 1};
  _eib_telegram t;
  t.init(CMD_WRITE, group, src, 9, 1);
  for (auto _ : state) e.mgr.on_telegram(t);
  state.counters["blocks"] = static_cast<double>(e.mgr.block_count());
}
BENCHMARK(BM_LogicTelegramNoBlock)->Arg(100)->Arg(500)->Arg(2000);

}  // namespace
