// The 24-byte record of the telegram log and of the presence-simulation
// recording, and the plain record files both keep (a run of records, no
// header, little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct _log_record {
  uint8_t src[3];   // source (physical) address of the telegram
  uint8_t dest[3];  // group address: main, middle, sub
  uint8_t eis;      // EIS type of the logged data point
  uint8_t cmd;      // CMD_RESPONSE or CMD_WRITE
  double value;     // decoded value
  int64_t time;     // reception time, seconds since 1970-01-01 UTC

  _log_record() : src{}, dest{}, eis(0), cmd(0), value(0), time(0) {}
};
#pragma pack(pop)

static_assert(sizeof(_log_record) == 24, "_log_record is a 24-byte file record");

constexpr size_t LOG_RECORD_SIZE = sizeof(_log_record);

// Wire and file form of one record (little-endian whatever the host).
void LogRecordToBytes(const _log_record& rec, uint8_t out[LOG_RECORD_SIZE]);
_log_record LogRecordFromBytes(const uint8_t in[LOG_RECORD_SIZE]);

// Writes the records to path ("wb": created or truncated). False when the
// file cannot be opened or written.
bool WriteRecordFile(const std::string& path, const std::vector<_log_record>& records);
// Replaces records with every complete record of the file (a truncated last
// record is ignored). False (records untouched) when it cannot be opened.
bool ReadRecordFile(const std::string& path, std::vector<_log_record>& records);
