// The CSYS part against scripted controllers on 127.0.0.1: which slots a
// routed telegram reaches, the datagram format, the acknowledgement wait
// and what received telegrams are routed.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <mutex>

#include "buses/csysd.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "log.h"
#include "parts.h"
#include "test_support/part_test.h"

using bustest::Fd;
using bustest::LogCapture;
using bustest::wait_until;

namespace {

uint16_t get16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

_eib_telegram telegram_to(uint8_t main, uint8_t middle, uint8_t sub, uint8_t cmd = CMD_WRITE) {
  _eib_telegram t(cmd);
  t.set_src_addr(1, 1, 7);
  t.set_dest_addr(main, middle, sub);
  t.eis = 1;
  t.len = 1;
  t.data[0] = 1;
  t.from = 2;
  return t;
}

// A datagram as a controller sends it.
std::vector<uint8_t> controller_datagram(const _eib_telegram& t, uint16_t type = 1231,
                                         int total = -1) {
  std::vector<uint8_t> d(44, 0);
  d[0] = 0x00;
  d[1] = 0x2D;
  d[2] = 0x53;
  d[3] = 0x33;
  d[8] = static_cast<uint8_t>(type & 0xFF);
  d[9] = static_cast<uint8_t>(type >> 8);
  d[12] = 24;
  const int tl = total < 0 ? 44 : total;
  d[14] = static_cast<uint8_t>(tl & 0xFF);
  d[15] = static_cast<uint8_t>(tl >> 8);
  memcpy(d.data() + 20, &t, 24);
  return d;
}

// A controller: listens on 127.0.0.1 at the part's send port.
struct Controller {
  Fd sock;
  int port = 0;

  // Binds a port p on 127.0.0.1 whose predecessor p - 1 is free for the
  // part to listen on.
  bool bind_pair() {
    for (int attempt = 0; attempt < 50; attempt++) {
      Fd probe(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in a = nettest::loopback(0);
      if (::bind(probe.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) continue;
      int p = nettest::bound_port(probe.fd);
      if (p < 2) continue;
      Fd below(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      any.sin_port = htons(static_cast<uint16_t>(p - 1));
      if (::bind(below.fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) continue;
      sock.reset(probe.fd);
      probe.fd = -1;
      port = p;
      return true;
    }
    return false;
  }
  // Binds ip (another loopback address, another host) at port: a second
  // controller where the part sends to its first.
  bool bind_at(const char* ip, int at_port) {
    Fd s(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = nettest::loopback(at_port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
    sock.reset(s.fd);
    s.fd = -1;
    port = at_port;
    return true;
  }
  std::vector<uint8_t> receive(int timeout_ms = nettest::kWaitMs) {
    pollfd p{sock.fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return {};
    uint8_t buf[512];
    ssize_t n = ::recv(sock.fd, buf, sizeof(buf), 0);
    if (n <= 0) return {};
    return std::vector<uint8_t>(buf, buf + n);
  }
  // The expected number of datagrams, each waited for, then any further
  // ones that are already there.
  std::vector<std::vector<uint8_t>> take(size_t expected) {
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
      std::vector<uint8_t> d = receive(out.size() < expected ? nettest::kWaitMs : 0);
      if (d.empty()) return out;
      out.push_back(d);
    }
  }
  // All datagrams until quiet_ms pass without one.
  std::vector<std::vector<uint8_t>> drain(int quiet_ms) {
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
      std::vector<uint8_t> d = receive(quiet_ms);
      if (d.empty()) return out;
      out.push_back(d);
    }
  }
  // Sends to the part's receive port.
  bool send_to_part(const std::vector<uint8_t>& d) {
    sockaddr_in to = nettest::loopback(port - 1);
    return ::sendto(sock.fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(d.size());
  }
};

// A clock that stands still while the part waits for a reply that comes:
// the wait really waits for the descriptor (generously), and only a wait
// that runs out moves the time on by all of it.
class ReplyClock : public CManualClock {
 public:
  bool wait_readable_ms(int fd, int64_t ms) override {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, nettest::kWaitMs) == 1) return true;
    advance_ms(ms);
    return false;
  }
};

}  // namespace

class CsysdPart : public test_support::PartTest<CQuarzel_CSYSD> {
 protected:
  void SetUp() override {
    PartTest::SetUp();
    ASSERT_TRUE(controller.bind_pair());
    _csysd_config& c = config.m_csysd_config;
    c.m_fuse_it = 1;
    c.UseAck = 0;
    c.PortCodeSys = controller.port - 1;
  }

  void set_slot(int i, int main_group, const char* ip) {
    config.m_csysd_config.HG[i] = main_group;
    CopyText(config.m_csysd_config.HG_IP[i], CSYSD_IP_SIZE, ip);
  }

  void make_part() { part.reset(new CQuarzel_CSYSD(config, recorder.outlets())); }
  // Slot 0 serving main group 1 and slot 3 main group 2, each waited for;
  // the part started, on the clock of silent controllers.
  void start_acknowledged_pair() {
    set_slot(0, 1, "127.0.0.1");
    set_slot(3, 2, "127.0.0.1");
    config.m_csysd_config.UseAck = 1;
    make_part();
    ASSERT_EQ(part->start(), 1);
    SetClock(&silent);
  }

  // Slot 0 serving main group main at 127.0.0.1 (controller) and slot
  // other_slot serving other_main at 127.0.0.2, each waited for; the part
  // started.
  void start_two_controllers(int main, int other_slot, int other_main) {
    set_slot(0, main, "127.0.0.1");
    set_slot(other_slot, other_main, "127.0.0.2");
    config.m_csysd_config.UseAck = 1;
    make_part();
    ASSERT_EQ(part->start(), 1);
  }

  Controller controller;
  // Outlive the part (its thread may be waiting on one of them).
  CManualClock silent;
  ReplyClock replying;
};

TEST_F(CsysdPart, DefaultConfigurationOpensNothingAndReportsNoLamp) {
  config.m_csysd_config.m_fuse_it = 0;
  make_part();
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->link().is_open());
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(telegram_to(1, 2, 3));
  EXPECT_EQ(part->queue_size(), 0u);
}

TEST_F(CsysdPart, TelegramsReachEverySlotOfTheirMainGroupAsDatagrams) {
  set_slot(0, 1, "127.0.0.1");
  set_slot(3, 1, "127.0.0.1");
  set_slot(5, 2, "127.0.0.1");
  set_slot(6, 1, "");           // no address: not in use
  set_slot(7, 0, "127.0.0.1");  // no main group: not in use
  make_part();
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());

  const _eib_telegram t = telegram_to(1, 2, 3);
  part->OnNetvar(t);
  std::vector<std::vector<uint8_t>> got = controller.take(2);
  ASSERT_EQ(got.size(), 2u);
  uint16_t sequence = 0;
  for (const std::vector<uint8_t>& d : got) {
    ASSERT_EQ(d.size(), 44u);
    EXPECT_EQ(d[0], 0x00);
    EXPECT_EQ(d[1], 0x2D);
    EXPECT_EQ(d[2], 0x53);
    EXPECT_EQ(d[3], 0x33);
    EXPECT_EQ(get16(d, 4), 0);
    EXPECT_EQ(get16(d, 8), 1232);
    EXPECT_EQ(get16(d, 12), 24);
    EXPECT_EQ(get16(d, 14), 44);
    EXPECT_EQ(memcmp(d.data() + 20, &t, 24), 0);  // all 24 bytes as queued
    if (sequence != 0) {
      EXPECT_EQ(get16(d, 16), sequence + 1);
    }
    sequence = get16(d, 16);
  }

  // No slot serves main group 3: the next datagram is that of main group 2.
  part->OnNetvar(telegram_to(3, 0, 1));
  const _eib_telegram two = telegram_to(2, 0, 1);
  part->OnNetvar(two);
  got = controller.take(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(memcmp(got[0].data() + 20, &two, 24), 0);
  part->OnNetvar(telegram_to(255, 255, 255));  // every slot in use
  EXPECT_EQ(controller.take(3).size(), 3u);
}

TEST_F(CsysdPart, MissingAcknowledgementRepeatsOnceAndAnAcknowledgementEndsTheWait) {
  LogCapture log;
  set_slot(0, 1, "127.0.0.1");
  config.m_csysd_config.UseAck = 1;
  make_part();
  ASSERT_EQ(part->start(), 1);

  part->OnNetvar(telegram_to(1, 0, 1));
  ASSERT_FALSE(controller.receive().empty());
  std::vector<uint8_t> repeat = controller.receive();
  ASSERT_EQ(repeat.size(), 44u);
  EXPECT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n"));
  EXPECT_TRUE(controller.drain(300).empty());

  // The acknowledgement is counted before the part sends, so that the
  // part's 250 ms wait cannot run out on a busy machine before it arrives.
  LogCapture::clear();
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 1; }));
  part->OnNetvar(telegram_to(1, 0, 2));
  ASSERT_FALSE(controller.receive().empty());
  EXPECT_TRUE(controller.drain(400).empty());
  EXPECT_EQ(LogCapture::count("ACK timeout"), 0);
  EXPECT_EQ(part->ack_count(), 1);
  EXPECT_EQ(recorder.size(), 0u);  // an acknowledgement is never routed
}

// A slot that sends to the broadcast address of the loopback net: the
// controller acknowledges from its own address in that net, which ends
// the wait as its own slot's would.
TEST_F(CsysdPart, AnAcknowledgementFromTheNetOfABroadcastTargetEndsTheWait) {
  LogCapture log;
  set_slot(0, 1, "127.255.255.255");
  set_slot(1, 2, "127.0.0.1");
  config.m_csysd_config.UseAck = 1;
  make_part();
  ASSERT_EQ(part->start(), 1);
  SetClock(&replying);
  // Counted before the part sends, so no wait can run out before it came.
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 1; }));
  part->OnNetvar(telegram_to(1, 0, 1));
  // The part serves one telegram after the other: once the next one
  // reached the controller of slot 1, the first one's wait is over.
  part->OnNetvar(telegram_to(2, 0, 1));
  const std::vector<uint8_t> next = controller.receive();
  ASSERT_EQ(next.size(), 44u);
  EXPECT_EQ(next[20 + 4], 2);
  EXPECT_EQ(LogCapture::count("ACK timeout"), 0);
  EXPECT_EQ(replying.monotonic_ms(), 0);
}

TEST_F(CsysdPart, AcknowledgementWaitEndsOnTheReplyOrAfter250ms) {
  LogCapture log;
  set_slot(0, 1, "127.0.0.1");
  set_slot(3, 1, "127.0.0.1");
  set_slot(5, 2, "127.0.0.1");
  config.m_csysd_config.UseAck = 1;
  make_part();
  ASSERT_EQ(part->start(), 1);

  // A reply during the wait ends it at once: no time passes and nothing is
  // repeated; the next datagram is the next telegram's. The telegram goes
  // to both slots of its main group before the acknowledgements are
  // waited for.
  SetClock(&replying);
  const std::vector<uint8_t> ack = controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK));
  part->OnNetvar(telegram_to(1, 0, 2));
  const _eib_telegram next = telegram_to(2, 0, 3);
  part->OnNetvar(next);
  for (int i = 0; i < 2; i++) ASSERT_EQ(controller.receive().size(), 44u);
  for (int i = 0; i < 2; i++) ASSERT_TRUE(controller.send_to_part(ack));
  const std::vector<uint8_t> third = controller.receive();
  ASSERT_EQ(third.size(), 44u);
  EXPECT_EQ(memcmp(third.data() + 20, &next, 24), 0);
  ASSERT_TRUE(controller.send_to_part(ack));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 3; }));
  EXPECT_EQ(replying.monotonic_ms(), 0);
  EXPECT_EQ(LogCapture::count("ACK timeout"), 0);

  // A part that goes away while it waits gives the wait up at once and
  // repeats nothing.
  part->OnNetvar(telegram_to(2, 0, 4));
  ASSERT_EQ(controller.receive().size(), 44u);
  const auto before = std::chrono::steady_clock::now();
  part.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before,
            std::chrono::milliseconds(nettest::kWaitMs / 2));
  EXPECT_TRUE(controller.take(0).empty());
  EXPECT_EQ(LogCapture::count("ACK timeout"), 0);

  // No reply: the controllers are waited for 250 ms of the clock together,
  // then the telegram goes to each once more.
  make_part();
  ASSERT_EQ(part->start(), 1);
  SetClock(&silent);
  part->OnNetvar(telegram_to(1, 0, 1));
  EXPECT_EQ(controller.take(4).size(), 4u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n", 2));
  EXPECT_EQ(silent.monotonic_ms(), CQuarzel_CSYSD::kAckWaitMs);
}

TEST_F(CsysdPart, AControllerThatStaysSilentIsLoggedOnceUntilItAnswersAgain) {
  LogCapture log;
  start_acknowledged_pair();

  // Three telegrams to the silent controller of slot 0: one line; it is
  // waited for and sent to again only for the first.
  for (int i = 0; i < 3; i++) part->OnNetvar(telegram_to(1, 0, i));
  EXPECT_EQ(controller.take(4).size(), 4u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n"));
  EXPECT_EQ(silent.monotonic_ms(), CQuarzel_CSYSD::kAckWaitMs);
  // The other slot of the controller's address has its own line.
  part->OnNetvar(telegram_to(2, 0, 1));
  EXPECT_EQ(controller.take(1).size(), 1u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n", 2));

  // The controller acknowledges once (counted before the part sends): it
  // is waited for again, then stays silent again: a new line.
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 1; }));
  part->OnNetvar(telegram_to(1, 0, 7));
  ASSERT_EQ(controller.receive().size(), 44u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD::controller 127.0.0.1 acknowledges again\n"));
  part->OnNetvar(telegram_to(1, 0, 8));
  EXPECT_EQ(controller.take(2).size(), 2u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n", 3));
  EXPECT_TRUE(controller.drain(200).empty());
  EXPECT_EQ(LogCapture::count("ACK timeout"), 3);
}

// Slot 1's controller (127.0.0.2) never acknowledges: it costs one wait,
// then it is silent and its telegrams go without a wait, so the answering
// controller of slot 0 gets each of its telegrams at once; once the silent
// one acknowledges again it is waited for again.
TEST_F(CsysdPart, ASilentControllerHoldsNoTelegramOfAnother) {
  LogCapture log;
  Controller other;
  if (!other.bind_at("127.0.0.2", controller.port)) GTEST_SKIP() << "no 127.0.0.2";
  ASSERT_NO_FATAL_FAILURE(start_two_controllers(9, 1, 5));
  constexpr int kSilentWrites = 40;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSilentWrites; i++) part->OnNetvar(telegram_to(5, 0, i));
  const _eib_telegram healthy = telegram_to(9, 1, 77);
  part->OnNetvar(healthy);
  const std::vector<uint8_t> got = controller.receive(kSilentWrites * 2 * nettest::kWaitMs);
  const auto late = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.size(), 44u);
  EXPECT_EQ(memcmp(got.data() + 20, &healthy, 24), 0);
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  // One wait of 250 ms for the silent one, not one per telegram (ten
  // seconds), with room for a busy machine.
  EXPECT_LT(late, std::chrono::milliseconds(kSilentWrites * CQuarzel_CSYSD::kAckWaitMs / 4));
  EXPECT_EQ(other.take(kSilentWrites + 1).size(), static_cast<size_t>(kSilentWrites + 1))
      << "each telegram once, the first repeated";
  EXPECT_EQ(LogCapture::count("CQuarzel_CSYSD:: ACK timeout\n"), 1);
  EXPECT_TRUE(controller.drain(300).empty()) << "the healthy one acknowledged: no repeat";

  // It acknowledges again: the next telegram waits for it, and its
  // acknowledgement ends that wait; one line.
  ASSERT_TRUE(other.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 2; }));
  part->OnNetvar(telegram_to(5, 0, 200));
  ASSERT_EQ(other.receive().size(), 44u);
  EXPECT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD::controller 127.0.0.2 acknowledges again\n"));
  EXPECT_TRUE(other.drain(300).empty());
  EXPECT_EQ(LogCapture::count("CQuarzel_CSYSD:: ACK timeout\n"), 1);
}

TEST_F(CsysdPart, ReceivedTelegramsAreRoutedOnlyForServedMainGroups) {
  set_slot(0, 1, "127.0.0.1");
  set_slot(1, 9, "10.0.0.9");  // any controller may send for any served main group
  make_part();
  ASSERT_EQ(part->start(), 1);

  _eib_telegram in = telegram_to(9, 1, 2);
  in.eis = 5;
  in.from = 4;
  in.len = 3;
  in.data[1] = 0x12;
  in.data[2] = 0x34;
  ASSERT_TRUE(controller.send_to_part(controller_datagram(in)));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  Routed r = recorder.at(0);
  EXPECT_EQ(r.channel, 14);
  EXPECT_EQ(r.t.dest[0], 9);
  EXPECT_EQ(r.t.dest[2], 2);
  EXPECT_EQ(r.t.src[2], 7);
  EXPECT_EQ(r.t.cmd, CMD_WRITE);
  EXPECT_EQ(r.t.len, 3);
  EXPECT_EQ(r.t.data[2], 0x34);
  EXPECT_EQ(r.t.eis, 0);  // the router fills in what it needs
  EXPECT_EQ(r.t.from, 0);

  // Main group 5 has no slot; wrong type, marker or total length, a short
  // datagram and an empty one are dropped; the reader keeps running.
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(5, 0, 1))));
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(1, 0, 1), 1232)));
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(1, 0, 2), 1231, 43)));
  std::vector<uint8_t> marker = controller_datagram(telegram_to(1, 0, 3));
  marker[1] = 'E';
  ASSERT_TRUE(controller.send_to_part(marker));
  std::vector<uint8_t> short_one = controller_datagram(telegram_to(1, 0, 4), 1231, 30);
  short_one.resize(30);
  ASSERT_TRUE(controller.send_to_part(short_one));
  ASSERT_TRUE(controller.send_to_part({}));
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(1, 7, 7))));
  // The reader takes the datagrams in order: the last one is the second
  // routed, so none of those before it was.
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 2; }));
  EXPECT_EQ(recorder.at(1).t.dest[1], 7);
  EXPECT_EQ(recorder.size(), 2u);
}

// A host that is no slot's controller (127.0.0.3) is heard by nobody: its
// telegrams to served main groups are not routed, its acknowledgements end
// no wait, and it is logged once however often it sends; the controller is
// still heard.
TEST_F(CsysdPart, TelegramsFromAHostThatIsNoControllerAreRefused) {
  Controller stranger;
  if (!stranger.bind_at("127.0.0.3", controller.port)) GTEST_SKIP() << "no 127.0.0.3";
  set_slot(0, 21, "127.0.0.1");
  set_slot(1, 22, "127.0.0.2");
  make_part();
  ASSERT_EQ(part->start(), 1);
  LogCapture log;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(stranger.send_to_part(controller_datagram(telegram_to(21, 0, 3))));
    ASSERT_TRUE(stranger.send_to_part(controller_datagram(telegram_to(22, 0, 3))));
    ASSERT_TRUE(stranger.send_to_part(controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK))));
  }
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(21, 0, 9))));
  // The reader takes the datagrams in order: the controller's is the first
  // routed, so none of the stranger's was.
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 1; }));
  EXPECT_EQ(recorder.size(), 1u);
  EXPECT_EQ(recorder.at(0).t.dest[2], 9);
  EXPECT_EQ(part->ack_count(), 0);
  EXPECT_EQ(LogCapture::count("CQuarzel_CSYSD::on_csys_telegram - sender is no controller: "
                              "127.0.0.3\n"),
            1);
  part->stop();
  EXPECT_EQ(LogCapture::count("sender is no controller ... and 14 more\n"), 1);
}

// A controller answers a text in the very form the part sent it (the
// bus's length 15): the panels get it; a longer length is none.
TEST_F(CsysdPart, AControllersTextInTheFormThePartSendsIsRouted) {
  set_slot(0, 22, "127.0.0.1");
  make_part();
  ASSERT_EQ(part->start(), 1);
  _eib_telegram hello = telegram_to(22, 0, 2);
  hello.eis = EIS_TEXT;
  hello.len = GetEisLength(EIS_TEXT) + 1;
  memcpy(hello.data, "Hello", 5);
  part->OnNetvar(hello);
  const std::vector<uint8_t> sent = controller.receive();
  ASSERT_EQ(sent.size(), 44u);
  _eib_telegram world;
  memcpy(&world, sent.data() + 20, sizeof(world));
  EXPECT_EQ(world.len, hello.len);
  memcpy(world.data, "World", 5);
  ASSERT_TRUE(controller.send_to_part(controller_datagram(world)));
  _eib_telegram too_long = world;
  too_long.set_dest_addr(22, 0, 3);
  too_long.len = static_cast<uint8_t>(world.len + 1);
  ASSERT_TRUE(controller.send_to_part(controller_datagram(too_long)));
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(22, 0, 1))));
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 2; }));
  EXPECT_EQ(recorder.size(), 2u);
  const Routed r = recorder.at(0);
  EXPECT_EQ(r.t.dest[2], 2);
  EXPECT_EQ(r.t.len, hello.len);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.t.data), 5), "World");
  EXPECT_EQ(recorder.at(1).t.dest[2], 1);
}

TEST_F(CsysdPart, StopClosesTheLinkAndRestartReopensItKeepingTheSequence) {
  set_slot(0, 1, "127.0.0.1");
  make_part();
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(telegram_to(1, 0, 1));
  std::vector<uint8_t> first = controller.receive();
  ASSERT_EQ(first.size(), 44u);

  part->stop();
  EXPECT_FALSE(part->link().is_open());
  EXPECT_FALSE(part->link().reader_running());
  const _eib_telegram t = telegram_to(1, 0, 2);
  CCsysNetwork closed(nullptr);
  EXPECT_EQ(closed.send_telegram("127.0.0.1", t), 0);

  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(t);
  std::vector<uint8_t> second = controller.receive();
  ASSERT_EQ(second.size(), 44u);
  EXPECT_EQ(get16(second, 16), get16(first, 16) + 1);
}

TEST_F(CsysdPart, AnAddressThatIsNoneIsLoggedOnceAndNotWaitedFor) {
  LogCapture log;
  set_slot(0, 1, "192.168.1.300");
  set_slot(3, 1, "127.0.0.1");
  config.m_csysd_config.UseAck = 1;
  make_part();
  ASSERT_EQ(part->start(), 1);
  SetClock(&silent);

  // Each telegram reaches the good controller only; the wait is for it
  // alone, and the refused address has one line.
  for (int i = 0; i < 3; i++) part->OnNetvar(telegram_to(1, 0, i));
  // Sent and repeated to slot 3, then sent to it without a wait.
  EXPECT_EQ(controller.take(4).size(), 4u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n"));
  EXPECT_TRUE(controller.drain(200).empty());
  EXPECT_EQ(silent.monotonic_ms(), CQuarzel_CSYSD::kAckWaitMs);
  EXPECT_EQ(LogCapture::count("CCsysNetwork::PutData - error inet_aton: 192.168.1.300\n"), 1);
  EXPECT_EQ(LogCapture::count("ACK timeout"), 1);
}

TEST(CsysdLink, InvalidAddressSendsNothing) {
  LogCapture log;
  CCsysNetwork net(nullptr);
  ASSERT_EQ(net.socket_open(0), 1);
  _eib_telegram t(CMD_WRITE);
  EXPECT_EQ(net.send_telegram("not-an-address", t), 0);
  EXPECT_EQ(LogCapture::count("CCsysNetwork::PutData - error inet_aton: not-an-address\n"), 1);
  net.socket_close();
  EXPECT_FALSE(net.reader_running());
}

// A controller that does not acknowledge turns the part's lamp off until it
// acknowledges again; without UseAck nothing tells, and the lamp stays on.
TEST_F(CsysdPart, AControllerWithoutAcknowledgementTurnsTheLampOffUntilItAnswers) {
  LogCapture log;
  Controller other;
  if (!other.bind_at("127.0.0.2", controller.port)) GTEST_SKIP() << "no 127.0.0.2";
  ASSERT_NO_FATAL_FAILURE(start_two_controllers(1, 3, 2));
  SetClock(&silent);
  EXPECT_TRUE(part->reports_running()) << "nothing known of the controllers yet";

  part->OnNetvar(telegram_to(1, 0, 1));
  EXPECT_EQ(controller.take(2).size(), 2u);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_CSYSD:: ACK timeout\n"));
  ASSERT_TRUE(wait_until([&] { return !part->reports_running(); }));
  EXPECT_TRUE(part->thread_flag());

  // The other controller acknowledges: slot 0 still has not.
  SetClock(&replying);
  const std::vector<uint8_t> ack = controller_datagram(telegram_to(0, 0, 0, CMD_CSYS_ACK));
  part->OnNetvar(telegram_to(2, 0, 1));
  ASSERT_EQ(other.receive().size(), 44u);
  ASSERT_TRUE(other.send_to_part(ack));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 1; }));
  EXPECT_TRUE(other.drain(100).empty());
  EXPECT_FALSE(part->reports_running());

  // Slot 0 acknowledges (counted before the part sends): it is waited for
  // again, and the lamp is on again.
  ASSERT_TRUE(controller.send_to_part(ack));
  ASSERT_TRUE(wait_until([&] { return part->ack_count() == 2; }));
  part->OnNetvar(telegram_to(1, 0, 2));
  ASSERT_EQ(controller.receive().size(), 44u);
  EXPECT_TRUE(wait_until([&] { return part->reports_running(); }));

  // Silent again, then a reload without UseAck: nothing to wait for.
  SetClock(&silent);
  part->OnNetvar(telegram_to(1, 0, 3));
  EXPECT_EQ(controller.take(2).size(), 2u);
  ASSERT_TRUE(wait_until([&] { return !part->reports_running(); }));
  config.m_csysd_config.UseAck = 0;
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  part->OnNetvar(telegram_to(1, 0, 4));
  EXPECT_EQ(controller.take(1).size(), 1u);
  EXPECT_TRUE(controller.drain(100).empty());
  EXPECT_TRUE(part->reports_running());
}

// A controller that floods the link, with the telegram trace on: the trace
// and the lines about bad datagrams grow by one line per kind (a trace
// line per group address) and a count once the link stops.
TEST_F(CsysdPart, AFloodGrowsTheLogByAFewLines) {
  set_slot(0, 1, "127.0.0.1");
  make_part();
  ASSERT_EQ(part->start(), 1);
  LogCapture log;
  SetTelegramTrace(true);
  constexpr int kFlood = 200;
  std::vector<uint8_t> short_one = controller_datagram(telegram_to(1, 0, 4), 1231, 30);
  short_one.resize(30);
  bool all_in = true;
  // In step with the reader, so the socket's buffer drops nothing.
  for (int k = 0; k < kFlood && all_in; ++k) {
    ASSERT_TRUE(controller.send_to_part(short_one));
    ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(1, 0, 1))));
    all_in = wait_until([&] { return recorder.size() == static_cast<size_t>(k) + 1; });
  }
  ASSERT_TRUE(controller.send_to_part(controller_datagram(telegram_to(1, 0, 2))));
  all_in = all_in && wait_until([&] { return recorder.size() == static_cast<size_t>(kFlood) + 1; });
  SetTelegramTrace(false);
  ASSERT_TRUE(all_in);
  EXPECT_EQ(LogCapture::count("<-CSYS: "), 2);  // 1/0/1 once, 1/0/2 once
  EXPECT_EQ(LogCapture::count("short datagram"), 1);

  part->stop();
  EXPECT_EQ(LogCapture::count("<-CSYS: 1/0/1 ... and 199 more\n"), 1);
  EXPECT_EQ(
      LogCapture::count("CCsysNetwork::thread_sock_reader - short datagram ... and 199 more\n"), 1);
}
