// Records of the hotel system, acted on as the link does once it is up.
// Input: 2 bytes length n, n bytes of quarzel_fias.ini, then records, each
// ended by ETX.
#include <cstdint>
#include <string>

#include "devices/fias.h"
#include "fuzz_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string settings = in.text(in.u16() % 8192);
  static CConfig config;
  FuzzReadSettings(config, "quarzel_fias.ini", settings);
  CQuarzel_FIAS part(config, FuzzOutlets());
  std::string record;
  while (in.left() > 0) {
    const uint8_t byte = in.byte();
    if (byte != FIAS_ETX) {
      record += static_cast<char>(byte);
      continue;
    }
    if (record.compare(0, 2, "GI") == 0) part.check_in(record);
    if (record.compare(0, 2, "GO") == 0) part.check_out(record);
    FiasSameRoom(record, "0101");
    record.clear();
  }
  return 0;
}
