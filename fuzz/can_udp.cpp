// A CAN frame carried in a UDP datagram, handed to the modules on the bus.
#include <cstdint>

#include "buses/can_adapter_udp.h"
#include "can_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CanUdpHeader header;
  _can_frame frame;
  if (CanUdpDecode(data, static_cast<int>(size), header, frame)) FuzzCanModules(frame);
  return 0;
}
