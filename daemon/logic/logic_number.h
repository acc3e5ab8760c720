// Number conversions of the logic blocks. Every double-to-integer conversion
// of a block goes through these: the fraction is dropped toward zero, a NaN
// gives 0 and a value beyond the target range stands at the range's end, so
// no conversion is ever undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

template <class Int>
Int logic_to_int(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (t >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(t);
}

inline int16_t logic_to_int16(double value) { return logic_to_int<int16_t>(value); }
inline int32_t logic_to_int32(double value) { return logic_to_int<int32_t>(value); }
inline uint32_t logic_to_uint32(double value) { return logic_to_int<uint32_t>(value); }

inline int32_t saturate_int32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}
