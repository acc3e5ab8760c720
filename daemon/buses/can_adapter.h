// CAN adapters: the 16-byte CAN frame record, the adapter interface
// CCan_Comm with the CANopen-style frame builders and readers the module
// handlers use, and the ESD card variant, which has no device access on
// this system. The ASCII serial adapter and CAN over UDP live in
// can_adapter_arm.h and can_adapter_udp.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Bit 29 of an identifier marks a 29-bit identifier.
constexpr uint32_t CAN_ID_EXTENDED = 0x20000000;
// Bit 4 of the length byte marks a remote request.
constexpr uint8_t CAN_LEN_REMOTE = 0x10;
constexpr int CAN_DATA_SIZE = 8;
constexpr int CAN_FRAME_SIZE = 16;

// One CAN frame; also the payload of the CAN-over-UDP datagrams, where it
// is carried little-endian (CanFrameToBytes, CanFrameFromBytes).
struct _can_frame {
  uint32_t id = 0;  // identifier, CAN_ID_EXTENDED for the 29-bit form
  uint8_t len = 0;  // data bytes 0..8, CAN_LEN_REMOTE for a remote request
  uint8_t reserved[3] = {};
  uint8_t data[CAN_DATA_SIZE] = {};
};
static_assert(sizeof(_can_frame) == CAN_FRAME_SIZE, "_can_frame is a 16-byte record");

void CanFrameToBytes(const _can_frame& frame, uint8_t out[CAN_FRAME_SIZE]);
_can_frame CanFrameFromBytes(const uint8_t in[CAN_FRAME_SIZE]);

// The number of data bytes a frame carries (its length byte without the
// remote mark, at most 8).
int CanDataCount(const _can_frame& frame);
// Whether the frame is a remote request (it carries no data).
inline bool CanIsRemote(const _can_frame& frame) { return (frame.len & CAN_LEN_REMOTE) != 0; }

// Frame builders: the frames CCan_Comm sends, for callers that collect
// frames before sending them.
_can_frame CanSdoReadFrame(int node, uint16_t index, uint8_t subindex);
// false (frame untouched) for a size other than 1 to 4.
bool CanSdoWriteFrame(int node, uint16_t index, uint8_t subindex, int size, uint32_t value,
                      _can_frame& frame);
_can_frame CanAssignNodeFrame(int node, uint32_t serial);
_can_frame CanNmtFrame(uint8_t command, int node);
_can_frame CanNodeFrame(int node, uint16_t base, uint8_t len, const uint8_t data[CAN_DATA_SIZE]);

constexpr uint8_t CAN_NMT_START = 0x01;
constexpr uint8_t CAN_NMT_PREOPERATIONAL = 0x80;
constexpr uint8_t CAN_NMT_RESET = 0x81;

// What an adapter's reader hands every received frame to.
using CanFrameHandler = std::function<void(const _can_frame&)>;

// Settings an adapter takes from the daemon's configuration.
struct CanAdapterOptions {
  CanFrameHandler on_frame;
  // Per-byte logs of the serial adapter (LogSerialRead, LogSerialWrite).
  std::function<bool()> log_serial_read;
  std::function<bool()> log_serial_write;
  // CAN over UDP: destination address (BroadcastIpAdress), the port the
  // reader binds and the port datagrams go to, the local address the
  // reader binds (empty: any).
  std::string udp_destination;
  int udp_read_port = 3303;
  int udp_write_port = 3303;
  std::string udp_bind_address;
};

// The adapter interface. The part calls socket_close before it destroys an
// adapter; every adapter's destructor closes it as well.
class CCan_Comm {
 public:
  virtual ~CCan_Comm() = default;

  // bitrate: the bit-rate index of Can_Baudrate; device: Can_Serial.
  // 0 when the adapter could not be opened.
  virtual int socket_open(int bitrate, const char* device) = 0;
  virtual int socket_close() = 0;
  virtual int add_can_id(uint32_t id) = 0;
  virtual int add_node(int node) = 0;
  virtual int start_reader() = 0;
  // 0 when the frame was not sent.
  virtual int PutData(const _can_frame* frame) = 0;

  // Frame builders; each returns what PutData returned.
  int sdo_read(int node, uint16_t index, uint8_t subindex);
  // 0 (nothing sent) for a size other than 1 to 4.
  int sdo_write(int node, uint16_t index, uint8_t subindex, int size, uint32_t value);
  int assign_node_id(int node, uint32_t serial);
  int nmt_start(int node);
  int nmt_reset(int node);  // node 0: all nodes
  int nmt_preoperational(int node);
  // Identifier base + node with the given length and 8 data bytes;
  // always 1.
  int send_frame(int node, uint16_t base, uint8_t len, const uint8_t data[CAN_DATA_SIZE]);

  // Object index (data byte 2 * 256 + data byte 1) and subindex (byte 3).
  static void parse_sdo_index(const _can_frame& frame, uint16_t* index, uint16_t* subindex);
  // The value of an upload answer by data byte 0 (0x43: 4 bytes, 0x47: 3,
  // 0x4B: 2, 0x4F: 1, little-endian from byte 4); returns the byte count,
  // 0 (value 0) for any other command byte.
  static int parse_sdo_upload(const _can_frame& frame, uint32_t* value);
};

// The ESD card. This system has no driver for the card: its handle is
// always invalid, so it opens and registers without error but never
// receives and sends nothing.
class CCan_Comm_Esd : public CCan_Comm {
 public:
  static constexpr int kInvalidHandle = -1;

  int socket_open(int bitrate, const char* device) override;
  int socket_close() override;
  int add_can_id(uint32_t id) override;
  int add_node(int node) override;
  int start_reader() override;
  int PutData(const _can_frame* frame) override;

  int handle() const { return m_handle; }

 private:
  int m_handle = kInvalidHandle;
};
