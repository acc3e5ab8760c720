// What a frame received from the KNX bus holds, for the routing of the EIB
// part. Both bus paths (a cEMI frame of a tunnel, a TP1 frame of the
// TP-UART) carry the same link-layer fields: the destination's address
// type, the transport control and the application service. Only a group
// value telegram becomes a telegram of the router: a T_Data_Group to a
// group address with A_GroupValue_Read, _Response or _Write. Everything
// else on the bus (a device being programmed: memory writes, restarts,
// property services, connections) stays off the data points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "eib_telegram.h"

// Bit 7 of cEMI control field 2 and of TP1 octet 5: the destination is a
// group address (clear: an individual address).
constexpr uint8_t KNX_DEST_GROUP_FLAG = 0x80;
// The transport control: the upper six bits of the first TPDU octet.
constexpr uint8_t KNX_TPCI_MASK = 0xFC;
constexpr uint8_t KNX_TPCI_DATA_GROUP = 0x00;  // T_Data_Group (with a group destination)
// The application service: ten bits, the low two of the first TPDU octet
// and the second octet. The group value services are told by the upper
// four bits; the low six carry a value of up to six bits.
constexpr uint16_t KNX_APCI_SERVICE_MASK = 0x3C0;
constexpr uint16_t KNX_APCI_GROUP_VALUE_READ = 0x000;
constexpr uint16_t KNX_APCI_GROUP_VALUE_RESPONSE = 0x040;
constexpr uint16_t KNX_APCI_GROUP_VALUE_WRITE = 0x080;
// The service of a frame whose TPDU has no application octet (length 0).
constexpr uint16_t KNX_APCI_NONE = 0xFFFF;

enum class KnxFrameKind : uint8_t {
  Undecodable,            // shorter than its fields, or a length above 15
  GroupValue,             // a group value telegram from the bus: routed
  Confirmation,           // a tunnel's L_Data.con: the confirmation of a telegram sent
  MessageCode,            // a cEMI message other than L_Data.ind and L_Data.con
  IndividualDestination,  // addressed to a device, not to a group
  TransportService,       // a transport control other than T_Data_Group
  ApplicationService,     // an application service other than the group value ones
};

// The kind of a received frame and what it is about: the message code, the
// individual destination (16 bits), the first TPDU octet, or the 10-bit
// application service (KNX_APCI_NONE without one).
struct KnxFrameInfo {
  KnxFrameKind kind = KnxFrameKind::Undecodable;
  uint16_t detail = 0;
};

// The kind of the link-layer content shared by both frames: the octet with
// the destination's address type in bit 7, the 16 destination bits, the
// TPDU (the transport control octet, then for length 1 and above the
// application octet) and the length field.
inline KnxFrameInfo KnxClassifyLData(uint8_t address_type, uint16_t destination,
                                     const uint8_t* tpdu, int length) {
  if ((address_type & KNX_DEST_GROUP_FLAG) == 0) {
    return {KnxFrameKind::IndividualDestination, destination};
  }
  if ((tpdu[0] & KNX_TPCI_MASK) != KNX_TPCI_DATA_GROUP) {
    return {KnxFrameKind::TransportService, tpdu[0]};
  }
  if (length < 1) return {KnxFrameKind::ApplicationService, KNX_APCI_NONE};
  const uint16_t apci = static_cast<uint16_t>(((tpdu[0] & 0x03) << 8) | tpdu[1]);
  const uint16_t service = apci & KNX_APCI_SERVICE_MASK;
  if (service != KNX_APCI_GROUP_VALUE_READ && service != KNX_APCI_GROUP_VALUE_RESPONSE &&
      service != KNX_APCI_GROUP_VALUE_WRITE) {
    return {KnxFrameKind::ApplicationService, apci};
  }
  return {KnxFrameKind::GroupValue, 0};
}

// What a received frame that is no group value telegram is, in words, for
// the log and the trace ("frame from the bus to individual address
// 2.1.3"): it is never shown as the group telegram its bits would read as.
// False (out unchanged) for a group value telegram, a confirmation and an
// undecodable frame.
inline bool KnxFrameText(const _eib_telegram& t, const KnxFrameInfo& info, char* out, size_t size) {
  const unsigned d = info.detail;
  switch (info.kind) {
    case KnxFrameKind::MessageCode:
      snprintf(out, size, "frame from the gateway with message code 0x%02x", d);
      return true;
    case KnxFrameKind::IndividualDestination:
      snprintf(out, size, "frame from the bus to individual address %u.%u.%u", (d >> 12) & 0x0F,
               (d >> 8) & 0x0F, d & 0xFF);
      return true;
    case KnxFrameKind::TransportService:
      snprintf(out, size, "frame from the bus to %u/%u/%u with transport control 0x%02x", t.dest[0],
               t.dest[1], t.dest[2], d);
      return true;
    case KnxFrameKind::ApplicationService:
      snprintf(out, size, "frame from the bus to %u/%u/%u with application service 0x%03x",
               t.dest[0], t.dest[1], t.dest[2], d);
      return true;
    case KnxFrameKind::GroupValue:
    case KnxFrameKind::Confirmation:
    case KnxFrameKind::Undecodable:
      break;
  }
  return false;
}

// The length field of a 14-byte text on the bus: the application octet and
// the 14 data octets behind it.
constexpr int KNX_TEXT_LENGTH = EIS_DATA_SIZE + 1;

// The length field a telegram takes on the bus: the octets behind the
// transport control, the application octet counted. A read request is the
// application service alone (length 1, its six value bits 0), whatever the
// data length of the data point it asks for. Every other telegram carries
// its record length, which for the EIS types is the bus length already
// (GetEisLength: 1 for a value of up to six bits, which rides in the
// application octet, else the application octet and the data octets), but
// for the 14-byte text: its record length is the size of the data field
// (14), while on the bus its 14 octets follow the application octet (15).
// A length the sender chose (a monitor's raw bytes, a telegram taken from
// the bus) is kept.
inline int KnxBusLength(const _eib_telegram& t) {
  if (t.cmd == CMD_READ) return 1;
  if (t.eis == EIS_TEXT && t.len == GetEisLength(EIS_TEXT)) return KNX_TEXT_LENGTH;
  return t.len;
}

// The octet of a group address on the bus that holds main and middle
// group: main in the upper five bits, middle in the lower three. False
// (octet unchanged) for an address the bus cannot carry (main above 31 or
// middle above 7): it is never sent as another one.
inline bool KnxGroupHighOctet(uint8_t main, uint8_t middle, uint8_t& octet) {
  if (main > 31 || middle > 7) return false;
  octet = static_cast<uint8_t>((main << 3) | middle);
  return true;
}
