/*
 * Builds and parses BACnet/IP messages: the link and network header, the APDU and the tagged
 * values inside it. On the way out, the APDU builders append tags and big-endian values to a
 * Writer, and Frame then puts the headers around the finished APDU. On the way in, ParsePacket
 * finds the APDU in a datagram, ParseApdu splits off its header, and the Decode functions read the
 * service data left over through a Reader. The Reader moves a position forward over octets it does
 * not own, so fields must be read in wire order. Malformed input makes the parsers return false.
 * No state is kept between calls.
 */
#include "devices/bacnet_codec.h"

#include <cstring>

namespace bacnet {

// Two addresses are equal when their B/IP part matches and, for a device behind a router, also its
// network and address there. With net 0 the adr part is ignored, so whatever it holds does not
// matter. The lengths are compared before each memcmp, which keeps it within what both sides hold.
bool operator==(const Address& a, const Address& b) {
  return a.mac_len == b.mac_len && memcmp(a.mac, b.mac, a.mac_len) == 0 && a.net == b.net &&
         (a.net == 0 || (a.len == b.len && memcmp(a.adr, b.adr, a.len) == 0));
}

// ------------------------------------------------------------ encoding

size_t UnsignedLength(uint32_t v) {
  // The fewest octets that hold v, at least one: 0 takes 1, 255 takes 1, 256 takes 2.
  if (v < 0x100) return 1;
  if (v < 0x10000) return 2;
  if (v < 0x1000000) return 3;
  return 4;
}

void Writer::u16(uint16_t v) {
  u8(static_cast<uint8_t>(v >> 8));
  u8(static_cast<uint8_t>(v & 0xFF));
}

// Writes the low len octets of v, highest first: 0x012345 with len 3 gives 01 23 45. len must not
// exceed 4, since a shift by 32 or more is undefined for a 32-bit value.
void Writer::raw_unsigned(uint32_t v, size_t len) {
  for (size_t i = len; i > 0; i--) u8(static_cast<uint8_t>(v >> (8 * (i - 1))));
}

// The first octet holds the tag number in its high four bits, the class in bit 0x08 and the length
// in its low three bits. Context tag 2 with length 4 is 0x2C; application tag 7 with length 20 is
// 0x75 0x14. Reader::tag is the reverse and must change together with this.
void Writer::tag(uint8_t number, bool context, uint32_t len_value) {
  uint8_t first = context ? 0x08 : 0x00;
  if (number <= 14)
    first |= static_cast<uint8_t>(number << 4);
  else
    first |= 0xF0;
  // 5 is no length here but says that the length follows in octets of its own.
  first |= static_cast<uint8_t>(len_value <= 4 ? len_value : 5);
  u8(first);
  // An extended tag number comes before an extended length; Reader::tag expects them in this
  // order.
  if (number > 14) u8(number);
  if (len_value <= 4) return;
  if (len_value <= 253) {
    u8(static_cast<uint8_t>(len_value));
  } else if (len_value <= 0xFFFF) {
    // 254 and 255 announce a length of two or four octets, which is why one octet alone goes only
    // up to 253.
    u8(254);
    u16(static_cast<uint16_t>(len_value));
  } else {
    u8(255);
    raw_unsigned(len_value, 4);
  }
}

void Writer::app_unsigned(uint32_t v) {
  tag(TAG_UNSIGNED, false, static_cast<uint32_t>(UnsignedLength(v)));
  raw_unsigned(v, UnsignedLength(v));
}

void Writer::app_enumerated(uint32_t v) {
  tag(TAG_ENUMERATED, false, static_cast<uint32_t>(UnsignedLength(v)));
  raw_unsigned(v, UnsignedLength(v));
}

// Picks the shortest two's complement form that keeps the sign: -128 is the one octet 80, while
// 128 needs two, 00 80, because a lone 80 would read back as -128.
void Writer::app_signed(int32_t v) {
  size_t len = 4;
  if (v >= -128 && v <= 127)
    len = 1;
  else if (v >= -32768 && v <= 32767)
    len = 2;
  else if (v >= -8388608 && v <= 8388607)
    len = 3;
  tag(TAG_SIGNED, false, static_cast<uint32_t>(len));
  raw_unsigned(static_cast<uint32_t>(v), len);
}

void Writer::app_real(float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the number: 1.0 goes out as 3F 80 00 00.
  memcpy(&bits, &v, 4);
  tag(TAG_REAL, false, 4);
  raw_unsigned(bits, 4);
}

void Writer::app_double(double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  tag(TAG_DOUBLE, false, 8);
  // Two halves, the high one first, because raw_unsigned handles at most four octets.
  raw_unsigned(static_cast<uint32_t>(bits >> 32), 4);
  raw_unsigned(static_cast<uint32_t>(bits & 0xFFFFFFFFu), 4);
}

void Writer::app_object_id(uint16_t type, uint32_t instance) {
  tag(TAG_OBJECT_ID, false, 4);
  // Ten bits of type above 22 bits of instance: type 8, instance 1234 gives 0x020004D2. The masks
  // keep an instance that is too large from spilling into the type.
  raw_unsigned((static_cast<uint32_t>(type & 0x3FF) << 22) | (instance & 0x3FFFFF), 4);
}

void Writer::app_character_string(const std::string& text) {
  // The length counts the character set octet too, so an empty text has length 1.
  tag(TAG_CHARACTER_STRING, false, static_cast<uint32_t>(text.size() + 1));
  u8(0);  // character set: UTF-8 / ANSI X3.4
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void Writer::app_octet_string(const uint8_t* data, size_t len) {
  tag(TAG_OCTET_STRING, false, static_cast<uint32_t>(len));
  bytes.insert(bytes.end(), data, data + len);
}

// Bits are packed from the highest bit of each octet down. Ten bits take two octets with 6 bits
// unused, and the tag length is 3 with the leading count. An empty string is just the count 0,
// with length 1.
void Writer::app_bit_string(const std::vector<bool>& bits) {
  const size_t octets = (bits.size() + 7) / 8;
  tag(TAG_BIT_STRING, false, static_cast<uint32_t>(octets + 1));
  u8(static_cast<uint8_t>(octets * 8 - bits.size()));  // unused bits of the last octet
  for (size_t o = 0; o < octets; o++) {
    uint8_t v = 0;
    for (size_t b = 0; b < 8 && o * 8 + b < bits.size(); b++) {
      if (bits[o * 8 + b]) v |= static_cast<uint8_t>(0x80 >> b);
    }
    u8(v);
  }
}

void Writer::ctx_unsigned(uint8_t number, uint32_t v) {
  tag(number, true, static_cast<uint32_t>(UnsignedLength(v)));
  raw_unsigned(v, UnsignedLength(v));
}

void Writer::ctx_object_id(uint8_t number, uint16_t type, uint32_t instance) {
  tag(number, true, 4);
  raw_unsigned((static_cast<uint32_t>(type & 0x3FF) << 22) | (instance & 0x3FFFFF), 4);
}

// Puts the link and network headers around an APDU. dest supplies only the remote network and the
// address on it; its mac is not written into the frame. With net 0 the header is 6 octets, so a
// 10-octet APDU gives a length field of 16.
std::vector<uint8_t> Frame(uint8_t bvlc_function, const Address& dest, bool expecting_reply,
                           const std::vector<uint8_t>& apdu) {
  Writer w;
  w.u8(BVLC_TYPE);
  w.u8(bvlc_function);
  w.u16(0);    // length, filled in below
  w.u8(0x01);  // NPDU version
  uint8_t control = expecting_reply ? 0x04 : 0x00;
  if (dest.net != 0) control |= 0x20;
  w.u8(control);
  if (dest.net != 0) {
    w.u16(dest.net);
    // A broadcast on the remote networks has address length 0 and no address octets, whatever
    // dest.len says.
    const uint8_t len = dest.net == kBroadcastNet ? 0 : dest.len;
    w.u8(len);
    for (uint8_t i = 0; i < len; i++) w.u8(dest.adr[i]);
    w.u8(255);  // hop count
  }
  w.bytes.insert(w.bytes.end(), apdu.begin(), apdu.end());
  const size_t total = w.bytes.size();
  // The length covers the whole frame, these four leading octets included; ParsePacket compares it
  // with the size of the datagram.
  w.bytes[2] = static_cast<uint8_t>(total >> 8);
  w.bytes[3] = static_cast<uint8_t>(total & 0xFF);
  return w.bytes;
}

// Asks the devices with instances from low to high, both included; low equal to high asks for a
// single device.
std::vector<uint8_t> WhoIsApdu(uint32_t low, uint32_t high) {
  Writer w;
  w.u8(PDU_UNCONFIRMED);
  w.u8(SERVICE_WHO_IS);
  w.ctx_unsigned(0, low);
  w.ctx_unsigned(1, high);
  return w.bytes;
}

// The four values have a fixed order and no names on the wire; DecodeIAm reads them in the same
// order.
std::vector<uint8_t> IAmApdu(uint32_t instance, uint16_t max_apdu, uint8_t segmentation,
                             uint16_t vendor) {
  Writer w;
  w.u8(PDU_UNCONFIRMED);
  w.u8(SERVICE_I_AM);
  w.app_object_id(OBJECT_DEVICE, instance);
  w.app_unsigned(max_apdu);
  w.app_enumerated(segmentation);
  w.app_unsigned(vendor);
  return w.bytes;
}

namespace {

// Confirmed request header: no segmentation, up to 1476 octets accepted.
void confirmed_header(Writer& w, uint8_t invoke_id, uint8_t service) {
  // With the segmented bit clear the header is four octets long, and the service data starts right
  // after the service.
  w.u8(PDU_CONFIRMED);
  w.u8(0x05);
  w.u8(invoke_id);
  w.u8(service);
}

void property_ref(Writer& w, uint16_t object_type, uint32_t instance, uint32_t property,
                  uint32_t array_index) {
  w.ctx_object_id(0, object_type, instance);
  w.ctx_unsigned(1, property);
  // The index is optional on the wire: leaving it out asks for the whole property.
  if (array_index != kArrayAll) w.ctx_unsigned(2, array_index);
}

}  // namespace

std::vector<uint8_t> ReadPropertyApdu(uint8_t invoke_id, uint16_t object_type, uint32_t instance,
                                      uint32_t property, uint32_t array_index) {
  Writer w;
  confirmed_header(w, invoke_id, SERVICE_READ_PROPERTY);
  property_ref(w, object_type, instance, property, array_index);
  return w.bytes;
}

// value must already be encoded with its application tags, for instance by the app_ calls of a
// Writer. It is copied unchecked between the opening and closing tag 3.
std::vector<uint8_t> WritePropertyApdu(uint8_t invoke_id, uint16_t object_type, uint32_t instance,
                                       uint32_t property, uint32_t array_index,
                                       const std::vector<uint8_t>& value) {
  Writer w;
  confirmed_header(w, invoke_id, SERVICE_WRITE_PROPERTY);
  property_ref(w, object_type, instance, property, array_index);
  w.opening(3);
  w.bytes.insert(w.bytes.end(), value.begin(), value.end());
  w.closing(3);
  return w.bytes;
}

// Only the three header octets; the service data of the acknowledgement has to be appended to
// them.
std::vector<uint8_t> ComplexAckHeader(uint8_t invoke_id, uint8_t service) {
  return {PDU_COMPLEX_ACK, invoke_id, service};
}

std::vector<uint8_t> ErrorApdu(uint8_t invoke_id, uint8_t service, uint8_t error_class,
                               uint8_t error_code) {
  Writer w;
  w.u8(PDU_ERROR);
  w.u8(invoke_id);
  w.u8(service);
  w.app_enumerated(error_class);
  w.app_enumerated(error_code);
  return w.bytes;
}

// The reason is a plain octet without a tag. ParseApdu hands it back in the service field, as it
// does for an abort.
std::vector<uint8_t> RejectApdu(uint8_t invoke_id, uint8_t reason) {
  return {PDU_REJECT, invoke_id, reason};
}

std::vector<uint8_t> AbortApdu(uint8_t invoke_id, uint8_t reason) {
  // The low bit marks the abort as sent by the server side of the transaction.
  return {static_cast<uint8_t>(PDU_ABORT | 0x01), invoke_id, reason};
}

// A complete frame of link layer only, with no network header, so it does not go through Frame.
// The length is fixed at 6; a time to live of 60000 s is written as EA 60.
std::vector<uint8_t> RegisterForeignDeviceFrame(uint16_t ttl_s) {
  return {BVLC_TYPE, BVLC_REGISTER_FOREIGN_DEVICE,     0x00,
          0x06,      static_cast<uint8_t>(ttl_s >> 8), static_cast<uint8_t>(ttl_s & 0xFF)};
}

// ------------------------------------------------------------ decoding

bool Reader::take(size_t n, const uint8_t*& out) {
  // n may be any 32-bit length taken from a received tag. Comparing it with what is left, rather
  // than adding it to the position, rules out overflow, and a refusal leaves the position where it
  // was.
  if (n > left()) return false;
  out = m_data + m_pos;
  m_pos += n;
  return true;
}

// Reads 1 to 4 octets, highest first. A length of 0 or above 4 is refused before anything is
// consumed, and v is then left unchanged.
bool Reader::unsigned_n(size_t n, uint32_t& v) {
  const uint8_t* p = nullptr;
  if (n < 1 || n > 4 || !take(n, p)) return false;
  v = 0;
  for (size_t i = 0; i < n; i++) v = (v << 8) | p[i];
  return true;
}

// Reads one tag and stops at its content. For an opening or closing tag len_value is just the
// marker 6 or 7, so callers test these flags before they use it as a length. The length is not
// compared with the octets left; the read of the content does that. A failure may leave the
// position inside the tag.
bool Reader::tag(uint8_t& number, bool& context, uint32_t& len_value, bool& opening,
                 bool& closing) {
  const uint8_t* p = nullptr;
  if (!take(1, p)) return false;
  const uint8_t first = p[0];
  number = first >> 4;
  context = (first & 0x08) != 0;
  if (number == 15) {
    if (!take(1, p)) return false;
    number = p[0];
  }
  const uint8_t lvt = first & 0x07;
  opening = context && lvt == 6;
  closing = context && lvt == 7;
  len_value = lvt;
  if (opening || closing || lvt < 5) return true;
  if (!take(1, p)) return false;
  if (p[0] < 254) {
    len_value = p[0];
    return true;
  }
  // After 254 the length is in two octets, after 255 in four.
  return unsigned_n(p[0] == 254 ? 2 : 4, len_value);
}

// Looks at the next tag without consuming it; the position is restored on failure too.
bool Reader::peek(uint8_t& number, bool& context, bool& opening, bool& closing) {
  const size_t saved = m_pos;
  uint32_t len = 0;
  const bool ok = tag(number, context, len, opening, closing);
  m_pos = saved;
  return ok;
}

// The tag is consumed even when it is not the one asked for, so an optional parameter has to be
// looked at with peek first, as decode_ref does.
bool Reader::ctx_unsigned(uint8_t number, uint32_t& v) {
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  uint32_t len = 0;
  return tag(n, ctx, len, open, close) && ctx && !open && !close && n == number &&
         unsigned_n(len, v);
}

bool Reader::ctx_object_id(uint8_t number, uint16_t& type, uint32_t& instance) {
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  uint32_t len = 0, raw = 0;
  if (!tag(n, ctx, len, open, close) || !ctx || open || close || n != number || len != 4 ||
      !unsigned_n(4, raw)) {
    return false;
  }
  type = static_cast<uint16_t>(raw >> 22);
  instance = raw & 0x3FFFFF;
  return true;
}

bool Reader::expect_opening(uint8_t number) {
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  uint32_t len = 0;
  return tag(n, ctx, len, open, close) && open && n == number;
}

bool Reader::expect_closing(uint8_t number) {
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  uint32_t len = 0;
  return tag(n, ctx, len, open, close) && close && n == number;
}

// Reads one application-tagged value; v.tag tells which field of v was filled. Context tags,
// opening and closing ones included, and unknown tag numbers give false, and v may then be partly
// filled.
bool Reader::app_value(Value& v) {
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  uint32_t len = 0;
  if (!tag(n, ctx, len, open, close) || ctx) return false;
  v = Value();
  v.tag = n;
  const uint8_t* p = nullptr;
  switch (n) {
    case TAG_NULL:
      return len == 0;
    case TAG_BOOLEAN:
      // An application boolean has no content octets: its value sits in the length field of the
      // tag.
      v.boolean = len != 0;
      return len <= 1;
    case TAG_UNSIGNED:
    case TAG_ENUMERATED:
      return unsigned_n(len, v.unsigned_value);
    case TAG_SIGNED: {
      uint32_t raw = 0;
      if (!unsigned_n(len, raw)) return false;
      const uint32_t sign = 1u << (8 * len - 1);
      // Extends the sign of a short value: for the single octet 80, sign is 0x80, the mask is
      // 0xFFFFFF00 and the result is -128. unsigned_n has already refused length 0, which would
      // have made the shift above invalid.
      if (len < 4 && (raw & sign) != 0) raw |= ~((sign << 1) - 1);
      v.signed_value = static_cast<int32_t>(raw);
      return true;
    }
    case TAG_REAL: {
      uint32_t raw = 0;
      if (len != 4 || !unsigned_n(4, raw)) return false;
      memcpy(&v.real, &raw, 4);
      return true;
    }
    case TAG_DOUBLE: {
      uint32_t hi = 0, lo = 0;
      if (len != 8 || !unsigned_n(4, hi) || !unsigned_n(4, lo)) return false;
      const uint64_t raw = (static_cast<uint64_t>(hi) << 32) | lo;
      memcpy(&v.dbl, &raw, 8);
      return true;
    }
    case TAG_OCTET_STRING:
      if (!take(len, p)) return false;
      v.bytes.assign(p, p + len);
      return true;
    case TAG_CHARACTER_STRING:
    case TAG_BIT_STRING:
      // The first octet is the character set or the count of unused bits. It must be there even
      // for an empty string and is left out of v.bytes; an octet string has no such octet and may
      // have length 0.
      if (len < 1 || !take(len, p)) return false;
      if (n == TAG_BIT_STRING) {
        v.unused_bits = p[0];
        // At most 7 bits of the last octet can be unused, and none when no octet follows the
        // count.
        if (v.unused_bits > 7 || (len == 1 && v.unused_bits != 0)) return false;
      }
      v.bytes.assign(p + 1, p + len);
      return true;
    case TAG_DATE:
    case TAG_TIME:
      if (len != 4 || !take(4, p)) return false;
      memcpy(v.date_time, p, 4);
      return true;
    case TAG_OBJECT_ID: {
      uint32_t raw = 0;
      if (len != 4 || !unsigned_n(4, raw)) return false;
      v.object_type = static_cast<uint16_t>(raw >> 22);
      v.instance = raw & 0x3FFFFF;
      return true;
    }
    default:
      return false;
  }
}

bool ParseBvlcResult(const uint8_t* data, size_t len, uint16_t& code) {
  if (len != 6 || data[0] != BVLC_TYPE || data[1] != BVLC_RESULT || data[2] != 0 || data[3] != 6) {
    return false;
  }
  code = static_cast<uint16_t>((data[4] << 8) | data[5]);
  return true;
}

// Finds the APDU and the sender in a datagram. pos walks over the optional parts, each checked
// against len before it is read. out.apdu points into data, so the packet is valid only as long as
// that buffer is kept unchanged.
bool ParsePacket(const uint8_t* data, size_t len, const uint8_t from_mac[6], Packet& out) {
  out = Packet();
  if (len < 4 || data[0] != BVLC_TYPE) return false;
  if (((data[2] << 8) | data[3]) != static_cast<int>(len)) return false;
  size_t pos = 4;
  out.src.mac_len = 6;
  if (data[1] == BVLC_FORWARDED_NPDU) {
    if (len < 10) return false;
    // A forwarded broadcast arrives from the BBMD, but the header carries the address of the
    // device that sent it. Taking that one as the source lets answers go to the device itself.
    memcpy(out.src.mac, data + 4, 6);
    pos = 10;
  } else if (data[1] == BVLC_ORIGINAL_UNICAST || data[1] == BVLC_ORIGINAL_BROADCAST) {
    memcpy(out.src.mac, from_mac, 6);
  } else {
    return false;
  }
  if (len < pos + 2 || data[pos] != 0x01) return false;
  const uint8_t control = data[pos + 1];
  pos += 2;
  if (control & 0x20) {  // destination: DNET, DLEN, DADR
    if (len < pos + 3) return false;
    const size_t dlen = data[pos + 2];
    // The destination is stepped over, not kept. With control 0x20 and DLEN 0, pos goes from 6 to
    // 9, then to 10 past the hop count, which is where Frame puts the APDU for such a destination.
    pos += 3 + dlen;
    if (len < pos) return false;
  }
  if (control & 0x08) {  // source: SNET, SLEN, SADR
    if (len < pos + 3) return false;
    out.src.net = static_cast<uint16_t>((data[pos] << 8) | data[pos + 1]);
    const uint8_t slen = data[pos + 2];
    // A sender is a single station, so an empty address, network 0 and the broadcast network are
    // refused. The check against the size of adr must come before the copy below.
    if (slen == 0 || slen > sizeof(out.src.adr) || out.src.net == 0 ||
        out.src.net == kBroadcastNet || len < pos + 3 + slen) {
      return false;
    }
    out.src.len = slen;
    memcpy(out.src.adr, data + pos + 3, slen);
    pos += 3 + slen;
  }
  // The hop count belongs to the destination but stands after the source, so it can only be
  // skipped here.
  if (control & 0x20) pos += 1;  // hop count
  // In a network layer message apdu points to that message, not to an APDU; test this flag before
  // calling ParseApdu.
  if (control & 0x80) out.network_message = true;
  if (len <= pos) return false;
  out.apdu = data + pos;
  out.apdu_len = len - pos;
  return true;
}

namespace {

// Maximum APDU length accepted, from its 4-bit code in a confirmed request.
uint16_t max_apdu_of(uint8_t code) {
  static const uint16_t kLengths[] = {50, 128, 206, 480, 1024, 1476};
  // Codes without an entry get 50, the smallest length, which any device can take.
  return code < sizeof(kLengths) / sizeof(kLengths[0]) ? kLengths[code] : 50;
}

}  // namespace

// Splits an APDU into its header fields and the service data. The high four bits of the first
// octet are the type, the low four its flags. out.data points into apdu and may be empty, with len
// 0.
bool ParseApdu(const uint8_t* apdu, size_t len, ApduHeader& out) {
  out = ApduHeader();
  if (len < 2) return false;
  out.type = apdu[0] & 0xF0;
  out.flags = apdu[0] & 0x0F;
  const bool segmented = (apdu[0] & 0x08) != 0;
  size_t data = 0;
  switch (out.type) {
    case PDU_CONFIRMED:
      // A segmented request carries a sequence number and a window size before the service, which
      // moves the service from octet 3 to octet 5.
      data = segmented ? 6 : 4;
      if (len < data) return false;
      out.invoke_id = apdu[2];
      out.service = apdu[data - 1];
      out.max_apdu = max_apdu_of(apdu[1] & 0x0F);
      break;
    case PDU_UNCONFIRMED:
      data = 2;
      out.service = apdu[1];
      break;
    case PDU_SIMPLE_ACK:
    case PDU_ERROR:
    case PDU_REJECT:
    case PDU_ABORT:
      data = 3;
      if (len < data) return false;
      out.invoke_id = apdu[1];
      // For a reject or an abort this octet is the reason, not a service.
      out.service = apdu[2];
      break;
    case PDU_COMPLEX_ACK:
      data = segmented ? 5 : 3;
      if (len < data) return false;
      out.invoke_id = apdu[1];
      out.service = apdu[data - 1];
      break;
    case PDU_SEGMENT_ACK:
      data = 4;
      if (len < data) return false;
      out.invoke_id = apdu[2];
      break;
    default:
      return false;
  }
  out.data = apdu + data;
  out.len = len - data;
  return true;
}

bool DecodeIAm(const uint8_t* data, size_t len, IAm& out) {
  Reader r(data, len);
  Value id, max_apdu, seg, vendor;
  if (!r.app_value(id) || id.tag != TAG_OBJECT_ID || id.object_type != OBJECT_DEVICE) return false;
  if (!r.app_value(max_apdu) || max_apdu.tag != TAG_UNSIGNED) return false;
  if (!r.app_value(seg) || seg.tag != TAG_ENUMERATED) return false;
  if (!r.app_value(vendor) || vendor.tag != TAG_UNSIGNED) return false;
  // out is filled only after all four values have decoded, so a malformed I-Am leaves it
  // untouched.
  out.instance = id.instance;
  out.max_apdu = max_apdu.unsigned_value;
  out.segmentation = seg.unsigned_value;
  out.vendor = vendor.unsigned_value;
  return true;
}

bool DecodeWhoIs(const uint8_t* data, size_t len, uint32_t& low, uint32_t& high) {
  low = 0;
  high = kMaxInstance;
  // A Who-Is without limits is meant for every device, hence the full range; otherwise both limits
  // must be there and nothing after them.
  if (len == 0) return true;
  Reader r(data, len);
  return r.ctx_unsigned(0, low) && r.ctx_unsigned(1, high) && r.at_end();
}

namespace {

// Reads object, property and the optional array index, and leaves r at what follows.
bool decode_ref(Reader& r, PropertyRef& ref) {
  ref = PropertyRef();
  if (!r.ctx_object_id(0, ref.object_type, ref.instance) || !r.ctx_unsigned(1, ref.property)) {
    return false;
  }
  uint8_t n = 0;
  bool ctx = false, open = false, close = false;
  // The index is there only if the next tag is context tag 2. In an acknowledgement without one,
  // the opening tag 3 comes next and must stay unread for the caller.
  if (!r.at_end() && r.peek(n, ctx, open, close) && ctx && !open && !close && n == 2) {
    return r.ctx_unsigned(2, ref.array_index);
  }
  return true;
}

}  // namespace

bool DecodeReadPropertyRequest(const uint8_t* data, size_t len, PropertyRef& out) {
  Reader r(data, len);
  return decode_ref(r, out) && r.at_end();
}

// Collects the values between opening and closing tag 3: none for an empty list, several for an
// array or list. Only application-tagged values are taken, so a constructed one makes the whole
// call false. values may then hold those read before it and must not be used.
bool DecodeReadPropertyAck(const uint8_t* data, size_t len, PropertyRef& ref,
                           std::vector<Value>& values) {
  values.clear();
  Reader r(data, len);
  if (!decode_ref(r, ref) || !r.expect_opening(3)) return false;
  for (;;) {
    uint8_t n = 0;
    bool ctx = false, open = false, close = false;
    if (!r.peek(n, ctx, open, close)) return false;
    // The closing tag must be number 3 and end the data. The loop does end, since each value read
    // consumes at least its tag and peek fails once the data runs out.
    if (close) return n == 3 && r.expect_closing(3) && r.at_end();
    Value v;
    if (!r.app_value(v)) return false;
    values.push_back(std::move(v));
  }
}

}  // namespace bacnet
