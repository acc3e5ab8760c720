// A file of 24-byte log records, as the telegram log and the presence
// simulation read it back.
#include <cstdint>
#include <vector>

#include "eis_codec.h"
#include "fuzz_support.h"
#include "log_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  std::vector<_log_record> records;
  ReadRecordFile(file.path(), records);
  for (const _log_record& r : records) {
    uint8_t bytes[LOG_RECORD_SIZE];
    LogRecordToBytes(r, bytes);
    GetEisLength(r.eis);
  }
  return 0;
}
