// The 24-byte record of the telegram log: the daemon's log files and its
// presence-simulation recording keep it, the panel's charts draw runs of
// it. Its wire and file form is little-endian whatever the host. A record
// file (quarzel.log, the logger's buffer files, the presence-simulation
// recording, a file the panel saves) is a plain run of records without a
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct _log_record {
  uint8_t src[3];   // source (physical) address of the telegram
  uint8_t dest[3];  // group address: main, middle, sub
  uint8_t eis;      // EIS type of the logged data point
  uint8_t cmd;      // CMD_RESPONSE or CMD_WRITE (0 for values a panel recorded itself)
  double value;     // decoded value
  int64_t time;     // reception time, seconds since 1970-01-01 UTC

  _log_record() : src{}, dest{}, eis(0), cmd(0), value(0), time(0) {}
};
#pragma pack(pop)

static_assert(sizeof(_log_record) == 24, "_log_record is a 24-byte file record");

constexpr size_t LOG_RECORD_SIZE = sizeof(_log_record);

void LogRecordToBytes(const _log_record& rec, uint8_t out[LOG_RECORD_SIZE]);
_log_record LogRecordFromBytes(const uint8_t in[LOG_RECORD_SIZE]);

// Reads the next record of an open file; false (rec unchanged) when fewer
// than 24 bytes were left.
bool ReadLogRecord(FILE* f, _log_record& rec);
// Appends every complete record of the file to records (a truncated last
// record is ignored). False (records untouched) when it cannot be opened.
bool AppendRecordFile(const std::string& path, std::vector<_log_record>& records);
// Replaces records with every complete record of the file. False (records
// untouched) when it cannot be opened.
bool ReadRecordFile(const std::string& path, std::vector<_log_record>& records);
// Writes the records to path ("wb": created or truncated). False when the
// file cannot be opened or written.
bool WriteRecordFile(const std::string& path, const std::vector<_log_record>& records);
