// The gateway side of the M-Bus master against a scripted TCP gateway on
// 127.0.0.1: the read-out with its select exchange and alternating request
// rounds, the service exchanges, and gateways that stay silent or are gone.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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
using mbustest::ScriptedGateway;

class MbusTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    _mbus_config& cfg = config.m_mbus_config;
    cfg.Id[2] = 5;
    cfg.Mbus_ID_Len[2][0] = 4;
    cfg.Mbus_ID_Swap[2][0] = 1;
    cfg.Mbus_ID_Code[2][0][6] = 0x04;
    cfg.Mbus_ID_Code[2][0][7] = 0x13;
    config.m_daemon_config.LogSerialWrite = 1;
  }
  void use_gateway(const std::string& address) {
    CopyText(config.m_mbus_config.IPAddress[2], MBUS_IP_SIZE, address.c_str());
  }
  static Bytes answer(uint8_t low) {
    return long_frame(0x08, 0x05, 0x72, {0x04, 0x13, low, 0, 0, 0});
  }

  CConfig config;
  Recorder rec;
};

TEST_F(MbusTcp, ReadOutSelectsThenRequestsThreeTimesWithAlternatingC) {
  uint8_t round = 0;
  ScriptedGateway gw([&](const Bytes& req) {
    if (req[0] == 0x68) return Bytes({0xE5});
    return answer(++round);
  });
  use_gateway("127.0.0.1:" + std::to_string(gw.port()));
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());
  LogCapture log;

  comm.tcp_request_data(2, 0x7B);

  const auto seen = gw.all();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], raw_of(CMBus_Frames::select_frame(5)));
  EXPECT_EQ(seen[1], Bytes({0x10, 0x7B, 0x05, 0x80, 0x16}));
  EXPECT_EQ(seen[2], Bytes({0x10, 0x5B, 0x05, 0x60, 0x16}));
  EXPECT_EQ(seen[3], Bytes({0x10, 0x7B, 0x05, 0x80, 0x16}));
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_OUT).size(), 4u);
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), 4u);
  EXPECT_EQ(comm.value(2, 0), 3);  // the last answer wins
  EXPECT_TRUE(wait_until([&] { return gw.closed() == 1; }));
  EXPECT_EQ(LogCapture::count("MBUS->: 10 5B 05 60 16"), 1);
}

TEST_F(MbusTcp, ReadOutEndsWhenTheGatewayFallsSilent) {
  struct Case {
    const char* what;
    int answered;  // frames the gateway answers
    size_t sent;
    size_t reported_in;
  };
  const Case cases[] = {
      {"select unanswered: no request rounds", 0, 1, 0},
      {"first request unanswered", 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int answered = 0;
    ScriptedGateway gw(
        [&](const Bytes&) { return answered++ < c.answered ? Bytes({0xE5}) : Bytes(); });
    use_gateway("127.0.0.1:" + std::to_string(gw.port()));
    rec.clear();
    CMBus_Comm comm(config, rec.outlets());
    comm.set_timing(mbustest::fast_timing());
    LogCapture log;

    comm.tcp_request_data(2, 0x7B);

    EXPECT_EQ(gw.count(), c.sent);
    EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), c.reported_in);
    EXPECT_EQ(LogCapture::count("CMBus_Comm::socket read data - Error"), 1);
    EXPECT_TRUE(wait_until([&] { return gw.closed() == 1; }));
  }
}

TEST_F(MbusTcp, ServiceExchangesThroughTheGateway) {
  ScriptedGateway gw([](const Bytes&) { return Bytes({0xE5}); });
  use_gateway("localhost:" + std::to_string(gw.port()));
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());
  LogCapture log;

  comm.tcp_init_node(2);
  comm.tcp_set_node_addr(2, 5, 7);

  const auto seen = gw.all();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], raw_of(CMBus_Frames::init_frame(5)));
  EXPECT_EQ(seen[1], raw_of(CMBus_Frames::set_address_frame(5, 7)));
  EXPECT_EQ(gw.connections(), 2);
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_OUT).size(), 2u);
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), 2u);
  EXPECT_EQ(LogCapture::count("init node: 5 - "), 1);
  EXPECT_EQ(LogCapture::count("set node addr: 5 to 7 - "), 1);
  // Only the initialisation traces its frame.
  EXPECT_EQ(LogCapture::count("MBUS->: "), 1);
}

TEST_F(MbusTcp, UnreachableGatewayEndsTheExchange) {
  const int port = nettest::free_tcp_port();
  use_gateway("127.0.0.1:" + std::to_string(port));
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());

  comm.tcp_request_data(2, 0x7B);
  comm.tcp_init_node(2);

  EXPECT_TRUE(rec.frames().empty());
  EXPECT_TRUE(rec.routed().empty());
}

TEST_F(MbusTcp, AnswerArrivingInPiecesIsReadWhole) {
  // A gateway on a 2400-baud bus hands the meter's long frame on in pieces.
  uint8_t round = 0;
  ScriptedGateway gw(
      [&](const Bytes& req) {
        if (req[0] == 0x68) return Bytes({0xE5});
        return answer(++round);
      },
      4, 60);
  use_gateway("127.0.0.1:" + std::to_string(gw.port()));
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());
  LogCapture log;

  comm.tcp_request_data(2, 0x7B);

  const auto in = rec.frames(MSG_MBUS_FRAME_IN);
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(raw_of(in[1].frame), answer(1));
  EXPECT_EQ(raw_of(in[3].frame), answer(3));
  EXPECT_EQ(comm.value(2, 0), 3);
  EXPECT_EQ(LogCapture::count("error from_message"), 0);
}

// A gateway that trickles its answers byte by byte, each byte well within
// the receive time-out: the read-out ends at the first answer that is not
// whole by its deadline, so the next meter waits one deadline at most.
TEST_F(MbusTcp, ATricklingGatewayHoldsTheReadOutForOneDeadline) {
  ScriptedGateway gw(
      [&](const Bytes& req) {
        if (req[0] == 0x68) return Bytes({0xE5});
        return answer(1);
      },
      1, 100);
  use_gateway("127.0.0.1:" + std::to_string(gw.port()));
  CMBus_Comm comm(config, rec.outlets());
  MbusTiming timing = mbustest::fast_timing();
  timing.tcp_receive_ms = 400;
  comm.set_timing(timing);
  LogCapture log;

  const auto t0 = std::chrono::steady_clock::now();
  comm.tcp_request_data(2, 0x7B);

  // Select answered, the first request's answer cut off at its deadline:
  // no further rounds (the old per-byte wait took over 4 s for three).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  EXPECT_EQ(gw.count(), 2u);
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), 2u);  // the cut frame is still shown
  EXPECT_TRUE(rec.routed().empty());
  EXPECT_EQ(comm.value(2, 0), 0);
}

// A gateway that answers for another meter address: the configured meter's
// data points get no telegram, not even its stored values.
TEST_F(MbusTcp, AnAnswerFromAnotherAddressPublishesNothing) {
  _eib_unit& unit = config.m_mbus_config.Mbus_Eib_Unit[2][0];
  unit.Eis_Typ = 11;
  unit.Addr_Write[0] = 3;
  unit.Addr_Write[1] = 1;
  unit.Addr_Write[2] = 1;
  ScriptedGateway gw([&](const Bytes& req) {
    if (req[0] == 0x68) return Bytes({0xE5});
    return long_frame(0x08, 0x07, 0x72, {0x04, 0x13, 9, 0, 0, 0});
  });
  use_gateway("127.0.0.1:" + std::to_string(gw.port()));
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());

  comm.tcp_request_data(2, 0x7B);

  EXPECT_EQ(gw.count(), 4u);
  EXPECT_EQ(rec.frames(MSG_MBUS_FRAME_IN).size(), 4u);
  EXPECT_TRUE(rec.routed().empty());

  // Its own answer publishes its value.
  ScriptedGateway own([&](const Bytes& req) {
    if (req[0] == 0x68) return Bytes({0xE5});
    return answer(9);
  });
  use_gateway("127.0.0.1:" + std::to_string(own.port()));
  comm.tcp_request_data(2, 0x7B);
  const auto routed = rec.routed();
  ASSERT_EQ(routed.size(), 3u);
  EXPECT_EQ(routed[0].t.dest[0], 3);
}

// A meter that does not answer costs one poll its time-out: the polls
// after it leave it out, so the meter that answers keeps its cycle, until
// the retry time has passed and it is asked again. The same whether its
// gateway answers nothing or confirms the select itself for a meter that
// never answers a data request behind it.
TEST_F(MbusTcp, ADeadGatewayIsAskedAgainOnlyAtASlowPace) {
  struct Case {
    const char* what;
    bool confirms_select;
    size_t frames_per_ask;  // the dead gateway gets: the select, a request
  };
  const Case cases[] = {
      {"a gateway that answers nothing", false, 1},
      {"a gateway that confirms the select for a meter that never answers", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedGateway live([&](const Bytes& req) {
      if (req[0] == 0x68) return Bytes({0xE5});
      return answer(9);
    });
    ScriptedGateway dead([&](const Bytes& req) {
      return c.confirms_select && req[0] == 0x68 ? Bytes({0xE5}) : Bytes();
    });
    use_gateway("127.0.0.1:" + std::to_string(live.port()));
    config.m_mbus_config.Id[3] = 6;
    CopyText(config.m_mbus_config.IPAddress[3], MBUS_IP_SIZE,
             ("127.0.0.1:" + std::to_string(dead.port())).c_str());
    rec.clear();
    CMBus_Comm comm(config, rec.outlets());
    MbusTiming timing = mbustest::fast_timing();
    timing.tcp_receive_ms = 1000;
    timing.silent_retry_ms = 3000;
    comm.set_timing(timing);
    LogCapture log;

    comm.read_all(0x7B);
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_TRUE(dead.wait_count(c.frames_per_ask));
    comm.read_all(0x7B);
    comm.read_all(0x7B);
    EXPECT_TRUE(live.wait_count(12)) << "the live meter is read in every poll";
    EXPECT_EQ(dead.count(), c.frames_per_ask);
    EXPECT_EQ(rec.heard(3), std::vector<DeviceHeard>{DeviceHeard::Silent});
    EXPECT_EQ(comm.value(2, 0), 9);

    // After the retry time the dead gateway is asked again.
    ASSERT_TRUE(wait_until(
        [&] { return std::chrono::steady_clock::now() - failed > std::chrono::milliseconds(3100); },
        10000));
    comm.read_all(0x7B);
    EXPECT_TRUE(dead.wait_count(2 * c.frames_per_ask));
    EXPECT_TRUE(live.wait_count(16));
    EXPECT_EQ(rec.heard(3), std::vector<DeviceHeard>(2, DeviceHeard::Silent));
  }
}

// Each gateway's answer fills only the meter polled through it, and only
// when the answer comes from that meter's address: two gateways with a
// meter at the same address each publish their own reading, and an answer
// from the address of a third meter leaves that meter alone.
TEST_F(MbusTcp, AnAnswerFillsOnlyTheMeterPolledThroughItsGateway) {
  struct Case {
    const char* what;
    uint8_t from_a, from_b;  // the address fields gateways A and B answer with
    double unit2, unit3, unit4;
    int foreign_lines;
  };
  const Case cases[] = {
      {"both meters at address 5 answer", 5, 5, 11, 22, 0, 0},
      {"gateway A answers for the meter at 7", 7, 5, 0, 22, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto gateway = [](uint8_t a, uint8_t reading) {
      return [a, reading](const Bytes& req) {
        if (req[0] == 0x68) return Bytes({0xE5});
        return long_frame(0x08, a, 0x72, {0x04, 0x13, reading, 0, 0, 0});
      };
    };
    ScriptedGateway a(gateway(c.from_a, 11));
    ScriptedGateway b(gateway(c.from_b, 22));
    _mbus_config& cfg = config.m_mbus_config;
    use_gateway("127.0.0.1:" + std::to_string(a.port()));
    CopyText(cfg.IPAddress[3], MBUS_IP_SIZE, ("127.0.0.1:" + std::to_string(b.port())).c_str());
    // Unit 3 (gateway B) and unit 4 (the serial meter at 7) read as unit 2.
    for (int unit : {2, 3, 4}) {
      cfg.Id[unit] = unit == 4 ? 7 : 5;
      for (int i = 0; i < MBUS_CODE_COUNT; ++i)
        cfg.Mbus_ID_Code[unit][0][i] = cfg.Mbus_ID_Code[2][0][i];
      cfg.Mbus_ID_Len[unit][0] = 4;
      cfg.Mbus_ID_Swap[unit][0] = 1;
      _eib_unit& point = cfg.Mbus_Eib_Unit[unit][0];
      point.Eis_Typ = 11;
      point.Addr_Write[0] = 3;
      point.Addr_Write[1] = 1;
      point.Addr_Write[2] = static_cast<uint8_t>(unit);
    }
    rec.clear();
    CMBus_Comm comm(config, rec.outlets());
    comm.set_timing(mbustest::fast_timing());
    LogCapture log;

    comm.tcp_request_data(2, 0x7B);
    comm.tcp_request_data(3, 0x7B);

    EXPECT_EQ(comm.value(2, 0), c.unit2);
    EXPECT_EQ(comm.value(3, 0), c.unit3);
    EXPECT_EQ(comm.value(4, 0), c.unit4);
    std::map<int, int> published;  // by data point 3/1/unit
    for (const auto& r : rec.routed()) ++published[r.t.dest[2]];
    EXPECT_EQ(published[2], c.unit2 != 0 ? 3 : 0);
    EXPECT_EQ(published[3], 3);
    EXPECT_EQ(published[4], 0);
    EXPECT_EQ(LogCapture::count("CMBus_Comm::OnMessageRead - answer from address 7, not from the "
                                "meter asked"),
              c.foreign_lines * 3);
  }
}
