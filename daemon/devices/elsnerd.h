// The serial device part: receives the cyclic 40-byte data telegram of a
// weather station on a serial line (quarzel_serial.ini), checks its sum and
// turns its sixteen fields into data-point values on router channel 46.
// Routed telegrams are not taken at all.
//
// Frame: "W", temperature (5: sign, two digits, point, digit), sun south,
// west and east (2 each), twilight (J/N), daylight (3), wind (4: two
// digits, point, digit), rain (J/N), weekday (1), day, month, year, hour,
// minute, second (2 each), summer time (J/N), the decimal sum of the byte
// values of offsets 0 to 34 (4 digits), ETX.
//
// A field is sent when its value changed or the send-all flag (every 60
// counted seconds) is set.
#pragma once

#include "devices/serial_device.h"

class CQuarzel_ELSNERD : public CSerialDevicePart {
 public:
  static constexpr int kFrameChecksumOffset = 35;
  static constexpr int kFrameChecksumWidth = 4;
  static constexpr uint8_t kStart = 'W';
  static constexpr uint8_t kEnd = 0x03;

  explicit CQuarzel_ELSNERD(CConfig& config, PartOutlets outlets = {});

  // Receives one frame into the buffer: 1 when one ended (ETX) or the
  // buffer is full, 0 when the line stayed silent or the port closed.
  int got();
  // Checks the frame in the buffer and converts its fields.
  void parse_elsner();
  // Converts one field of width characters at text[*pos] into slot;
  // advances *pos by width.
  void parse_field(const char* text, int* pos, int width, int slot);

 protected:
  void load_settings() override;
  bool receive() override;
  void on_enter() override;
  void on_leave() override;

 private:
  // The last frame failed its checksum and that was logged: a station that
  // keeps sending such frames (one a second) is logged once until a frame
  // passes again.
  bool m_checksum_failing = false;
};
