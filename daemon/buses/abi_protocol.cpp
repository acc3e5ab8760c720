/*
 * Builds, checks and logs the frames exchanged with the alarm panel, and tracks the value behind
 * each data point. Outgoing messages go through make, which fills the fields and calls encode to
 * lay out the bytes the link thread writes. Incoming ones go through parse, which takes the header
 * and data already read and computes the checksum the caller then compares with the received one.
 * An _abi_var must be bound by init first; after that, accept takes values from telegrams and
 * publish decides whether a value is due to be sent.
 */
#include "buses/abi_protocol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"
#include "config.h"
#include "log.h"
#include "log_limit.h"

namespace {

// A range of function codes, both ends included, with its log text; the text carries its own line
// end, so dump adds none.
struct FunctionName {
  uint8_t first;
  uint8_t last;
  const char* name;
};

const FunctionName kFunctionNames[] = {
    {0x00, 0x00, "Lebensmeldung\n"},
    {0x10, 0x10, "Telegramm Meldungen\n"},
    {0x88, 0x88, "Telegramm Meldungen\n"},
    {0x20, 0x20, "Sicherungsbereich\n"},
    {0x90, 0x90, "Sicherungsbereich\n"},
    {0x21, 0x21, "Meldebereiche Ruhe/Offen\n"},
    {0x91, 0x91, "Meldebereiche Ruhe/Offen\n"},
    {0x22, 0x22, "Meldebereiche Ausloesung\n"},
    {0x92, 0x92, "Meldebereiche Ausloesung\n"},
    {0x23, 0x23, "Meldebereiche Ein/Aus\n"},
    {0x93, 0x93, "Meldebereiche Ein/Aus\n"},
    {0x24, 0x24, "Meldergruppen Ruhe/Offen\n"},
    {0x94, 0x94, "Meldergruppen Ruhe/Offen\n"},
    {0x25, 0x25, "Meldergruppen Ausloesung\n"},
    {0x95, 0x95, "Meldergruppen Ausloesung\n"},
    {0x26, 0x26, "Meldergruppen Ein/Aus\n"},
    {0x96, 0x96, "Meldergruppen Ein/Aus\n"},
    {0x27, 0x27, "Stoerungen\n"},
    {0x97, 0x97, "Stoerungen\n"},
    {0x28, 0x28, "Sabotagen Zentrale,P-BUS,BLS\n"},
    {0x29, 0x29, "Sabotagen M-BUS\n"},
    {0x2A, 0x2A, "Anschaltung M-BUS\n"},
    {0x2B, 0x2B, "Meldergruppen Ausl. Sabotage\n"},
    {0x2C, 0x2C, "Meldergruppen Servicebetrieb\n"},
    {0x2D, 0x2D, "Meldebereiche Ausl. Sabotage\n"},
    {0x2E, 0x2E, "Schaltfunktion (Dauer)\n"},
    {0x36, 0x36, "Sammelstatus2 Meldergruppen\n"},
    {0x37, 0x37, "Sammelstatus2 Sicherungsbereich\n"},
    {0x38, 0x38, "Sammelstatus2 Stoerung/Sabotage\n"},
    {0x39, 0x3B, "Reserviert MC1200\n"},
    {0x80, 0x80, "Telegramm Null-Befehl\n"},
};

// Sum modulo 256 of A, F, N and the data; the framing and length bytes stay out. A=0x80, F=0x88,
// N=0 with data 10 20 04 gives 0x13C, sent as 0x3C.
uint8_t sum_of(uint8_t a, uint8_t f, uint8_t n, const uint8_t* bytes, int count) {
  unsigned sum = a + f + n;
  for (int i = 0; i < count; i++) sum += bytes[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

const char* AbiFunctionName(uint8_t function) {
  for (const FunctionName& f : kFunctionNames) {
    if (function >= f.first && function <= f.last) return f.name;
  }
  return "unknown\n";
}

// ---------------------------------------------------------------- _abi_msg

_abi_msg _abi_msg::make(uint8_t address, uint8_t function, uint8_t number, const uint8_t* bytes,
                        int count, bool is_poll) {
  _abi_msg m;
  // A null pointer yields a message without data, whatever count says; a count that is too large
  // is cut.
  if (count < 0 || bytes == nullptr) count = 0;
  if (count > ABI_MAX_DATA) count = ABI_MAX_DATA;
  m.length = static_cast<uint8_t>(count);
  m.A = address;
  m.F = function;
  m.N = number;
  if (count > 0) memcpy(m.data, bytes, static_cast<size_t>(count));
  // The flag is not part of the frame; it tells the link thread to drop the message after failed
  // tries instead of holding it.
  m.poll = is_poll ? 1 : 0;
  m.encode();
  return m;
}

void _abi_msg::encode() {
  const int n = length > ABI_MAX_DATA ? ABI_MAX_DATA : length;
  // L counts A, F and N besides the data: three data bytes give L = 6 and a frame of 12 bytes. The
  // shortest frame has 9, so wire_count 0 can stand for an empty queue in the link thread.
  const uint8_t l = static_cast<uint8_t>(n + 3);
  checksum = sum_of(A, F, N, data, n);
  int i = 0;
  wire[i++] = ABI_STX;
  wire[i++] = l;
  wire[i++] = l;
  wire[i++] = ABI_STX;
  wire[i++] = A;
  wire[i++] = F;
  wire[i++] = N;
  for (int k = 0; k < n; k++) wire[i++] = data[k];
  wire[i++] = checksum;
  wire[i++] = ABI_ETX;
  wire_count = static_cast<uint8_t>(i);
}

void AbiPeerError(CLogLimit* log, const char* key, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  if (log != nullptr) {
    // The key leaves out the varying numbers, so errors of one kind share one limit.
    log->log(key, GetClock().monotonic_ms(), "%s", text);
  } else {
    write_log("%s", text);
  }
}

bool _abi_msg::parse(const uint8_t header[ABI_HEADER_SIZE], const uint8_t* bytes, int count,
                     CLogLimit* log) {
  if (header[1] != header[2]) {
    AbiPeerError(log, "error L1 != L2", "error L1: %d != L2: %d\n", header[1], header[2]);
    return false;
  }
  const int len_data = header[1] - 3;
  // Checked before any field changes: L below 3 cannot cover A, F and N, and the copy must not
  // exceed the bytes the caller read.
  if (len_data < 0 || len_data > ABI_MAX_DATA || len_data > count) {
    AbiPeerError(log, "error len_data", "error len_data: %d\n", len_data);
    return false;
  }
  // Kept as received, so here length includes A, F and N, unlike in make.
  length = header[1];
  A = header[4];
  F = header[5];
  N = header[6];
  if (len_data > 0) memcpy(data, bytes, static_cast<size_t>(len_data));
  checksum = sum_of(A, F, N, data, len_data);
  return true;
}

void _abi_msg::dump() const {
  write_log("CMD F: 0x%02x ", F);
  write_log("%s", AbiFunctionName(F));
  write_log("length: %d\n", length < 4 ? 0 : length - 3);
  write_log("A: 0x%02x,F: 0x%02x,N: 0x%02x\n", A, F, N);
  if (length > 3) {
    std::string line = "data: ";
    char hex[4];
    for (int i = 0; i < length - 3 && i < ABI_FIELD_SIZE; i++) {
      snprintf(hex, sizeof(hex), "%02x:", data[i]);
      line += hex;
    }
    write_log("%s\n", line.c_str());
  }
}

// ---------------------------------------------------------------- _abi_var

void _abi_var::init(const CConfig& config, const char* name, bool is_active, float initial) {
  active = is_active ? 1 : 0;
  value = initial;
  last_sent = initial;
  // The data point holds what was published last (saved over a restart):
  // the panel's first report that differs from it goes out.
  if (config.FindEibUnit(name, unit) && unit.Valid != 0 && unit.Eis_Typ != EIS_NONE) {
    value = unit.get_value();
    last_sent = value;
  }
}

bool _abi_var::accept(const _eib_telegram& tel) {
  // The command type is not checked here; the caller filters for WRITE. A repeated equal value
  // still returns true, so the same command can be given twice.
  if (unit.Eis_Typ == EIS_NONE || !unit.has_addr(tel.dest)) return false;
  uint8_t bytes[EIS_DATA_SIZE];
  tel.get_data(bytes);
  value = DecodeEisValue(unit.Eis_Typ, bytes);
  return true;
}

bool _abi_var::publish(bool force) {
  if (!active || !unit.has_write_addr() || unit.Eis_Typ == EIS_NONE) return false;
  // Forces a difference: value 1 makes last_sent -998, so the comparison below lets it through.
  if (force) last_sent = value - 999.0;
  if (value == last_sent) return false;
  // Recorded before the caller sends, so true means the telegram is now the caller's to deliver.
  last_sent = value;
  return true;
}
