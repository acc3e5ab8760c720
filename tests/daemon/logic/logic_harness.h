// Test harness of the logic engine: a block manager with its seams captured,
// the clock seam on a manual clock, record builders and an ideal tick driver
// (100 steps of 10 ms give ten 100-ms ticks and one 1-s tick).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "clock.h"
#include "eis_codec.h"
#include "logic/logic_gui.h"
#include "logic/logic_gui_control.h"
#include "logic_record.h"

namespace logic_test {

struct Addr {
  uint8_t a, b, c;
};

inline _eib_unit Unit(const char* name, Addr addr, uint8_t eis) {
  _eib_unit u;
  u.set_name(name);
  u.Addr_Write[0] = addr.a;
  u.Addr_Write[1] = addr.b;
  u.Addr_Write[2] = addr.c;
  u.Eis_Typ = eis;
  return u;
}

// A slot that only carries a name: a wire end or a "#" constant.
inline _eib_unit Named(const char* name) {
  _eib_unit u;
  u.set_name(name);
  return u;
}

// An active block of the type with nothing connected.
inline _logic_gui_control Block(int typ, int typ_logic = 0) {
  _logic_gui_control rec = logic_control_zero();
  rec.UseIt = 1;
  rec.Active = 1;
  rec.Typ = typ;
  rec.TypLogic = typ_logic;
  rec.W = rec.H = 200;
  rec.ValueOutOn = 1.0;
  rec.UseValueOutOn = rec.UseValueOutOff = 1;
  return rec;
}

// Input i bound to data point 1/0/(i+1) as a float, output j to 2/0/(j+1).
inline Addr InAddr(int i) { return {1, 0, static_cast<uint8_t>(i + 1)}; }
inline Addr OutAddr(int j) { return {2, 0, static_cast<uint8_t>(j + 1)}; }
inline void BindInputs(_logic_gui_control& rec, int count, uint8_t eis = EIS_FLOAT4) {
  for (int i = 0; i < count; ++i) rec.EibUnitIn[i] = Unit("in", InAddr(i), eis);
}
inline void BindOutputs(_logic_gui_control& rec, int count, uint8_t eis = EIS_FLOAT4) {
  for (int j = 0; j < count; ++j) rec.EibUnitOut[j] = Unit("out", OutAddr(j), eis);
}

class LogicHarness {
 public:
  LogicHarness() : clock_(1700000000000LL) {
    SetClock(&clock_);
    mgr.SetTelegramSink([this](const _eib_telegram& t) { sent.push_back(t); });
    mgr.SetDebugSink([this](const _logic_debug_state& s) { debug.push_back(s); });
    mgr.SetSenderAddress(1, 1, 250);
  }
  ~LogicHarness() { SetClock(nullptr); }

  // Loads the records and runs the start sequence.
  void Load(const std::vector<_logic_gui_control>& records) {
    mgr.load_records(records);
    mgr.send_debug_all();
    mgr.start();
    mgr.propagate_outputs();
    mgr.after_start();
  }

  void Send(Addr addr, uint8_t eis, double value, uint8_t cmd = CMD_WRITE) {
    const uint8_t group[3] = {addr.a, addr.b, addr.c};
    const uint8_t src[3] = {1, 1, 7};
    _eib_telegram t;
    t.init(cmd, group, src, eis, value);
    mgr.on_telegram(t);
  }
  void In(int i, double value, uint8_t eis = EIS_FLOAT4) { Send(InAddr(i), eis, value); }
  // The daemon replaying a known value at start or reload: a RESPONSE of
  // its own origin.
  void Replay(Addr addr, uint8_t eis, double value) {
    const uint8_t group[3] = {addr.a, addr.b, addr.c};
    const uint8_t src[3] = {1, 1, 250};
    _eib_telegram t;
    t.init(CMD_RESPONSE, group, src, eis, value);
    t.from = FROM_UPDATE_INTERN;
    mgr.on_telegram(t);
  }

  // Runs ms of logic time in 10-ms steps.
  void RunMs(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) Step();
  }
  void Step() {
    clock_.advance_ms(10);
    mgr.tick_10ms();
    ++steps_;
    if (steps_ % 10 == 0) mgr.tick_100ms();
    if (steps_ % 100 == 0) mgr.tick_1s();
  }
  void Seconds(int n) { RunMs(n * 1000LL); }

  // Telegrams sent to a group address, in order.
  std::vector<_eib_telegram> SentTo(Addr addr) const {
    std::vector<_eib_telegram> out;
    for (const auto& t : sent) {
      if (t.dest[0] == addr.a && t.dest[1] == addr.b && t.dest[2] == addr.c) out.push_back(t);
    }
    return out;
  }
  static double Value(const _eib_telegram& t) {
    _eib_telegram copy = t;
    return DecodeEisValue(copy.eis, copy.data);
  }
  // Value of the last telegram to addr; NaN when none was sent.
  double Last(Addr addr) const {
    const auto list = SentTo(addr);
    return list.empty() ? std::numeric_limits<double>::quiet_NaN() : Value(list.back());
  }
  const _logic_gui_control& Rec(size_t i) const { return mgr.block_record(i); }
  double Out(size_t block, int j) const { return Rec(block).OutputValue[j]; }

  CLogic_GUI mgr;
  std::vector<_eib_telegram> sent;
  std::vector<_logic_debug_state> debug;

 private:
  CManualClock clock_;
  int64_t steps_ = 0;
};

}  // namespace logic_test
