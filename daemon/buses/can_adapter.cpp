/*
 * Converts CAN frames to and from their 16-byte little-endian form, builds the frames used to read
 * and write objects, assign node numbers and control nodes, and decodes read answers. The builders
 * are free functions without side effects; the CCan_Comm methods wrap them and pass the result to
 * the virtual PutData, so an adapter only has to supply the transport. The ESD variant at the end
 * is such an adapter without a device: opening succeeds, while starting the reader and sending
 * fail.
 */
#include "buses/can_adapter.h"

#include <cstring>

#include "log.h"

// ------------------------------------------------------------ frame record

void CanFrameToBytes(const _can_frame& frame, uint8_t out[CAN_FRAME_SIZE]) {
  // Shifting byte by byte makes the result independent of the host's byte order: id 0x605 becomes
  // 05 06 00 00.
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(frame.id >> (8 * i));
  out[4] = frame.len;
  memcpy(out + 5, frame.reserved, 3);
  memcpy(out + 8, frame.data, CAN_DATA_SIZE);
}

_can_frame CanFrameFromBytes(const uint8_t in[CAN_FRAME_SIZE]) {
  _can_frame frame;
  frame.id = 0;
  for (int i = 0; i < 4; i++) frame.id |= static_cast<uint32_t>(in[i]) << (8 * i);
  frame.len = in[4];
  memcpy(frame.reserved, in + 5, 3);
  memcpy(frame.data, in + 8, CAN_DATA_SIZE);
  return frame;
}

int CanDataCount(const _can_frame& frame) {
  // Only the remote mark is removed, so 0x14 gives 4 and 0x0F gives 15, which is cut to 8 to keep
  // loops inside data.
  int count = frame.len & ~CAN_LEN_REMOTE;
  return count > CAN_DATA_SIZE ? CAN_DATA_SIZE : count;
}

// ----------------------------------------------------------- frame builders

_can_frame CanSdoReadFrame(int node, uint16_t index, uint8_t subindex) {
  // Node 5, index 0x1018, subindex 1 gives identifier 0x605 and data 40 18 10 01, the rest zero.
  _can_frame f;
  f.id = 0x600u + static_cast<uint32_t>(node);
  f.len = 8;
  f.data[0] = 0x40;
  f.data[1] = static_cast<uint8_t>(index & 0xFF);
  f.data[2] = static_cast<uint8_t>(index >> 8);
  f.data[3] = subindex;
  return f;
}

bool CanSdoWriteFrame(int node, uint16_t index, uint8_t subindex, int size, uint32_t value,
                      _can_frame& frame) {
  // Indexed by size; the command byte tells the node how many of the four value bytes count. Entry
  // 0 is a filler that the size check keeps from being used.
  static const uint8_t kCommand[5] = {0, 0x2F, 0x2B, 0x27, 0x23};
  if (size < 1 || size > 4) return false;
  _can_frame f;
  f.id = 0x600u + static_cast<uint32_t>(node);
  f.len = 8;
  f.data[0] = kCommand[size];
  f.data[1] = static_cast<uint8_t>(index & 0xFF);
  f.data[2] = static_cast<uint8_t>(index >> 8);
  f.data[3] = subindex;
  // Low byte first, and bytes above size are dropped: 0x1234 with size 2 is sent as 34 12.
  for (int i = 0; i < size; i++) f.data[4 + i] = static_cast<uint8_t>(value >> (8 * i));
  frame = f;
  return true;
}

_can_frame CanAssignNodeFrame(int node, uint32_t serial) {
  _can_frame f;
  // The serial number itself is the 29-bit identifier, so the node is addressed before it has a
  // number.
  f.id = serial | CAN_ID_EXTENDED;
  f.len = 1;
  f.data[0] = static_cast<uint8_t>(node);
  return f;
}

_can_frame CanNmtFrame(uint8_t command, int node) {
  _can_frame f;
  f.id = 0;
  f.len = 2;
  f.data[0] = command;
  f.data[1] = static_cast<uint8_t>(node);
  return f;
}

_can_frame CanNodeFrame(int node, uint16_t base, uint8_t len, const uint8_t data[CAN_DATA_SIZE]) {
  _can_frame f;
  f.id = static_cast<uint32_t>(base) + static_cast<uint32_t>(node);
  f.len = len;
  // Copies 8 bytes whatever len says, so data must always have that many.
  memcpy(f.data, data, CAN_DATA_SIZE);
  return f;
}

// ---------------------------------------------------------------- CCan_Comm

int CCan_Comm::sdo_read(int node, uint16_t index, uint8_t subindex) {
  _can_frame f = CanSdoReadFrame(node, index, subindex);
  return PutData(&f);
}

int CCan_Comm::sdo_write(int node, uint16_t index, uint8_t subindex, int size, uint32_t value) {
  _can_frame f;
  if (!CanSdoWriteFrame(node, index, subindex, size, value, f)) return 0;
  return PutData(&f);
}

int CCan_Comm::assign_node_id(int node, uint32_t serial) {
  _can_frame f = CanAssignNodeFrame(node, serial);
  return PutData(&f);
}

int CCan_Comm::nmt_start(int node) {
  _can_frame f = CanNmtFrame(CAN_NMT_START, node);
  return PutData(&f);
}

int CCan_Comm::nmt_reset(int node) {
  _can_frame f = CanNmtFrame(CAN_NMT_RESET, node);
  return PutData(&f);
}

int CCan_Comm::nmt_preoperational(int node) {
  _can_frame f = CanNmtFrame(CAN_NMT_PREOPERATIONAL, node);
  return PutData(&f);
}

int CCan_Comm::send_frame(int node, uint16_t base, uint8_t len, const uint8_t data[CAN_DATA_SIZE]) {
  _can_frame f = CanNodeFrame(node, base, len, data);
  PutData(&f);
  return 1;
}

void CCan_Comm::parse_sdo_index(const _can_frame& frame, uint16_t* index, uint16_t* subindex) {
  *index = static_cast<uint16_t>(frame.data[2] * 256 + frame.data[1]);
  *subindex = frame.data[3];
}

int CCan_Comm::parse_sdo_upload(const _can_frame& frame, uint32_t* value) {
  *value = 0;
  // Stays 0 for an unknown command. For 4B with 34 12 from byte 4 on, the value is 0x1234 and the
  // result 2.
  int count = 0;
  switch (frame.data[0]) {
    case 0x43:
      count = 4;
      break;
    case 0x47:
      count = 3;
      break;
    case 0x4B:
      count = 2;
      break;
    case 0x4F:
      count = 1;
      break;
    default:
      return 0;
  }
  for (int i = 0; i < count; i++) *value |= static_cast<uint32_t>(frame.data[4 + i]) << (8 * i);
  return count;
}

// ------------------------------------------------------------ CCan_Comm_Esd

int CCan_Comm_Esd::socket_open(int bitrate, const char* device) {
  (void)bitrate;
  (void)device;
  return 1;
}

int CCan_Comm_Esd::socket_close() { return 1; }

int CCan_Comm_Esd::add_can_id(uint32_t id) {
  (void)id;
  return 1;
}

int CCan_Comm_Esd::add_node(int node) {
  (void)node;
  return 1;
}

// Without a card driver the handle never becomes valid: nothing is read
// and nothing is sent.
int CCan_Comm_Esd::start_reader() {
  write_log("Invalid CAN Handle\n");
  return 0;
}

// The 0 reaches callers of the sdo, nmt and assign methods; send_frame still returns 1.
int CCan_Comm_Esd::PutData(const _can_frame* frame) {
  (void)frame;
  write_log("Invalid CAN Handle\n");
  return 0;
}
