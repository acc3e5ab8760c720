// A telegram broadcast by another daemon.
#include <arpa/inet.h>

#include <cstdint>

#include "eis_codec.h"
#include "network_udp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UDP_MAX_DATAGRAM) return 0;  // the reader's buffer
  // Made once, so whatever state it keeps carries over from one datagram to the next.
  static CEibNetwork net;
  EibNetworkHandlers handlers;
  handlers.ReceiveNetvar = [](const _eib_telegram& tel, const sockaddr_in&) {
    _eib_telegram copy = tel;
    DecodeEisValue(copy.eis, copy.data);
  };
  net.set_handlers(handlers);
  // The sender is given as loopback in network byte order; its port stays 0 from the zero
  // initialisation.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  net.handle_datagram(data, static_cast<int>(size), from);
  return 0;
}
