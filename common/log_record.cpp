/*
 * Converts telegram log records to and from a fixed 24-byte form and moves whole files of them.
 * Numbers pass through Put64 and Get64, lowest byte first, so the bytes do not depend on the byte
 * order of the host. The readers share LogRecordFromBytes and the writer uses its mirror
 * LogRecordToBytes, so the offsets in both must change together.
 */
#include "log_record.h"

#include <cstring>

#include "atomic_file.h"
#include "descriptor.h"
#include "log.h"

namespace {

void Put64(uint8_t* p, uint64_t v) {
  // 0x0102 is stored as 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void LogRecordToBytes(const _log_record& rec, uint8_t out[LOG_RECORD_SIZE]) {
  memcpy(out, rec.src, 3);
  memcpy(out + 3, rec.dest, 3);
  out[6] = rec.eis;
  out[7] = rec.cmd;
  uint64_t bits = 0;
  const double value = rec.value;
  // Copies the bit pattern of the double; a cast to an integer would drop the fraction, turning
  // 21.5 into 21.
  memcpy(&bits, &value, sizeof(bits));
  Put64(out + 8, bits);
  Put64(out + 16, static_cast<uint64_t>(rec.time));
}

_log_record LogRecordFromBytes(const uint8_t in[LOG_RECORD_SIZE]) {
  _log_record rec;
  memcpy(rec.src, in, 3);
  memcpy(rec.dest, in + 3, 3);
  rec.eis = in[6];
  rec.cmd = in[7];
  const uint64_t bits = Get64(in + 8);
  double value = 0;
  memcpy(&value, &bits, sizeof(value));
  rec.value = value;
  rec.time = static_cast<int64_t>(Get64(in + 16));
  return rec;
}

bool ReadLogRecord(FILE* f, _log_record& rec) {
  uint8_t buf[LOG_RECORD_SIZE];
  if (fread(buf, 1, sizeof(buf), f) != sizeof(buf)) return false;
  rec = LogRecordFromBytes(buf);
  return true;
}

bool AppendRecordFile(const std::string& path, std::vector<_log_record>& records) {
  FILE* f = OpenStream(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[LOG_RECORD_SIZE];
  size_t got;
  // A short read ends the loop and leaves its length in got: a 50-byte file gives two records and
  // got is 2.
  while ((got = fread(buf, 1, sizeof(buf), f)) == sizeof(buf))
    records.push_back(LogRecordFromBytes(buf));
  fclose(f);
  if (got != 0)
    write_log("%s: %d bytes after the last whole record ignored\n", path.c_str(),
              static_cast<int>(got));
  return true;
}

bool ReadRecordFile(const std::string& path, std::vector<_log_record>& records) {
  std::vector<_log_record> read;
  if (!AppendRecordFile(path, read)) return false;
  records.swap(read);
  return true;
}

bool WriteRecordFile(const std::string& path, const std::vector<_log_record>& records) {
  std::vector<uint8_t> bytes(records.size() * LOG_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); ++i)
    LogRecordToBytes(records[i], &bytes[i * LOG_RECORD_SIZE]);
  return WriteFileAtomic(path, bytes.data(), bytes.size()) == WriteResult::Ok;
}
