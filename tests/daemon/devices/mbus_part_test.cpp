// The M-Bus part: start and stop, the service commands of the panels (which
// path each takes, the answers), the command queue's bound, the polling
// interval driven by a manual clock, and a stop in the middle of a poll.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "clock.h"
#include "config.h"
#include "daemon/devices/mbus_test_util.h"
#include "daemon_flags.h"
#include "devices/mbusd.h"
#include "settings_files.h"
#include "settings_meters.h"
#include "settings_gate.h"

using bustest::LogCapture;
using bustest::wait_until;
using mbustest::Bytes;
using mbustest::raw_of;
using mbustest::Recorder;
using mbustest::ScriptedGateway;
using mbustest::ScriptedMeter;

TEST(MbusCommandQueue, DropsTheTenOldestAboveOneHundred) {
  CMbusCommandQueue q;
  const char payload[4] = {1, 2, 3, 4};
  for (int i = 0; i < 101; ++i) q.push(210, 4, payload, i);
  EXPECT_EQ(q.size(), 101u);
  q.push(210, 4, payload, 101);
  auto e = q.entries();
  ASSERT_EQ(e.size(), 92u);
  EXPECT_EQ(e.front().conn, 10);
  EXPECT_EQ(e.back().conn, 101);
  EXPECT_EQ(e.back().payload[3], 4);

  // A short payload is not queued, but the bound still trims first.
  CMbusCommandQueue r;
  for (int i = 0; i < 101; ++i) r.push(210, 4, payload, i);
  r.push(214, 0, nullptr, 0);
  r.push(212, 3, payload, 0);
  EXPECT_EQ(r.size(), 91u);
}

class MbusPart : public ::testing::Test {
 protected:
  struct Reply {
    int32_t id;
    int conn;
  };

  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    _mbus_config& cfg = config.m_mbus_config;
    cfg.m_fuse_it = 1;
    cfg.m_intervall = 3600;
    cfg.Id[1] = 3;
  }
  void TearDown() override {
    part.reset();
    SetClock(nullptr);
  }

  void make_part(const std::string& port, MbusTiming timing = mbustest::fast_timing()) {
    CopyText(config.m_mbus_config.m_comm_port, MBUS_PORT_SIZE, port.c_str());
    part = MakePart<CQuarzel_MBUSD>(config, PartOutlets{}, rec.outlets());
    part->comm().set_timing(timing);
    part->set_reply([this](int32_t id, int conn) {
      std::lock_guard<std::mutex> g(mutex);
      replies.push_back({id, conn});
    });
  }
  void send(int id, std::vector<uint8_t> payload, int conn = 7) {
    part->Msg(id, static_cast<uint32_t>(payload.size()),
              reinterpret_cast<const char*>(payload.data()), conn);
  }
  std::vector<Reply> got_replies() {
    std::lock_guard<std::mutex> g(mutex);
    return replies;
  }

  CManualClock clock{1700000000000LL};
  CConfig config;
  Recorder rec;
  std::mutex mutex;
  std::vector<Reply> replies;
  PartPtr<CQuarzel_MBUSD> part;
};

TEST_F(MbusPart, DisabledPartStartsNothingAndDropsEverything) {
  config.m_mbus_config.m_fuse_it = 0;
  make_part("/nonexistent");
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running());
  send(MSG_MBUS_INIT_NODE, {1, 0, 0, 0});
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->command_count(), 0u);
  EXPECT_EQ(part->queue_size(), 0u);
}

// The serial master opens for each exchange: a port that does not open
// turns the part's lamp off until a later exchange opens it again.
TEST_F(MbusPart, LampFollowsWhetherTheSerialPortOpened) {
  make_part("/nonexistent/mbus-tty");
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running()) << "nothing is opened at start";
  send(MSG_MBUS_INIT_NODE, {9, 0, 0, 0});
  ASSERT_TRUE(wait_until([&] { return !part->reports_running(); }));
  EXPECT_TRUE(part->thread_flag());

  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  CopyText(config.m_mbus_config.m_comm_port, MBUS_PORT_SIZE, meter.path().c_str());
  send(MSG_MBUS_INIT_NODE, {9, 0, 0, 0});
  ASSERT_TRUE(meter.wait_count(1));
  EXPECT_TRUE(wait_until([&] { return part->reports_running(); }));
}

TEST_F(MbusPart, ServiceCommandsTakeTheirPaths) {
  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ScriptedGateway gw([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  // Unit 2 is behind the gateway, unit 1 on the serial master.
  config.m_mbus_config.Id[2] = 4;
  CopyText(config.m_mbus_config.IPAddress[2], MBUS_IP_SIZE,
           ("127.0.0.1:" + std::to_string(gw.port())).c_str());
  make_part(meter.path());
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(part->reports_running());

  struct Case {
    const char* what;
    int id;
    std::vector<uint8_t> payload;
    Bytes serial;   // frame the meter line gets (empty: none)
    Bytes gateway;  // first frame the gateway gets (empty: none)
    bool done;      // 215 answers
  };
  const Case cases[] = {
      {"205 initialises an address over the line",
       205,
       {9, 0, 0, 0},
       raw_of(CMBus_Frames::init_frame(9)),
       {},
       true},
      {"213 initialises the unit's Id",
       213,
       {1, 0, 0, 0},
       raw_of(CMBus_Frames::init_frame(3)),
       {},
       true},
      {"213 of a gateway unit", 213, {2, 0, 0, 0}, {}, raw_of(CMBus_Frames::init_frame(4)), true},
      {"213 of unit 40 sends nothing", 213, {40, 0, 0, 0}, {}, {}, true},
      {"212 uses the old address, not the Id",
       212,
       {1, 5, 7, 0},
       raw_of(CMBus_Frames::set_address_frame(5, 7)),
       {},
       false},
      {"211 goes over the line also for a gateway unit",
       211,
       {2, 0xB8, 0, 0},
       raw_of(CMBus_Frames::baudrate_frame(4, 0xB8)),
       {},
       false},
      {"210 of a line unit",
       210,
       {1, 0x7B, 0, 0},
       raw_of(CMBus_Frames::request_frame(3, 0x7B)),
       {},
       false},
      {"210 of a gateway unit",
       210,
       {2, 0x7B, 0, 0},
       {},
       raw_of(CMBus_Frames::select_frame(4)),
       false},
      {"210 of unit -1 sends nothing", 210, {0xFF, 0x7B, 0, 0}, {}, {}, false},
      {"a short payload is dropped", 205, {9, 0}, {}, {}, false},
      {"214 with a payload does nothing", 214, {1, 0, 0, 0}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t serial_before = meter.count();
    const size_t gateway_before = gw.count();
    const size_t replies_before = got_replies().size();
    send(c.id, c.payload, 42);
    // Every command ends with a marker: a 205 to address 99 over the line.
    send(MSG_MBUS_INIT_NODE, {99, 0, 0, 0}, 1);
    const size_t serial_frames = c.serial.empty() ? 1 : 2;
    ASSERT_TRUE(meter.wait_count(serial_before + serial_frames));
    ASSERT_TRUE(
        wait_until([&] { return got_replies().size() >= replies_before + (c.done ? 2 : 1); }));
    const auto serial = meter.all();
    EXPECT_EQ(serial.back(), raw_of(CMBus_Frames::init_frame(99)));
    if (!c.serial.empty()) {
      EXPECT_EQ(serial[serial_before], c.serial);
    }
    if (c.gateway.empty()) {
      EXPECT_EQ(gw.count(), gateway_before);
    } else {
      ASSERT_GT(gw.count(), gateway_before);
      EXPECT_EQ(gw.all()[gateway_before], c.gateway);
    }
    const auto r = got_replies();
    ASSERT_EQ(r.size(), replies_before + (c.done ? 2 : 1));
    if (c.done) {
      EXPECT_EQ(r[replies_before].id, MSG_MBUS_SERVICE_DONE);
      EXPECT_EQ(r[replies_before].conn, 42);
    }
    EXPECT_EQ(r.back().conn, 1);
  }
}

TEST_F(MbusPart, PollFollowsTheIntervalOnTheClock) {
  SetClock(&clock);
  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  config.m_mbus_config.m_intervall = 1;
  config.m_mbus_config.Id[0] = 0;  // never polled
  config.m_mbus_config.Id[5] = 8;
  make_part(meter.path());
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_MBUSD::thread_mbusd_write - Enter"));

  // Counter 0 -> 1 -> 2 on the first two seconds; the third polls.
  for (int expected = 1; expected <= 2; ++expected) {
    clock.advance_ms(1000);
    ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == expected; }));
  }
  EXPECT_TRUE(meter.all().empty());
  clock.advance_ms(1000);
  ASSERT_TRUE(meter.wait_count(2));
  ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == 0; }));
  const auto seen = meter.all();
  EXPECT_EQ(seen[0], raw_of(CMBus_Frames::request_frame(3, 0x7B)));
  EXPECT_EQ(seen[1], raw_of(CMBus_Frames::request_frame(8, 0x7B)));
  EXPECT_EQ(seen.size(), 2u);

  // Seconds that do not change count nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(part->seconds_counter(), 0);
}

// A meter whose saved ID is no primary address (300, whose low byte is 44)
// is read from its file as no address: one log line, and the poll reaches
// only the other meters, never meter 44.
TEST_F(MbusPart, AMeterSavedWithAnIdAbove250IsNotPolled) {
  SetClock(&clock);
  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  char cwd[CONFIG_PATH_SIZE - 2] = {};
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  CopyText(config.BaseDir, sizeof(config.BaseDir), (std::string(cwd) + "/").c_str());
  ASSERT_TRUE(config.SetPathConfig("config_default/"));
  ASSERT_EQ(mkdir(config.GetConfigDir().c_str(), 0755), 0);
  auto saved = std::make_unique<_mbus_config>();
  saved->m_fuse_it = 1;
  saved->m_intervall = 1;
  saved->Id[0] = 300;
  saved->Id[5] = 8;
  ASSERT_TRUE(WriteMbus(config.BaseDir, config.PathConfig, *saved));
  LogCapture log;
  ASSERT_TRUE(config.ReadFileAgain(SETTINGS_FILE_MBUS));
  EXPECT_TRUE(
      LogCapture::contains("meter 0: address 300 is no primary address (0-250), not polled"));
  EXPECT_EQ(config.m_mbus_config.Id[5], 8);

  make_part(meter.path());
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_MBUSD::thread_mbusd_write - Enter"));
  ASSERT_TRUE(wait_until([&] {
    clock.advance_ms(1000);
    return meter.count() >= 1;
  }));
  part.reset();
  for (const Bytes& request : meter.all())
    EXPECT_EQ(request, raw_of(CMBus_Frames::request_frame(8, 0x7B)));
}

TEST_F(MbusPart, StopEndsAPollAtOnce) {
  SetClock(&clock);
  ScriptedMeter meter([](const Bytes&) { return Bytes({0xE5}); });
  ASSERT_TRUE(meter.ok());
  config.m_mbus_config.m_intervall = 0;
  config.m_mbus_config.Id[2] = 4;
  MbusTiming t = mbustest::fast_timing();
  t.poll_pause_ms = 20000;
  make_part(meter.path(), t);
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  clock.advance_ms(1000);
  ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == 1; }));
  clock.advance_ms(1000);
  ASSERT_TRUE(meter.wait_count(1));

  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(part->stop(), 1);
  // Far below the 20 s pause (generous: loaded machines).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(part->thread_flag());
  EXPECT_EQ(LogCapture::count("CQuarzel_MBUSD::thread_mbusd_write - Leave\n"), 1);
  EXPECT_EQ(meter.count(), 1u);  // the second meter was not asked
  EXPECT_EQ(part->queue_size(), 0u);
  EXPECT_EQ(part->taken_count(), 1u);  // routed telegrams are taken and dropped

  // A new start runs a fresh thread with a fresh counter.
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->thread_flag());
  EXPECT_EQ(part->seconds_counter(), 0);
}

// A meter that does not answer its poll, on the serial master or behind a
// gateway (also one that confirms the select itself), turns the part's lamp off and is logged once
// for the outage, not at every poll; when it answers again the lamp comes back, with one line.
TEST_F(MbusPart, AMeterThatDoesNotAnswerTurnsTheLampOffUntilItAnswersAgain) {
  SetClock(&clock);
  struct Case {
    const char* what;
    bool gateway;
    bool confirms_select;    // the gateway confirms the select itself
    const char* read_error;  // the exchange's line about the missing answer
    size_t frames_per_poll;  // the select when confirmed, and a request
  };
  const Case cases[] = {
      {"serial master", false, false, "error no answer from meter\n", 1},
      {"TCP gateway", true, false, "CMBus_Comm::socket read data - Error\n", 1},
      {"TCP gateway confirming the select", true, true, "CMBus_Comm::socket read data - Error\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> answers{false};
    const mbustest::Script script = [&](const Bytes& req) {
      const bool select = req[0] == 0x68;
      return answers.load() || (c.confirms_select && select) ? Bytes({0xE5}) : Bytes();
    };
    ScriptedMeter meter(script);
    ScriptedGateway gw(script);
    ASSERT_TRUE(meter.ok());
    config.m_mbus_config.m_intervall = 0;
    CopyText(config.m_mbus_config.IPAddress[1], MBUS_IP_SIZE,
             c.gateway ? ("127.0.0.1:" + std::to_string(gw.port())).c_str() : "");
    MbusTiming timing = mbustest::fast_timing();
    timing.tcp_receive_ms = 500;
    timing.silent_retry_ms = 0;  // asked at every poll
    make_part(meter.path(), timing);
    LogCapture log;
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(LogCapture::wait_for("CQuarzel_MBUSD::thread_mbusd_write - Enter"));
    EXPECT_TRUE(part->reports_running()) << "nothing known of the meter yet";
    // One poll: the counter goes to 1 on a second, the next second polls
    // and sets it back to 0 when the poll is over.
    const auto poll = [&] {
      clock.advance_ms(1000);
      ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == 1; }));
      clock.advance_ms(1000);
      ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == 0; }));
    };
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_EQ(meter.count() + gw.count(), 3 * c.frames_per_poll);
    EXPECT_FALSE(part->reports_running());
    EXPECT_TRUE(part->thread_flag());
    EXPECT_EQ(LogCapture::count_line(c.read_error), 1);
    EXPECT_EQ(LogCapture::count_line("CQuarzel_MBUSD::meter 1 (address 3) does not answer\n"), 1);

    answers.store(true);
    poll();
    EXPECT_TRUE(part->reports_running());
    EXPECT_EQ(LogCapture::count_line("CQuarzel_MBUSD::meter 1 (address 3) answers again\n"), 1);
    EXPECT_EQ(LogCapture::count_line(c.read_error), 1);
    part.reset();
  }
}

// A reload of the settings (a file saved from a panel) waits for the part's
// turn only briefly while a meter stays silent, on the serial master (the
// answer wait, the read, the pause after the meter) or behind a gateway
// that takes the request and never answers: the turn gives way, the meter
// counts as not asked, and the poll runs again after the reload.
TEST_F(MbusPart, ASilentMeterDoesNotKeepAReloadWaiting) {
  SetClock(&clock);
  struct Case {
    const char* what;
    bool gateway;
  };
  const Case cases[] = {{"serial master", false}, {"TCP gateway", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mbustest::Script silent = [](const Bytes&) { return Bytes(); };
    ScriptedMeter meter(silent);
    ScriptedGateway gw(silent);
    ASSERT_TRUE(meter.ok());
    config.m_mbus_config.m_intervall = 0;
    CopyText(config.m_mbus_config.IPAddress[1], MBUS_IP_SIZE,
             c.gateway ? ("127.0.0.1:" + std::to_string(gw.port())).c_str() : "");
    make_part(meter.path(), MbusTiming{});  // the waits of a real bus
    LogCapture log;
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(LogCapture::wait_for("CQuarzel_MBUSD::thread_mbusd_write - Enter"));
    clock.advance_ms(1000);
    ASSERT_TRUE(wait_until([&] { return part->seconds_counter() == 1; }));
    clock.advance_ms(1000);
    // The request is out: the turn waits for the meter's answer.
    ASSERT_TRUE(wait_until([&] { return meter.count() + gw.count() == 1; }));
    const auto began = std::chrono::steady_clock::now();
    {
      CSettingsReload reload;
      EXPECT_TRUE(reload) << "the reload was put off";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    // Not asked is no silence: nothing about a missing answer.
    EXPECT_EQ(LogCapture::count_line("CQuarzel_MBUSD::meter 1 (address 3) does not answer\n"), 0);
    // The poll that gave way runs again in the next second.
    clock.advance_ms(1000);
    EXPECT_TRUE(wait_until([&] { return meter.count() + gw.count() >= 2; }));
    part.reset();
  }
}
