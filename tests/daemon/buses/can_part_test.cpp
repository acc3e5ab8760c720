// The CAN part: start-up against a scripted CAN-over-UDP gateway on
// 127.0.0.1 and a scripted ASCII adapter on a pseudo-terminal, telegrams
// to frames and back through the router outlet, the queue bound, the
// 10-second output refresh and the restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "buses/can_adapter_udp.h"
#include "buses/cand.h"
#include "clock.h"
#include "log_writer.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "parts.h"
#include "test_support/units.h"

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::UdpPeer;
using bustest::wait_until;

namespace {

_eib_unit point(uint8_t main, uint8_t middle, uint8_t sub) {
  return test_support::Unit("p", main, middle, sub, 1);
}

_eib_telegram telegram_to(uint8_t main, uint8_t middle, uint8_t sub, uint8_t value,
                          uint8_t cmd = CMD_WRITE) {
  _eib_telegram t(cmd);
  t.set_src_addr(1, 1, 99);
  t.set_dest_addr(main, middle, sub);
  t.eis = 1;
  t.len = 1;
  t.data[0] = value;
  return t;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> data_of(const _can_frame& f) {
  return std::vector<uint8_t>(f.data, f.data + (f.len < 8 ? f.len : 8));
}

}  // namespace

class CanPart : public ::testing::Test {
 protected:
  struct Routed {
    _eib_telegram t;
    int channel;
  };

  void SetUp() override {
    g_reinit.store(false);
    SetClock(&clock);
    _can_units_config& c = config.m_can_units_config;
    c.m_fuse_it = 1;
    c.Can_Typ = 2;
    c.Can_Baudrate = 6;
    CopyText(config.m_network_config.BroadcastIpAdress,
             sizeof(config.m_network_config.BroadcastIpAdress), "127.0.0.1");
    const uint8_t sender[3] = {1, 1, 10};
    memcpy(config.m_eibd_config.Addr_Sender, sender, 3);
  }
  void TearDown() override {
    release();
    part.reset();
    SetClock(nullptr);
  }

  void make_part() {
    PartOutlets out;
    out.send_netvar = [this](const _eib_telegram& t, int channel) {
      std::unique_lock<std::mutex> g(mutex);
      routed.push_back({t, channel});
      ++entered;
      changed.notify_all();
      changed.wait_for(g, std::chrono::seconds(10), [this] { return !hold; });
    };
    part.reset(new CQuarzel_CAND(config, out));
    part->set_udp_endpoint("127.0.0.1", 0, gateway.port());
  }
  void release() {
    std::lock_guard<std::mutex> g(mutex);
    hold = false;
    changed.notify_all();
  }
  std::vector<Routed> taken() {
    std::lock_guard<std::mutex> g(mutex);
    return routed;
  }
  void forget_routed() {
    std::lock_guard<std::mutex> g(mutex);
    routed.clear();
  }

  // A frame of the gateway to the part's current adapter.
  void gateway_sends(uint32_t id, std::vector<uint8_t> data) {
    int port = 0;
    part->with_adapter([&](CCan_Comm* a) {
      if (auto* udp = dynamic_cast<CCan_Comm_Udp*>(a)) port = udp->read_port();
    });
    ASSERT_NE(0, port);
    _can_frame f;
    f.id = id;
    f.len = static_cast<uint8_t>(data.size());
    memcpy(f.data, data.data(), data.size());
    CanUdpHeader h;
    h.sender = static_cast<uint32_t>(getpid()) + 1;
    h.type = CAN_UDP_TYPE_ACCEPT;
    uint8_t d[CAN_UDP_DATAGRAM_SIZE];
    CanUdpEncode(h, f, d);
    sockaddr_in to = nettest::loopback(port);
    ::sendto(gateway.sock.fd, d, sizeof(d), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // The frames the gateway receives: the expected number, each waited for
  // up to 10 s, then any further ones that are already there (a frame sent
  // before the last expected one shows up).
  std::vector<_can_frame> gateway_frames(size_t expected) {
    std::vector<_can_frame> frames;
    while (receive_frame(frames, frames.size() < expected ? 10000 : 0)) {
    }
    return frames;
  }
  // The frames that arrive until the gateway is quiet for quiet_ms: for
  // checking that nothing is sent.
  std::vector<_can_frame> gateway_quiet(int quiet_ms) {
    std::vector<_can_frame> frames;
    while (receive_frame(frames, quiet_ms)) {
    }
    return frames;
  }
  bool receive_frame(std::vector<_can_frame>& frames, int timeout_ms) {
    std::vector<uint8_t> d = gateway.receive(timeout_ms);
    if (d.empty()) return false;
    CanUdpHeader h;
    _can_frame f;
    EXPECT_TRUE(CanUdpDecode(d.data(), static_cast<int>(d.size()), h, f));
    EXPECT_EQ(CAN_UDP_TYPE_SEND, h.type);
    frames.push_back(f);
    return true;
  }

  void ostavo_node() {
    _can_master& m = config.m_can_units_config.Ostavo[3];
    m.Node_Id = 5;
    m.DigOut[0] = point(1, 2, 3);
  }
  void hhio8_module() {
    _hhio8& m = config.m_can_units_config.HHIO8[0];
    m.Node_Id = 4;
    m.Serial = 0x1234;
    m.DigIo[2] = point(5, 0, 2);
  }

  CManualClock clock{1700000000000};
  CConfig config;
  UdpPeer gateway;
  LogCapture log;
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  int entered = 0;
  std::vector<Routed> routed;
  PartPtr<CQuarzel_CAND> part;
};

TEST_F(CanPart, StartRegistersIdsAndResetsSilentModulesOnce) {
  hhio8_module();
  make_part();
  FlushLog();  // earlier lines stay out of the capture
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, part->start());
  FlushLog();  // what the writer holds goes out first
  std::string out = testing::internal::GetCapturedStdout();
  // The UDP link's reader thread starts and ends meanwhile and may log in
  // the middle of the dots: leave out its own lines.
  out = std::regex_replace(out, std::regex("CCan_Comm_Udp::[^\n]*\n"), "");
  EXPECT_TRUE(part->reports_running());
  EXPECT_EQ(1, LogCapture::count("using UDP can device\n"));
  // 2047 identifiers, a dot after every 52.
  EXPECT_NE(std::string::npos, out.find("add can id's\n" + std::string(39, '.') + "\n")) << out;

  std::vector<_can_frame> f = gateway_frames(2);
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x604u, f[0].id);
  EXPECT_EQ((std::vector<uint8_t>{0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}), data_of(f[0]));
  EXPECT_EQ(0u, f[1].id);
  EXPECT_EQ((std::vector<uint8_t>{0x81, 0x00}), data_of(f[1]));
  EXPECT_EQ(1, LogCapture::count("Reset HH Module...\n"));

  // Every configured value once, on the CAN channel.
  std::vector<Routed> r = taken();
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(CHANNEL_CAN, r[0].channel);
  EXPECT_EQ(CMD_WRITE, r[0].t.cmd);
  EXPECT_EQ(2, r[0].t.dest[2]);

  // The module answers the device-type request: it gets its output image,
  // and the next start does not reset it.
  gateway_sends(0x584, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x0F, 0x00});
  f = gateway_frames(1);
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0x204u, f[0].id);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0xFF, 0x00}), data_of(f[0]));

  EXPECT_EQ(1, part->start());
  f = gateway_frames(1);
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0x604u, f[0].id);
  EXPECT_EQ(1, LogCapture::count("Reset HH Module...\n"));
}

TEST_F(CanPart, TelegramsBecomeFramesAndFramesTelegrams) {
  ostavo_node();
  config.m_can_units_config.Ostavo[3].DigIn[0] = point(4, 0, 1);
  config.m_daemon_config.LogCanWrite = 1;
  config.m_daemon_config.LogCanRead = 1;
  make_part();
  ASSERT_EQ(1, part->start());
  // No module: no device-type request, no reset.
  EXPECT_TRUE(gateway_frames(0).empty());
  EXPECT_EQ(0, LogCapture::count("Reset HH Module"));
  forget_routed();

  part->OnNetvar(telegram_to(1, 2, 3, 1));
  std::vector<_can_frame> f = gateway_frames(2);
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x205u, f[0].id);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}), data_of(f[0]));
  EXPECT_EQ(0x305u, f[1].id);
  EXPECT_EQ(
      1, LogCapture::count("->CAN_WRITE ID:205, Len 8, DATA: [01][00][00][00][00][00][00][00]\n"));
  ASSERT_TRUE(wait_until([&] { return taken().size() == 1; }));
  EXPECT_EQ(CMD_RESPONSE, taken()[0].t.cmd);
  EXPECT_EQ(1, taken()[0].t.data[0]);

  // A response from the router changes nothing on the bus: the next frames
  // are those of the write after it.
  part->OnNetvar(telegram_to(1, 2, 3, 0, CMD_RESPONSE));
  part->OnNetvar(telegram_to(1, 2, 3, 0));
  f = gateway_frames(2);
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x205u, f[0].id);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}), data_of(f[0]));
  ASSERT_TRUE(wait_until([&] { return taken().size() == 2; }));

  forget_routed();
  gateway_sends(0x185, {0x01});
  ASSERT_TRUE(wait_until([&] { return taken().size() == 1; }));
  EXPECT_EQ(CHANNEL_CAN, taken()[0].channel);
  EXPECT_EQ(4, taken()[0].t.dest[0]);
  EXPECT_EQ(1, taken()[0].t.data[0]);
  EXPECT_EQ(1, LogCapture::count("<-CAN_READ ID:185, Len 1, DATA: [01]\n"));
}

TEST_F(CanPart, OstavoOutputsAreRefreshedEveryTenSeconds) {
  ostavo_node();
  make_part();
  ASSERT_EQ(1, part->start());
  EXPECT_TRUE(gateway_frames(0).empty());
  clock.advance_ms(9000);
  EXPECT_TRUE(gateway_quiet(200).empty());
  clock.advance_ms(1000);
  std::vector<_can_frame> f = gateway_frames(2);
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x205u, f[0].id);
  EXPECT_EQ(0x305u, f[1].id);
}

// The outputs of a node are sent in the state their data points hold (the
// saved values), at the start and at a restart of the part (a reload of the
// settings), not switched off.
TEST_F(CanPart, OstavoOutputsKeepTheValuesTheirDataPointsHold) {
  ostavo_node();
  _can_master& m = config.m_can_units_config.Ostavo[3];
  m.DigOut[8] = point(1, 2, 4);
  m.DigOut[0].Value[0] = 1;  // as the data-point table gives them
  m.DigOut[8].Value[0] = 1;
  make_part();
  for (const char* when : {"start", "restart"}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(1, part->start());
    clock.advance_ms(10000);
    std::vector<_can_frame> f = gateway_frames(2);
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(0x205u, f[0].id);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}), data_of(f[0]));
    EXPECT_EQ(0x305u, f[1].id);
    EXPECT_EQ(1, f[1].data[0]);
  }
}

// The outputs of the HHIO modules likewise: the output image a module
// gets once it answers holds what the data points hold, at the start and
// at a restart of the part.
TEST_F(CanPart, HhioOutputsKeepTheValuesTheirDataPointsHold) {
  hhio8_module();
  config.m_can_units_config.HHIO8[0].DigIo[2].Value[0] = 1;  // saved value
  _hhio56& m56 = config.m_can_units_config.HHIO56[1];
  m56.Node_Id = 9;
  m56.Serial = 0x4001234;
  m56.DigIo[10] = point(6, 0, 10);
  m56.DigIo[10].Value[0] = 1;
  make_part();
  for (const char* when : {"start", "restart"}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(1, part->start());
    gateway_sends(0x584, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x0F, 0x00});
    gateway_sends(0x589, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x0F, 0x00});
    std::map<uint32_t, std::vector<uint8_t>> images;
    std::vector<_can_frame> f;
    while (images.size() < 2 && receive_frame(f, 10000)) {
      const _can_frame& got = f.back();
      if (got.id == 0x204 || got.id == 0x209) images[got.id] = data_of(got);
    }
    EXPECT_EQ((std::vector<uint8_t>{0x04, 0xFB, 0x00}), images[0x204]);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x04, 0, 0, 0, 0, 0, 0}), images[0x209]);
  }
}

TEST_F(CanPart, QueueDropsTheOldestAbove3000) {
  ostavo_node();
  make_part();
  ASSERT_EQ(1, part->start());
  {
    std::lock_guard<std::mutex> g(mutex);
    hold = true;
    entered = 0;
  }
  // The thread stops in the router outlet with this telegram's answer.
  part->OnNetvar(telegram_to(1, 2, 3, 1));
  {
    std::unique_lock<std::mutex> g(mutex);
    ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [this] { return entered > 0; }));
  }
  for (int i = 0; i < 3001; i++) part->OnNetvar(telegram_to(9, 9, 9, 1));
  EXPECT_EQ(3001u, part->queue_size());
  part->OnNetvar(telegram_to(9, 9, 9, 1));
  EXPECT_EQ(3001u, part->queue_size()) << "only the oldest goes";
  release();
  EXPECT_TRUE(wait_until([&] { return part->queue_size() == 0; }));
}

TEST_F(CanPart, RestartsDisabledOrWithUnknownAdapter) {
  make_part();
  ASSERT_EQ(1, part->start());
  EXPECT_TRUE(part->has_adapter());

  // Disabled: the adapter stays, telegrams are refused.
  config.m_can_units_config.m_fuse_it = 0;
  EXPECT_EQ(0, part->start());
  EXPECT_TRUE(part->has_adapter());
  part->OnNetvar(telegram_to(1, 2, 3, 1));
  EXPECT_EQ(0u, part->queue_size());

  config.m_can_units_config.m_fuse_it = 1;
  config.m_can_units_config.Can_Typ = 3;
  EXPECT_EQ(0, part->start());
  EXPECT_EQ(1, LogCapture::count("unknown can typ\n"));
  EXPECT_FALSE(part->has_adapter());
  EXPECT_EQ(1, LogCapture::count("CCan_Comm_Udp::socket_close"));
  // The thread of the earlier start idles without an adapter and leaves the
  // queue alone.
  EXPECT_TRUE(part->thread_flag());
  part->OnNetvar(telegram_to(1, 2, 3, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1u, part->queue_size());
  EXPECT_EQ(0u, part->taken_count());
}

TEST_F(CanPart, UnknownAdapterAtFirstStartCreatesNoThread) {
  config.m_can_units_config.Can_Typ = 3;
  make_part();
  EXPECT_EQ(0, part->start());
  EXPECT_EQ(1, LogCapture::count("unknown can typ\n"));
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running()) << "the service lamp stays off";
  part->OnNetvar(telegram_to(1, 2, 3, 1));
  EXPECT_EQ(0u, part->queue_size());
  // The CAN thread pauses 200 ms while re-initialising, disabled or without
  // an adapter; the ABI thread 100 ms.
  EXPECT_EQ(200, GetPartDescriptor(PART_CAND).pause_ms);
  EXPECT_EQ(100, GetPartDescriptor(PART_ABID).pause_ms);
}

TEST_F(CanPart, EsdCardRunsWithoutSendingAnything) {
  ostavo_node();
  config.m_can_units_config.Can_Typ = 0;
  make_part();
  EXPECT_EQ(1, part->start());
  EXPECT_EQ(1, LogCapture::count("using ESD can device\n"));
  EXPECT_TRUE(part->has_adapter());
  EXPECT_EQ(1, LogCapture::count("Invalid CAN Handle\n"));  // the reader
  part->OnNetvar(telegram_to(1, 2, 3, 1));
  EXPECT_TRUE(wait_until([&] { return LogCapture::count("Invalid CAN Handle\n") == 3; }));
  EXPECT_TRUE(gateway_quiet(50).empty());
}

TEST_F(CanPart, SerialAdapterCarriesFramesAsLines) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  hhio8_module();
  config.m_can_units_config.Can_Typ = 1;
  CopyText(config.m_can_units_config.Can_Serial, sizeof(config.m_can_units_config.Can_Serial),
           pty.slave_path.c_str());
  make_part();
  ASSERT_EQ(1, part->start());
  EXPECT_EQ(1, LogCapture::count("using SERIAL can device\n"));
  const std::string start =
      "\r\r\r\rC\rS4\rO\r"
      "t60484000100000000000\r"
      "t00028100\r";
  EXPECT_EQ(text(start), pty.read(start.size()));

  forget_routed();
  ASSERT_TRUE(pty.write(text("t184104\r")));
  ASSERT_TRUE(wait_until([&] { return taken().size() == 1; }));
  EXPECT_EQ(CMD_WRITE, taken()[0].t.cmd);
  EXPECT_EQ(2, taken()[0].t.dest[2]);
  EXPECT_EQ(1, taken()[0].t.data[0]);

  part->OnNetvar(telegram_to(5, 0, 2, 1));
  EXPECT_EQ(text("t204304FB00\r"), pty.read(12));
}
