// The BACnet client: frame encoding and decoding, the client's
// transactions against a scripted BACnet/IP device on 127.0.0.1 (Who-Is to
// 127.255.255.255), the foreign-device registration with a scripted BBMD,
// the own device object, and the part's cyclic reads, writes and
// publishing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "devices/bacnet.h"
#include "devices/bacnet_text.h"
#include "test_support/part_test.h"
#include "test_support/ports.h"

using bustest::LogCapture;
using bustest::wait_until;
using Bytes = std::vector<uint8_t>;

namespace {

// A BACnet/IP device played by the test: bound to any address on its own
// port so that it also hears the broadcast Who-Is (a BBMD binds to
// 127.0.0.1 only).
struct Device {
  nettest::Fd sock;
  sockaddr_in last_from{};

  explicit Device(uint32_t bind_addr = INADDR_ANY) {
    sock.reset(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(bind_addr);
    ::bind(sock.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  uint16_t port() const { return static_cast<uint16_t>(nettest::bound_port(sock.fd)); }
  Bytes receive(int timeout_ms = nettest::kWaitMs) {
    pollfd p{sock.fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return {};
    uint8_t buf[1600];
    socklen_t len = sizeof(last_from);
    ssize_t n =
        ::recvfrom(sock.fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&last_from), &len);
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
  }
  // Answers the last sender (the client's unicast address).
  void answer(const Bytes& apdu) {
    Bytes f = {0x81, 0x0A, 0, 0, 0x01, 0x00};
    f.insert(f.end(), apdu.begin(), apdu.end());
    f[2] = static_cast<uint8_t>(f.size() >> 8);
    f[3] = static_cast<uint8_t>(f.size());
    send_to(f, last_from);
  }
  void send_to(const Bytes& frame, const sockaddr_in& to) {
    ::sendto(sock.fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof(to));
  }
  // I-Am of device 1234 (max APDU 1476, no segmentation, vendor 7).
  void i_am() {
    answer({0x10, 0x00, 0xC4, 0x02, 0x00, 0x04, 0xD2, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07});
  }
  // Waits for the Who-Is for 1234 and answers it; then the next request.
  Bytes bind_and_receive() {
    Bytes who = receive();
    if (who.size() < 12 || who[1] != 0x0B || who[11] != 0x08) return {};
    i_am();
    return receive();
  }
};

BacnetLinkSettings link_to(const Device& d) {
  BacnetLinkSettings s;
  s.bind_addr = "127.0.0.1";
  s.port = 0;
  s.broadcast = "127.255.255.255";
  s.broadcast_port = d.port();
  s.apdu_timeout_ms = 1000;
  s.apdu_retries = 1;
  return s;
}

// ReadProperty-ACK for analog-input 1 (or another instance up to 255) /
// present-value with one value.
Bytes rp_ack(uint8_t invoke, const Bytes& value, uint8_t prop = 0x55, uint8_t type_hi = 0,
             uint8_t instance = 1) {
  Bytes a = {0x30, invoke, 0x0C, 0x0C, type_hi, 0x00, 0x00, instance, 0x19, prop, 0x3E};
  a.insert(a.end(), value.begin(), value.end());
  a.push_back(0x3F);
  return a;
}

// The answer of the own device object (4194303) to a ReadProperty.
Bytes own_answer(uint8_t invoke, uint32_t property, uint32_t index, const Bytes& value) {
  bacnet::Writer w;
  w.bytes = {0x30, invoke, 0x0C};
  w.ctx_object_id(0, bacnet::OBJECT_DEVICE, bacnet::kMaxInstance);
  w.ctx_unsigned(1, property);
  if (index != bacnet::kArrayAll) w.ctx_unsigned(2, index);
  w.opening(3);
  w.bytes.insert(w.bytes.end(), value.begin(), value.end());
  w.closing(3);
  return w.bytes;
}

// A character string value (ANSI X3.4).
Bytes text_value(const std::string& t) {
  Bytes b = {0x75, static_cast<uint8_t>(t.size() + 1), 0x00};
  for (char c : t) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// A value that carries no number.
const double kNone = std::numeric_limits<double>::quiet_NaN();

const Bytes kRegisterTtl60 = {0x81, 0x05, 0x00, 0x06, 0x00, 0x3C};
Bytes bvlc_result(uint16_t code) {
  return {0x81, 0x00, 0x00, 0x06, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
}

// The clock seam running a second every 20 ms while it lives, so that
// transaction time-outs pass quickly.
class FastClock {
 public:
  FastClock() {
    SetClock(&m_clock);
    m_ticker = std::thread([this] {
      while (m_ticking.load()) {
        m_clock.advance_ms(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~FastClock() {
    m_ticking.store(false);
    m_ticker.join();
    SetClock(nullptr);
  }

 private:
  CManualClock m_clock{1700000000000};
  std::atomic<bool> m_ticking{true};
  std::thread m_ticker;
};

}  // namespace

TEST(BacnetCodec, EncodesRequestsAsOnTheWire) {
  bacnet::Address global;
  global.net = bacnet::kBroadcastNet;
  EXPECT_EQ(
      bacnet::Frame(bacnet::BVLC_ORIGINAL_BROADCAST, global, false, bacnet::WhoIsApdu(1234, 1234)),
      (Bytes{0x81, 0x0B, 0x00, 0x12, 0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08, 0x0A, 0x04,
             0xD2, 0x1A, 0x04, 0xD2}));
  EXPECT_EQ(bacnet::ReadPropertyApdu(7, 0, 1, 85, bacnet::kArrayAll),
            (Bytes{0x00, 0x05, 0x07, 0x0C, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x19, 0x55}));
  bacnet::Writer v;
  v.app_real(21.5f);
  EXPECT_EQ(bacnet::WritePropertyApdu(9, 2, 3, 85, 4, v.bytes),
            (Bytes{0x00, 0x05, 0x09, 0x0F, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x19,
                   0x55, 0x29, 0x04, 0x3E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F}));
  bacnet::Writer s;
  s.app_signed(-2);
  s.app_unsigned(300);
  s.app_bit_string({true, false, false, false, false, false, false, false, false, true});
  EXPECT_EQ(s.bytes, (Bytes{0x31, 0xFE, 0x22, 0x01, 0x2C, 0x83, 0x06, 0x80, 0x40}));
  EXPECT_EQ(bacnet::RegisterForeignDeviceFrame(60), kRegisterTtl60);
  uint16_t code = 0;
  const Bytes nak = bvlc_result(0x0030);
  ASSERT_TRUE(bacnet::ParseBvlcResult(nak.data(), nak.size(), code));
  EXPECT_EQ(code, 0x0030);
  EXPECT_FALSE(bacnet::ParseBvlcResult(nak.data(), 5, code));
}

TEST(BacnetCodec, DecodesValuesAndDropsMalformedInput) {
  const uint8_t mac[6] = {127, 0, 0, 1, 0xBA, 0xC0};
  bacnet::Packet p;
  // Routed answer: source network 5, address 0x0A.
  const Bytes routed = {0x81, 0x0A, 0x00, 0x0B, 0x01, 0x08, 0x00, 0x05, 0x01, 0x0A, 0x20};
  ASSERT_TRUE(bacnet::ParsePacket(routed.data(), routed.size(), mac, p));
  EXPECT_EQ(p.src.net, 5);
  EXPECT_EQ(p.src.len, 1);
  EXPECT_EQ(p.src.adr[0], 0x0A);
  EXPECT_EQ(p.apdu_len, 1u);
  Bytes cut = routed;
  cut.resize(9);
  cut[3] = 9;
  EXPECT_FALSE(bacnet::ParsePacket(cut.data(), cut.size(), mac, p));
  Bytes wrong_len = routed;
  wrong_len[3] = 0x20;
  EXPECT_FALSE(bacnet::ParsePacket(wrong_len.data(), wrong_len.size(), mac, p));

  struct Case {
    Bytes value;
    uint32_t property;
    double number;  // kNone: no number
    const char* text;
  } cases[] = {
      {{0x91, 0x01}, 85, 1, "BACnet::active"},
      {{0x92, 0x01, 0x01}, 85, 1, "BACnet::active"},  // present-value: the low byte
      {{0x91, 0x3E}, 117, 62, "BACnet::degrees-celsius"},
      {{0x91, 0x33}, 79, 51, "BACnet::reserved 51"},
      {{0x75, 0x04, 0x00, 'A', 0x01, 'b'}, 77, kNone, "BACnet::A.b\""},
      {{0x31, 0xFE}, 85, -2, "BACnet::-2"},
      {{0x10}, 85, 0, "BACnet::FALSE"},
      {{0x00}, 85, kNone, "BACnet::Null"},
      {{0x82, 0x05, 0xA0}, 111, kNone, "BACnet::{true,false,true}"},
      {{0xA4, 0x7C, 0x05, 0x11, 0x05}, 56, kNone, "BACnet::Friday, May 17, 2024"},
      {{0xB4, 0x0D, 0xFF, 0x07, 0x00}, 57, kNone, "BACnet::13:**:07.00"},
      {{0xC4, 0x00, 0x00, 0x00, 0x05}, 75, kNone, "BACnet::(analog-input, 5)"},
  };
  for (const Case& c : cases) {
    bacnet::PropertyRef ref;
    std::vector<bacnet::Value> values;
    Bytes ack = rp_ack(1, c.value);
    ack[9] = static_cast<uint8_t>(c.property);
    ASSERT_TRUE(bacnet::DecodeReadPropertyAck(ack.data() + 3, ack.size() - 3, ref, values))
        << c.text;
    ASSERT_EQ(values.size(), 1u);
    const double number = bacnet::ValueNumber(values[0], c.property);
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(number)) << c.text << ": " << number;
    } else {
      EXPECT_DOUBLE_EQ(number, c.number) << c.text;
    }
    EXPECT_EQ(bacnet::ValueText(values[0], c.property), c.text);
  }
  // A value whose length runs past the end, and a missing closing tag.
  bacnet::PropertyRef ref;
  std::vector<bacnet::Value> values;
  Bytes bad = rp_ack(1, {0x44, 0x41, 0xAC});
  EXPECT_FALSE(bacnet::DecodeReadPropertyAck(bad.data() + 3, bad.size() - 3, ref, values));
  Bytes open = rp_ack(1, {0x91, 0x01});
  open.pop_back();
  EXPECT_FALSE(bacnet::DecodeReadPropertyAck(open.data() + 3, open.size() - 3, ref, values));
}

class BacnetClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.open(link_to(device)));
    client.set_read_handler(
        [this](const bacnet::PropertyRef& ref, const std::vector<bacnet::Value>& values) {
          property = ref.property;
          for (const auto& v : values) numbers.push_back(bacnet::ValueNumber(v, ref.property));
        });
  }
  void TearDown() override { SetClock(nullptr); }

  Device device;
  CBacnetClient client;
  uint32_t property = 0;
  std::vector<double> numbers;
};

TEST_F(BacnetClient, BindsByWhoIsThenReadsAndWrites) {
  LogCapture log;
  auto read = std::async(std::launch::async,
                         [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  Bytes req = device.bind_and_receive();
  ASSERT_EQ(req, (Bytes{0x81, 0x0A, 0x00, 0x11, 0x01, 0x04, 0x00, 0x05, 0x01, 0x0C, 0x0C, 0x00,
                        0x00, 0x00, 0x01, 0x19, 0x55}));
  device.answer(rp_ack(9, {0x44, 0x00, 0x00, 0x00, 0x00}));  // wrong invoke id: ignored
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(read.get(), 0);
  EXPECT_EQ(numbers, std::vector<double>{21.5});
  EXPECT_EQ(log.count("BACnet: device 1234 at 7F:00:00:01:"), 1);

  // Bound now: no second Who-Is. A write of an analog value goes as REAL,
  // its fraction kept.
  auto write = std::async(std::launch::async, [&] {
    return client.WriteValue(1234, 1, 2, 85, bacnet::kArrayAll, 7.9);
  });
  // A machine slow enough for the read's time-out to pass before its
  // answer came has the client send the read once more: not the write.
  Bytes w = device.receive();
  while (w == req) w = device.receive();
  ASSERT_EQ(w.size(), 24u);
  EXPECT_EQ(w[9], 0x0F);
  EXPECT_EQ(Bytes(w.begin() + 18, w.end()), (Bytes{0x44, 0x40, 0xFC, 0xCC, 0xCD, 0x3F}));  // 7.9
  device.answer({0x20, w[8], 0x0F});
  ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(write.get(), 0);
  EXPECT_EQ(log.count("\r\nBACnet::WriteProperty Acknowledged!\r\n"), 1);

  // Reject and abort end the transaction with an error.
  auto rejected = std::async(std::launch::async,
                             [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  Bytes r = device.receive();
  ASSERT_GT(r.size(), 8u);
  device.answer({0x60, r[8], 0x09});
  ASSERT_EQ(rejected.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(rejected.get(), 1);
  EXPECT_EQ(log.count("BACnet Reject: unrecognized-service\r\n"), 1);
}

TEST_F(BacnetClient, WritesEachObjectTypeInItsOwnDataType) {
  struct Case {
    uint32_t object_type;
    double value;
    Bytes encoded;  // the application-tagged value inside the property value
  } cases[] = {
      {2, 21.5, {0x44, 0x41, 0xAC, 0x00, 0x00}},  // analog value: REAL, fraction kept
      {0, -0.25, {0x44, 0xBE, 0x80, 0x00, 0x00}},
      {46, 2.5, {0x55, 0x08, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // DOUBLE
      {4, 1.0, {0x91, 0x01}},                                                   // ENUMERATED
      {19, 2.7, {0x21, 0x02}},   // UNSIGNED, truncated
      {45, -3.9, {0x31, 0xFD}},  // SIGNED, truncated
  };
  bool bound = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object_type);
    auto write = std::async(std::launch::async, [&] {
      return client.WriteValue(1234, c.object_type, 2, 85, bacnet::kArrayAll, c.value);
    });
    Bytes w = bound ? device.receive() : device.bind_and_receive();
    bound = true;
    ASSERT_GT(w.size(), 19u);
    Bytes value(w.begin() + 18, w.end() - 1);  // between the opening and closing tag 3
    EXPECT_EQ(value, c.encoded);
    device.answer({0x20, w[8], 0x0F});
    ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(write.get(), 0);
    EXPECT_EQ(client.last_heard(), DeviceHeard::Answered);
  }
}

TEST_F(BacnetClient, RefusesOutOfRangeArgumentsAndTimesOut) {
  LogCapture log;
  EXPECT_EQ(client.ReadValue(4194304, 0, 1, 85, bacnet::kArrayAll), 1);
  EXPECT_EQ(log.count("device-instance=4194304 - it must be less than 4194303\r\n"), 1);
  EXPECT_EQ(client.ReadValue(1, 1024, 1, 85, bacnet::kArrayAll), 1);
  EXPECT_EQ(log.count("object-type=1024 - it must be less than 1024\r\n"), 1);
  EXPECT_EQ(client.last_heard(), DeviceHeard::Nothing);  // not asked
  EXPECT_TRUE(device.receive(100).empty());              // no packet was sent

  // Time runs fast: nobody answers the Who-Is, then nobody the request.
  FastClock fast;
  EXPECT_EQ(client.ReadValue(4321, 0, 1, 85, bacnet::kArrayAll), 1);
  EXPECT_EQ(log.count("\rBACnet::Error: APDU Timeout!\r\n"), 1);
  EXPECT_EQ(client.last_heard(), DeviceHeard::Silent);  // no I-Am
  Bytes who = device.receive(0);
  EXPECT_EQ(who.size(), 18u);

  auto read = std::async(std::launch::async,
                         [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  Bytes first = device.bind_and_receive();
  Bytes retry = device.receive();
  EXPECT_EQ(first, retry);  // one retry of the same request
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(read.get(), 1);
  EXPECT_EQ(log.count("\rBACnet::Error: TSM Timeout!\r\n"), 1);
  EXPECT_EQ(client.last_heard(), DeviceHeard::Silent);  // no answer to the request
}

// I-Am of a device instance (max APDU 1476, no segmentation, vendor 7), as
// a whole B/IP broadcast datagram.
Bytes i_am_frame(uint32_t instance) {
  return {0x81,
          0x0B,
          0x00,
          0x14,
          0x01,
          0x00,
          0x10,
          0x00,
          0xC4,
          0x02,
          static_cast<uint8_t>(instance >> 16),
          static_cast<uint8_t>(instance >> 8),
          static_cast<uint8_t>(instance),
          0x22,
          0x05,
          0xC4,
          0x91,
          0x03,
          0x21,
          0x07};
}

TEST_F(BacnetClient, ABindingIsLoggedWhenNewOrMoved) {
  LogCapture log;
  CManualClock clock{1700000000000};
  SetClock(&clock);
  auto read = std::async(std::launch::async,
                         [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  Bytes req = device.bind_and_receive();
  ASSERT_GT(req.size(), 8u);
  // Every Who-Is of a workstation on the site makes the device say I-Am again.
  for (int k = 0; k < 3; k++) device.i_am();
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(read.get(), 0);
  EXPECT_EQ(log.count("BACnet: device 1234 at "), 1);
  EXPECT_EQ(log.count("Total Devices"), 0) << "the whole table is not logged";

  // The same device from another address, once the period has passed, is
  // logged again.
  clock.advance_ms(CLogLimit::kDefaultPeriodMs);
  Device moved;
  moved.send_to(i_am_frame(1234), nettest::loopback(client.local_port()));
  ASSERT_TRUE(wait_until([&] {
    client.poll();
    return log.count("BACnet: device 1234 at ") == 2;
  }));
}

// A large site: far more devices than the address cache holds announce
// themselves (and again from new ports), and junk arrives; the devices the
// part reads still get their place, and the log stays short.
TEST_F(BacnetClient, ConfiguredDevicesKeepTheirPlaceAndFloodsAreLoggedBounded) {
  LogCapture log;
  CManualClock clock{1700000000000};
  SetClock(&clock);
  client.set_configured_devices({1234});
  uint8_t mac[6] = {127, 0, 0, 2, 0xBA, 0xC0};
  for (uint32_t k = 0; k < 300; k++) {
    const Bytes iam = i_am_frame(5000 + k);
    client.handle(iam.data(), iam.size(), mac);
  }
  EXPECT_EQ(client.cache_size(), CBacnetClient::kMaxCacheEntries);
  for (int port = 0; port < 300; port++) {  // one device from ever new ports
    mac[5] = static_cast<uint8_t>(port);
    mac[4] = static_cast<uint8_t>(port >> 8);
    const Bytes iam = i_am_frame(5000);
    client.handle(iam.data(), iam.size(), mac);
  }
  const Bytes junk = {0x81, 0x0A, 0x00, 0x40, 0x01};
  for (int k = 0; k < 300; k++) client.handle(junk.data(), junk.size(), mac);

  auto read = std::async(std::launch::async,
                         [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  Bytes req = device.bind_and_receive();
  ASSERT_GT(req.size(), 8u) << "the configured device found a place";
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(read.get(), 0);
  EXPECT_EQ(numbers, std::vector<double>{21.5});
  EXPECT_EQ(client.cache_size(), CBacnetClient::kMaxCacheEntries);
  bacnet::Address a;
  EXPECT_TRUE(client.find_binding(1234, a));
  EXPECT_FALSE(client.find_binding(5000, a)) << "the first of the others made room";

  // One line per kind in the period; the counts once it has ended.
  EXPECT_EQ(log.count("BACnet: device "), 2);
  EXPECT_EQ(log.count("BACnet: device 1234 at "), 1);
  EXPECT_EQ(log.count("BACnet: malformed datagram of 5 bytes dropped\n"), 1);
  clock.advance_ms(CLogLimit::kDefaultPeriodMs);
  client.poll();
  EXPECT_EQ(log.count("BACnet: device bound ... and 554 more"), 1);
  EXPECT_EQ(log.count("BACnet: address cache full ... and 44 more"), 1);
  EXPECT_EQ(log.count("BACnet: malformed datagram ... and 299 more"), 1);
  EXPECT_LT(log.lines().size(), 12u);
}

// A device that stops answering is silent after one failed request, bound
// or not: its next requests are neither sent nor waited for, also while it
// announces itself by I-Am, and it is asked again at a slow pace, by Who-Is
// while unbound, else by one request sent and not waited for. An answer to
// that ends the silence. The outage is logged once.
TEST_F(BacnetClient, ADeviceThatStopsAnsweringIsSilentAndAskedAgainAtASlowPace) {
  LogCapture log;
  constexpr int64_t kProbeMs = 60000;
  client.set_silent_probe_ms(kProbeMs);
  const auto read = [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); };
  {
    // Bound, then the device falls silent: the request and its retry go
    // unanswered.
    FastClock fast;  // a second of the clock in about 20 ms
    auto first = std::async(std::launch::async, read);
    ASSERT_FALSE(device.bind_and_receive().empty());
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(log.count("\rBACnet::Error: TSM Timeout!\r\n"), 1);
    while (!device.receive(0).empty()) {
    }
  }
  CManualClock clock;  // earlier than the fast one: the probe is due
  SetClock(&clock);
  // A read that ends at once; one that waits for an answer (which this
  // clock never times out) is given up after a deadline: -1.
  std::atomic<bool> give_up{false};
  client.set_abort([&] { return give_up.load(); });
  const auto read_now = [&] {
    auto r = std::async(std::launch::async, read);
    if (r.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return r.get();
    give_up.store(true);
    r.get();
    give_up.store(false);
    return -1;
  };
  // Unbound: one Who-Is asks for it; the read ends at once.
  EXPECT_EQ(read_now(), 1);
  EXPECT_EQ(client.last_heard(), DeviceHeard::Silent);
  Bytes who = device.receive();
  ASSERT_GT(who.size(), 11u);
  EXPECT_EQ(who[1], 0x0B);  // a broadcast: the Who-Is
  EXPECT_EQ(read_now(), 1);
  EXPECT_TRUE(device.receive(0).empty()) << "asked once a period";

  // Its I-Am binds it, but tells nothing of its answers: the next read goes
  // out once, not waited for (no retry).
  const auto announce = [&] {
    device.i_am();
    return wait_until([&] {
      client.poll();
      bacnet::Address a;
      return client.find_binding(1234, a);
    });
  };
  ASSERT_TRUE(announce());
  EXPECT_EQ(read_now(), 1);
  EXPECT_EQ(client.last_heard(), DeviceHeard::Silent);
  Bytes probe = device.receive();
  ASSERT_GT(probe.size(), 14u);
  EXPECT_EQ(probe[9], 0x0C);
  // Unanswered: however often it announces itself, its reads send nothing
  // until the period has passed.
  for (int k = 0; k < 3; k++) {
    ASSERT_TRUE(announce());
    EXPECT_EQ(read_now(), 1);
    EXPECT_EQ(client.last_heard(), DeviceHeard::Silent);
    EXPECT_TRUE(device.receive(0).empty()) << k;
  }
  // Then one read goes out again; its answer ends the silence, and the
  // next read is waited for and answered.
  clock.advance_ms(kProbeMs);
  ASSERT_TRUE(announce());
  EXPECT_EQ(read_now(), 1);
  probe = device.receive();
  ASSERT_GT(probe.size(), 14u);
  EXPECT_EQ(probe[9], 0x0C);
  EXPECT_TRUE(client.is_silent(1234));
  device.answer(rp_ack(probe[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_TRUE(wait_until([&] {
    client.poll();
    return !client.is_silent(1234);
  }));
  auto back = std::async(std::launch::async, read);
  Bytes req = device.receive();
  ASSERT_GT(req.size(), 8u);
  EXPECT_NE(req[8], probe[8]);
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_EQ(back.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(back.get(), 0);
  EXPECT_TRUE(client.acknowledged());
  EXPECT_EQ(numbers, std::vector<double>{21.5}) << "the probe's answer is no reading";
  EXPECT_EQ(log.count("BACnet::Error: "), 1);

  // A later outage is logged again.
  FastClock fast;
  auto gone = std::async(std::launch::async, read);
  ASSERT_EQ(gone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(gone.get(), 1);
  EXPECT_EQ(log.count("\rBACnet::Error: TSM Timeout!\r\n"), 2);
}

// A device not found by its Who-Is is silent until its I-Am comes: then its
// next request goes out at once (not waited for), and its answer ends the
// silence, without waiting for the slow pace.
TEST_F(BacnetClient, ADeviceNotFoundIsAskedAsSoonAsItAnnouncesItself) {
  constexpr int64_t kProbeMs = 3600000;
  client.set_silent_probe_ms(kProbeMs);
  {
    FastClock fast;
    auto lost = std::async(std::launch::async,
                           [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
    ASSERT_EQ(lost.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(lost.get(), 1);
  }
  CManualClock clock;  // half a pace after the fast clock's start
  clock.advance_ms(kProbeMs / 2);
  SetClock(&clock);
  EXPECT_TRUE(client.is_silent(1234));
  ASSERT_GT(device.receive().size(), 11u);  // the Who-Is
  device.i_am();
  ASSERT_TRUE(wait_until([&] {
    client.poll();
    bacnet::Address a;
    return client.find_binding(1234, a);
  }));
  EXPECT_EQ(client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll), 1);
  Bytes req = device.receive();
  ASSERT_GT(req.size(), 14u);
  EXPECT_EQ(req[9], 0x0C);
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  EXPECT_TRUE(wait_until([&] {
    client.poll();
    return !client.is_silent(1234);
  }));
}

TEST_F(BacnetClient, AnswersWhoIsAndReadsOfItsDeviceObject) {
  // Who-Is without a range: I-Am of 4194303 to the broadcast address.
  Bytes who = {0x81, 0x0A, 0x00, 0x08, 0x01, 0x00, 0x10, 0x08};
  sockaddr_in to = nettest::loopback(client.local_port());
  ::sendto(device.sock.fd, who.data(), who.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  auto pump = [&] {
    for (int i = 0; i < 5; i++) client.receive_once(20);
  };
  pump();
  Bytes iam = device.receive(1000);
  ASSERT_GE(iam.size(), 18u);
  EXPECT_EQ(Bytes(iam.begin() + 10, iam.begin() + 17),
            (Bytes{0x10, 0x00, 0xC4, 0x02, 0x3F, 0xFF, 0xFF}));

  // ReadProperty vendor-name of the own device object.
  Bytes rp = {0x81, 0x0A, 0x00, 0x11, 0x01, 0x04, 0x00, 0x05, 0x03,
              0x0C, 0x0C, 0x02, 0x3F, 0xFF, 0xFF, 0x19, 0x79};
  ::sendto(device.sock.fd, rp.data(), rp.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  pump();
  Bytes ack = device.receive(1000);
  const std::string text(ack.begin(), ack.end());
  EXPECT_EQ(ack[6], 0x30);
  EXPECT_NE(text.find("BACnet Quarzel"), std::string::npos);
}

TEST_F(BacnetClient, AnswersEveryRequiredPropertyOfItsDeviceObject) {
  LogCapture log;
  const sockaddr_in to = nettest::loopback(client.local_port());
  uint8_t invoke = 0;
  // Sends a ReadProperty to the client and returns the APDU of its answer.
  auto ask = [&](uint16_t type, uint32_t property, uint32_t index, uint8_t max_apdu_code = 5) {
    Bytes apdu = bacnet::ReadPropertyApdu(++invoke, type, bacnet::kMaxInstance, property, index);
    apdu[1] = max_apdu_code;
    device.send_to(bacnet::Frame(bacnet::BVLC_ORIGINAL_UNICAST, bacnet::Address(), true, apdu), to);
    Bytes answer;
    wait_until([&] {
      client.receive_once(10);
      answer = device.receive(0);
      return !answer.empty();
    });
    return answer.size() > 6 ? Bytes(answer.begin() + 6, answer.end()) : Bytes();
  };
  constexpr uint32_t kAll = bacnet::kArrayAll;
  const Bytes own_id = {0xC4, 0x02, 0x3F, 0xFF, 0xFF};
  struct Case {
    uint32_t property, index;
    Bytes value;
  } cases[] = {
      {75, kAll, own_id},                         // object-identifier
      {77, kAll, text_value("Quarzel")},          // object-name
      {79, kAll, {0x91, 0x08}},                   // object-type: device
      {112, kAll, {0x91, 0x00}},                  // system-status: operational
      {121, kAll, text_value("BACnet Quarzel")},  // vendor-name
      {120, kAll, {0x21, 0x00}},                  // vendor-identifier
      {70, kAll, text_value("Quarzel")},          // model-name
      {44, kAll, text_value("4.251")},            // firmware-revision
      {12, kAll, text_value("4.251")},            // application-software-version
      {98, kAll, {0x21, 0x01}},                   // protocol-version
      {139, kAll, {0x21, 0x0E}},                  // protocol-revision
      // protocol-services-supported: 41 bits, readProperty, i-Am, who-Is
      {97, kAll, {0x85, 0x07, 0x07, 0x00, 0x08, 0x00, 0x20, 0x20, 0x00}},
      // protocol-object-types-supported: 55 bits, device
      {96, kAll, {0x85, 0x08, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {76, kAll, own_id},  // object-list
      {76, 0, {0x21, 0x01}},
      {76, 1, own_id},
      {62, kAll, {0x22, 0x05, 0xC4}},  // max-apdu-length-accepted
      {107, kAll, {0x91, 0x03}},       // segmentation: none
      {11, kAll, {0x22, 0x03, 0xE8}},  // apdu-timeout (ms)
      {73, kAll, {0x21, 0x01}},        // number-of-apdu-retries
      {30, kAll, {}},                  // device-address-binding
      {155, kAll, {0x21, 0x00}},       // database-revision
      {371, 0, {0x21, 0x11}},          // property-list
      {371, 2, {0x91, 0x79}},
  };
  for (const Case& c : cases) {
    const Bytes answer = ask(bacnet::OBJECT_DEVICE, c.property, c.index);
    EXPECT_EQ(answer, own_answer(invoke, c.property, c.index, c.value))
        << "property " << c.property;
  }

  // Refusals: unknown property, index to a plain property, index past the
  // array, another object.
  struct Refusal {
    uint16_t type;
    uint32_t property, index;
    uint8_t error_class, error_code;
  } refusals[] = {
      {8, 85, kAll, 2, 32}, {8, 121, 1, 2, 50}, {8, 76, 2, 2, 42}, {0, 85, kAll, 1, 31}};
  for (const Refusal& r : refusals) {
    const Bytes answer = ask(r.type, r.property, r.index);
    EXPECT_EQ(answer, (Bytes{0x50, invoke, 0x0C, 0x91, r.error_class, 0x91, r.error_code}))
        << "property " << r.property;
  }

  // Bound devices are listed with their B/IP addresses.
  for (uint32_t instance : {1234u, 1235u, 1236u}) {
    device.send_to(bacnet::Frame(bacnet::BVLC_ORIGINAL_UNICAST, bacnet::Address(), false,
                                 bacnet::IAmApdu(instance, 1476, 3, 7)),
                   to);
  }
  ASSERT_TRUE(wait_until([&] {
    client.receive_once(10);
    return client.cache_size() == 3;
  }));
  const uint16_t port = device.port();
  Bytes bindings;
  for (uint8_t low : {0xD2, 0xD3, 0xD4}) {
    const Bytes one = {0xC4,
                       0x02,
                       0x00,
                       0x04,
                       low,
                       0x21,
                       0x00,
                       0x65,
                       0x06,
                       127,
                       0,
                       0,
                       1,
                       static_cast<uint8_t>(port >> 8),
                       static_cast<uint8_t>(port)};
    bindings.insert(bindings.end(), one.begin(), one.end());
  }
  Bytes answer = ask(8, 30, kAll);
  EXPECT_EQ(answer, own_answer(invoke, 30, kAll, bindings));
  // Too long for a requester that takes 50 octets: no segments, an abort.
  answer = ask(8, 30, kAll, 0);
  EXPECT_EQ(answer, (Bytes{0x71, invoke, 0x04}));
}

class BacnetForeignDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    BacnetLinkSettings link = link_to(device);
    link.bbmd_address = "127.0.0.1";
    link.bbmd_port = bbmd.port();
    link.bbmd_ttl_s = 60;
    ASSERT_TRUE(client.open(link));
  }
  void TearDown() override { SetClock(nullptr); }
  // Polls the client until the BBMD receives a datagram.
  Bytes at_bbmd() {
    Bytes b;
    wait_until([&] {
      client.poll();
      b = bbmd.receive(0);
      return !b.empty();
    });
    return b;
  }
  void bbmd_sends(const Bytes& frame) {
    bbmd.send_to(frame, nettest::loopback(client.local_port()));
  }

  CManualClock clock{1700000000000};
  Device bbmd{INADDR_LOOPBACK};
  Device device;
  CBacnetClient client;
};

TEST_F(BacnetForeignDevice, RegistersRenewsAndBroadcastsThroughTheBbmd) {
  EXPECT_EQ(bbmd.receive(), kRegisterTtl60);  // at once
  bbmd_sends(bvlc_result(0));
  ASSERT_TRUE(wait_until([&] {
    client.poll();
    return client.registered();
  }));
  // Renewed when half the time to live has passed, not before.
  clock.advance_ms(29999);
  client.poll();
  EXPECT_TRUE(bbmd.receive(100).empty());
  clock.advance_ms(1);
  EXPECT_EQ(at_bbmd(), kRegisterTtl60);
  bbmd_sends(bvlc_result(0));

  // The Who-Is goes to the BBMD for distribution, not as a local broadcast.
  auto read = std::async(std::launch::async,
                         [&] { return client.ReadValue(1234, 0, 1, 85, bacnet::kArrayAll); });
  EXPECT_EQ(bbmd.receive(), (Bytes{0x81, 0x09, 0x00, 0x12, 0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10,
                                   0x08, 0x0A, 0x04, 0xD2, 0x1A, 0x04, 0xD2}));
  // The BBMD forwards the device's I-Am with the device's own address ...
  const uint16_t port = device.port();
  Bytes forwarded = {0x81,
                     0x04,
                     0x00,
                     0x00,
                     127,
                     0,
                     0,
                     1,
                     static_cast<uint8_t>(port >> 8),
                     static_cast<uint8_t>(port),
                     0x01,
                     0x00};
  const Bytes iam = bacnet::IAmApdu(1234, 1476, 3, 7);
  forwarded.insert(forwarded.end(), iam.begin(), iam.end());
  forwarded[3] = static_cast<uint8_t>(forwarded.size());
  bbmd_sends(forwarded);
  // ... and the request goes straight to the device.
  Bytes req = device.receive();
  ASSERT_GT(req.size(), 9u);
  EXPECT_EQ(req[1], bacnet::BVLC_ORIGINAL_UNICAST);
  EXPECT_EQ(req[9], bacnet::SERVICE_READ_PROPERTY);
  device.answer(rp_ack(req[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_EQ(read.get(), 0);
  EXPECT_TRUE(bbmd.receive(100).empty());

  // A Who-Is the BBMD forwards is answered with an I-Am distributed by it.
  forwarded.resize(12);
  const Bytes who = bacnet::WhoIsApdu(0, bacnet::kMaxInstance);
  forwarded.insert(forwarded.end(), who.begin(), who.end());
  forwarded[3] = static_cast<uint8_t>(forwarded.size());
  bbmd_sends(forwarded);
  bacnet::Address global;
  global.net = bacnet::kBroadcastNet;
  EXPECT_EQ(at_bbmd(), bacnet::Frame(bacnet::BVLC_DISTRIBUTE_BROADCAST, global, false,
                                     bacnet::IAmApdu(bacnet::kMaxInstance, 1476, 3, 0)));
  EXPECT_TRUE(device.receive(100).empty());
}

TEST_F(BacnetForeignDevice, LogsNaksAndRepeatsAnUnansweredRegistration) {
  LogCapture log;
  EXPECT_EQ(bbmd.receive(), kRegisterTtl60);
  // Unanswered: repeated after the APDU time-out, as often as the retries
  // allow (one), then left to the renewal.
  clock.advance_ms(1000);
  EXPECT_EQ(at_bbmd(), kRegisterTtl60);
  clock.advance_ms(1000);
  client.poll();
  EXPECT_TRUE(bbmd.receive(100).empty());

  // A NAK from another station is not the BBMD's; the BBMD's is logged.
  device.send_to(bvlc_result(0x0030), nettest::loopback(client.local_port()));
  bbmd_sends(bvlc_result(0x0030));
  const char* const kRefused = "BACnet BVLC-Result: Register-Foreign-Device NAK\r\n";
  ASSERT_TRUE(wait_until([&] {
    client.poll();
    return log.count(kRefused) >= 1;
  }));
  client.poll();
  EXPECT_EQ(log.count(kRefused), 1);
  EXPECT_FALSE(client.registered());

  // A BBMD that lost the registration refuses to distribute: registered
  // again at once.
  bbmd_sends(bvlc_result(0x0060));
  EXPECT_EQ(at_bbmd(), kRegisterTtl60);
  EXPECT_EQ(log.count("BACnet BVLC-Result: Distribute-Broadcast-To-Network NAK\r\n"), 1);
}

TEST(BacnetLinkSettings, ReadsTheBbmdFromTheEnvironment) {
  LogCapture log;
  const char* const kNames[] = {"BACNET_BBMD_ADDRESS", "BACNET_BBMD_PORT",
                                "BACNET_BBMD_TIMETOLIVE"};
  for (const char* n : kNames) unsetenv(n);
  BacnetLinkSettings s = BacnetLinkSettingsFromEnv();
  EXPECT_EQ(s.bbmd_address, "");
  EXPECT_EQ(s.bbmd_port, 47808);
  EXPECT_EQ(s.bbmd_ttl_s, 60000);

  setenv("BACNET_BBMD_ADDRESS", "127.0.0.2", 1);
  setenv("BACNET_BBMD_PORT", "47809", 1);
  setenv("BACNET_BBMD_TIMETOLIVE", "900", 1);
  s = BacnetLinkSettingsFromEnv();
  EXPECT_EQ(s.bbmd_address, "127.0.0.2");
  EXPECT_EQ(s.bbmd_port, 47809);
  EXPECT_EQ(s.bbmd_ttl_s, 900);

  // Out of range: logged and left at the default.
  setenv("BACNET_BBMD_TIMETOLIVE", "65536", 1);
  EXPECT_EQ(BacnetLinkSettingsFromEnv().bbmd_ttl_s, 60000);
  EXPECT_EQ(log.count("BACnet: BACNET_BBMD_TIMETOLIVE=65536 ignored\n"), 1);
  for (const char* n : kNames) unsetenv(n);
}

class BacnetPart : public test_support::PartTest<CQuarzel_BACNET> {
 protected:
  void SetUp() override {
    PartTest::SetUp();
    SetClock(&clock);
    config.m_bacnet_config.UseIt = 1;
    config.m_eibd_config.Addr_Sender[2] = 10;
  }
  void entry(int i, int rw, int period, uint8_t sub) {
    _bacnet_config& c = config.m_bacnet_config;
    c.Device_Address[i] = 1234;
    c.Read_Write[i] = rw;
    c.Object_Type[i] = 0;
    c.Object_Index[i] = 1;
    c.Object_Property[i] = 85;
    c.Zyklisch[i] = period;
    c.countdown[i] = period;
    c.Unit[i].set_name("bac");
    c.Unit[i].Eis_Typ = 9;
    c.Unit[i].Addr_Write[0] = 5;
    c.Unit[i].Addr_Write[2] = sub;
  }
  void make_part() {
    BacnetLinkSettings link = link_to(device);
    link.apdu_timeout_ms = 10000;  // the test's clock steps never time a request out
    if (bbmd_port != 0) {
      link.bbmd_address = "127.0.0.1";
      link.bbmd_port = bbmd_port;
      link.bbmd_ttl_s = 60;
    }
    part = MakePart<CQuarzel_BACNET>(config, recorder.outlets(), link);
  }

  CManualClock clock{1700000000000};
  Device device;
  uint16_t bbmd_port = 0;
};

TEST_F(BacnetPart, ReadsPublishesChangesAndRepublishes) {
  entry(0, 0, 0, 1);                             // read every second
  entry(1, 0, -1, 2);                            // never read
  config.m_bacnet_config.Device_Address[2] = 0;  // empty entry
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  clock.advance_ms(1000);
  Bytes req = device.bind_and_receive();
  ASSERT_GT(req.size(), 8u);
  EXPECT_EQ(req[15], 0x19);
  device.answer(rp_ack(req[8], {0x91, 0x01}));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  EXPECT_EQ(recorder.at(0).channel, 38);
  EXPECT_EQ(recorder.at(0).t.dest[2], 1);
  EXPECT_EQ(recorder.at(0).t.src[2], 10);
  EXPECT_FLOAT_EQ(DecodeEisValue(9, recorder.at(0).t.data), 1.0f);

  // The same value again: stored, nothing sent. Entry 1 never asks.
  for (int s = 2; s <= 60; s++) {
    clock.advance_ms(1000);
    Bytes r = device.receive();
    ASSERT_GT(r.size(), 14u) << "second " << s;
    EXPECT_EQ(r[14], 0x01);  // entry 0's object each time
    device.answer(rp_ack(r[8], {0x91, 0x01}));
  }
  // The 60th second republishes entry 0, the value it read; entry 1 was
  // never read and sends nothing (not a 0 over what its point holds).
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 2; }));
  EXPECT_EQ(recorder.at(1).t.dest[2], 1);
  EXPECT_FLOAT_EQ(DecodeEisValue(9, recorder.at(1).t.data), 1.0f);
  // The next change is the next telegram.
  clock.advance_ms(1000);
  Bytes r = device.receive();
  ASSERT_GT(r.size(), 8u);
  device.answer(rp_ack(r[8], {0x91, 0x02}));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 3; }));
  EXPECT_EQ(recorder.at(2).t.dest[2], 1);
  EXPECT_FLOAT_EQ(DecodeEisValue(9, recorder.at(2).t.data), 2.0f);
}

// Two entries on one data point, one reading the device, one writing the
// point to it: the minute's republish sends the point's value once, the
// value read, not the writing entry's own copy.
TEST_F(BacnetPart, TwoEntriesOnOnePointRepublishTheValueReadOnce) {
  entry(0, 0, 1, 1);  // reads analog-input 1 every second
  entry(1, 1, 0, 1);  // writes the same point to the device
  config.m_bacnet_config.Object_Type[1] = 1;
  config.m_bacnet_config.Object_Index[1] = 3;
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  const Bytes k21_5 = {0x44, 0x41, 0xAC, 0x00, 0x00};
  const Bytes k22_5 = {0x44, 0x41, 0xB4, 0x00, 0x00};
  for (int s = 1; s <= 61; s++) {
    clock.advance_ms(1000);
    Bytes r = s == 1 ? device.bind_and_receive() : device.receive();
    ASSERT_GT(r.size(), 8u) << "second " << s;
    device.answer(rp_ack(r[8], s <= 60 ? k21_5 : k22_5));
    if (s == 1) {
      ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
    }
  }
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 3; }));
  std::vector<Routed> all = recorder.all();
  const float want[] = {21.5f, 21.5f, 22.5f};
  for (size_t n = 0; n < all.size(); n++) {
    EXPECT_EQ(all[n].t.dest[2], 1);
    EXPECT_FLOAT_EQ(DecodeEisValue(9, all[n].t.data), want[n]) << n;
  }
}

// A read-and-write entry read at second 40 (21.5), then written 30.0 by
// a panel: the minute's republish sends what the device holds, the value
// written when the device acknowledged the write, else the one read.
TEST_F(BacnetPart, TheRepublishSendsAWriteTheDeviceTookOverAnEarlierRead) {
  const Bytes k21_5 = {0x44, 0x41, 0xAC, 0x00, 0x00};
  struct Case {
    const char* name;
    Bytes answer;  // the device's answer to the write, its invoke id at [1]
    float republished;
  } cases[] = {
      {"acknowledged", {0x20, 0, 0x0F}, 30.0f},
      // write-access-denied: the device keeps 21.5
      {"refused", {0x50, 0, 0x0F, 0x91, 0x02, 0x91, 0x28}, 21.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = recorder.size();
    entry(0, 2, 40, 1);  // analog-input 1 read every 40 s and written from 5/0/1
    entry(1, 0, 0, 2);   // analog-input 2 read every second: the test's pace
    config.m_bacnet_config.Object_Index[1] = 2;
    make_part();
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
    for (int s = 1; s <= 60; s++) {
      clock.advance_ms(1000);
      for (int k = 0; k < (s == 40 ? 2 : 1); k++) {
        Bytes r = s == 1 ? device.bind_and_receive() : device.receive();
        ASSERT_GT(r.size(), 14u) << "second " << s;
        device.answer(r[14] == 1 ? rp_ack(r[8], k21_5) : rp_ack(r[8], {0x91, 0x01}, 0x55, 0, 2));
      }
      if (s != 40) continue;
      _eib_telegram w(CMD_WRITE);
      w.set_dest_addr(5, 0, 1);
      w.eis = 9;
      w.len = GetEisLength(9);
      WriteFloat32BE(30.0, w.data);
      part->OnNetvar(w);
      Bytes write = device.receive();
      ASSERT_GT(write.size(), 9u);
      ASSERT_EQ(write[9], 0x0F);
      Bytes answer = c.answer;
      answer[1] = write[8];
      device.answer(answer);
    }
    // Published: 21.5 when read, then at the republish the device's value.
    const auto to_point = [&] {
      std::vector<float> sent;
      std::vector<Routed> all = recorder.all();
      for (size_t n = before; n < all.size(); n++) {
        if (all[n].t.dest[2] == 1) sent.push_back(ReadFloat32BE(all[n].t.data));
      }
      return sent;
    };
    ASSERT_TRUE(wait_until([&] { return to_point().size() == 2; }));
    EXPECT_EQ(to_point(), (std::vector<float>{21.5f, c.republished}));
    part.reset();
  }
}

// What a device reads reaches the panels as that value in the data point's
// type: published when it changed, not at every read, and republished as it
// was read; a value that is no number is not published.
TEST_F(BacnetPart, ValuesArePublishedAsReadAndOnlyWhenTheyChange) {
  LogCapture log;
  struct Case {
    uint8_t eis;
    Bytes value;  // the application-tagged value the device answers
    Bytes bytes;  // what the panels get
  } cases[] = {
      {12, {0x44, 0x41, 0xAC, 0x00, 0x00}, {0x0C, 0x33}},  // REAL 21.5
      {10, {0x22, 0x9C, 0x40}, {0x9C, 0x40}},              // UNSIGNED 40000
      {11, {0x31, 0xFE}, {0xFF, 0xFF, 0xFF, 0xFE}},        // SIGNED -2
      {9, {0x44, 0x7F, 0xC0, 0x00, 0x00}, {}},             // REAL NaN
  };
  const int count = 4;
  for (int i = 0; i < count; i++) {
    entry(i, 0, 0, static_cast<uint8_t>(i + 1));
    config.m_bacnet_config.Object_Index[i] = i + 1;
    config.m_bacnet_config.Unit[i].Eis_Typ = cases[i].eis;
  }
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  // Each second every entry is read; the device answers by object instance.
  auto serve_second = [&](bool first) {
    clock.advance_ms(1000);
    for (int k = 0; k < count; k++) {
      Bytes r = first && k == 0 ? device.bind_and_receive() : device.receive();
      if (r.size() <= 14u || r[14] < 1 || r[14] > count) return false;
      device.answer(rp_ack(r[8], cases[r[14] - 1].value, 0x55, 0, r[14]));
    }
    return true;
  };
  ASSERT_TRUE(serve_second(true));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 3; }));
  for (int s = 2; s <= 60; s++) ASSERT_TRUE(serve_second(false)) << "second " << s;
  // The 60th second republishes every entry read; before it nothing
  // changed. The entry whose reading was refused sends nothing.
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 3 + 3; }));
  std::vector<Routed> all = recorder.all();
  for (size_t n = 0; n < all.size(); n++) {
    const int i = all[n].t.dest[2] - 1;
    ASSERT_GE(i, 0);
    ASSERT_LT(i, count);
    EXPECT_NE(i, 3) << "no number: not published";
    Bytes expect = cases[i].bytes;
    expect.resize(EIS_DATA_SIZE, 0);
    EXPECT_EQ(Bytes(all[n].t.data, all[n].t.data + EIS_DATA_SIZE), expect) << "entry " << i;
  }
  EXPECT_EQ(log.count("CQuarzel_BACNET - value 3 (bac) is no number"), 1);
}

// A large site: 300 other devices announce themselves; the configured
// device is still read at its interval.
TEST_F(BacnetPart, TheConfiguredDeviceIsReadAfterThreeHundredOthersAnnounced) {
  entry(0, 0, 0, 1);
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  Device others(INADDR_LOOPBACK);
  const sockaddr_in to = nettest::loopback(part->local_port());
  for (uint32_t k = 0; k < 300; k++) {
    others.send_to(i_am_frame(5000 + k), to);
    // Now and then a read of the daemon's own device object, whose answer
    // tells that the announcements before it were taken (none is lost in a
    // full socket buffer).
    if (k % 50 == 49 || k == 299) {
      others.send_to(
          bacnet::Frame(bacnet::BVLC_ORIGINAL_UNICAST, bacnet::Address(), true,
                        bacnet::ReadPropertyApdu(1, bacnet::OBJECT_DEVICE, bacnet::kMaxInstance, 77,
                                                 bacnet::kArrayAll)),
          to);
      ASSERT_FALSE(others.receive().empty()) << k;
    }
  }
  clock.advance_ms(1000);
  Bytes req = device.bind_and_receive();
  ASSERT_GT(req.size(), 14u);
  EXPECT_EQ(req[14], 0x01);
  device.answer(rp_ack(req[8], {0x91, 0x01}));
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
}

// The settings page's "Port" is the part's local port (unless BACNET_IP_PORT
// names one); a start after the file changed binds the new one.
TEST_F(BacnetPart, TheFilesPortIsTheLocalPortAndAReloadMovesIt) {
  LogCapture log;
  const int first = test_support::FreeUdpPort();
  config.m_bacnet_config.Port = first;
  BacnetLinkSettings link = link_to(device);
  link.port_from_file = true;
  part = MakePart<CQuarzel_BACNET>(config, recorder.outlets(), link);
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  EXPECT_EQ(part->local_port(), first);

  int second = test_support::FreeUdpPort();
  while (second == first) second = test_support::FreeUdpPort();
  config.m_bacnet_config.Port = second;
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() == second; }));
  EXPECT_EQ(log.count("BACnet: port " + std::to_string(second) + "\n"), 1);

  unsetenv("BACNET_IP_PORT");
  EXPECT_TRUE(BacnetLinkSettingsFromEnv().port_from_file);
  setenv("BACNET_IP_PORT", "47810", 1);
  EXPECT_FALSE(BacnetLinkSettingsFromEnv().port_from_file);
  EXPECT_EQ(BacnetLinkSettingsFromEnv().port, 47810);
  unsetenv("BACNET_IP_PORT");
}

TEST_F(BacnetPart, WriteTelegramsWriteEveryMatchingEntryInOrder) {
  entry(0, 1, 0, 7);
  entry(1, 2, -1, 7);
  config.m_bacnet_config.Object_Index[1] = 2;
  entry(2, 0, -1, 7);  // read only: not written
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));

  _eib_telegram read(CMD_READ);
  read.set_dest_addr(5, 0, 7);
  part->OnNetvar(read);
  _eib_telegram t;
  const uint8_t ga[3] = {5, 0, 7}, src[3] = {1, 1, 1};
  t.init(CMD_WRITE, ga, src, 9, 3);
  part->OnNetvar(t);
  Bytes first = device.bind_and_receive();
  ASSERT_GT(first.size(), 14u);
  EXPECT_EQ(first[9], 0x0F);
  EXPECT_EQ(first[14], 0x01);
  device.answer({0x20, first[8], 0x0F});
  Bytes second = device.receive();
  ASSERT_GT(second.size(), 14u);
  EXPECT_EQ(second[14], 0x02);
  device.answer({0x20, second[8], 0x0F});
  EXPECT_TRUE(device.receive(200).empty());
  EXPECT_FLOAT_EQ(static_cast<float>(part->unit(0).get_value()), 3.0f);

  // Disabled by a reload: the thread ends and clears its flag.
  config.m_bacnet_config.UseIt = 0;
  EXPECT_EQ(part->start(), 0);
  EXPECT_TRUE(wait_until([&] { return !part->thread_flag(); }));
}

// A device that answers late, out of order or with what it was not asked
// for: an answer is taken only for the request it answers (its invoke id,
// its device, its object and property, a read's answer for a read), so no
// data point gets the value of another's object.
TEST_F(BacnetPart, AnAnswerFillsOnlyTheDataPointOfItsRequest) {
  entry(0, 0, 0, 1);  // analog-input 1, read every second
  entry(1, 0, 0, 2);  // analog-input 2, read every second
  config.m_bacnet_config.Object_Index[1] = 2;
  entry(2, 1, 0, 3);  // analog-input 1 written from 5/0/3
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
  // The ReadProperty-ACK of analog-input instance with one enumerated value.
  const auto ack = [](uint8_t invoke, uint8_t instance, uint8_t value) {
    return rp_ack(invoke, {0x91, value}, 0x55, 0, instance);
  };
  Device other;  // another device on the network, knowing the part's address

  clock.advance_ms(1000);
  const Bytes first = device.bind_and_receive();
  ASSERT_GT(first.size(), 14u);
  EXPECT_EQ(first[14], 0x01);
  device.answer(ack(first[8], 1, 1));
  const Bytes second = device.receive();
  ASSERT_GT(second.size(), 14u);
  EXPECT_EQ(second[14], 0x02);
  // Late: the first answer once more; from another device: the awaited
  // invoke id and object; out of order: the awaited invoke id, another
  // object's value.
  device.answer(ack(first[8], 1, 5));
  Bytes from_other = {0x81, 0x0A, 0x00, 0x14, 0x01, 0x00};
  const Bytes other_apdu = ack(second[8], 2, 6);
  from_other.insert(from_other.end(), other_apdu.begin(), other_apdu.end());
  other.send_to(from_other, device.last_from);
  device.answer(ack(second[8], 1, 7));

  // A ReadProperty-ACK to a write: no reading of the written point.
  _eib_telegram t;
  const uint8_t ga[3] = {5, 0, 3}, src[3] = {1, 1, 1};
  t.init(CMD_WRITE, ga, src, 9, 4);
  part->OnNetvar(t);
  Bytes write = device.receive();
  while (write.size() > 9 && write[9] == 0x0C) write = device.receive();  // a read's repeat
  ASSERT_GT(write.size(), 14u);
  EXPECT_EQ(write[9], 0x0F);
  device.answer(ack(write[8], 1, 8));

  // The next second's answers are each the request's own.
  clock.advance_ms(1000);
  for (uint8_t instance : {1, 2}) {
    Bytes r = device.receive();
    while (r.size() > 14 && r[14] != instance) r = device.receive();
    ASSERT_GT(r.size(), 14u) << int(instance);
    device.answer(ack(r[8], instance, static_cast<uint8_t>(instance == 1 ? 1 : 3)));
  }
  ASSERT_TRUE(wait_until([&] {
    for (const Routed& r : recorder.all()) {
      if (r.t.dest[2] == 2) return true;
    }
    return false;
  }));
  for (Routed& r : recorder.all()) {
    ASSERT_GE(r.t.dest[2], 1);
    ASSERT_LE(r.t.dest[2], 2) << "the written point got a reading";
    EXPECT_FLOAT_EQ(DecodeEisValue(9, r.t.data), r.t.dest[2] == 1 ? 1.0f : 3.0f)
        << "data point " << int(r.t.dest[2]);
  }
}

// A dead device holding ten entries, beside one that answers at once and
// is read every second: switched off, or announcing itself by I-Am (as
// every workstation's Who-Is makes it do) but answering no request. The
// live device is read on its cycle, a write to it goes out at once, the
// dead one is asked again only now and then, and the part ends within a
// few seconds. The clock is the real one: the dead device's time-out is
// real.
TEST_F(BacnetPart, ADeadDeviceHoldsNoOther) {
  SetClock(nullptr);
  entry(0, 0, 1, 1);  // the live device 1234, read every second
  entry(1, 1, 0, 2);  // a write entry to it
  for (int i = 2; i < 12; i++) {
    entry(i, 0, 1, static_cast<uint8_t>(10 + i));
    config.m_bacnet_config.Device_Address[i] = 999;  // never answers
  }
  BacnetLinkSettings link = link_to(device);
  link.apdu_timeout_ms = 3000;  // a dead device waited for would hold the others for long
  for (const bool announcing : {false, true}) {
    SCOPED_TRACE(announcing ? "announcing itself" : "switched off");
    LogCapture log;
    part = MakePart<CQuarzel_BACNET>(config, recorder.outlets(), link);
    // The live device: an I-Am to the Who-Is for it, an answer to each read
    // (counted) and to the write (its time noted).
    using Clock = std::chrono::steady_clock;
    std::atomic<int> reads{0};
    std::atomic<bool> serving{true};
    std::atomic<bool> written{false};
    std::thread peer([&] {
      const Bytes kLive = {0x04, 0xD2};
      while (serving.load()) {
        Bytes r = device.receive(50);
        if (r.size() < 10) continue;
        if (r[1] == 0x0B) {  // a broadcast: the Who-Is for 1234 or 999
          if (std::search(r.begin() + 6, r.end(), kLive.begin(), kLive.end()) != r.end()) {
            device.i_am();
          }
        } else if (r[9] == 0x0C) {  // ReadProperty
          ++reads;
          device.answer(rp_ack(r[8], {0x44, 0x41, 0xAC, 0x00, 0x00}));
        } else if (r[9] == 0x0F) {  // WriteProperty: a simple ACK
          written.store(true);
          device.answer({0x20, r[8], 0x0F});
        }
      }
    });
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(wait_until([&] { return part->local_port() != 0; }));
    // The dead device, when it announces itself: an I-Am every 100 ms; the
    // requests it gets are counted and left unanswered.
    Device dead(INADDR_LOOPBACK);
    std::atomic<int> dead_asked{0};
    std::thread dead_peer([&, to = nettest::loopback(part->local_port())] {
      Clock::time_point next = Clock::now();
      while (announcing && serving.load()) {
        if (Clock::now() >= next) {
          dead.send_to(i_am_frame(999), to);
          next = Clock::now() + std::chrono::milliseconds(100);
        }
        if (dead.receive(20).size() > 9) ++dead_asked;
      }
    });
    // Its first request found no answer: it is silent from now on.
    ASSERT_TRUE(wait_until([&] { return log.count("BACnet::Error: ") >= 1; }, 20000));
    ASSERT_GE(reads.load(), 1);
    // Five more reads of the live device take about five seconds.
    const int from = reads.load();
    const Clock::time_point read_begin = Clock::now();
    EXPECT_TRUE(wait_until([&] { return reads.load() >= from + 5; }, 30000));
    EXPECT_LT(Clock::now() - read_begin, std::chrono::seconds(12));
    // A write telegram reaches the device at once.
    _eib_telegram w(CMD_WRITE);
    w.set_dest_addr(5, 0, 2);
    w.eis = 9;
    w.len = GetEisLength(9);
    WriteFloat32BE(3.0, w.data);
    const Clock::time_point write_begin = Clock::now();
    part->OnNetvar(w);
    EXPECT_TRUE(wait_until([&] { return written.load(); }, 30000));
    EXPECT_LT(Clock::now() - write_begin, std::chrono::seconds(3));
    // The part ends within a few seconds.
    const Clock::time_point stop_begin = Clock::now();
    part.reset();
    EXPECT_LT(Clock::now() - stop_begin, std::chrono::seconds(5));
    serving.store(false);
    peer.join();
    dead_peer.join();
    // One request and its retry, then a probe now and then: not one for
    // each of its entries.
    EXPECT_LT(dead_asked.load(), 10);
  }
  SetClock(&clock);
}

TEST_F(BacnetPart, RegistersWithTheBbmdAndRenewsBetweenRequests) {
  Device bbmd(INADDR_LOOPBACK);
  bbmd_port = bbmd.port();
  make_part();
  ASSERT_EQ(part->start(), 1);
  EXPECT_EQ(bbmd.receive(), kRegisterTtl60);
  bbmd.send_to(bvlc_result(0), bbmd.last_from);
  clock.advance_ms(30000);
  EXPECT_EQ(bbmd.receive(), kRegisterTtl60);
}
