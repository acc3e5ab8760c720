// KNXnet/IP tunnelling client: the cEMI codec, and the connection state
// machine, sending and receiving against a scripted gateway on 127.0.0.1.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <mutex>
#include <string>

#include "buses/knxnetip.h"
#include "clock.h"
#include "log_limit.h"
#include "daemon/buses/bus_test_util.h"

using bustest::knx_frame;
using bustest::LogCapture;
using bustest::UdpPeer;
using bustest::wait_until;

namespace {

// A CONNECT_RESPONSE whose data endpoint is data_port of 127.0.0.1, or, with
// 0, left to the client (0.0.0.0:0: the endpoint the answer came from).
std::vector<uint8_t> connect_response(uint8_t channel, uint8_t status, uint16_t data_port = 0) {
  const uint8_t host = data_port != 0 ? 127 : 0, last = data_port != 0 ? 1 : 0;
  return knx_frame(
      KNX_CONNECT_RESPONSE,
      {channel, status, 0x08, 0x01, host, 0, 0, last, static_cast<uint8_t>(data_port >> 8),
       static_cast<uint8_t>(data_port & 0xFF), 0x04, 0x04, 0x11, 0xF0});
}

std::vector<uint8_t> tunnelling_request(uint8_t channel, uint8_t sequence,
                                        const std::vector<uint8_t>& cemi) {
  std::vector<uint8_t> body = {0x04, channel, sequence, 0x00};
  body.insert(body.end(), cemi.begin(), cemi.end());
  return knx_frame(KNX_TUNNELLING_REQUEST, body);
}

// An L_Data.ind from 1.1.20 to 2/3/4 with the given length field and bytes
// from the APCI octet on.
std::vector<uint8_t> cemi_ind(uint8_t length, const std::vector<uint8_t>& apci_and_data,
                              const std::vector<uint8_t>& info = {}) {
  std::vector<uint8_t> c = {0x29, static_cast<uint8_t>(info.size())};
  c.insert(c.end(), info.begin(), info.end());
  const std::vector<uint8_t> rest = {0xBC, 0xE0, 0x11, 20, (2 << 3) | 3, 4, length, 0x00};
  c.insert(c.end(), rest.begin(), rest.end());
  c.insert(c.end(), apci_and_data.begin(), apci_and_data.end());
  return c;
}

// Points peer's answers at the tunnel's socket (a peer the tunnel has not
// sent to).
void aim(UdpPeer& peer, uint16_t port) { peer.last_from = nettest::loopback(port); }

}  // namespace

TEST(KnxCemi, EncodesTelegramsAsLDataRequest) {
  _eib_telegram sw(CMD_WRITE);
  sw.set_src_addr(1, 1, 10);
  sw.set_dest_addr(1, 2, 3);
  sw.len = 1;
  sw.data[0] = 1;
  uint8_t out[32];
  ASSERT_EQ(KnxEncodeCemi(sw, out, sizeof(out)), 11);
  const std::vector<uint8_t> expected_sw = {0x11, 0x00, 0x8C, 0xE0, 0x11, 0x0A,
                                            0x0A, 0x03, 0x01, 0x00, 0x81};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 11), expected_sw);

  _eib_telegram fl(CMD_RESPONSE);
  fl.set_src_addr(15, 15, 255);
  fl.set_dest_addr(14, 7, 200);
  fl.len = 3;
  fl.data[0] = 0x0C;
  fl.data[1] = 0x1A;
  ASSERT_EQ(KnxEncodeCemi(fl, out, sizeof(out)), 13);
  const std::vector<uint8_t> expected_fl = {0x11, 0x00, 0x8C, 0xE0, 0xFF, 0xFF, 0x77,
                                            0xC8, 0x03, 0x00, 0x40, 0x0C, 0x1A};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 13), expected_fl);

  // A read request of a data point of any type is the service alone:
  // length 1, no value bits.
  _eib_telegram read = fl;
  read.cmd = CMD_READ;
  ASSERT_EQ(KnxEncodeCemi(read, out, sizeof(out)), 11);
  const std::vector<uint8_t> expected_read = {0x11, 0x00, 0x8C, 0xE0, 0xFF, 0xFF,
                                              0x77, 0xC8, 0x01, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 11), expected_read);

  uint8_t request[64];
  ASSERT_EQ(KnxBuildTunnellingRequest(7, 9, fl, request, sizeof(request)), 23);
  const std::vector<uint8_t> head = {0x06, 0x10, 0x04, 0x20, 0x00, 23, 0x04, 7, 9, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(request, request + 10), head);

  _eib_telegram too_long(CMD_WRITE);
  too_long.len = 16;
  EXPECT_EQ(KnxEncodeCemi(too_long, out, sizeof(out)), 0);
  EXPECT_EQ(KnxEncodeCemi(fl, out, 12), 0);  // no room
}

TEST(KnxCemi, DecodesOnlyFramesThatHoldTheirFields) {
  struct Case {
    const char* what;
    std::vector<uint8_t> cemi;
    bool ok;
    uint8_t cmd, len;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"switch", cemi_ind(1, {0x81}), true, CMD_WRITE, 1, {0x01}},
      {"float", cemi_ind(3, {0x40, 0x0C, 0x1A}), true, CMD_RESPONSE, 3, {0x0C, 0x1A}},
      {"additional info skipped",
       cemi_ind(2, {0x80, 0x33}, {0x03, 0x01, 0x02}),
       true,
       CMD_WRITE,
       2,
       {0x33}},
      {"data cut short", cemi_ind(3, {0x80, 0x0C}), false, 0, 0, {}},
      {"no command octet", cemi_ind(1, {}), false, 0, 0, {}},
      {"length above 15", cemi_ind(16, std::vector<uint8_t>(17, 0x80)), false, 0, 0, {}},
      {"info longer than frame", {0x29, 0x40, 0xBC}, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    _eib_telegram t;
    t.eis = 9;  // untouched on failure, cleared on success
    const KnxFrameInfo got = KnxDecodeCemi(c.cemi.data(), static_cast<int>(c.cemi.size()), t);
    EXPECT_EQ(got.kind, c.ok ? KnxFrameKind::GroupValue : KnxFrameKind::Undecodable) << c.what;
    if (!c.ok) {
      EXPECT_EQ(t.eis, 9) << c.what;
      continue;
    }
    EXPECT_EQ(t.cmd, c.cmd) << c.what;
    EXPECT_EQ(t.len, c.len) << c.what;
    EXPECT_EQ(t.eis, 0) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(t.src, t.src + 3), (std::vector<uint8_t>{1, 1, 20}));
    EXPECT_EQ(std::vector<uint8_t>(t.dest, t.dest + 3), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(std::vector<uint8_t>(t.data, t.data + c.data.size()), c.data) << c.what;
  }
}

// Only an L_Data.ind of a group value service to a group address is a
// telegram for the data points; everything else a gateway passes on is
// told apart with what it is about.
TEST(KnxCemi, TellsGroupValueTelegramsFromEverythingElse) {
  auto with = [](std::vector<uint8_t> cemi, size_t at, uint8_t value) {
    cemi[at] = value;
    return cemi;
  };
  const std::vector<uint8_t> write = cemi_ind(1, {0x81});
  struct Case {
    const char* what;
    std::vector<uint8_t> cemi;
    KnxFrameKind kind;
    uint16_t detail;
  };
  const Case cases[] = {
      {"group write", write, KnxFrameKind::GroupValue, 0},
      {"group read", cemi_ind(1, {0x00}), KnxFrameKind::GroupValue, 0},
      {"group response", cemi_ind(2, {0x40, 0x12}), KnxFrameKind::GroupValue, 0},
      // Control field 2 bit 7 clear: the same 16 bits as 2/3/4 name 1.3.4.
      {"individual destination", with(write, 3, 0x60), KnxFrameKind::IndividualDestination, 0x1304},
      {"memory write (connected data)", with(cemi_ind(4, {0x82, 0x10, 0x00, 0x55}), 9, 0x42),
       KnxFrameKind::TransportService, 0x42},
      {"connect", with(cemi_ind(0, {}), 9, 0x80), KnxFrameKind::TransportService, 0x80},
      {"no application octet", cemi_ind(0, {}), KnxFrameKind::ApplicationService, KNX_APCI_NONE},
      {"restart", with(cemi_ind(1, {0x80}), 9, 0x03), KnxFrameKind::ApplicationService, 0x380},
      {"service 0x3C0", with(cemi_ind(1, {0xC0}), 9, 0x03), KnxFrameKind::ApplicationService,
       0x3C0},
      {"individual address write", cemi_ind(1, {0xC0}), KnxFrameKind::ApplicationService, 0x0C0},
      {"L_Data.req", with(write, 0, 0x11), KnxFrameKind::MessageCode, 0x11},
      {"L_Raw.req", with(write, 0, 0x10), KnxFrameKind::MessageCode, 0x10},
      {"L_Busmon.ind", with(write, 0, 0x2B), KnxFrameKind::MessageCode, 0x2B},
      {"property read",
       {0xFC, 0x00, 0x00, 0x01, 0x34, 0x10, 0x01},
       KnxFrameKind::MessageCode,
       0xFC},
      {"property write",
       {0xF6, 0x00, 0x00, 0x01, 0x34, 0x10, 0x01, 0x00},
       KnxFrameKind::MessageCode,
       0xF6},
      {"L_Data.con", with(write, 0, CEMI_L_DATA_CON), KnxFrameKind::Confirmation, CEMI_L_DATA_CON},
  };
  for (const Case& c : cases) {
    _eib_telegram t;
    const KnxFrameInfo got = KnxDecodeCemi(c.cemi.data(), static_cast<int>(c.cemi.size()), t);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    EXPECT_EQ(got.detail, c.detail) << c.what;
  }
}

TEST(KnxCemi, MainGroupsAboveFifteenKeepTheirNumber) {
  const std::vector<uint8_t> cemi = test_support::knx_group_indication(20, 1, 1, {0x81});
  _eib_telegram t;
  ASSERT_EQ(KnxDecodeCemi(cemi.data(), static_cast<int>(cemi.size()), t).kind,
            KnxFrameKind::GroupValue);
  EXPECT_EQ(std::vector<uint8_t>(t.dest, t.dest + 3), (std::vector<uint8_t>{20, 1, 1}));
}

// A group address on the bus: main in five bits, middle in three. Every
// such address goes out and comes back as itself; one the bus cannot carry
// is not encoded at all rather than as another address.
TEST(KnxCemi, GroupAddressesRoundTripAndOthersAreRefused) {
  uint8_t out[32];
  for (int main = 0; main <= 31; main++) {
    for (int middle = 0; middle <= 7; middle++) {
      _eib_telegram t(CMD_WRITE);
      t.set_dest_addr(static_cast<uint8_t>(main), static_cast<uint8_t>(middle), 77);
      t.len = 1;
      t.data[0] = 1;
      ASSERT_EQ(KnxEncodeCemi(t, out, sizeof(out)), 11) << main << "/" << middle;
      out[0] = CEMI_L_DATA_IND;
      _eib_telegram back;
      ASSERT_EQ(KnxDecodeCemi(out, 11, back).kind, KnxFrameKind::GroupValue);
      EXPECT_EQ(
          std::vector<uint8_t>(back.dest, back.dest + 3),
          (std::vector<uint8_t>{static_cast<uint8_t>(main), static_cast<uint8_t>(middle), 77}));
    }
  }
  const uint8_t refused[][3] = {{1, 9, 5}, {1, 15, 7}, {1, 8, 0}, {32, 0, 1}, {14, 14, 1}};
  for (const auto& dest : refused) {
    _eib_telegram t(CMD_WRITE);
    t.set_dest_addr(dest);
    t.len = 1;
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(KnxEncodeCemi(t, out, sizeof(out)), 0) << int(dest[0]) << "/" << int(dest[1]);
    EXPECT_EQ(KnxBuildTunnellingRequest(1, 0, t, out, sizeof(out)), 0);
    EXPECT_EQ(out[16], 0xEE);  // nothing written where the address would go
  }
}

// ------------------------------------------------ against a scripted gateway

class KnxTunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection upkeep's seconds pass on the clock seam.
    SetClock(&clock);
    tunnel.set_step_handler([this] { steps_asked++; });
    tunnel.set_handlers(
        [this](const _eib_telegram& t, const KnxFrameInfo&) {
          std::lock_guard<std::mutex> g(mutex);
          telegrams.push_back(t);
        },
        [this](uint8_t s) {
          std::lock_guard<std::mutex> g(mutex);
          link_states.push_back(s);
        });
    tunnel.set_confirmation_handler([this](const _eib_telegram& t) {
      std::lock_guard<std::mutex> g(mutex);
      confirmed_subs.push_back(t.dest[2]);
    });
    tunnel.set_lost_handler([this](const _eib_telegram& t) {
      std::lock_guard<std::mutex> g(mutex);
      lost_subs.push_back(t.dest[2]);
      return true;
    });
    tunnel.configure("0.0.0.0", "127.0.0.1", gateway.port());
  }
  void TearDown() override { SetClock(nullptr); }

  // Drives the state machine to state 4 with a gateway that answers, its
  // data endpoint on data_port (0: the gateway's own port).
  void connect(uint8_t channel, uint16_t data_port = 0) {
    tunnel.check_connection();  // 0 -> 1: socket, CONNECT_REQUEST
    std::vector<uint8_t> request = gateway.receive_service(KNX_CONNECT_REQUEST);
    ASSERT_EQ(request.size(), 26u);
    gateway.answer(connect_response(channel, 0, data_port));
    ASSERT_TRUE(wait_until([&] { return tunnel.connect_channel() == channel; }));
    tunnel.check_connection();  // 1 -> 2
    ASSERT_TRUE(tunnel.connected());
    tunnel.check_connection();  // 2 -> 3: CONNECTIONSTATE_REQUEST
    std::vector<uint8_t> state = gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST);
    ASSERT_EQ(state.size(), 16u);
    EXPECT_EQ(state[6], channel);
    gateway.answer(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {channel, 0}));
    ASSERT_TRUE(wait_until([&] { return tunnel.state_channel() == channel; }));
    tunnel.check_connection();  // 3 -> 4
    ASSERT_EQ(tunnel.connection_state(), 4);
  }

  std::vector<uint8_t> states() {
    std::lock_guard<std::mutex> g(mutex);
    return link_states;
  }
  size_t telegram_count() {
    std::lock_guard<std::mutex> g(mutex);
    return telegrams.size();
  }

  struct Request {
    uint8_t sequence, sub, channel;
  };
  // The oldest waiting telegram sent through a gateway that acknowledges
  // it: the request's sequence number, destination sub-address and channel.
  Request acknowledged_waiting() {
    auto sent =
        std::async(std::launch::async, [&] { return tunnel.put_waiting() && tunnel.await_ack(); });
    std::vector<uint8_t> request = gateway.receive_service(KNX_TUNNELLING_REQUEST);
    if (request.size() < 21) return {0, 0, 0};
    gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, request[7], request[8], 0x00}));
    EXPECT_TRUE(sent.get());
    return {request[8], request[17], request[7]};
  }

  CManualClock clock{1700000000000};
  UdpPeer gateway;
  std::atomic<int> steps_asked{0};
  std::mutex mutex;
  std::vector<_eib_telegram> telegrams;
  std::vector<uint8_t> link_states;
  // The sub groups of the tunnel's own telegrams confirmed and lost.
  std::vector<int> confirmed_subs, lost_subs;
  // Last: its reader thread, which calls the handlers above, ends before
  // what they write to goes.
  CKnxNetIp_Network tunnel;
};

// A gateway may carry what it acknowledged in another order: each
// confirmation confirms the waiting write with its bytes, and one confirmed
// after a later write is no loss. A write the gateway passes over waits
// from the confirmation that passed it, whatever comes after, and is lost
// with the line of a write never confirmed. A confirmation of other bytes
// than a write confirms none and does not hold its wait: the write is lost
// once its own wait has passed.
TEST_F(KnxTunnel, AWriteIsConfirmedInAnyOrderAndLostOnlyWhenItsWaitPasses) {
  LogCapture log;
  connect(5);
  uint8_t request_sequence = 0, gateway_sequence = 0;
  // A 1-bit "on" to 1/2/sub, sent and acknowledged; its confirmation.
  const auto send_acked = [&](uint8_t sub) {
    _eib_telegram t(CMD_WRITE);
    t.set_dest_addr(1, 2, sub);
    t.len = 1;
    t.data[0] = 1;
    auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
    std::vector<uint8_t> request = gateway.receive_service(KNX_TUNNELLING_REQUEST);
    EXPECT_GE(request.size(), 11u);
    gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, request_sequence++, 0x00}));
    EXPECT_TRUE(sent.get());
    std::vector<uint8_t> con(request.begin() + std::min<size_t>(10, request.size()), request.end());
    if (!con.empty()) con[0] = CEMI_L_DATA_CON;
    return con;
  };
  // The gateway's confirmation, and a bus telegram behind it: once that is
  // routed, the reader has taken the confirmation.
  const auto confirm = [&](const std::vector<uint8_t>& con) {
    const size_t routed = telegram_count();
    gateway.answer(tunnelling_request(5, gateway_sequence++, con));
    gateway.answer(tunnelling_request(5, gateway_sequence++, cemi_ind(1, {0x80})));
    ASSERT_TRUE(wait_until([&] { return telegram_count() == routed + 1; }));
  };
  const auto subs = [&](const std::vector<int>& of) {
    std::lock_guard<std::mutex> g(mutex);
    return of;
  };
  const int wait_ms = KnxTunnelTimings{}.confirm_wait_ms;

  const std::vector<uint8_t> confirmation_of_3 = send_acked(3);
  const std::vector<uint8_t> confirmation_of_4 = send_acked(4);
  ASSERT_NO_FATAL_FAILURE(confirm(confirmation_of_4));
  ASSERT_NO_FATAL_FAILURE(confirm(confirmation_of_3));
  EXPECT_EQ(subs(confirmed_subs), (std::vector<int>{4, 3}));
  EXPECT_TRUE(subs(lost_subs).empty());
  EXPECT_EQ(LogCapture::text().find("lost"), std::string::npos) << LogCapture::text();

  // 6 is passed over by 7; 8's confirmation after it holds no wait of 6.
  send_acked(6);
  const std::vector<uint8_t> confirmation_of_7 = send_acked(7);
  const std::vector<uint8_t> confirmation_of_8 = send_acked(8);
  ASSERT_NO_FATAL_FAILURE(confirm(confirmation_of_7));
  clock.advance_ms(wait_ms - 1000);
  ASSERT_NO_FATAL_FAILURE(confirm(confirmation_of_8));
  EXPECT_TRUE(subs(lost_subs).empty());
  clock.advance_ms(1001);
  tunnel.check_connection();
  EXPECT_EQ(subs(confirmed_subs), (std::vector<int>{4, 3, 7, 8}));
  EXPECT_EQ(subs(lost_subs), std::vector<int>{6});
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegram to 1/2/6 lost: not confirmed\n"), 1);

  std::vector<uint8_t> other_bytes = send_acked(5);
  ASSERT_FALSE(other_bytes.empty());
  other_bytes.back() ^= 0x01;  // "off" for "on"
  clock.advance_ms(wait_ms - 1000);
  ASSERT_NO_FATAL_FAILURE(confirm(other_bytes));
  clock.advance_ms(1001);
  tunnel.check_connection();
  EXPECT_EQ(subs(confirmed_subs), (std::vector<int>{4, 3, 7, 8}));
  EXPECT_EQ(subs(lost_subs), (std::vector<int>{6, 5}));
}

TEST_F(KnxTunnel, ConnectsSendsReceivesAndKeepsAlive) {
  LogCapture log;
  connect(5);
  EXPECT_EQ(states(), (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::ConnectResponse, channel_id: 0x5, state: 0x0\n"),
            1);

  // The CONNECT_REQUEST carried the local address and the bound port.
  // Sending: sequence 0 first, acknowledged by the gateway.
  _eib_telegram t(CMD_WRITE);
  t.set_src_addr(1, 1, 10);
  t.set_dest_addr(1, 2, 3);
  t.len = 1;
  t.data[0] = 1;
  for (uint8_t seq = 0; seq < 2; seq++) {
    auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
    std::vector<uint8_t> request = gateway.receive_service(KNX_TUNNELLING_REQUEST);
    ASSERT_EQ(request.size(), 21u);
    EXPECT_EQ(request[7], 5);
    EXPECT_EQ(request[8], seq);
    EXPECT_EQ(request[20], 0x81);
    gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, seq, 0x00}));
    EXPECT_TRUE(sent.get());
  }

  // Receiving: acknowledged with the request's sequence, then routed.
  gateway.answer(tunnelling_request(5, 0, cemi_ind(3, {0x80, 0x0C, 0x1A})));
  std::vector<uint8_t> ack = gateway.receive_service(KNX_TUNNELLING_ACK);
  EXPECT_EQ(ack, knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 0, 0x00}));
  ASSERT_TRUE(wait_until([&] { return telegram_count() == 1; }));
  {
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(telegrams[0].cmd, CMD_WRITE);
    EXPECT_EQ(telegrams[0].len, 3);
    EXPECT_EQ(telegrams[0].data[0], 0x0C);
    EXPECT_EQ(telegrams[0].data[1], 0x1A);
  }

  // The gateway's confirmation of the daemon's own telegram is acknowledged
  // and counted, not routed as a second copy; a negative one is logged.
  std::vector<uint8_t> con = cemi_ind(1, {0x81});
  con[0] = CEMI_L_DATA_CON;
  gateway.answer(tunnelling_request(5, 1, con));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 1, 0x00}));
  con[2] |= CEMI_CTRL1_CONFIRM_ERROR;
  gateway.answer(tunnelling_request(5, 2, con));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 2, 0x00}));
  // The log line is the reader's last step of the second one.
  EXPECT_TRUE(LogCapture::wait_for("CKnxNetIp_Network::negative confirmation for 2/3/4\n"));
  EXPECT_EQ(tunnel.confirmations(), 2u);
  EXPECT_EQ(tunnel.failed_confirmations(), 1u);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::negative confirmation for 2/3/4\n"), 1);
  EXPECT_EQ(telegram_count(), 1u);

  // Heartbeat: a CONNECTIONSTATE_REQUEST 60 s after the last one (the
  // gateway drops a connection without one for 120 s), however often the
  // state machine steps in between.
  for (int i = 0; i < 29; i++) {
    clock.advance_ms(2000);
    tunnel.check_connection();
  }
  clock.advance_ms(1999);
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 4);
  EXPECT_TRUE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST, 200).empty()) << "too early";
  clock.advance_ms(1);
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 3);
  std::vector<uint8_t> heartbeat = gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST);
  ASSERT_EQ(heartbeat.size(), 16u);
  EXPECT_EQ(heartbeat[6], 5);
  // Unanswered: asked again 10 s later, three requests in all; an answer
  // to any of them keeps the connection.
  clock.advance_ms(9999);
  tunnel.check_connection();
  EXPECT_TRUE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST, 200).empty()) << "too early";
  clock.advance_ms(1);
  tunnel.check_connection();
  EXPECT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty());
  clock.advance_ms(10000);
  tunnel.check_connection();
  EXPECT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty());
  gateway.answer(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {5, 0}));
  ASSERT_TRUE(wait_until([&] { return tunnel.state_channel() == 5; }));
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 4);
  EXPECT_TRUE(tunnel.connected());
  // The next heartbeat 60 s after the last request: three requests 10 s
  // apart go unanswered, the connection is given up and asked for again at
  // once.
  clock.advance_ms(60000);
  tunnel.check_connection();
  for (int request = 1; request < 3; request++) {
    EXPECT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty()) << request;
    clock.advance_ms(10000);
    tunnel.check_connection();
  }
  EXPECT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty());
  EXPECT_TRUE(tunnel.connected());
  clock.advance_ms(10000);
  tunnel.check_connection();
  EXPECT_FALSE(tunnel.connected());
  EXPECT_EQ(tunnel.connection_state(), 1);
  EXPECT_FALSE(gateway.receive_service(KNX_DISCONNECT_REQUEST).empty());
  EXPECT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::m_connection_state: 3, Channel: 0, Status: 0\n"),
            1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::connection state request 1 of 3 unanswered\n"),
            2);

  // Closing sends a DISCONNECT_REQUEST and ends the reader.
  tunnel.socket_close();
  EXPECT_FALSE(tunnel.is_open());
  EXPECT_FALSE(tunnel.reader_running());
}

// A request without an acknowledgement is repeated once, with the same
// sequence number, 1 s after the first send; without one again the
// connection is closed (DISCONNECT_REQUEST for its channel) and the
// telegram is lost: the next connection does not send it again, where the
// bus might get it twice.
TEST_F(KnxTunnel, AnUnacknowledgedRequestIsRepeatedOnceThenTheConnectionCloses) {
  connect(3);
  clock.advance_ms(60000);  // the connection has lasted: connected again at once
  LogCapture log;
  _eib_telegram t(CMD_READ);
  t.set_dest_addr(1, 2, 3);
  t.len = 1;
  auto start = std::chrono::steady_clock::now();
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
  std::vector<std::vector<uint8_t>> requests;
  std::vector<std::chrono::steady_clock::time_point> at;
  // Generous waits: on a loaded machine the repeat may come late.
  for (std::vector<uint8_t> r;
       requests.size() < 2 && !(r = gateway.receive_service(KNX_TUNNELLING_REQUEST)).empty();) {
    requests.push_back(r);
    at.push_back(std::chrono::steady_clock::now());
  }
  EXPECT_FALSE(sent.get());
  ASSERT_EQ(requests.size(), 2u) << "the first send and one repeat";
  // After the repeat: no further send, the DISCONNECT_REQUEST comes next.
  const std::vector<uint8_t> next = gateway.receive();
  ASSERT_GE(next.size(), 4u);
  EXPECT_EQ((next[2] << 8) | next[3], KNX_DISCONNECT_REQUEST);
  EXPECT_EQ(requests[0], requests[1]) << "same sequence number";
  EXPECT_GE(at[1] - start, std::chrono::milliseconds(950));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(LogCapture::count("tunnel_request timeout, try again 0 from 1\n"), 1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::Error Send Timeout!!!!!!!!!\n"), 1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegram to 1/2/3 lost: not acknowledged\n"), 1);
  ASSERT_EQ(next.size(), 16u);
  EXPECT_EQ(next[6], 3) << "the connection's own channel";
  EXPECT_EQ(tunnel.connection_state(), 0);
  EXPECT_FALSE(tunnel.connected());
  EXPECT_TRUE(tunnel.step_wanted()) << "connected again at the next turn";
  EXPECT_EQ(tunnel.waiting_count(), 0u) << "not sent again";
  // The next connection carries what is sent next, not the lost telegram.
  connect(4);
  EXPECT_FALSE(tunnel.put_waiting());
  EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_REQUEST, 300).empty());
}

TEST_F(KnxTunnel, MalformedDatagramsAreDroppedWithoutRouting) {
  connect(4);
  LogCapture log;
  const std::vector<std::vector<uint8_t>> bad = {
      {0x06, 0x10, 0x04},                                   // shorter than a header
      {0x05, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 4, 0, 0},  // wrong header length
      {0x06, 0x10, 0x04, 0x20, 0x00, 0x40, 0x04, 4, 0, 0},  // longer than received
      knx_frame(KNX_TUNNELLING_ACK, {0x04, 4}),             // ack cut short
      knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {4}),         // answer cut short
      knx_frame(0x0530, {0x01, 0x02}),                      // unknown service
  };
  for (const auto& d : bad) gateway.answer(d);
  // Tunnelling requests that cannot be decoded are still acknowledged.
  gateway.answer(tunnelling_request(4, 0, cemi_ind(3, {0x80, 0x0C})));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 4, 0, 0x00}));
  gateway.answer(tunnelling_request(4, 1, {}));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 4, 1, 0x00}));
  // A DISCONNECT_REQUEST cut short ends nothing.
  gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {4}));
  gateway.answer(tunnelling_request(4, 2, {}));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 4, 2, 0x00}));

  // One line of each kind in its period, the others counted.
  EXPECT_TRUE(LogCapture::wait_for("undecodable tunnelling request"));
  EXPECT_EQ(LogCapture::count("malformed frame ("), 1);
  EXPECT_EQ(LogCapture::count("short frame 0x"), 1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::unknown SID\n"), 1);
  EXPECT_EQ(LogCapture::count("undecodable tunnelling request\n"), 1);
  EXPECT_EQ(LogCapture::count("DisConnectRequest"), 0);
  EXPECT_EQ(telegram_count(), 0u);
  EXPECT_TRUE(tunnel.connected());
  EXPECT_EQ(tunnel.connection_state(), 4);
  EXPECT_TRUE(tunnel.reader_running());
  tunnel.socket_close();
  EXPECT_EQ(LogCapture::count("malformed frames dropped ... and 1 more\n"), 1);
  EXPECT_EQ(LogCapture::count("short frames dropped ... and 2 more\n"), 1);
  EXPECT_EQ(LogCapture::count("undecodable tunnelling requests ... and 2 more\n"), 1);
}

TEST_F(KnxTunnel, ConnectionAnswersDecideTheState) {
  LogCapture log;
  // CONNECT_RESPONSE without a channel: there is no connection to end, so
  // no DISCONNECT_REQUEST (for channel 0); a gateway with no free
  // connection is asked again at the connect timeout.
  tunnel.check_connection();
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
  gateway.answer(connect_response(0, KNX_E_NO_MORE_CONNECTIONS));
  ASSERT_TRUE(LogCapture::wait_for("ConnectResponse, channel_id: 0x0, state: 0x24"));
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 0);
  EXPECT_FALSE(tunnel.connected());
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::m_connection_state: 1\n"), 1);
  clock.advance_ms(tunnel.timings().connect_answer_ms - 1);
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 0);
  clock.advance_ms(1);
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 1);
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
  EXPECT_TRUE(gateway.receive_service(KNX_DISCONNECT_REQUEST, 200).empty());

  // A connection-state answer with an error status ends a connection that
  // had lasted at once: the tunnel asks for a step, and that step, with the
  // clock where it was, sends a DISCONNECT_REQUEST for the connection and a
  // CONNECT_REQUEST, and no further connection-state request. Ignoring
  // errors keeps a connection only while the gateway still knows it: "no
  // such connection" (0x21, a gateway that restarted) always makes it
  // again.
  struct Case {
    uint8_t status;
    bool ignore;
    bool kept;
  };
  const Case cases[] = {
      {KNX_E_CONNECTION_ID, false, false},
      {KNX_E_CONNECTION_ID, true, false},
      {0x27, false, false},  // the gateway's bus connection is down
      {0x27, true, true},
  };
  uint8_t channel = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.ignore ? " ignored" : ""));
    tunnel.set_ignore_errors(c.ignore);
    gateway.answer(connect_response(channel, 0));
    ASSERT_TRUE(wait_until([&] { return tunnel.connect_channel() == channel; }));
    tunnel.check_connection();
    clock.advance_ms(tunnel.timings().connection_held_ms);
    tunnel.check_connection();
    ASSERT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty());
    gateway.answer(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {channel, c.status}));
    ASSERT_TRUE(
        wait_until([&] { return tunnel.state_channel() == channel && tunnel.step_wanted(); }));
    tunnel.check_connection();
    EXPECT_EQ(tunnel.connected(), c.kept);
    if (c.kept) {
      EXPECT_EQ(tunnel.connection_state(), 4);
      EXPECT_EQ(states().back(), 1);
      EXPECT_TRUE(gateway.receive(200).empty());
      continue;
    }
    EXPECT_EQ(tunnel.connection_state(), 1);
    EXPECT_EQ(states().back(), 0);
    const std::vector<uint8_t> disconnect = gateway.receive();
    ASSERT_EQ(disconnect.size(), 16u);
    EXPECT_EQ((disconnect[2] << 8) | disconnect[3], KNX_DISCONNECT_REQUEST);
    EXPECT_EQ(disconnect[6], channel);
    const std::vector<uint8_t> connect = gateway.receive();
    ASSERT_EQ(connect.size(), 26u);
    EXPECT_EQ((connect[2] << 8) | connect[3], KNX_CONNECT_REQUEST);
    channel++;
  }
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::connection state request answered with 0x21 (no "
                              "such connection), connecting again\n"),
            2);
  EXPECT_EQ(
      LogCapture::count(
          "CKnxNetIp_Network::connection state request answered with 0x27, connecting again\n"),
      1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::m_connection_state: 3, Channel: 12, State: 39\n"),
            1);
}

// A gateway with no free connection, like one that does not answer, is
// asked again at the connect timeout (10 s), so it is connected within
// that of the moment it has room or is back; a gateway that refuses for
// another reason is asked again after a pause that starts at 1 s and
// doubles up to 60 s. The outage is one log line with its reason, not the
// reconnect's dozen lines a step, and the connection made again is one
// line with the attempts it took. No DISCONNECT_REQUEST goes out: there is
// no connection.
TEST_F(KnxTunnel, AFullOrSilentGatewayIsAskedEveryTenSecondsOtherRefusalsAfterAGrowingPause) {
  struct Case {
    bool answers;
    uint8_t status;
    const char* outage;
    std::vector<int64_t> gaps;  // ms from one CONNECT_REQUEST to the next
  };
  const Case cases[] = {
      {true,
       0x22,  // the gateway has no such connection type
       "refused the connection (0x22), asked again after a growing pause",
       {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}},
      {true,
       KNX_E_NO_MORE_CONNECTIONS,
       "refused the connection (0x24, no more connections), asked again every 10000 ms",
       {10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000}},
      {false,
       0,
       "does not answer the connect request",
       {10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000}},
  };
  const std::string gateway_name = "gateway 127.0.0.1:" + std::to_string(gateway.port());
  uint8_t channel = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outage);
    tunnel.configure("0.0.0.0", "127.0.0.1", gateway.port());
    LogCapture log;
    tunnel.check_connection();
    size_t lines_at_outage = 0;
    int64_t asked_at = clock.monotonic_ms();
    for (size_t attempt = 1; attempt <= c.gaps.size(); attempt++) {
      ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty()) << attempt;
      if (c.answers) {
        gateway.answer(connect_response(0, c.status));
        ASSERT_TRUE(wait_until([&] { return tunnel.connect_status() == c.status; }));
      }
      // Steps every 500 ms until the next request goes out.
      const uint32_t requests = tunnel.connect_requests();
      while (tunnel.connect_requests() == requests) {
        clock.advance_ms(500);
        tunnel.check_connection();
        ASSERT_FALSE(tunnel.connected());
      }
      const int64_t now = clock.monotonic_ms();
      EXPECT_EQ(now - asked_at, c.gaps[attempt - 1]) << attempt;
      asked_at = now;
      if (attempt == 1) lines_at_outage = LogCapture::lines().size();
    }
    EXPECT_EQ(LogCapture::lines().size(), lines_at_outage) << LogCapture::text();
    EXPECT_EQ(LogCapture::count(gateway_name + " " + c.outage), 1) << LogCapture::text();

    // The ninth request is answered with a channel.
    ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
    gateway.answer(connect_response(channel, 0));
    ASSERT_TRUE(wait_until([&] { return tunnel.connect_channel() == channel; }));
    tunnel.check_connection();
    EXPECT_TRUE(tunnel.connected());
    EXPECT_EQ(LogCapture::count(gateway_name + " connected again after 9 attempts\n"), 1)
        << LogCapture::text();
    EXPECT_EQ(LogCapture::lines().size(), lines_at_outage + 2) << LogCapture::text();
    tunnel.socket_close();
    gateway.receive_service(KNX_DISCONNECT_REQUEST, 100);
    channel++;
  }
}

// A gateway that accepts every connection and ends it at once is connected
// again after a pause that grows from 1 s up to 60 s, with one log line a
// period about it; a connection that lasts starts the pause from nothing.
TEST_F(KnxTunnel, ConnectionsThatEndAtOnceAreMadeAgainAfterAGrowingPause) {
  KnxTunnelTimings timings;
  timings.log_period_ms = 3600000;  // one period for the whole test
  tunnel.set_timings(timings);
  LogCapture log;
  std::vector<int64_t> gaps;
  int64_t asked_at = clock.monotonic_ms();
  tunnel.check_connection();
  for (int round = 0; round < 8; round++) {
    ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty()) << round;
    gateway.answer(connect_response(5, 0));
    ASSERT_TRUE(wait_until([&] { return tunnel.step_wanted(); }));
    tunnel.check_connection();
    ASSERT_TRUE(tunnel.connected());
    gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {5, 0, 8, 1, 127, 0, 0, 1, 0x0E, 0x57}));
    ASSERT_FALSE(gateway.receive_service(KNX_DISCONNECT_RESPONSE).empty());
    ASSERT_TRUE(wait_until([&] { return !tunnel.connected() && tunnel.step_wanted(); }));
    tunnel.check_connection();
    while (tunnel.connection_state() != 1) {
      clock.advance_ms(500);
      tunnel.check_connection();
    }
    gaps.push_back(clock.monotonic_ms() - asked_at);
    asked_at = clock.monotonic_ms();
  }
  EXPECT_EQ(gaps, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
  EXPECT_EQ(LogCapture::count("ended the connection at once"), 1) << LogCapture::text();
  EXPECT_EQ(LogCapture::count("Send_ConnectRequest"), 1) << "routine lines kept out";
  // This one lasts: when it ends, it is made again at once.
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
  gateway.answer(connect_response(5, 0));
  ASSERT_TRUE(wait_until([&] { return tunnel.step_wanted(); }));
  tunnel.check_connection();
  ASSERT_TRUE(tunnel.connected());
  clock.advance_ms(tunnel.timings().connection_held_ms);
  gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {5, 0, 8, 1, 127, 0, 0, 1, 0x0E, 0x57}));
  ASSERT_TRUE(wait_until([&] { return !tunnel.connected() && tunnel.step_wanted(); }));
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 1);
  EXPECT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
}

// The gateway ends the connection (it had no heartbeat in time, or it
// restarts): the request is answered with a DISCONNECT_RESPONSE and the
// next step, which the tunnel asks for at once, connects again. A send
// waiting for its acknowledgement gives up at once and its telegram waits
// for the new connection.
TEST_F(KnxTunnel, GatewayDisconnectIsAnsweredAndConnectedAgainAtOnce) {
  connect(4);
  clock.advance_ms(60000);  // a connection that has lasted
  LogCapture log;
  // For another connection: ignored with a line, nothing ends.
  gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {7, 0, 8, 1, 127, 0, 0, 1, 0x0E, 0x57}));
  ASSERT_TRUE(LogCapture::wait_for(
      "CKnxNetIp_Network::DisConnectRequest, channel_id: 0x7, not this connection (0x4), "
      "ignored\n"));
  EXPECT_TRUE(gateway.receive_service(KNX_DISCONNECT_RESPONSE, 300).empty());
  EXPECT_TRUE(tunnel.connected());
  EXPECT_FALSE(tunnel.step_wanted());

  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  t.len = 1;
  t.data[0] = 1;
  const auto start = std::chrono::steady_clock::now();
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
  ASSERT_FALSE(gateway.receive_service(KNX_TUNNELLING_REQUEST).empty());
  const int asked_before = steps_asked.load();
  gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {4, 0, 8, 1, 127, 0, 0, 1, 0x0E, 0x57}));
  EXPECT_EQ(gateway.receive_service(KNX_DISCONNECT_RESPONSE),
            knx_frame(KNX_DISCONNECT_RESPONSE, {4, KNX_E_NO_ERROR}));
  // The reader answers first and then ends the connection: its last step
  // is asking for a step.
  ASSERT_TRUE(wait_until([&] { return steps_asked.load() > asked_before; }));
  EXPECT_FALSE(sent.get());
  EXPECT_EQ(LogCapture::count("tunnel_request timeout"), 0) << "gave up at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
  EXPECT_EQ(tunnel.waiting_count(), 1u);
  EXPECT_FALSE(tunnel.connected());
  EXPECT_TRUE(tunnel.step_wanted());
  EXPECT_GT(steps_asked.load(), asked_before);
  EXPECT_EQ(LogCapture::count(
                "CKnxNetIp_Network::DisConnectRequest, channel_id: 0x4, connecting again\n"),
            1);

  // The step: a new CONNECT_REQUEST, no DISCONNECT_REQUEST for the
  // connection the gateway ended.
  tunnel.check_connection();
  std::vector<uint8_t> next = gateway.receive();
  ASSERT_GE(next.size(), 4u);
  EXPECT_EQ((next[2] << 8) | next[3], KNX_CONNECT_REQUEST);
  gateway.answer(connect_response(6, 0));
  ASSERT_TRUE(wait_until([&] { return tunnel.step_wanted(); }));
  tunnel.check_connection();
  EXPECT_TRUE(tunnel.connected());
  // The waiting telegram goes out on the new connection, sequence 0.
  const Request request = acknowledged_waiting();
  EXPECT_EQ(request.channel, 6);
  EXPECT_EQ(request.sequence, 0);
  EXPECT_EQ(request.sub, 3);
  EXPECT_EQ(tunnel.waiting_count(), 0u);
  EXPECT_EQ(LogCapture::count("lost"), 0);
}

// While the connection is down, telegrams wait in their order (at most
// kWaitingBound, the oldest dropped: one line, and once its period has
// ended the count of the rest); once connected they go out first, and a
// telegram put meanwhile goes behind them.
TEST_F(KnxTunnel, TelegramsWaitForTheConnectionInTheirOrder) {
  KnxTunnelTimings timings;
  timings.log_period_ms = 1000;
  tunnel.set_timings(timings);
  LogCapture log;
  auto write = [](int n) {
    _eib_telegram t(CMD_WRITE);
    t.set_dest_addr(1, static_cast<uint8_t>(n / 256), static_cast<uint8_t>(n % 256));
    t.len = 1;
    return t;
  };
  const int kOver = 500;
  const int total = static_cast<int>(CKnxNetIp_Network::kWaitingBound) + kOver;
  for (int n = 0; n < total; n++) EXPECT_FALSE(tunnel.put(write(n))) << n;
  EXPECT_EQ(tunnel.waiting_count(), CKnxNetIp_Network::kWaitingBound);
  EXPECT_EQ(LogCapture::count("lost"), 1) << LogCapture::text();
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegram to 1/0/0 lost: too many waiting for the "
                              "connection\n"),
            1);
  tunnel.flush_log();
  EXPECT_EQ(tunnel.next_log_flush_ms(), 1000);
  clock.advance_ms(1000);
  tunnel.flush_log();
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegrams lost: too many waiting for the "
                              "connection ... and 499 more\n"),
            1)
      << LogCapture::text();
  EXPECT_EQ(tunnel.next_log_flush_ms(), -1);
  EXPECT_TRUE(gateway.receive(200).empty()) << "nothing sent while down";

  connect(2);
  EXPECT_EQ(acknowledged_waiting().sub, kOver % 256);
  // Put while older ones wait: the oldest goes out, the new one waits last.
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(write(total)); });
  std::vector<uint8_t> request = gateway.receive_service(KNX_TUNNELLING_REQUEST);
  ASSERT_EQ(request.size(), 21u);
  EXPECT_EQ(request[17], (kOver + 1) % 256);
  gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 2, request[8], 0x00}));
  EXPECT_TRUE(sent.get());
  int expected = kOver + 2;
  while (tunnel.waiting_count() > 0) {
    const Request r = acknowledged_waiting();
    ASSERT_EQ(r.sub, expected % 256) << expected;
    expected++;
  }
  EXPECT_EQ(expected, total + 1) << "the one put last came last";
  EXPECT_FALSE(tunnel.put_waiting());

  // Stopping the part drops what still waits, one line with the count,
  // and writes the counts still open.
  tunnel.socket_close();
  tunnel.configure("0.0.0.0", "127.0.0.1", gateway.port());
  for (int n = 0; n < total + 3 - kOver; n++) tunnel.put(write(n));
  tunnel.drop_waiting();
  EXPECT_EQ(tunnel.waiting_count(), 0u);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::1000 waiting telegrams lost: the bus link "
                              "stopped\n"),
            1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegrams lost: too many waiting for the "
                              "connection ... and 2 more\n"),
            1)
      << LogCapture::text();
}

// A telegram waits for the connection kKnxWaitingHoldMs at most from its
// put: one that waited longer is lost with a line and never reaches the
// gateway, also one whose request the gateway's DISCONNECT_REQUEST cut
// short; a younger one still goes out.
TEST_F(KnxTunnel, ATelegramWaitingLongerThanTheHoldIsLostNotSentLate) {
  LogCapture log;
  auto write = [](uint8_t sub) {
    _eib_telegram t(CMD_WRITE);
    t.set_dest_addr(1, 0, sub);
    t.len = 1;
    t.data[0] = 1;
    return t;
  };
  EXPECT_FALSE(tunnel.put(write(1)));
  clock.advance_ms(kKnxWaitingHoldMs - 1);
  EXPECT_FALSE(tunnel.put(write(2)));
  clock.advance_ms(1);  // 1/0/1 has waited the hold, 1/0/2 not
  connect(2);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegram to 1/0/1 lost: not sent while the "
                              "gateway was away\n"),
            1)
      << LogCapture::text();
  EXPECT_EQ(acknowledged_waiting().sub, 2);
  EXPECT_FALSE(tunnel.put_waiting());
  EXPECT_TRUE(gateway.receive(300).empty()) << "1/0/1 is not sent";

  // A request the gateway cut short keeps the hold of its put.
  clock.advance_ms(60000);
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(write(3)); });
  ASSERT_FALSE(gateway.receive_service(KNX_TUNNELLING_REQUEST).empty());
  gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {2, 0, 8, 1, 127, 0, 0, 1, 0x0E, 0x57}));
  ASSERT_FALSE(gateway.receive_service(KNX_DISCONNECT_RESPONSE).empty());
  EXPECT_FALSE(sent.get());
  ASSERT_EQ(tunnel.waiting_count(), 1u);
  clock.advance_ms(kKnxWaitingHoldMs);
  tunnel.check_connection();  // the step the gateway's request asked for
  EXPECT_EQ(tunnel.waiting_count(), 0u);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::telegram to 1/0/3 lost: not sent while the "
                              "gateway was away\n"),
            1)
      << LogCapture::text();
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECT_REQUEST).empty());
  gateway.answer(connect_response(5, 0));
  ASSERT_TRUE(wait_until([&] { return tunnel.connect_channel() == 5; }));
  tunnel.check_connection();
  ASSERT_TRUE(tunnel.connected());
  EXPECT_FALSE(tunnel.put_waiting());
  EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_REQUEST, 300).empty()) << "1/0/3 is not sent";
}

TEST(KnxTunnelIdle, UnconfiguredTunnelNeverSends) {
  LogCapture log;
  CKnxNetIp_Network tunnel;
  _eib_telegram t(CMD_WRITE);
  EXPECT_FALSE(tunnel.send(t));
  for (int i = 0; i < 4; i++) tunnel.check_connection();
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::m_connection_state: 1\n"), 2);
  EXPECT_EQ(tunnel.connection_state(), 0);
  EXPECT_FALSE(tunnel.is_open());
  EXPECT_EQ(LogCapture::count("Send_"), 0);
}

// The gateway repeats a TUNNELLING_REQUEST whose acknowledgement it missed,
// with the same sequence number: acknowledged again, delivered once. A
// request for another channel (an earlier connection's) is neither
// acknowledged nor delivered. A new connection numbers from 0 again.
TEST_F(KnxTunnel, ARepeatedRequestIsAcknowledgedAgainButDeliveredOnce) {
  connect(5);
  LogCapture log;
  auto receive = [&](uint8_t channel, uint8_t sequence, uint8_t value, bool acknowledged) {
    gateway.answer(tunnelling_request(channel, sequence, cemi_ind(1, {value})));
    if (acknowledged) {
      EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
                knx_frame(KNX_TUNNELLING_ACK, {0x04, channel, sequence, 0x00}))
          << int(sequence);
    } else {
      EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_ACK, 300).empty()) << int(sequence);
    }
  };
  receive(5, 0, 0x81, true);
  receive(5, 0, 0x81, true);  // the repeat
  receive(6, 1, 0x82, false);
  receive(5, 1, 0x80, true);
  // A repeated confirmation of an own telegram is counted once too.
  std::vector<uint8_t> con = cemi_ind(1, {0x81});
  con[0] = CEMI_L_DATA_CON;
  for (int i = 0; i < 2; i++) {
    gateway.answer(tunnelling_request(5, 2, con));
    EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
              knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 2, 0x00}));
  }
  receive(5, 3, 0x83, true);
  ASSERT_TRUE(wait_until([&] { return telegram_count() == 3; }));
  EXPECT_EQ(tunnel.confirmations(), 1u);
  EXPECT_EQ(LogCapture::count(
                "CKnxNetIp_Network::tunnelling request for channel 0x6 ignored (connection 0x5)\n"),
            1);

  tunnel.socket_close();
  tunnel.configure("0.0.0.0", "127.0.0.1", gateway.port());
  connect(5);
  receive(5, 0, 0x81, true);
  ASSERT_TRUE(wait_until([&] { return telegram_count() == 4; }));
  std::lock_guard<std::mutex> g(mutex);
  const std::vector<uint8_t> values = {telegrams[0].data[0], telegrams[1].data[0],
                                       telegrams[2].data[0], telegrams[3].data[0]};
  EXPECT_EQ(values, (std::vector<uint8_t>{1, 0, 3, 1}));
}

// Only the acknowledgement of the request in flight ends its wait: one with
// another sequence number (a late one of an earlier request), another
// channel or an error status leaves it unacknowledged, and it goes again.
TEST_F(KnxTunnel, OnlyTheMatchingAcknowledgementEndsTheWait) {
  connect(5);
  LogCapture log;
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  t.len = 1;
  t.data[0] = 1;
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
  const std::vector<uint8_t> request = gateway.receive_service(KNX_TUNNELLING_REQUEST);
  ASSERT_EQ(request.size(), 21u);
  const uint8_t sequence = request[8];
  gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, uint8_t(sequence + 1), 0x00}));
  gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 6, sequence, 0x00}));
  gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, sequence, 0x29}));
  EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_REQUEST), request) << "sent again";
  gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, sequence, 0x00}));
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(LogCapture::count("tunnel_request timeout, try again 0 from 1\n"), 1);
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::tunnelling request 0 acknowledged with error "
                              "0x29\n"),
            1);
  EXPECT_TRUE(tunnel.connected());
}

// A connection-state answer about another channel (a late one about an
// earlier connection) does not keep this connection: the request is still
// waited for and asked again.
TEST_F(KnxTunnel, AStateAnswerAboutAnotherChannelKeepsNothing) {
  connect(5);
  clock.advance_ms(60000);
  tunnel.check_connection();
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty());
  gateway.answer(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {4, 0}));
  // An acknowledged tunnelling request behind it shows it has been read.
  gateway.answer(tunnelling_request(5, 0, cemi_ind(1, {0x81})));
  ASSERT_FALSE(gateway.receive_service(KNX_TUNNELLING_ACK).empty());
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 3);
  clock.advance_ms(10000);
  tunnel.check_connection();
  ASSERT_FALSE(gateway.receive_service(KNX_CONNECTIONSTATE_REQUEST).empty()) << "asked again";
  gateway.answer(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {5, 0}));
  ASSERT_TRUE(wait_until([&] { return tunnel.state_channel() == 5; }));
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 4);
}

// The gateway's requests are taken from the data endpoint its
// CONNECT_RESPONSE names, and acknowledged there; the same request from its
// control endpoint or from another port of its host is neither
// acknowledged nor routed, and a CONNECT_RESPONSE from another port is no
// answer.
TEST_F(KnxTunnel, RequestsAreTakenOnlyFromTheGatewaysDataEndpoint) {
  UdpPeer data;      // the gateway's data endpoint
  UdpPeer stranger;  // another port of the gateway's host
  connect(5, static_cast<uint16_t>(data.port()));
  LogCapture log;
  aim(data, tunnel.local_port());
  aim(stranger, tunnel.local_port());
  stranger.answer(connect_response(9, 0));
  stranger.answer(tunnelling_request(5, 0, cemi_ind(1, {0x81})));
  gateway.answer(tunnelling_request(5, 0, cemi_ind(1, {0x82})));
  data.answer(tunnelling_request(5, 0, cemi_ind(1, {0x83})));
  EXPECT_EQ(data.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 0, 0x00}));
  ASSERT_TRUE(wait_until([&] { return telegram_count() == 1; }));
  EXPECT_TRUE(stranger.receive(300).empty()) << "nothing for the stranger";
  EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_ACK, 300).empty()) << "control endpoint";
  // The next one from the data endpoint shows nothing else was taken.
  data.answer(tunnelling_request(5, 1, cemi_ind(1, {0x84})));
  EXPECT_EQ(data.receive_service(KNX_TUNNELLING_ACK),
            knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, 1, 0x00}));
  ASSERT_TRUE(wait_until([&] { return telegram_count() == 2; }));
  {
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(telegrams[0].data[0], 3);
    EXPECT_EQ(telegrams[1].data[0], 4);
  }
  EXPECT_EQ(tunnel.connect_channel(), 5);
  EXPECT_TRUE(tunnel.connected());
  // The tunnel's own requests go to the data endpoint too, and the data
  // endpoint's acknowledgement ends their wait.
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  t.len = 1;
  auto sent = std::async(std::launch::async, [&] { return tunnel.send(t); });
  const std::vector<uint8_t> request = data.receive_service(KNX_TUNNELLING_REQUEST);
  ASSERT_GE(request.size(), 10u);
  EXPECT_EQ(request[7], 5);
  data.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, request[8], 0x00}));
  EXPECT_TRUE(sent.get());
  EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_REQUEST, 300).empty()) << "control endpoint";
  const std::string stranger_at = "127.0.0.1:" + std::to_string(stranger.port());
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::thread_sock_reader - datagram from " +
                              stranger_at + " ignored\n"),
            1);
  tunnel.socket_close();
  EXPECT_EQ(LogCapture::count_line("CKnxNetIp_Network::thread_sock_reader - datagrams from other "
                                   "senders ignored ... and 2 more\n"),
            1)
      << LogCapture::text();
}

// The gateway's sequence numbers: the expected request is acknowledged and
// routed, the one before it (a repeat whose acknowledgement the gateway
// missed) acknowledged and not routed, any other dropped without an
// acknowledgement. The numbers wrap after 255; each connection starts at 0.
TEST_F(KnxTunnel, OnlyTheExpectedRequestIsTakenAndOnlyItOrItsRepeatAcknowledged) {
  connect(5);
  LogCapture log;
  struct Step {
    uint8_t sequence;
    bool acknowledged, routed;
  };
  const Step steps[] = {
      {0, true, true},     {0, true, false},  {1, true, true},   {200, false, false},
      {50, false, false},  {3, false, false}, {0, false, false}, {1, true, false},
      {255, false, false}, {2, true, true},
  };
  std::vector<uint8_t> expected;
  // Sends the request with the sequence number, a value of its own (the
  // telegram's data byte), and checks the acknowledgement.
  auto receive = [&](uint8_t sequence, uint8_t value, bool acknowledged) {
    gateway.answer(tunnelling_request(5, sequence, cemi_ind(2, {0x80, value})));
    if (acknowledged) {
      EXPECT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
                knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, sequence, 0x00}))
          << int(sequence);
    } else {
      EXPECT_TRUE(gateway.receive_service(KNX_TUNNELLING_ACK, 300).empty()) << int(sequence);
    }
  };
  uint8_t value = 0;
  for (const Step& step : steps) {
    receive(step.sequence, ++value, step.acknowledged);
    if (step.routed) expected.push_back(value);
  }
  // Up to 255 and round: 255 is the repeat of 0's predecessor, 0 is taken.
  for (int sequence = 3; sequence <= 255; sequence++) {
    receive(static_cast<uint8_t>(sequence), ++value, true);
    expected.push_back(value);
  }
  receive(255, ++value, true);
  receive(0, ++value, true);
  expected.push_back(value);
  ASSERT_TRUE(wait_until([&] { return telegram_count() == expected.size(); }));
  {
    std::lock_guard<std::mutex> g(mutex);
    std::vector<uint8_t> routed;
    for (const _eib_telegram& t : telegrams) routed.push_back(t.data[0]);
    EXPECT_EQ(routed, expected);
  }
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::tunnelling request 200 out of sequence "
                              "(expected 2), dropped\n"),
            1);

  // A new connection: the gateway numbers from 0 again.
  tunnel.socket_close();
  EXPECT_EQ(LogCapture::count_line(
                "CKnxNetIp_Network::tunnelling requests out of sequence dropped ... and 4 more\n"),
            1)
      << LogCapture::text();
  tunnel.configure("0.0.0.0", "127.0.0.1", gateway.port());
  connect(5);
  receive(7, ++value, false);
  receive(0, ++value, true);
  ASSERT_TRUE(wait_until([&] { return telegram_count() == expected.size() + 1; }));
  std::lock_guard<std::mutex> g(mutex);
  EXPECT_EQ(telegrams.back().data[0], value);
}

// DISCONNECT_REQUESTs for the connection from another port of the gateway's
// host are not answered and end nothing.
TEST_F(KnxTunnel, DisconnectRequestsFromAnotherPortEndNothing) {
  connect(5);
  LogCapture log;
  UdpPeer stranger;
  aim(stranger, tunnel.local_port());
  const int asked_before = steps_asked.load();
  const int kRounds = 10, kPerRound = 50;
  for (int round = 0; round < kRounds; round++) {
    for (int i = 0; i < kPerRound; i++) {
      stranger.answer(knx_frame(KNX_DISCONNECT_REQUEST, {5, 0, 8, 1, 127, 0, 0, 1, 0, 0}));
    }
    // A request of the gateway's behind them shows they have been read.
    gateway.answer(tunnelling_request(5, static_cast<uint8_t>(round), cemi_ind(1, {0x81})));
    ASSERT_EQ(gateway.receive_service(KNX_TUNNELLING_ACK),
              knx_frame(KNX_TUNNELLING_ACK, {0x04, 5, static_cast<uint8_t>(round), 0x00}))
        << round;
  }
  EXPECT_TRUE(stranger.receive(300).empty()) << "answered";
  EXPECT_TRUE(tunnel.connected());
  EXPECT_EQ(tunnel.connect_channel(), 5);
  EXPECT_FALSE(tunnel.step_wanted());
  EXPECT_EQ(steps_asked.load(), asked_before);
  EXPECT_EQ(LogCapture::count("DisConnectRequest"), 0);
  tunnel.check_connection();
  EXPECT_EQ(tunnel.connection_state(), 4);
  EXPECT_TRUE(gateway.receive_service(KNX_CONNECT_REQUEST, 300).empty()) << "connected again";
}

// A flood of junk, of frames from another port, of unknown, malformed and
// short frames, of requests for other channels and out of sequence writes
// one line of each kind a period; once the period has ended, one line
// each with the count of the others.
TEST_F(KnxTunnel, AFloodOfBadDatagramsWritesOneLineOfEachKindAPeriod) {
  connect(4);
  LogCapture log;
  UdpPeer stranger;
  aim(stranger, tunnel.local_port());
  const int kRounds = 10, kPerRound = 10;
  for (int round = 0; round < kRounds; round++) {
    for (int i = 0; i < kPerRound; i++) {
      stranger.answer({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02});
      gateway.answer(knx_frame(0x0530, {0x01, 0x02}));                      // unknown
      gateway.answer({0x05, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 4, 0, 0});  // header length
      gateway.answer(knx_frame(KNX_TUNNELLING_ACK, {0x04, 4}));             // cut short
      gateway.answer(tunnelling_request(4, 200, cemi_ind(1, {0x81})));      // out of sequence
      gateway.answer(tunnelling_request(6, 0, cemi_ind(1, {0x81})));        // another channel
      gateway.answer(knx_frame(KNX_DISCONNECT_REQUEST, {6, 0, 8, 1, 0, 0, 0, 0, 0, 0}));
    }
    gateway.answer(tunnelling_request(4, static_cast<uint8_t>(round), cemi_ind(1, {0x81})));
    ASSERT_FALSE(gateway.receive_service(KNX_TUNNELLING_ACK).empty()) << round;
  }
  ASSERT_TRUE(wait_until([&] { return telegram_count() == kRounds; }));
  const int kBad = kRounds * kPerRound;
  struct Kind {
    const char* first;  // the line written
    const char* more;   // the count once the period has ended
    int left_out;
  };
  const Kind kinds[] = {
      {"CKnxNetIp_Network::thread_sock_reader - datagram from 127.0.0.1:",
       "CKnxNetIp_Network::thread_sock_reader - datagrams from other senders ignored", kBad - 1},
      {"CKnxNetIp_Network::unknown SID\n", "CKnxNetIp_Network::unknown SID", kBad - 1},
      {"CKnxNetIp_Network::thread_sock_reader - malformed frame (10 bytes), dropped\n",
       "CKnxNetIp_Network::thread_sock_reader - malformed frames dropped", kBad - 1},
      {"CKnxNetIp_Network::thread_sock_reader - short frame 0x0421 (8 bytes), dropped\n",
       "CKnxNetIp_Network::thread_sock_reader - short frames dropped", kBad - 1},
      {"CKnxNetIp_Network::tunnelling request 200 out of sequence (expected 0), dropped\n",
       "CKnxNetIp_Network::tunnelling requests out of sequence dropped", kBad - 1},
      {"CKnxNetIp_Network::tunnelling request for channel 0x6 ignored (connection 0x4)\n",
       "CKnxNetIp_Network::frames for another channel ignored", 2 * kBad - 1},
  };
  for (const Kind& k : kinds) EXPECT_EQ(LogCapture::count(k.first), 1) << k.first;
  // The telegrams taken are traced, a line each at most.
  EXPECT_LE(LogCapture::lines().size(), std::size(kinds) + kRounds) << LogCapture::text();

  clock.advance_ms(CLogLimit::kDefaultPeriodMs);
  // The reader writes the counts at its next pass, within a second.
  for (const Kind& k : kinds) {
    const std::string more =
        std::string(k.more) + " ... and " + std::to_string(k.left_out) + " more\n";
    EXPECT_TRUE(LogCapture::wait_for(more)) << more << LogCapture::text();
  }
  // A new period: its first line is written again.
  gateway.answer(knx_frame(0x0530, {0x01, 0x02}));
  EXPECT_TRUE(LogCapture::wait_for("CKnxNetIp_Network::unknown SID\n", 2));
}
