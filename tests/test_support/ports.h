// Free ports on 127.0.0.1 for tests that start a real server: a port that
// is free now, outside the range the system gives outgoing connections, and
// that no other test process picks while this one runs.
#pragma once

namespace test_support {

int FreeTcpPort();
int FreeUdpPort();

// A port another program holds: a free port (FreeTcpPort) listened on, on
// every address of the machine, for the object's life. port() is 0 when
// none could be had.
class HeldTcpPort {
 public:
  HeldTcpPort();
  ~HeldTcpPort();
  HeldTcpPort(const HeldTcpPort&) = delete;
  HeldTcpPort& operator=(const HeldTcpPort&) = delete;
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace test_support
