// BACnet/IP encoding and decoding for the client of the BACnet part: the
// BVLC and NPDU headers, the APDU headers, application and context tags,
// the foreign-device functions of BVLC (Register-Foreign-Device,
// BVLC-Result), and the services the part uses (Who-Is, I-Am, ReadProperty,
// WriteProperty, the error, reject and abort answers). Every decoder checks
// each length against the bytes it was given and reports malformed input
// with false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings_devices.h"

namespace bacnet {

constexpr uint32_t kMaxInstance = BACNET_MAX_INSTANCE;  // also "no instance" of the local device
constexpr uint32_t kArrayAll = 0xFFFFFFFF;              // no array index
constexpr uint16_t kBroadcastNet = 0xFFFF;
constexpr size_t kMaxMpdu = 1506;
constexpr uint16_t kMaxApdu = 1476;

// BVLC functions of BACnet/IP.
constexpr uint8_t BVLC_TYPE = 0x81;
constexpr uint8_t BVLC_RESULT = 0x00;
constexpr uint8_t BVLC_FORWARDED_NPDU = 0x04;
constexpr uint8_t BVLC_REGISTER_FOREIGN_DEVICE = 0x05;
constexpr uint8_t BVLC_DISTRIBUTE_BROADCAST = 0x09;
constexpr uint8_t BVLC_ORIGINAL_UNICAST = 0x0A;
constexpr uint8_t BVLC_ORIGINAL_BROADCAST = 0x0B;

// Result codes of BVLC-Result: success, or the NAK of a BBMD function.
constexpr uint16_t BVLC_RESULT_SUCCESS = 0x0000;
constexpr uint16_t BVLC_RESULT_REGISTER_NAK = 0x0030;
constexpr uint16_t BVLC_RESULT_DISTRIBUTE_NAK = 0x0060;

// APDU types (high nibble of the first octet).
enum PduType : uint8_t {
  PDU_CONFIRMED = 0x00,
  PDU_UNCONFIRMED = 0x10,
  PDU_SIMPLE_ACK = 0x20,
  PDU_COMPLEX_ACK = 0x30,
  PDU_SEGMENT_ACK = 0x40,
  PDU_ERROR = 0x50,
  PDU_REJECT = 0x60,
  PDU_ABORT = 0x70,
};

// Service choices.
constexpr uint8_t SERVICE_I_AM = 0;
constexpr uint8_t SERVICE_WHO_IS = 8;
constexpr uint8_t SERVICE_READ_PROPERTY = 12;
constexpr uint8_t SERVICE_WRITE_PROPERTY = 15;

// Application tags.
enum AppTag : uint8_t {
  TAG_NULL = 0,
  TAG_BOOLEAN = 1,
  TAG_UNSIGNED = 2,
  TAG_SIGNED = 3,
  TAG_REAL = 4,
  TAG_DOUBLE = 5,
  TAG_OCTET_STRING = 6,
  TAG_CHARACTER_STRING = 7,
  TAG_BIT_STRING = 8,
  TAG_ENUMERATED = 9,
  TAG_DATE = 10,
  TAG_TIME = 11,
  TAG_OBJECT_ID = 12,
};

// Object types and properties the part and its device object name.
constexpr uint16_t OBJECT_DEVICE = 8;
constexpr uint32_t PROP_APDU_TIMEOUT = 11;
constexpr uint32_t PROP_APPLICATION_SOFTWARE_VERSION = 12;
constexpr uint32_t PROP_DEVICE_ADDRESS_BINDING = 30;
constexpr uint32_t PROP_EVENT_STATE = 36;
constexpr uint32_t PROP_FIRMWARE_REVISION = 44;
constexpr uint32_t PROP_MAX_APDU = 62;
constexpr uint32_t PROP_MODEL_NAME = 70;
constexpr uint32_t PROP_NUMBER_OF_APDU_RETRIES = 73;
constexpr uint32_t PROP_OBJECT_IDENTIFIER = 75;
constexpr uint32_t PROP_OBJECT_LIST = 76;
constexpr uint32_t PROP_OBJECT_NAME = 77;
constexpr uint32_t PROP_OBJECT_TYPE = 79;
constexpr uint32_t PROP_POLARITY = 84;
constexpr uint32_t PROP_PRESENT_VALUE = 85;
constexpr uint32_t PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED = 96;
constexpr uint32_t PROP_PROTOCOL_SERVICES_SUPPORTED = 97;
constexpr uint32_t PROP_PROTOCOL_VERSION = 98;
constexpr uint32_t PROP_RELIABILITY = 103;
constexpr uint32_t PROP_SEGMENTATION = 107;
constexpr uint32_t PROP_SYSTEM_STATUS = 112;
constexpr uint32_t PROP_UNITS = 117;
constexpr uint32_t PROP_VENDOR_ID = 120;
constexpr uint32_t PROP_VENDOR_NAME = 121;
constexpr uint32_t PROP_PROTOCOL_REVISION = 139;
constexpr uint32_t PROP_DATABASE_REVISION = 155;
constexpr uint32_t PROP_NODE_TYPE = 208;
constexpr uint32_t PROP_PROPERTY_LIST = 371;

constexpr uint8_t SEGMENTATION_NONE = 3;
constexpr uint8_t REJECT_MISSING_REQUIRED_PARAMETER = 5;
constexpr uint8_t REJECT_UNRECOGNIZED_SERVICE = 9;
constexpr uint8_t ABORT_SEGMENTATION_NOT_SUPPORTED = 4;
constexpr uint8_t ERROR_CLASS_OBJECT = 1;
constexpr uint8_t ERROR_CLASS_PROPERTY = 2;
constexpr uint8_t ERROR_UNKNOWN_OBJECT = 31;
constexpr uint8_t ERROR_UNKNOWN_PROPERTY = 32;
constexpr uint8_t ERROR_INVALID_ARRAY_INDEX = 42;
constexpr uint8_t ERROR_PROPERTY_IS_NOT_AN_ARRAY = 50;

// A BACnet address: the B/IP address of the station or router (MAC: four
// address octets and the port, network order) and, for a device behind a
// router, its network number and address on that network (net 0: local).
struct Address {
  uint8_t mac_len = 0;
  uint8_t mac[7] = {};
  uint16_t net = 0;
  uint8_t len = 0;
  uint8_t adr[7] = {};
};
bool operator==(const Address& a, const Address& b);
inline bool operator!=(const Address& a, const Address& b) { return !(a == b); }

// One decoded application value.
struct Value {
  uint8_t tag = TAG_NULL;
  bool boolean = false;
  uint32_t unsigned_value = 0;  // UNSIGNED, ENUMERATED
  int32_t signed_value = 0;
  float real = 0;
  double dbl = 0;
  std::vector<uint8_t> bytes;  // OCTET STRING, CHARACTER STRING (without
                               // its character set), BIT STRING (the data)
  uint8_t unused_bits = 0;     // BIT STRING
  uint8_t date_time[4] = {};   // DATE: year-1900, month, day, weekday;
                               // TIME: hour, minute, second, hundredths
  uint16_t object_type = 0;    // OBJECT ID
  uint32_t instance = 0;
};

// ------------------------------------------------------------ encoding

class Writer {
 public:
  std::vector<uint8_t> bytes;

  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v);
  void tag(uint8_t number, bool context, uint32_t len_value);
  void opening(uint8_t number) { u8(static_cast<uint8_t>((number << 4) | 0x0E)); }
  void closing(uint8_t number) { u8(static_cast<uint8_t>((number << 4) | 0x0F)); }

  void app_null() { tag(TAG_NULL, false, 0); }
  void app_boolean(bool v) { tag(TAG_BOOLEAN, false, v ? 1 : 0); }
  void app_unsigned(uint32_t v);
  void app_signed(int32_t v);
  void app_real(float v);
  void app_double(double v);
  void app_enumerated(uint32_t v);
  void app_object_id(uint16_t type, uint32_t instance);
  void app_character_string(const std::string& text);
  void app_octet_string(const uint8_t* data, size_t len);
  // bits[i] is bit i of the string (the first bit is the high bit of the
  // first data octet).
  void app_bit_string(const std::vector<bool>& bits);
  void ctx_unsigned(uint8_t number, uint32_t v);
  void ctx_object_id(uint8_t number, uint16_t type, uint32_t instance);

 private:
  void raw_unsigned(uint32_t v, size_t len);
};

// Number of octets of an unsigned value's shortest encoding.
size_t UnsignedLength(uint32_t v);

// NPDU of a request or answer to dest (dest.net 0: the local network;
// kBroadcastNet: global broadcast) followed by the APDU, inside a BVLC
// header of the given function.
std::vector<uint8_t> Frame(uint8_t bvlc_function, const Address& dest, bool expecting_reply,
                           const std::vector<uint8_t>& apdu);

std::vector<uint8_t> WhoIsApdu(uint32_t low, uint32_t high);
std::vector<uint8_t> IAmApdu(uint32_t instance, uint16_t max_apdu, uint8_t segmentation,
                             uint16_t vendor);
std::vector<uint8_t> ReadPropertyApdu(uint8_t invoke_id, uint16_t object_type, uint32_t instance,
                                      uint32_t property, uint32_t array_index);
// value: one application-tagged value already encoded.
std::vector<uint8_t> WritePropertyApdu(uint8_t invoke_id, uint16_t object_type, uint32_t instance,
                                       uint32_t property, uint32_t array_index,
                                       const std::vector<uint8_t>& value);
std::vector<uint8_t> ComplexAckHeader(uint8_t invoke_id, uint8_t service);
std::vector<uint8_t> ErrorApdu(uint8_t invoke_id, uint8_t service, uint8_t error_class,
                               uint8_t error_code);
std::vector<uint8_t> RejectApdu(uint8_t invoke_id, uint8_t reason);
// Abort sent by the server side of a transaction.
std::vector<uint8_t> AbortApdu(uint8_t invoke_id, uint8_t reason);
// Register-Foreign-Device with its time to live in seconds.
std::vector<uint8_t> RegisterForeignDeviceFrame(uint16_t ttl_s);

// ------------------------------------------------------------ decoding

class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : m_data(data), m_len(len) {}
  size_t left() const { return m_len - m_pos; }
  size_t pos() const { return m_pos; }
  bool at_end() const { return m_pos >= m_len; }

  // The next tag header; false when it does not fit.
  bool tag(uint8_t& number, bool& context, uint32_t& len_value, bool& opening, bool& closing);
  // The next tag without consuming it.
  bool peek(uint8_t& number, bool& context, bool& opening, bool& closing);
  bool take(size_t n, const uint8_t*& out);
  bool unsigned_n(size_t n, uint32_t& v);

  // A context tag number with an unsigned or object id content.
  bool ctx_unsigned(uint8_t number, uint32_t& v);
  bool ctx_object_id(uint8_t number, uint16_t& type, uint32_t& instance);
  bool expect_opening(uint8_t number);
  bool expect_closing(uint8_t number);
  // One application-tagged value.
  bool app_value(Value& v);

 private:
  const uint8_t* m_data;
  size_t m_len;
  size_t m_pos = 0;
};

// The result code of a BVLC-Result datagram; false for any other datagram.
bool ParseBvlcResult(const uint8_t* data, size_t len, uint16_t& code);

// A received datagram up to its APDU.
struct Packet {
  Address src;  // where the answer goes / who sent it
  bool network_message = false;
  const uint8_t* apdu = nullptr;
  size_t apdu_len = 0;
};
// from_mac: the 6-octet B/IP address the datagram came from.
bool ParsePacket(const uint8_t* data, size_t len, const uint8_t from_mac[6], Packet& out);

struct ApduHeader {
  uint8_t type = 0;   // PduType
  uint8_t flags = 0;  // low nibble of the first octet
  uint8_t invoke_id = 0;
  uint8_t service = 0;            // service choice (reason for reject and abort)
  uint16_t max_apdu = 0;          // confirmed request: largest answer the requester takes
  const uint8_t* data = nullptr;  // service data
  size_t len = 0;
};
bool ParseApdu(const uint8_t* apdu, size_t len, ApduHeader& out);

struct IAm {
  uint32_t instance = 0;
  uint32_t max_apdu = 0;
  uint32_t segmentation = 0;
  uint32_t vendor = 0;
};
bool DecodeIAm(const uint8_t* data, size_t len, IAm& out);
// Who-Is range; without one low = 0 and high = kMaxInstance.
bool DecodeWhoIs(const uint8_t* data, size_t len, uint32_t& low, uint32_t& high);

struct PropertyRef {
  uint16_t object_type = 0;
  uint32_t instance = 0;
  uint32_t property = 0;
  uint32_t array_index = kArrayAll;
};
bool DecodeReadPropertyRequest(const uint8_t* data, size_t len, PropertyRef& out);
// The acknowledgement with all its values.
bool DecodeReadPropertyAck(const uint8_t* data, size_t len, PropertyRef& ref,
                           std::vector<Value>& values);

}  // namespace bacnet
