// A BACnet/IP datagram: the client's own handling (Who-Is, I-Am,
// ReadProperty served, answers, BVLC results), then every service decoder
// over the same bytes.
#include <cstdint>
#include <vector>

#include "devices/bacnet_client.h"
#include "devices/bacnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > bacnet::kMaxMpdu) return 0;  // the receive buffer
  const uint8_t from[6] = {127, 0, 0, 1, 0xBA, 0xC0};
  CBacnetClient client;  // not open: whatever it answers goes nowhere
  client.handle(data, size, from);

  uint16_t code = 0;
  bacnet::ParseBvlcResult(data, size, code);
  bacnet::Packet packet;
  if (!bacnet::ParsePacket(data, size, from, packet) || packet.network_message) return 0;
  bacnet::ApduHeader header;
  if (!bacnet::ParseApdu(packet.apdu, packet.apdu_len, header)) return 0;
  bacnet::IAm i_am;
  bacnet::DecodeIAm(header.data, header.len, i_am);
  uint32_t low = 0, high = 0;
  bacnet::DecodeWhoIs(header.data, header.len, low, high);
  bacnet::PropertyRef ref;
  bacnet::DecodeReadPropertyRequest(header.data, header.len, ref);
  std::vector<bacnet::Value> values;
  bacnet::DecodeReadPropertyAck(header.data, header.len, ref, values);
  return 0;
}
