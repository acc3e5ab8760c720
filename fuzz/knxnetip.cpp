// A datagram from the KNXnet/IP gateway of a tunnel.
#include <arpa/inet.h>

#include <cstdint>

#include "buses/knxnetip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > KNX_MAX_DATAGRAM) return 0;  // the reader's buffer
  CKnxNetIp_Network net;
  net.configure("127.0.0.1", "127.0.0.1", 3671);
  net.set_handlers([](const _eib_telegram&, const KnxFrameInfo&) {}, [](uint8_t) {});
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(3671);
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  net.handle_datagram(data, static_cast<int>(size), from);
  return 0;
}
