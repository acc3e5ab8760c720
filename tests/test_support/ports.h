// Free ports on 127.0.0.1 for tests that start a real server: a port that
// is free now, outside the range the system gives outgoing connections, and
// that no other test process picks while this one runs.
#pragma once

namespace test_support {

int FreeTcpPort();
int FreeUdpPort();

}  // namespace test_support
