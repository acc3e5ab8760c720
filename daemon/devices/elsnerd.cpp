#include "devices/elsnerd.h"

#include <cstring>

#include "log.h"
#include "number_text.h"
#include "parts.h"

namespace {

// Field widths of the frame after the "W", in slot order.
const int kFieldWidths[SERIAL_UNIT_COUNT] = {5, 2, 2, 2, 1, 3, 4, 1, 1, 2, 2, 2, 2, 2, 2, 1};

// The yes/no fields (twilight, rain, summer time), in slot order.
const bool kFlagFields[SERIAL_UNIT_COUNT] = {false, false, false, false, true,  false, false, true,
                                             false, false, false, false, false, false, false, true};

}  // namespace

CQuarzel_ELSNERD::CQuarzel_ELSNERD(CConfig& config, PartOutlets outlets)
    : CSerialDevicePart(GetPartDescriptor(PART_ELSNERD), config, std::move(outlets)) {}

void CQuarzel_ELSNERD::load_settings() {
  m_checksum_failing = false;
  take_settings(config().m_serial_config);
}

void CQuarzel_ELSNERD::on_enter() { write_log("CQuarzel_ELSNERD::thread_seriald_write - enter\n"); }

void CQuarzel_ELSNERD::on_leave() { write_log("CQuarzel_ELSNERD::thread_seriald_write - leave\n"); }

bool CQuarzel_ELSNERD::receive() {
  if (got() != 1) return false;
  parse_elsner();
  return true;
}

int CQuarzel_ELSNERD::got() {
  char* buf = buffer();
  int count = 0;     // running number of the received bytes
  int position = 0;  // stays 0 until the start character arrived
  bool started = false;
  return read_bytes([&](uint8_t byte) {
    if (byte == 0) return ByteStep::Next;
    if (log_serial_read()) {
      write_log("CQuarzel_ELSNERD::got %02d: %c-0x%02X\n", count, byte, byte);
    }
    if (count > kLastPosition) return ByteStep::Done;  // buffer full
    ++count;
    buf[position] = static_cast<char>(byte);
    if (byte == kEnd) return ByteStep::Done;
    if (byte == kStart) started = true;
    if (started) ++position;
    return ByteStep::Next;
  });
}

void CQuarzel_ELSNERD::parse_elsner() {
  const char* frame = buffer();
  int sum = 0;
  for (int i = 0; i < kFrameChecksumOffset; ++i) sum += static_cast<uint8_t>(frame[i]);
  const int expected =
      text_to_int32(std::string_view(frame + kFrameChecksumOffset, kFrameChecksumWidth));
  if (sum != expected) {
    if (!m_checksum_failing) write_log("CQuarzel_ELSNERD::parse_elsner() - wrong checksum\n");
    m_checksum_failing = true;
    return;
  }
  m_checksum_failing = false;
  int pos = 1;  // after the "W"
  for (int n = 0; n < SERIAL_UNIT_COUNT; ++n) parse_field(frame, &pos, kFieldWidths[n], n);
}

void CQuarzel_ELSNERD::parse_field(const char* text, int* pos, int width, int slot_no) {
  char field[16] = {};
  const int w =
      width < static_cast<int>(sizeof(field)) ? width : static_cast<int>(sizeof(field)) - 1;
  memcpy(field, text + *pos, static_cast<size_t>(w));
  field[w] = 0;
  *pos += width;

  // A flag field (J yes, N no) is the number 1 or 0. What the station
  // cannot tell ("?" for a flag, "?????" or "??.?" for a number) is no value
  // (not "no rain"), like any other text there.
  const bool flag = slot_no >= 0 && slot_no < SERIAL_UNIT_COUNT && kFlagFields[slot_no];
  if (flag && (field[0] == 'J' || field[0] == 'N')) {
    take_reading(slot_no, DeviceValue::Number(field[0] == 'J' ? 1 : 0), false, field);
  } else {
    take_reading(slot_no, DeviceValue::Text(field));
  }
}
