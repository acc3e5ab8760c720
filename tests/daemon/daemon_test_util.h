// Helpers of the daemon tests: a working folder with a quarzel.ini, free
// local ports, a plain message-link client with timeouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support/ports.h"
#include "test_support/wait.h"

// A fresh folder below /tmp with a configuration folder "cfg/" and a
// quarzel.ini that names it; removed again by the destructor.
class TempWorkDir {
 public:
  // extra_network: further "key=value" lines of [Network].
  explicit TempWorkDir(int server_port, const std::string& extra_network = "");
  ~TempWorkDir();
  const std::string& path() const { return m_path; }
  std::string cfg() const { return m_path + "/cfg/"; }
  void WriteFile(const std::string& relative, const std::string& content) const;

 private:
  std::string m_path;
};

using test_support::kWaitMs;

using test_support::FreeTcpPort;
using test_support::FreeUdpPort;

struct Message {
  int32_t id = 0;
  std::vector<uint8_t> payload;
};

class TestClient {
 public:
  TestClient() = default;
  ~TestClient();
  // Connects to 127.0.0.1:port, retrying up to timeout_ms; from the
  // loopback address source when one is given (e.g. "127.0.0.2").
  bool Connect(int port, int timeout_ms = kWaitMs, const char* source = nullptr);
  bool Send(int32_t id, const void* payload = nullptr, uint32_t size = 0);
  // Next message within timeout_ms; false on timeout or close.
  bool Receive(Message& msg, int timeout_ms = kWaitMs);
  // Next message with that id (others are skipped).
  bool ReceiveId(int32_t id, Message& msg, int timeout_ms = kWaitMs);
  // Sends a 64-byte password message and waits for 109 or 110.
  int Logon(const std::string& password = "");

 private:
  bool ReadFull(void* buf, size_t n, int timeout_ms);
  int m_fd = -1;
};

// The record of the network settings message (68): address, mask,
// broadcast address, gateway and name server, each in its field.
std::vector<char> NetworkRecord(const std::vector<std::string>& fields);

// A telegram to main/middle/sub with the given command and one data byte.
std::vector<uint8_t> MakeTelegram(uint8_t main, uint8_t middle, uint8_t sub, uint8_t cmd,
                                  uint8_t from = 4);
