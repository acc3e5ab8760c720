// knxd as the tests run it: a KNXnet/IP tunnelling server on the loopback
// interface at a UDP port of the test, a dummy bus, and a local socket for
// knxtool's group monitor. It runs in the test's private network
// (private_network.h).
#pragma once

#include <string>

namespace test_support {

constexpr const char* kKnxdPath = "/usr/bin/knxd";
constexpr const char* kKnxtoolPath = "/usr/bin/knxtool";

// The server's configuration file: its own address 1.1.250, tunnels from
// 1.1.240 on; heartbeat_timeout_s above 0 makes it drop a tunnel that sent
// no heartbeat for that many seconds (its own default is the standard's
// 120).
inline std::string KnxdIni(int port, const std::string& socket, int heartbeat_timeout_s = 0) {
  std::string ini =
      "[main]\naddr = 1.1.250\nclient-addrs = 1.1.240:4\n"
      "connections = server,unix,bus\n"
      "[server]\nserver = ets_router\ntunnel = tunnel\ninterface = lo\nport = " +
      std::to_string(port) + "\n";
  if (heartbeat_timeout_s > 0) {
    ini += "heartbeat-timeout = " + std::to_string(heartbeat_timeout_s) + "\n";
  }
  ini += "[unix]\nserver = knxd_unix\npath = " + socket +
         "\nsystemd-ignore = true\n[bus]\ndriver = dummy\n";
  return ini;
}

}  // namespace test_support
