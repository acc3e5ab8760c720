// End-to-end figures of the real daemon on loopback, with knxd beside it as
// the reference where knxd offers the same path:
//  - idle CPU share, wake-ups per second, threads and resident memory of the
//    daemon with the shipped configuration (config_default/), with a logic
//    of 500 blocks in its place, and of knxd; resident memory of that daemon
//    with 2,000 data points and 10 panels logged on, and of knxd with 10
//    clients;
//  - one panel -> 10 panels: telegrams per second of a burst of 1,500
//    against knxd client -> 10 clients, in repetitions that alternate which
//    goes first, each with its ratio, then their median; whether a burst of
//    10,000 arrives whole and in order;
//  - latency of one telegram from one panel to another, p50 and p99 (from
//    the send until the receiving end's reader has it); knxd client ->
//    client the same way;
//  - with a bus link, in repetitions that alternate which side goes first,
//    each printing its ratios to knxd of the same repetition, then their
//    medians: telegrams per second from the bus to 10 panels, against knxd
//    client -> 10 clients, with two bus sources: the bench's own tunnelling
//    gateway (tests/test_support/tunnel_gateway.h), which sends as fast as
//    the tunnel allows (one unacknowledged request at a time) and confirms
//    each of the daemon's requests as a real interface does, and so
//    measures the daemon; and a knxd tunnel server forwarding what a knxd
//    client writes, whose own forwarding paces the stream. The like-for-like
//    latency pair: our hop alone (a panel write until it leaves the daemon's
//    tunnel, the bench's gateway receives it) against knxd's (knxd client ->
//    knxd -> client), p50 and p99 per repetition, their ratios and the
//    medians of all; beside it, a panel write through knxd's tunnel until a
//    knxd client (the group monitor) sees it; and whether a burst of 1,500
//    writes from one panel reaches the knxd client whole and in order.
// Everything runs in a network namespace of its own where the machine
// allows it (knxd's tunnel server joins a multicast group, which must not
// reach any network); otherwise the knxd tunnel figures are skipped.
// Usage: link_e2e [--daemon PATH] [--config DIR] [--knxd PATH] [--idle-seconds S]
//                 [--repetitions N] [--hop-only] [--no-trace]
// --hop-only: the like-for-like latency pair alone (our hop against knxd's);
// --no-trace: the daemons run with the telegram trace off.
// Every receiving end counts only telegrams to the address of its stream.
// The streams are numbered writes to data points of a 4-byte counter that
// the bench adds to the shipped data points, written as a panel writes to
// such a point. Not a test: the figures are printed, nothing is judged; but
// a stream that does not arrive whole gives no figure of speed or ratio: the
// bench says so and ends with exit status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_process.h"
#include "eib_telegram.h"
#include "eis_codec.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "network_client.h"
#include "test_support/tunnel_gateway.h"

namespace {

FILE* g_out = stdout;
// --no-trace: every daemon runs with its telegram trace off.
bool g_no_trace = false;
constexpr int kReceivers = 10;
constexpr int kBurst = 1500;
constexpr int kBigBurst = 10000;
// Enough that a p99 rests on ten samples, not on the few slowest wake-ups of
// a repetition.
constexpr int kLatencySamples = 1000;
constexpr int kWaitMs = 10000;
constexpr uint32_t kPasswordSize = 64;

// What a receiving end saw of a numbered stream.
struct Tally {
  std::atomic<int> count{0};
  std::atomic<int> last{-1};
  std::atomic<bool> in_order{true};
  std::atomic<double> last_time{0.0};
  void Seen(int seq) {
    if (seq <= last.load()) in_order.store(false);
    last.store(seq);
    last_time.store(bench::Now());
    count.fetch_add(1);
  }
  void Reset() {
    count.store(0);
    last.store(-1);
    in_order.store(true);
  }
};

// One end of a link (a panel of the daemon or a client of knxd).
class End {
 public:
  virtual ~End() = default;
  virtual bool Ready() = 0;
  virtual void Send(int seq) = 0;
  // Telegrams this end has received so far, and when it received the last
  // (bench::Now(), taken by the thread that read it).
  virtual int Received() { return tally.count.load(); }
  virtual double ReceivedAt() { return tally.last_time.load(); }
  Tally tally;
};

// A stream that arrived short (or out of order) gives no figure; the bench
// ends with exit status 1.
bool g_failed = false;

// Whether a stream arrived whole and in order; else an error line.
bool Whole(const char* who, int burst, int arrived, bool in_order) {
  if (arrived == burst && in_order) return true;
  fprintf(g_out, "ERROR %s: %d of %d telegrams arrived%s; no figure is given for it\n", who,
          arrived, burst, in_order ? "" : ", out of order");
  fprintf(stderr, "link_e2e: %s: %d of %d telegrams arrived%s\n", who, arrived, burst,
          in_order ? "" : ", out of order");
  g_failed = true;
  return false;
}

// ------------------------------------------------------------- the daemon

// The group address a stream of numbered telegrams goes to, and the EIS
// type of its data point: each telegram carries its number as a panel
// writes a value of that type (EIS_NONE: a receiver takes any telegram to
// the address).
struct Group {
  uint8_t main;
  uint8_t middle;
  uint8_t sub;
  uint8_t eis;
};
// The type of the streams' data points: a 4-byte counter carries every
// number of a burst.
constexpr uint8_t kStreamEis = EIS_COUNTER32;
// Panels see each other's writes to internal addresses (main group above
// 15); writes to bus addresses go to the bus parts only.
constexpr Group kInternalGroup = {20, 9, 1, kStreamEis};
// The bus address of the knxd clients' stream.
constexpr Group kBusGroup = {5, 1, 1, kStreamEis};
// The streams' data points, added to the shipped ones.
std::string StreamUnits() {
  std::string text;
  for (const Group& g : {kInternalGroup, kBusGroup}) {
    text += "\n[Bench stream " + std::to_string(g.main) + "]\nEis_Typ=" + std::to_string(g.eis) +
            "\nSceneSelection=1\nRead=0\nAddr_Write=" + std::to_string(g.main) + ":" +
            std::to_string(g.middle) + ":" + std::to_string(g.sub) + "\n";
  }
  return text;
}

// The data bytes of number seq as the streams carry it, and the number
// data bytes carry.
void StreamData(int seq, uint8_t data[EIS_DATA_SIZE]) { EncodeEisValue(seq, kStreamEis, data); }
int StreamNumber(const uint8_t* bytes) {
  uint8_t data[EIS_DATA_SIZE] = {};
  memcpy(data, bytes, 4);
  return static_cast<int>(DecodeEisValue(kStreamEis, data));
}

class PanelEnd : public End {
 public:
  PanelEnd(int port, Group group) : m_group(group) {
    NetworkClientHandlers h;
    h.network_client_connected = [this](int) {
      const char password[kPasswordSize] = {};
      m_client.send_msg(MSG_PASSWORD, sizeof(password), password);
    };
    h.network_client_received = [this](int id, uint32_t size, const char* payload) {
      if (id == MSG_PASSWORD_OK) m_ready.store(true);
      if (id != MSG_NETVAR || size != sizeof(_eib_telegram)) return;
      _eib_telegram t;
      memcpy(&t, payload, sizeof(t));
      if (t.dest[0] == m_group.main) in_main_group.fetch_add(1);
      if (t.dest[0] != m_group.main || t.dest[1] != m_group.middle || t.dest[2] != m_group.sub ||
          (m_group.eis != EIS_NONE && t.len != GetEisLength(m_group.eis)))
        return;
      tally.Seen(m_group.eis != EIS_NONE ? static_cast<int>(DecodeEisValue(m_group.eis, t.data))
                                         : 0);
    };
    m_client.set_handlers(h);
    m_client.set_reconnect_interval_ms(50);
    m_client.set_server("127.0.0.1", port);
    m_client.start();
  }
  ~PanelEnd() override { m_client.close(); }
  bool Ready() override { return m_ready.load(); }
  void SendTelegram(const _eib_telegram& t) { m_client.send_msg(MSG_NETVAR, sizeof(t), &t); }
  // Telegrams to any address of the stream's main group.
  std::atomic<int> in_main_group{0};
  // A write of seq as a panel writes it to the stream's data point.
  void Send(int seq) override {
    const uint8_t group[3] = {m_group.main, m_group.middle, m_group.sub};
    const uint8_t source[3] = {1, 1, 1};
    _eib_telegram t;
    t.init(CMD_WRITE, group, source, m_group.eis, seq);
    t.from = FROM_QZL;
    m_client.send_msg(MSG_NETVAR, sizeof(t), &t);
  }

 private:
  const Group m_group;
  CNetwork_Client m_client;
  std::atomic<bool> m_ready{false};
};

// --------------------------------------------------------------- knxd

constexpr uint16_t kEibOpenGroupcon = 0x0026;
constexpr uint16_t kEibGroupPacket = 0x0027;

// The group address as two bytes on the wire (main 5 bits, middle 3, sub 8).
uint16_t GroupWord(const Group& g) {
  return static_cast<uint16_t>(g.main << 11 | (g.middle & 0x07) << 8 | g.sub);
}

// A client of knxd's TCP protocol: 2 bytes length, 2 bytes type, data. It
// writes to kBusGroup and counts the group writes to kBusGroup it receives.
class KnxdEnd : public End {
 public:
  explicit KnxdEnd(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
    link_io::set_no_delay(m_fd);
    const uint8_t open_req[] = {0, 5, 0, kEibOpenGroupcon, 0, 0, 0};
    Write(open_req, sizeof(open_req));
    m_reader = std::thread([this] { Read(); });
  }
  ~KnxdEnd() override {
    shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable()) m_reader.join();
    close(m_fd);
  }
  bool Ready() override { return m_ready.load(); }
  void Send(int seq) override {
    // Group write to kBusGroup with the four data bytes after the APCI.
    const uint16_t group = GroupWord(kBusGroup);
    uint8_t p[] = {0,
                   10,
                   0,
                   kEibGroupPacket,
                   static_cast<uint8_t>(group >> 8),
                   static_cast<uint8_t>(group & 0xFF),
                   0x00,
                   0x80,
                   0,
                   0,
                   0,
                   0};
    uint8_t data[EIS_DATA_SIZE] = {};
    StreamData(seq, data);
    memcpy(p + 8, data, 4);
    Write(p, sizeof(p));
  }

 private:
  void Write(const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> lock(m_write);
    while (n > 0) {
      const ssize_t w = write(m_fd, p, n);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  bool ReadFull(uint8_t* p, size_t n) { return bench::ReadFull(m_fd, p, n); }
  void Read() {
    for (;;) {
      uint8_t head[2];
      if (!ReadFull(head, 2)) return;
      const size_t len = static_cast<size_t>(head[0] << 8 | head[1]);
      std::vector<uint8_t> body(len);
      if (len > 0 && !ReadFull(body.data(), len)) return;
      if (len < 2) continue;
      const uint16_t type = static_cast<uint16_t>(body[0] << 8 | body[1]);
      if (type == kEibOpenGroupcon) m_ready.store(true);
      // type, source (2), destination (2), APCI (2), data: a write to
      // the stream's address only.
      if (type == kEibGroupPacket && len >= 12 &&
          static_cast<uint16_t>(body[4] << 8 | body[5]) == GroupWord(kBusGroup) &&
          (body[7] & 0xC0) == 0x80) {
        tally.Seen(StreamNumber(body.data() + 8));
      }
    }
  }
  int m_fd = -1;
  std::mutex m_write;
  std::thread m_reader;
  std::atomic<bool> m_ready{false};
};

// ------------------------------------------------ the bench's own gateway

// The bus end of a tunnel to the daemon: what it sends reaches the daemon
// as bus telegrams to kBusGroup, one unacknowledged request at a time. It
// receives what the daemon sends on the bus (its tunnelling requests) and
// counts the group writes to kBusGroup among them, on the gateway's thread
// as they arrive. One GatewayEnd of a gateway at a time.
class GatewayEnd : public End {
 public:
  explicit GatewayEnd(test_support::TunnelGateway& gateway) : m_gateway(gateway) {
    m_gateway.set_request_observer([this](const std::vector<uint8_t>& frame) { Seen(frame); });
  }
  ~GatewayEnd() override { m_gateway.set_request_observer(nullptr); }
  bool Ready() override { return m_gateway.connected(); }
  void Send(int seq) override {
    uint8_t d[EIS_DATA_SIZE] = {};
    StreamData(seq, d);
    m_gateway.queue_to_client(test_support::knx_group_indication(
        kBusGroup.main, kBusGroup.middle, kBusGroup.sub, {0x80, d[0], d[1], d[2], d[3]}));
  }

 private:
  void Seen(const std::vector<uint8_t>& frame) {
    // Header (6), connection header (4), then the cEMI frame: message
    // code, additional info (length and bytes), control 1 and 2, source,
    // destination, length, TPCI, APCI and data.
    if (frame.size() < 12) return;
    const size_t at = 12 + frame[11];  // control 1
    if (frame.size() < at + 9 + sizeof(int) || frame[10] != CEMI_L_DATA_REQ) return;
    const uint16_t dest = static_cast<uint16_t>(frame[at + 4] << 8 | frame[at + 5]);
    if (dest != GroupWord(kBusGroup) || (frame[at + 6] & 0x80) != 0 ||
        frame[at + 6] != GetEisLength(kBusGroup.eis) || (frame[at + 8] & 0xC0) != 0x80)
      return;
    tally.Seen(StreamNumber(&frame[at + 9]));
  }
  test_support::TunnelGateway& m_gateway;
};

// ---------------------------------------------------------- measurements

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const double end = bench::Now() + timeout_ms / 1000.0;
  while (bench::Now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return done();
}

using MakeEnd = std::function<std::unique_ptr<End>()>;

struct Fanout {
  double per_s = 0.0;
  int arrived_min = 0;
  bool in_order = true;
};

// One sender, ten receivers; the burst is sent as fast as the link takes
// it; waits until the stream stops growing.
Fanout RunFanout(const MakeEnd& make_sender, const MakeEnd& make_receiver, int burst,
                 int receiver_count = kReceivers) {
  std::unique_ptr<End> sender = make_sender();
  std::vector<std::unique_ptr<End>> receivers;
  for (int i = 0; i < receiver_count; ++i) receivers.push_back(make_receiver());
  Fanout f;
  if (!WaitUntil(
          [&] {
            if (!sender->Ready()) return false;
            for (auto& r : receivers)
              if (!r->Ready()) return false;
            return true;
          },
          kWaitMs)) {
    fprintf(g_out, "  (ends not ready)\n");
    return f;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto& r : receivers) r->tally.Reset();
  const double t0 = bench::Now();
  for (int i = 0; i < burst; ++i) sender->Send(i);
  auto total = [&] {
    int n = 0;
    for (auto& r : receivers) n += r->tally.count.load();
    return n;
  };
  // Done when all arrived, or nothing more came for a second.
  int seen = -1;
  double still_since = bench::Now();
  while (total() < burst * receiver_count) {
    const int now = total();
    if (now != seen) {
      seen = now;
      still_since = bench::Now();
    } else if (bench::Now() - still_since > 1.0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double last = t0;
  f.arrived_min = burst;
  for (auto& r : receivers) {
    last = std::max(last, r->tally.last_time.load());
    f.arrived_min = std::min(f.arrived_min, r->tally.count.load());
    f.in_order = f.in_order && r->tally.in_order.load();
  }
  f.per_s = last > t0 ? f.arrived_min / (last - t0) : 0.0;
  return f;
}

Fanout RunFanout(const MakeEnd& make, int burst) { return RunFanout(make, make, burst); }

struct Latency {
  double p50_ms = 0.0;
  double p99_ms = 0.0;
  int samples = 0;
};

// a sends, b receives.
Latency RunLatency(const MakeEnd& make_a, const MakeEnd& make_b) {
  std::unique_ptr<End> a = make_a();
  std::unique_ptr<End> b = make_b();
  Latency l;
  if (!WaitUntil([&] { return a->Ready() && b->Ready(); }, kWaitMs)) return l;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> ms;
  for (int i = 0; i < kLatencySamples; ++i) {
    const int before = b->Received();
    const double t0 = bench::Now();
    a->Send(i);
    if (!WaitUntil([&] { return b->Received() > before; }, 2000)) break;
    // Until the receiving end had it, not until this loop looked.
    ms.push_back((b->ReceivedAt() - t0) * 1000.0);
    // Not in step with any tick of the peer.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 337) % 9000));
  }
  l.samples = static_cast<int>(ms.size());
  l.p50_ms = bench::Percentile(ms, 50);
  l.p99_ms = bench::Percentile(ms, 99);
  return l;
}

Latency RunLatency(const MakeEnd& make) { return RunLatency(make, make); }

void PrintIdle(const char* who, const bench::IdleFigures& f) {
  fprintf(g_out, "%-28s idle CPU %6.2f %% of a core, %7.1f wake-ups/s, %2d threads, RSS %6ld kB\n",
          who, f.cpu_percent, f.wakeups_per_s, f.threads, f.rss_kb);
}

void PrintFanout(const char* who, int burst, const Fanout& f) {
  fprintf(g_out, "%-28s 1 -> %d, burst %5d: %8.0f telegrams/s, arrived %5d of %5d per panel, %s\n",
          who, kReceivers, burst, f.per_s, f.arrived_min, burst,
          f.in_order ? "in order" : "OUT OF ORDER");
}

void PrintLatency(const char* who, const Latency& l) {
  fprintf(g_out, "%-28s one telegram end to end: p50 %.3f ms, p99 %.3f ms (%d samples)\n", who,
          l.p50_ms, l.p99_ms, l.samples);
}

// The data points of LogicFile's input and outputs: switches on internal
// addresses (main group kChainMain), which panels see.
constexpr uint8_t kChainMain = 21;
std::string ChainUnits(int blocks) {
  std::string text;
  for (int i = 0; i <= 1 + blocks / 10; ++i) {
    text += "[Chain " + std::to_string(i) +
            "]\nEis_Typ=1\nSceneSelection=1\nRead=0\nAddr_Write=" + std::to_string(kChainMain) +
            ":0:" + std::to_string(i) + "\n";
    for (int l = 0; l < 4; ++l) text += "Addr_Listen_" + std::to_string(l) + "=0:0:0\n";
  }
  return text;
}

// A logic file of n blocks, the sheet of logic_step_bench: gates,
// comparators, arithmetic and roller shutters, each reading the wire of the
// one before (block 0 the data point "Chain 0", the block after a blind the
// wire the blind reads) and a constant chosen so that the block passes a
// 0/1 change on (OR with #0, AND, equal-to and minimum with #1, times #1,
// absolute value); every tenth block also drives the data point
// "Chain <1 + i/10>" (ChainUnits).
std::string LogicFile(int n) {
  static const int kTypes[] = {1, 0, 30, 6, 16, 73, 22};  // OR AND CMP_0 MATH MIN_MAX ABS ROLLO
  constexpr int kOr = 1, kMath = 6, kRollo = 22;
  std::string text = "[Global]\nLogic_Pages=1\n\n[Page_0]\nPageName=Bench\n\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    const int type = kTypes[i % 7];
    const int from = i > 1 && kTypes[(i - 1) % 7] == kRollo ? i - 2 : i - 1;
    text += "[Control_" + id + "]\nUseIt=1\nTyp=" + std::to_string(type) +
            "\nActive=1\nValueOutOn=1.000000\nUseValueOutOn=1\nUseValueOutOff=1\n" +
            (type == kMath ? "TypLogic=2\n" : "") +
            (i > 0 ? "EibUnitIn_0=_@ac_" + std::to_string(from) + "\n" : "EibUnitIn_0=Chain 0\n") +
            "EibUnitIn_1=" + (type == kOr ? "#0" : "#1") + "\nEibUnitOut_0=_@ac_" + id + "\n" +
            (i % 10 == 0 ? "EibUnitOut_1=Chain " + std::to_string(1 + i / 10) + "\n" : "") +
            "Param_0=60.000000\n\n";
  }
  return text;
}

// The daemon's CPU per change of the logic's input that travels the sheet
// of LogicFile: a panel toggles "Chain 0" once per logic step for
// a few seconds; its idle share (idle_percent) is taken off. Beside it, the
// telegrams of the blocks' data points per change, as a panel sees them
// (logic_step_bench's data_point_telegrams_per_step).
void PrintLogicChain(pid_t daemon, int port, double idle_percent, int blocks) {
  constexpr int kChanges = 200;
  PanelEnd writer(port, {kChainMain, 0, 0, EIS_NONE});
  PanelEnd watcher(port, {kChainMain, 0, 0, EIS_NONE});
  if (!WaitUntil([&] { return writer.Ready() && watcher.Ready(); }, kWaitMs)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int seen_before = watcher.in_main_group.load();
  const bench::ProcSample before = bench::SampleProcess(daemon);
  const double t0 = bench::Now();
  const uint8_t group[3] = {kChainMain, 0, 0};
  const uint8_t src[3] = {1, 1, 1};
  for (int i = 0; i < kChanges; ++i) {
    _eib_telegram t;
    t.init(CMD_WRITE, group, src, 1, (i + 1) % 2);
    writer.SendTelegram(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // two logic steps
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double elapsed = bench::Now() - t0;
  const bench::ProcSample after = bench::SampleProcess(daemon);
  const double cpu = after.cpu_seconds - before.cpu_seconds - idle_percent / 100.0 * elapsed;
  // The writes to the input come back to the watcher as well.
  const int outputs = watcher.in_main_group.load() - seen_before - kChanges;
  fprintf(g_out,
          "%-28s %d blocks: %7.1f us CPU per change of the input (idle share taken off), "
          "%.1f data-point telegrams per change\n",
          "logic chain in the daemon", blocks, cpu / kChanges * 1e6,
          static_cast<double>(outputs) / kChanges);
}

// A data-point table of n switches, each writing an address of its own.
std::string UnitsFile(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "[Bench " + std::to_string(i) +
            "]\nEis_Typ=1\nSceneSelection=1\nRead=0\nAddr_Write=" + std::to_string(10 + i / 256) +
            ":0:" + std::to_string(i % 256) + "\n";
    for (int l = 0; l < 4; ++l) text += "Addr_Listen_" + std::to_string(l) + "=0:0:0\n";
  }
  return text;
}

// n ends from make that are all ready (empty when one is not in time).
std::vector<std::unique_ptr<End>> ReadyEnds(const std::function<std::unique_ptr<End>()>& make,
                                            int n) {
  std::vector<std::unique_ptr<End>> ends;
  for (int i = 0; i < n; ++i) ends.push_back(make());
  for (auto& end : ends)
    if (!WaitUntil([&] { return end->Ready(); }, kWaitMs)) return {};
  return ends;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], name) == 0) return true;
  return false;
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

// The daemon in the working folder work with a copy of config on a port of
// ours; extra: files (name, text) that replace those of the copy.
bool StartDaemon(bench::ChildProcess& daemon, const std::string& daemon_path,
                 const std::string& config, const std::string& work, int port,
                 const std::vector<std::pair<std::string, std::string>>& extra) {
  bench::CopyFolder(config, work + "/config_default");
  const std::string network =
      "[Network]\nServerPort=" + std::to_string(port) +
      "\nBroadcastIpAdress=127.255.255.255\nPortBroadcast=" + std::to_string(bench::FreeUdpPort()) +
      "\nBroadcastSend=0\n";
  bench::WriteText(work + "/quarzel.ini", "[Global]\nPathConfig=config_default/\n\n" + network);
  bench::WriteText(work + "/config_default/quarzel_network.ini", network);
  if (g_no_trace) {
    bench::WriteText(work + "/config_default/quarzel_daemon.ini",
                     "[Logging]\nLogNetworkIn=0\nLogNetworkOut=0\n");
  }
  for (const auto& file : extra)
    bench::WriteText(work + "/config_default/" + file.first, file.second);
  bench::AppendText(work + "/config_default/quarzel_eib_units.ini", StreamUnits());
  if (!daemon.Start({daemon_path}, work, work + "/daemon.out") ||
      !daemon.WaitOutput("CNetwork_Svr listening on port", kWaitMs)) {
    fprintf(g_out, "quarzel_daemon did not start (%s); see %s/daemon.out\n", daemon_path.c_str(),
            work.c_str());
    return false;
  }
  return true;
}

// knxd with a dummy bus and its clients on TCP port client_port; with a
// tunnel_port, also its tunnel server (tunnelling only) on that UDP port.
// True once a client's group connection is accepted.
bool StartKnxd(bench::ChildProcess& knxd, const std::string& knxd_path, const std::string& work,
               const std::string& name, int client_port, int tunnel_port) {
  if (access(knxd_path.c_str(), X_OK) != 0) return false;
  std::string ini =
      "[main]\naddr = 0.0.1\nclient-addrs = 0.0.2:40\nconnections = " +
      std::string(tunnel_port != 0 ? "server," : "") +
      "clients,bus\n\n[clients]\nserver = knxd_tcp\nport = " + std::to_string(client_port) +
      "\n\n[bus]\ndriver = dummy\n";
  if (tunnel_port != 0) {
    ini += "\n[server]\nserver = ets_router\ntunnel = tunnel\ninterface = lo\nport = " +
           std::to_string(tunnel_port) + "\n";
  }
  const std::string ini_path = work + "/" + name + ".ini";
  if (!bench::WriteText(ini_path, ini) ||
      !knxd.Start({knxd_path, ini_path}, work, work + "/" + name + ".out"))
    return false;
  return WaitUntil(
      [&] {
        KnxdEnd probe(client_port);
        return WaitUntil([&] { return probe.Ready(); }, 200);
      },
      kWaitMs);
}

// The quarzel_eibd.ini of a daemon with one KNXnet/IP tunnel to a gateway
// on 127.0.0.1:tunnel_port.
std::string TunnelSettings(int tunnel_port) {
  return "[Global]\nUseEibd=1\nUartMode=2\nIPAddrLocal=127.0.0.1\nUseLoopBackTest=0\n"
         "TestLinkedAddress=0\n\n[Serial]\nKnxNetIp_Remote_Ip_1=127.0.0.1\nKnxNetIp_Port_1=" +
         std::to_string(tunnel_port) + "\nKnxNetIp_Use_It_1=1\n\n[EIBAddr]\nSceneAddress=Szene\n";
}

// The daemon with a tunnel to the gateway on tunnel_port; true once a write
// of the bus end reaches a panel.
bool StartBusDaemon(bench::ChildProcess& daemon, const std::string& daemon_path,
                    const std::string& config, const std::string& work, int port, int tunnel_port,
                    const MakeEnd& bus) {
  if (!StartDaemon(daemon, daemon_path, config, work, port,
                   {{"quarzel_eibd.ini", TunnelSettings(tunnel_port)}}))
    return false;
  std::unique_ptr<End> writer = bus();
  PanelEnd reader(port, kBusGroup);
  int seq = 0;
  if (!WaitUntil(
          [&] {
            if (writer->Ready() && reader.Ready()) writer->Send(seq++);
            return WaitUntil([&] { return reader.tally.count.load() > 0; }, 200);
          },
          3 * kWaitMs)) {
    fprintf(g_out, "bus figures: skipped (the daemon's tunnel did not come up; see %s)\n",
            work.c_str());
    return false;
  }
  // What is still on its way arrives before the figures start.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return true;
}

MakeEnd BusPanel(int port) {
  return [port] { return std::make_unique<PanelEnd>(port, kBusGroup); };
}

// The bus figures of one repetition: bus -> 10 panels with the bench's own
// gateway and with knxd's tunnel server as the bus, the latency of a panel
// write until it leaves the daemon (at the gateway, and at a knxd client
// behind knxd's tunnel), and the same paths between knxd's own clients on a
// knxd of its own, measured back to back in the same repetition.
struct BusRound {
  Fanout gateway_fanout, tunnel_fanout, knxd_fanout;
  Latency gateway_latency, tunnel_latency, knxd_latency;
  Fanout write_burst;  // 1,500 writes of one panel at a knxd client
};

double Median(std::vector<double> values) { return bench::Percentile(values, 50); }

// The running programs of the bus figures, started once.
struct BusRig {
  test_support::TunnelGateway gateway{7};
  bench::ChildProcess gateway_daemon, tunnel_daemon, knxd_tunnel, knxd_plain;
  int gateway_port = 0, tunnel_port = 0, knxd_tunnel_clients = 0, knxd_plain_clients = 0;
  bool have_gateway = false, have_tunnel = false, have_knxd = false;
  bool hop_only = false;  // the like-for-like latency pair only
  std::string work, gateway_work, tunnel_work;

  MakeEnd gateway_bus() {
    return [this] { return std::make_unique<GatewayEnd>(gateway); };
  }
  MakeEnd tunnel_bus() {
    const int port = knxd_tunnel_clients;
    return [port] { return std::make_unique<KnxdEnd>(port); };
  }
  MakeEnd knxd_client() {
    const int port = knxd_plain_clients;
    return [port] { return std::make_unique<KnxdEnd>(port); };
  }

  void Start(const std::string& daemon_path, const std::string& config,
             const std::string& knxd_path, bool private_net) {
    work = bench::MakeTempDir("quarzel_bench_bus_");
    gateway_work = bench::MakeTempDir("quarzel_bench_gateway_");
    tunnel_work = bench::MakeTempDir("quarzel_bench_tunnel_");
    gateway_port = bench::FreeTcpPort();
    have_gateway = StartBusDaemon(gateway_daemon, daemon_path, config, gateway_work, gateway_port,
                                  gateway.port(), gateway_bus());
    knxd_plain_clients = bench::FreeTcpPort();
    have_knxd = StartKnxd(knxd_plain, knxd_path, work, "knxd", knxd_plain_clients, 0);
    if (!have_knxd) fprintf(g_out, "knxd: skipped (not installed or did not start)\n");
    if (hop_only) return;
    if (!private_net || !have_knxd) {
      fprintf(g_out, "bus (knxd tunnel): skipped (%s)\n",
              !have_knxd ? "no knxd"
                         : "knxd's tunnel server joins a multicast group, which needs a network "
                           "namespace of its own");
      return;
    }
    knxd_tunnel_clients = bench::FreeTcpPort();
    const int knxd_udp = bench::FreeUdpPort();
    if (!StartKnxd(knxd_tunnel, knxd_path, work, "knxd_tunnel", knxd_tunnel_clients, knxd_udp)) {
      fprintf(g_out, "bus (knxd tunnel): skipped (knxd's tunnel server did not start; see %s)\n",
              work.c_str());
      return;
    }
    tunnel_port = bench::FreeTcpPort();
    have_tunnel = StartBusDaemon(tunnel_daemon, daemon_path, config, tunnel_work, tunnel_port,
                                 knxd_udp, tunnel_bus());
  }

  BusRound Round(bool knxd_first) {
    BusRound r;
    auto ours = [&] {
      if (have_gateway) {
        if (!hop_only) r.gateway_fanout = RunFanout(gateway_bus(), BusPanel(gateway_port), kBurst);
        r.gateway_latency = RunLatency(BusPanel(gateway_port), gateway_bus());
      }
      if (have_tunnel) {
        r.tunnel_fanout = RunFanout(tunnel_bus(), BusPanel(tunnel_port), kBurst);
        r.tunnel_latency = RunLatency(BusPanel(tunnel_port), tunnel_bus());
        r.write_burst = RunFanout(BusPanel(tunnel_port), tunnel_bus(), kBurst, 1);
      }
    };
    auto theirs = [&] {
      if (!have_knxd) return;
      if (!hop_only) r.knxd_fanout = RunFanout(knxd_client(), kBurst);
      r.knxd_latency = RunLatency(knxd_client());
    };
    if (knxd_first) {
      theirs();
      ours();
    } else {
      ours();
      theirs();
    }
    return r;
  }

  ~BusRig() {
    gateway_daemon.Stop();
    tunnel_daemon.Stop();
    knxd_tunnel.Stop();
    knxd_plain.Stop();
    for (const std::string& dir : {work, gateway_work, tunnel_work})
      if (!dir.empty()) bench::RemoveTree(dir);
  }
};

double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

// Figures of the repetitions, printed with their median at the end.
struct Series {
  explicit Series(const char* n) : name(n) {}
  const char* name;
  std::vector<double> values;
  void Add(double v) {
    if (v > 0) values.push_back(v);
  }
  void PrintMedian(const char* unit) const {
    if (values.empty()) return;
    fprintf(g_out, "median %-40s %8.3f%s (of %zu)\n", name, Median(values), unit, values.size());
  }
};

// The p50 and p99 ratios of a latency to knxd's of the same repetition.
struct LatencyRatio {
  explicit LatencyRatio(const char* name) : label(name), p50("ratio p50"), p99("ratio p99") {}
  const char* label;
  Series p50, p99;
  void Add(const Latency& ours, const Latency& theirs) {
    if (ours.samples == 0 || theirs.samples == 0) return;
    const double r50 = Ratio(ours.p50_ms, theirs.p50_ms);
    const double r99 = Ratio(ours.p99_ms, theirs.p99_ms);
    p50.Add(r50);
    p99.Add(r99);
    fprintf(g_out, "ratio %-24s p50 %.2f, p99 %.2f\n", label, r50, r99);
  }
  void PrintMedians() const {
    if (p50.values.empty()) return;
    fprintf(g_out, "median ratio %-24s p50 %.2f, p99 %.2f (of %zu)\n", label, Median(p50.values),
            Median(p99.values), p50.values.size());
  }
};

// The bus figures in repetitions that alternate which side goes first,
// each with its ratios to knxd of the same repetition, then their medians.
// The like-for-like latency pair is our hop alone (panel -> daemon -> the
// bench's gateway) against knxd's hop (knxd client -> knxd -> client).
void RunBusFigures(const std::string& daemon_path, const std::string& config,
                   const std::string& knxd_path, bool private_net, double idle_s, int repetitions,
                   bool hop_only) {
  BusRig rig;
  rig.hop_only = hop_only;
  rig.Start(daemon_path, config, knxd_path, private_net);
  if (rig.have_tunnel && !hop_only) {
    PrintIdle("quarzel_daemon, bus link", bench::MeasureIdle(rig.tunnel_daemon.pid(), idle_s));
  }
  Series gw_ratio{"bus (own gateway) -> panels / knxd"},
      tn_ratio{"bus (knxd tunnel) -> panels / knxd"};
  Series hop_p50{"hop panel -> daemon -> gateway p50"},
      hop_p99{"hop panel -> daemon -> gateway p99"};
  Series knxd_p50{"hop knxd client -> knxd -> client p50"};
  Series knxd_p99{"hop knxd client -> knxd -> client p99"};
  LatencyRatio hop_ratio("hop ours / knxd"), tn_ratio_latency("panel -> monitor / knxd");
  for (int rep = 0; rep < repetitions; ++rep) {
    const bool knxd_first = rep % 2 == 0;
    fprintf(g_out, "-- repetition %d of %d (%s first)\n", rep + 1, repetitions,
            knxd_first ? "knxd" : "quarzel_daemon");
    const BusRound r = rig.Round(knxd_first);
    // A stream that arrived short gives no figure and no ratio.
    const bool gateway_whole = hop_only || !rig.have_gateway ||
                               Whole("bus (own gateway) -> panels", kBurst,
                                     r.gateway_fanout.arrived_min, r.gateway_fanout.in_order);
    const bool tunnel_whole =
        !rig.have_tunnel ||
        (Whole("bus (knxd tunnel) -> panels", kBurst, r.tunnel_fanout.arrived_min,
               r.tunnel_fanout.in_order) &
         Whole("panel writes -> knxd", kBurst, r.write_burst.arrived_min, r.write_burst.in_order));
    const bool knxd_whole =
        hop_only || !rig.have_knxd ||
        Whole("knxd client -> clients", kBurst, r.knxd_fanout.arrived_min, r.knxd_fanout.in_order);
    if (!gateway_whole || !tunnel_whole || !knxd_whole) break;
    if (rig.have_gateway) {
      if (!hop_only) PrintFanout("bus (own gateway) -> panels", kBurst, r.gateway_fanout);
      PrintLatency("panel -> daemon -> gateway", r.gateway_latency);
    }
    if (rig.have_tunnel) {
      PrintFanout("bus (knxd tunnel) -> panels", kBurst, r.tunnel_fanout);
      PrintLatency("panel -> knxd group monitor", r.tunnel_latency);
      fprintf(g_out,
              "%-28s 1 panel -> knxd client, burst %5d: arrived %5d, %s, %8.0f telegrams/s\n",
              "panel writes -> knxd", kBurst, r.write_burst.arrived_min,
              r.write_burst.in_order ? "in order" : "OUT OF ORDER", r.write_burst.per_s);
    }
    if (!rig.have_knxd) continue;
    if (!hop_only) PrintFanout("knxd client -> clients", kBurst, r.knxd_fanout);
    PrintLatency("knxd client -> knxd -> client", r.knxd_latency);
    if (!hop_only) {
      const double gw = Ratio(r.gateway_fanout.per_s, r.knxd_fanout.per_s);
      const double tn = Ratio(r.tunnel_fanout.per_s, r.knxd_fanout.per_s);
      gw_ratio.Add(gw);
      tn_ratio.Add(tn);
      fprintf(g_out, "ratio bus -> panels / knxd     own gateway %.2f, knxd tunnel %.2f\n", gw, tn);
    }
    if (r.gateway_latency.samples > 0 && r.knxd_latency.samples > 0) {
      hop_p50.Add(r.gateway_latency.p50_ms);
      hop_p99.Add(r.gateway_latency.p99_ms);
      knxd_p50.Add(r.knxd_latency.p50_ms);
      knxd_p99.Add(r.knxd_latency.p99_ms);
    }
    hop_ratio.Add(r.gateway_latency, r.knxd_latency);
    tn_ratio_latency.Add(r.tunnel_latency, r.knxd_latency);
  }
  fprintf(g_out, "-- medians over %d repetitions\n", repetitions);
  gw_ratio.PrintMedian("");
  tn_ratio.PrintMedian("");
  hop_p50.PrintMedian(" ms");
  hop_p99.PrintMedian(" ms");
  knxd_p50.PrintMedian(" ms");
  knxd_p99.PrintMedian(" ms");
  hop_ratio.PrintMedians();
  tn_ratio_latency.PrintMedians();
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: a network of our own.
  std::string no_private_net;
  const bool private_net = bench::EnterPrivateNetwork(&no_private_net);
  // The panels' link logs to stdout; the figures go to the stdout we were
  // given, the log lines nowhere.
  g_out = fdopen(dup(1), "w");
  setvbuf(g_out, nullptr, _IOLBF, 0);
  if (freopen("/dev/null", "w", stdout) == nullptr) return 1;
  const std::string daemon_path = Arg(argc, argv, "--daemon", QUARZEL_DAEMON_PATH);
  const std::string config = Arg(argc, argv, "--config", QUARZEL_CONFIG_DEFAULT);
  const std::string knxd_path = Arg(argc, argv, "--knxd", "/usr/bin/knxd");
  const double idle_s = atof(Arg(argc, argv, "--idle-seconds", "60").c_str());
  const int repetitions = atoi(Arg(argc, argv, "--repetitions", "5").c_str());
  fprintf(g_out, "network: %s\n",
          private_net ? "a namespace of its own (loopback only)"
                      : ("127.0.0.1 of the machine (" + no_private_net + ")").c_str());
  g_no_trace = Flag(argc, argv, "--no-trace");
  if (Flag(argc, argv, "--hop-only")) {
    RunBusFigures(daemon_path, config, knxd_path, private_net, idle_s, repetitions, true);
    return g_failed ? 1 : 0;
  }

  // The daemon with the shipped configuration in a working folder of its
  // own on ports of our choosing.
  const std::string work = bench::MakeTempDir("quarzel_bench_");
  const int port = bench::FreeTcpPort();
  bench::ChildProcess daemon;
  if (!StartDaemon(daemon, daemon_path, config, work, port, {})) return 1;

  // knxd on 127.0.0.1 with a dummy bus, its clients on a port of ours.
  bench::ChildProcess knxd;
  const int knxd_port = bench::FreeTcpPort();
  const bool have_knxd = StartKnxd(knxd, knxd_path, work, "knxd", knxd_port, 0);
  if (!have_knxd) fprintf(g_out, "knxd: skipped (not installed or did not start)\n");

  std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up work settles
  PrintIdle("quarzel_daemon", bench::MeasureIdle(daemon.pid(), idle_s));
  if (have_knxd) {
    PrintIdle("knxd", bench::MeasureIdle(knxd.pid(), idle_s));
    const auto clients =
        ReadyEnds([knxd_port] { return std::make_unique<KnxdEnd>(knxd_port); }, kReceivers);
    if (!clients.empty()) PrintIdle("knxd, 10 clients", bench::MeasureIdle(knxd.pid(), idle_s));
  }

  {
    // The same with a logic of 500 blocks (the roller shutters start after
    // 5 s); then its memory with 2,000 data points and 10 panels as well.
    const std::string work500 = bench::MakeTempDir("quarzel_bench_");
    bench::ChildProcess daemon500;
    const int port500 = bench::FreeTcpPort();
    if (StartDaemon(daemon500, daemon_path, config, work500, port500,
                    {{"quarzel_logic_gui.ini", LogicFile(500)},
                     {"quarzel_eib_units.ini", UnitsFile(2000) + ChainUnits(500)}})) {
      std::this_thread::sleep_for(std::chrono::seconds(6));
      const bench::IdleFigures idle500 = bench::MeasureIdle(daemon500.pid(), idle_s);
      PrintIdle("quarzel_daemon, 500 blocks", idle500);
      PrintLogicChain(daemon500.pid(), port500, idle500.cpu_percent, 500);
      const auto panels = ReadyEnds(
          [port500] { return std::make_unique<PanelEnd>(port500, kInternalGroup); }, kReceivers);
      if (panels.empty())
        fprintf(g_out, "quarzel_daemon, 10 panels: skipped (a panel did not log on)\n");
      else
        PrintIdle("2000 points, 10 panels", bench::MeasureIdle(daemon500.pid(), idle_s));
    }
    daemon500.Stop();
    bench::RemoveTree(work500);
  }

  const MakeEnd panel = [port] { return std::make_unique<PanelEnd>(port, kInternalGroup); };
  const MakeEnd knx = [knxd_port] { return std::make_unique<KnxdEnd>(knxd_port); };

  PrintLatency("quarzel panel -> panel", RunLatency(panel));
  if (have_knxd) PrintLatency("knxd client -> client", RunLatency(knx));

  // Panel -> panels against knxd client -> clients in repetitions that
  // alternate which goes first, each with its ratio, then their median.
  Series fan_ratio{"panel -> panels / knxd client -> clients"};
  for (int rep = 0; rep < repetitions; ++rep) {
    const bool knxd_first = rep % 2 == 0;
    Fanout qf, kf;
    if (knxd_first && have_knxd) kf = RunFanout(knx, kBurst);
    qf = RunFanout(panel, kBurst);
    if (!knxd_first && have_knxd) kf = RunFanout(knx, kBurst);
    if (!Whole("quarzel panel -> panels", kBurst, qf.arrived_min, qf.in_order)) break;
    PrintFanout("quarzel panel -> panels", kBurst, qf);
    if (!have_knxd) continue;
    if (!Whole("knxd client -> clients", kBurst, kf.arrived_min, kf.in_order)) break;
    PrintFanout("knxd client -> clients", kBurst, kf);
    const double ratio = Ratio(qf.per_s, kf.per_s);
    fan_ratio.Add(ratio);
    fprintf(g_out, "%-28s %.2f (repetition %d, %s first)\n", "ratio quarzel / knxd", ratio, rep + 1,
            knxd_first ? "knxd" : "quarzel_daemon");
  }
  fan_ratio.PrintMedian("");
  const Fanout big = RunFanout(panel, kBigBurst);
  if (Whole("quarzel panel -> panels", kBigBurst, big.arrived_min, big.in_order))
    PrintFanout("quarzel panel -> panels", kBigBurst, big);
  if (have_knxd) {
    const Fanout knxd_big = RunFanout(knx, kBigBurst);
    if (Whole("knxd client -> clients", kBigBurst, knxd_big.arrived_min, knxd_big.in_order))
      PrintFanout("knxd client -> clients", kBigBurst, knxd_big);
  }
  daemon.Stop();
  knxd.Stop();
  bench::RemoveTree(work);

  RunBusFigures(daemon_path, config, knxd_path, private_net, idle_s, repetitions, false);
  return g_failed ? 1 : 0;
}
