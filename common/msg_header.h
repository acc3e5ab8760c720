// The header of every message on the TCP link between panels and the daemon,
// the framing limits both ends apply, and the ids the link itself acts on.
#pragma once

#include <cstdint>
#include <cstring>

// Marks a valid header.
constexpr int32_t MSG_COB_ID = 8562;
// A message (header and payload) is at most 4 MiB.
constexpr uint32_t MSG_MAX_TOTAL_SIZE = 4194304;

// Ids interpreted by the link itself; all others are only carried.
constexpr int32_t MSG_NETVAR = 1;                // payload: one _eib_telegram
constexpr int32_t MSG_LOGIC_DEBUG_ENABLE = 10;   // server: subscribes the connection
constexpr int32_t MSG_LOGIC_DEBUG_DISABLE = 11;  // server: ends the subscription
constexpr int32_t MSG_LOGIC_DEBUG_BLOCK = 12;    // server: only to subscribed connections
constexpr int32_t MSG_CLOSE = 102;               // server: ends the connection

#pragma pack(push, 1)
struct _msg_header {
  int32_t id;        // message id
  uint32_t size;     // payload bytes following the header
  int32_t cob_id;    // MSG_COB_ID
  int32_t reserved;  // 0

  _msg_header() : id(0), size(0), cob_id(0), reserved(0) {}
  _msg_header(int32_t msg_id, uint32_t payload_size)
      : id(msg_id), size(payload_size), cob_id(MSG_COB_ID), reserved(0) {}

  // Wire form: four little-endian 32-bit words.
  void to_bytes(uint8_t out[16]) const {
    put32(out, static_cast<uint32_t>(id));
    put32(out + 4, size);
    put32(out + 8, static_cast<uint32_t>(cob_id));
    put32(out + 12, static_cast<uint32_t>(reserved));
  }
  static _msg_header from_bytes(const uint8_t in[16]) {
    _msg_header h;
    h.id = static_cast<int32_t>(get32(in));
    h.size = get32(in + 4);
    h.cob_id = static_cast<int32_t>(get32(in + 8));
    h.reserved = static_cast<int32_t>(get32(in + 12));
    return h;
  }

  static void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
  static uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
};
#pragma pack(pop)

static_assert(sizeof(_msg_header) == 16, "_msg_header is a 16-byte wire record");

constexpr uint32_t MSG_HEADER_SIZE = sizeof(_msg_header);
// Largest payload a message may carry.
constexpr uint32_t MSG_MAX_PAYLOAD = MSG_MAX_TOTAL_SIZE - MSG_HEADER_SIZE;
