// The real quarzel_daemon binary, started in a working folder of its own
// and spoken to over the message link on 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "atomic_file.h"
#include "common/net_test_util.h"
#include "buses/serial_eib.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_test_util.h"
#include "eib_telegram.h"
#include "eis_codec.h"
#include "ini_file.h"
#include "logic/logic_files.h"
#include "link_path.h"
#include "log.h"
#include "log_record.h"
#include "msg_ids.h"
#include "network_client.h"
#include "network_udp.h"
#include "settings_files.h"
#include "test_support/knxd.h"
#include "test_support/private_network.h"
#include "test_support/sanitizer_build.h"
#include "test_support/tunnel_gateway.h"

namespace {

class DaemonProcess {
 public:
  // address_space: the process's limit of address space in bytes, as
  // "ulimit -v" sets it (0: none).
  DaemonProcess(const TempWorkDir& dir, std::vector<std::string> args, rlim_t address_space = 0)
      : m_dir(dir) {
    const std::string binary = std::string(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon";
    m_log = dir.path() + "/daemon.log";
    m_pid = fork();
    if (m_pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      if (address_space > 0) {
        const rlimit limit{address_space, address_space};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      const int fd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      closefrom(STDERR_FILENO + 1);  // the daemon's descriptors are its own
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  ~DaemonProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  std::string Log() const {
    std::ifstream in(m_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool WaitLog(const std::string& text, int timeout_ms = kWaitMs) const {
    return test_support::wait_until([&] { return Log().find(text) != std::string::npos; },
                                    timeout_ms);
  }
  // Exit status once the process ended within timeout_ms (0: has it ended
  // now?), else -1000.
  int WaitExit(int timeout_ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= end) return -1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void Signal(int sig) const { kill(m_pid, sig); }
  pid_t pid() const { return m_pid; }

 private:
  const TempWorkDir& m_dir;
  std::string m_log;
  pid_t m_pid = -1;
  bool m_exited = false;
};

// Writes configuration files into a work folder before its daemon starts.
using Prepare = std::function<void(const TempWorkDir&)>;

struct Started {
  int port = FreeTcpPort();
  TempWorkDir dir;
  DaemonProcess daemon;
  Started(std::vector<std::string> args, const std::string& network = "", rlim_t address_space = 0)
      : Started(std::move(args), Prepare(), network, address_space) {}
  // The files prepare writes are there when the daemon first reads its
  // configuration (files written after the start are found by the watcher
  // later, as a change).
  Started(std::vector<std::string> args, const Prepare& prepare, const std::string& network = "",
          rlim_t address_space = 0)
      : dir(port, network), daemon(Prepared(dir, prepare), std::move(args), address_space) {}
  bool Ready() const { return daemon.WaitLog("CNetwork_Svr listening on port", 2 * kWaitMs); }

 private:
  static const TempWorkDir& Prepared(const TempWorkDir& dir, const Prepare& prepare) {
    if (prepare) prepare(dir);
    return dir;
  }
};

// Asks for the service status (40) and returns the running messages that
// answer it, without the detail states.
std::vector<int> RunningAnswers(TestClient& c) {
  if (!c.Send(MSG_SERVICE_STATUS) || !c.Send(MSG_KEEP_ALIVE)) return {-1};
  std::vector<int> running;
  Message m;
  while (c.Receive(m) && m.id != MSG_KEEP_ALIVE) {
    const bool answer = (m.id >= MSG_SERVICE_RUNNING_EIBD && m.id <= MSG_SERVICE_RUNNING_WR_SMA) ||
                        (m.id >= MSG_SERVICE_RUNNING_ELSNER && m.id <= MSG_SERVICE_RUNNING_VBUS);
    const bool detail =
        m.id == MSG_EIB_STATE || m.id == MSG_WR_SMA_STATE || m.id == MSG_WR_KOSTAL_STATE;
    if (answer && !detail) running.push_back(m.id);
  }
  if (m.id != MSG_KEEP_ALIVE) running.push_back(-1);  // no answer to the keep-alive
  return running;
}

_eib_telegram AsTelegram(const Message& m) {
  _eib_telegram t;
  memcpy(&t, m.payload.data(), sizeof(t));
  return t;
}

TEST(DaemonProcess, UsageAlwaysAndSigintOnlyWithDebug) {
  Started s({"--config", "cfg"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  const std::string log = s.daemon.Log();
  EXPECT_NE(log.find("usage:\n-bg\trun in background mode, win32 only\n"
                     "-d\tdebug, ctrl-C works only with this option\n"
                     "-portread\t Portnuber Read\n-portwrite\t Portnuber Write\n\n\n"),
            std::string::npos);
  s.daemon.Signal(SIGINT);
  EXPECT_TRUE(s.daemon.WaitLog("Signal: 2\n"));
  // Without -d SIGINT must not end the daemon: it still answers afterwards.
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon(), 109);
  EXPECT_EQ(s.daemon.WaitExit(0), -1000);

  Started d({"-d"});
  ASSERT_TRUE(d.Ready()) << d.daemon.Log();
  d.daemon.Signal(SIGINT);
  EXPECT_EQ(d.daemon.WaitExit(), 0) << d.daemon.Log();
  EXPECT_NE(d.daemon.Log().find("Signal: 2\n"), std::string::npos);
}

// The blocked-signal mask of every thread of a process, by thread id.
std::map<pid_t, uint64_t> ThreadMasks(pid_t pid) {
  std::map<pid_t, uint64_t> masks;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) {
        masks[std::stoi(task.path().filename())] = std::stoull(line.substr(7), nullptr, 16);
      }
    }
  }
  return masks;
}

// A signal meant for the process goes to the main thread, which handles it
// in its loop at once: all other threads, those of the start and those
// started later (a panel's reader), block it.
TEST(DaemonProcess, OnlyTheMainThreadTakesTheProcessSignals) {
  Started s({"-d"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon(), 109);
  const std::map<pid_t, uint64_t> masks = ThreadMasks(s.daemon.pid());
  ASSERT_GT(masks.size(), 1u);
  for (const auto& [tid, mask] : masks) {
    for (int sig : {SIGINT, SIGTTIN, SIGCHLD, SIGTERM, 29}) {
      const bool blocked = (mask >> (sig - 1)) & 1;
      EXPECT_EQ(blocked, tid != s.daemon.pid()) << "thread " << tid << ", signal " << sig;
    }
  }
  s.daemon.Signal(SIGINT);
  EXPECT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
}

TEST(DaemonProcess, InternalWritesEchoToLoggedOnPanelsOnly) {
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient a, b, stranger;
  ASSERT_TRUE(a.Connect(s.port));
  ASSERT_TRUE(b.Connect(s.port));
  ASSERT_TRUE(stranger.Connect(s.port));
  ASSERT_EQ(a.Logon(), 109);
  ASSERT_EQ(b.Logon(), 109);

  Message m;
  auto internal = MakeTelegram(20, 3, 5, CMD_WRITE);
  ASSERT_TRUE(a.Send(1, internal.data(), 24));
  for (TestClient* c : {&a, &b}) {
    ASSERT_TRUE(c->ReceiveId(1, m));
    const _eib_telegram t = AsTelegram(m);
    EXPECT_EQ(t.dest[0], 20);
    EXPECT_EQ(t.dest[1], 3);
    EXPECT_EQ(t.dest[2], 5);
    EXPECT_EQ(t.from, FROM_QZL);
  }
  // The connection that never logged on saw nothing (the answer to its
  // keep-alive is the first it gets), and what it sends is refused.
  ASSERT_TRUE(stranger.Send(1000));
  ASSERT_TRUE(stranger.Receive(m));
  EXPECT_EQ(m.id, 1000);
  ASSERT_TRUE(stranger.Send(1, internal.data(), 24));
  EXPECT_TRUE(s.daemon.WaitLog("msg.typ 1 refused"));
  ASSERT_TRUE(a.Send(1000));
  ASSERT_TRUE(a.Receive(m));
  EXPECT_EQ(m.id, 1000);

  auto zero = MakeTelegram(0, 0, 0, CMD_WRITE);
  ASSERT_TRUE(a.Send(1, zero.data(), 24));
  EXPECT_TRUE(s.daemon.WaitLog(
      "SendNetvar - telegram from a panel to 0/0/0, no group address, not taken\n"));
}

// The EIB part's settings for a tunnel to gateway.
std::string TunnelIni(const test_support::TunnelGateway& gateway) {
  return "[Global]\nUseEibd=1\nUartMode=2\nIPAddrLocal=127.0.0.1\n[Serial]\n"
         "KnxNetIp_Remote_Ip_1=127.0.0.1\nKnxNetIp_Use_It_1=1\nKnxNetIp_Port_1=" +
         std::to_string(gateway.port()) + "\n";
}

// The daemon s is up and its tunnel to gateway connected.
void AwaitGateway(const Started& s, const test_support::TunnelGateway& gateway) {
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  ASSERT_TRUE(test_support::wait_until([&] { return gateway.connected(); })) << s.daemon.Log();
}

// The telegrams of command cmd to group 5/0 that a panel receives until the
// answer to its keep-alive: the destinations' sub groups in order, with
// each value.
std::vector<std::pair<int, int>> TelegramsTo50(TestClient& c, uint8_t cmd) {
  std::vector<std::pair<int, int>> seen;
  if (!c.Send(MSG_KEEP_ALIVE)) return {{-1, -1}};
  Message m;
  while (c.Receive(m) && m.id != MSG_KEEP_ALIVE) {
    if (m.id != MSG_NETVAR) continue;
    const _eib_telegram t = AsTelegram(m);
    if (t.dest[0] == 5 && t.dest[1] == 0 && t.cmd == cmd) seen.push_back({t.dest[2], t.data[0]});
  }
  if (m.id != MSG_KEEP_ALIVE) seen.push_back({-1, -1});
  return seen;
}
std::vector<std::pair<int, int>> WritesTo50(TestClient& c) { return TelegramsTo50(c, CMD_WRITE); }

// The writes to group 5/0 but the probes to 5/0/200 that a panel receives
// until count have come, and those that come with them.
std::vector<std::pair<int, int>> AwaitWritesTo50(TestClient& c, size_t count) {
  std::vector<std::pair<int, int>> seen;
  const auto collect = [&] {
    for (const auto& write : WritesTo50(c)) {
      if (write.first != 200) seen.push_back(write);
    }
  };
  test_support::wait_until([&] {
    collect();
    return seen.size() >= count;
  });
  collect();
  return seen;
}

// Two panels logged on at a daemon whose EIB part prepare sets up.
struct TwoPanels {
  TestClient monitor, other;
  bool LogOn(int port) {
    return monitor.Connect(port) && other.Connect(port) && monitor.Logon() == 109 &&
           other.Logon() == 109;
  }
};

// The bus monitor's "Senden" writes 5/0/6 with no origin in its record; a
// control writes 5/0/7 with the panels' origin. Once the bus has taken
// them, every panel is shown each once, the monitor too: the TP-UART's
// coupler confirms each frame.
// Starts knxd in dir with a tunnel server on a free port and gives the
// EIB part's settings that tunnel to it.
void StartKnxd(const TempWorkDir& dir, test_support::Child& knxd, std::string& eibd) {
  const int port = FreeUdpPort();
  const std::string sock = dir.path() + "/knx.sock";
  dir.WriteFile("knxd.ini", test_support::KnxdIni(port, sock));
  ASSERT_TRUE(
      knxd.start({test_support::kKnxdPath, dir.path() + "/knxd.ini"}, dir.path() + "/knxd.log"));
  ASSERT_TRUE(test_support::wait_until([&] { return access(sock.c_str(), F_OK) == 0; }));
  eibd =
      "[Global]\nUseEibd=1\nUartMode=2\nIPAddrLocal=127.0.0.1\n[Serial]\n"
      "KnxNetIp_Remote_Ip_1=127.0.0.1\nKnxNetIp_Use_It_1=1\nKnxNetIp_Port_1=" +
      std::to_string(port) + "\n";
}

// Whether knxd can serve a test here (installed, and a private network
// entered); else why not.
bool KnxdUsable(std::string& why) {
  if (!test_support::executable(test_support::kKnxdPath)) {
    why = "knxd not installed";
    return false;
  }
  return test_support::enter_private_network(why);
}

// Prepares a daemon whose EIB part tunnels to knxd, started in the
// daemon's folder: prepare is given the EIB part's settings for it.
Prepare WithKnxd(test_support::Child& knxd,
                 const std::function<void(const TempWorkDir&, const std::string&)>& prepare) {
  return [&knxd, prepare](const TempWorkDir& dir) {
    std::string eibd;
    ASSERT_NO_FATAL_FAILURE(StartKnxd(dir, knxd, eibd));
    prepare(dir, eibd);
  };
}

// The tunnel is up once a write to 5/0/200 comes back from the server; the
// late copies of the probes are let through before the test goes on.
void AwaitTunnel(const Started& s, TwoPanels& panels) {
  const auto probe = MakeTelegram(5, 0, 200, CMD_WRITE);
  bool up = false;
  for (int attempt = 0; attempt < 60 && !up; ++attempt) {
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, probe.data(), 24));
    up = test_support::wait_until(
        [&] {
          const std::vector<std::pair<int, int>> seen = WritesTo50(panels.other);
          return std::find(seen.begin(), seen.end(), std::make_pair(200, 1)) != seen.end();
        },
        500);
  }
  ASSERT_TRUE(up) << s.daemon.Log();
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    test_support::wait_until([&] { return WritesTo50(*panel).empty(); }, 1000);
  }
}

TEST(DaemonProcess, APanelsWriteTheCouplerConfirmsIsShownToEveryPanelOnceWhateverItsOrigin) {
  bustest::PtyPair coupler;
  ASSERT_TRUE(coupler.ok());
  Started s({}, [&](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=1\nUartMode=0\n[Serial]\nCommPort=" +
                                              coupler.slave_path + "\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  ASSERT_EQ(coupler.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST}) << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  // A 1-bit write goes out as the index/octet pairs of its eight octets and
  // the end pair with the checksum.
  constexpr size_t kWire = 2 * 8 + 2;
  for (const auto& write :
       {MakeTelegram(5, 0, 6, CMD_WRITE, 0), MakeTelegram(5, 0, 7, CMD_WRITE)}) {
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, write.data(), 24));
    const std::vector<uint8_t> frame = coupler.read(kWire);
    ASSERT_EQ(frame.size(), kWire) << s.daemon.Log();
    EXPECT_EQ(frame[7], 5 << 3);  // octet 3: main group 5, middle 0
    EXPECT_EQ(frame[9], write[6]);
    ASSERT_TRUE(coupler.write({TPUART_CONFIRM_POSITIVE}));
  }
  const std::vector<std::pair<int, int>> both = {{6, 1}, {7, 1}};
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    EXPECT_EQ(AwaitWritesTo50(*panel, both.size()), both) << s.daemon.Log();
  }
}

// The same through a KNXnet/IP tunnel to knxd: the server's confirmation
// of each write shows it to every panel once.
TEST(DaemonProcess, APanelsWriteTheTunnelConfirmsIsShownToEveryPanelOnceWhateverItsOrigin) {
  std::string why;
  if (!KnxdUsable(why)) GTEST_SKIP() << why;
  test_support::Child knxd;
  Started s({}, WithKnxd(knxd, [](const TempWorkDir& dir, const std::string& eibd) {
              dir.WriteFile("cfg/quarzel_eibd.ini", eibd);
            }));
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  ASSERT_NO_FATAL_FAILURE(AwaitTunnel(s, panels));
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, MakeTelegram(5, 0, 6, CMD_WRITE, 0).data(), 24));
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, MakeTelegram(5, 0, 7, CMD_WRITE).data(), 24));
  const std::vector<std::pair<int, int>> both = {{6, 1}, {7, 1}};
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    EXPECT_EQ(AwaitWritesTo50(*panel, both.size()), both) << s.daemon.Log();
  }
}

// A panel's 1-byte write of byte to 5/0/sub.
_eib_telegram PercentWrite(uint8_t sub, uint8_t byte) {
  _eib_telegram write(CMD_WRITE);
  write.set_dest_addr(5, 0, sub);
  write.eis = EIS_PERCENT;
  write.len = GetEisLength(EIS_PERCENT);
  write.data[0] = byte;
  write.from = FROM_QZL;
  return write;
}

// A script that clamps a dimmer: a value above 50 % written to 5/0/6 is
// written again as 50 %. It notes in clamp.txt that it is loaded.
void PrepareClamp(const TempWorkDir& dir, const std::string& eibd) {
  dir.WriteFile("cfg/quarzel_eibd.ini", eibd);
  dir.WriteFile("cfg/quarzel_eib_units.ini", "[Dimmer]\nEis_Typ=6\nAddr_Write=5:0:6\n");
  dir.WriteFile("cfg/quarzel_lua.lua",
                "io.open('clamp.txt', 'w'):close()\n"
                "function OnNetvar(name, value, src, ga, cmd)\n"
                "  if ga == \"5/0/6\" and value > 50 then qzl_write_var_ex(5, 0, 6, 6, 50) end\n"
                "end\n");
}

// Rounds of a panel's 80 % that the script clamps: the bus carries the
// 80 % and then the script's 50 %, and every panel is shown the two in that
// order, each once, and ends on 50 %. bus_round does what the bus needs in
// a round (the coupler's confirmations).
void ClampRounds(const Started& s, TwoPanels& panels, const std::function<void()>& bus_round) {
  ASSERT_TRUE(test_support::wait_until([&] {
    return access((s.dir.path() + "/clamp.txt").c_str(), F_OK) == 0;
  })) << s.daemon.Log();
  constexpr int kRounds = 20;
  const uint8_t percent80 = 204, percent50 = 128;  // EIS 6 bytes
  const _eib_telegram write = PercentWrite(6, percent80);
  const std::vector<std::pair<int, int>> clamped = {{6, percent80}, {6, percent50}};
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &write, sizeof(write)));
    if (bus_round) {
      ASSERT_NO_FATAL_FAILURE(bus_round()) << "round " << round;
    }
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      ASSERT_EQ(AwaitWritesTo50(*panel, clamped.size()), clamped) << "round " << round << "\n"
                                                                  << s.daemon.Log();
    }
  }
}

TEST(DaemonProcess, APanelsWriteAScriptClampsEndsOnTheClampOnEveryPanelOnTheTpUart) {
  bustest::PtyPair coupler;
  ASSERT_TRUE(coupler.ok());
  Started s({}, [&](const TempWorkDir& dir) {
    PrepareClamp(
        dir, "[Global]\nUseEibd=1\nUartMode=0\n[Serial]\nCommPort=" + coupler.slave_path + "\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  ASSERT_EQ(coupler.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST}) << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  // A 1-byte write goes out as the pairs of its nine octets and the end
  // pair; the coupler confirms each once it is on the bus.
  constexpr size_t kWire = 2 * 9 + 2;
  ClampRounds(s, panels, [&] {
    for (const uint8_t percent : {204, 128}) {
      const std::vector<uint8_t> frame = coupler.read(kWire);
      ASSERT_EQ(frame.size(), kWire) << s.daemon.Log();
      EXPECT_EQ(frame[17], percent);
      ASSERT_TRUE(coupler.write({TPUART_CONFIRM_POSITIVE}));
    }
  });
}

TEST(DaemonProcess, APanelsWriteAScriptClampsEndsOnTheClampOnEveryPanelThroughAGateway) {
  test_support::TunnelGateway gateway(7);
  Started s({}, [&](const TempWorkDir& dir) { PrepareClamp(dir, TunnelIni(gateway)); });
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  ClampRounds(s, panels, nullptr);
}

TEST(DaemonProcess, APanelsWriteAScriptClampsEndsOnTheClampOnEveryPanelThroughKnxd) {
  std::string why;
  if (!KnxdUsable(why)) GTEST_SKIP() << why;
  test_support::Child knxd;
  Started s({}, WithKnxd(knxd, PrepareClamp));
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  ASSERT_NO_FATAL_FAILURE(AwaitTunnel(s, panels));
  ClampRounds(s, panels, nullptr);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The telegrams a panel logging on now is given (message 2), in order;
// false when it could not log on.
bool HeldTelegrams(int port, std::vector<_eib_telegram>& held) {
  TestClient late;
  if (!late.Connect(port) || late.Logon() != 109 || !late.Send(MSG_STATUS_UPDATE)) return false;
  Message m;
  while (late.Receive(m) && m.id != MSG_STATUS_UPDATE_DONE) {
    if (m.id == MSG_NETVAR) held.push_back(AsTelegram(m));
  }
  return true;
}

// The bytes of 5/0/sub that a panel logging on now is given (message 2).
std::vector<int> HeldAt50(int port, uint8_t sub) {
  std::vector<_eib_telegram> telegrams;
  if (!HeldTelegrams(port, telegrams)) return {-1};
  std::vector<int> held;
  for (const _eib_telegram& t : telegrams) {
    if (t.dest[0] == 5 && t.dest[1] == 0 && t.dest[2] == sub) held.push_back(t.data[0]);
  }
  return held;
}
std::vector<int> HeldAt506(int port) { return HeldAt50(port, 6); }

// A dimmer on 5/0/6, a probe on 20/0/1 and a trigger on 20/0/2; a script
// that notes every write it is called for, with the value, in seen.txt, and
// writes the dimmer whatever is written to the trigger.
void PrepareNoting(const TempWorkDir& dir, const std::string& eibd) {
  dir.WriteFile("cfg/quarzel_eibd.ini", eibd);
  dir.WriteFile("cfg/quarzel_eib_units.ini",
                "[Dimmer]\nEis_Typ=6\nAddr_Write=5:0:6\n[Probe]\nEis_Typ=1\nAddr_Write=20:0:1\n"
                "[Trigger]\nEis_Typ=6\nAddr_Write=20:0:2\n");
  dir.WriteFile("cfg/quarzel_lua.lua",
                "function OnNetvar(name, value, src, ga, cmd)\n"
                "  if cmd ~= 'CMD_WRITE' then return end\n"
                "  local f = io.open('seen.txt', 'a'); f:write(ga, ' ', value, '\\n'); f:close()\n"
                "  if ga == '20/0/2' then qzl_write_var('Dimmer', value, 0) end\n"
                "end\n");
}

// A panel sends first, by which a write of the byte first carries goes to
// 5/0/6 (the panel's own, or the script's for the trigger), and the bus
// carries it (carry, after it); then it sends second, by which a write that
// is no value goes there (lose, before it is sent, and unheard, after it;
// then line, once). Every panel is shown only the carried write, the script
// is called with what the panel wrote and not with its own writes (seen),
// and a panel that logs on afterwards is given the carried byte.
// Sent by the monitor panel, or by send when given.
using WriteSender = std::function<bool(const _eib_telegram&)>;
void OnlyTheCarriedWriteIsAValue(const Started& s, const _eib_telegram& first,
                                 const std::function<void()>& carry, const _eib_telegram& second,
                                 const std::function<void()>& lose,
                                 const std::function<void()>& unheard, const std::string& line,
                                 const std::string& seen_text, const WriteSender& send = nullptr) {
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  const WriteSender write = send ? send : [&](const _eib_telegram& t) {
    return panels.monitor.Send(MSG_NETVAR, &t, sizeof(t));
  };
  const uint8_t percent50 = first.data[0];
  ASSERT_TRUE(write(first));
  ASSERT_NO_FATAL_FAILURE(carry());
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    ASSERT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{6, percent50}}))
        << s.daemon.Log();
  }
  ASSERT_NO_FATAL_FAILURE(lose());
  ASSERT_TRUE(write(second));
  ASSERT_NO_FATAL_FAILURE(unheard());
  ASSERT_TRUE(s.daemon.WaitLog(line)) << s.daemon.Log();
  // The script takes its calls in order: once it has the probe, it has
  // had whatever came before.
  const auto probe = MakeTelegram(20, 0, 1, CMD_WRITE);
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, probe.data(), 24));
  const std::string seen = s.dir.path() + "/seen.txt";
  ASSERT_TRUE(test_support::wait_until([&] {
    return FileText(seen).find("20/0/1 1") != std::string::npos;
  })) << s.daemon.Log();
  EXPECT_EQ(FileText(seen), seen_text);
  for (TestClient* panel : {&panels.other, &panels.monitor})
    EXPECT_TRUE(WritesTo50(*panel).empty());
  EXPECT_EQ(HeldAt506(s.port), std::vector<int>{percent50});
  const std::string log = s.daemon.Log();
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
}

// The 50 % a panel writes, which the bus carries, and the 80 % after it,
// which is lost on the bus; what the script is called with.
const _eib_telegram kCarriedWrite = PercentWrite(6, 128);
const _eib_telegram kLostWrite = PercentWrite(6, 204);
const char kSeenPanelsWrite[] = "5/0/6 50\n20/0/1 1\n";
// A panel's 20 % and 80 % to the trigger, which the script writes to the
// dimmer.
_eib_telegram TriggerWrite(uint8_t byte) {
  _eib_telegram write = PercentWrite(6, byte);
  write.set_dest_addr(20, 0, 2);
  return write;
}
const _eib_telegram kTriggerCarried = TriggerWrite(51);
const _eib_telegram kTriggerLost = TriggerWrite(204);
const char kSeenScriptsWrite[] = "20/0/2 20\n20/0/2 80\n20/0/1 1\n";

// Through a gateway that stops acknowledging before the second write.
void TheGatewayDoesNotAcknowledge(const _eib_telegram& first, const _eib_telegram& second,
                                  const std::string& seen_text) {
  test_support::TunnelGateway gateway(7);
  Started s({}, [&](const TempWorkDir& dir) { PrepareNoting(dir, TunnelIni(gateway)); });
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  OnlyTheCarriedWriteIsAValue(
      s, first, [] {}, second, [&] { gateway.set_acknowledge(false); }, [] {},
      "CKnxNetIp_Network::tunnel 1: telegram to 5/0/6 lost: not acknowledged\n", seen_text);
}

TEST(DaemonProcess, APanelsWriteTheGatewayDoesNotAcknowledgeIsNoValue) {
  TheGatewayDoesNotAcknowledge(kCarriedWrite, kLostWrite, kSeenPanelsWrite);
}

TEST(DaemonProcess, AScriptsWriteTheGatewayDoesNotAcknowledgeIsNoValue) {
  TheGatewayDoesNotAcknowledge(kTriggerCarried, kTriggerLost, kSeenScriptsWrite);
}

// Another daemon on the daemon's broadcast port: it sends telegrams there
// and notes the sub group and first byte of every write to group 5/0 it is
// sent.
struct OtherDaemon {
  int port = FreeUdpPort();
  CEibNetwork link;
  std::mutex lock;
  std::vector<std::pair<int, int>> at50;
  bool Open() {
    link.set_handlers({[this](const _eib_telegram& t, const sockaddr_in&) {
      std::lock_guard<std::mutex> g(lock);
      if (t.cmd == CMD_WRITE && t.dest[0] == 5 && t.dest[1] == 0)
        at50.push_back({t.dest[2], t.data[0]});
    }});
    // An instance far from the daemon's, so neither takes the other's datagrams
    // for its own.
    return link.socket_open("127.255.255.255", port, port, 30000) == 1;
  }
  bool Send(const _eib_telegram& t) { return link.send_telegram(t) == 1; }
  std::vector<int> Writes50(int sub) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<int> bytes;
    for (const auto& write : at50) {
      if (write.first == sub) bytes.push_back(write.second);
    }
    return bytes;
  }
  std::vector<int> Writes506() { return Writes50(6); }
  // The daemon's settings for it: it sends to and takes from the others.
  std::string NetworkIni() const {
    return "[Network]\nUpdate_Ok=1\nBroadcastIpAdress=127.255.255.255\nPortBroadcast=" +
           std::to_string(port) + "\nBroadcastSend=1\nBroadcastReceive=1\n";
  }
};

// The noting daemon on gateway, with peer another daemon of its network.
Prepare NotingWithPeer(const test_support::TunnelGateway& gateway, const OtherDaemon& peer) {
  return [&gateway, &peer](const TempWorkDir& dir) {
    PrepareNoting(dir, TunnelIni(gateway));
    dir.WriteFile("cfg/quarzel_network.ini", peer.NetworkIni());
  };
}

// The noting daemon on a gateway, another daemon of its network, and two
// panels; Up says whether all are there.
struct NotingPeerPanels {
  test_support::TunnelGateway gateway{7};
  OtherDaemon peer;
  bool opened = peer.Open();
  Started s{{}, NotingWithPeer(gateway, peer)};
  TwoPanels panels;
  void Up() {
    ASSERT_TRUE(opened);
    ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
    ASSERT_TRUE(panels.LogOn(s.port));
  }
};

// The EIB part's settings for tunnel 1 to first and tunnel 2 to second.
std::string TwoTunnelsIni(const test_support::TunnelGateway& first,
                          const test_support::TunnelGateway& second) {
  return TunnelIni(first) +
         "KnxNetIp_Remote_Ip_2=127.0.0.1\nKnxNetIp_Use_It_2=1\nKnxNetIp_Port_2=" +
         std::to_string(second.port()) + "\n";
}

// The gateway's confirmations (L_Data.con) of the writes to 5/0/6 it was
// sent, in the order they were sent.
std::vector<std::vector<uint8_t>> ConfirmationsOf506(test_support::TunnelGateway& gateway) {
  std::vector<std::vector<uint8_t>> cons;
  for (const std::vector<uint8_t>& request : gateway.requests()) {
    // Header, connection header, then the cEMI frame: group 5/0/6 at 6, 7.
    if (request.size() < 21 || request[16] != (5 << 3) || request[17] != 6) continue;
    std::vector<uint8_t> con(request.begin() + 10, request.end());
    con[0] = CEMI_L_DATA_CON;
    cons.push_back(con);
  }
  return cons;
}

// Another daemon's write waits for the bus as a panel's does: the one the
// gateway does not acknowledge reaches no panel, no script and no data
// point, and none is sent back to it.
TEST(DaemonProcess, AnotherDaemonsWriteTheGatewayDoesNotAcknowledgeIsNoValue) {
  test_support::TunnelGateway gateway(7);
  OtherDaemon peer;
  ASSERT_TRUE(peer.Open());
  Started s({}, NotingWithPeer(gateway, peer));
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  OnlyTheCarriedWriteIsAValue(
      s, kCarriedWrite, [] {}, kLostWrite, [&] { gateway.set_acknowledge(false); }, [] {},
      "CKnxNetIp_Network::tunnel 1: telegram to 5/0/6 lost: not acknowledged\n", kSeenPanelsWrite,
      [&](const _eib_telegram& t) { return peer.Send(t); });
  EXPECT_TRUE(peer.Writes506().empty());
}

// Another daemon's response to a bus address goes the way its write goes:
// to the bus as a group response, and a value for the data point and the
// panels once the bus carried it. The one a silent gateway never
// acknowledges reaches no panel and no data point.
TEST(DaemonProcess, AnotherDaemonsResponseGoesToTheBusAndIsAValueWhenCarried) {
  NotingPeerPanels n;
  ASSERT_NO_FATAL_FAILURE(n.Up());
  test_support::TunnelGateway& gateway = n.gateway;
  Started& s = n.s;
  TwoPanels& panels = n.panels;
  const auto response = [](uint8_t byte) {
    _eib_telegram t = PercentWrite(6, byte);
    t.cmd = CMD_RESPONSE;
    return t;
  };
  const auto responses = [](TestClient& c) { return TelegramsTo50(c, CMD_RESPONSE); };
  const auto responses_to_506 = [&] {
    std::vector<std::vector<uint8_t>> sent;
    for (const std::vector<uint8_t>& r : gateway.requests()) {
      // Group 5/0/6 at 16, 17; the response service at 20, the value at 21.
      if (r.size() >= 22 && r[16] == (5 << 3) && r[17] == 6 && r[20] == 0x40) sent.push_back(r);
    }
    return sent;
  };

  gateway.set_acknowledge(false);
  ASSERT_TRUE(n.peer.Send(response(51)));
  ASSERT_TRUE(
      s.daemon.WaitLog("CKnxNetIp_Network::tunnel 1: telegram to 5/0/6 lost: not acknowledged\n"))
      << s.daemon.Log();
  EXPECT_FALSE(responses_to_506().empty()) << "the silent gateway was sent it";
  for (TestClient* panel : {&panels.other, &panels.monitor}) EXPECT_TRUE(responses(*panel).empty());
  EXPECT_NE(HeldAt506(s.port), std::vector<int>{51});

  gateway.set_acknowledge(true);
  const size_t before = responses_to_506().size();
  ASSERT_TRUE(n.peer.Send(response(204)));
  ASSERT_TRUE(test_support::wait_until([&] { return responses_to_506().size() == before + 1; }))
      << s.daemon.Log();
  EXPECT_EQ(responses_to_506().back()[21], 204);
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    std::vector<std::pair<int, int>> seen;
    ASSERT_TRUE(test_support::wait_until([&] {
      const std::vector<std::pair<int, int>> more = responses(*panel);
      seen.insert(seen.end(), more.begin(), more.end());
      return !seen.empty();
    })) << s.daemon.Log();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{6, 204}}));
  }
  EXPECT_EQ(HeldAt506(s.port), std::vector<int>{204});
  EXPECT_TRUE(n.peer.Writes506().empty());
}

// A write the gateway acknowledges but never confirms is lost, logged once,
// and confirms no later write of the same bytes from another sender: that
// one is routed once, as its own sender's. The panel's write is followed
// by another daemon's, the script's by a panel's.
TEST(DaemonProcess, AWriteTheGatewayNeverConfirmsIsLostAndNoOtherWritesConfirmation) {
  struct Case {
    const char* what;
    bool script_first;  // the script writes the lost one (the panel's trigger), else the panel
    bool peer_second;   // another daemon writes the carried one, else the panel
    const char* seen;   // what the script is called with
    std::vector<int> peer;
  };
  const Case cases[] = {
      {"a panel's, then another daemon's", false, true, "5/0/6 80\n20/0/1 1\n", {}},
      {"the script's, then a panel's", true, false, "20/0/2 80\n5/0/6 80\n20/0/1 1\n", {204}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotingPeerPanels n;
    ASSERT_NO_FATAL_FAILURE(n.Up());
    test_support::TunnelGateway& gateway = n.gateway;
    OtherDaemon& peer = n.peer;
    Started& s = n.s;
    TwoPanels& panels = n.panels;
    gateway.set_confirm(false);
    const _eib_telegram lost = c.script_first ? kTriggerLost : kLostWrite;
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &lost, sizeof(lost)));
    const std::string line = "CKnxNetIp_Network::tunnel 1: telegram to 5/0/6 lost: not confirmed\n";
    ASSERT_TRUE(s.daemon.WaitLog(line)) << s.daemon.Log();
    gateway.set_confirm(true);
    if (c.peer_second) {
      ASSERT_TRUE(peer.Send(kLostWrite));
    } else {
      ASSERT_TRUE(panels.other.Send(MSG_NETVAR, &kLostWrite, sizeof(kLostWrite)));
    }
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      ASSERT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{6, 204}}))
          << s.daemon.Log();
    }
    const auto probe = MakeTelegram(20, 0, 1, CMD_WRITE);
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, probe.data(), 24));
    const std::string seen = s.dir.path() + "/seen.txt";
    ASSERT_TRUE(test_support::wait_until([&] {
      return FileText(seen).find("20/0/1 1") != std::string::npos;
    })) << s.daemon.Log();
    EXPECT_EQ(FileText(seen), c.seen);
    for (TestClient* panel : {&panels.other, &panels.monitor})
      EXPECT_TRUE(WritesTo50(*panel).empty());
    EXPECT_EQ(HeldAt506(s.port), std::vector<int>{204});
    EXPECT_EQ(peer.Writes506(), c.peer);
    const std::string log = s.daemon.Log();
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
  }
}

// A boiler's reading is a fact, not an intent: it is the dimmer's value at
// once, for the script, another daemon and every panel, whether the gateway
// is silent or carries it; the bus's echo of it routes nothing again.
TEST(DaemonProcess, ABoilersReadingIsAValueAtOnceWhateverTheBusDoes) {
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "gateway silent" : "gateway carries it");
    test_support::TunnelGateway gateway(7);
    OtherDaemon peer;
    ASSERT_TRUE(peer.Open());
    bustest::PtyPair boiler;
    ASSERT_TRUE(boiler.ok());
    Started s({}, [&](const TempWorkDir& dir) {
      PrepareNoting(dir, TunnelIni(gateway));
      dir.WriteFile("cfg/quarzel_network.ini", peer.NetworkIni());
      dir.WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_comm_port=" + boiler.slave_path +
                                                "\nm_fuse_it=1\nUnit_0=Dimmer\n");
    });
    ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
    TwoPanels panels;
    ASSERT_TRUE(panels.LogOn(s.port));
    gateway.set_acknowledge(!silent);
    // The boiler ends the line it was in when the part opened its port (the
    // part drops that one), then sends its reading.
    const std::string line = "\n50\r\n";
    ASSERT_TRUE(boiler.write(std::vector<uint8_t>(line.begin(), line.end())));
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      ASSERT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{6, 128}}))
          << s.daemon.Log();
    }
    // Offered to the bus too; once the gateway had it (and confirmed it),
    // the probe follows.
    ASSERT_TRUE(test_support::wait_until([&] { return gateway.request_count() >= 1; }))
        << s.daemon.Log();
    if (!silent) {
      ASSERT_TRUE(test_support::wait_until([&] { return gateway.confirmations() >= 1; }));
    }
    const auto probe = MakeTelegram(20, 0, 1, CMD_WRITE);
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, probe.data(), 24));
    const std::string seen = s.dir.path() + "/seen.txt";
    ASSERT_TRUE(test_support::wait_until([&] {
      return FileText(seen).find("20/0/1 1") != std::string::npos;
    })) << s.daemon.Log();
    EXPECT_EQ(FileText(seen), "5/0/6 50\n20/0/1 1\n");
    for (TestClient* panel : {&panels.other, &panels.monitor})
      EXPECT_TRUE(WritesTo50(*panel).empty());
    EXPECT_EQ(HeldAt506(s.port), std::vector<int>{128});
    EXPECT_EQ(peer.Writes506(), std::vector<int>{128});
  }
}

// The script writes the dimmer 120 times at once, more than any bound of
// writes in flight: every write the bus carries reaches another daemon and
// every panel, in order, and is the dimmer's value. Also on a slow bus: the
// gateway acknowledges each write at once and confirms one every 50 ms,
// six seconds of bus time, longer than a confirmation is waited for
// without progress.
TEST(DaemonProcess, EveryWriteOfTheScriptTheBusCarriesReachesEveryReceiver) {
  constexpr int kWrites = 120;
  for (const int pace_ms : {0, 50}) {
    SCOPED_TRACE("bus pace " + std::to_string(pace_ms) + " ms");
    test_support::TunnelGateway gateway(7);
    gateway.set_bus_pace_ms(pace_ms);
    OtherDaemon peer;
    ASSERT_TRUE(peer.Open());
    Started s({}, [&](const TempWorkDir& dir) {
      PrepareNoting(dir, TunnelIni(gateway));
      dir.WriteFile("cfg/quarzel_network.ini", peer.NetworkIni());
      // Ten writes a tick: each call of the script stays far within its
      // time budget also on a slow (instrumented) build.
      dir.WriteFile("cfg/quarzel_lua.lua",
                    "n = 0\n"
                    "function OnNetvar(name, value, src, ga, cmd)\n"
                    "  if ga == '20/0/2' and cmd == 'CMD_WRITE' then go = true end\n"
                    "end\n"
                    "function OnTimer(ms)\n"
                    "  if not go or ms ~= 100 then return end\n"
                    "  for k = 1, 10 do\n"
                    "    if n < " +
                        std::to_string(kWrites) +
                        " then n = n + 1; qzl_write_var('Dimmer', n % 101, 0) end\n"
                        "  end\n"
                        "end\n");
    });
    ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
    TwoPanels panels;
    ASSERT_TRUE(panels.LogOn(s.port));
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &kTriggerCarried, sizeof(kTriggerCarried)));
    std::vector<int> percents;
    for (int i = 1; i <= kWrites; ++i) {
      uint8_t data[EIS_DATA_SIZE] = {};
      EncodeEisValue(i % 101, EIS_PERCENT, data);
      percents.push_back(data[0]);
    }
    test_support::wait_until([&] { return peer.Writes506().size() >= percents.size(); },
                             6 * test_support::kWaitMs);
    EXPECT_EQ(peer.Writes506(), percents) << s.daemon.Log();
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      std::vector<int> shown;
      for (const auto& w : AwaitWritesTo50(*panel, percents.size())) shown.push_back(w.second);
      EXPECT_EQ(shown, percents);
    }
    EXPECT_EQ(HeldAt506(s.port), std::vector<int>{percents.back()});
    EXPECT_EQ(s.daemon.Log().find("lost"), std::string::npos) << s.daemon.Log();
  }
}

// A 1-bit value is its bit 0 alone, as a switching actuator on the bus
// reads it: a write whose six data bits hold 0x02 or 0x3e (or a byte of
// 0xfe from another daemon) switches off, for the bus, the script, every
// panel and the data point, whichever source sent it.
TEST(DaemonProcess, AOneBitWriteIsItsBitZeroForEveryone) {
  test_support::TunnelGateway gateway(7);
  OtherDaemon peer;
  ASSERT_TRUE(peer.Open());
  Started s({}, [&](const TempWorkDir& dir) {
    PrepareNoting(dir, TunnelIni(gateway));
    dir.WriteFile("cfg/quarzel_network.ini", peer.NetworkIni());
    dir.WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=1\nAddr_Write=5:0:9\n");
  });
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  const auto lamp = [](uint8_t byte) {
    _eib_telegram write = PercentWrite(9, byte);
    write.eis = EIS_SWITCH;
    write.len = GetEisLength(EIS_SWITCH);
    return write;
  };
  enum class From { Bus, Panel, Peer };
  const struct {
    const char* what;
    From from;
    uint8_t byte;
  } cases[] = {
      {"the bus, 0x02", From::Bus, 0x02},
      {"the bus, 0x3e", From::Bus, 0x3e},
      {"a panel, 0x02", From::Panel, 0x02},
      {"another daemon, 0xfe", From::Peer, 0xfe},
  };
  std::string seen_text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On first, from a panel, carried by the bus.
    const _eib_telegram on = lamp(1);
    ASSERT_TRUE(panels.other.Send(MSG_NETVAR, &on, sizeof(on)));
    for (TestClient* panel : {&panels.other, &panels.monitor})
      ASSERT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{9, 1}}))
          << s.daemon.Log();
    const size_t sent = gateway.request_count();
    const _eib_telegram odd = lamp(c.byte);
    if (c.from == From::Bus) {
      gateway.queue_to_client(
          test_support::knx_group_indication(5, 0, 9, {static_cast<uint8_t>(0x80 | c.byte)}));
    } else if (c.from == From::Panel) {
      ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &odd, sizeof(odd)));
    } else {
      ASSERT_TRUE(peer.Send(odd));
    }
    for (TestClient* panel : {&panels.other, &panels.monitor})
      ASSERT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{9, 0}}))
          << s.daemon.Log();
    if (c.from != From::Bus) {
      // The bus was given the write's bit 0 alone: off.
      const auto requests = gateway.requests();
      ASSERT_GT(requests.size(), sent);
      EXPECT_EQ(requests.back().back() & 0x3f, 0);
    }
    EXPECT_EQ(HeldAt50(s.port, 9), std::vector<int>{0});
    seen_text += "5/0/9 1\n5/0/9 0\n";
  }
  const std::string seen = s.dir.path() + "/seen.txt";
  EXPECT_TRUE(test_support::wait_until([&] { return FileText(seen) == seen_text; }))
      << FileText(seen);
  EXPECT_EQ(peer.Writes50(9), (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));
}

// A 2-byte float of the word 0x7FFF is the device's "invalid data": no
// number, so no value for the panels, the script or the data point, with
// one line; a temperature after it is taken.
TEST(DaemonProcess, ATwoByteFloatMarkedInvalidIsNoValue) {
  test_support::TunnelGateway gateway(7);
  Started s({}, [&](const TempWorkDir& dir) {
    PrepareNoting(dir, TunnelIni(gateway));
    dir.WriteFile("cfg/quarzel_eib_units.ini", "[Temp]\nEis_Typ=5\nAddr_Write=5:0:5\n");
  });
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  gateway.queue_to_client(test_support::knx_group_indication(5, 0, 5, {0x80, 0x7F, 0xFF}));
  ASSERT_TRUE(s.daemon.WaitLog("telegram from the bus to 5/0/5 holds no number")) << s.daemon.Log();
  gateway.queue_to_client(test_support::knx_group_indication(5, 0, 5, {0x80, 0x0C, 0x33}));
  EXPECT_EQ(AwaitWritesTo50(panels.other, 1), (std::vector<std::pair<int, int>>{{5, 0x0C}}))
      << s.daemon.Log();
  EXPECT_EQ(HeldAt50(s.port, 5), std::vector<int>{0x0C});
  const std::string seen = s.dir.path() + "/seen.txt";
  EXPECT_TRUE(test_support::wait_until([&] { return FileText(seen) == "5/0/5 21.5\n"; }))
      << FileText(seen);
}

// A second tunnel whose gateway connects but never acknowledges holds the
// working one back once, not at every write: after its one line, ten
// panel writes reach the panels through the first tunnel at once, none is
// logged lost, and its first acknowledgement ends the silence with a line.
TEST(DaemonProcess, ASilentSecondTunnelHoldsBackNoWriteOfTheWorkingOne) {
  test_support::TunnelGateway gateway(7);
  test_support::TunnelGateway silent(8);
  silent.set_acknowledge(false);
  Started s({},
            [&](const TempWorkDir& dir) { PrepareNoting(dir, TwoTunnelsIni(gateway, silent)); });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  ASSERT_TRUE(test_support::wait_until([&] { return gateway.connected() && silent.connected(); }))
      << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  const _eib_telegram first = PercentWrite(6, 1);
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &first, sizeof(first)));
  ASSERT_EQ(AwaitWritesTo50(panels.other, 1), (std::vector<std::pair<int, int>>{{6, 1}}))
      << s.daemon.Log();
  EXPECT_TRUE(
      s.daemon.WaitLog("127.0.0.1:" + std::to_string(silent.port()) + " does not acknowledge"))
      << s.daemon.Log();
  std::vector<std::pair<int, int>> ten;
  const auto start = std::chrono::steady_clock::now();
  for (uint8_t byte = 2; byte < 12; ++byte) {
    const _eib_telegram write = PercentWrite(6, byte);
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &write, sizeof(write)));
    ten.push_back({6, byte});
  }
  EXPECT_EQ(AwaitWritesTo50(panels.other, ten.size()), ten) << s.daemon.Log();
  // Ten writes on loopback take milliseconds; a wait per write for the
  // silent gateway took seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(s.daemon.Log().find("lost"), std::string::npos) << s.daemon.Log();
  // It acknowledges again: one line, and it is waited for again.
  silent.set_acknowledge(true);
  const _eib_telegram last = PercentWrite(6, 20);
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &last, sizeof(last)));
  EXPECT_TRUE(
      s.daemon.WaitLog("127.0.0.1:" + std::to_string(silent.port()) + " acknowledges again"))
      << s.daemon.Log();
}

// A script's value beyond its data point's type is the type's nearest end,
// by qzl_write_var and qzl_write_var_ex alike: the data point takes it and
// a panel logging on is given it. A value that is no number (NaN, an
// infinity) is written nowhere, with its line.
TEST(DaemonProcess, AScriptsValueBeyondItsTypeIsTheTypesNearestEnd) {
  struct Case {
    uint8_t eis;
    const char* value;  // as the script spells it
    bool number;        // else written nowhere
    bool above;         // the range's end it takes
  };
  std::vector<Case> cases;
  const struct {
    uint8_t eis;
    const char *below, *above;
  } types[] = {{EIS_FLOAT2, "-1e7", "1e6"},    {EIS_PERCENT, "-5", "150"},
               {EIS_FLOAT4, "-1e39", "1e39"},  {EIS_COUNTER16, "-1", "70000"},
               {EIS_COUNTER32, "-3e9", "3e9"}, {EIS_COUNTER8, "-1", "300"}};
  for (const auto& type : types) {
    cases.push_back({type.eis, type.below, true, false});
    cases.push_back({type.eis, type.above, true, true});
    for (const char* none : {"0/0", "1/0"}) cases.push_back({type.eis, none, false, false});
  }
  // Case i: data point "P<i>" at 5/1/i written by name, one of the same
  // type at 5/2/i by address and type.
  std::string units;
  std::string writes;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i), eis = std::to_string(cases[i].eis);
    units += "[P" + n + "]\nEis_Typ=" + eis + "\nAddr_Write=5:1:" + n + "\n";
    units += "[X" + n + "]\nEis_Typ=" + eis + "\nAddr_Write=5:2:" + n + "\n";
    writes += "  qzl_write_var('P" + n + "', " + cases[i].value + ", 1)\n";
    writes += "  qzl_write_var_ex(5, 2, " + n + ", " + eis + ", " + cases[i].value + ")\n";
  }
  Started s({}, [&](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
    dir.WriteFile("cfg/quarzel_eib_units.ini", units);
    dir.WriteFile("cfg/quarzel_lua.lua",
                  "done = false\nfunction OnTimer(ms)\n"
                  "  if done or ms ~= 100 then return end\n"
                  "  done = true\n" +
                      writes + "end\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  // What a panel logging on is given of 5/main/i, decoded; 0 when nothing.
  const auto held = [&](const std::vector<_eib_telegram>& telegrams, uint8_t middle, size_t i) {
    for (const _eib_telegram& t : telegrams) {
      if (t.dest[0] == 5 && t.dest[1] == middle && t.dest[2] == i) {
        uint8_t data[EIS_DATA_SIZE];
        memcpy(data, t.data, sizeof(data));
        return DecodeEisValue(cases[i].eis, data);
      }
    }
    return 0.0;
  };
  const auto expected = [&](size_t i) {
    const EisRange range = GetEisRange(cases[i].eis);
    return !cases[i].number ? 0.0 : cases[i].above ? range.hi : range.lo;
  };
  std::vector<_eib_telegram> telegrams;
  const auto all_held = [&] {
    telegrams.clear();
    if (!HeldTelegrams(s.port, telegrams)) return false;
    for (size_t i = 0; i < cases.size(); ++i) {
      for (uint8_t middle : {1, 2}) {
        if (held(telegrams, middle, i) != expected(i)) return false;
      }
    }
    return true;
  };
  test_support::wait_until(all_held);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string("EIS ") + std::to_string(cases[i].eis) + " value " + cases[i].value);
    EXPECT_EQ(held(telegrams, 1, i), expected(i)) << "qzl_write_var";
    EXPECT_EQ(held(telegrams, 2, i), expected(i)) << "qzl_write_var_ex";
    if (cases[i].number) continue;
    const std::string shown = cases[i].value[0] == '0' ? "nan" : "inf";
    const std::string n = std::to_string(i);
    EXPECT_TRUE(s.daemon.WaitLog("qzl_write_var: error value is no number (" + shown +
                                 "), nothing written to P" + n + "\n"))
        << s.daemon.Log();
    EXPECT_TRUE(s.daemon.WaitLog("qzl_write_var_ex: error value is no number (" + shown +
                                 "), nothing written to 5/2/" + n + "\n"))
        << s.daemon.Log();
  }
  EXPECT_EQ(s.daemon.Log().find("not taken"), std::string::npos) << s.daemon.Log();
}

// A gateway may carry two writes in another order than it acknowledged
// them: each confirmation is matched to the write with its bytes, none is
// logged lost, and every panel and the data point end on the value the bus
// carried last.
TEST(DaemonProcess, WritesConfirmedInSwappedOrderEndOnTheValueTheBusCarriedLast) {
  test_support::TunnelGateway gateway(7);
  Started s({}, [&](const TempWorkDir& dir) { PrepareNoting(dir, TunnelIni(gateway)); });
  ASSERT_NO_FATAL_FAILURE(AwaitGateway(s, gateway));
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  gateway.set_confirm(false);
  for (const _eib_telegram& write : {kCarriedWrite, kLostWrite})
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &write, sizeof(write)));
  ASSERT_TRUE(test_support::wait_until([&] { return ConfirmationsOf506(gateway).size() == 2; }))
      << s.daemon.Log();
  const std::vector<std::vector<uint8_t>> cons = ConfirmationsOf506(gateway);
  gateway.queue_to_client(cons[1]);
  gateway.queue_to_client(cons[0]);
  const std::vector<std::pair<int, int>> swapped = {{6, kLostWrite.data[0]},
                                                    {6, kCarriedWrite.data[0]}};
  for (TestClient* panel : {&panels.other, &panels.monitor})
    EXPECT_EQ(AwaitWritesTo50(*panel, 2), swapped) << s.daemon.Log();
  EXPECT_EQ(HeldAt506(s.port), std::vector<int>{kCarriedWrite.data[0]});
  // Past the confirmation time (the tunnel's heartbeat looks at it too) a
  // further write is carried: nothing the bus carried is lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(KnxTunnelTimings{}.confirm_wait_ms + 200));
  gateway.set_confirm(true);
  const _eib_telegram after = PercentWrite(6, 1);
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &after, sizeof(after)));
  EXPECT_EQ(AwaitWritesTo50(panels.other, 1), (std::vector<std::pair<int, int>>{{6, 1}}))
      << s.daemon.Log();
  EXPECT_EQ(s.daemon.Log().find("lost"), std::string::npos) << s.daemon.Log();
}

// Through two tunnels a write is lost only where no tunnel carried it: the
// tunnel whose gateway does not confirm a write the other confirmed logs
// nothing; a write neither confirms is logged lost once by each, named.
TEST(DaemonProcess, AWriteAnotherTunnelCarriedIsNoLossAndLostLinesNameTheirTunnel) {
  test_support::TunnelGateway first(7);
  test_support::TunnelGateway second(8);
  Started s({}, [&](const TempWorkDir& dir) { PrepareNoting(dir, TwoTunnelsIni(first, second)); });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  ASSERT_TRUE(test_support::wait_until([&] { return first.connected() && second.connected(); }))
      << s.daemon.Log();
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  for (const bool first_confirms : {false, true}) {
    SCOPED_TRACE(first_confirms ? "tunnel 1 carries it" : "tunnel 2 carries it");
    first.set_confirm(first_confirms);
    second.set_confirm(!first_confirms);
    const _eib_telegram write = first_confirms ? kCarriedWrite : kLostWrite;
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &write, sizeof(write)));
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      EXPECT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{6, write.data[0]}}))
          << s.daemon.Log();
    }
  }
  first.set_confirm(false);
  second.set_confirm(false);
  const _eib_telegram nobodys = PercentWrite(6, 10);
  ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &nobodys, sizeof(nobodys)));
  for (const char* tunnel : {"tunnel 1", "tunnel 2"}) {
    EXPECT_TRUE(s.daemon.WaitLog(std::string("CKnxNetIp_Network::") + tunnel +
                                 ": telegram to 5/0/6 lost: not confirmed\n"))
        << s.daemon.Log();
  }
  // Each tunnel lost only the write neither carried.
  const std::string log = s.daemon.Log();
  size_t lines = 0;
  for (size_t at = log.find("lost"); at != std::string::npos; at = log.find("lost", at + 1))
    lines++;
  EXPECT_EQ(lines, 2u) << log;
  EXPECT_EQ(HeldAt506(s.port), std::vector<int>{kCarriedWrite.data[0]});
}

// The daemon's EIB part on a TP-UART coupler behind a pty, the first reset
// request read.
// A daemon on a TP-UART coupler of a pseudo-terminal, with the noting
// script's data points, or with units alone when given.
struct CouplerDaemon {
  explicit CouplerDaemon(const std::string& units = "") : units(units) {}
  std::string units;
  bustest::PtyPair coupler;
  Started s{{}, [this](const TempWorkDir& dir) {
              const std::string eibd =
                  "[Global]\nUseEibd=1\nUartMode=0\n[Serial]\nCommPort=" + coupler.slave_path +
                  "\n";
              if (units.empty()) {
                PrepareNoting(dir, eibd);
                return;
              }
              dir.WriteFile("cfg/quarzel_eibd.ini", eibd);
              dir.WriteFile("cfg/quarzel_eib_units.ini", units);
            }};
  void Up() {
    ASSERT_TRUE(coupler.ok());
    ASSERT_TRUE(s.Ready()) << s.daemon.Log();
    ASSERT_EQ(coupler.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST}) << s.daemon.Log();
  }
  // The next frame of wire bytes (a write of n octets: 2 * n + 2).
  std::vector<uint8_t> Frame(size_t wire) {
    std::vector<uint8_t> frame = coupler.read(wire);
    EXPECT_EQ(frame.size(), wire) << s.daemon.Log();
    return frame;
  }
  void Confirm() { ASSERT_TRUE(coupler.write({TPUART_CONFIRM_POSITIVE})); }
};

constexpr size_t kByteWriteWire = 2 * 9 + 2;  // a 1-byte write's pairs and the end pair

// Through a coupler that does not confirm the second write.
void TheCouplerDoesNotConfirm(const _eib_telegram& first, const _eib_telegram& second,
                              const std::string& seen_text) {
  CouplerDaemon d;
  ASSERT_NO_FATAL_FAILURE(d.Up());
  OnlyTheCarriedWriteIsAValue(
      d.s, first,
      [&] {
        d.Frame(kByteWriteWire);
        d.Confirm();
      },
      second, [] {}, [&] { d.Frame(kByteWriteWire); },
      "CEibMessage_Uart_Local::send() -> ERROR TIMEOUT\n", seen_text);
}

TEST(DaemonProcess, APanelsWriteTheCouplerDoesNotConfirmIsNoValue) {
  TheCouplerDoesNotConfirm(kCarriedWrite, kLostWrite, kSeenPanelsWrite);
}

TEST(DaemonProcess, AScriptsWriteTheCouplerDoesNotConfirmIsNoValue) {
  TheCouplerDoesNotConfirm(kTriggerCarried, kTriggerLost, kSeenScriptsWrite);
}

// The bus monitor sends what the installer typed, a 2-byte float to the
// 1-byte dimmer on 5/0/6: the bus carries it, but it is nobody's value. No
// panel is shown it, the script is not called with it, the dimmer keeps
// its value, and one line says why.
TEST(DaemonProcess, TheBusMonitorsTelegramThatFitsNoDataPointReachesTheBusAlone) {
  CouplerDaemon d;
  ASSERT_NO_FATAL_FAILURE(d.Up());
  const uint8_t group[3] = {5, 0, 6};
  const uint8_t monitor[3] = {0, 0, 0};
  _eib_telegram raw;
  raw.init(CMD_WRITE, group, monitor, EIS_FLOAT2, 21.5);
  raw.from = 0;  // the bus monitor sets no origin
  OnlyTheCarriedWriteIsAValue(
      d.s, kCarriedWrite,
      [&] {
        d.Frame(kByteWriteWire);
        d.Confirm();
      },
      raw, [] {},
      [&] {
        const std::vector<uint8_t> frame = d.Frame(2 * 10 + 2);  // a 2-byte write
        ASSERT_EQ(frame.size(), 22u);
        EXPECT_EQ(frame[17], 0x0C);  // the float's high octet
        d.Confirm();
      },
      "UpdateEibUnits - telegram from a panel to 5/0/6 of length 3 does not fit EIS type 6 of "
      "\"Dimmer\", not "
      "taken\n",
      kSeenPanelsWrite);
}

// The bus monitor sends a 4-byte float that is no number (NaN, an
// infinity) to a 4-byte float point on the bus: it is no value anywhere,
// the bus included. The coupler's next frame is the number written after
// them, which every panel is shown once; one line says why.
TEST(DaemonProcess, TheBusMonitorsFloatThatIsNoNumberReachesNoBus) {
  CouplerDaemon d("[Flow]\nEis_Typ=9\nAddr_Write=5:0:9\n");
  ASSERT_NO_FATAL_FAILURE(d.Up());
  bustest::PtyPair& coupler = d.coupler;
  Started& s = d.s;
  TwoPanels panels;
  ASSERT_TRUE(panels.LogOn(s.port));
  const auto send = [&](double value) {
    const uint8_t group[3] = {5, 0, 9};
    const uint8_t monitor[3] = {0, 0, 0};
    _eib_telegram t;
    t.init(CMD_WRITE, group, monitor, EIS_FLOAT4, value);
    WriteFloat32BE(value, t.data);
    t.from = 0;  // the bus monitor sets no origin
    return panels.monitor.Send(MSG_NETVAR, &t, sizeof(t));
  };
  for (const double no_number : {NAN, INFINITY, -INFINITY}) ASSERT_TRUE(send(no_number));
  ASSERT_TRUE(send(21.5));
  constexpr size_t kFloatWriteWire = 2 * 12 + 2;
  const std::vector<uint8_t> frame = coupler.read(kFloatWriteWire);
  ASSERT_EQ(frame.size(), kFloatWriteWire) << s.daemon.Log();
  uint8_t number[4];
  WriteFloat32BE(21.5, number);
  EXPECT_EQ((std::vector<uint8_t>{frame[17], frame[19], frame[21], frame[23]}),
            std::vector<uint8_t>(number, number + 4));
  ASSERT_TRUE(coupler.write({TPUART_CONFIRM_POSITIVE}));
  for (TestClient* panel : {&panels.other, &panels.monitor}) {
    EXPECT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{9, number[0]}}))
        << s.daemon.Log();
  }
  const std::string line =
      "UpdateEibUnits - telegram from a panel to 5/0/9 holds no number (NaN, infinity or invalid) "
      "for EIS type 9 of \"Flow\", not taken\n";
  ASSERT_TRUE(s.daemon.WaitLog(line)) << s.daemon.Log();
  const std::string log = s.daemon.Log();
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
}

// Without a bus link that carries it (UseEibd=0, or the TP-UART's port
// missing) a panel's write to a bus address is shown to every panel once,
// as it is routed, and is the data point's value.
TEST(DaemonProcess, APanelsWriteNoBusLinkCarriesIsShownToEveryPanelOnce) {
  const char* const settings[] = {
      "[Global]\nUseEibd=0\n",
      "[Global]\nUseEibd=1\nUartMode=0\n[Serial]\nCommPort=/nonexistent/ttyQZL0\n"};
  for (const char* eibd : settings) {
    Started s({}, [&](const TempWorkDir& dir) { PrepareNoting(dir, eibd); });
    ASSERT_TRUE(s.Ready()) << s.daemon.Log();
    TwoPanels panels;
    ASSERT_TRUE(panels.LogOn(s.port));
    const uint8_t percent33 = 84;
    const _eib_telegram write = PercentWrite(6, percent33);
    ASSERT_TRUE(panels.monitor.Send(MSG_NETVAR, &write, sizeof(write)));
    for (TestClient* panel : {&panels.other, &panels.monitor}) {
      EXPECT_EQ(AwaitWritesTo50(*panel, 1), (std::vector<std::pair<int, int>>{{6, percent33}}))
          << eibd << s.daemon.Log();
      EXPECT_TRUE(WritesTo50(*panel).empty()) << eibd;
    }
    EXPECT_EQ(HeldAt506(s.port), std::vector<int>{percent33}) << eibd;
  }
}

// A bus device writes a 1-bit "on" to the address of a 2-byte float point
// that holds 21.5 (a switch object linked to it by mistake): the point
// keeps 21.5, the panels are sent nothing, and one line tells why.
TEST(DaemonProcess, ABitFromTheBusIsNoValueOfAFloatPoint) {
  CouplerDaemon d("[Temp]\nEis_Typ=5\nAddr_Write=5:0:5\n");
  ASSERT_NO_FATAL_FAILURE(d.Up());
  bustest::PtyPair& coupler = d.coupler;
  Started& s = d.s;
  TestClient panel;
  ASSERT_TRUE(panel.Connect(s.port));
  ASSERT_EQ(panel.Logon(), 109);
  const uint8_t device[3] = {1, 1, 20};
  const auto from_bus = [&](uint8_t eis, double value) {
    const uint8_t group[3] = {5, 0, 5};
    _eib_telegram t;
    t.init(CMD_WRITE, group, device, eis, value);
    CEibMessage_Uart frame;
    frame.from_telegram(t, device, false);
    return coupler.write(std::vector<uint8_t>(frame.frame(), frame.frame() + frame.frame_size()));
  };
  ASSERT_TRUE(from_bus(EIS_FLOAT2, 21.5));
  ASSERT_TRUE(test_support::wait_until([&] {
    const std::vector<std::pair<int, int>> seen = WritesTo50(panel);
    return seen == std::vector<std::pair<int, int>>{{5, 0x0C}};
  })) << s.daemon.Log();
  ASSERT_TRUE(from_bus(EIS_SWITCH, 1));
  const std::string line =
      "UpdateEibUnits - telegram from the bus to 5/0/5 of length 1 does not fit EIS type 5 of "
      "\"Temp\", not "
      "taken\n";
  ASSERT_TRUE(s.daemon.WaitLog(line)) << s.daemon.Log();
  EXPECT_TRUE(WritesTo50(panel).empty());
  // The value the daemon holds, as a panel that logs on learns it.
  ASSERT_TRUE(panel.Send(MSG_STATUS_UPDATE));
  Message m;
  std::vector<std::vector<uint8_t>> held;
  while (panel.Receive(m) && m.id != MSG_STATUS_UPDATE_DONE) {
    if (m.id != MSG_NETVAR) continue;
    const _eib_telegram t = AsTelegram(m);
    if (t.dest[0] == 5 && t.dest[1] == 0 && t.dest[2] == 5) held.push_back({t.data[0], t.data[1]});
  }
  EXPECT_EQ(held, (std::vector<std::vector<uint8_t>>{{0x0C, 0x33}}));
  const std::string log = s.daemon.Log();
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u);
}

// No descriptor of a running daemon with a panel logged on would pass to a
// program it starts: its listening socket, the panel's connection, the
// telegram link and its wake-up counters are all close-on-exec.
TEST(DaemonProcess, EveryDescriptorOfTheDaemonIsCloseOnExec) {
  Started s({"-d"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon(), 109);
  const std::string proc = "/proc/" + std::to_string(s.daemon.pid());
  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    const std::string fd = entry.path().filename();
    if (std::stoi(fd) <= STDERR_FILENO) continue;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error) continue;  // closed meanwhile
    sockets += target.rfind("socket:", 0) == 0;
    std::ifstream info(proc + "/fdinfo/" + fd);
    std::string key;
    std::string flags;
    while (info >> key && key != "flags:") {
    }
    info >> flags;
    EXPECT_TRUE(std::stoul(flags, nullptr, 8) & O_CLOEXEC) << fd << " " << target;
  }
  EXPECT_GE(sockets, 2) << "listening and the panel's";
  s.daemon.Signal(SIGINT);
  EXPECT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
}

// What a panel got of the logger's answers (31, 32, 34 to 36, 39): the
// ids in order and the times of the records.
struct LogAnswers {
  std::vector<int> ids;
  std::vector<int64_t> times;
};

// Reads c's messages until the keep-alive sent after end arrived (end:
// the message that ends what the test waits for, or 0 for none), keeping
// the logger's answers.
bool ReadLogAnswers(TestClient& c, int end, LogAnswers& got) {
  bool ended = end == 0;
  for (Message m;;) {
    if (!c.Receive(m, 2 * kWaitMs)) return false;
    if (m.id == MSG_KEEP_ALIVE && ended) return true;
    if (m.id < MSG_LOG_FILE_READY || m.id > MSG_LOG_TRANSVER_BLOCK) continue;
    got.ids.push_back(m.id);
    if (m.id == MSG_LOG_TRANSVER_RECORD) {
      for (size_t at = 0; at + LOG_RECORD_SIZE <= m.payload.size(); at += LOG_RECORD_SIZE)
        got.times.push_back(LogRecordFromBytes(&m.payload[at]).time);
    }
    if (m.id == end) {
      ended = true;
      if (!c.Send(MSG_KEEP_ALIVE)) return false;
    }
  }
}

// Two panels ask the logger at once: A for the records of one range, B,
// while A's transfer runs, for those of another range and for the log
// files. Each transfer answers the panel that asked, B's after A's; each
// panel gets its own answers, whole, and only those.
TEST(DaemonProcess, TwoPanelsAskingTheLoggerAtOnceGetEachTheirOwnAnswers) {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  constexpr int kEach = 500;
  std::vector<_log_record> records;
  for (int k = 0; k < 2 * kEach; ++k) {
    _log_record r;
    r.dest[0] = 1;
    r.dest[1] = 2;
    r.dest[2] = 3;
    r.eis = 1;
    r.cmd = CMD_WRITE;
    r.value = k % 2;
    r.time = now - 2 * kEach + k;
    records.push_back(r);
  }
  Started s({}, [&](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eib_units.ini", "[Licht]\nEis_Typ=1\nAddr_Write=1:2:3\n");
    dir.WriteFile("cfg/quarzel_logging.ini",
                  "[Global]\nMaxTabs=1\n\n[LogWindow_0]\nEibUnitName_0=Licht\n");
    ASSERT_TRUE(WriteRecordFile(dir.cfg() + "quarzel.log", records));
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient a;
  TestClient b;
  ASSERT_TRUE(a.Connect(s.port) && b.Connect(s.port));
  ASSERT_EQ(a.Logon(), 109);
  ASSERT_EQ(b.Logon(), 109);
  const auto range = [](int64_t from, int64_t to) {
    std::vector<uint8_t> p(16);
    for (int i = 0; i < 8; ++i) {
      p[i] = static_cast<uint8_t>(static_cast<uint64_t>(from) >> (8 * i));
      p[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(to) >> (8 * i));
    }
    return p;
  };
  const int64_t a_from = now - 2 * kEach;
  const int64_t b_from = now - kEach;
  const std::vector<uint8_t> a_range = range(a_from, b_from - 1);
  const std::vector<uint8_t> b_range = range(b_from, now - 1);
  ASSERT_TRUE(a.Send(MSG_LOG_TRANSVER, a_range.data(), 16));
  ASSERT_TRUE(b.Send(MSG_LOG_TRANSVER, b_range.data(), 16));
  ASSERT_TRUE(b.Send(MSG_LOG_FILE_REQUEST));

  LogAnswers got_a;
  LogAnswers got_b;
  ASSERT_TRUE(ReadLogAnswers(a, MSG_LOG_TRANSVER_STOP, got_a)) << s.daemon.Log();
  ASSERT_TRUE(ReadLogAnswers(b, MSG_LOG_TRANSVER_STOP, got_b)) << s.daemon.Log();
  // The logger serves B's file request between two transfers: before B's,
  // or after it when B's transfer began before the request reached it.
  if (std::count(got_b.ids.begin(), got_b.ids.end(), MSG_LOG_FILE_READY) == 0) {
    ASSERT_TRUE(ReadLogAnswers(b, MSG_LOG_FILE_READY, got_b)) << s.daemon.Log();
  }
  for (const auto& [panel, got, from] :
       {std::make_tuple("A", &got_a, a_from), std::make_tuple("B", &got_b, b_from)}) {
    SCOPED_TRACE(panel);
    std::vector<int64_t> expected(kEach);
    for (int k = 0; k < kEach; ++k) expected[k] = from + k;
    EXPECT_EQ(got->times, expected);
    ASSERT_FALSE(got->ids.empty());
    EXPECT_EQ(std::count(got->ids.begin(), got->ids.end(), MSG_LOG_TRANSVER_START), 1);
    EXPECT_EQ(std::count(got->ids.begin(), got->ids.end(), MSG_LOG_TRANSVER_RECORD), kEach);
    std::vector<int> transfer_ids;
    std::copy_if(got->ids.begin(), got->ids.end(), std::back_inserter(transfer_ids),
                 [](int id) { return id != MSG_LOG_FILE_READY; });
    ASSERT_FALSE(transfer_ids.empty());
    EXPECT_EQ(transfer_ids.back(), MSG_LOG_TRANSVER_STOP);
  }
  EXPECT_EQ(std::count(got_a.ids.begin(), got_a.ids.end(), MSG_LOG_FILE_READY), 0);
  // B's files came once.
  EXPECT_EQ(std::count(got_b.ids.begin(), got_b.ids.end(), MSG_LOG_FILE_READY), 1);
  // Nothing more for either.
  LogAnswers rest_a;
  LogAnswers rest_b;
  ASSERT_TRUE(a.Send(MSG_KEEP_ALIVE) && b.Send(MSG_KEEP_ALIVE));
  ASSERT_TRUE(ReadLogAnswers(a, 0, rest_a));
  ASSERT_TRUE(ReadLogAnswers(b, 0, rest_b));
  EXPECT_TRUE(rest_a.ids.empty());
  EXPECT_TRUE(rest_b.ids.empty());
}

TEST(DaemonProcess, VersionPasswordKeepAliveAndTime) {
  Started s({}, "PasswordServer=secret\n");
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon("wrong"), 110);
  Message m;
  ASSERT_TRUE(c.Send(1000));
  ASSERT_TRUE(c.Receive(m));
  EXPECT_EQ(m.id, 1000);
  // Not logged on: the version request is refused (the keep-alive after it
  // is answered first).
  ASSERT_TRUE(c.Send(106));
  ASSERT_TRUE(c.Send(1000));
  ASSERT_TRUE(c.Receive(m));
  EXPECT_EQ(m.id, 1000);
  EXPECT_EQ(c.Logon("secret"), 109);

  ASSERT_TRUE(c.Send(106));
  ASSERT_TRUE(c.Receive(m));
  ASSERT_EQ(m.id, 107);
  ASSERT_EQ(m.payload.size(), 128u);
  const char* p = reinterpret_cast<const char*>(m.payload.data());
  EXPECT_STREQ(p, "LINUX_ARM");
  EXPECT_STREQ(p + 32, "4.251");
  EXPECT_STREQ(p + 64, "09092013");
  EXPECT_STREQ(p + 96, "");
  ASSERT_TRUE(c.Receive(m));
  EXPECT_EQ(m.id, 300);
  EXPECT_EQ(m.payload.size(), 16u);

  ASSERT_TRUE(c.Send(120));
  ASSERT_TRUE(c.Receive(m));
  ASSERT_EQ(m.id, 121);
  ASSERT_EQ(m.payload.size(), 64u);
  const std::string when(reinterpret_cast<const char*>(m.payload.data()));
  EXPECT_TRUE(std::regex_match(when, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)"))) << when;
}

// A logged-on panel that repeats a message nobody knows and the two file
// requests, as fast as it can: the daemon's log grows by the bursts of the
// few places they log at, not by lines per message.
TEST(DaemonProcess, APanelRepeatingMessagesGrowsTheLogByTheBurstsOfAFewPlaces) {
  Started s({}, "PasswordServer=secret\n");
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon("secret"), 109);
  const auto lines = [&] {
    const std::string log = s.daemon.Log();
    return std::count(log.begin(), log.end(), '\n');
  };
  const auto before = lines();
  const auto start = std::chrono::steady_clock::now();
  const char name[] = "no_such_file";
  constexpr int kRepeats = 400;
  for (int i = 0; i < kRepeats; ++i) {
    ASSERT_TRUE(c.Send(999));
    ASSERT_TRUE(c.Send(MSG_CONFIG_FILES_GET, name, sizeof(name)));
    ASSERT_TRUE(c.Send(MSG_FILE_LIST_GET, name, sizeof(name)));
  }
  // A line of its own after them: once it is in the log, theirs are.
  ASSERT_TRUE(c.Send(MSG_TRACE_SVR_DISABLE));
  ASSERT_TRUE(s.daemon.WaitLog("CNetwork_Svr::Msg::Trace_Svr_Disable\n", 4 * kWaitMs));
  // The burst, the steady rate over the time the flood took (which a slow
  // build stretches) and the count of each place these messages log at (a
  // file request logs at a few), and the line after them.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int per_place = kDefaultLogBound.burst_lines + 1 +
                        static_cast<int>(std::ceil(kDefaultLogBound.lines_per_second * seconds));
  const std::string log = s.daemon.Log();
  EXPECT_LE(lines() - before, 8 * per_place + 1) << seconds << " s\n" << log;
  size_t unknown = 0;
  for (size_t at = log.find("unknown msg.typ: 999\n"); at != std::string::npos;
       at = log.find("unknown msg.typ: 999\n", at + 1))
    ++unknown;
  EXPECT_GE(unknown, 1u);
  EXPECT_LE(unknown, static_cast<size_t>(per_place)) << seconds << " s";
}

// Waits until the daemon has logged twice that it cannot bind its port: its
// start has gone as far as it goes by the second try.
bool RefusedTwice(const DaemonProcess& daemon, int port) {
  const std::string refused = "CNetwork_Svr::error bind to port: " + std::to_string(port) + "\n";
  return test_support::wait_until(
      [&] {
        const std::string log = daemon.Log();
        const size_t first = log.find(refused);
        return first != std::string::npos && log.find(refused, first + 1) != std::string::npos;
      },
      2 * kWaitMs);
}

TEST(DaemonProcess, SaysItListensOnlyOnceItHasThePort) {
  // Another program holds the port: the daemon says why it cannot listen,
  // keeps trying, and says it listens once the port is free.
  const int port = FreeTcpPort();
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  TempWorkDir dir(port, "");
  DaemonProcess daemon(dir, {});
  ASSERT_TRUE(RefusedTwice(daemon, port)) << daemon.Log();
  EXPECT_EQ(daemon.Log().find("listening on port"), std::string::npos) << daemon.Log();
  EXPECT_EQ(daemon.Log().find("read eib units"), std::string::npos) << daemon.Log();
  close(holder);
  EXPECT_TRUE(daemon.WaitLog("CNetwork_Svr listening on port " + std::to_string(port) + "\n"))
      << daemon.Log();
  // Everything starts once the port is its own.
  EXPECT_TRUE(daemon.WaitLog("read eib units\n")) << daemon.Log();
  TestClient c;
  EXPECT_TRUE(c.Connect(port));
}

TEST(DaemonProcess, ChangedConfigurationFileIsReloaded) {
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  // A new file counts as changed; the watcher looks every four seconds.
  s.dir.WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_fuse_it=0\n");
  EXPECT_TRUE(s.daemon.WaitLog("quarzel_herz.ini changed, reloading...\n", 2 * kWaitMs))
      << s.daemon.Log();
}

// The watcher tests the changed files in the order of the configuration
// file table and reloads each one (the data-point and network files, which
// re-initialise everything, are left out here).
TEST(DaemonProcess, ChangedFilesAreReloadedInTheWatchersOrder) {
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  // All files change at once: they are written to a second folder that then
  // takes the configuration folder's place; the files already there keep
  // their state through hard links.
  namespace fs = std::filesystem;
  const fs::path cfg = s.dir.path() + "/cfg";
  const fs::path next = s.dir.path() + "/cfg_next";
  fs::create_directories(next);
  for (const fs::directory_entry& e : fs::directory_iterator(cfg)) {
    if (e.is_regular_file()) fs::create_hard_link(e.path(), next / e.path().filename());
  }
  std::vector<std::string> lines;
  for (SettingsFileId id : SettingsFileOrder(&SettingsFileRanks::check)) {
    if (id == SETTINGS_FILE_EIB_UNITS || id == SETTINGS_FILE_NETWORK) continue;
    const std::string name = SettingsFileName(id);
    fs::remove(next / name);
    std::ofstream(next / name) << (id == SETTINGS_FILE_LUA ? "-- leer\n" : "[Global]\n");
    lines.push_back(name + " changed, reloading...\n");
  }
  fs::rename(cfg, s.dir.path() + "/cfg_old");
  fs::rename(next, cfg);
  ASSERT_TRUE(s.daemon.WaitLog(lines.back(), 3 * kWaitMs)) << s.daemon.Log();
  const std::string log = s.daemon.Log();
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << log;
    at = found + line.size();
  }
}

TEST(DaemonProcess, DemoServerIgnoresChangesAndStatusListsRunningParts) {
  Started s({"-demosvr"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  const char bad_date[] = "999999999999";
  ASSERT_TRUE(c.Send(122, bad_date, sizeof(bad_date)));
  ASSERT_TRUE(c.Send(500));
  // Without quarzel_eibd.ini the EIB part is on (tunnel mode) and its
  // thread runs; the logger, the logic and the script always run.
  ASSERT_TRUE(c.Send(40));
  ASSERT_TRUE(c.Send(1000));
  // The EIB part also reports its link state (42) to every panel.
  std::vector<int> ids;
  Message m;
  while (ids.size() < 20 && c.Receive(m)) {
    if (m.id == 1000) break;
    if (m.id != 42) ids.push_back(m.id);
  }
  EXPECT_EQ(m.id, 1000);
  EXPECT_EQ(ids, (std::vector<int>{41, 43, 48, 49}));
  const std::string log = s.daemon.Log();
  EXPECT_EQ(log.find("got date"), std::string::npos);
  EXPECT_EQ(log.find("using config"), log.rfind("using config")) << "500 ran InitAll";
}

// A part whose device did not open answers no running message, so its
// service lamp stays red: the EIB part on a TP-UART, the CAN part on a serial
// adapter, the ABI, weather station and Modbus parts on ports that are not
// there. The boiler part on a port that opens answers.
TEST(DaemonProcess, StatusLeavesOutPartsWhoseDeviceDidNotOpen) {
  bustest::PtyPair boiler;
  ASSERT_TRUE(boiler.ok());
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  const std::string absent = s.dir.path() + "/no-such-tty";
  s.dir.WriteFile("cfg/quarzel_eibd.ini",
                  "[Global]\nUseEibd=1\nUartMode=0\n[Serial]\nCommPort=" + absent + "\n");
  s.dir.WriteFile("cfg/quarzel_can_units.ini",
                  "[Global]\nm_fuse_it=1\nCan_Typ=1\nCan_Serial=" + absent + "\n");
  s.dir.WriteFile("cfg/quarzel_abi.ini", "[Global]\nm_fuse_it=1\nCommPort=" + absent + "\n");
  s.dir.WriteFile("cfg/quarzel_serial.ini", "[Global]\nm_fuse_it=1\nm_comm_port=" + absent + "\n");
  s.dir.WriteFile("cfg/quarzel_modbus.ini", "[Global]\nm_use_it=1\nm_comm_port=" + absent + "\n");
  s.dir.WriteFile("cfg/quarzel_herz.ini",
                  "[Global]\nm_fuse_it=1\nm_comm_port=" + boiler.slave_path + "\n");
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  // Every part restarts with the files above, then the status is asked.
  ASSERT_TRUE(c.Send(MSG_REINIT));
  EXPECT_EQ(RunningAnswers(c),
            (std::vector<int>{MSG_SERVICE_RUNNING_LOGD, MSG_SERVICE_RUNNING_HERZ,
                              MSG_SERVICE_RUNNING_LOGIC, MSG_SERVICE_RUNNING_SCRIPT}))
      << s.daemon.Log();
  EXPECT_NE(s.daemon.Log().find("Error while opening serial device"), std::string::npos);
}

// A part switched off in its file ("Verwenden" unticked and saved) answers
// no running message any more, though its port still opens: the ABI part on
// a pty lights its lamp, goes dark once its file says it is not used, also
// after a second status request and after the port is gone.
TEST(DaemonProcess, PartSwitchedOffAnswersNoRunningMessage) {
  auto abi = std::make_unique<bustest::PtyPair>();
  ASSERT_TRUE(abi->ok());
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  const auto saved = [&](const std::string& text, int reloads) {
    s.dir.WriteFile("cfg/quarzel_abi.ini", text);
    // The panel's save: the daemon looks for changed files at once.
    EXPECT_TRUE(c.Send(MSG_RELOAD));
    return test_support::wait_until([&] {
      const std::string log = s.daemon.Log();
      int seen = 0;
      for (size_t at = log.find("quarzel_abi.ini changed, reloading"); at != std::string::npos;
           at = log.find("quarzel_abi.ini changed, reloading", at + 1))
        ++seen;
      return seen >= reloads;
    });
  };
  const auto abi_lamp = [&] {
    const std::vector<int> running = RunningAnswers(c);
    return std::count(running.begin(), running.end(), MSG_SERVICE_RUNNING_ABID) == 1;
  };
  ASSERT_TRUE(saved("[Global]\nm_fuse_it=1\nCommPort=" + abi->slave_path + "\n", 1))
      << s.daemon.Log();
  EXPECT_TRUE(abi_lamp()) << s.daemon.Log();

  ASSERT_TRUE(
      saved("[Global]\nm_fuse_it=0\nm_baudrate=2400\nCommPort=" + abi->slave_path + "\n", 2))
      << s.daemon.Log();
  EXPECT_FALSE(abi_lamp()) << s.daemon.Log();
  EXPECT_FALSE(abi_lamp()) << "asked again";
  abi.reset();  // the port is gone
  EXPECT_FALSE(abi_lamp()) << "after the port went";
}

// The network settings a panel sets are written below the system root the
// command line names, never into the host's own files.
TEST(DaemonProcess, NetworkSettingsAreWrittenBelowTheSystemRoot) {
  Started s({"--system-root", "target"}, [](const TempWorkDir& dir) {
    std::filesystem::create_directories(dir.path() + "/target/etc/network");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  const std::vector<char> record =
      NetworkRecord({"192.168.1.20", "255.255.255.0", "", "192.168.1.1", "192.168.1.2"});
  ASSERT_TRUE(c.Send(MSG_NETWORK_CONFIG_SET, record.data(), record.size()));
  Message m;
  ASSERT_TRUE(c.ReceiveId(MSG_RESTART_REQUIRED, m)) << s.daemon.Log();
  const std::string target = s.dir.path() + "/target";
  EXPECT_TRUE(FileHoldsText(target + "/etc/resolv.conf", "nameserver 192.168.1.2\n"));
  EXPECT_TRUE(FileHoldsText(target + "/etc/network/interfaces",
                            "auto lo\niface lo inet loopback\n\nauto eth0\n"
                            "iface eth0 inet static\naddress 192.168.1.20\n"
                            "netmask 255.255.255.0\ngateway 192.168.1.1\n"))
      << s.daemon.Log();
}

TEST(DaemonProcess, AndBlockWritesItsOutputWhenBothInputsAreOn) {
  Started s({}, [](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
    dir.WriteFile("cfg/quarzel_eib_units.ini",
                  "[In1]\nEis_Typ=1\nAddr_Write=1:1:1\n"
                  "[In2]\nEis_Typ=1\nAddr_Write=1:1:2\n"
                  "[Out]\nEis_Typ=1\nAddr_Write=1:1:3\n");
    dir.WriteFile("cfg/quarzel_logic_gui.ini",
                  "[Control_0]\nUseIt=1\nTyp=0\nActive=1\nName=AND\n"
                  "EibUnitIn_0=In1\nEibUnitIn_1=In2\nEibUnitOut_0=Out\n"
                  "ValueOutOn=1.000000\nValueOutOff=0.000000\n"
                  "UseValueOutOn=1\nUseValueOutOff=1\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  auto one = MakeTelegram(1, 1, 1, CMD_WRITE);
  auto two = MakeTelegram(1, 1, 2, CMD_WRITE);
  one[3] = two[3] = 1;  // EIS 1
  one[9] = two[9] = 1;
  one[10] = two[10] = 1;  // value 1
  ASSERT_TRUE(c.Send(1, one.data(), 24));
  ASSERT_TRUE(c.Send(1, two.data(), 24));
  Message m;
  bool seen = false;
  for (int i = 0; i < 50 && !seen && c.Receive(m); ++i) {
    if (m.id != 1) continue;
    const _eib_telegram t = AsTelegram(m);
    if (t.dest[0] == 1 && t.dest[1] == 1 && t.dest[2] == 3 && t.cmd == CMD_WRITE) {
      seen = true;
      EXPECT_EQ(t.from, FROM_LOGIC_GUI);
      EXPECT_EQ(t.data[0], 1);
    }
  }
  EXPECT_TRUE(seen) << s.daemon.Log();
}

// A scene stored from the bus reaches every logged-on panel as the file
// the daemon rewrote, so that no scene editor stores its older copy over it.
TEST(DaemonProcess, ASceneStoredFromTheBusReachesEveryPanel) {
  Started s({}, [](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n[EIBAddr]\nSceneAddress=Szene\n");
    dir.WriteFile("cfg/quarzel_eib_units.ini",
                  "[Szene]\nEis_Typ=14\nAddr_Write=20:4:1\n"
                  "[Lamp]\nEis_Typ=14\nAddr_Write=20:1:3\n");
    dir.WriteFile("cfg/quarzel_scene.ini",
                  "[Scene_0]\nName=Abend\nUseIt_0=1\nEibUnitName_0=Lamp\nValue_0=0.000000\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient panels[2];
  for (TestClient& c : panels) {
    ASSERT_TRUE(c.Connect(s.port));
    ASSERT_EQ(c.Logon(), 109);
  }
  auto lamp = MakeTelegram(20, 1, 3, CMD_WRITE);
  lamp[3] = EIS_COUNTER8;
  lamp[9] = 2;
  lamp[10] = 17;
  auto store = MakeTelegram(20, 4, 1, CMD_WRITE);
  store[3] = EIS_COUNTER8;
  store[9] = 2;
  store[10] = 129;  // store scene 1
  ASSERT_TRUE(panels[0].Send(MSG_NETVAR, lamp.data(), 24));
  ASSERT_TRUE(panels[0].Send(MSG_NETVAR, store.data(), 24));
  for (TestClient& c : panels) {
    Message m;
    ASSERT_TRUE(c.ReceiveId(MSG_FILE, m)) << s.daemon.Log();
    ASSERT_GT(m.payload.size(), FILE_HEADER_SIZE);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.payload.data()), "cfg/");
    EXPECT_STREQ(reinterpret_cast<const char*>(m.payload.data() + FILE_FIELD_SIZE),
                 "quarzel_scene.ini");
    const std::string content(m.payload.begin() + FILE_HEADER_SIZE, m.payload.end());
    EXPECT_NE(content.find("Value_0=17"), std::string::npos) << content;
  }
}

// Keep-alive, version and the echo of an internal telegram, each answered
// within 5 s.
void ExpectAnswers(TestClient& c, const std::string& when) {
  constexpr int kAnswerMs = 5000;
  Message m;
  ASSERT_TRUE(c.Send(1000));
  ASSERT_TRUE(c.ReceiveId(1000, m, kAnswerMs)) << "keep-alive " << when;
  ASSERT_TRUE(c.Send(106));
  ASSERT_TRUE(c.ReceiveId(107, m, kAnswerMs)) << "version " << when;
  auto internal = MakeTelegram(20, 3, 5, CMD_WRITE);
  ASSERT_TRUE(c.Send(1, internal.data(), 24));
  ASSERT_TRUE(c.ReceiveId(1, m, kAnswerMs)) << "telegram echo " << when;
}

// Uploads a file into the daemon's configuration folder "cfg/" as a panel
// does (file put, answered with its acknowledgement).
void Upload(TestClient& c, const std::string& name, const std::string& content) {
  std::string p(FILE_HEADER_SIZE, '\0');
  p.replace(0, 4, "cfg/");
  p.replace(FILE_FIELD_SIZE, name.size(), name);
  p += content;
  ASSERT_TRUE(c.Send(MSG_FILE_PUT, p.data(), static_cast<uint32_t>(p.size())));
  Message m;
  ASSERT_TRUE(c.ReceiveId(MSG_FILE_PUT_ACK, m, 5000)) << "upload of " << name;
}

// An off delay running when the logic is reloaded or the daemon started
// again: its output data point, still on, does not stay on for good.
const char kOffDelayLogic[] =
    "[Control_0]\nUseIt=1\nTyp=5\nTypLogic=1\nActive=1\nName=Nachlauf\n"
    "ValueOutOn=1.000000\nValueOutOff=0.000000\nUseValueOutOn=1\nUseValueOutOff=1\n"
    "EibUnitIn_0=Taster\nEibUnitIn_1=#3\nEibUnitOut_0=Licht\nParam_0=0.000000\n";

// Waits for a WRITE of value to 20/middle/1 (1: the button, 2: the light).
bool Written(TestClient& c, uint8_t middle, uint8_t value, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Message m;
  while (std::chrono::steady_clock::now() < end && c.Receive(m, timeout_ms)) {
    if (m.id != MSG_NETVAR) continue;
    const _eib_telegram t = AsTelegram(m);
    if (t.dest[0] == 20 && t.dest[1] == middle && t.dest[2] == 1 && t.cmd == CMD_WRITE &&
        t.data[0] == value)
      return true;
  }
  return false;
}

TEST(DaemonProcess, AnOffDelayRunningAtAReloadOrRestartSwitchesItsOutputOff) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "reload");
    Started s({}, [](const TempWorkDir& dir) {
      dir.WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
      dir.WriteFile("cfg/quarzel_eib_units.ini",
                    "[Taster]\nEis_Typ=1\nAddr_Write=20:1:1\n"
                    "[Licht]\nEis_Typ=1\nAddr_Write=20:2:1\n");
      dir.WriteFile("cfg/quarzel_logic_gui.ini", kOffDelayLogic);
    });
    ASSERT_TRUE(s.Ready()) << s.daemon.Log();
    auto c = std::make_unique<TestClient>();
    ASSERT_TRUE(c->Connect(s.port));
    ASSERT_EQ(c->Logon(), 109);
    auto press = MakeTelegram(20, 1, 1, CMD_WRITE);
    press[3] = EIS_SWITCH;
    press[9] = 1;
    press[10] = 1;
    ASSERT_TRUE(c->Send(MSG_NETVAR, press.data(), 24));
    ASSERT_TRUE(Written(*c, 2, 1, kWaitMs)) << s.daemon.Log();
    press[10] = 0;  // released: the light goes off in 3 s
    ASSERT_TRUE(c->Send(MSG_NETVAR, press.data(), 24));
    ASSERT_TRUE(Written(*c, 1, 0, kWaitMs)) << s.daemon.Log();
    std::unique_ptr<DaemonProcess> again;
    if (restart) {
      s.daemon.Signal(SIGTERM);
      ASSERT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
      again = std::make_unique<DaemonProcess>(s.dir, std::vector<std::string>());
      c = std::make_unique<TestClient>();
      ASSERT_TRUE(c->Connect(s.port));
      ASSERT_EQ(c->Logon(), 109);
    } else {
      Upload(*c, "quarzel_logic_gui.ini", kOffDelayLogic);
      ASSERT_TRUE(c->Send(MSG_LOGIC_SAVED));
    }
    EXPECT_TRUE(Written(*c, 2, 0, 4 * kWaitMs)) << (again ? again->Log() : s.daemon.Log());
  }
}

// Answers until the daemon's log holds text (or the deadline passed).
bool AnswerUntilLogged(const Started& s, TestClient& c, const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (s.daemon.Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    ExpectAnswers(c, "while waiting for \"" + text + "\"");
    if (::testing::Test::HasFatalFailure()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// A script call that never returns neither stops the main loop nor keeps
// a reload of the settings waiting: it is interrupted after its budget.
TEST(DaemonProcess, EndlessScriptCallIsInterruptedAndTheDaemonKeepsAnswering) {
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  ExpectAnswers(c, "at the start");
  Upload(c, "quarzel_lua.lua",
         "function OnTimer(ms) if ms == 1000 then while true do end end end\n");
  ASSERT_TRUE(AnswerUntilLogged(s, c, "quarzel_lua.lua changed, reloading...\n", 4 * kWaitMs))
      << s.daemon.Log();
  Upload(c, "quarzel_timers.ini", "[Timer_0]\nUseIt=0\n");
  ASSERT_TRUE(AnswerUntilLogged(s, c, "quarzel_timers.ini changed, reloading...\n", 4 * kWaitMs))
      << s.daemon.Log();
  EXPECT_TRUE(AnswerUntilLogged(s, c, "quarzel_lua.lua: OnTimer ran longer than", 6 * kWaitMs))
      << s.daemon.Log();
  ExpectAnswers(c, "after the interruption");
}

// A script stuck inside one long call of a C function (a pattern match of
// hours) is out of the hook's reach: the daemon keeps answering, leaves the
// script's thread, runs the next upload on a fresh one, and SIGINT ends it
// within seconds even while such a call runs.
TEST(DaemonProcess, AScriptStuckInACFunctionIsLeftAndStopsNothing) {
  Started s({"-d"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  const std::string stuck = "string.find(string.rep('a', 2000), '.-.-.-.-b')\n";
  Upload(c, "quarzel_lua.lua", stuck);
  ASSERT_TRUE(AnswerUntilLogged(s, c, "quarzel_lua.lua changed, reloading...\n", 4 * kWaitMs))
      << s.daemon.Log();
  EXPECT_TRUE(AnswerUntilLogged(s, c, "quarzel_lua.lua did not come back within", 8 * kWaitMs))
      << s.daemon.Log();
  Upload(c, "quarzel_lua.lua",
         "function OnTimer(ms) if ms == 1000 then qzl_print('fresh') end end\n");
  EXPECT_TRUE(AnswerUntilLogged(s, c, "CLua_Script::l_qzl_print: fresh\n", 6 * kWaitMs))
      << s.daemon.Log();

  // Stuck again, then stopped.
  Upload(c, "quarzel_lua.lua", "io.open('inside.txt', 'w'):close()\n" + stuck);
  ASSERT_TRUE(test_support::wait_until(
      [&] { return std::ifstream(s.dir.path() + "/inside.txt").good(); }, 4 * kWaitMs))
      << s.daemon.Log();
  const auto begin = std::chrono::steady_clock::now();
  s.daemon.Signal(SIGINT);
  EXPECT_EQ(s.daemon.WaitExit(kWaitMs), 0) << s.daemon.Log();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << s.daemon.Log();
}

// A script's first line: it notes each run in runs.txt of the work folder.
const std::string kNoteRun = "local f = io.open('runs.txt', 'a'); f:write('run\\n'); f:close()\n";

// What the scripts noted in runs.txt of the work folder dir.
std::string Runs(const TempWorkDir& dir) {
  std::ifstream in(dir.path() + "/runs.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kDiedInTheScript =
    "quarzel_lua.lua was running when the daemon ended last time; it stays stopped until it is "
    "uploaded again\n";

// A start of the daemon in dir with a script it does not run: it says why
// (line), and comes up.
void ExpectUpWithTheScriptStopped(const TempWorkDir& dir, const std::string& line) {
  std::filesystem::remove(dir.path() + "/daemon.log");
  DaemonProcess after(dir, {"-d"});
  EXPECT_TRUE(after.WaitLog(line, 2 * kWaitMs)) << after.Log();
  EXPECT_TRUE(after.WaitLog("CNetwork_Svr listening on port", 2 * kWaitMs)) << after.Log();
  EXPECT_EQ(after.WaitExit(0), -1000) << "the daemon is up";
}

// A pattern deep enough to overflow the script thread's stack is a Lua
// error the script catches: the daemon stays up, and comes up again with
// the script stored. A script the daemon died in while loading it (here it
// kills the daemon) is not run at the next start, which says why.
TEST(DaemonProcess, NoScriptCrashesTheDaemonOrEveryStartOfIt) {
  Started s({"-d"}, [&](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_lua.lua",
                  kNoteRun +
                      "function OnTimer(ms)\n"
                      "  local ok, e = pcall(string.find, string.rep('a', 1000000), "
                      "string.rep('a?', 1000000))\n"
                      "  if ms == 1000 then qzl_print(e) end\n"
                      "end\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  EXPECT_TRUE(AnswerUntilLogged(s, c, "pattern too complex", 2 * kWaitMs)) << s.daemon.Log();
  s.daemon.Signal(SIGINT);
  ASSERT_EQ(s.daemon.WaitExit(kWaitMs), 0) << s.daemon.Log();
  // Each start writes a log of its own.
  const std::string log = s.dir.path() + "/daemon.log";
  std::filesystem::remove(log);
  {
    DaemonProcess again(s.dir, {"-d"});
    ASSERT_TRUE(again.WaitLog("pattern too complex", 2 * kWaitMs)) << again.Log();
    EXPECT_EQ(Runs(s.dir), "run\nrun\n");
    again.Signal(SIGINT);
    EXPECT_EQ(again.WaitExit(kWaitMs), 0) << again.Log();
  }

  // The script waits in its load until the daemon has died: a sanitizer
  // build takes seconds to report the signal before it ends the process
  // (with its own exit code).
  s.dir.WriteFile("cfg/quarzel_lua.lua", kNoteRun + "os.execute('kill -SEGV $PPID; sleep 10')\n");
  std::filesystem::remove(log);
  {
    DaemonProcess crashing(s.dir, {"-d"});
    EXPECT_EQ(crashing.WaitExit(2 * kWaitMs), test_support::kSanitizerBuild ? 23 : -SIGSEGV)
        << crashing.Log();
  }
  ExpectUpWithTheScriptStopped(s.dir, kDiedInTheScript);
  EXPECT_EQ(Runs(s.dir), "run\nrun\nrun\n");
}

// A file of gigabytes in the base folder or the configuration folder (a
// data logger's log grown large, a disk image put there) is read no
// further than the look for passwords needs: the daemon listens at once,
// and says which file it looked at only in part.
TEST(DaemonProcess, AHugeFileInItsFoldersDoesNotHoldItsStart) {
  const char* const names[] = {"huge.dat", "cfg/huge.log"};
  const auto begin = std::chrono::steady_clock::now();
  Started s({}, [&](const TempWorkDir& dir) {
    for (const char* name : names) {
      const std::string path = dir.path() + "/" + name;
      std::ofstream(path).close();
      std::filesystem::resize_file(path, uintmax_t{5} << 30);
      chmod(path.c_str(), 0644);
    }
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  const auto took = std::chrono::steady_clock::now() - begin;
  const std::string log = s.daemon.Log();
  for (const char* name : names) {
    const std::regex line("checked for passwords in its first " + std::to_string(kSecretScanBytes) +
                          " bytes only, left as it is: [^\n]*" + name + "\n");
    EXPECT_TRUE(std::regex_search(log, line)) << name << "\n" << log;
  }
  EXPECT_LT(took, std::chrono::seconds(test_support::kSanitizerBuild ? 30 : 5)) << log;
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon(), 109);
}

// The Lua byte code of chunk, as a compiler of the library writes it.
std::string ByteCode(const std::string& chunk) {
  lua_State* L = luaL_newstate();
  std::string code;
  if (luaL_loadstring(L, chunk.c_str()) == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
          return 0;
        },
        &code);
  }
  lua_close(L);
  return code;
}

// The script is run as Lua text only: byte code uploaded as the script,
// also after a first line "#...", is not run (crafted byte code reads and
// writes the daemon's memory). A log line says so, the daemon runs on
// without the script, and comes up again with the file stored.
TEST(DaemonProcess, AScriptOfByteCodeIsNotRun) {
  const std::string code = ByteCode(kNoteRun);
  ASSERT_EQ(code.compare(0, 4, LUA_SIGNATURE), 0);
  const std::string refused =
      "quarzel_lua.lua is Lua byte code, which is not run; the script stays stopped until it is "
      "uploaded again as Lua text\n";
  Started s({"-d"});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  Upload(c, "quarzel_lua.lua", code);
  EXPECT_TRUE(AnswerUntilLogged(s, c, refused, 4 * kWaitMs)) << s.daemon.Log();
  Upload(c, "quarzel_lua.lua", "#!/usr/bin/lua\n" + code);
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        const std::string log = s.daemon.Log();
        const size_t first = log.find(refused);
        return first != std::string::npos &&
               log.find(refused, first + refused.size()) != std::string::npos;
      },
      4 * kWaitMs))
      << s.daemon.Log();
  ExpectAnswers(c, "after the byte code");
  s.daemon.Signal(SIGINT);
  ASSERT_EQ(s.daemon.WaitExit(kWaitMs), 0) << s.daemon.Log();

  ExpectUpWithTheScriptStopped(s.dir, refused);
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() + "/runs.txt"));
}

// A crash inside the script's run, however late (here in its tenth timer
// call), leaves the script stopped at the next start until it is uploaded
// again; a crash of the daemon while the script's code does not run stops
// nothing.
TEST(DaemonProcess, ACrashInTheScriptsTenthCallStopsItAtTheNextStart) {
  // ThreadSanitizer at times takes the SEGV another process sends for a
  // fault of its own and ends the process before the daemon's handler has
  // marked it ("nested bug in the same thread"); the normal and the
  // AddressSanitizer builds run this.
  if (test_support::kThreadSanitizerBuild) GTEST_SKIP() << "crash signals under ThreadSanitizer";
  // The script waits in its call until the daemon has died: a sanitizer
  // build takes seconds to report the signal before it ends the process.
  Started s({"-d"}, [&](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_lua.lua",
                  kNoteRun +
                      "calls = 0\n"
                      "function OnTimer(ms)\n"
                      "  calls = calls + 1\n"
                      "  if calls == 10 then os.execute('kill -SEGV $PPID; sleep 10') end\n"
                      "end\n");
  });
  EXPECT_EQ(s.daemon.WaitExit(4 * kWaitMs), test_support::kSanitizerBuild ? 23 : -SIGSEGV)
      << s.daemon.Log();
  EXPECT_EQ(Runs(s.dir), "run\n");
  ExpectUpWithTheScriptStopped(s.dir, kDiedInTheScript);
  EXPECT_EQ(Runs(s.dir), "run\n");
  const std::string log = s.dir.path() + "/daemon.log";

  // Uploaded again (a script whose code ends at once): it runs, and a
  // crash of the daemon outside its code does not stop it.
  s.dir.WriteFile("cfg/quarzel_lua.lua", kNoteRun);
  std::filesystem::remove(log);
  {
    DaemonProcess loaded(s.dir, {"-d"});
    ASSERT_TRUE(test_support::wait_until([&] { return Runs(s.dir) == "run\nrun\n"; }, 2 * kWaitMs))
        << loaded.Log();
    ASSERT_TRUE(loaded.WaitLog("CNetwork_Svr listening on port", 2 * kWaitMs)) << loaded.Log();
    loaded.Signal(SIGSEGV);
    EXPECT_EQ(loaded.WaitExit(2 * kWaitMs), test_support::kSanitizerBuild ? 23 : -SIGSEGV)
        << loaded.Log();
  }
  std::filesystem::remove(log);
  DaemonProcess again(s.dir, {"-d"});
  EXPECT_TRUE(
      test_support::wait_until([&] { return Runs(s.dir) == "run\nrun\nrun\n"; }, 2 * kWaitMs))
      << again.Log();
  EXPECT_EQ(again.Log().find("was running when the daemon ended last time"), std::string::npos);
}

// A kill from outside (the out-of-memory killer, a service manager's stop
// time-out, kill -9, or the abort a service manager sends) that lands while
// a call of a good script runs is no crash of the script: the next start
// runs it.
TEST(DaemonProcess, ADaemonKilledWhileTheScriptRunsRunsItAtTheNextStart) {
  for (const int sig : {SIGKILL, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    // Every second call waits in a command: the script is busy.
    Started s({"-d"}, [&](const TempWorkDir& dir) {
      dir.WriteFile("cfg/quarzel_lua.lua", kNoteRun +
                                               "function OnTimer(ms)\n"
                                               "  if ms == 1000 then\n"
                                               "    io.open('inside.txt', 'w'):close()\n"
                                               "    os.execute('sleep 5')\n"
                                               "  end\n"
                                               "end\n");
    });
    const std::string inside = s.dir.path() + "/inside.txt";
    ASSERT_TRUE(test_support::wait_until([&] { return std::ifstream(inside).good(); }, 4 * kWaitMs))
        << s.daemon.Log();
    // The marker says that the script's code runs.
    std::ifstream marker(s.dir.path() + "/cfg/.quarzel_lua.lua.loading");
    std::string stamp, session, mark;
    marker >> stamp >> session >> mark;
    EXPECT_EQ(mark, "1");
    s.daemon.Signal(sig);
    ASSERT_NE(s.daemon.WaitExit(2 * kWaitMs), -1000) << s.daemon.Log();
    EXPECT_EQ(Runs(s.dir), "run\n");

    std::filesystem::remove(s.dir.path() + "/daemon.log");
    DaemonProcess again(s.dir, {"-d"});
    EXPECT_TRUE(test_support::wait_until([&] { return Runs(s.dir) == "run\nrun\n"; }, 2 * kWaitMs))
        << again.Log();
    EXPECT_TRUE(again.WaitLog("CNetwork_Svr listening on port", 2 * kWaitMs)) << again.Log();
    EXPECT_EQ(again.Log().find("was running when the daemon ended last time"), std::string::npos)
        << again.Log();
  }
}

// Peak resident memory of a process in kB (VmHWM).
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A script that keeps strings of 128 MiB meets the script's memory limit
// (64 MiB by default): a Lua error with a log line, and the daemon goes on.
// The string doubles a mebibyte: built a byte at a time, as string.rep
// does, it costs more than the watchdog's time on a busy machine.
TEST(DaemonProcess, ScriptMemoryIsBounded) {
  Started s({}, [](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_lua.lua",
                  "kept = {}\n"
                  "function OnTimer(ms)\n"
                  "  if ms ~= 100 then return end\n"
                  "  local s = string.rep('x', 1024 * 1024)\n"
                  "  for i = 1, 7 do s = s .. s end\n"
                  "  kept[#kept + 1] = s\n"
                  "end\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  EXPECT_TRUE(
      AnswerUntilLogged(s, c, "quarzel_lua.lua: memory limit of 64 MB reached\n", 2 * kWaitMs))
      << s.daemon.Log();
  EXPECT_NE(s.daemon.Log().find("CLua_Script::Error:(ErrNum: 4) not enough memory\n"),
            std::string::npos);
  ExpectAnswers(c, "after the limit");
  const long peak_kb = PeakResidentKb(s.daemon.pid());
  // A sanitizer's own bookkeeping grows with what the script allocates.
  if (!test_support::kSanitizerBuild) {
    EXPECT_LT(peak_kb, 200 * 1024);
  }
}

// A small box: the daemon's address space is limited (ulimit -v 3 GB).
// Connections that stream keep-alives and never log on, as many as it takes
// in, cost it neither the logged-on panel nor a new one.
TEST(DaemonProcess, KeepAliveStreamsThatNeverLogOnInALimitedAddressSpace) {
  if (test_support::kSanitizerBuild)
    GTEST_SKIP() << "the sanitizers' run-times reserve far more address space";
  Started s({}, "", rlim_t{3000000} * 1024);
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient panel;
  ASSERT_TRUE(panel.Connect(s.port));
  ASSERT_EQ(panel.Logon(), 109);

  constexpr int kStreams = 63;
  constexpr int kSources = 8;  // 127.0.0.2 to 127.0.0.9
  std::atomic<bool> stop{false};
  std::vector<std::thread> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.emplace_back([&, i] {
      const std::string source = "127.0.0." + std::to_string(2 + i % kSources);
      std::vector<char> burst;
      for (int n = 0; n < 4096; ++n) {
        const std::vector<char> m = link_io::build_message(MSG_KEEP_ALIVE, 0, nullptr);
        burst.insert(burst.end(), m.begin(), m.end());
      }
      // Connects again whenever the daemon ends the connection.
      while (!stop.load()) {
        nettest::Fd fd(nettest::tcp_connect_from(s.port, source.c_str()));
        if (fd.fd < 0) continue;
        const timeval wait{0, 100000};
        setsockopt(fd.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
        while (!stop.load()) {
          const ssize_t rc = send(fd.fd, burst.data(), burst.size(), MSG_NOSIGNAL);
          if (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        }
      }
    });
  }
  // The panel is served throughout, each answer within two seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int answered = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(panel.Send(MSG_KEEP_ALIVE));
    Message m;
    ASSERT_TRUE(panel.ReceiveId(MSG_KEEP_ALIVE, m)) << s.daemon.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << answered;
    ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A panel that comes now is let in.
  TestClient late;
  ASSERT_TRUE(late.Connect(s.port));
  EXPECT_EQ(late.Logon(), 109);
  stop.store(true);
  for (std::thread& t : streams) t.join();
  EXPECT_EQ(s.daemon.WaitExit(0), -1000) << "still running";
  const std::string log = s.daemon.Log();
  EXPECT_EQ(log.find("refused: no thread"), std::string::npos);
  EXPECT_EQ(log.find("out of memory"), std::string::npos);
}

// A service stop or a reboot (SIGTERM) keeps the values the data points
// hold at that moment for the next start, not those of the last hourly save.
// A second daemon started on the configuration of one that runs cannot own
// the server port: it keeps trying, but reads no data points, starts no part,
// logic or script, and on SIGTERM leaves the value file of the first alone.
TEST(DaemonProcess, ASecondDaemonOnTheSamePortStartsNothingAndSavesNothing) {
  Started s({}, [](const TempWorkDir& dir) {
    dir.WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=5\nAddr_Write=20:1:1\n");
    dir.WriteFile("cfg/quarzel_debit_values.ini", "[Value]\nLamp=21.500000\n\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  DaemonProcess second(s.dir, {});
  ASSERT_TRUE(RefusedTwice(second, s.port)) << second.Log();
  EXPECT_NE(second.Log().find("nothing starts until this daemon has it\n"), std::string::npos)
      << second.Log();
  EXPECT_EQ(second.Log().find("read eib units"), std::string::npos) << second.Log();
  // What the first daemon saved meanwhile stays what it saved.
  const std::string saved = "[Value]\nLamp=30.000000\n\n";
  s.dir.WriteFile("cfg/quarzel_debit_values.ini", saved);
  second.Signal(SIGTERM);
  ASSERT_EQ(second.WaitExit(), 0) << second.Log();
  std::ifstream in(s.dir.cfg() + "quarzel_debit_values.ini", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), saved) << second.Log();
  // The first still answers its panels.
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  EXPECT_EQ(c.Logon(), 109);
}

TEST(DaemonProcess, SigtermKeepsTheValuesTheDataPointsHold) {
  Started s({});
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  s.dir.WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=5\nAddr_Write=1:0:1\n");
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  ASSERT_TRUE(c.Send(503));  // reload at once
  ASSERT_TRUE(s.daemon.WaitLog("quarzel_eib_units.ini changed, reloading...")) << s.daemon.Log();
  ASSERT_TRUE(s.daemon.WaitLog("size 1\n")) << s.daemon.Log();
  auto t = MakeTelegram(1, 0, 1, CMD_WRITE);
  t[3] = EIS_FLOAT2;
  t[9] = 3;
  t[10] = 0x0C;  // 21.5
  t[11] = 0x33;
  ASSERT_TRUE(c.Send(MSG_NETVAR, t.data(), 24));
  ASSERT_TRUE(c.Send(MSG_KEEP_ALIVE));
  Message m;
  ASSERT_TRUE(c.ReceiveId(MSG_KEEP_ALIVE, m));
  s.daemon.Signal(SIGTERM);
  ASSERT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
  CIniFile saved(s.dir.path() + "/cfg/quarzel_debit_values.ini");
  EXPECT_EQ(saved.GetDouble("Value", "Lamp", -1.0), 21.5);
}

// --- kept state of the logic blocks ---------------------------------------

// A configuration folder with a counter block of the given name: pulses on
// 20/1/3 counted, the total sent on 20/1/4.
void WriteCounterConfig(const TempWorkDir& dir, const std::string& folder, const std::string& name,
                        const std::string& counter_file = "") {
  std::filesystem::create_directories(dir.path() + "/" + folder);
  dir.WriteFile(folder + "quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
  dir.WriteFile(folder + "quarzel_eib_units.ini",
                "[Puls]\nEis_Typ=1\nAddr_Write=20:1:3\n"
                "[Summe]\nEis_Typ=9\nAddr_Write=20:1:4\n");
  dir.WriteFile(folder + "quarzel_logic_gui.ini",
                "[Control_0]\nUseIt=1\nTyp=10\nTypLogic=0\nActive=1\nName=" + name +
                    "\nEibUnitIn_0=Puls\nEibUnitOut_1=Summe\n");
  if (!counter_file.empty()) dir.WriteFile(folder + LOGIC_COUNTER_FILE_NAME, counter_file);
}

// The counter's total in a folder's counter file (-1 when missing).
double CounterInFile(const TempWorkDir& dir, const std::string& folder, const std::string& name) {
  CIniFile ini(dir.path() + "/" + folder + LOGIC_COUNTER_FILE_NAME);
  return ini.GetDouble("Actual", name, -1.0);
}

// Sends pulses (1, then 0) to 20/1/3.
bool SendPulses(TestClient& c, int pulses) {
  for (int i = 0; i < pulses; ++i) {
    for (uint8_t v : {1, 0}) {
      auto t = MakeTelegram(20, 1, 3, CMD_WRITE);
      t[3] = EIS_SWITCH;
      t[9] = 1;
      t[10] = v;
      if (!c.Send(MSG_NETVAR, t.data(), 24)) return false;
    }
  }
  return true;
}

// Sends pulses to 20/1/3 until the counter's total on 20/1/4 reads total.
bool PulseUntil(TestClient& c, int pulses, double total) {
  if (!SendPulses(c, pulses)) return false;
  Message m;
  for (int i = 0; i < 200 && c.Receive(m); ++i) {
    if (m.id != MSG_NETVAR) continue;
    _eib_telegram t = AsTelegram(m);
    if (t.dest[0] == 20 && t.dest[1] == 1 && t.dest[2] == 4 && t.cmd == CMD_WRITE &&
        DecodeEisValue(t.eis, t.data) == total)
      return true;
  }
  return false;
}

// Selects a configuration folder and waits until the daemon runs in it.
bool SelectConfig(TestClient& c, const std::string& folder) {
  if (!c.Send(MSG_CONFIG_SELECT, folder.c_str(), static_cast<uint32_t>(folder.size() + 1)))
    return false;
  Message m;
  if (!c.ReceiveId(MSG_CONFIG_SELECT_OK, m)) return false;
  return c.ReceiveId(MSG_CONFIG_NAME, m);
}

// Each configuration keeps its own counter totals across switches both
// ways: the blocks of the configuration left save into its folder.
TEST(DaemonProcess, CounterTotalsStayWithTheirConfiguration) {
  Started s({}, [](const TempWorkDir& dir) {
    WriteCounterConfig(dir, "cfg/", "Zaehler");
    WriteCounterConfig(dir, "cfgb/", "Zaehler", "[Actual]\nZaehler=100.000000\n");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  ASSERT_TRUE(PulseUntil(c, 3, 3)) << s.daemon.Log();

  ASSERT_TRUE(SelectConfig(c, "cfgb/")) << s.daemon.Log();
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", "Zaehler"), 3);
  EXPECT_EQ(CounterInFile(s.dir, "cfgb/", "Zaehler"), 100);
  ASSERT_TRUE(PulseUntil(c, 1, 101)) << s.daemon.Log();

  ASSERT_TRUE(SelectConfig(c, "cfg/")) << s.daemon.Log();
  EXPECT_EQ(CounterInFile(s.dir, "cfgb/", "Zaehler"), 101);
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", "Zaehler"), 3);
  ASSERT_TRUE(PulseUntil(c, 1, 4)) << s.daemon.Log();
}

// Pulses sent right before a switch on the same connection are counted in
// the configuration they arrived under, none lost and none in the other.
TEST(DaemonProcess, PulsesRightBeforeASwitchCountInTheirConfiguration) {
  Started s({}, [](const TempWorkDir& dir) {
    WriteCounterConfig(dir, "cfg/", "Zaehler");
    WriteCounterConfig(dir, "cfgb/", "Zaehler");
  });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  constexpr int kSwitches = 10;
  constexpr int kPulses = 5;
  const std::string folders[2] = {"cfg/", "cfgb/"};
  for (int i = 0; i < kSwitches; ++i) {
    ASSERT_TRUE(SendPulses(c, kPulses));
    ASSERT_TRUE(SelectConfig(c, folders[(i + 1) % 2])) << s.daemon.Log();
  }
  s.daemon.Signal(SIGTERM);
  ASSERT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
  const double each = kSwitches / 2 * kPulses;
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", "Zaehler"), each);
  EXPECT_EQ(CounterInFile(s.dir, "cfgb/", "Zaehler"), each);
}

// A block name that the ini line format cannot hold as it is keeps its
// total across a logic reload and a daemon stop.
TEST(DaemonProcess, CounterWithBracketsAndEqualsInItsNameKeepsItsTotal) {
  const std::string name = "[EG] Strom=L1";
  Started s({"-d"}, [&](const TempWorkDir& dir) { WriteCounterConfig(dir, "cfg/", name); });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  ASSERT_TRUE(PulseUntil(c, 2, 2)) << s.daemon.Log();

  // Reload: the same logic file uploaded again.
  std::ifstream in(s.dir.cfg() + "quarzel_logic_gui.ini");
  std::stringstream logic;
  logic << in.rdbuf();
  Upload(c, "quarzel_logic_gui.ini", logic.str());
  ASSERT_TRUE(s.daemon.WaitLog("quarzel_logic_gui.ini changed, reloading...\n", 2 * kWaitMs))
      << s.daemon.Log();
  // The main loop answers the version once the reload is done.
  Message m;
  ASSERT_TRUE(c.Send(MSG_VERSION_GET));
  ASSERT_TRUE(c.ReceiveId(MSG_VERSION, m));
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", name), 2);
  ASSERT_TRUE(PulseUntil(c, 1, 3)) << s.daemon.Log();

  s.daemon.Signal(SIGINT);
  ASSERT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", name), 3);
  std::ifstream file(s.dir.cfg() + LOGIC_COUNTER_FILE_NAME);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().find("\n[EG]"), std::string::npos) << text.str();
}

// A service stop or a reboot sends SIGTERM: the daemon ends in order and
// keeps what it writes at the stop (here a counter's total), also without -d.
TEST(DaemonProcess, SigtermEndsTheDaemonInOrderAndKeepsTheCounters) {
  const std::string name = "Strom";
  Started s({}, [&](const TempWorkDir& dir) { WriteCounterConfig(dir, "cfg/", name); });
  ASSERT_TRUE(s.Ready()) << s.daemon.Log();
  TestClient c;
  ASSERT_TRUE(c.Connect(s.port));
  ASSERT_EQ(c.Logon(), 109);
  ASSERT_TRUE(PulseUntil(c, 2, 2)) << s.daemon.Log();
  s.daemon.Signal(SIGTERM);
  ASSERT_EQ(s.daemon.WaitExit(), 0) << s.daemon.Log();
  EXPECT_EQ(CounterInFile(s.dir, "cfg/", name), 2);
}

}  // namespace
