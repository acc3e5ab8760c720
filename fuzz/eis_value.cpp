// The value of a telegram's data bytes under every EIS type, and back.
#include <cstdint>
#include <cstring>

#include "eis_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + EIS_DATA_SIZE) return 0;
  const uint8_t eis = data[0];
  uint8_t bytes[EIS_DATA_SIZE];
  std::memcpy(bytes, data + 1, EIS_DATA_SIZE);
  const double value = DecodeEisValue(eis, bytes);
  uint8_t again[EIS_DATA_SIZE];
  EncodeEisValue(value, eis, again);
  GetEisLength(eis);
  DecodeFloat16(bytes);
  EisToUnsigned(value);
  return 0;
}
