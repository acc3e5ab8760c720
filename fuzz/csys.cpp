// A datagram from a CSYS controller.
#include <arpa/inet.h>

#include <cstdint>

#include "buses/csys_network.h"
#include "eis_codec.h"

// Hands the bytes to a fresh network object as if sent from loopback; its handler decodes the
// value of each telegram reported, so the value decoder runs too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CSYS_MAX_DATAGRAM) return 0;  // the reader's buffer
  CCsysNetwork net([](const _eib_telegram& tel, const sockaddr_in&) {
    _eib_telegram copy = tel;
    DecodeEisValue(copy.eis, copy.data);
  });
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  net.handle_datagram(data, static_cast<int>(size), from);
  return 0;
}
