// The TCP gateway of an M-Bus meter as its settings give it ("host" or
// "host:port" in the 64-byte IPAddress field), split into host and port.
// Checked: the host is the text before the first colon (all of it without
// one), and a text without a colon gets the gateway's default port.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mbus_frame.h"
#include "settings_meters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= MBUS_IP_SIZE) return -1;  // the settings field holds less
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string host;
  int port = -1;
  MbusSplitGateway(text.c_str(), host, port);
  const std::string field = text.c_str();  // the field ends at its first zero
  const size_t colon = field.find(':');
  if (host != field.substr(0, colon)) abort();
  if (colon == std::string::npos && port != MBUS_GATEWAY_PORT) abort();
  return 0;
}
