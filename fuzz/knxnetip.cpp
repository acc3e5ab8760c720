// A datagram from the KNXnet/IP gateway of a tunnel with a connection, and
// the same datagram from another port of the gateway's host.
#include <arpa/inet.h>

#include <cstdint>
#include <vector>

#include "buses/knxnetip.h"

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(port);
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return from;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > KNX_MAX_DATAGRAM) return 0;  // the reader's buffer
  CKnxNetIp_Network net;
  net.configure("127.0.0.1", "127.0.0.1", KNX_DEFAULT_PORT);
  net.set_handlers([](const _eib_telegram&, const KnxFrameInfo&) {}, [](uint8_t) {});
  const sockaddr_in gateway = loopback(KNX_DEFAULT_PORT);
  // Channel 1, the data endpoint left to the gateway's sender (0.0.0.0:0).
  const std::vector<uint8_t> connected = {0x06, 0x10, 0x02, 0x06, 0x00, 0x14, 0x01,
                                          0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x04, 0x04, 0x11, 0x01};
  net.handle_datagram(connected.data(), static_cast<int>(connected.size()), gateway);
  net.handle_datagram(data, static_cast<int>(size), gateway);
  net.handle_datagram(data, static_cast<int>(size), loopback(KNX_DEFAULT_PORT + 1));
  return 0;
}
