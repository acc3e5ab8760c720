// The telegram record: one data-point value in flight. The layout is the
// wire format of the TCP message link and the UDP broadcast as well as the
// in-memory form.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "eis_codec.h"

// Command codes (byte 8).
constexpr uint8_t CMD_READ = 0;
constexpr uint8_t CMD_RESPONSE = 1;
constexpr uint8_t CMD_WRITE = 2;
constexpr uint8_t CMD_CSYS_ACK = 10;

// Origin codes (byte 7).
constexpr uint8_t FROM_BUS = 1;
constexpr uint8_t FROM_DAEMON = 2;
constexpr uint8_t FROM_LISTEN = 3;
constexpr uint8_t FROM_QZL = 4;
constexpr uint8_t FROM_BROADCAST = 5;
constexpr uint8_t FROM_UPDATE_INTERN = 6;
constexpr uint8_t FROM_EIB = 7;
constexpr uint8_t FROM_CAN = 8;
constexpr uint8_t FROM_CSYSD = 9;
constexpr uint8_t FROM_LOGIC_GUI = 10;
constexpr uint8_t FROM_LOGIC_SCRIPT = 11;
// The logic's own write to a bus address, handed back to the logic alone
// (a RESPONSE): only the block outputs that read back take it.
constexpr uint8_t FROM_LOGIC_READ_BACK = 12;

// A group address that exists only inside the daemon and its panels (main or
// middle group above 15); bus addresses have both at most 15.
inline bool IsInternalAddress(const uint8_t* addr) { return addr[0] > 15 || addr[1] > 15; }

// Whether the KNX bus can carry the group address: a three-level group
// address on the bus has a main group of five bits and a middle group of
// three (main 0..31, middle 0..7, sub 0..255). Internal addresses never go
// to the bus, so a bus data point has main 0..15 and middle 0..7; an address
// with middle 8..15 and main at most 15 is neither internal nor carried.
constexpr uint8_t kKnxMaxMiddleGroup = 7;
inline bool IsBusAddress(const uint8_t* addr) {
  return !IsInternalAddress(addr) && addr[1] <= kKnxMaxMiddleGroup;
}

#pragma pack(push, 1)
struct _eib_telegram {
  uint8_t src[3];               // physical source address: area, line, device
  uint8_t eis;                  // EIS type 0..15 (0: no type)
  uint8_t dest[3];              // group address: main, middle, sub
  uint8_t from;                 // origin code (FROM_*)
  uint8_t cmd;                  // command code (CMD_*)
  uint8_t len;                  // data length, GetEisLength(eis)
  uint8_t data[EIS_DATA_SIZE];  // EIS bytes, most significant first

  _eib_telegram() : _eib_telegram(CMD_READ) {}
  explicit _eib_telegram(uint8_t command)
      : src{}, eis(0), dest{}, from(0), cmd(command), len(0), data{} {}

  void set_src_addr(uint8_t a, uint8_t b, uint8_t c) {
    src[0] = a;
    src[1] = b;
    src[2] = c;
  }
  void set_src_addr(const uint8_t* addr) { set_src_addr(addr[0], addr[1], addr[2]); }
  void set_dest_addr(uint8_t a, uint8_t b, uint8_t c) {
    dest[0] = a;
    dest[1] = b;
    dest[2] = c;
  }
  void set_dest_addr(const uint8_t* addr) { set_dest_addr(addr[0], addr[1], addr[2]); }
  void set_group_addr(uint8_t main, uint8_t middle, uint8_t sub) {
    set_dest_addr(main, middle, sub);
  }
  // Length byte and the first length data bytes; length is at most 14.
  void set_data(const uint8_t* bytes, uint8_t length) {
    len = length;
    memcpy(data, bytes, length);
  }
  // Copies all 14 data bytes out.
  void get_data(uint8_t* out) const { memcpy(out, data, EIS_DATA_SIZE); }

  // Fills the whole record: command, group and source address, EIS type,
  // data length and the encoded value; the origin stays 0.
  void init(uint8_t command, const uint8_t* group, const uint8_t* source, uint8_t eis_type,
            double value) {
    *this = _eib_telegram(command);
    set_src_addr(source);
    set_dest_addr(group);
    eis = eis_type;
    len = GetEisLength(eis_type);
    EncodeEisValue(value, eis_type, data);
  }
  // The same for a number given from outside the data points (the script,
  // a scene's file, a replayed record): false, and the telegram not filled,
  // for a value that is no number (NaN or an infinity), which no type
  // carries; it is then not to be sent (the encoder would make it 0 or the
  // type's largest value).
  bool init_number(uint8_t command, const uint8_t* group, const uint8_t* source, uint8_t eis_type,
                   double value) {
    if (!std::isfinite(value)) return false;
    init(command, group, source, eis_type, value);
    return true;
  }
  // The same with the value's 14 data bytes as they are stored (a data
  // point's Value): a value goes out exactly as it was read or written.
  void init_data(uint8_t command, const uint8_t* group, const uint8_t* source, uint8_t eis_type,
                 const uint8_t* bytes) {
    init(command, group, source, eis_type, 0.0);
    memcpy(data, bytes, EIS_DATA_SIZE);
  }
};
#pragma pack(pop)

static_assert(sizeof(_eib_telegram) == 24, "_eib_telegram is a 24-byte wire record");
