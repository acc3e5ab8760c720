// The EIB part: loop-back mode, the TP-UART mode against a scripted coupler
// on a pseudo-terminal and the tunnel mode against a scripted gateway, with
// the router, panel and broadcast outlets recorded.
#include <gtest/gtest.h>

#include <mutex>

#include "buses/eibd.h"
#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "parts.h"
#include "test_support/units.h"
#include "test_support/part_test.h"

using bustest::knx_frame;
using bustest::LogCapture;
using bustest::PtyPair;
using bustest::UdpPeer;
using bustest::wait_until;

namespace {

_eib_unit make_unit(const char* name, uint8_t main, uint8_t middle, uint8_t sub, uint8_t read) {
  _eib_unit u = test_support::Unit(name, main, middle, sub, 1);
  u.Read = read;
  return u;
}

_eib_telegram write_to(uint8_t main, uint8_t middle, uint8_t sub, uint8_t cmd = CMD_WRITE) {
  _eib_telegram t(cmd);
  t.set_src_addr(1, 1, 99);
  t.set_dest_addr(main, middle, sub);
  t.eis = 1;
  t.len = 1;
  t.data[0] = 1;
  return t;
}

}  // namespace

class EibPart : public test_support::PartTest<CQuarzel_EIBD> {
 protected:
  struct PanelMsg {
    int32_t id;
    std::vector<uint8_t> bytes;
  };

  void SetUp() override {
    PartTest::SetUp();
    _eibd_config& c = config.m_eibd_config;
    c.UseEibd = 1;
    c.UartMode = 2;
    c.Addr_Sender[0] = 1;
    c.Addr_Sender[1] = 1;
    c.Addr_Sender[2] = 10;
    CopyText(c.IPAddrLocal, sizeof(c.IPAddrLocal), "0.0.0.0");
  }

  void make_part() {
    EibPartOutlets out;
    out.send_netvar = recorder.outlets().send_netvar;
    out.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
      std::lock_guard<std::mutex> g(mutex);
      const uint8_t* b = static_cast<const uint8_t*>(data);
      panels.push_back({id, std::vector<uint8_t>(b, b + size)});
    };
    out.broadcast = [this](const _eib_telegram&) {
      std::lock_guard<std::mutex> g(mutex);
      broadcasts++;
    };
    part.reset(new CQuarzel_EIBD(config, out));
  }
  // The part on a coupler in TP-UART mode at the slave side of pty.
  void use_tpuart(const PtyPair& pty) {
    _eibd_config& c = config.m_eibd_config;
    c.UartMode = 0;
    CopyText(c.CommPort, sizeof(c.CommPort), pty.slave_path.c_str());
  }
  // Tunnel 0 to the gateway on loopback.
  void use_gateway(test_support::TunnelGateway& gateway) {
    _eibd_config& c = config.m_eibd_config;
    CopyText(c.KnxNetIp_Remote_Ip[0], EIBD_IP_SIZE, "127.0.0.1");
    c.KnxNetIp_Port[0] = gateway.port();
    c.KnxNetIp_Use_It[0] = 1;
  }
  // Starts the made part and lets seconds pass on the clock seam (every
  // second one drives the tunnels) until tunnel 0 is connected.
  void connect_tunnel(CManualClock& clock) {
    ASSERT_EQ(part->Init_EIB_Communication(), 1);
    ASSERT_TRUE(bustest::tick_seconds_until(
        clock, [&] { return part->tunnel(0).connection_state() == 4; }));
  }
  std::vector<PanelMsg> panel_msgs(int32_t id) {
    std::lock_guard<std::mutex> g(mutex);
    std::vector<PanelMsg> out;
    for (const PanelMsg& m : panels) {
      if (m.id == id) out.push_back(m);
    }
    return out;
  }

  std::mutex mutex;
  std::vector<PanelMsg> panels;
  int broadcasts = 0;
};

TEST_F(EibPart, DisabledPartStartsNothingAndDropsTelegrams) {
  config.m_eibd_config.UseEibd = 0;
  make_part();
  EXPECT_EQ(part->Init_EIB_Communication(), 0);
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(write_to(1, 2, 3));
  EXPECT_EQ(part->queue_size(), 0u);
}

TEST_F(EibPart, LoopBackRoutesBusTelegramsBackWithTheSendGap) {
  config.m_eibd_config.UseLoopBackTest = 1;
  config.m_eibd_config.TpUartSleeptime = 5;
  make_part();
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  EXPECT_TRUE(part->reports_running());
  ASSERT_EQ(panel_msgs(MSG_EIB_STATE).size(), 1u);
  EXPECT_EQ(panel_msgs(MSG_EIB_STATE)[0].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

  // Internal addresses and answers never reach the bus.
  part->OnNetvar(write_to(16, 0, 1));
  part->OnNetvar(write_to(1, 16, 1));
  part->OnNetvar(write_to(1, 2, 4, CMD_RESPONSE));
  auto start = std::chrono::steady_clock::now();
  for (uint8_t i = 0; i < 20; i++) part->OnNetvar(write_to(1, 2, i + 1));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 20; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20 * 4));
  for (size_t i = 0; i < 20; i++) {
    EXPECT_EQ(recorder.at(i).channel, CHANNEL_EIB);
    EXPECT_EQ(recorder.at(i).t.dest[0], 1);
    EXPECT_EQ(recorder.at(i).t.dest[1], 2);
    EXPECT_EQ(recorder.at(i).t.dest[2], i + 1);
  }

  // Mode 2: one state message per tunnel, also for unused ones.
  {
    std::lock_guard<std::mutex> g(mutex);
    panels.clear();
  }
  part->send_status();
  std::vector<PanelMsg> states = panel_msgs(MSG_EIB_STATE);
  ASSERT_EQ(states.size(), 8u);
  for (uint8_t i = 0; i < 8; i++) {
    EXPECT_EQ(states[i].bytes, (std::vector<uint8_t>{i, 0, 0, 0}));
  }
}

TEST_F(EibPart, TpUartModeReadsOutSendsReceivesAndRecovers) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  use_tpuart(pty);
  config.m_network_config.BroadcastSend = 1;
  config.EibUnits().Replace({make_unit("a", 1, 2, 3, 1), make_unit("internal", 15, 0, 1, 1),
                             make_unit("quiet", 1, 2, 5, 0)});
  make_part();
  LogCapture log;
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  EXPECT_EQ(pty.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
  EXPECT_EQ(part->link_state(), 1);

  // The initial read-out asks 1/2/3 only; the coupler confirms.
  const size_t read_wire = 2 * 8 + 2;
  std::vector<uint8_t> read = pty.read(read_wire);
  ASSERT_EQ(read.size(), read_wire);
  EXPECT_EQ(read[1], 0xBC);
  EXPECT_EQ(read[3], 0x11);   // source 1.1
  EXPECT_EQ(read[5], 10);     // .10
  EXPECT_EQ(read[7], 0x0A);   // 1/2
  EXPECT_EQ(read[9], 3);      // /3
  EXPECT_EQ(read[15], 0x00);  // CMD_READ
  pty.write({TPUART_CONFIRM_POSITIVE});
  std::vector<PanelMsg> netvars = panel_msgs(MSG_NETVAR);
  ASSERT_EQ(netvars.size(), 1u);
  EXPECT_EQ(netvars[0].bytes.size(), sizeof(_eib_telegram));
  EXPECT_EQ(broadcasts, 1);
  ASSERT_TRUE(wait_until([&] { return !part->initial_read(); }));
  EXPECT_TRUE(pty.silent(300));  // 15/0/1 and the unreadable point are skipped

  // A frame from the bus is routed on channel 11.
  CEibMessage_Uart in;
  in.init(CMD_WRITE);
  in.set_source(1, 1, 20);
  in.set_destination(2, 3, 4);
  const uint8_t value = 1;
  in.set_data(&value, 1);
  pty.write(std::vector<uint8_t>(in.frame(), in.frame() + in.frame_size()));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  EXPECT_EQ(recorder.at(0).channel, CHANNEL_EIB);
  EXPECT_EQ(recorder.at(0).t.dest[0], 2);
  EXPECT_EQ(recorder.at(0).t.src[2], 20);
  EXPECT_EQ(part->bus_state(), 1);

  // A silent coupler: four attempts with a reset before the fourth, then
  // the bus state drops and the next telegram starts with a reset.
  part->OnNetvar(write_to(1, 2, 3));
  ASSERT_TRUE(LogCapture::wait_for("CEibMessage_Uart_Local::send() -> ERROR TIMEOUT\n"));
  std::vector<uint8_t> wire = pty.read(4 * read_wire + 1);
  EXPECT_EQ(wire.size(), 4 * read_wire + 1);
  // The part logs the timeout before it drops the state.
  EXPECT_TRUE(wait_until([&] { return part->bus_state() == 0; }));
  EXPECT_TRUE(part->reset_request());
  {
    std::lock_guard<std::mutex> g(mutex);
    panels.clear();
  }
  part->send_status();
  ASSERT_EQ(panel_msgs(MSG_EIB_STATE).size(), 1u);
  EXPECT_EQ(panel_msgs(MSG_EIB_STATE)[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));

  part->OnNetvar(write_to(1, 2, 3));
  std::vector<uint8_t> first = pty.read(1);
  EXPECT_EQ(first, std::vector<uint8_t>{TPUART_RESET_REQUEST});
  EXPECT_EQ(pty.read(read_wire).size(), read_wire);
  pty.write({TPUART_CONFIRM_POSITIVE});
  EXPECT_TRUE(LogCapture::wait_for("RESETTING TP-UART\n"));
  ASSERT_TRUE(wait_until([&] { return !part->reset_request(); }));

  // A state indication with the temperature warning.
  pty.write({0x17});
  EXPECT_TRUE(LogCapture::wait_for("TW TEMPERATURE WARN. = 1\n"));
  EXPECT_EQ(LogCapture::count("GOT RESPONSE ERROR: 0x17\n"), 1);
  EXPECT_TRUE(part->temp_warning());
  part->stop();
}

TEST_F(EibPart, ASilentCouplerIsLoggedOncePerOutage) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  use_tpuart(pty);
  config.EibUnits().Replace({});
  make_part();
  LogCapture log;
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  EXPECT_EQ(pty.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
  const char* kTimeout = "CEibMessage_Uart_Local::send() -> ERROR TIMEOUT\n";
  const size_t wire = 2 * 8 + 2;

  // Three telegrams the coupler does not answer: each is tried four times
  // with a reset before the fourth, the later ones after a reset; one
  // timeout and one reset line.
  for (uint8_t i = 0; i < 3; i++) part->OnNetvar(write_to(1, 2, i + 1));
  const size_t all = 3 * (4 * wire + 1) + 2;
  EXPECT_EQ(pty.read(all, 4 * nettest::kWaitMs).size(), all);
  EXPECT_TRUE(pty.silent(600));
  EXPECT_EQ(LogCapture::count(kTimeout), 1);
  EXPECT_EQ(LogCapture::count("RESETTING TP-UART\n"), 1);

  // The coupler takes one; its next outage is logged again.
  part->OnNetvar(write_to(1, 2, 4));
  EXPECT_EQ(pty.read(1 + wire).size(), 1 + wire);
  pty.write({TPUART_CONFIRM_POSITIVE});
  ASSERT_TRUE(wait_until([&] { return !part->reset_request(); }));
  part->OnNetvar(write_to(1, 2, 5));
  ASSERT_TRUE(LogCapture::wait_for(kTimeout, 2, 2 * nettest::kWaitMs));
  part->stop();
}

using test_support::TunnelGateway;

TEST_F(EibPart, TunnelModeConnectsByHeartbeatAndCarriesTelegrams) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  TunnelGateway gateway(7);
  use_gateway(gateway);
  config.EibUnits().Replace({make_unit("a", 1, 2, 3, 1)});
  make_part();
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(clock));
  EXPECT_EQ(part->link_state(), 1);

  // The first connection starts the read-out: a READ of 1/2/3 with the
  // first sequence number of the connection.
  ASSERT_TRUE(wait_until([&] { return gateway.requests().size() == 1; }));
  std::vector<uint8_t> read = gateway.requests()[0];
  ASSERT_EQ(read.size(), 21u);
  EXPECT_EQ(read[7], 7);
  EXPECT_EQ(read[8], 0);
  EXPECT_EQ(read[16], (1 << 3) | 2);
  EXPECT_EQ(read[17], 3);
  EXPECT_EQ(read[20], 0x00);  // CMD_READ

  part->OnNetvar(write_to(1, 2, 3));
  ASSERT_TRUE(wait_until([&] { return gateway.requests().size() == 2; }));
  std::vector<uint8_t> write = gateway.requests()[1];
  ASSERT_EQ(write.size(), 21u);
  EXPECT_EQ(write[8], 1);
  EXPECT_EQ(write[14], 0x11);  // the telegram's own source 1.1.99
  EXPECT_EQ(write[15], 99);
  EXPECT_EQ(write[20], 0x81);

  // A burst goes out whole and in order, each request acknowledged before
  // the next, with the sequence numbers counting on.
  for (uint8_t sub = 10; sub < 40; sub++) part->OnNetvar(write_to(1, 2, sub));
  ASSERT_TRUE(wait_until([&] { return gateway.requests().size() == 32; }));
  for (uint8_t i = 0; i < 30; i++) {
    const std::vector<uint8_t> burst = gateway.requests()[2 + i];
    EXPECT_EQ(burst[8], 2 + i);
    EXPECT_EQ(burst[17], 10 + i);
  }
  // The gateway confirms each request as a real interface does; the
  // confirmations are acknowledged and routed nowhere.
  EXPECT_TRUE(wait_until([&] { return part->tunnel(0).confirmations() == 32; }));

  // From the gateway: routed on channel 11.
  gateway.queue_to_client(test_support::knx_group_indication(2, 3, 4, {0x80}));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  EXPECT_EQ(recorder.at(0).channel, CHANNEL_EIB);
  EXPECT_EQ(recorder.at(0).t.dest[1], 3);
  EXPECT_TRUE(wait_until([&] { return gateway.acknowledged() == 1; }));

  // Main groups 16 to 31 are read with their five bits: a telegram to
  // 20/1/1 does not land on 4/1/1, and, as an internal address, is not
  // routed from the bus (logged once); the next bus telegram is.
  {
    LogCapture log;
    for (int i = 0; i < 2; i++)
      gateway.queue_to_client(test_support::knx_group_indication(20, 1, 1, {0x81}));
    gateway.queue_to_client(test_support::knx_group_indication(4, 1, 1, {0x81}));
    ASSERT_TRUE(wait_until([&] { return recorder.size() == 2; }));
    const _eib_telegram next = recorder.at(1).t;
    EXPECT_EQ(std::vector<uint8_t>(next.dest, next.dest + 3), (std::vector<uint8_t>{4, 1, 1}));
    EXPECT_EQ(
        LogCapture::count("CQuarzel_EIBD::telegram from the bus to internal address 20/1/1 not "
                          "routed\n"),
        1);
  }

  {
    std::lock_guard<std::mutex> g(mutex);
    panels.clear();
  }
  part->send_status();
  std::vector<PanelMsg> states = panel_msgs(MSG_EIB_STATE);
  ASSERT_EQ(states.size(), 8u);
  EXPECT_EQ(states[0].bytes, (std::vector<uint8_t>{0, 4, 7, 0}));
  EXPECT_EQ(states[1].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));

  part->stop();  // closes the tunnels
  EXPECT_TRUE(wait_until([&] { return gateway.disconnects() >= 1; }));
  EXPECT_FALSE(part->tunnel(0).is_open());
}

// A telegram no tunnel acknowledges was not taken by the bus: it does not
// count as the link's progress, so a full link holds no panel back for it.
TEST_F(EibPart, ATelegramTheGatewayDoesNotAcknowledgeIsNoProgress) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  TunnelGateway gateway(7);
  use_gateway(gateway);
  make_part();
  // Real milliseconds: long enough to see the progress right after the work.
  part->set_progress_window_ms(2000);
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(clock));

  part->OnNetvar(write_to(1, 2, 3));
  ASSERT_TRUE(wait_until([&] { return part->makes_progress(); })) << "an acknowledged telegram";
  ASSERT_TRUE(wait_until([&] { return !part->makes_progress(); })) << "the window passed";

  gateway.set_acknowledge(false);
  const uint64_t taken = part->taken_count();
  part->OnNetvar(write_to(1, 2, 4));
  ASSERT_TRUE(wait_until([&] { return part->taken_count() > taken && !part->working(); },
                         8 * test_support::kWaitMs));
  EXPECT_FALSE(part->makes_progress());
  part->stop();
}

// A gateway with no free connection refuses the CONNECT_REQUEST: the part
// asks again at its next regular step, not at once again and again.
TEST_F(EibPart, AGatewayWithoutAFreeConnectionIsAskedAgainAtTheNextStep) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  UdpPeer gateway;
  CopyText(config.m_eibd_config.KnxNetIp_Remote_Ip[0], EIBD_IP_SIZE, "127.0.0.1");
  config.m_eibd_config.KnxNetIp_Port[0] = gateway.port();
  config.m_eibd_config.KnxNetIp_Use_It[0] = 1;
  make_part();
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  const std::vector<uint8_t> refusal = knx_frame(
      KNX_CONNECT_RESPONSE, {0, 0x24, 0x08, 0x01, 127, 0, 0, 1, 0x0E, 0x57, 0x04, 0x04, 0, 0});
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] {
      return !gateway.receive_service(KNX_CONNECT_REQUEST, 20).empty();
    })) << round;
    gateway.answer(refusal);
    EXPECT_TRUE(gateway.receive_service(KNX_CONNECT_REQUEST, 1000).empty()) << round;
  }
  EXPECT_EQ(part->tunnel(0).connect_status(), 0x24);
  EXPECT_FALSE(part->tunnel(0).connected());
  part->stop();
}

// A relay that drops the gateway's acknowledgements: each telegram goes out
// once and is repeated once, 1 s later, with the same sequence number; then
// the connection is closed for its own channel and the telegram is lost
// with a line. The next connection does not send it again, so the bus gets
// each telegram once.
TEST_F(EibPart, AnUnacknowledgedTelegramIsRepeatedOnceAndNotSentAgainOnTheNextConnection) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  TunnelGateway gateway(7);
  use_gateway(gateway);
  make_part();
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(clock));
  LogCapture log;
  gateway.set_acknowledge(false);
  part->OnNetvar(write_to(1, 2, 3));
  ASSERT_TRUE(LogCapture::wait_for("CKnxNetIp_Network::telegram to 1/2/3 lost: not acknowledged\n",
                                   1, 4 * test_support::kWaitMs));
  const std::vector<std::vector<uint8_t>> sent = gateway.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], sent[1]) << "the repeat carries the same sequence number";
  ASSERT_TRUE(wait_until([&] { return gateway.disconnects() == 1; }));
  EXPECT_EQ(gateway.disconnect_channels(), (std::vector<uint8_t>{7}));
  // Acknowledged again: the next connection carries the next telegram only.
  gateway.set_acknowledge(true);
  ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] { return part->tunnel(0).connected(); }));
  part->OnNetvar(write_to(1, 2, 4));
  ASSERT_TRUE(wait_until([&] { return gateway.request_count() == 3; }));
  EXPECT_EQ(gateway.requests()[2][17], 4);
  EXPECT_EQ(gateway.requests()[2][8], 0) << "the first of the new connection";
  EXPECT_EQ(LogCapture::count("tunnel_request timeout, try again 0 from 1\n"), 1);
  part->stop();
}

// A gateway that accepts each connection and ends it at once is connected
// again after a pause that grows (1 s, 2 s, 4 s, ...), not hundreds of times
// a second, and never gets a DISCONNECT_REQUEST for channel 0; telegrams
// written meanwhile wait, and the log grows by a few lines only.
TEST_F(EibPart, AGatewayThatEndsEachConnectionAtOnceIsAskedAgainAfterAGrowingPause) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  TunnelGateway gateway(7);
  gateway.set_disconnect_at_once(true);
  use_gateway(gateway);
  make_part();
  LogCapture log;
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] { return gateway.connects() >= 1; }));
  const int64_t start = clock.monotonic_ms();
  for (int n = 0; n < 20000; n++) part->OnNetvar(write_to(1, 2, static_cast<uint8_t>(n)));
  // 20 s of the seam's time, a second at a time.
  for (int s = 0; s < 20; s++) {
    clock.advance_ms(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_LE(gateway.connects(), 6) << "in " << clock.monotonic_ms() - start << " ms";
  EXPECT_GE(gateway.connects(), 3);
  for (uint8_t channel : gateway.disconnect_channels()) EXPECT_NE(channel, 0);
  // A request written in a connection's short life waits for the next.
  EXPECT_LE(gateway.request_count(), 2u * gateway.connects());
  EXPECT_LT(LogCapture::lines().size(), 100u) << LogCapture::text();
  part->stop();
}
