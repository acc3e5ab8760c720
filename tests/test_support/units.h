// Data points for tests.
#pragma once

#include <cstdint>

#include "eib_unit.h"

namespace test_support {

// A data point with a name, a write address main/middle/sub and an EIS type.
_eib_unit Unit(const char* name, uint8_t main, uint8_t middle, uint8_t sub, uint8_t eis);

}  // namespace test_support
