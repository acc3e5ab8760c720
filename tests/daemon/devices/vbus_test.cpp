// The VBus part with a scripted solar controller on a pseudo-terminal pair.
#include "daemon/devices/serial_part_test_util.h"
#include "devices/vbusd.h"
#include "eis_codec.h"

using devtest::data_point;
using devtest::LogCapture;
using devtest::wait_until;

namespace {

using Bytes = std::vector<uint8_t>;

// A VBus header (with sync byte and checksum) for count payload frames.
Bytes header(uint16_t source, uint8_t count, uint8_t version = 0x10, uint16_t command = 0x0100,
             int checksum_delta = 0) {
  Bytes h = {0xAA,
             0x10,
             0x00,
             static_cast<uint8_t>(source & 0xFF),
             static_cast<uint8_t>(source >> 8),
             version,
             static_cast<uint8_t>(command & 0xFF),
             static_cast<uint8_t>(command >> 8),
             count};
  h.push_back(static_cast<uint8_t>(CQuarzel_VBUSD::checksum(h.data() + 1, 8) + checksum_delta));
  return h;
}

// One payload frame of four full data bytes: top bits into the septett.
Bytes payload(const Bytes& data, int checksum_delta = 0) {
  Bytes f(6, 0);
  for (int j = 0; j < 4; ++j) {
    f[j] = data[j] & 0x7F;
    if (data[j] & 0x80) f[4] |= static_cast<uint8_t>(1 << j);
  }
  f[5] = static_cast<uint8_t>(CQuarzel_VBUSD::checksum(f.data(), 5) + checksum_delta);
  return f;
}

Bytes le16(int16_t v0, int16_t v1) {
  return {static_cast<uint8_t>(v0 & 0xFF), static_cast<uint8_t>((v0 >> 8) & 0xFF),
          static_cast<uint8_t>(v1 & 0xFF), static_cast<uint8_t>((v1 >> 8) & 0xFF)};
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A controller frame of 7 payload frames: sensors 1 and 2, irradiation and
// flow, the four speeds, heat and the last value.
Bytes controller_frame(int16_t s1, int16_t s2, uint8_t speed_a1 = 100) {
  return header(0x7210, 7) + payload(le16(s1, s2)) + payload(le16(0, 0)) + payload(le16(0, 0)) +
         payload(le16(0, 0)) + payload(le16(100, 1234)) + payload({speed_a1, 50, 0, 0}) +
         payload(le16(400, 7));
}

float float_at(const _eib_telegram& t) { return ReadFloat32BE(t.data); }

}  // namespace

TEST(VbusChecksum, HeaderOfTheExample) {
  const uint8_t hdr[] = {0x00, 0x00, 0x10, 0x72, 0x10, 0x00, 0x01, 0x01};
  EXPECT_EQ(CQuarzel_VBUSD::checksum(hdr, 8), 0x6B);
}

class VbusPart : public devtest::SerialPartFixture<CQuarzel_VBUSD> {
 protected:
  void SetUp() override {
    SerialPartFixture::SetUp();
    enable(config.m_vbus_config);
    _eib_unit* u = config.m_vbus_config.Unit;
    for (int s : {0, 1, 8, 9, 14, 15}) u[s] = data_point(9, 1, static_cast<uint8_t>(s));
    for (int s = 10; s < 14; ++s) u[s] = data_point(14, 1, static_cast<uint8_t>(s));
  }
};

TEST_F(VbusPart, ControllerValuesGoToTheirSlots) {
  ASSERT_EQ(start(), 1);
  // 0x7F 0x01 with septett bit 0 restores 0xFF 0x01: 511, that is 51.1.
  const Bytes first = payload(le16(511, -25));
  EXPECT_EQ(first[0], 0x7F);
  EXPECT_EQ(first[4] & 0x01, 0x01);
  send_bytes(controller_frame(511, -25));
  ASSERT_TRUE(recorder.wait_size(8));
  ASSERT_TRUE(quiet(200));

  for (const devtest::Routed& r : recorder.all()) {
    EXPECT_EQ(r.channel, 49);
    EXPECT_EQ(r.t.cmd, CMD_WRITE);
    EXPECT_EQ(r.t.src[2], devtest::kOwnAddr[2]);
  }
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 0).at(0)), 51.1f);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 1).at(0)), -2.5f);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 8).at(0)), 10.0f);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 9).at(0)), 12.34f);
  EXPECT_EQ(recorder.to(1, 1, 10).at(0).data[0], 100);
  EXPECT_EQ(recorder.to(1, 1, 11).at(0).data[0], 50);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 14).at(0)), 40.0f);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 15).at(0)), 7.0f);
  // Speeds 0 are stored; as unchanged values they are not sent.
  EXPECT_TRUE(recorder.to(1, 1, 12).empty());
  EXPECT_EQ(part->slot(12).get_value(), 0);
  EXPECT_EQ(part->slot(10).get_value(), 100);
}

TEST_F(VbusPart, BadFramesAreDropped) {
  const struct {
    const char* what;
    Bytes frame;
    const char* log;  // nullptr: dropped without a line
  } cases[] = {
      {"header checksum", header(0x7210, 1, 0x10, 0x0100, 1) + payload(le16(100, 0)),
       "CQuarzel_VBUSD::crc error"},
      {"frame checksum", header(0x7210, 1) + payload(le16(100, 0), 1), "CQuarzel_VBUSD::crc error"},
      {"version", header(0x7210, 1, 0x11) + payload(le16(100, 0)), nullptr},
      {"command", header(0x7210, 1, 0x10, 0x0200) + payload(le16(100, 0)), nullptr},
      {"unsupported", header(0x7321, 1) + payload(le16(100, 0)),
       "CQuarzel_VBUSD:: Control Typ 0x7321 unsupported"},
      {"unknown", header(0x1234, 1) + payload(le16(100, 0)),
       "CQuarzel_VBUSD::unknown address/control typ 0x1234"},
  };
  ASSERT_EQ(start(), 1);
  part->peer_log().set_period_ms(0);  // every case's line written
  for (const auto& c : cases) {
    LogCapture log;
    send_bytes(c.frame);
    // A good frame behind it shows that the bad one has been dealt with.
    send_bytes(controller_frame(0, 0, 1));
    ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == 1; })) << c.what;
    EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD::"), c.log != nullptr ? 1 : 0) << c.what;
    if (c.log != nullptr) {
      EXPECT_EQ(LogCapture::count(c.log), 1) << c.what;
    }
    EXPECT_EQ(part->slot(0).get_value(), 0) << c.what;
    send_bytes(controller_frame(0, 0, 2));
    ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == 2; })) << c.what;
  }
}

TEST_F(VbusPart, AControllerThatIsNotDecodedIsLoggedOncePerStart) {
  ASSERT_EQ(start(), 1);
  LogCapture log;
  // Such a controller sends its frame every second or so.
  for (int i = 1; i <= 5; ++i) {
    send_bytes(header(0x7321, 1) + payload(le16(100, 0)) + header(0x1234, 1) +
               payload(le16(100, 0)) + controller_frame(0, 0, static_cast<uint8_t>(i)));
    ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == i; })) << i;
  }
  EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD:: Control Typ 0x7321 unsupported"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD::unknown address/control typ 0x1234"), 1);

  // A new start logs it again.
  ASSERT_EQ(start(), 1);
  send_bytes(header(0x7321, 1) + payload(le16(100, 0)) + controller_frame(0, 0, 9));
  ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == 9; }));
  EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD:: Control Typ 0x7321 unsupported"), 2);
}

TEST_F(VbusPart, AtMost32PayloadFramesAreRead) {
  Bytes f = header(0x7210, 40) + payload(le16(215, 0));
  for (int k = 1; k < 32; ++k) f = f + payload(le16(0, 0));
  ASSERT_EQ(start(), 1);
  // Frames 33 to 40 never come; the next frame follows at once.
  send_bytes(f + controller_frame(300, 0));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 0).size() == 2; }));
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 0)[0]), 21.5f);
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 0)[1]), 30.0f);
}

TEST_F(VbusPart, UnchangedValuesAreSentAgainAfterAMinute) {
  SetClock(&clock);
  ASSERT_EQ(start(), 1);
  const Bytes f = controller_frame(215, 0);
  send_bytes(f);
  // The frame's last changed slot is published last.
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 15).size() == 1; }));
  send_bytes(f);
  EXPECT_TRUE(quiet(600));
  EXPECT_EQ(recorder.to(1, 1, 0).size(), 1u);

  clock.advance_ms(60000);
  // The step is seen from the frame after the one being read.
  for (int i = 0; i < 20 && recorder.to(1, 1, 1).empty(); ++i) {
    send_bytes(f);
    wait_until([&] { return !recorder.to(1, 1, 1).empty(); }, 500);
  }
  // Every slot with a data point once more, sensor 2 (0) included; the
  // frame's last slot is published last.
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 15).size() == 2; }));
  ASSERT_EQ(recorder.to(1, 1, 1).size(), 1u);
  EXPECT_EQ(recorder.to(1, 1, 0).size(), 2u);
  EXPECT_EQ(recorder.to(1, 1, 13).size(), 1u);
}

// Another device's frame on the bus does not use up the minute's refresh:
// the controller's next frame sends every value again.
TEST_F(VbusPart, AnotherDevicesFrameLeavesTheRefreshToTheController) {
  SetClock(&clock);
  ASSERT_EQ(start(), 1);
  const Bytes f = controller_frame(215, 0);
  send_bytes(f);
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 15).size() == 1; }));
  clock.advance_ms(60000);
  const Bytes other = header(0x7211, 1) + payload(le16(100, 0));
  for (int i = 0; i < 20 && recorder.to(1, 1, 1).empty(); ++i) {
    send_bytes(other + f);
    wait_until([&] { return !recorder.to(1, 1, 1).empty(); }, 500);
  }
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 15).size() == 2; }));
  EXPECT_EQ(recorder.to(1, 1, 1).size(), 1u);
}

TEST_F(VbusPart, RoutedTelegramsAreTakenAndThrownAway) {
  ASSERT_EQ(start(), 1);
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 1, 0);
  part->OnNetvar(t);
  EXPECT_TRUE(wait_until([&] { return part->taken_count() == 1; }));
  EXPECT_EQ(recorder.size(), 0u);
  EXPECT_EQ(part->slot(0).get_value(), 0);
}

// A controller sends all the time: what lies between its frames (a start in
// the middle of a frame, traffic of other devices) is skipped at line speed,
// so the values do not fall behind the line.
TEST_F(VbusPart, BytesBetweenFramesAreSkippedAtLineSpeed) {
  ASSERT_EQ(start(), 1);
  send_bytes(Bytes(1000, 0x55) + controller_frame(215, 0));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 1, 0).size() == 1; }));
  EXPECT_FLOAT_EQ(float_at(recorder.to(1, 1, 0)[0]), 21.5f);
}

// A frame cut short, in its header or in its payload, is followed at once by
// a whole one: the whole one is read from its sync byte on (no other byte
// of a frame has the top bit set), the cut one is dropped with a line.
TEST_F(VbusPart, AFrameCutShortDoesNotSwallowTheNextOne) {
  ASSERT_EQ(start(), 1);
  part->peer_log().set_period_ms(0);
  const Bytes whole = controller_frame(0, 0, 1);
  const struct {
    const char* what;
    Bytes cut;
  } cases[] = {
      {"in the header", Bytes(whole.begin(), whole.begin() + 5)},
      {"in the payload", Bytes(whole.begin(), whole.begin() + 10 + 6 * 3 + 2)},
  };
  uint8_t speed = 10;
  for (const auto& c : cases) {
    LogCapture log;
    ++speed;
    send_bytes(c.cut + controller_frame(0, 0, speed));
    ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == speed; })) << c.what;
    EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD:: frame cut short by the next sync byte\n"), 1)
        << c.what;
  }
}

// Headers that announce fewer payload frames than the controller's values
// need: the values whose frames did not come keep what they were and send
// nothing (no 0.0 from frames that never came).
TEST_F(VbusPart, AHeaderWithoutPayloadSetsNothing) {
  ASSERT_EQ(start(), 1);
  send_bytes(controller_frame(215, 300));
  ASSERT_TRUE(recorder.wait_size(8));
  send_bytes(header(0x7210, 0));
  send_bytes(header(0x7210, 1) + payload(le16(250, 300)));
  ASSERT_TRUE(wait_until([&] { return part->slot(0).get_value() == 25.0; }));
  ASSERT_TRUE(quiet(200));

  const std::vector<_eib_telegram> sensor1 = recorder.to(1, 1, 0);
  ASSERT_EQ(sensor1.size(), 2u);
  EXPECT_FLOAT_EQ(float_at(sensor1[0]), 21.5f);
  EXPECT_FLOAT_EQ(float_at(sensor1[1]), 25.0f);
  for (int s : {1, 8, 9, 10, 11, 14, 15}) {
    EXPECT_EQ(recorder.to(1, 1, static_cast<uint8_t>(s)).size(), 1u) << "slot " << s;
  }
  EXPECT_FLOAT_EQ(static_cast<float>(part->slot(8).get_value()), 10.0f);
  EXPECT_EQ(part->slot(10).get_value(), 100);
}

// Noise on the line: frames failing their checks, one after the other. The
// log grows by one line per kind, and by the count once the part stops.
TEST_F(VbusPart, NoiseGrowsTheLogByAFewLines) {
  ASSERT_EQ(start(), 1);
  LogCapture log;
  constexpr int kNoise = 50;
  Bytes noise;
  for (int k = 0; k < kNoise; ++k) noise = noise + header(0x7210, 1, 0x10, 0x0100, 1);
  send_bytes(noise);
  send_bytes(controller_frame(0, 0, 3));
  ASSERT_TRUE(wait_until([&] { return part->slot(10).get_value() == 3; }));
  EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD::crc error"), 1);
  part->stop();
  EXPECT_EQ(LogCapture::count("CQuarzel_VBUSD::crc error ... and 49 more\n"), 1);
}
