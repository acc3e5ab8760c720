// The EIB part: loop-back mode, the TP-UART mode against a scripted coupler
// on a pseudo-terminal and the tunnel mode against a scripted gateway, with
// the router, panel and broadcast outlets recorded.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "buses/eibd.h"
#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "log.h"
#include "parts.h"
#include "settings_gate.h"
#include "test_support/units.h"
#include "test_support/part_test.h"
#include "test_support/tpuart_streams.h"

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

// The cEMI frame of a group write to 4/1/3 from 1.1.20 with octets
// changed (offset, value): what a gateway passes on while an installer
// programs a device whose individual address 2.1.3 has the same 16 bits as
// 4/1/3.
std::vector<uint8_t> cemi_changed(const std::vector<std::pair<size_t, uint8_t>>& changes,
                                  const std::vector<uint8_t>& apci_and_data = {0x81}) {
  std::vector<uint8_t> cemi = test_support::knx_group_indication(4, 1, 3, apci_and_data);
  for (const auto& change : changes) cemi[change.first] = change.second;
  return cemi;
}
// Offsets in it: message code, control field 2, transport control.
constexpr size_t kCode = 0, kCtrl2 = 3, kTpci = 9;
constexpr uint8_t kIndividual = 0x60;

// A TP1 frame from 1.1.20 as the coupler passes it on: octet 5 (address
// type, routing counter, length), destination, transport control octet,
// then the application octet and data.
std::vector<uint8_t> tp_frame(uint8_t octet5, uint8_t dest_high, uint8_t dest_low, uint8_t tpci,
                              const std::vector<uint8_t>& apci_and_data) {
  std::vector<uint8_t> f = {
      0xBC,      0x11,     20,
      dest_high, dest_low, static_cast<uint8_t>((octet5 & 0xF0) | (apci_and_data.size()))};
  f.push_back(tpci);
  f.insert(f.end(), apci_and_data.begin(), apci_and_data.end());
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

// The high destination octet of 4/1/3 (and of the individual address 2.1.3).
constexpr uint8_t kHigh413 = (4 << 3) | 1;

// An extended TP1 frame from 1.1.20 to 4/1/sub as the coupler passes it on:
// the length of the application octet and data, the transport control
// octet, then apdu.
std::vector<uint8_t> tp_extended_frame(uint8_t sub, const std::vector<uint8_t>& apdu) {
  std::vector<uint8_t> f = {0x3C, 0xE0, 0x11, 20, kHigh413, sub, static_cast<uint8_t>(apdu.size()),
                            0x00};
  f.insert(f.end(), apdu.begin(), apdu.end());
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

}  // namespace

class EibPart : public test_support::PartTest<CQuarzel_EIBD> {
 protected:
  // The clock seam of the tunnel tests: a member, so that it outlives the
  // part, whose threads and destructor still ask it in TearDown.
  CManualClock clock{1700000000000};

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
    out.echo_to_panels = [this](const _eib_telegram& t) {
      std::lock_guard<std::mutex> g(mutex);
      echoed.push_back(t);
    };
    part.reset(new CQuarzel_EIBD(config, out));
  }
  // The part on a coupler in TP-UART mode at the slave side of pty.
  void use_tpuart(const PtyPair& pty) {
    _eibd_config& c = config.m_eibd_config;
    c.UartMode = 0;
    CopyText(c.CommPort, sizeof(c.CommPort), pty.slave_path.c_str());
  }
  // The part without data points on a coupler at pty, started, its reset
  // request read.
  void start_on_coupler(PtyPair& pty) {
    use_tpuart(pty);
    config.EibUnits().Replace({});
    make_part();
    ASSERT_EQ(part->Init_EIB_Communication(), 1);
    EXPECT_EQ(pty.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
  }
  // The part without data points, connected to the gateway; with timings,
  // its tunnels keep their connections with those.
  void start_on_gateway(CManualClock& clock, test_support::TunnelGateway& gateway,
                        const KnxTunnelTimings* timings = nullptr) {
    use_gateway(gateway);
    config.EibUnits().Replace({});
    make_part();
    if (timings != nullptr) part->set_tunnel_timings(*timings);
    connect_tunnel(clock);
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
  std::vector<_eib_telegram> echoed;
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
                             make_unit("quiet", 1, 2, 5, 0), make_unit("off the bus", 1, 9, 5, 1)});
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
  // 15/0/1, the unreadable point and 1/9/5, which the bus cannot carry,
  // are skipped: neither sent nor announced to the panels.
  EXPECT_TRUE(pty.silent(300));
  EXPECT_EQ(panel_msgs(MSG_NETVAR).size(), 1u);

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

  // A state indication with the temperature warning; a coupler (or a noisy
  // line) repeating it is logged once a period, the rest counted.
  pty.write(std::vector<uint8_t>(20, 0x17));
  pty.write(std::vector<uint8_t>(in.frame(), in.frame() + in.frame_size()));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 2; }));
  EXPECT_EQ(LogCapture::count("TW TEMPERATURE WARN. = 1\n"), 1);
  EXPECT_EQ(LogCapture::count("GOT RESPONSE ERROR: 0x17\n"), 1);
  EXPECT_TRUE(part->temp_warning());
  part->stop();
  EXPECT_EQ(LogCapture::count("GOT RESPONSE ERROR: 0x17 ... and 19 more"), 1);
}

// A write the coupler confirms goes back to the panels once, whoever wrote
// it, as the bus does not hand it back (a tunnel's confirmation does); a
// negative confirmation too (the bus carried it, no device acknowledged
// it). A read only when a panel sent it (the router showed the others); a
// confirmation that comes after the send gave up shows nothing.
TEST_F(EibPart, TpUartGivesAConfirmedWriteBackToThePanels) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  const size_t wire = 2 * 8 + 2;
  struct Case {
    uint8_t from;
    uint8_t cmd;
    uint8_t answer;
    bool echoed;
    uint8_t apci;  // the application octet on the bus (service and the value 1)
  };
  const Case cases[] = {
      {FROM_QZL, CMD_WRITE, TPUART_CONFIRM_POSITIVE, true, 0x81},
      {FROM_QZL, CMD_WRITE, TPUART_CONFIRM_NEGATIVE, true, 0x81},
      {FROM_DAEMON, CMD_WRITE, TPUART_CONFIRM_POSITIVE, true, 0x81},
      {FROM_QZL, CMD_READ, TPUART_CONFIRM_POSITIVE, true, 0x00},
      {FROM_DAEMON, CMD_READ, TPUART_CONFIRM_POSITIVE, false, 0x00},
      // A panel's response (the bus monitor's) is a group response on the bus.
      {FROM_QZL, CMD_RESPONSE, TPUART_CONFIRM_POSITIVE, true, 0x41},
      // So is another daemon's, as its write goes to the bus.
      {FROM_BROADCAST, CMD_RESPONSE, TPUART_CONFIRM_POSITIVE, true, 0x41},
  };
  uint8_t sub = 0;
  for (const Case& c : cases) {
    _eib_telegram t = write_to(1, 2, ++sub, c.cmd);
    t.from = c.from;
    EXPECT_EQ(part->shows_when_carried(t), c.echoed) << int(sub);
    part->OnNetvar(t);
    const std::vector<uint8_t> sent = pty.read(wire);
    ASSERT_EQ(sent.size(), wire) << int(sub);
    // Each octet behind its control octet: the application octet is the 8th.
    EXPECT_EQ(sent[2 * 7 + 1], c.apci) << int(sub);
    pty.write({c.answer});
  }
  // Each answer ended its send: no attempt follows.
  EXPECT_TRUE(pty.silent(300));
  // One the coupler leaves unanswered is given up after four attempts (a
  // reset before the fourth); its confirmation after that shows nothing.
  // The frame from the bus behind it tells that the reader has read it.
  part->OnNetvar(write_to(1, 2, ++sub));
  ASSERT_EQ(pty.read(4 * wire + 1, 4 * nettest::kWaitMs).size(), 4 * wire + 1);
  ASSERT_TRUE(wait_until([&] { return part->reset_request(); }));
  pty.write({TPUART_CONFIRM_POSITIVE});
  pty.write(tp_frame(0xE0, kHigh413, 3, 0x00, {0x81}));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  part->stop();
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    if (cases[i].echoed) expected.push_back(static_cast<uint8_t>(i + 1));
  std::lock_guard<std::mutex> g(mutex);
  std::vector<uint8_t> got;
  for (const _eib_telegram& t : echoed) got.push_back(t.dest[2]);
  EXPECT_EQ(got, expected);
}

TEST_F(EibPart, ASilentCouplerIsLoggedOncePerOutage) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  LogCapture log;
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
  // From the address the gateway gave the connection (1.1.240), not from
  // the telegram's 1.1.99, which another client of the gateway may hold.
  EXPECT_EQ(write[14], 0x11);
  EXPECT_EQ(write[15], 240);
  EXPECT_EQ(write[20], 0x81);

  // A panel's response (the bus monitor's) goes out as a group response.
  _eib_telegram response = write_to(1, 2, 4, CMD_RESPONSE);
  response.from = FROM_QZL;
  EXPECT_TRUE(part->shows_when_carried(response));
  part->OnNetvar(response);
  ASSERT_TRUE(wait_until([&] { return gateway.requests().size() == 3; }));
  EXPECT_EQ(gateway.requests()[2][17], 4);
  EXPECT_EQ(gateway.requests()[2][20], 0x41);

  // A burst goes out whole and in order, each request acknowledged before
  // the next, with the sequence numbers counting on.
  for (uint8_t sub = 10; sub < 40; sub++) part->OnNetvar(write_to(1, 2, sub));
  ASSERT_TRUE(wait_until([&] { return gateway.requests().size() == 33; }));
  for (uint8_t i = 0; i < 30; i++) {
    const std::vector<uint8_t> burst = gateway.requests()[3 + i];
    EXPECT_EQ(burst[8], 3 + i);
    EXPECT_EQ(burst[17], 10 + i);
  }
  // The gateway confirms each request as a real interface does; the
  // confirmations are acknowledged and routed nowhere.
  EXPECT_TRUE(wait_until([&] { return part->tunnel(0).confirmations() == 33; }));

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
// asks again at a later regular step, not at once again and again.
TEST_F(EibPart, AGatewayWithoutAFreeConnectionIsNotAskedAgainAtOnce) {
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

// A gateway that has no free connection for more than a minute and then
// has room: the part asks it every 10 s meanwhile, so the tunnel is up
// within that (and one step) of the gateway having room.
TEST_F(EibPart, AGatewayFullForAMinuteIsConnectedWithinTenSecondsOfHavingRoom) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  gateway.set_full(true);
  use_gateway(gateway);
  config.EibUnits().Replace({});
  make_part();
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] { return gateway.refusals() >= 1; }));
  const int64_t first = clock.monotonic_ms();
  int64_t room_at = -1;
  // A second at a time; each regular step that falls due is waited for
  // before the clock moves on.
  while (!part->tunnel(0).connected()) {
    ASSERT_LT(clock.monotonic_ms() - first, 300000) << gateway.refusals() << " refusals";
    clock.advance_ms(1000);
    const int64_t now = clock.monotonic_ms();
    if (now - part->last_step_ms() >= part->step_ms()) {
      ASSERT_TRUE(wait_until([&] { return part->last_step_ms() == now; })) << "at " << now;
    }
    if (room_at < 0 && now - first >= 71000) {
      gateway.set_full(false);
      room_at = now;
    }
    // A request that found room is answered at once.
    if (gateway.connects() > 0) {
      ASSERT_TRUE(wait_until([&] { return part->tunnel(0).connected(); }));
    }
  }
  ASSERT_GE(room_at, 0);
  EXPECT_LE(clock.monotonic_ms() - room_at,
            part->tunnel(0).timings().connect_answer_ms + part->step_ms());
  EXPECT_GE(gateway.refusals(), 7);
  EXPECT_EQ(gateway.disconnects(), 0) << "no connection to end";
  part->stop();
}

// The gateway restarts and no longer knows the connection: its first
// answer "no such connection" to a heartbeat ends the connection at once,
// also when errors are ignored. The gateway sees a DISCONNECT_REQUEST and
// a CONNECT_REQUEST right after that one answer, with no further request
// about the old connection and without the clock reaching another step,
// and a write made then goes out on the new connection.
TEST_F(EibPart, AGatewayThatForgotTheConnectionIsConnectedAgainAtItsFirstAnswer) {
  SetClock(&clock);
  KnxTunnelTimings timings;
  timings.heartbeat_ms = 4000;
  for (int ignore : {0, 1}) {
    SCOPED_TRACE(ignore ? "errors ignored" : "errors not ignored");
    TunnelGateway gateway(7);
    config.m_eibd_config.IPGatwayIgnoreErrors = ignore;
    ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway, &timings));
    gateway.restart();
    const int disconnects = gateway.disconnects(), connects = gateway.connects();
    ASSERT_TRUE(bustest::tick_seconds_until(
        clock, [&] { return gateway.unknown_connection_answers() > 0; }));
    ASSERT_TRUE(wait_until([&] {
      return gateway.disconnects() > disconnects && gateway.connects() > connects;
    })) << gateway.unknown_connection_answers()
        << " answers";
    EXPECT_EQ(gateway.unknown_connection_answers(), 1);
    EXPECT_EQ(gateway.disconnect_channels().back(), 7);
    ASSERT_TRUE(wait_until([&] { return part->tunnel(0).connected(); }));
    part->OnNetvar(write_to(1, 2, 3));
    ASSERT_TRUE(wait_until([&] { return gateway.request_count() == 1; }));
    const std::vector<uint8_t> write = gateway.requests()[0];
    EXPECT_EQ(write[7], 7);
    EXPECT_EQ(write[8], 0) << "the new connection's first request";
    EXPECT_EQ(write[17], 3);
    part->stop();
    part.reset();
  }
}

// With errors ignored, a gateway that restarted and then has no free
// connection for the part: the part does not keep the connection the
// gateway no longer has. Its EIBD lamp goes off and the gateway's state
// shows no connection until the gateway has room again.
TEST_F(EibPart, TheLampIsOffWhileTheGatewayHasNoConnectionForThePart) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  config.m_eibd_config.IPGatwayIgnoreErrors = 1;
  KnxTunnelTimings timings;
  timings.heartbeat_ms = 4000;
  ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway, &timings));
  ASSERT_TRUE(part->reports_running());

  gateway.set_full(true);
  gateway.restart();
  ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] { return !part->reports_running(); }))
      << gateway.unknown_connection_answers() << " answers";
  EXPECT_FALSE(part->tunnel(0).connected());
  EXPECT_GE(gateway.refusals(), 1);
  {
    std::lock_guard<std::mutex> g(mutex);
    panels.clear();
  }
  part->send_status();
  const std::vector<PanelMsg> states = panel_msgs(MSG_EIB_STATE);
  ASSERT_EQ(states.size(), 8u);
  EXPECT_EQ(states[0].bytes[0], 0);
  EXPECT_LT(states[0].bytes[1], 2) << "the panel shows the gateway without a connection";

  gateway.set_full(false);
  ASSERT_TRUE(bustest::tick_seconds_until(
      clock, [&] { return part->tunnel(0).connected() && part->reports_running(); }));
  part->stop();
}

// What comes from the bus reaches the data points only as a group value
// telegram (read, response, write) to a group address; a device being
// programmed, property services and the gateway's other messages stay off
// them, each kind logged once a period with a count of the rest.
TEST_F(EibPart, TheTunnelRoutesOnlyGroupValueTelegramsFromTheBus) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway));
  LogCapture log;

  const std::vector<std::vector<uint8_t>> not_routed = {
      cemi_changed({{kCtrl2, kIndividual}}),  // write to 2.1.3
      cemi_changed({{kCtrl2, kIndividual}, {kTpci, 0x42}}, {0x82, 0x10, 0x00, 0x55}),  // memory
      cemi_changed({{kCtrl2, kIndividual}, {kTpci, 0x03}}, {0x80}),                    // restart
      cemi_changed({{kTpci, 0x03}}, {0xC0}),     // group, service 0x3C0
      cemi_changed({{kCode, 0x11}}),             // L_Data.req
      cemi_changed({{kCode, 0x10}}),             // L_Raw.req
      cemi_changed({{kCode, 0xFC}}),             // property read
      cemi_changed({{kCode, 0xF6}}),             // property write
      cemi_changed({{kCode, 0x2B}}),             // bus monitor
      cemi_changed({{kCode, CEMI_L_DATA_CON}}),  // of no telegram of this daemon
  };
  for (const std::vector<uint8_t>& cemi : not_routed) gateway.queue_to_client(cemi);
  // Last the one telegram for the data points; the gateway sends each only
  // once the one before was acknowledged, so it is taken after all others.
  gateway.queue_to_client(test_support::knx_group_indication(4, 1, 3, {0x81}));
  ASSERT_TRUE(wait_until([&] { return gateway.acknowledged() == 11; }));
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 1; }));
  EXPECT_EQ(recorder.size(), 1u);
  const _eib_telegram t = recorder.at(0).t;
  EXPECT_EQ(std::vector<uint8_t>(t.dest, t.dest + 3), (std::vector<uint8_t>{4, 1, 3}));
  EXPECT_EQ(t.cmd, CMD_WRITE);
  EXPECT_EQ(LogCapture::count(
                "CQuarzel_EIBD::frame from the bus to individual address 2.1.3 not routed\n"),
            1);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::frame from the bus to 4/1/3 with application service "
                              "0x3c0 not routed\n"),
            1);
  EXPECT_EQ(LogCapture::count(
                "CQuarzel_EIBD::frame from the gateway with message code 0x11 not routed\n"),
            1);
  EXPECT_EQ(LogCapture::count("not routed"), 3);

  // Alternating telegrams to two internal addresses: one line for them all.
  const int kFlood = 200;
  for (int i = 0; i < kFlood; i++) {
    gateway.queue_to_client(test_support::knx_group_indication(20 + i % 2, 1, 1, {0x81}));
  }
  ASSERT_TRUE(
      wait_until([&] { return gateway.acknowledged() == 11 + kFlood; }, 4 * test_support::kWaitMs));
  EXPECT_EQ(recorder.size(), 1u);
  EXPECT_EQ(LogCapture::count("internal address"), 1);

  // The link stops: the counts of what was left out.
  part->stop();
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::frames from the bus to individual addresses not "
                              "routed ... and 2 more\n"),
            1);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::frames from the gateway with another message code "
                              "not routed ... and 4 more\n"),
            1);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::telegrams from the bus to internal addresses not "
                              "routed ... and 199 more\n"),
            1);
}

// The telegram trace shows what a frame from the gateway is before the
// part decides on it: a memory write to the device 2.1.3, whose 16 bits read
// as the group 4/1/3, is traced as that and not as a write to 4/1/3; the
// group write to 4/1/3 after it is traced as the telegram it is.
TEST_F(EibPart, TheTunnelTracesAFrameThatIsNotRoutedByWhatItIs) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway));
  LogCapture log;
  SetTelegramTrace(true);
  gateway.queue_to_client(
      cemi_changed({{kCtrl2, kIndividual}, {kTpci, 0x42}}, {0x82, 0x10, 0x00, 0x55}));
  gateway.queue_to_client(test_support::knx_group_indication(4, 1, 3, {0x81}));
  const bool routed = wait_until([&] { return recorder.size() >= 1; });
  SetTelegramTrace(false);
  ASSERT_TRUE(routed);
  EXPECT_EQ(LogCapture::count("<-KnxNetIp: 1.1.20: frame from the bus to individual address "
                              "2.1.3, not routed\n"),
            1)
      << LogCapture::text();
  EXPECT_EQ(LogCapture::count("1.1.20->4/1/3"), 1) << LogCapture::text();
  EXPECT_EQ(LogCapture::count("CMD_WRITE"), 1) << LogCapture::text();
  part->stop();
}

TEST_F(EibPart, TheTpUartRoutesOnlyGroupValueTelegramsFromTheBus) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  LogCapture log;

  // To the device 2.1.3: a write, a memory write, a restart; to 4/1/3 the
  // service 0x3C0; then the one group write.
  const uint8_t individual = 0x60, group = 0xE0;
  for (const std::vector<uint8_t>& frame :
       {tp_frame(individual, kHigh413, 3, 0x00, {0x81}),
        tp_frame(individual, kHigh413, 3, 0x42, {0x82, 0x10, 0x00, 0x55}),
        tp_frame(individual, kHigh413, 3, 0x03, {0x80}), tp_frame(group, kHigh413, 3, 0x03, {0xC0}),
        tp_frame(group, kHigh413, 3, 0x00, {0x81})}) {
    pty.write(frame);
  }
  // The reader takes them in their order: the last routed, all are read.
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 1; }));
  EXPECT_EQ(recorder.size(), 1u);
  const _eib_telegram t = recorder.at(0).t;
  EXPECT_EQ(std::vector<uint8_t>(t.dest, t.dest + 3), (std::vector<uint8_t>{4, 1, 3}));
  EXPECT_EQ(t.cmd, CMD_WRITE);
  EXPECT_EQ(LogCapture::count("not routed"), 2);
  part->stop();
}

// A thousand standard group writes with extended frames between them, long
// ones whose data read as frame starts byte by byte, and short ones with a
// value: every standard write reaches the router, in order, and so do the
// extended writes whose value fits a telegram.
TEST_F(EibPart, TheTpUartRoutesEveryStandardFrameBetweenExtendedOnes) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  LogCapture log;
  std::vector<uint8_t> long_write = {0x80};
  for (int i = 0; i < 25; i++) {  // 226 octets
    const std::vector<uint8_t> inner = tp_frame(0xE0, kHigh413, 9, 0x00, {0x81});
    long_write.insert(long_write.end(), inner.begin(), inner.end());
  }
  constexpr int kStandard = 1000;
  std::vector<uint8_t> expected_subs;
  for (int i = 0; i < kStandard; i++) {
    const uint8_t sub = static_cast<uint8_t>(i % 200);
    pty.write(tp_frame(0xE0, kHigh413, sub, 0x00, {0x80, static_cast<uint8_t>(i / 200)}));
    expected_subs.push_back(sub);
    if (i % 3 == 0) pty.write(tp_extended_frame(250, long_write));
    if (i % 50 == 0) {
      pty.write(tp_extended_frame(201, {0x80, 0x0C, 0x1A}));
      expected_subs.push_back(201);
    }
    // The coupler is no faster than its reader: what waits unread stays
    // within the terminal's buffer, so that each frame reaches the reader
    // whole (a terminal that holds more passes the rest on later).
    if (i % 10 == 9) {
      ASSERT_TRUE(wait_until([&] { return recorder.size() >= expected_subs.size(); }))
          << recorder.size() << " of " << expected_subs.size();
    }
  }
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= expected_subs.size(); }, 60000))
      << recorder.size() << " of " << expected_subs.size();
  ASSERT_EQ(recorder.size(), expected_subs.size());
  int standard = 0;
  for (size_t i = 0; i < expected_subs.size(); i++) {
    const _eib_telegram t = recorder.at(i).t;
    ASSERT_EQ(t.dest[2], expected_subs[i]) << i;
    EXPECT_EQ(t.cmd, CMD_WRITE);
    if (t.dest[2] == 201) {
      EXPECT_EQ(t.len, 3);
      EXPECT_EQ(t.data[0], 0x0C);
      EXPECT_EQ(t.data[1], 0x1A);
    } else {
      EXPECT_EQ(t.data[0], standard++ / 200) << i;
    }
  }
  EXPECT_EQ(standard, kStandard);
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE"), 0);
  part->stop();
}

// The coupler passes on what the bus brings, each frame followed by the
// silence of the line: frames cut short (their first 1 to 8 octets, the
// rest lost) and frames with a wrong checksum whose data hold a whole frame
// between whole ones. Every whole frame is routed, in order, standard or
// extended, the one inside a broken frame too (by its own checksum), and
// nothing else made of a cut or broken frame's bytes reaches the router or
// the log.
TEST_F(EibPart, TheTpUartRoutesEveryFrameBehindACutOneAndTheFrameInsideABrokenOne) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  LogCapture log;
  constexpr int kFrames = 100;
  constexpr int kSilenceMs = 30;  // clearly longer than a pause
  constexpr uint8_t kInnerSub = 250;
  // A group write to 4/1/250 inside the data of a frame whose checksum is
  // wrong.
  std::vector<uint8_t> inner = tp_frame(0xE0, kHigh413, kInnerSub, 0x00, {0x81});
  inner.insert(inner.begin(), 0x80);
  std::vector<uint8_t> broken = tp_extended_frame(251, inner);
  broken.back() ^= 0x55;
  std::vector<uint8_t> expected_subs;
  for (int i = 0; i < kFrames; i++) {
    const uint8_t value = static_cast<uint8_t>(i);
    const std::vector<uint8_t> whole =
        i % 4 == 3 ? tp_extended_frame(static_cast<uint8_t>(i % 200), {0x80, value})
                   : tp_frame(0xE0, kHigh413, i % 200, 0x00, {0x80, value});
    std::vector<uint8_t> cut = tp_frame(0xE0, kHigh413, i % 200, 0x00, {0x80, value});
    cut.resize(static_cast<size_t>(1 + i % 8));
    std::vector<uint8_t> line = whole;
    line.insert(line.end(), cut.begin(), cut.end());
    pty.write(line);
    expected_subs.push_back(static_cast<uint8_t>(i % 200));
    ASSERT_TRUE(wait_until([&] { return recorder.size() >= expected_subs.size(); }))
        << i << ": " << recorder.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
    if (i % 10 == 0) {
      pty.write(broken);
      expected_subs.push_back(kInnerSub);
      std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
    }
  }
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= expected_subs.size(); }));
  ASSERT_EQ(recorder.size(), expected_subs.size());
  int whole = 0;
  for (size_t i = 0; i < expected_subs.size(); i++) {
    const _eib_telegram t = recorder.at(i).t;
    EXPECT_EQ(t.dest[2], expected_subs[i]) << i;
    EXPECT_EQ(t.cmd, CMD_WRITE) << i;
    if (expected_subs[i] != kInnerSub) {
      EXPECT_EQ(t.data[0], whole++) << i;
    }
  }
  EXPECT_EQ(whole, kFrames);
  EXPECT_EQ(LogCapture::count("not routed"), 0);
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE"), 0);
  part->stop();
}

// A coupler's run of a frame cut short, a frame, a cut frame and a frame
// whose cut octets read on into the first frame with their checksum right,
// written in two pieces parted at every octet (the reader gets them in two
// reads as a reader woken late does): both frames are routed, in order,
// once, and nothing else.
TEST_F(EibPart, TheTpUartRoutesBothFramesOfACutPairWrittenInTwoPiecesPartedAnywhere) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  constexpr int kSilenceMs = 30;  // clearly longer than a pause
  std::vector<std::vector<uint8_t>> sent;
  for (const tpuart_streams::CutPair& pair : tpuart_streams::cut_pairs_reading_on()) {
    std::vector<uint8_t> run = pair.cut;
    for (const std::vector<uint8_t>* part : {&pair.first, &pair.cut_again, &pair.second})
      run.insert(run.end(), part->begin(), part->end());
    for (size_t split = 1; split < run.size(); split++) {
      const auto at = run.begin() + static_cast<std::ptrdiff_t>(split);
      ASSERT_TRUE(pty.write(std::vector<uint8_t>(run.begin(), at)));
      ASSERT_TRUE(pty.write(std::vector<uint8_t>(at, run.end())));
      sent.push_back(pair.first);
      sent.push_back(pair.second);
      ASSERT_TRUE(wait_until([&] { return recorder.size() >= sent.size(); }))
          << pair.name << ", parted after " << split << " octets: " << recorder.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
    }
  }
  ASSERT_EQ(recorder.size(), sent.size());
  for (size_t i = 0; i < sent.size(); i++) {
    const _eib_telegram t = recorder.at(i).t;
    // The source tells the frame: area and line in its high octet.
    EXPECT_EQ(t.src[0], sent[i][1] >> 4) << i;
    EXPECT_EQ(t.src[1], sent[i][1] & 0x0F) << i;
    EXPECT_EQ(t.src[2], sent[i][2]) << i;
  }
  part->stop();
}

// The data-point file is saved while the coupler streams frames at the
// line's pace: the daemon re-initialises (the re-initialisation flag set,
// the settings held, the part started again) with the link's settings
// unchanged. The port stays open and its reader runs on: every frame is
// routed, in order, once, and the coupler is not reset. Another port is a
// change of the link: that one is opened and its coupler reset.
TEST_F(EibPart, AReinitialisationWithTheSameLinkKeepsThePortAndLosesNoFrame) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  constexpr int kFrames = 300;
  constexpr int kRestartAt = 100;
  constexpr int kLineGapMs = 6;  // a frame and the line's pause
  std::thread coupler([&] {
    for (int i = 0; i < kFrames; i++) {
      pty.write(tp_frame(0xE0, kHigh413, static_cast<uint8_t>(i % 200), 0x00,
                         {0x80, static_cast<uint8_t>(i % 50)}));
      std::this_thread::sleep_for(std::chrono::milliseconds(kLineGapMs));
    }
  });
  EXPECT_TRUE(wait_until([&] { return recorder.size() >= static_cast<size_t>(kRestartAt); }));
  // As the daemon does: the settings are rewritten while a reload holds
  // the part's turns out.
  g_reinit.store(true);
  {
    CSettingsReload reload;
    EXPECT_TRUE(static_cast<bool>(reload));
    config.EibUnits().Replace({make_unit("a", 1, 2, 3, 0)});
    EXPECT_EQ(part->Init_EIB_Communication(), 1);
  }
  g_reinit.store(false);
  coupler.join();
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= static_cast<size_t>(kFrames); }, 10000))
      << recorder.size() << " of " << kFrames;
  ASSERT_EQ(recorder.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; i++) {
    const _eib_telegram t = recorder.at(i).t;
    EXPECT_EQ(t.dest[2], i % 200) << i;
    EXPECT_EQ(t.data[0], i % 50) << i;
  }
  EXPECT_TRUE(pty.silent(300)) << "the coupler was written to";

  PtyPair other;
  ASSERT_TRUE(other.ok());
  {
    CSettingsReload reload;
    EXPECT_TRUE(static_cast<bool>(reload));
    use_tpuart(other);
    EXPECT_EQ(part->Init_EIB_Communication(), 1);
  }
  EXPECT_EQ(other.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
  part->stop();
}

// A group address whose middle group is 8 to 15 cannot reach the bus: it
// is never sent as another address, and logged once per address.
TEST_F(EibPart, AnAddressTheBusCannotCarryIsNotSentThroughTheTunnel) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway));
  LogCapture log;
  for (int i = 0; i < 2; i++) {
    part->OnNetvar(write_to(1, 9, 5));
    part->OnNetvar(write_to(1, 15, 7));
  }
  part->OnNetvar(write_to(1, 2, 3));
  // Taken in their order: once the last is at the gateway, the others have
  // been refused.
  ASSERT_TRUE(wait_until([&] { return gateway.request_count() >= 1; }));
  const std::vector<std::vector<uint8_t>> requests = gateway.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0][16], (1 << 3) | 2);
  EXPECT_EQ(requests[0][17], 3);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::group address 1/9/5 cannot reach the bus"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::group address 1/15/7 cannot reach the bus"), 1);
  part->stop();
}

TEST_F(EibPart, AnAddressTheBusCannotCarryIsNotSentThroughTheTpUart) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_NO_FATAL_FAILURE(start_on_coupler(pty));
  LogCapture log;
  for (int i = 0; i < 2; i++) {
    part->OnNetvar(write_to(14, 14, 1, CMD_READ));
    part->OnNetvar(write_to(2, 8, 0));
  }
  part->OnNetvar(write_to(1, 2, 3));
  const size_t wire = 2 * 8 + 2;
  const std::vector<uint8_t> sent = pty.read(wire);
  ASSERT_EQ(sent.size(), wire);
  EXPECT_EQ(sent[7], (1 << 3) | 2);
  EXPECT_EQ(sent[9], 3);
  pty.write({TPUART_CONFIRM_POSITIVE});
  EXPECT_TRUE(pty.silent(300));
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::group address 14/14/1 cannot reach the bus"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_EIBD::group address 2/8/0 cannot reach the bus"), 1);
  part->stop();
}

// A relay that drops the gateway's acknowledgements: each telegram goes out
// once and is repeated once, 1 s later, with the same sequence number; then
// the connection is closed for its own channel and the telegram is lost
// with a line. The next connection does not send it again, so the bus gets
// each telegram once.
TEST_F(EibPart, AnUnacknowledgedTelegramIsRepeatedOnceAndNotSentAgainOnTheNextConnection) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  use_gateway(gateway);
  make_part();
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(clock));
  LogCapture log;
  gateway.set_acknowledge(false);
  part->OnNetvar(write_to(1, 2, 3));
  ASSERT_TRUE(LogCapture::wait_for(
      "CKnxNetIp_Network::tunnel 1: telegram to 1/2/3 lost: not acknowledged\n", 1,
      4 * test_support::kWaitMs));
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

// A gateway back from an outage is not waited for until it acknowledges
// again. A telegram it then acknowledges a little late was carried: the
// panels are shown it at its confirmation and it is not lost. One it never
// acknowledges is lost with one line once its wait has passed, and holds
// the sender no longer than one the gateway takes.
TEST_F(EibPart, ATelegramASilentGatewayAcknowledgesLateIsShownAndNotLost) {
  SetClock(&clock);
  TunnelGateway gateway(7);
  KnxTunnelTimings timings;
  timings.log_period_ms = 1;  // each loss has its own line
  ASSERT_NO_FATAL_FAILURE(start_on_gateway(clock, gateway, &timings));
  LogCapture log;
  const auto panel_write = [](uint8_t sub) {
    _eib_telegram t = write_to(1, 2, sub);
    t.from = FROM_QZL;
    return t;
  };
  const auto echoed_to = [&](uint8_t sub) {
    std::lock_guard<std::mutex> g(mutex);
    return std::count_if(echoed.begin(), echoed.end(),
                         [&](const _eib_telegram& t) { return t.dest[2] == sub; });
  };
  const auto lost_line = [](uint8_t sub) {
    return "CKnxNetIp_Network::tunnel 1: telegram to 1/2/" + std::to_string(sub) +
           " lost: not acknowledged\n";
  };
  gateway.set_acknowledge(false);
  part->OnNetvar(panel_write(3));
  ASSERT_TRUE(LogCapture::wait_for(lost_line(3), 1, 4 * test_support::kWaitMs));
  ASSERT_TRUE(bustest::tick_seconds_until(clock, [&] { return part->tunnel(0).connected(); }));
  ASSERT_TRUE(part->tunnel(0).ack_silent());

  // Never acknowledged: not waited for, lost once its wait has passed.
  const size_t requests = gateway.request_count();
  part->OnNetvar(panel_write(4));
  ASSERT_TRUE(wait_until([&] { return gateway.request_count() == requests + 1; }));
  EXPECT_TRUE(wait_until([&] { return !part->working(); }, KnxTunnelTimings().ack_wait_ms / 2));
  ASSERT_TRUE(
      bustest::tick_seconds_until(clock, [&] { return LogCapture::count(lost_line(4)) > 0; }));

  // Acknowledged late: shown once, not lost, and the gateway is waited for
  // again.
  gateway.set_ack_delay_ms(200);
  gateway.set_acknowledge(true);
  part->OnNetvar(panel_write(5));
  ASSERT_TRUE(wait_until([&] { return echoed_to(5) == 1; }));
  EXPECT_TRUE(wait_until([&] { return !part->tunnel(0).ack_silent(); }));
  // Its wait passes on the clock: still not lost.
  EXPECT_FALSE(bustest::tick_seconds_until(
      clock, [] { return false; }, 600));
  part->stop();
  EXPECT_EQ(echoed_to(3), 0);
  EXPECT_EQ(echoed_to(4), 0);
  EXPECT_EQ(echoed_to(5), 1);
  EXPECT_EQ(LogCapture::count(lost_line(4)), 1);
  EXPECT_EQ(LogCapture::count(lost_line(5)), 0);
}

// A gateway that accepts each connection and ends it at once is connected
// again after a pause that grows (1 s, 2 s, 4 s, ...), not hundreds of times
// a second, and never gets a DISCONNECT_REQUEST for channel 0; telegrams
// written meanwhile wait, and the log grows by a few lines only.
TEST_F(EibPart, AGatewayThatEndsEachConnectionAtOnceIsAskedAgainAfterAGrowingPause) {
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
  // 20 s of the seam's time, a second at a time; each regular step of the
  // tunnels that falls due is waited for before the clock moves on.
  for (int s = 0; s < 20; s++) {
    clock.advance_ms(1000);
    const int64_t now = clock.monotonic_ms();
    if (now - part->last_step_ms() >= part->step_ms()) {
      ASSERT_TRUE(wait_until([&] { return part->last_step_ms() == now; })) << "at " << now;
    }
  }
  EXPECT_LE(gateway.connects(), 6) << "in " << clock.monotonic_ms() - start << " ms";
  EXPECT_GE(gateway.connects(), 3);
  for (uint8_t channel : gateway.disconnect_channels()) EXPECT_NE(channel, 0);
  // A request written in a connection's short life waits for the next.
  EXPECT_LE(gateway.request_count(), 2u * gateway.connects());
  EXPECT_LT(LogCapture::lines().size(), 100u) << LogCapture::text();
  part->stop();
}
