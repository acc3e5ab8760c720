// M-Bus frames: the record layout, the frames the master builds, checking
// received bytes and the text form.
#include <gtest/gtest.h>

#include <cstddef>

#include "daemon/devices/mbus_test_util.h"
#include "mbus_frame.h"

using bustest::LogCapture;
using mbustest::Bytes;
using mbustest::long_frame;
using mbustest::raw_of;

// The offsets pin each field to its byte, so an added, widened or reordered field fails here.
// m_data has the 255 bytes from 8 up to 263, m_raw those from 265 up to 520, and m_raw_len the
// single byte between, so it cannot count beyond 255.
TEST(MbusFrame, RecordLayoutIsTheWireLayout) {
  EXPECT_EQ(sizeof(_mbus_frame), 520u);
  EXPECT_EQ(offsetof(_mbus_frame, m_start), 1u);
  EXPECT_EQ(offsetof(_mbus_frame, m_c), 4u);
  EXPECT_EQ(offsetof(_mbus_frame, m_a), 5u);
  EXPECT_EQ(offsetof(_mbus_frame, m_stop), 7u);
  EXPECT_EQ(offsetof(_mbus_frame, m_data), 8u);
  EXPECT_EQ(offsetof(_mbus_frame, m_cs), 263u);
  EXPECT_EQ(offsetof(_mbus_frame, m_raw_len), 264u);
  EXPECT_EQ(offsetof(_mbus_frame, m_raw), 265u);
}

// The expected bytes are written out by hand, checksum included, so the builders are not tested
// against themselves. The checksum is the low byte of the sum from the C field on: 0x7B + 0xFE =
// 0x179 gives 0x79 for the request. In a long frame the start and length bytes stay out of the
// sum.
TEST(MbusFrame, BuiltFramesHaveTheirRawBytesAndChecksums) {
  struct Case {
    const char* what;
    _mbus_frame frame;
    Bytes raw;
  };
  const Case cases[] = {
      {"initialise", CMBus_Frames::init_frame(5), {0x10, 0x40, 0x05, 0x45, 0x16}},
      {"request", CMBus_Frames::request_frame(0xFE, 0x7B), {0x10, 0x7B, 0xFE, 0x79, 0x16}},
      {"baud rate", CMBus_Frames::baudrate_frame(3, 0xBB), {0x10, 0xBB, 0x03, 0xBE, 0x16}},
      {"set address",
       CMBus_Frames::set_address_frame(5, 7),
       {0x68, 0x06, 0x06, 0x68, 0x53, 0x05, 0x51, 0x01, 0x7A, 0x07, 0x2B, 0x16}},
      {"select",
       CMBus_Frames::select_frame(1),
       {0x68, 0x0A, 0x0A, 0x68, 0x53, 0x01, 0x51, 0x02, 0xEC, 0xFF, 0xF9, 0x10, 0x00, 0x00, 0x9B,
        0x16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(raw_of(c.frame), c.raw);
    EXPECT_EQ(c.frame.m_stop, 0x16);
  }
  // m_len counts the data alone: the length byte 6 less C, A and CI leaves 01 7A 07.
  EXPECT_EQ(CMBus_Frames::set_address_frame(5, 7).m_len, 3);
}

TEST(MbusFrame, ReceivedBytesAreCheckedByStartCharacter) {
  Bytes good = long_frame(0x08, 0x05, 0x72, {0x04, 0x13, 0x39, 0x30, 0x00, 0x00});
  ASSERT_EQ(good.size(), 15u);  // 9 framing bytes, 6 of data
  Bytes bad_cs = good;
  // Index 13 is the checksum and 14 the stop character, so each copy breaks exactly one rule.
  bad_cs[13] ^= 0x01;
  Bytes bad_stop = good;
  bad_stop[14] = 0x17;
  Bytes bad_second = good;
  bad_second[3] = 0x69;
  Bytes unequal = good;
  unequal[2] = 0x0A;
  // The last data byte, the checksum and the stop character are gone while the header still
  // announces 9, which is reported as a wrong stop character.
  Bytes truncated(good.begin(), good.end() - 3);
  struct Case {
    const char* what;
    Bytes raw;
    bool accepted;
    // nullptr leaves the log unchecked; it does not claim that nothing is logged.
    const char* log;
  };
  // Both 0x80 (0x7B + 0x05) in the short frame and 0x0D in the frame of length two are correct
  // checksums, so these are refused for their kind and length, not for damage.
  const Case cases[] = {
      {"single character", {0xE5}, true, nullptr},
      {"long frame", good, true, nullptr},
      {"long frame without data",
       {0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x16},
       true,
       nullptr},
      {"checksum", bad_cs, false, "error from_message, checksum_calc: 0x"},
      {"stop", bad_stop, false, "error from_message, m_stop != 0x16"},
      {"second start", bad_second, false, "error from_message, m_field_START != 0x68"},
      {"length bytes", unequal, false, "error from_message, l1: 9 != l2 10"},
      {"shorter than announced", truncated, false, "error from_message, m_stop != 0x16"},
      {"length below three", {0x68, 0x02, 0x02, 0x68, 0x08, 0x05, 0x0D, 0x16}, false, nullptr},
      {"short frame", {0x10, 0x7B, 0x05, 0x80, 0x16}, false, nullptr},
      {"short frame checksum",
       {0x10, 0x7B, 0x05, 0x81, 0x16},
       false,
       "error from_message, checksum_calc != m_cs"},
      {"unknown", {0x55, 0x01}, false, "error from_message, unknown start chr"},
      {"nothing", {}, false, "error from_message, unknown start chr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // A fresh record for each case keeps bytes of an earlier frame from deciding the result.
    _mbus_frame rec;
    EXPECT_EQ(CMBus_Frames::from_message(rec, c.raw.data(), c.raw.size()), c.accepted);
    if (c.log != nullptr) {
      EXPECT_EQ(LogCapture::count(c.log), 1);
    }
    // The raw length is kept for refused input too, down to 0 for no bytes.
    EXPECT_EQ(rec.m_raw_len, c.raw.size());
  }

  _mbus_frame rec;
  ASSERT_TRUE(CMBus_Frames::from_message(rec, good.data(), good.size()));
  EXPECT_EQ(rec.m_start, 0x68);
  EXPECT_EQ(rec.m_l1, 9);
  EXPECT_EQ(rec.m_c, 0x08);
  EXPECT_EQ(rec.m_a, 0x05);
  EXPECT_EQ(rec.m_ci, 0x72);
  EXPECT_EQ(rec.m_len, 6);
  EXPECT_EQ(Bytes(rec.m_data, rec.m_data + 6), Bytes({0x04, 0x13, 0x39, 0x30, 0x00, 0x00}));
  EXPECT_EQ(rec.m_stop, 0x16);

  // A single character has no address or length; the byte itself lands in m_data[0].
  _mbus_frame ack;
  const uint8_t e5 = 0xE5;
  ASSERT_TRUE(CMBus_Frames::from_message(ack, &e5, 1));
  EXPECT_EQ(ack.m_data[0], 0xE5);
  EXPECT_EQ(ack.m_a, 0);
}

TEST(MbusFrame, TextFormShowsTheFrameBytes) {
  // 28 data bytes plus C, A and CI make 31, the 0x1F checked below.
  Bytes data(28);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  const Bytes big = long_frame(0x08, 0x05, 0x72, data);
  ASSERT_EQ(big[1], 0x1F);
  _mbus_frame rec;
  ASSERT_TRUE(CMBus_Frames::from_message(rec, big.data(), big.size()));
  const std::string text = CMBus_Frames::format_frame(rec, "<-MBUS: ");
  std::string expected = "<-MBUS: 68 1F 1F 68 08 05 72";
  for (uint8_t b : data) {
    char part[4];
    snprintf(part, sizeof(part), " %02X", b);
    expected += part;
  }
  // Six characters and the terminating zero fit into the eight bytes.
  char tail[8];
  snprintf(tail, sizeof(tail), " %02X 16", rec.m_cs);
  expected += tail;
  EXPECT_EQ(text, expected);

  const Bytes empty = {0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x16};
  _mbus_frame no_data;
  ASSERT_TRUE(CMBus_Frames::from_message(no_data, empty.data(), empty.size()));
  // Without data the text ends at the checksum; the stop character is not shown.
  EXPECT_EQ(CMBus_Frames::format_frame(no_data, "x "), "x 68 03 03 68 08 05 72 7F");

  EXPECT_EQ(CMBus_Frames::format_frame(CMBus_Frames::request_frame(5, 0x7B), "MBUS->: "),
            "MBUS->: 10 7B 05 80 16");
  EXPECT_EQ(CMBus_Frames::format_frame(CMBus_Frames::set_address_frame(5, 7), ""),
            "68 06 06 68 53 05 51 01 7A 07 2B 16");
  _mbus_frame ack;
  const uint8_t e5 = 0xE5;
  CMBus_Frames::from_message(ack, &e5, 1);
  EXPECT_EQ(CMBus_Frames::format_frame(ack, "<-MBUS: "), "<-MBUS: E5");
  // An empty record yields the bare prefix.
  EXPECT_EQ(CMBus_Frames::format_frame(_mbus_frame(), "p: "), "p: ");
}

// The default port 6021 applies only when there is no colon; a colon with nothing after it gives
// port 0.
TEST(MbusFrame, GatewayAddressSplitsIntoHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"192.168.1.20", "192.168.1.20", 6021},
      {"192.168.1.20:10001", "192.168.1.20", 10001},
      {"gw.local:7000", "gw.local", 7000},
      {"gw:", "gw", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    // Starting at -1, which no case expects, shows that the port was really written, also where 0
    // is the result.
    int port = -1;
    MbusSplitGateway(c.text, host, port);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}
