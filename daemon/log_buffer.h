// The plain record files of the telegram log and of the presence-simulation
// recording: a run of 24-byte _log_record (common/log_record.h), no header,
// little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log_record.h"

// Writes the records to path ("wb": created or truncated). False when the
// file cannot be opened or written.
bool WriteRecordFile(const std::string& path, const std::vector<_log_record>& records);
// Replaces records with every complete record of the file (a truncated last
// record is ignored). False (records untouched) when it cannot be opened.
bool ReadRecordFile(const std::string& path, std::vector<_log_record>& records);
