// The decoded values of sent telegrams, so block tests compare whole
// sequences of output telegrams at once.
#pragma once

#include <vector>

#include "logic_harness.h"

namespace logic_test {

inline std::vector<double> Values(const std::vector<_eib_telegram>& list) {
  std::vector<double> v;
  for (const auto& t : list) v.push_back(LogicHarness::Value(t));
  return v;
}

}  // namespace logic_test
