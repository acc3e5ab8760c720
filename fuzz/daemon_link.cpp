// The daemon's message link as a panel reaches it: each input is the byte
// stream of one connection, served from memory through the server's logon
// gate and framing into a real daemon (made once, with an empty
// configuration and host commands that do nothing), whose main loop then
// dispatches what arrived to its services. Input: 1 byte (bit 0: from
// 127.0.0.1, else from another loopback address; bit 1: log on with an
// empty password first), then the bytes of the connection.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon.h"
#include "fuzz_support.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "system_command.h"

namespace {

// Host commands (reboot, clock, sync, ending the panels) do nothing.
class NoCommand : public CSystemCommand {
 public:
  int Run(const std::vector<std::string>&, bool) override { return 0; }
  int RunWithInput(const std::vector<std::string>&, const std::string&) override { return 0; }
};

// Made once; destroyed at exit (which ends the threads of its services)
// before the globals it uses.
CDaemon* g_daemon = nullptr;

// Main-loop turns after which a connection's messages count as handled
// even if some are still queued (each turn takes up to ten).
constexpr int kMaxTurns = 1000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetSystemCommand(new NoCommand);
  const std::string work = FuzzConfigDir::instance().dir();
  mkdir((work + "cfg").c_str(), 0700);
  FuzzConfigDir::instance().put("quarzel.ini",
                                "[Global]\nPathConfig=cfg/\n[Network]\nServerPort=0\n"
                                "BroadcastIpAdress=127.255.255.255\nBroadcastSend=0\n"
                                "PortBroadcast=0\n");
  // The daemon reads quarzel.ini from the working folder, also when a
  // message makes it start again.
  FuzzWorkIn(argc, argv, work);
  g_daemon = new CDaemon(DaemonOptions{});
  g_daemon->SetExitHook([](int) {});
  g_daemon->InitAll();
  atexit([] { delete g_daemon; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_daemon || size == 0) return 0;
  std::vector<uint8_t> stream;
  if (data[0] & 2) {
    uint8_t logon[MSG_HEADER_SIZE + 64] = {};
    _msg_header(MSG_PASSWORD, 64).to_bytes(logon);
    stream.assign(logon, logon + sizeof(logon));
  }
  stream.insert(stream.end(), data + 1, data + size);
  g_daemon->server().serve_memory(stream.data(), stream.size(), (data[0] & 1) != 0, [] {
    for (int turn = 0; turn < kMaxTurns && g_daemon->incoming_count() > 0; ++turn) {
      g_daemon->RunTurn();
    }
  });
  return 0;
}
