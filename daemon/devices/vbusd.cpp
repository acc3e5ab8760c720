#include "devices/vbusd.h"

#include <cstring>

#include "clock.h"
#include "log.h"
#include "parts.h"

namespace {

// Source addresses of controller types the part recognises but does not
// decode.
const uint16_t kUnsupported[] = {
    0x0001, 0x0010, 0x2121, 0x3011, 0x3111, 0x3211, 0x3221, 0x3231, 0x3241, 0x3251, 0x3271, 0x3311,
    0x4010, 0x4211, 0x4212, 0x4221, 0x4223, 0x4231, 0x4241, 0x4251, 0x4278, 0x4279, 0x4311, 0x4410,
    0x4420, 0x5111, 0x5210, 0x5221, 0x5311, 0x5510, 0x6510, 0x6520, 0x6521, 0x6610, 0x6620, 0x7211,
    0x7212, 0x7213, 0x7311, 0x7312, 0x7313, 0x7316, 0x7317, 0x7321, 0x7326, 0x7327, 0x7331, 0x7411,
    0x7511, 0x7611, 0x7621, 0x7622, 0x7711, 0x7712, 0x7721, 0x7722, 0x7731, 0x7751, 0x7761, 0x7762,
    0x7F21, 0x7F31, 0x7F61, 0x7F62, 0x7F63, 0x7F71, 0x7F7E,
};

uint16_t le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

}  // namespace

CQuarzel_VBUSD::CQuarzel_VBUSD(CConfig& config, PartOutlets outlets)
    : CSerialDevicePart(GetPartDescriptor(PART_VBUSD), config, std::move(outlets)) {}

// m_protokoll only serves the settings page: the frame's source address
// says which controller speaks.
void CQuarzel_VBUSD::load_settings() {
  m_logged_sources.reset();
  take_settings(config().m_vbus_config);
}

uint8_t CQuarzel_VBUSD::checksum(const uint8_t* bytes, int count) {
  uint8_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(~sum & 0x7F);
}

bool CQuarzel_VBUSD::is_unsupported(uint16_t source) {
  for (uint16_t address : kUnsupported) {
    if (address == source) return true;
  }
  return false;
}

void CQuarzel_VBUSD::close_device() {
  CSerialDevicePart::close_device();
  m_log.flush_all();
}

bool CQuarzel_VBUSD::receive() {
  m_log.flush(GetClock().monotonic_ms());
  if (read_frame() != 1) return false;
  // Another device's frame is no answer of the controller: it neither
  // keeps the controller from being silent nor uses up the minute's
  // sending of every value.
  return decode();
}

int CQuarzel_VBUSD::read_frame() {
  m_header = VbusHeader();
  memset(m_payload, 0, sizeof(m_payload));
  CSerial_Serial& port = line();
  if (!port.is_open()) return 0;

  // The sync byte is searched at line speed: a controller sends all the
  // time, and what lies between its frames must not pile up in the line.
  int looked = 0;
  uint8_t sync = 0;
  while (sync != kSync) {
    if (looked++ == kSyncSearch || port.read(&sync, 1) != 1) return 0;
  }
  // A sync byte inside a frame (no other byte of a frame has its top bit
  // set) means the frame was cut short: the next one starts there.
  for (;;) {
    bool cut = false;
    const int got = read_frame_after_sync(&cut, &looked);
    if (!cut) return got;
    m_log.log("CQuarzel_VBUSD:: frame cut short", GetClock().monotonic_ms(),
              "CQuarzel_VBUSD:: frame cut short by the next sync byte\n");
    m_header = VbusHeader();
    memset(m_payload, 0, sizeof(m_payload));
    if (looked >= kSyncSearch) return 0;
  }
}

int CQuarzel_VBUSD::read_after_sync(uint8_t* out, int count, bool* cut, int* looked) {
  CSerial_Serial& port = line();
  int n = 0;
  while (n < count) {
    uint8_t byte = 0;
    if (port.read(&byte, 1) != 1) break;
    ++*looked;
    if (byte == kSync) {
      *cut = true;
      break;
    }
    out[n++] = byte;
  }
  return n;
}

int CQuarzel_VBUSD::read_frame_after_sync(bool* cut, int* looked) {
  uint8_t hdr[kHeaderSize] = {};
  int n = read_after_sync(hdr, kHeaderSize, cut, looked);
  if (*cut) return 0;
  if (n != kHeaderSize) {
    m_log.log("CQuarzel_VBUSD:: error read hdr", GetClock().monotonic_ms(),
              "CQuarzel_VBUSD:: error read hdr estimated 9 byte, got %d\n", n);
    return 0;
  }
  m_header.destination = le16(hdr);
  m_header.source = le16(hdr + 2);
  m_header.version = hdr[4];
  m_header.command = le16(hdr + 5);
  m_header.frames = hdr[7];
  m_header.checksum = hdr[8];
  if (m_header.version != kVersion || m_header.command != kCommand) return 0;
  if (checksum(hdr, 8) != m_header.checksum) {
    m_log.log("CQuarzel_VBUSD::crc error", GetClock().monotonic_ms(),
              "CQuarzel_VBUSD::crc error\n");
    return 0;
  }

  for (int k = 0; k < m_header.frames && k < kMaxFrames; ++k) {
    uint8_t frame[kFrameSize] = {};
    n = read_after_sync(frame, kFrameSize, cut, looked);
    if (*cut) return 0;
    if (n != kFrameSize) {
      m_log.log("CQuarzel_VBUSD:: error read frame", GetClock().monotonic_ms(),
                "CQuarzel_VBUSD:: error read frame estimated 6 byte, got %d\n", n);
      return 0;
    }
    memcpy(m_payload[k], frame, sizeof(frame));
    for (int j = 0; j < 4; ++j) {
      if (frame[4] & (1 << j)) m_payload[k][j] = static_cast<uint8_t>(frame[j] | 0x80);
    }
    if (checksum(frame, 5) != frame[5]) {
      m_log.log("CQuarzel_VBUSD::crc error", GetClock().monotonic_ms(),
                "CQuarzel_VBUSD::crc error\n");
      return 0;
    }
  }
  return 1;
}

int16_t CQuarzel_VBUSD::int16_at(int k, int j) const {
  return static_cast<int16_t>(le16(&m_payload[k][j]));
}

bool CQuarzel_VBUSD::decode() {
  const uint16_t source = m_header.source;
  if (source == kController) {
    // A value is published only when its payload frame came: a header
    // announcing fewer frames carries no reading for the rest.
    const int frames = m_header.frames;
    for (int s = 0; s < 8 && s / 2 < frames; ++s) publish(s, int16_at(s / 2, (s % 2) * 2) / 10.0);
    if (frames > 4) {
      publish(8, int16_at(4, 0) / 10.0);
      publish(9, int16_at(4, 2) / 100.0);
    }
    if (frames > 5) {
      for (int j = 0; j < 4; ++j) publish(10 + j, m_payload[5][j]);
    }
    if (frames > 6) {
      publish(14, int16_at(6, 0) / 10.0);
      publish(15, int16_at(6, 2));
    }
    return true;
  }
  if (!m_logged_sources.test(source)) {
    m_logged_sources.set(source);
    if (is_unsupported(source)) {
      write_log("CQuarzel_VBUSD:: Control Typ 0x%04X unsupported\n", source);
    } else {
      write_log("CQuarzel_VBUSD::unknown address/control typ 0x%04X\n", source);
    }
  }
  return false;
}

void CQuarzel_VBUSD::publish(int slot_no, double value) {
  take_reading(slot_no, DeviceValue::Number(value));
}
