// The UPnP entries (quarzel_upnp.ini) as the part uses them when a data
// point changes: every entry's text built with a value and its edge
// tested. Nothing is sent and nothing runs. Input:
// 8 bytes of the value (a double, any bit pattern), the settings file.
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/upnp.h"
#include "fuzz_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint64_t bits = static_cast<uint64_t>(in.u32()) | static_cast<uint64_t>(in.u32()) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  static CConfig config;
  FuzzReadSettings(config, "quarzel_upnp.ini", in.text(in.left()));
  for (const _upnp_config& entry : config.m_upnp_config) {
    std::string text;
    UpnpBuildText(entry.Content, value, text);
    UpnpEdgeFires(entry.Edge, entry.LastValue, value);
  }
  return 0;
}
