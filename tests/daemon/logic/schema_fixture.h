// Shared fixture of the plant-schema block tests: one schema block with
// inputs 0-7 and outputs 0-7 bound, driven one-second tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logic_harness.h"

namespace logic_test {

using Slots = std::vector<std::pair<int, double>>;  // (slot, value)

// A schema block with inputs 0-7 bound as floats, outputs 0-7 with out_eis
// and the given parameters.
inline _logic_gui_control SchemaBlock(int schema, const Slots& params,
                                      uint8_t out_eis = EIS_FLOAT4) {
  _logic_gui_control rec = Block(LOGIC_TYP_SCHEMA, schema);
  BindInputs(rec, 8);
  BindOutputs(rec, 8, out_eis);
  for (const auto& p : params) rec.Param[p.first] = p.second;
  return rec;
}

class SchemaFixture : public ::testing::Test {
 protected:
  void Load(const _logic_gui_control& rec) { h.Load({rec}); }
  void Inputs(const Slots& inputs) {
    for (const auto& in : inputs) h.In(in.first, in.second);
  }
  void Tick() { h.Seconds(1); }
  double Out(int j) const { return h.Out(0, j); }
  // Output j over n ticks as a string of its values (one digit each).
  std::string History(int j, int n) {
    std::string s;
    for (int t = 0; t < n; ++t) {
      Tick();
      s += std::to_string(static_cast<int>(Out(j)));
    }
    return s;
  }
  // Sets the inputs, ticks once and checks the outputs.
  void Expect(const Slots& inputs, const Slots& outputs, const char* what) {
    Inputs(inputs);
    Tick();
    for (const auto& o : outputs) EXPECT_EQ(Out(o.first), o.second) << what << " A" << o.first + 1;
  }

  LogicHarness h;
};

}  // namespace logic_test
