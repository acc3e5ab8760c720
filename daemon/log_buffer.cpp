#include "log_buffer.h"

#include <cstdio>
#include <cstring>

bool WriteRecordFile(const std::string& path, const std::vector<_log_record>& records) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::vector<uint8_t> bytes(records.size() * LOG_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); ++i)
    LogRecordToBytes(records[i], &bytes[i * LOG_RECORD_SIZE]);
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool ReadRecordFile(const std::string& path, std::vector<_log_record>& records) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  records.clear();
  uint8_t buf[LOG_RECORD_SIZE];
  while (fread(buf, 1, sizeof(buf), f) == sizeof(buf)) records.push_back(LogRecordFromBytes(buf));
  fclose(f);
  return true;
}
