// The serial side of the M-Bus master against a scripted meter on a
// pseudo-terminal: the exchanges, the line set-up, reading answers of every
// form, and an abort while an exchange waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "config.h"
#include "daemon/devices/mbus_test_util.h"
#include "devices/mbus_comm.h"

using bustest::LogCapture;
using bustest::wait_until;
using mbustest::Bytes;
using mbustest::long_frame;
using mbustest::raw_of;
using mbustest::Recorder;
using mbustest::ScriptedMeter;

namespace {

// 28 bytes of user data holding 04 13 39 30 00 00 (12345) at offset 4.
Bytes meter_data() {
  Bytes d = {0x11, 0x22, 0x33, 0x44, 0x04, 0x13, 0x39, 0x30, 0x00, 0x00};
  d.resize(28, 0x00);
  return d;
}

}  // namespace

class MbusSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    _mbus_config& cfg = config.m_mbus_config;
    cfg.m_baudrate = 7;  // no such index: 2400 baud
    cfg.Id[0] = 5;
    cfg.Mbus_ID_Len[0][0] = 4;
    cfg.Mbus_ID_Swap[0][0] = 1;
    cfg.Mbus_ID_Code[0][0][6] = 0x04;
    cfg.Mbus_ID_Code[0][0][7] = 0x13;
    _eib_unit& u = cfg.Mbus_Eib_Unit[0][0];
    u.set_name("heat");
    u.Addr_Write[0] = 3;
    u.Addr_Write[2] = 1;
    u.Eis_Typ = 11;
    config.m_daemon_config.LogSerialRead = 1;
  }

  void use_port(const std::string& path) {
    CopyText(config.m_mbus_config.m_comm_port, MBUS_PORT_SIZE, path.c_str());
  }
  // A master on the serial port path with the tests' fast timing.
  std::unique_ptr<CMBus_Comm> master_on(const std::string& path) {
    use_port(path);
    auto comm = std::make_unique<CMBus_Comm>(config, rec.outlets());
    comm->set_timing(mbustest::fast_timing());
    return comm;
  }

  CConfig config;
  Recorder rec;
};

TEST_F(MbusSerial, RequestIsAnsweredDecodedAndShownToPanels) {
  ScriptedMeter meter([](const Bytes& req) {
    return req == Bytes({0x10, 0x7B, 0x05, 0x80, 0x16}) ? long_frame(0x08, 0x05, 0x72, meter_data())
                                                        : Bytes();
  });
  ASSERT_TRUE(meter.ok());
  const auto comm = master_on(meter.path());
  LogCapture log;

  comm->request_data(5, 0x7B);

  ASSERT_EQ(meter.count(), 1u);
  EXPECT_EQ(meter.speed(), static_cast<speed_t>(B2400));
  const auto out = rec.frames(MSG_MBUS_FRAME_OUT);
  const auto in = rec.frames(MSG_MBUS_FRAME_IN);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(raw_of(out[0].frame), Bytes({0x10, 0x7B, 0x05, 0x80, 0x16}));
  EXPECT_EQ(in[0].frame.m_len, 28);
  EXPECT_EQ(in[0].frame.m_a, 5);
  EXPECT_EQ(comm->value(0, 0), 12345);
  const auto routed = rec.routed();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].channel, 18);
  EXPECT_EQ(routed[0].t.dest[0], 3);
  EXPECT_FALSE(comm->port_open());
  EXPECT_FALSE(comm->port().is_open());
  EXPECT_EQ(LogCapture::count("request data from: 5: "), 1);
  EXPECT_EQ(LogCapture::count("MBUS->: 10 7B 05 80 16"), 1);
  EXPECT_EQ(LogCapture::count("<-MBUS: 68 1F 1F 68 08 05 72 11 22 33 44 04 13 39 30"), 1);
}

// The meter answers on a thread of its own; on a busy machine it may come
// to its answer long after the master's answer wait, here it answers late
// on purpose. The master allows a read attempt's time per missing byte, so
// each case sets that time: a frame that arrives whole has the test's
// generous deadline for its first byte (the read ends when it is in); a
// frame that stays short has a bounded wait for its missing byte, which is
// also the time its first byte may take; silence has nothing to wait for.
TEST_F(MbusSerial, AnswersOfEveryForm) {
  constexpr int kWhole = nettest::kWaitMs / CSerial_Mbus::kAttemptsPerByte;
  constexpr int kShort = 100;  // 2 s for the one missing byte
  constexpr int kSilent = 2;
  constexpr int kLateMs = 150;  // the meter's answer, after the request
  Bytes truncated = long_frame(0x08, 0x05, 0x72, meter_data());
  truncated.pop_back();  // the stop byte never comes
  Bytes bad_cs = long_frame(0x08, 0x05, 0x72, meter_data());
  bad_cs[bad_cs.size() - 2] ^= 0xFF;
  struct Case {
    const char* what;
    Bytes answer;
    int attempt_ms;
    size_t reported_in;  // 201 messages
    size_t routed;       // telegrams
    const char* log;
  };
  const Case cases[] = {
      {"single character", {0xE5}, kWhole, 1, 0, "got ACK"},
      // Accepted, but it carries no value of the meter: nothing is sent.
      {"long frame without data",
       {0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x16},
       kWhole,
       1,
       0,
       "<-read message:"},
      {"shorter than announced", truncated, kShort, 1, 0, "error read, estimate 36, got 33"},
      {"bad checksum", bad_cs, kWhole, 1, 0, "error from_message, checksum_calc"},
      {"short frame", {0x10, 0x08, 0x05, 0x0D, 0x16}, kWhole, 0, 0, "error no answer from meter"},
      {"unequal lengths", {0x68, 0x1F, 0x1E}, kWhole, 0, 0, "error read, l1: 31 != l2 30"},
      {"unknown", {0x42}, kWhole, 0, 0, "error unknown command: 42"},
      {"silence", {}, kSilent, 0, 0, "error no answer from meter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMeter meter([&](const Bytes&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
      return c.answer;
    });
    ASSERT_TRUE(meter.ok());
    use_port(meter.path());
    rec.clear();
    CMBus_Comm comm(config, rec.outlets());
    MbusTiming t = mbustest::fast_timing();
    ASSERT_LT(t.answer_wait_ms, kLateMs);
    t.read_attempt_ms = c.attempt_ms;
    comm.set_timing(t);
    LogCapture log;

    comm.request_data(5, 0x7B);

    EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_OUT).size(), 1u);
    EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), c.reported_in);
    EXPECT_EQ(rec.routed().size(), c.routed);
    EXPECT_EQ(comm.value(0, 0), 0);
    EXPECT_GE(LogCapture::count(c.log), 1);
    // Every answer was read, none came too late.
    EXPECT_EQ(LogCapture::count("<-read message:"), c.answer.empty() ? 0 : 1);
    if (c.answer.size() == 9) {
      EXPECT_EQ(LogCapture::count("<-MBUS: "), 0);
    }
  }
}

TEST_F(MbusSerial, ServiceFramesGoOutOnTheLine) {
  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  const auto comm = master_on(meter.path());
  LogCapture log;

  comm->init_node(9);
  comm->set_baudrate(3, 0xBB);
  comm->set_node_addr(5, 7);

  const auto seen = meter.all();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], raw_of(CMBus_Frames::init_frame(9)));
  EXPECT_EQ(seen[1], raw_of(CMBus_Frames::baudrate_frame(3, 0xBB)));
  EXPECT_EQ(seen[2], raw_of(CMBus_Frames::set_address_frame(5, 7)));
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), 3u);
  EXPECT_EQ(LogCapture::count("init node: 9 - "), 1);
  EXPECT_EQ(LogCapture::count("init baudrate: 3 - "), 1);
  EXPECT_EQ(LogCapture::count("set node addr: 5 to 7 - "), 1);
}

TEST_F(MbusSerial, PortThatCannotBeOpenedSendsNothing) {
  const auto comm = master_on("/nonexistent/ttyMBUS");
  LogCapture log;

  // The meter line is missing for as long as the part keeps asking: its
  // lines are written once.
  for (int i = 0; i < 20; ++i) comm->request_data(5, 0x7B);

  EXPECT_TRUE(rec.frames().empty());
  EXPECT_EQ(LogCapture::count("init device \"/nonexistent/ttyMBUS\" - ERROR"), 1);
  EXPECT_EQ(LogCapture::count("Error while opening serial device: "), 1);
  EXPECT_EQ(LogCapture::count("CSerial_Mbus::open "), 1);
  EXPECT_EQ(LogCapture::count("request data from"), 0);
}

TEST_F(MbusSerial, AbortEndsAWaitingExchangeAtOnce) {
  ScriptedMeter meter([](const Bytes&) { return Bytes(); });
  ASSERT_TRUE(meter.ok());
  use_port(meter.path());
  CMBus_Comm comm(config, rec.outlets());
  MbusTiming t = mbustest::fast_timing();
  t.answer_wait_ms = 20000;
  comm.set_timing(t);

  auto done = std::async(std::launch::async, [&] { comm.request_data(5, 0x7B); });
  ASSERT_TRUE(meter.wait_count(1));
  const auto start = std::chrono::steady_clock::now();
  comm.abort();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Far below the 20 s answer wait (generous: loaded machines).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(comm.port().is_open());
  EXPECT_TRUE(rec.frames(MSG_MBUS_FRAME_IN).empty());
}

// A meter on the line that does not answer costs one poll its wait: the
// polls after it leave it out, so the meter that answers keeps its cycle,
// until the retry time has passed and it is asked again.
TEST_F(MbusSerial, AMeterThatDoesNotAnswerIsLeftOutUntilTheRetryTime) {
  const Bytes ask_live = {0x10, 0x7B, 0x05, 0x80, 0x16};
  const Bytes ask_dead = {0x10, 0x7B, 0x07, 0x82, 0x16};
  ScriptedMeter line([&](const Bytes& req) {
    return req == ask_live ? long_frame(0x08, 0x05, 0x72, meter_data()) : Bytes();
  });
  ASSERT_TRUE(line.ok());
  use_port(line.path());
  config.m_mbus_config.Id[1] = 7;
  CMBus_Comm comm(config, rec.outlets());
  MbusTiming timing = mbustest::fast_timing();
  timing.silent_retry_ms = 2000;
  comm.set_timing(timing);
  LogCapture log;
  const auto asked = [&](const Bytes& frame) {
    const auto all = line.all();
    return std::count(all.begin(), all.end(), frame);
  };

  comm.read_all(0x7B);
  const auto failed = std::chrono::steady_clock::now();
  comm.read_all(0x7B);
  comm.read_all(0x7B);
  EXPECT_TRUE(wait_until([&] { return asked(ask_live) == 3; }));
  EXPECT_EQ(asked(ask_dead), 1);
  EXPECT_EQ(rec.heard(1), std::vector<DeviceHeard>{DeviceHeard::Silent});
  EXPECT_EQ(comm.value(0, 0), 12345);

  ASSERT_TRUE(wait_until(
      [&] { return std::chrono::steady_clock::now() - failed > std::chrono::milliseconds(2100); },
      10000));
  comm.read_all(0x7B);
  EXPECT_TRUE(wait_until([&] { return asked(ask_dead) == 2; }));
  EXPECT_EQ(rec.heard(1), std::vector<DeviceHeard>(2, DeviceHeard::Silent));
}

// A serial answer fills only the units of the address asked: not a meter
// behind a gateway at the same address, nor the unit of the address a
// meter wrongly answers with (that answer fills nothing and is logged).
TEST_F(MbusSerial, AnAnswerFillsOnlyTheUnitsOfTheAddressAsked) {
  struct Case {
    const char* what;
    uint8_t answers_as;
    double unit0, unit1, unit2;
  };
  const Case cases[] = {
      {"the meter at 5 answers", 5, 12345, 0, 0},
      {"the meter at 5 answers as 7", 7, 0, 0, 0},
  };
  _mbus_config& cfg = config.m_mbus_config;
  for (int unit : {1, 2}) {  // unit 1: the serial meter at 7; unit 2: a gateway's meter at 5
    cfg.Id[unit] = unit == 1 ? 7 : 5;
    cfg.Mbus_ID_Len[unit][0] = 4;
    cfg.Mbus_ID_Swap[unit][0] = 1;
    cfg.Mbus_ID_Code[unit][0][6] = 0x04;
    cfg.Mbus_ID_Code[unit][0][7] = 0x13;
  }
  CopyText(cfg.IPAddress[2], MBUS_IP_SIZE, "127.0.0.1:1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMeter meter(
        [&](const Bytes&) { return long_frame(0x08, c.answers_as, 0x72, meter_data()); });
    ASSERT_TRUE(meter.ok());
    const auto comm = master_on(meter.path());
    LogCapture log;

    comm->request_data(5, 0x7B);

    ASSERT_EQ(meter.count(), 1u);
    EXPECT_EQ(comm->value(0, 0), c.unit0);
    EXPECT_EQ(comm->value(1, 0), c.unit1);
    EXPECT_EQ(comm->value(2, 0), c.unit2);
    EXPECT_EQ(LogCapture::count("answer from address 7, not from the meter asked"),
              c.answers_as == 7 ? 1 : 0);
  }
}
