// The VBus part: listens to the VBus of a solar controller on a serial line
// (quarzel_vbus.ini), checks each frame of protocol version 1.0 and
// publishes the values of the supported controller (source address 0x7210)
// on router channel 49. It sends nothing on the bus; routed telegrams are
// thrown away.
//
// Frame: sync 0xAA, destination (2, LE), source (2, LE), version (0x10),
// command (2, LE, 0x0100), number of payload frames, header checksum over
// bytes 1 to 8; then per payload frame four data bytes without their top
// bits, the septett byte holding those top bits and a checksum over the
// five. Checksum: the complement of the 8-bit sum, masked with 0x7F.
//
// A value is sent when it changed or the send-all flag (every 60 counted
// seconds) is set.
#pragma once

#include <bitset>
#include <cstdint>

#include "devices/serial_device.h"
#include "log_limit.h"

// The header of the last frame read.
struct VbusHeader {
  uint16_t destination = 0;
  uint16_t source = 0;
  uint8_t version = 0;
  uint16_t command = 0;
  uint8_t frames = 0;
  uint8_t checksum = 0;
};

class CQuarzel_VBUSD : public CSerialDevicePart {
 public:
  static constexpr uint8_t kSync = 0xAA;
  static constexpr uint8_t kVersion = 0x10;
  static constexpr uint16_t kCommand = 0x0100;
  static constexpr uint16_t kController = 0x7210;
  static constexpr int kHeaderSize = 9;  // after the sync byte
  static constexpr int kFrameSize = 6;
  static constexpr int kMaxFrames = 32;
  static constexpr int kSlotsUsed = 16;
  // Bytes looked at for the sync byte in one turn at most (a few seconds of
  // the line), so the thread still sees its queue and its stop.
  static constexpr int kSyncSearch = 4096;

  explicit CQuarzel_VBUSD(CConfig& config, PartOutlets outlets = {});

  // The VBus checksum of count bytes.
  static uint8_t checksum(const uint8_t* bytes, int count);
  // True for a source address of a controller type we do not decode.
  static bool is_unsupported(uint16_t source);

  // Reads one frame from the next sync byte on (the bytes before it are
  // skipped): 1 when a complete and valid frame is in the header record and
  // the payload store, else 0.
  int read_frame();
  // Publishes the values of the frame in store when it is the
  // controller's (true); another source's is logged once.
  bool decode();
  // Stores one value into slot n and sends it when it changed or the
  // send-all flag is set.
  void publish(int slot, double value);

  // Lines about frames that fail their checks (noise on the line): one per
  // kind and period; the period shortened by tests.
  CLogLimit& peer_log() { return m_log; }

 protected:
  void load_settings() override;
  bool receive() override;
  void close_device() override;

 private:
  // Reads up to count bytes of the frame after its sync byte into out, one
  // at a time, and counts them in looked; stops at a sync byte (*cut set,
  // the byte is the next frame's) or when the line stays silent. The count
  // read.
  int read_after_sync(uint8_t* out, int count, bool* cut, int* looked);
  // The header and payload frames after a sync byte: 1 for a valid frame,
  // 0 otherwise; *cut when a sync byte came inside it.
  int read_frame_after_sync(bool* cut, int* looked);
  // Signed 16-bit little-endian value of data bytes j, j+1 of frame k.
  int16_t int16_at(int k, int j) const;

  VbusHeader m_header;
  uint8_t m_payload[kMaxFrames][kFrameSize] = {};
  // Sources of frames the part does not decode that have been logged since
  // the start: a controller sends a frame every second or so, its line is
  // written once.
  std::bitset<0x10000> m_logged_sources;
  CLogLimit m_log;
};
