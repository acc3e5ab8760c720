// M-Bus link-layer frames: the 520-byte frame record that holds every frame
// the master sends or receives (also the payload of the panel messages 201
// and 202), building the frames the master sends, checking received bytes,
// and the text form of a frame shown in the trace and on the panels.
//
// Shared by both programs: the daemon's M-Bus master builds, checks and
// traces frames with it, the panel's M-Bus settings page formats the
// records of messages 201 and 202 with the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t MBUS_SINGLE_CHAR = 0xE5;
constexpr uint8_t MBUS_SHORT_START = 0x10;
constexpr uint8_t MBUS_LONG_START = 0x68;
constexpr uint8_t MBUS_STOP = 0x16;

constexpr uint8_t MBUS_C_INIT = 0x40;         // SND_NKE
constexpr uint8_t MBUS_C_REQUEST = 0x7B;      // REQ_UD2 (FCB set)
constexpr uint8_t MBUS_C_REQUEST_ALT = 0x5B;  // REQ_UD2 (FCB clear)
constexpr uint8_t MBUS_C_SEND_DATA = 0x53;    // SND_UD
constexpr uint8_t MBUS_CI_DATA = 0x51;

constexpr int MBUS_FRAME_DATA_SIZE = 255;
constexpr int MBUS_FRAME_RAW_SIZE = 255;
// Text buffer of one traced frame.
constexpr size_t MBUS_FRAME_TEXT_SIZE = 1024;

#pragma pack(push, 1)
struct _mbus_frame {
  uint8_t m_len = 0;                          // user-data length n (long frames: L - 3)
  uint8_t m_start = 0;                        // 0x10 short, 0x68 long, 0xE5 single character
  uint8_t m_l1 = 0;                           // first length byte L
  uint8_t m_l2 = 0;                           // second length byte L
  uint8_t m_c = 0;                            // C-field
  uint8_t m_a = 0;                            // A-field (primary address)
  uint8_t m_ci = 0;                           // CI-field (long frames; 0 in short frames)
  uint8_t m_stop = 0;                         // stop character
  uint8_t m_data[MBUS_FRAME_DATA_SIZE] = {};  // user data (m_len bytes used)
  uint8_t m_cs = 0;                         // checksum: computed when built, as received when read
  uint8_t m_raw_len = 0;                    // number of raw bytes held in m_raw
  uint8_t m_raw[MBUS_FRAME_RAW_SIZE] = {};  // the frame as sent, or its first 255 bytes as read
};
#pragma pack(pop)

static_assert(sizeof(_mbus_frame) == 520, "_mbus_frame is a 520-byte wire record");

// Frame operations that need no link: the statics of the M-Bus master
// (CMBus_Comm derives from this) that the panel can use as well.
struct CMBus_Frames {
  // Short frame 0x10 C A CS 0x16 (raw length 5).
  static _mbus_frame build_short(uint8_t c, uint8_t a);
  // Long frame 0x68 L L 0x68 C A CI data CS 0x16 with L = n + 3 (raw length
  // n + 9). n is cut to what fits the raw field (246 bytes).
  static _mbus_frame build_long(uint8_t c, uint8_t a, uint8_t ci, const uint8_t* data, int n);

  // The frames the master sends.
  static _mbus_frame init_frame(uint8_t address);
  static _mbus_frame request_frame(uint8_t address, uint8_t c);
  static _mbus_frame baudrate_frame(uint8_t address, uint8_t baud_code);
  static _mbus_frame set_address_frame(uint8_t old_address, uint8_t new_address);
  static _mbus_frame select_frame(uint8_t id);

  // Checks count received bytes and fills rec (which the caller passes
  // cleared). Bytes past count read as zero, so a frame shorter than its
  // header announces fails its checks. Errors are logged. True when the
  // frame is accepted: a single character, or a long frame whose second
  // start character, length bytes, checksum and stop character are right.
  // A short frame is checked and its errors logged, but never accepted:
  // meters do not answer with short frames.
  static bool from_message(_mbus_frame& rec, const uint8_t* raw, size_t count);

  // Bytes of the whole frame that starts raw[0], as far as the count bytes
  // received tell: 1 for a single character or an unknown start, 5 for a
  // short frame, L + 6 for a long frame; 0 while a long frame's length byte
  // has not arrived.
  static size_t frame_size(const uint8_t* raw, size_t count);

  // The text form: prefix, then the frame's bytes as upper-case hex pairs.
  static std::string format_frame(const _mbus_frame& rec, const char* prefix);
};

// Splits a gateway address "host" or "host:port" (port 6021 when none is
// given).
constexpr int MBUS_GATEWAY_PORT = 6021;
void MbusSplitGateway(const char* text, std::string& host, int& port);
