// Free ports on 127.0.0.1 for tests that start a real server: the port the
// system gives a socket bound to port 0, released again for the caller.
#pragma once

namespace test_support {

int FreeTcpPort();
int FreeUdpPort();

}  // namespace test_support
