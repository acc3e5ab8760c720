// The IR receiver part: key matching (toggle with its lock, values, dimming
// with held keys) called with codes directly, and the receiver socket on
// 127.0.0.1 with datagrams from scripted receivers.
#include <gtest/gtest.h>

#include <mutex>

#include "daemon/buses/bus_test_util.h"
#include "devices/irtrans.h"
#include "daemon_flags.h"
#include "msg_ids.h"
#include "parts.h"

using bustest::LogCapture;
using bustest::wait_until;
using nettest::Fd;

namespace {

_eib_unit make_unit(const char* name, uint8_t sub, uint8_t eis, double value) {
  _eib_unit u;
  u.set_name(name);
  u.Addr_Write[0] = 1;
  u.Addr_Write[1] = 1;
  u.Addr_Write[2] = sub;
  u.Eis_Typ = eis;
  u.set_value(value);
  return u;
}

// A UDP socket on a loopback address, standing in for an IR receiver.
struct Receiver {
  Fd sock;
  explicit Receiver(const char* address = "127.0.0.1") {
    sock.reset(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(sock.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  // 45 header bytes, then the code.
  void press(int port, const std::string& code, size_t header = 45) const {
    std::string d(header, 'h');
    d += code;
    sockaddr_in to = nettest::loopback(port);
    ::sendto(sock.fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
};

}  // namespace

class IrTrans : public ::testing::Test {
 protected:
  struct Sent {
    uint8_t sub;
    double value;
    int channel;
  };

  void SetUp() override {
    g_reinit.store(false);
    config.m_eibd_config.Addr_Sender[0] = 1;
    config.m_eibd_config.Addr_Sender[1] = 1;
    config.m_eibd_config.Addr_Sender[2] = 10;
    config.EibUnits().Replace(
        {make_unit("Lamp", 1, EIS_SWITCH, 0), make_unit("Fan", 2, EIS_SWITCH, 0),
         make_unit("Dimmer", 3, EIS_FLOAT4, 50), make_unit("Volume", 4, EIS_FLOAT4, 99.5)});
  }

  // Key j of remote r, with its slots' codes, data points and values.
  _logic_remote_key& key(int r, int j, int typ, std::vector<const char*> codes,
                         std::vector<const char*> units, std::vector<double> values = {}) {
    _logic_remote_key& k = config.m_logic_remote_config[r].Key[j];
    k.Active = 1;
    k.Typ = typ;
    for (size_t i = 0; i < codes.size(); i++)
      CopyText(k.Keycode[i], sizeof(k.Keycode[i]), codes[i]);
    for (size_t i = 0; i < units.size(); i++) config.FindEibUnit(units[i], k.EibUnit[i]);
    for (size_t i = 0; i < values.size(); i++) k.Value[i] = values[i];
    return k;
  }

  PartOutlets outlets() {
    PartOutlets out;
    // Like the router: the telegram's value reaches the data-point table.
    out.send_netvar = [this](const _eib_telegram& t, int channel) {
      _eib_telegram copy = t;
      double v = DecodeEisValue(copy.eis, copy.data);
      config.EibUnits().Update([&](_eib_unit& u) {
        if (!u.is_write_addr(t.dest)) return false;
        u.set_value(v);
        return true;
      });
      std::lock_guard<std::mutex> g(mutex);
      sent.push_back({t.dest[2], v, channel});
      EXPECT_EQ(t.cmd, CMD_WRITE);
      EXPECT_EQ(t.src[2], 10);
    };
    out.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
      std::lock_guard<std::mutex> g(mutex);
      const char* b = static_cast<const char*>(data);
      panels.push_back({id, std::string(b, b + size)});
    };
    return out;
  }

  void press(const char* code, const char* sender = "127.0.0.1") {
    part.on_code(code, static_cast<int>(strlen(code)), sender);
  }
  std::vector<Sent> sent_copy() {
    std::lock_guard<std::mutex> g(mutex);
    return sent;
  }
  size_t sent_count() {
    std::lock_guard<std::mutex> g(mutex);
    return sent.size();
  }

  std::mutex mutex;
  std::vector<Sent> sent;
  std::vector<std::pair<int32_t, std::string>> panels;
  CConfig config;
  CQuarzel_IRTrans part{config, outlets()};
};

TEST_F(IrTrans, HeldKeyRepeatsEverySecondS0ForDimmingOnly) {
  key(0, 0, 2, {"A", "B"}, {"Dimmer", "Dimmer"}, {10, 10});
  key(0, 1, 1, {"A"}, {"Fan"}, {1});
  for (const char* code : {"A", "S0", "S0", "S0"}) press(code);
  std::vector<Sent> s = sent_copy();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].sub, 3);  // A dims
  EXPECT_DOUBLE_EQ(s[0].value, 40);
  EXPECT_EQ(s[0].channel, CHANNEL_LOGIC);
  EXPECT_EQ(s[1].sub, 2);  // A sends the value key's value, a repeat does not
  EXPECT_EQ(s[2].sub, 3);  // the second S0 repeats A
  EXPECT_DOUBLE_EQ(s[2].value, 30);
  _eib_unit dimmer;
  ASSERT_TRUE(config.EibUnits().Find("Dimmer", dimmer));
  EXPECT_DOUBLE_EQ(dimmer.get_value(), 30);
  // Every code reaches the panels as received.
  ASSERT_EQ(panels.size(), 4u);
  EXPECT_EQ(panels[1], std::make_pair(MSG_IR_CODE, std::string("S0")));
}

TEST_F(IrTrans, ToggleIsLockedUntilTwentyTicksRunDown) {
  key(0, 0, 0, {"T", "T"}, {"Lamp", "Fan"});
  press("T");
  press("T");  // within the lock
  ASSERT_EQ(sent_count(), 1u);
  EXPECT_EQ(sent_copy()[0].sub, 1);  // only the first slot's data point
  EXPECT_DOUBLE_EQ(sent_copy()[0].value, 1);
  for (int i = 0; i < 19; i++) part.tick_10ms();
  press("T");
  EXPECT_EQ(sent_count(), 1u);
  part.tick_10ms();
  part.tick_10ms();  // stays at 0
  EXPECT_EQ(part.toggle_lock(), 0);
  press("T");
  ASSERT_EQ(sent_count(), 2u);
  EXPECT_EQ(sent_copy()[1].sub, 1);
  EXPECT_DOUBLE_EQ(sent_copy()[1].value, 0);  // toggled back
}

TEST_F(IrTrans, DifferentCodeClearsToggleLock) {
  key(0, 0, 0, {"T"}, {"Lamp"});
  key(0, 1, 0, {"U"}, {"Fan"});
  press("T");
  press("U");
  press("S0");  // a held key never toggles
  press("S0");
  ASSERT_EQ(sent_count(), 2u);
  EXPECT_EQ(sent_copy()[1].sub, 2);
}

TEST_F(IrTrans, DimmingStepsAndLimits) {
  struct Case {
    const char* unit;
    double start;
    double step;
    bool up;
    double expect;
  };
  const Case cases[] = {
      {"Dimmer", 0.5, 0, false, 0},    // step 0 counts as 1; not below 0
      {"Dimmer", 7, -3, false, 6},     // negative step counts as 1
      {"Volume", 99.5, 1, true, 100},  // not above 100
      {"Volume", 20, 2.5, true, 22.5},
  };
  for (const Case& c : cases) {
    config.EibUnits().UpdateByName(c.unit, [&](_eib_unit& u) { u.set_value(c.start); });
    key(1, 0, 2, {"DOWN", "UP"}, {c.unit, c.unit}, {c.step, c.step});
    sent.clear();
    press(c.up ? "UP" : "DOWN");
    ASSERT_EQ(sent_count(), 1u) << c.unit << " " << c.start;
    EXPECT_DOUBLE_EQ(sent_copy()[0].value, c.expect) << c.unit << " " << c.start;
  }
}

TEST_F(IrTrans, ValueKeysInactiveKeysAndOtherKinds) {
  key(0, 0, 1, {"V1", "V2", "", "V2"}, {"Dimmer", "Volume", "Fan", ""}, {11, 22, 33, 44});
  key(0, 1, 1, {"V1"}, {"Lamp"}, {1}).Active = 0;
  key(0, 2, 3, {"V1", "V2", "V3"}, {"Lamp", "Lamp", "Lamp"});  // blind control: no action
  _eib_unit no_address;
  no_address.set_name("Nowhere");
  config.m_logic_remote_config[0].Key[3] = config.m_logic_remote_config[0].Key[0];
  config.m_logic_remote_config[0].Key[3].EibUnit[0] = no_address;
  press("V2");
  press("V1");
  std::vector<Sent> s = sent_copy();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].sub, 4);  // key 0 slot 1; slot 3 has no data point
  EXPECT_DOUBLE_EQ(s[0].value, 22);
  EXPECT_EQ(s[1].sub, 4);  // key 3 slot 1
  EXPECT_EQ(s[2].sub, 3);  // key 0 slot 0; key 3 slot 0 has no write address
  EXPECT_DOUBLE_EQ(s[2].value, 11);
}

class IrTransSocket : public IrTrans {
 protected:
  void SetUp() override {
    IrTrans::SetUp();
    port = nettest::free_udp_port();
    part.set_bind_address("127.0.0.1");
    part.set_endpoint("127.255.255.255", port);
  }
  int port = 0;
};

TEST_F(IrTransSocket, DatagramsBecomeCodesFromTheirReceiver) {
  LogCapture log;
  key(0, 0, 1, {"K"}, {"Fan"}, {1});
  CopyText(config.m_logic_remote_config[0].IP, sizeof(config.m_logic_remote_config[0].IP),
           "127.0.0.2");
  part.open();
  part.open();  // opened once
  ASSERT_EQ(LogCapture::count("CIRTRansNetwork::socket_open\n"), 1);
  ASSERT_EQ(part.network().local_port(), port);

  Receiver other("127.0.0.1"), own("127.0.0.2");
  other.press(port, "", 45);  // header only: logged in hex
  other.press(port, "", 0);   // no bytes at all: the reader goes on
  other.press(port, "K");     // from a receiver the remote does not take
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> g(mutex);
    return panels.size() == 1;
  }));
  own.press(port, "K");
  ASSERT_TRUE(wait_until([&] { return sent_count() == 1; }));
  EXPECT_EQ(sent_copy()[0].sub, 2);
  EXPECT_EQ(LogCapture::count("HEX: 0x68,0x68,"), 1);
  EXPECT_EQ(LogCapture::count("K (00000002) from 127.0.0.1\n"), 1);
  EXPECT_EQ(LogCapture::count("K (00000002) from 127.0.0.2\n"), 1);
  std::lock_guard<std::mutex> g(mutex);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].second, "K");
}

// A key's value reaches its data point only as a value of the point's
// type: a number on a date point and 65535 (00:255:255) on a time point are
// sent to nobody, with one line each; a time of the clock is sent.
TEST_F(IrTransSocket, AKeysValueGoesOutOnlyAsAValueOfItsDataPointsType) {
  LogCapture log;
  config.EibUnits().Replace({make_unit("Day", 5, EIS_DATE, 0), make_unit("Clock", 6, EIS_TIME, 0),
                             make_unit("Lamp", 1, EIS_SWITCH, 0)});
  key(0, 0, 1, {"D", "C", "T", "L"}, {"Day", "Clock", "Clock", "Lamp"}, {1, 65535, 790021, 1});
  part.open();
  Receiver r;
  for (const char* code : {"D", "C", "T", "L"}) r.press(port, code);
  ASSERT_TRUE(wait_until([&] { return sent_count() == 2; }));
  std::vector<Sent> s = sent_copy();
  EXPECT_EQ(s[0].sub, 6);
  EXPECT_DOUBLE_EQ(s[0].value, 790021);
  EXPECT_EQ(s[1].sub, 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_IRTrans - value 65797 (Day) is no date: 1\n"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_IRTrans - value 65798 (Clock) is no time: 65535\n"), 1);
}

TEST_F(IrTransSocket, LongDatagramCodeIsCutAndPatternLogged) {
  LogCapture log;
  part.open();
  Receiver r;
  r.press(port, std::string(600, '1'));  // 512 bytes are read
  r.press(port, "0101");
  // The code is logged before it goes to the panels.
  ASSERT_TRUE(LogCapture::wait_for(" (0000000a) from 127.0.0.1\n"));
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> g(mutex);
    return panels.size() == 2;
  }));
  std::lock_guard<std::mutex> g(mutex);
  EXPECT_EQ(panels[0].second, std::string(512 - 45, '1'));
}

TEST_F(IrTransSocket, PutDataSendsToTheBroadcastAddress) {
  Receiver listener("127.255.255.255");
  const int listen_port = nettest::bound_port(listener.sock.fd);
  CIRTRansNetwork net;
  net.set_bind_address("127.0.0.1");
  net.socket_open("127.255.255.255", listen_port);
  EXPECT_EQ(net.PutData("ping", 4), 1);
  pollfd p{listener.sock.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  char buf[16] = {};
  EXPECT_EQ(::recv(listener.sock.fd, buf, sizeof(buf), 0), 4);
  EXPECT_STREQ(buf, "ping");
  LogCapture log;
  net.socket_close();
  EXPECT_EQ(LogCapture::count("CIRTRansNetwork::thread_sock_reader - leave"), 1);
  EXPECT_FALSE(net.reader_running());
  EXPECT_EQ(net.PutData("x", 1), 0);
}

TEST_F(IrTransSocket, FrameStartOpensAndTelegramsAreIgnored) {
  EXPECT_EQ(part.start(), 1);
  EXPECT_TRUE(part.network().is_open());
  part.OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part.queue_size(), 0u);
  EXPECT_FALSE(part.reports_running());
}

// A sender flooding the receiver's port with short datagrams and with codes
// of raw bytes: one line per kind (per code and sender) until the reader
// ends, then the counts; the raw bytes never reach the log as they came.
TEST(IrTransFlood, AFloodGrowsTheLogByAFewLines) {
  const int port = nettest::free_udp_port();
  CIRTRansNetwork net;
  std::atomic<int> codes{0};
  net.set_handler([&](const char*, int, const char*) { ++codes; });
  net.set_bind_address("127.0.0.1");
  LogCapture log;
  net.socket_open("127.0.0.1", port);
  Receiver flood("127.0.0.1");
  constexpr int kFlood = 150;
  const std::string raw("\x1b[2J\x07\x01", 6);
  // In step with the reader, so the socket's buffer drops nothing.
  for (int k = 0; k < kFlood; ++k) {
    flood.press(port, "", 20);
    flood.press(port, raw);
    ASSERT_TRUE(wait_until([&] { return codes.load() == k + 1; }));
  }
  flood.press(port, "K");
  ASSERT_TRUE(wait_until([&] { return codes.load() == kFlood + 1; }));
  EXPECT_EQ(LogCapture::count("HEX: "), 1);
  EXPECT_EQ(LogCapture::count(".[2J.. (0000007e) from 127.0.0.1\n"), 1);
  EXPECT_EQ(LogCapture::count("\x1b"), 0);
  EXPECT_EQ(LogCapture::count("K (00000002) from 127.0.0.1\n"), 1);

  net.socket_close();
  EXPECT_EQ(LogCapture::count("CIRTRansNetwork short datagram ... and 149 more\n"), 1);
  EXPECT_EQ(LogCapture::count("CIRTRansNetwork code .[2J.. from 127.0.0.1 ... and 149 more\n"), 1);
}
