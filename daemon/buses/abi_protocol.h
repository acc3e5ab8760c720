// The message format of the ABI alarm panel link and the data-point
// variable the panel's states and commands are bound to.
//
// Wire frame of a message with n data bytes (n + 9 bytes):
//   02, L, L, 02, A, F, N, data[n], checksum, 03    with L = n + 3
// checksum = A + F + N + data bytes, modulo 256. Frames are exchanged under
// ENQ/ACK control.
#pragma once

#include <cstdint>

#include "eib_telegram.h"
#include "eib_unit.h"

class CConfig;
class CLogLimit;

// A line about something the panel sent wrong (a malformed message, a
// function not known): through log, one per key and period, when log is
// given; else written as it is.
void AbiPeerError(CLogLimit* log, const char* key, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

constexpr uint8_t ABI_ENQ = 0x05;
constexpr uint8_t ABI_ACK = 0x06;
constexpr uint8_t ABI_NAK = 0x15;
constexpr uint8_t ABI_STX = 0x02;
constexpr uint8_t ABI_ETX = 0x03;

constexpr int ABI_HEADER_SIZE = 7;   // 02 L L 02 A F N
constexpr int ABI_FIELD_SIZE = 255;  // data and wire byte fields
constexpr int ABI_MAX_DATA = 64;     // data bytes of an accepted message
// Data bytes read behind a header: the room left in the receive buffer.
constexpr int ABI_MAX_READ_DATA = 248;

#pragma pack(push, 1)
// One queued or received message (517 bytes).
struct _abi_msg {
  // The data count n for a message built for sending; L (= n + 3) for a
  // received message.
  uint8_t length = 0;
  uint8_t A = 0;
  uint8_t F = 0;
  uint8_t N = 0;
  uint8_t data[ABI_FIELD_SIZE] = {};
  uint8_t checksum = 0;
  uint8_t wire_count = 0;
  uint8_t wire[ABI_FIELD_SIZE] = {};
  uint8_t poll = 0;  // 1: poll message (not traced), 0: command

  // A message for sending, encoded. count is cut to ABI_MAX_DATA.
  static _abi_msg make(uint8_t address, uint8_t function, uint8_t number, const uint8_t* bytes,
                       int count, bool is_poll);
  // Fills the wire bytes from the data count, A, F, N and the data.
  void encode();
  // A received message from its 7 header bytes and count data bytes. Logs
  // and returns false when the length pair differs or the data count is
  // not 0 to 64.
  bool parse(const uint8_t header[ABI_HEADER_SIZE], const uint8_t* bytes, int count,
             CLogLimit* log = nullptr);
  // Logs the message: function name, length, A/F/N and the data.
  void dump() const;
};
#pragma pack(pop)
static_assert(sizeof(_abi_msg) == 517, "_abi_msg is a 517-byte record");

// The trace name line of a function ("Sicherungsbereich\n", "unknown\n").
const char* AbiFunctionName(uint8_t function);

// One status or command bound to a data point by name (128 bytes).
struct _abi_var {
  _eib_unit unit;
  uint8_t reserved1[6] = {};
  double value = 0.0;
  double last_sent = 0.0;
  uint8_t active = 0;
  uint8_t reserved2[7] = {};

  // Active flag, value and last value sent (the value the data point of
  // that name holds, else initial); the data point is copied in (a name
  // missing from the table keeps the rest of an earlier binding).
  void init(const CConfig& config, const char* name, bool is_active, float initial);
  // Takes the telegram's value when the data point has an EIS type and the
  // telegram's group address is its write or one of its listen addresses.
  bool accept(const _eib_telegram& tel);
  // Whether the value is to be published: the variable is active, has a
  // write address and an EIS type and the value differs from the last
  // value sent (always with force); it is then the last value sent. The
  // reading gate makes its telegram (CAbi_Comm).
  bool publish(bool force);
};
static_assert(sizeof(_abi_var) == 128, "_abi_var is a 128-byte record");
