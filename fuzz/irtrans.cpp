// A datagram of the infrared receiver, matched against the remote-control
// table. Input: 2 bytes length n, n bytes of quarzel_logic_remote.ini, the
// datagram.
#include <arpa/inet.h>

#include <cstdint>

#include "devices/irtrans.h"
#include "fuzz_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string settings = in.text(in.u16() % 8192);
  if (in.left() > CIRTRansNetwork::kMaxDatagram) return 0;  // the reader's buffer
  static CConfig config;
  FuzzReadSettings(config, "quarzel_logic_remote.ini", settings);
  CQuarzel_IRTrans part(config, FuzzOutlets());
  CIRTRansNetwork net;
  net.set_handler([&part](const char* code, int length, const char* sender) {
    part.on_code(code, length, sender);
  });
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  net.handle_datagram(in.rest(), static_cast<int>(in.left()), from);
  return 0;
}
