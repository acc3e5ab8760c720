// The daemon's message link as a panel reaches it: each input is the byte
// stream of one connection, served from memory through the server's logon
// gate and framing into a real daemon (made once, with an empty
// configuration and host commands that do nothing), whose main loop's
// handling then dispatches what arrived to its services, without the
// loop's sleep. Input: 1 byte (bit 0: from 127.0.0.1, else from another
// loopback address; bit 1: log on with an empty password first; bit 2:
// messages that restart the whole daemon are let through), then the bytes
// of the connection.
//
// A restart (MSG_REINIT, and MSG_CONFIG_SELECT of a configuration) reads
// every settings file and restarts every part: it costs as much as a
// hundred other inputs, and inputs holding one would otherwise fill the
// corpus (the restarted threads add coverage of their own). An input that
// holds one without bit 2 is not run.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon.h"
#include "daemon_flags.h"
#include "fuzz_support.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "system_command.h"

namespace {

// Host commands (reboot, clock, sync, ending the panels) do nothing.
class NoCommand : public CSystemCommand {
 public:
  int Run(const std::vector<std::string>&, bool) override { return 0; }
  int RunWithInput(const std::vector<std::string>&, const std::string&, const std::atomic<bool>*,
                   int) override {
    return 0;
  }
};

// Made once; destroyed at exit (which ends the threads of its services)
// before the globals it uses.
CDaemon* g_daemon = nullptr;

// Handling rounds after which a connection's messages count as handled
// even if some are still queued (each round takes up to ten).
constexpr int kMaxTurns = 1000;

// Whether the connection's bytes hold a message that restarts the daemon,
// walked as the server frames them (a header with a foreign cob_id is read
// alone, any other with its payload; MSG_CLOSE ends the connection).
bool HoldsRestart(const uint8_t* bytes, size_t count) {
  while (count >= MSG_HEADER_SIZE) {
    const _msg_header h = _msg_header::from_bytes(bytes);
    size_t used = MSG_HEADER_SIZE;
    if (h.cob_id == MSG_COB_ID) {
      if (h.id == MSG_CLOSE) return false;
      if (h.id == MSG_REINIT || h.id == MSG_CONFIG_SELECT) return true;
      if (h.size > count - MSG_HEADER_SIZE) return false;
      used += h.size;
    }
    bytes += used;
    count -= used;
  }
  return false;
}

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
  if ((data[0] & 4) == 0 && HoldsRestart(data + 1, size - 1)) return -1;
  std::vector<uint8_t> stream;
  if (data[0] & 2) {
    uint8_t logon[MSG_HEADER_SIZE + 64] = {};
    _msg_header(MSG_PASSWORD, 64).to_bytes(logon);
    stream.assign(logon, logon + sizeof(logon));
  }
  stream.insert(stream.end(), data + 1, data + size);
  g_daemon->server().serve_memory(stream.data(), stream.size(), (data[0] & 1) != 0, [] {
    for (int turn = 0; turn < kMaxTurns && g_daemon->incoming_count() > 0; ++turn) {
      g_daemon->HandleWaiting();
    }
  });
  // Each input starts alike: server trace off, no trace line and no
  // emptied queue kept (the engine checks an input for leaks when it
  // allocated more than it freed).
  g_server_trace.store(false);
  for (int turn = 0; turn < kMaxTurns && g_daemon->trace_count() > 0; ++turn) {
    g_daemon->HandleWaiting();
  }
  g_daemon->HandleWaiting();
  return 0;
}
