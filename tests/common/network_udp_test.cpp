// UDP telegram broadcast on 127.0.0.1 / 127.255.255.255.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "net_test_util.h"
#include "clock.h"
#include "network_udp.h"

using namespace nettest;

namespace {

constexpr const char* kBroadcast = "127.255.255.255";

// Records the telegrams a link hands to ReceiveNetvar.
struct Sink {
  // Guards both vectors, since an opened link calls the handler from its reader while the test
  // polls count().
  std::mutex mutex;
  std::vector<_eib_telegram> tels;
  // from[i] is the source address of tels[i]; the handler appends to both under one lock, so the
  // indexes stay paired.
  std::vector<sockaddr_in> from;

  // The handler captures this, so the Sink has to outlive the link that holds it. The tests
  // declare the Sink before the link, which destroys the link first.
  EibNetworkHandlers handlers() {
    EibNetworkHandlers h;
    h.ReceiveNetvar = [this](const _eib_telegram& tel, const sockaddr_in& addr) {
      std::lock_guard<std::mutex> g(mutex);
      tels.push_back(tel);
      from.push_back(addr);
    };
    return h;
  }
  // Takes the lock itself; calling it with mutex already held would deadlock, as std::mutex is not
  // recursive.
  size_t count() {
    std::lock_guard<std::mutex> g(mutex);
    return tels.size();
  }
};

// sub ends up in dest[2] and serves as the mark by which the tests tell one telegram from another.
_eib_telegram make_tel(uint8_t sub) {
  _eib_telegram tel(CMD_WRITE);
  tel.set_src_addr(1, 1, 20);
  tel.set_dest_addr(1, 2, sub);
  tel.eis = 1;
  tel.len = 1;
  tel.data[0] = 1;
  return tel;
}

// A datagram as a foreign daemon would build it; size is what goes on the
// wire (the telegram is cut or zero-padded to it).
std::vector<uint8_t> datagram(const char* magic, uint32_t sender, uint16_t total_field, size_t size,
                              const _eib_telegram& tel) {
  _udp_msg_header h{};
  h.zero = 0;
  memcpy(h.magic, magic, 3);
  h.sender_id = sender;
  // Stays at 24 whatever size is sent; with the 20 header bytes a consistent datagram has 44.
  // total_field is separate from size so that a case can make the header disagree with the real
  // length.
  h.length = 24;
  h.total_length = total_field;
  h.sequence = 1;
  // 444 bytes exceed every size used here, so resize() only cuts: size 300 leaves zeros behind
  // byte 44, size 10 leaves half a header.
  std::vector<uint8_t> d(20 + 24 + 400, 0);
  h.to_bytes(d.data());
  memcpy(d.data() + 20, &tel, 24);
  d.resize(size);
  return d;
}

TEST(NetworkUdp, BroadcastReachesOtherLinksNotItselfWithRunningSequence) {
  LogCapture log;
  SetTelegramTrace(true);
  const int port = free_udp_port();
  // Bound to the same port as both links, so it gets its own copy of each broadcast and shows the
  // raw bytes on the wire.
  Fd observer(udp_socket_on(port));
  Sink sink_a, sink_b;
  CEibNetwork a, b;
  a.set_handlers(sink_a.handlers());
  b.set_handlers(sink_b.handlers());
  ASSERT_EQ(a.socket_open(kBroadcast, port, port, 1), 1);
  ASSERT_EQ(b.socket_open(kBroadcast, port, port, 2), 1);
  // The id is the process id plus the last argument of socket_open. The links share one process,
  // so the differing arguments 1 and 2 are what keep b from taking a's datagrams for its own.
  EXPECT_EQ(a.sender_id(), static_cast<uint32_t>(getpid()) + 1);

  const _eib_telegram tel = make_tel(3);
  for (uint16_t expected_seq = 1; expected_seq <= 3; ++expected_seq) {
    if (expected_seq == 3) {
      // Re-opening closes the old sockets and keeps counting.
      ASSERT_EQ(a.socket_open(kBroadcast, port, port, 1), 1);
    }
    ASSERT_EQ(a.send_telegram(tel), 1);
    // Larger than the expected 44 bytes, so an overlong datagram shows up in n instead of being
    // cut to the right size.
    uint8_t buf[300];
    // Waiting first turns a missing datagram into a failed assertion; recv on its own could block.
    ASSERT_TRUE(wait_until([&] { return !quiet_for(observer.fd, 10); }));
    ssize_t n = ::recv(observer.fd, buf, sizeof(buf), 0);
    ASSERT_EQ(n, 44);
    const uint8_t magic[4] = {0, 'E', 'I', 'B'};
    EXPECT_EQ(0, memcmp(buf, magic, 4));
    _udp_msg_header h = _udp_msg_header::from_bytes(buf);
    EXPECT_EQ(h.sender_id, a.sender_id());
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.length, 24);
    EXPECT_EQ(h.total_length, 44);
    EXPECT_EQ(h.sequence, expected_seq);
    EXPECT_EQ(0, memcmp(buf + 20, &tel, 24));
  }

  ASSERT_TRUE(wait_until([&] { return sink_b.count() == 3; }));
  EXPECT_EQ(0, memcmp(&sink_b.tels[0], &tel, sizeof(tel)));
  EXPECT_EQ(sink_b.from[0].sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  // Three sends by a and three receipts by b. The copies that a gets of its own broadcasts must
  // add no "<-NV: " line, or the second count would exceed 3.
  EXPECT_EQ(LogCapture::count("->NV: "), 3);
  EXPECT_EQ(LogCapture::count("<-NV: "), 3);
  SetTelegramTrace(false);

  // Its own datagrams come back and are dropped: the first that a takes is
  // the one b sends after them, and b drops its own in turn.
  ASSERT_EQ(b.send_telegram(make_tel(4)), 1);
  ASSERT_TRUE(wait_until([&] { return sink_a.count() >= 1; }));
  EXPECT_EQ(sink_a.count(), 1u);
  // One of a's own telegrams would carry 3 here, the one from b carries 4.
  EXPECT_EQ(sink_a.tels[0].dest[2], make_tel(4).dest[2]);
  EXPECT_EQ(sink_b.count(), 3u);
}

TEST(NetworkUdp, ReaderChecksHeaderLengthAndSender) {
  LogCapture log;
  const int port = free_udp_port();
  Sink sink;
  CEibNetwork link;
  link.set_handlers(sink.handlers());
  ASSERT_EQ(link.socket_open("127.0.0.1", port, port, 1), 1);
  ASSERT_EQ(link.read_port(), port);
  // Differs from the link's own id, so the sender check cannot be what drops a case that is meant
  // to fail on header or length.
  const uint32_t foreign = link.sender_id() + 1;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool delivered;
    // Line that must appear exactly once more, or nullptr if the log is not checked for the case;
    // it does not claim that nothing is logged.
    const char* log;
  };
  const _eib_telegram tel = make_tel(9);
  // An empty datagram fails as a wrong header, a 10 byte one as a wrong length. In "short
  // telegram" the total of 30 agrees with the size, but only 10 of the 24 telegram bytes follow
  // the header. Adding 0x10000 to the own id leaves its low 16 bits unchanged, and the datagram
  // must still count as the link's own.
  const std::vector<Case> cases = {
      {"valid", datagram("EIB", foreign, 44, 44, tel), true, nullptr},
      {"other magic", datagram("-S3", foreign, 44, 44, tel), true, nullptr},
      {"wrong total", datagram("EIB", foreign, 40, 44, tel), false,
       "CNetwork::read udp wrong length\n"},
      {"wrong magic", datagram("XIB", foreign, 44, 44, tel), false,
       "CNetwork::read udp wrong hdr\n"},
      {"empty", {}, false, "CNetwork::read udp wrong hdr\n"},
      {"header cut", datagram("EIB", foreign, 10, 10, tel), false,
       "CNetwork::read udp wrong length\n"},
      {"short telegram", datagram("EIB", foreign, 30, 30, tel), false, nullptr},
      {"too long", datagram("EIB", foreign, 300, 300, tel), false,
       "CNetwork::read udp wrong length\n"},
      {"own id above 16 bits", datagram("EIB", link.sender_id() + 0x10000, 44, 44, tel), false,
       nullptr},
  };

  Fd sender(::socket(AF_INET, SOCK_DGRAM, 0));
  const sockaddr_in to = loopback(port);
  const std::vector<uint8_t> marker = datagram("EIB", foreign, 44, 44, make_tel(200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also the index at which the case's telegram lands if it is delivered.
    const size_t before = sink.count();
    // The log accumulates over the loop and the wrong length line belongs to three cases, so only
    // the increase can be checked.
    const int logged = c.log ? LogCapture::count(c.log) : 0;
    ASSERT_EQ(::sendto(sender.fd, c.bytes.data(), c.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(c.bytes.size()));
    // A valid marker after each case shows the reader is still alive.
    ASSERT_EQ(::sendto(sender.fd, marker.data(), marker.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              44);
    // The marker always arrives; a delivered case adds one more, so from 4 the count goes to 6 or
    // to 5.
    const size_t expected = before + (c.delivered ? 2 : 1);
    ASSERT_TRUE(wait_until([&] { return sink.count() >= expected; }));
    EXPECT_EQ(sink.count(), expected);
    std::lock_guard<std::mutex> g(sink.mutex);
    // Catches a rejected case that got through: it would bring the count to the expected value
    // before the marker does, but with 9 in dest[2].
    EXPECT_EQ(sink.tels.back().dest[2], 200);
    if (c.delivered) {
      EXPECT_EQ(0, memcmp(&sink.tels[before], &tel, sizeof(tel)));
    }
    if (c.log) {
      EXPECT_EQ(LogCapture::count(c.log), logged + 1);
    }
  }
}

// A daemon on another host whose process id matches ours (identical systems
// started alike give their daemons the same id) is not taken for this one:
// only a datagram from an address of this host is our own.
TEST(NetworkUdp, SameSenderIdFromAnotherHostIsDelivered) {
  LogCapture log;
  Sink sink;
  CEibNetwork link;
  link.set_handlers(sink.handlers());
  // Opened before the datagram is built, because sender_id() depends on the last argument given
  // here.
  ASSERT_EQ(link.socket_open("127.0.0.1", free_udp_port(), free_udp_port(), 1), 1);
  const _eib_telegram tel = make_tel(7);
  const std::vector<uint8_t> same_id = datagram("EIB", link.sender_id(), 44, 44, tel);
  sockaddr_in other_host{};
  other_host.sin_family = AF_INET;
  other_host.sin_addr.s_addr = htonl(0xC0000207);  // 192.0.2.7, documentation network
  // Passing the datagram in directly allows a source address that a local socket could not
  // produce. The handler runs within the call, so the count can be checked without waiting.
  link.handle_datagram(same_id.data(), 44, other_host);
  ASSERT_EQ(sink.count(), 1u);
  EXPECT_EQ(0, memcmp(&sink.tels[0], &tel, sizeof(tel)));
  link.handle_datagram(same_id.data(), 44, loopback(16001));
  EXPECT_EQ(sink.count(), 1u) << "from this host: our own";
}

// Another program sending to the port is logged a few times an hour, not at
// every datagram: a foreign header and a datagram too short for a telegram
// alike.
TEST(NetworkUdp, WrongDatagramsAreLoggedAFewTimesAnHour) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* log;
  } kinds[] = {
      {datagram("XIB", 7, 44, 44, make_tel(1)), "CNetwork::read udp wrong hdr\n"},
      {datagram("EIB", 7, 30, 30, make_tel(1)), "datagram too short for a telegram\n"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.log);
    LogCapture log;
    // Time stands still until advance_ms, so all 1000 datagrams of a flood fall into the same
    // period.
    CManualClock clock;
    clock.set_local(2024, 3, 4, 18, 0, 0);
    SetClock(&clock);
    Sink sink;
    CEibNetwork link;
    link.set_handlers(sink.handlers());
    const int size = static_cast<int>(kind.bytes.size());
    const auto flood = [&](int n) {
      for (int k = 0; k < n; ++k) link.handle_datagram(kind.bytes.data(), size, loopback(16001));
    };
    flood(1000);
    EXPECT_EQ(LogCapture::count(kind.log), UDP_WRONG_LOG_LINES);
    EXPECT_EQ(LogCapture::count("further wrong datagrams of this hour not logged"), 1);
    clock.advance_ms(UDP_WRONG_LOG_PERIOD_S * 1000);
    flood(1000);
    // Counts run on from the first flood: the new period allows the same number of lines again,
    // plus one more closing notice.
    EXPECT_EQ(LogCapture::count(kind.log), 2 * UDP_WRONG_LOG_LINES);
    EXPECT_EQ(LogCapture::count("further wrong datagrams of this hour not logged"), 2);
    EXPECT_EQ(sink.count(), 0u);
    // The clock is local to the loop body, so it has to be uninstalled before it goes out of
    // scope. The checks above are EXPECT_ and not ASSERT_, which would return early and leave a
    // dangling pointer.
    SetClock(nullptr);
  }
}

TEST(NetworkUdp, ClosedLinkAndFailedSendReportFailure) {
  LogCapture log;
  SetTelegramTrace(true);
  CEibNetwork link;
  const _eib_telegram tel = make_tel(1);
  EXPECT_EQ(link.send_telegram(tel), 0);
  EXPECT_EQ(LogCapture::count("->NV: "), 0);

  // The counter is shared by all links, so the checks are relative to its value before opening.
  const int readers = CNetwork::m_nreader_count.load();
  // Port 0 cannot be sent to.
  ASSERT_EQ(link.socket_open("127.0.0.1", free_udp_port(), 0, 1), 1);
  // The reader may count itself in only after socket_open has returned, hence the wait. After
  // socket_close the count is compared at once, so closing must not return before the reader has
  // left.
  EXPECT_TRUE(wait_until([&] { return CNetwork::m_nreader_count.load() == readers + 1; }));
  EXPECT_EQ(link.send_telegram(tel), 0);
  EXPECT_EQ(LogCapture::count("CNetwork::PutData sendto - Error\n"), 1);
  EXPECT_EQ(link.PutData(0, &tel, UDP_MAX_PAYLOAD + 1, 24), 0);

  link.socket_close();
  EXPECT_FALSE(link.is_open());
  EXPECT_EQ(CNetwork::m_nreader_count.load(), readers);
  EXPECT_EQ(link.send_telegram(tel), 0);
  EXPECT_EQ(LogCapture::count("CNetwork::wait_thread_leave ERROR still running\n"), 0);
  SetTelegramTrace(false);
}

}  // namespace
