/*
 * Builds the M-Bus frames the master sends, checks received bytes and turns a frame into text, all
 * through the same record. Each builder ends in a short or a long frame and fills the single
 * fields and the raw bytes side by side, so the two views have to agree. In the other direction
 * the raw bytes are split into fields, which is what the text form prints from. No state is kept
 * between calls.
 */
#include "mbus_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "number_text.h"

namespace {

// Long frames carry at most this much user data in a record: the raw field
// must hold the nine framing bytes as well.
constexpr int kMaxBuiltData = MBUS_FRAME_RAW_SIZE - 9;

// Adds in an unsigned int and cuts to the low byte at the end, which is the checksum's modulo-256
// sum. An n of 0 gives 0.
uint8_t sum_bytes(const uint8_t* bytes, int n) {
  unsigned s = 0;
  for (int i = 0; i < n; ++i) s += bytes[i];
  return static_cast<uint8_t>(s);
}

// Byte i of a received buffer; bytes past its end read as zero.
uint8_t byte_at(const uint8_t* raw, size_t count, size_t i) { return i < count ? raw[i] : 0; }

// The 8-byte buffer suits formats that print one byte, such as " %02X", which needs three
// characters and the terminator.
void append_hex(std::string& out, const char* fmt, uint8_t b) {
  char buf[8];
  snprintf(buf, sizeof(buf), fmt, b);
  out += buf;
}

}  // namespace

// The checksum covers C and A only and wraps at 256. For example, C 0x40 and A 0x05 give the raw
// bytes 10 40 05 45 16.
_mbus_frame CMBus_Frames::build_short(uint8_t c, uint8_t a) {
  _mbus_frame f;
  f.m_start = MBUS_SHORT_START;
  f.m_c = c;
  f.m_a = a;
  f.m_stop = MBUS_STOP;
  f.m_cs = static_cast<uint8_t>(c + a);  // the CI-field of a short frame is 0
  const uint8_t raw[] = {MBUS_SHORT_START, c, a, f.m_cs, MBUS_STOP};
  memcpy(f.m_raw, raw, sizeof(raw));
  f.m_raw_len = sizeof(raw);
  return f;
}

_mbus_frame CMBus_Frames::build_long(uint8_t c, uint8_t a, uint8_t ci, const uint8_t* data, int n) {
  // A negative n becomes 0 and a large one 246, so L is at most 249 and the raw length at most
  // 255, which still fits their one-byte fields.
  n = std::max(0, std::min(n, kMaxBuiltData));
  _mbus_frame f;
  const uint8_t l = static_cast<uint8_t>(n + 3);
  f.m_len = static_cast<uint8_t>(n);
  f.m_start = MBUS_LONG_START;
  f.m_l1 = l;
  f.m_l2 = l;
  f.m_c = c;
  f.m_a = a;
  f.m_ci = ci;
  f.m_stop = MBUS_STOP;
  if (n > 0) memcpy(f.m_data, data, static_cast<size_t>(n));
  // The start and length bytes stay out of the sum. For C 0x53, A 0x05, CI 0x51 and data 01 7A 07
  // the sum is 0x12B, stored as 0x2B.
  f.m_cs = static_cast<uint8_t>(c + a + ci + sum_bytes(f.m_data, n));
  uint8_t* r = f.m_raw;
  r[0] = MBUS_LONG_START;
  r[1] = l;
  r[2] = l;
  r[3] = MBUS_LONG_START;
  r[4] = c;
  r[5] = a;
  r[6] = ci;
  if (n > 0) memcpy(r + 7, f.m_data, static_cast<size_t>(n));
  // The checksum and stop character follow the data directly. With n = 3 they land at r[10] and
  // r[11], giving a raw length of 12.
  r[7 + n] = f.m_cs;
  r[8 + n] = MBUS_STOP;
  f.m_raw_len = static_cast<uint8_t>(n + 9);
  return f;
}

_mbus_frame CMBus_Frames::init_frame(uint8_t address) { return build_short(MBUS_C_INIT, address); }

_mbus_frame CMBus_Frames::request_frame(uint8_t address, uint8_t c) {
  return build_short(c, address);
}

_mbus_frame CMBus_Frames::baudrate_frame(uint8_t address, uint8_t baud_code) {
  return build_short(baud_code, address);
}

_mbus_frame CMBus_Frames::set_address_frame(uint8_t old_address, uint8_t new_address) {
  const uint8_t data[] = {0x01, 0x7A, new_address};
  return build_long(MBUS_C_SEND_DATA, old_address, MBUS_CI_DATA, data, sizeof(data));
}

_mbus_frame CMBus_Frames::select_frame(uint8_t id) {
  const uint8_t data[] = {0x02, 0xEC, 0xFF, 0xF9, 0x10, 0x00, 0x00};
  return build_long(MBUS_C_SEND_DATA, id, MBUS_CI_DATA, data, sizeof(data));
}

bool CMBus_Frames::from_message(_mbus_frame& rec, const uint8_t* raw, size_t count) {
  if (raw == nullptr) count = 0;
  // Only the copy in m_raw is cut to 255 bytes. The fields below are read from raw itself, so a
  // 261-byte frame can still be checked whole.
  const size_t kept = std::min<size_t>(count, MBUS_FRAME_RAW_SIZE);
  if (kept > 0) memcpy(rec.m_raw, raw, kept);
  rec.m_raw_len = static_cast<uint8_t>(kept);
  auto at = [&](size_t i) { return byte_at(raw, count, i); };
  rec.m_start = at(0);

  switch (rec.m_start) {
    case MBUS_SINGLE_CHAR:
      // The character is also stored as data, while m_len is left as the caller passed it.
      rec.m_data[0] = MBUS_SINGLE_CHAR;
      return true;

    case MBUS_SHORT_START: {
      rec.m_c = at(1);
      rec.m_a = at(2);
      rec.m_cs = at(3);
      rec.m_stop = at(4);
      const uint8_t calc = static_cast<uint8_t>(rec.m_c + rec.m_a);
      if (calc != rec.m_cs) write_log("error from_message, checksum_calc != m_cs\n");
      if (rec.m_stop != MBUS_STOP)
        write_log("error from_message, m_stop: %02x != 0x16\n", rec.m_stop);
      return false;
    }

    case MBUS_LONG_START: {
      rec.m_l1 = at(1);
      rec.m_l2 = at(2);
      // m_start now takes the second start character. In an accepted frame it equals the first, so
      // the switch in format_frame still finds a long frame.
      rec.m_start = at(3);
      rec.m_c = at(4);
      rec.m_a = at(5);
      rec.m_ci = at(6);
      bool ok = true;
      if (rec.m_start != MBUS_LONG_START) {
        write_log("error from_message, m_field_START != 0x68\n");
        ok = false;
      }
      if (rec.m_l1 != rec.m_l2) {
        write_log("error from_message, l1: %d != l2 %d\n", rec.m_l1, rec.m_l2);
        ok = false;
      }
      if (rec.m_l1 < 3) {
        // C, A and CI alone take three of the counted bytes.
        write_log("error from_message, length %d too short\n", rec.m_l1);
        return false;
      }
      // L counts C, A and CI besides the data, so L = 6 means three data bytes. The largest L,
      // 255, gives 252, which fits m_data.
      const int n = rec.m_l1 - 3;
      if (n > 0) {
        rec.m_len = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) rec.m_data[i] = at(7 + static_cast<size_t>(i));
      }
      const uint8_t calc =
          static_cast<uint8_t>(rec.m_c + rec.m_a + rec.m_ci + sum_bytes(rec.m_data, n));
      rec.m_cs = at(7 + static_cast<size_t>(n));
      rec.m_stop = at(8 + static_cast<size_t>(n));
      if (calc != rec.m_cs) {
        write_log("error from_message, checksum_calc: 0x%02x != m_cs: 0x%02x\n", calc, rec.m_cs);
        ok = false;
      }
      if (rec.m_stop != MBUS_STOP) {
        write_log("error from_message, m_stop != 0x16\n");
        ok = false;
      }
      return ok;
    }

    default:
      write_log("error from_message, unknown start chr\n");
      return false;
  }
}

size_t CMBus_Frames::frame_size(const uint8_t* raw, size_t count) {
  if (raw == nullptr || count == 0) return 0;
  switch (raw[0]) {
    case MBUS_SHORT_START:
      return 5;
    case MBUS_LONG_START:
      // L leaves out the two start characters, the two length bytes, the checksum and the stop
      // character, so L = 6 announces 12 bytes.
      return count < 2 ? 0 : static_cast<size_t>(raw[1]) + 6;
    default:
      return 1;
  }
}

std::string CMBus_Frames::format_frame(const _mbus_frame& rec, const char* prefix) {
  std::string out = prefix != nullptr ? prefix : "";
  switch (rec.m_start) {
    case MBUS_SINGLE_CHAR:
      append_hex(out, "%02X", rec.m_start);
      break;
    case MBUS_SHORT_START:
      append_hex(out, "%02X", rec.m_start);
      for (uint8_t b : {rec.m_c, rec.m_a, rec.m_cs, rec.m_stop}) append_hex(out, " %02X", b);
      break;
    case MBUS_LONG_START:
      append_hex(out, "%02X", rec.m_start);
      for (uint8_t b : {rec.m_l1, rec.m_l2, rec.m_start, rec.m_c, rec.m_a, rec.m_ci})
        append_hex(out, " %02X", b);
      for (int i = 0; i < rec.m_len; ++i) append_hex(out, " %02X", rec.m_data[i]);
      append_hex(out, " %02X", rec.m_cs);
      if (rec.m_len > 0) append_hex(out, " %02X", rec.m_stop);
      break;
    default:
      break;
  }
  // A frame's text has at most 791 characters (264 bytes), so this cut is reached only with a
  // prefix longer than 232.
  if (out.size() >= MBUS_FRAME_TEXT_SIZE) out.resize(MBUS_FRAME_TEXT_SIZE - 1);
  return out;
}

// Splits at the first colon: "gw:7000" gives host "gw" and port 7000. A null text gives an empty
// host with the default port.
void MbusSplitGateway(const char* text, std::string& host, int& port) {
  const std::string s = text != nullptr ? text : "";
  const size_t colon = s.find(':');
  if (colon == std::string::npos) {
    host = s;
    port = MBUS_GATEWAY_PORT;
    return;
  }
  host = s.substr(0, colon);
  port = text_to_int32(s.substr(colon + 1));
}
