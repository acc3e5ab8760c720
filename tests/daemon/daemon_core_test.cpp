// The daemon core in-process: part frame, router, main loop with the clock
// seam, dispatcher with the system-command recorder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "daemon_test_util.h"
#include "devices/irtrans.h"
#include "ini_file.h"
#include "log.h"
#include "msg_ids.h"
#include "settings_gate.h"
#include "test_support/command_recorder.h"
#include "test_support/descriptor_limit.h"
#include "test_support/log_capture.h"
#include "test_support/wait.h"

namespace {

using test_support::wait_until;

// A part that records what its thread takes and may claim to run.
class RecordingPart : public CDaemonPart {
 public:
  RecordingPart(PartId id, const CConfig& s, bool running = false)
      : RecordingPart(GetPartDescriptor(id), s, running) {}
  RecordingPart(const PartDescriptor& descriptor, const CConfig& s, bool running)
      : CDaemonPart(descriptor, s), m_running(running) {}
  ~RecordingPart() override = default;
  bool reports_running() const override { return m_running; }
  std::vector<_eib_telegram> Taken() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }

 protected:
  void work(const _eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_taken.push_back(tel);
  }

 private:
  bool m_running;
  std::mutex m_mutex;
  std::vector<_eib_telegram> m_taken;
};

// A part whose thread stops in the first telegram it takes until released.
class HeldPart : public CDaemonPart {
 public:
  HeldPart(PartId id, const CConfig& s) : HeldPart(GetPartDescriptor(id), s) {}
  HeldPart(const PartDescriptor& descriptor, const CConfig& s) : CDaemonPart(descriptor, s) {}
  bool held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

  std::vector<_eib_telegram> Taken() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }

 protected:
  void work(const _eib_telegram& tel) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held = true;
    m_changed.wait(lock, [this] { return m_released; });
    m_taken.push_back(tel);
  }
  // The owner lets a held thread go before it joins it.
  void interrupt_device() override { release(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
  std::vector<_eib_telegram> m_taken;
};

_eib_telegram Telegram(uint8_t a, uint8_t b, uint8_t c, uint8_t cmd = CMD_WRITE) {
  _eib_telegram t(cmd);
  t.set_dest_addr(a, b, c);
  t.len = 1;
  t.data[0] = 1;
  return t;
}

// --- part frame -----------------------------------------------------------

TEST(DaemonPartFrame, QueueBoundReinitAndEnableGate) {
  auto settings = std::make_unique<CConfig>();
  auto part = MakePart<CDaemonPart>(GetPartDescriptor(PART_MODBUSD), *settings);
  part->OnNetvar(Telegram(1, 1, 1));
  EXPECT_EQ(part->queue_size(), 0u) << "never started: dropped";

  EXPECT_EQ(part->start(), 0) << "disabled";
  EXPECT_FALSE(part->thread_flag());

  settings->m_modbus_config.m_use_it = 1;
  g_reinit.store(true);  // keeps the thread from draining the queue
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->thread_flag());
  part->OnNetvar(Telegram(1, 1, 1));
  EXPECT_EQ(part->queue_size(), 0u) << "re-initialisation drops telegrams";
  g_reinit.store(false);

  // Fill while the thread is held in its first telegram: a second start
  // empties the queue.
  settings->m_dmx_config.m_use_it = 1;
  auto paused = MakePart<HeldPart>(PART_DMX, *settings);
  ASSERT_EQ(paused->start(), 1);
  paused->OnNetvar(Telegram(1, 1, 0));
  ASSERT_TRUE(wait_until([&] { return paused->held(); }));
  for (int i = 0; i < 1002; ++i) {
    paused->OnNetvar(Telegram(1, 1, 1));
    if (i == 1000) {
      EXPECT_EQ(paused->queue_size(), 1001u);
    }
  }
  EXPECT_EQ(paused->queue_size(), 1001u) << "only the oldest goes";
  paused->start();
  EXPECT_EQ(paused->queue_size(), 0u);
  paused->release();
}

// A queue that drops at its bound says so: one log line at the first drop,
// then at most one a period with the count since the last line.
TEST(DaemonPartFrame, DropsAtTheBoundAreLoggedOnceAPeriodWithTheirCount) {
  test_support::LogCapture log;
  auto settings = std::make_unique<CConfig>();
  settings->m_dmx_config.m_use_it = 1;
  auto part = MakePart<HeldPart>(PART_DMX, *settings);
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(Telegram(1, 1, 0));
  ASSERT_TRUE(wait_until([&] { return part->held(); }));
  const std::string line = "CQuarzel_DMX - queue full, %d oldest telegrams dropped\n";
  const auto logged = [&](int count) {
    char text[128];
    snprintf(text, sizeof(text), line.c_str(), count);
    return test_support::LogCapture::count_line(text);
  };
  // Up to the bound (1000) and one more all stay; each further one drops
  // the oldest only.
  for (int i = 0; i < 1002; ++i) part->OnNetvar(Telegram(1, 1, 1));
  EXPECT_EQ(part->dropped_count(), 1u);
  EXPECT_EQ(part->queue_size(), 1001u);
  EXPECT_EQ(logged(1), 1);
  for (int i = 0; i < 200; ++i) part->OnNetvar(Telegram(1, 1, 1));
  EXPECT_EQ(part->dropped_count(), 201u);
  EXPECT_EQ(test_support::LogCapture::count("queue full"), 1) << "not again within the period";
  part->set_drop_report_ms(0);
  part->OnNetvar(Telegram(1, 1, 1));
  EXPECT_EQ(logged(201), 1) << "the next line counts what came since";
  EXPECT_EQ(test_support::LogCapture::count("queue full"), 2);
  part->release();
}

// Drops that no later drop follows are reported once their period has
// ended: the report lines add up to every telegram dropped.
TEST(DaemonPartFrame, DropsLeftInAPeriodAreReportedWhenItEnds) {
  test_support::LogCapture log;
  auto settings = std::make_unique<CConfig>();
  settings->m_dmx_config.m_use_it = 1;
  auto part = MakePart<HeldPart>(PART_DMX, *settings);
  part->set_drop_report_ms(3600000);
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(Telegram(1, 1, 0));
  ASSERT_TRUE(wait_until([&] { return part->held(); }));
  for (int i = 0; i < 1500; ++i) part->OnNetvar(Telegram(1, 1, 1));
  ASSERT_EQ(part->dropped_count(), 499u);
  EXPECT_EQ(test_support::LogCapture::count_line(
                "CQuarzel_DMX - queue full, 1 oldest telegrams dropped\n"),
            1);
  part->report_due_drops();
  EXPECT_EQ(test_support::LogCapture::count("queue full"), 1) << "the period has not ended";
  part->set_drop_report_ms(0);
  part->report_due_drops();
  EXPECT_EQ(test_support::LogCapture::count_line(
                "CQuarzel_DMX - queue full, 498 oldest telegrams dropped\n"),
            1);
  part->report_due_drops();
  EXPECT_EQ(test_support::LogCapture::count("queue full"), 2) << "each drop counted once";
  part->release();
}

TEST(DaemonPartFrame, StopFlagPartLeavesAndRestarts) {
  auto settings = std::make_unique<CConfig>();
  settings->m_herz_config.m_fuse_it = 1;
  auto part = MakePart<RecordingPart>(PART_HERZ, *settings);
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(Telegram(1, 2, 3));
  ASSERT_TRUE(wait_until([&] { return part->Taken().size() == 1; }));

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(part->stop(), 1);
  // Well below the two seconds stop gives a thread that does not leave.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_FALSE(part->thread_flag());

  settings->m_herz_config.m_fuse_it = 0;
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->thread_flag()) << "a disabled stop-flag part stays gone";
  settings->m_herz_config.m_fuse_it = 1;
  EXPECT_EQ(part->start(), 1);
  part->OnNetvar(Telegram(1, 2, 4));
  EXPECT_TRUE(wait_until([&] { return part->Taken().size() == 2; }));
}

// --- router ---------------------------------------------------------------

class DaemonRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<CDaemon>(DaemonOptions{});
    daemon->config().m_eibd_config.UseEibd = 1;
    daemon->config().m_can_units_config.m_fuse_it = 1;
    daemon->config().m_abi_config.m_fuse_it = 1;
    for (PartId id : {PART_UPNP, PART_EIBD, PART_CAND, PART_ABID}) {
      auto p = MakePart<RecordingPart>(id, daemon->config());
      parts[id] = p.get();
      daemon->ReplacePart(id, std::move(p));
      parts[id]->start();
    }
  }
  std::unique_ptr<CDaemon> daemon;
  RecordingPart* parts[PART_COUNT] = {};
};

TEST_F(DaemonRouter, OriginChangesAfterTheSourcePartAndSourceIsSkipped) {
  daemon->SendNetvar(Telegram(1, 1, 1), CHANNEL_EIB);
  ASSERT_TRUE(wait_until([&] { return parts[PART_CAND]->Taken().size() == 1; }));
  ASSERT_TRUE(wait_until([&] { return parts[PART_ABID]->Taken().size() == 1; }));
  ASSERT_TRUE(wait_until([&] { return parts[PART_UPNP]->Taken().size() == 1; }));
  EXPECT_EQ(parts[PART_UPNP]->Taken().at(0).from, FROM_BUS);
  EXPECT_EQ(parts[PART_CAND]->Taken().at(0).from, FROM_EIB);
  EXPECT_EQ(parts[PART_ABID]->Taken().at(0).from, FROM_EIB);

  // The logic's channel: every part is offered the telegram as FROM_DAEMON.
  // The source part takes it first: it was never offered the one before.
  daemon->SendNetvar(Telegram(1, 1, 2), CHANNEL_LOGIC);
  ASSERT_TRUE(wait_until([&] { return parts[PART_EIBD]->Taken().size() == 1; }));
  EXPECT_EQ(parts[PART_EIBD]->Taken().at(0).from, FROM_DAEMON);
  EXPECT_EQ(parts[PART_EIBD]->Taken().at(0).dest[2], 2);
}

TEST_F(DaemonRouter, TableUpdateFillsTypeValidAndClearsCountdown) {
  _eib_unit bus;
  bus.set_name("Light");
  bus.Addr_Write[0] = 1;
  bus.Addr_Write[1] = 2;
  bus.Addr_Write[2] = 3;
  bus.Eis_Typ = 1;
  bus.ReadCountdown = 3;
  daemon->config().EibUnits().Replace({bus});

  daemon->SendNetvar(Telegram(1, 2, 3), 0);
  _eib_unit after;
  ASSERT_TRUE(daemon->config().EibUnits().Find("Light", after));
  EXPECT_EQ(after.Valid, 1);
  EXPECT_EQ(after.ReadCountdown, 0);
  EXPECT_EQ(after.Value[0], 1);
  ASSERT_TRUE(wait_until([&] { return parts[PART_EIBD]->Taken().size() == 1; }));
  EXPECT_EQ(parts[PART_EIBD]->Taken().at(0).eis, 1) << "EIS type taken from the data point";

  // 0/0/0 and telegrams during re-initialisation go nowhere.
  daemon->SendNetvar(Telegram(0, 0, 0), 0);
  g_reinit.store(true);
  daemon->SendNetvar(Telegram(1, 2, 3), 0);
  g_reinit.store(false);
  // The next telegram is the second the part takes.
  daemon->SendNetvar(Telegram(1, 2, 4), 0);
  ASSERT_TRUE(wait_until([&] { return parts[PART_EIBD]->Taken().size() >= 2; }));
  EXPECT_EQ(parts[PART_EIBD]->Taken().size(), 2u);
  EXPECT_EQ(parts[PART_EIBD]->Taken().at(1).dest[2], 4);
}

// --- main loop with the clock seam ----------------------------------------

class DaemonMainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.set_local(2024, 3, 1, 12, 0, 0);
    SetClock(&clock);
    daemon = std::make_unique<CDaemon>(DaemonOptions{});
    daemon->SetExitHook([this](int code) { exit_code = code; });
    daemon->SetLogObserver([this](const char* text) {
      std::lock_guard<std::mutex> lock(mutex);
      log += text;
    });
  }
  void TearDown() override {
    daemon.reset();
    SetClock(nullptr);
  }
  void RunSeconds(int seconds) {
    for (int i = 0; i < seconds * 100 && exit_code == 1; ++i) daemon->RunTurn();
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }

  CManualClock clock;
  std::unique_ptr<CDaemon> daemon;
  int exit_code = 1;
  std::mutex mutex;
  std::string log;
};

TEST_F(DaemonMainLoop, LogicWatchdogEndsAfterThreeFailedTestsInARow) {
  daemon->SetLogicThreadStarted(true);
  RunSeconds(21);
  EXPECT_EQ(exit_code, 1) << "two failures are only logged";
  daemon->LogicTicks().store(5);  // one good test resets the count
  RunSeconds(10);
  EXPECT_NE(Log().find("watchdog OK: 5 Ticks"), std::string::npos);
  RunSeconds(25);
  EXPECT_EQ(exit_code, 1);
  RunSeconds(10);
  EXPECT_EQ(exit_code, -1);
  EXPECT_NE(Log().find("Error Watchdog Logic GUI exiting...\n"), std::string::npos);
}

// Run sleeps the turns up to the next hundred-millisecond step in one go:
// the step stays on every eleventh turn.
TEST_F(DaemonMainLoop, IdleSleepReachesTheNextHundredMillisecondStep) {
  EXPECT_EQ(daemon->IdleTurns(), 11);
  for (int i = 0; i < 4; ++i) daemon->RunTurn();
  EXPECT_EQ(daemon->IdleTurns(), 7);
  for (int i = 0; i < 6; ++i) daemon->RunTurn();
  EXPECT_EQ(daemon->IdleTurns(), 1);  // the eleventh turn runs the step
  daemon->RunTurn();
  EXPECT_EQ(daemon->IdleTurns(), 11);
}

TEST_F(DaemonMainLoop, ResponseTimeoutsCountOnlyBusAddresses) {
  _eib_unit bus, internal;
  bus.set_name("Bus");
  bus.Addr_Write[0] = 1;
  bus.Addr_Write[2] = 1;
  bus.ReadCountdown = 2;
  bus.Valid = 1;
  internal = bus;
  internal.set_name("Internal");
  internal.Addr_Write[0] = 20;
  daemon->config().EibUnits().Replace({bus, internal});
  RunSeconds(4);
  _eib_unit b, i;
  daemon->config().EibUnits().Find("Bus", b);
  daemon->config().EibUnits().Find("Internal", i);
  EXPECT_EQ(b.Valid, 0);
  EXPECT_EQ(i.ReadCountdown, 2);
  EXPECT_EQ(i.Valid, 1);
  EXPECT_NE(Log().find("response timeout: Bus\n"), std::string::npos);
  EXPECT_EQ(Log().find("response timeout: Internal"), std::string::npos);
}

TEST_F(DaemonMainLoop, IncomingQueueIsBoundedWhereMessagesArrive) {
  for (int i = 0; i < 2000; ++i) daemon->network_svr_received(1000, 0, nullptr, 999);
  EXPECT_EQ(daemon->incoming_count(), 2000u);
  int turns = 0;
  while (daemon->incoming_count() > 0 && turns < 1000) {
    daemon->RunTurn();
    ++turns;
  }
  EXPECT_EQ(turns, 200) << "ten per turn";
  EXPECT_EQ(Log().find("buffer overflow"), std::string::npos);

  for (int i = 0; i < 2001; ++i) {
    daemon->network_svr_received(1000, 8, static_cast<char*>(calloc(1, 8)), 999);
  }
  EXPECT_EQ(daemon->incoming_count(), 0u);
  EXPECT_NE(Log().find("on_data_read_server_intern - buffer overflow\n"), std::string::npos);

  // The byte bound acts as well.
  daemon->network_svr_received(1000, 40u << 20, static_cast<char*>(malloc(1)), 999);
  daemon->network_svr_received(1000, 40u << 20, static_cast<char*>(malloc(1)), 999);
  EXPECT_EQ(daemon->incoming_count(), 0u);
}

TEST_F(DaemonMainLoop, ServerTraceQueueIsBounded) {
  g_server_trace.store(true);
  for (int i = 0; i < 3000; ++i) daemon->write_log_hook("line\n");
  g_server_trace.store(false);
  EXPECT_EQ(daemon->trace_count(), CDaemon::kMaxTraceLines);
}

// --- dispatcher over a real connection ------------------------------------

class DaemonDispatcher : public ::testing::Test {
 protected:
  // before: called with the new daemon before it starts.
  void Start(DaemonOptions options = DaemonOptions{},
             const std::function<void(CDaemon&)>& before = nullptr) {
    StartWithoutLoop(options, [&](CDaemon& d) {
      d.config().m_herz_config.m_fuse_it = 1;
      for (PartId id : {PART_EIBD, PART_HERZ, PART_CSYSD}) {
        d.ReplacePart(id, MakePart<RecordingPart>(id, d.config(), true));
      }
      if (before) before(d);
    });
    if (HasFatalFailure()) return;
    if (before_run) before_run();
    loop = std::thread([this] { daemon->Run(); });
    ASSERT_TRUE(client.Connect(daemon->server().listen_port()));
    ASSERT_EQ(client.Logon(), 109);
  }
  // A daemon started in a fresh folder, its main loop not running (the test
  // runs its turns). before: called with the daemon before it starts.
  void StartWithoutLoop(DaemonOptions options = DaemonOptions{},
                        const std::function<void(CDaemon&)>& before = nullptr) {
    dir = std::make_unique<TempWorkDir>(0);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir->path().c_str()), 0);
    SetSystemCommand(&recorder);
    daemon = std::make_unique<CDaemon>(options);
    if (before) before(*daemon);
    ASSERT_EQ(daemon->Start("127.0.0.1"), 1);
  }
  void TearDown() override {
    StopLoop();
    daemon.reset();
    SetClock(nullptr);
    SetSystemCommand(nullptr);
    if (!old_cwd.empty()) (void)chdir(old_cwd.c_str());
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log;
  }
  void StopLoop() {
    if (daemon) daemon->Quit();
    if (loop.joinable()) loop.join();
  }
  // Sends 1000 and returns the ids received before its answer.
  std::vector<int> IdsUntilKeepAlive() {
    client.Send(1000);
    std::vector<int> ids;
    Message m;
    while (client.Receive(m) && m.id != 1000) ids.push_back(m.id);
    return ids;
  }

  // Every log line of the daemon from now on.
  void CaptureLog() {
    daemon->SetLogObserver([this](const char* text) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log += text;
    });
  }
  // The text payload of the next message with that id.
  std::string NextText(int id) {
    Message m;
    if (!client.ReceiveId(id, m)) return "<no message " + std::to_string(id) + ">";
    return std::string(m.payload.begin(), m.payload.end()).c_str();
  }

  // Wall time that does not move while the loop still sleeps for real.
  class FrozenClock : public CManualClock {
   public:
    FrozenClock() : CManualClock(1700000000000) {}
    void sleep_ms(int64_t ms) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  };

  FrozenClock frozen;
  std::function<void()> before_run;  // after Start, before the loop runs
  test_support::CommandRecorder recorder;
  std::mutex log_mutex;
  std::string log;
  std::unique_ptr<TempWorkDir> dir;
  std::string old_cwd;
  std::unique_ptr<CDaemon> daemon;
  std::thread loop;
  TestClient client;
};

// A daemon that starts with a remote-control table hears the IR receivers
// at once: remote controls work after a restart, not only after the table
// was transferred again.
TEST_F(DaemonDispatcher, IrReceiversAreHeardFromTheStartWhenTheTableExists) {
  const int port = FreeUdpPort();
  Start(DaemonOptions{}, [&](CDaemon& d) {
    dir->WriteFile("cfg/quarzel_logic_remote.ini", "[Remote_0_0]\nCode=1010\n");
    auto& ir = static_cast<CQuarzel_IRTrans&>(d.part(PART_IRTRANS));
    ir.set_endpoint("127.255.255.255", port);
    ir.set_bind_address("127.0.0.1");
  });
  EXPECT_TRUE(static_cast<CQuarzel_IRTrans&>(daemon->part(PART_IRTRANS)).network().is_open());
}

TEST_F(DaemonDispatcher, ServiceStatusInTheFixedOrder) {
  Start();
  client.Send(40);
  EXPECT_EQ(IdsUntilKeepAlive(), (std::vector<int>{41, 43, 50, 47, 48, 49}));
}

// A logged-on panel that sends one message again and again, whatever the
// id (every id up to the highest one the link knows, and ids nobody knows)
// and with or without a payload: once every place that logs for it has
// written its burst, more of the same message adds nothing to the log.
TEST_F(DaemonDispatcher, EveryMessageIdRepeatedGrowsTheLogByABoundedNumberOfLines) {
  Start();
  // The lines the dispatch writes, on this thread: the daemon's other
  // threads log what they have to tell meanwhile, more of it on a busy
  // machine.
  std::atomic<size_t> lines{0};
  const std::thread::id dispatcher = std::this_thread::get_id();
  daemon->SetLogObserver([&](const char*) {
    if (std::this_thread::get_id() == dispatcher) ++lines;
  });
  StopLoop();  // the test thread dispatches, as the main loop does
  SetClock(&frozen);
  int conn = 0;
  for (int c = 1; c < 16 && conn == 0; ++c)
    if (daemon->server().is_logged_on(c)) conn = c;
  ASSERT_NE(conn, 0);
  // The panel reads what the daemon answers.
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    Message m;
    while (reading.load()) client.Receive(m, 100);
  });

  std::vector<int> ids;
  for (int id = -1; id <= MSG_KEEP_ALIVE + 1; ++id) ids.push_back(id);
  for (int id : {70000, INT32_MAX}) ids.push_back(id);
  const std::vector<std::vector<char>> payloads = {{}, std::vector<char>(sizeof(_eib_telegram), 0)};
  // Enough for every place to use up its burst.
  const int kFirst = 2 * kDefaultLogBound.burst_lines;
  const int kMore = 200;
  for (int id : ids) {
    for (const std::vector<char>& payload : payloads) {
      const auto send = [&](int count) {
        for (int i = 0; i < count; ++i)
          daemon->Msg(id, static_cast<uint32_t>(payload.size()), payload.data(), conn);
      };
      send(kFirst);
      const size_t before = lines.load();
      send(kMore);
      EXPECT_LE(lines.load() - before, 2u) << "message " << id << ", payload " << payload.size();
      // A wrong password logged the panel off: it logs on again.
      daemon->server().set_logged_on(conn, true);
    }
  }
  reading.store(false);
  reader.join();
  daemon->SetLogObserver(nullptr);  // the count goes with this test
}

// Every link of the part table floods the daemon with what its device
// sends (telegrams to a data point, and to 0/0/0) while a panel is logged
// on and the telegram trace is on: the log grows by a bounded number of
// lines per link, not by one line per telegram.
TEST_F(DaemonDispatcher, AFloodFromEveryLinkGrowsTheLogByABoundedNumberOfLines) {
  Start();
  std::atomic<size_t> lines{0};
  daemon->SetLogObserver([&](const char*) { ++lines; });
  SetTelegramTrace(true);
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    Message m;
    while (reading.load()) client.Receive(m, 100);
  });
  const std::vector<uint8_t> to_point = MakeTelegram(1, 0, 1, CMD_WRITE);
  const std::vector<uint8_t> to_nobody = MakeTelegram(0, 0, 0, CMD_WRITE);
  _eib_telegram telegrams[2];
  memcpy(&telegrams[0], to_point.data(), sizeof(_eib_telegram));
  memcpy(&telegrams[1], to_nobody.data(), sizeof(_eib_telegram));
  constexpr int kFlood = 2000;
  // A few places (the trace, the line about 0/0/0, the part's own) with
  // their bursts.
  const size_t kBound = 4 * kDefaultLogBound.burst_lines;
  int links = 0;
  for (int i = 0; i < PART_COUNT; ++i) {
    const int channel = GetPartRow(static_cast<PartId>(i)).frame.channel;
    if (channel == 0) continue;
    ++links;
    const size_t before = lines.load();
    for (int k = 0; k < kFlood; ++k) daemon->SendNetvar(telegrams[k % 2], channel);
    EXPECT_LE(lines.load() - before, kBound) << GetPartRow(static_cast<PartId>(i)).frame.name;
  }
  EXPECT_GT(links, 5);
  SetTelegramTrace(false);
  reading.store(false);
  reader.join();
  daemon->SetLogObserver(nullptr);  // the count goes with this test
}

// Every part of the table, each on its own row's frame (family, gate,
// result), switched on and off together: a part's lamp, its running message
// to 40, goes out when a restart finds it switched off, and comes back when
// it is switched on again.
std::atomic<int32_t> g_parts_switch{1};
int32_t PartsSwitch(const CConfig&) { return g_parts_switch.load(); }

const PartDescriptor& SwitchedFrame(PartId id) {
  static const std::vector<PartDescriptor> frames = [] {
    std::vector<PartDescriptor> all;
    for (int i = 0; i < PART_COUNT; ++i) {
      all.push_back(GetPartDescriptor(static_cast<PartId>(i)));
      all.back().enable_key = &PartsSwitch;
    }
    return all;
  }();
  return frames[id];
}

TEST_F(DaemonDispatcher, EveryPartsLampGoesOutWhenItIsSwitchedOff) {
  g_parts_switch.store(1);
  std::vector<int> lamps;  // the parts' running messages, in answer order
  for (size_t i = 0; i < kStatusOrderCount; ++i) {
    if (kStatusOrder[i] < PART_COUNT) lamps.push_back(GetPartRow(kStatusOrder[i]).status_msg);
  }
  Start(DaemonOptions{}, [](CDaemon& d) {
    for (int i = 0; i < PART_COUNT; ++i) {
      const PartId id = static_cast<PartId>(i);
      if (GetPartRow(id).status_msg != 0)
        d.ReplacePart(id, MakePart<CDaemonPart>(SwitchedFrame(id), d.config()));
    }
  });
  const auto lit = [&] {
    client.Send(MSG_SERVICE_STATUS);
    std::vector<int> on;
    for (int id : IdsUntilKeepAlive())
      if (std::find(lamps.begin(), lamps.end(), id) != lamps.end()) on.push_back(id);
    return on;
  };
  EXPECT_EQ(lit(), lamps);

  g_parts_switch.store(0);
  client.Send(MSG_REINIT);  // every part restarts and finds itself off
  EXPECT_EQ(lit(), std::vector<int>{});

  g_parts_switch.store(1);
  client.Send(MSG_REINIT);
  EXPECT_EQ(lit(), lamps);
}

// The state messages that follow the answer to message 40, one per part
// that tells its devices' state, by the part.
struct DetailState {
  PartId part;
  int32_t state_msg;
};
constexpr DetailState kDetailStates[] = {{PART_EIBD, MSG_EIB_STATE},
                                         {PART_WR_KOSTAL, MSG_WR_KOSTAL_STATE},
                                         {PART_WR_SMA, MSG_WR_SMA_STATE},
                                         {PART_WR_FRONIUS, MSG_SERVICE_RUNNING_FRONIUS}};
constexpr uint32_t kDetailStateSize = 16;

// A part that runs on its row's frame, switched on, and tells the panels
// its devices' state with its state message: device i answers while its
// byte 2i is 1.
class DeviceStatePart : public CDaemonPart {
 public:
  DeviceStatePart(const PartDescriptor& frame, CDaemon& daemon, int32_t state_msg)
      : CDaemonPart(frame, daemon.config()), m_server(daemon.server()), m_state_msg(state_msg) {}
  void heard(int device, bool answered) {
    if (answered) {
      device_answered(device);
    } else {
      device_silent(device);
    }
    m_answers[device].store(answered);
  }
  void send_status() override {
    uint8_t bytes[kDetailStateSize] = {};
    for (int i = 0; i < 2; ++i) bytes[2 * i] = m_answers[i].load() ? 1 : 0;
    m_server.send_msg(m_state_msg, sizeof(bytes), bytes, 0);
  }

 private:
  CNetwork_Svr& m_server;
  const int32_t m_state_msg;
  std::atomic<bool> m_answers[2] = {{true}, {true}};
};

// While one device of a part does not answer, the part's lamp (its running
// message) stays off, yet its state message still tells the panels device by
// device who answers; once every device answers again, the lamp is back.
TEST_F(DaemonDispatcher, StateMessagesTellWhichDevicesAnswerWhileTheLampIsOff) {
  std::vector<PartId> parts;
  for (const DetailState& d : kDetailStates) parts.push_back(d.part);
  ASSERT_EQ(parts, std::vector<PartId>(kDetailStatusOrder, kDetailStatusOrder + kDetailStatusCount))
      << "every part with a state message is in the table";
  g_parts_switch.store(1);
  std::vector<DeviceStatePart*> doubles;
  Start(DaemonOptions{}, [&](CDaemon& d) {
    for (const DetailState& s : kDetailStates) {
      auto part = MakePart<DeviceStatePart>(SwitchedFrame(s.part), d, s.state_msg);
      doubles.push_back(part.get());
      d.ReplacePart(s.part, std::move(part));
    }
  });
  for (DeviceStatePart* p : doubles) ASSERT_TRUE(wait_until([&] { return p->runs(); }));
  // The running messages (no payload) and the state bytes (16) of one answer.
  struct Answer {
    std::vector<int> lamps;
    std::map<int, std::vector<uint8_t>> states;
  };
  const auto ask = [&] {
    client.Send(MSG_SERVICE_STATUS);
    client.Send(MSG_KEEP_ALIVE);
    Answer a;
    Message m;
    while (client.Receive(m) && m.id != MSG_KEEP_ALIVE) {
      if (m.payload.size() == kDetailStateSize) {
        a.states[m.id] = m.payload;
      } else if (m.payload.empty()) {
        a.lamps.push_back(m.id);
      }
    }
    return a;
  };
  const auto has = [](const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };

  for (size_t i = 0; i < doubles.size(); ++i) doubles[i]->heard(1, false);
  Answer a = ask();
  for (const DetailState& s : kDetailStates) {
    const char* name = GetPartDescriptor(s.part).name;
    EXPECT_FALSE(has(a.lamps, GetPartRow(s.part).status_msg)) << name << ": the lamp is off";
    ASSERT_EQ(a.states.count(s.state_msg), 1u) << name << ": the state message went out";
    EXPECT_EQ(a.states[s.state_msg][0], 1) << name << ": the first device answers";
    EXPECT_EQ(a.states[s.state_msg][2], 0) << name << ": the second does not";
  }

  for (size_t i = 0; i < doubles.size(); ++i) doubles[i]->heard(1, true);
  a = ask();
  for (const DetailState& s : kDetailStates) {
    const char* name = GetPartDescriptor(s.part).name;
    EXPECT_TRUE(has(a.lamps, GetPartRow(s.part).status_msg)) << name << ": the lamp is back";
    ASSERT_EQ(a.states.count(s.state_msg), 1u) << name;
    EXPECT_EQ(a.states[s.state_msg][2], 1) << name << ": the second device answers again";
  }

  // A part switched off sends neither.
  g_parts_switch.store(0);
  client.Send(MSG_REINIT);
  for (DeviceStatePart* p : doubles) ASSERT_TRUE(wait_until([&] { return !p->runs(); }));
  a = ask();
  for (const DetailState& s : kDetailStates) {
    EXPECT_FALSE(has(a.lamps, GetPartRow(s.part).status_msg));
    EXPECT_EQ(a.states.count(s.state_msg), 0u) << GetPartDescriptor(s.part).name;
  }
  g_parts_switch.store(1);
}

// A part the table does not hold needs one row and its class: the daemon
// creates it by the row's factory, starts it, reports it to message 40 and
// routes telegrams to it and past it by the row's channel and origin.
constexpr int kDummyChannel = 90;
constexpr int32_t kDummyRunning = 990;

class DummyPart : public RecordingPart {
 public:
  DummyPart(CConfig& config, const PartOutlets& outlets);
};

const PartRow kDummyRow = {{"CQuarzel_DUMMY", "thread_dummy_write", kDummyChannel, 1000,
                            PartFamily::CreatedOnce, NetvarGate::ThreadOnly, 10, 0, false, nullptr},
                           kDummyRunning,
                           FROM_QZL,
                           &MakePartObject<DummyPart>};

DummyPart::DummyPart(CConfig& config, const PartOutlets&)
    : RecordingPart(kDummyRow.frame, config, true) {}

// An added part that is held in the first telegram it takes.
class HeldAddedPart : public HeldPart {
 public:
  explicit HeldAddedPart(CConfig& config);
};

const PartRow kHeldRow = {{"CQuarzel_HELD", "thread_held_write", kDummyChannel + 1, 1000,
                           PartFamily::CreatedOnce, NetvarGate::ThreadOnly, 10, 0, false, nullptr},
                          0,
                          0,
                          &MakePartObject<HeldAddedPart>};

HeldAddedPart::HeldAddedPart(CConfig& config) : HeldPart(kHeldRow.frame, config) {}

TEST_F(DaemonDispatcher, AddedPartNeedsOneRow) {
  PartId id = PART_COUNT;
  Start(DaemonOptions{}, [&](CDaemon& d) { id = d.AddPart(kDummyRow); });
  auto& dummy = static_cast<DummyPart&>(daemon->part(id));
  EXPECT_EQ(dummy.started_count(), 1);
  client.Send(MSG_SERVICE_STATUS);
  EXPECT_EQ(IdsUntilKeepAlive(), (std::vector<int>{41, 43, 50, 47, 48, 49, kDummyRunning}));

  // Telegrams of other channels and of panels reach it.
  daemon->SendNetvar(Telegram(1, 1, 1), CHANNEL_LOGIC);
  EXPECT_TRUE(wait_until([&] { return dummy.Taken().size() == 1; }));
  const std::vector<uint8_t> from_panel = MakeTelegram(1, 1, 2, CMD_WRITE);
  client.Send(MSG_NETVAR, from_panel.data(), static_cast<uint32_t>(from_panel.size()));
  EXPECT_TRUE(wait_until([&] { return dummy.Taken().size() == 2; }));

  // Its own channel passes it by and gives the telegram its origin.
  daemon->SendNetvar(Telegram(1, 1, 3), kDummyChannel);
  bool seen = false;
  Message m;
  while (!seen && client.Receive(m)) {
    if (m.id != MSG_NETVAR || m.payload.size() != sizeof(_eib_telegram)) continue;
    _eib_telegram t;
    memcpy(&t, m.payload.data(), sizeof(t));
    if (t.dest[2] != 3) continue;
    seen = true;
    EXPECT_EQ(t.from, FROM_QZL);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(dummy.Taken().size() + dummy.queue_size(), 2u);
}

// A part whose thread hangs in its device drops telegrams at its bound: the
// daemon's main loop writes what the period's first line did not count once
// the period has ended, also when no later drop comes.
TEST_F(DaemonDispatcher, EveryDropOfAHungPartIsReportedWithinItsPeriod) {
  PartId id = PART_COUNT;
  Start(DaemonOptions{}, [&](CDaemon& d) { id = d.AddPart(kHeldRow); });
  CaptureLog();
  auto& held = static_cast<HeldAddedPart&>(daemon->part(id));
  held.set_drop_report_ms(300);
  held.OnNetvar(Telegram(1, 1, 0));
  ASSERT_TRUE(wait_until([&] { return held.held(); }));
  for (int i = 0; i < 1500; ++i) held.OnNetvar(Telegram(1, 1, 1));
  ASSERT_EQ(held.dropped_count(), 499u);
  const auto reported = [&] {
    uint64_t sum = 0;
    const std::string text = Log();
    const char* head = "CQuarzel_HELD - queue full, ";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      unsigned long long n = 0;
      if (sscanf(text.c_str() + at, "CQuarzel_HELD - queue full, %llu oldest telegrams dropped",
                 &n) == 1)
        sum += n;
    }
    return sum;
  };
  EXPECT_TRUE(wait_until([&] { return reported() == 499u; })) << reported();
  held.release();
}

// A burst from the bus, routed on its reader's thread, reaches every
// receiver whole and in the order sent: a part that keeps up, a part held
// in the first telegram while the rest queues behind it, the UPnP part,
// which acts on none of them (no entry is used) and so is not woken for
// them, and the panels.
TEST_F(DaemonDispatcher, BusBurstReachesEveryReceiverWholeAndInOrder) {
  constexpr int kBurst = 600;  // below every queue's bound
  PartId fast = PART_COUNT;
  PartId held = PART_COUNT;
  Start(DaemonOptions{}, [&](CDaemon& d) {
    fast = d.AddPart(kDummyRow);
    held = d.AddPart(kHeldRow);
  });
  auto& dummy = static_cast<DummyPart&>(daemon->part(fast));
  auto* slow = static_cast<HeldPart*>(&daemon->part(held));
  const auto seq = [](const _eib_telegram& t) { return t.dest[1] * 256 + t.dest[2]; };
  std::thread reader([&] {
    for (int i = 0; i < kBurst; ++i) {
      daemon->SendNetvar(Telegram(1, static_cast<uint8_t>(i / 256), static_cast<uint8_t>(i % 256)),
                         CHANNEL_EIB);
    }
  });
  std::vector<int> panel;
  Message m;
  while (static_cast<int>(panel.size()) < kBurst && client.Receive(m)) {
    if (m.id != MSG_NETVAR || m.payload.size() != sizeof(_eib_telegram)) continue;
    _eib_telegram t;
    memcpy(&t, m.payload.data(), sizeof(t));
    if (t.dest[0] == 1) panel.push_back(seq(t));
  }
  reader.join();
  ASSERT_TRUE(wait_until([&] { return static_cast<int>(dummy.Taken().size()) == kBurst; }));
  ASSERT_TRUE(wait_until([&] { return slow->held(); }));
  slow->release();
  ASSERT_TRUE(wait_until([&] { return static_cast<int>(slow->Taken().size()) == kBurst; }));
  std::vector<int> sent;
  for (int i = 0; i < kBurst; ++i) sent.push_back(i);
  std::vector<int> fast_seen, slow_seen;
  for (const _eib_telegram& t : dummy.Taken()) fast_seen.push_back(seq(t));
  for (const _eib_telegram& t : slow->Taken()) slow_seen.push_back(seq(t));
  EXPECT_EQ(panel, sent);
  EXPECT_EQ(fast_seen, sent);
  EXPECT_EQ(slow_seen, sent);
  EXPECT_TRUE(wait_until([&] { return daemon->part(PART_UPNP).taken_count() == kBurst; }));
}

TEST_F(DaemonDispatcher, DateIsCheckedAndSetThroughTheCommandLayer) {
  Start();
  // A refused date sets nothing and is answered with the time the daemon
  // keeps, as a set one is.
  for (const char* bad : {"0123153020245", "013215302024", "0123;reboot;", "02301530202"}) {
    client.Send(122, bad, static_cast<uint32_t>(strlen(bad) + 1));
  }
  EXPECT_EQ(IdsUntilKeepAlive(), (std::vector<int>{123, 123, 123, 123}));
  EXPECT_TRUE(recorder.Runs().empty());

  const char good[] = "022915302024";
  client.Send(122, good, sizeof(good));
  EXPECT_EQ(IdsUntilKeepAlive(), (std::vector<int>{123}));
  const auto runs = recorder.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"date", "022915302024"}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{"hwclock", "-w"}));
}

TEST_F(DaemonDispatcher, RebootRunsItsCommandsExceptInDemoMode) {
  DaemonOptions demo;
  demo.demo_server = true;
  Start(demo);
  client.Send(501);
  client.Send(502);
  IdsUntilKeepAlive();
  ASSERT_EQ(recorder.Runs().size(), 1u);
  EXPECT_EQ(recorder.Runs()[0], (std::vector<std::string>{"sync"}));
}

TEST_F(DaemonDispatcher, RebootSequence) {
  Start(DaemonOptions{}, [&](CDaemon&) {
    dir->WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=5\nAddr_Write=1:0:1\n");
  });
  const uint8_t lamp[3] = {1, 0, 1};
  const uint8_t sender[3] = {1, 1, 250};
  _eib_telegram tel;
  tel.init(CMD_WRITE, lamp, sender, EIS_FLOAT2, 21.5);
  daemon->SendNetvar(tel, CHANNEL_LOGIC);
  client.Send(501);
  IdsUntilKeepAlive();
  // The values the data points hold go to disk before the reboot.
  CIniFile saved(dir->cfg() + "quarzel_debit_values.ini");
  EXPECT_EQ(saved.GetDouble("Value", "Lamp", -1.0), 21.5);
  const auto runs = recorder.Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"killall", "-9", "quarzel4.x11"}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{"killall", "-9", "quarzel4.arm"}));
  EXPECT_EQ(runs[2], (std::vector<std::string>{"sync"}));
  EXPECT_EQ(runs[3], (std::vector<std::string>{"reboot"}));
}

// A panel that closes its link right after its last messages (the network
// page after a changed server address, the Online page's restart) still
// has them served: the file is stored and the restart runs.
TEST_F(DaemonDispatcher, MessagesOfAPanelThatClosedAreServed) {
  // No main loop runs: the messages wait until the panel has gone.
  ASSERT_NO_FATAL_FAILURE(StartWithoutLoop());
  const std::string content = "[Network]\nServerPort=19002\n";
  std::vector<char> put(128 + content.size(), '\0');
  std::strcpy(put.data(), "cfg/");
  std::strcpy(put.data() + 64, "quarzel_network.ini");
  std::memcpy(put.data() + 128, content.data(), content.size());
  {
    TestClient panel;
    ASSERT_TRUE(panel.Connect(daemon->server().listen_port()));
    ASSERT_EQ(panel.Logon(), 109);
    ASSERT_TRUE(panel.Send(MSG_FILE_PUT, put.data(), static_cast<uint32_t>(put.size())));
    ASSERT_TRUE(panel.Send(MSG_REBOOT));
  }
  ASSERT_TRUE(wait_until([&] { return daemon->server().connection_count() == 0; }));
  for (int i = 0; i < 3; ++i) daemon->RunTurn();
  std::ifstream file(dir->cfg() + "quarzel_network.ini");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), content);
  const auto runs = recorder.Runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back(), (std::vector<std::string>{"reboot"}));
}

// A panel storing a page every two seconds does not put another panel's
// changed file off for good: the watcher reads it at the latest
// kWatchPutOffMaxS seconds after the first store it waited for.
TEST_F(DaemonDispatcher, SteadyFileStoresPutTheWatcherOffForABoundedTime) {
  SetClock(&frozen);
  ASSERT_NO_FATAL_FAILURE(StartWithoutLoop(DaemonOptions{}, [](CDaemon& d) {
    d.config().m_herz_config.m_fuse_it = 1;
    d.ReplacePart(PART_HERZ, MakePart<RecordingPart>(PART_HERZ, d.config(), true));
  }));
  ASSERT_TRUE(client.Connect(daemon->server().listen_port()));
  ASSERT_EQ(client.Logon(), 109);
  const std::string page = "[Dialog]\nName=Page\n";
  std::vector<char> put(128 + page.size(), '\0');
  std::strcpy(put.data(), "cfg/");
  std::strcpy(put.data() + 64, "quarzel_dlg_1.ini");
  std::memcpy(put.data() + 128, page.data(), page.size());
  const int herz = daemon->part(PART_HERZ).started_count();
  dir->WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_fuse_it=1\n");  // changed
  int seconds = 0;
  for (; seconds < 3 * CDaemon::kWatchPutOffMaxS; ++seconds) {
    if (seconds % 2 == 0) {
      ASSERT_TRUE(client.Send(MSG_FILE_PUT, put.data(), static_cast<uint32_t>(put.size())));
      Message ack;
      ASSERT_TRUE(test_support::wait_until([&] {
        daemon->RunTurn();
        return client.Receive(ack, 10) && ack.id == MSG_FILE_PUT_ACK;
      }));
    }
    frozen.advance_ms(1000);
    for (int turn = 0; turn <= CDaemon::kTurnsPer100ms; ++turn) daemon->RunTurn();  // its step
    if (daemon->part(PART_HERZ).started_count() > herz) break;
  }
  EXPECT_LE(seconds, CDaemon::kWatchPutOffMaxS) << "read after " << seconds << " s";
  EXPECT_EQ(daemon->part(PART_HERZ).started_count(), herz + 1);
}

TEST_F(DaemonDispatcher, ChangedPartFileRestartsThatPartOnly) {
  // The clock stands still: no second step of the loop can count the sync
  // countdown down or run the periodic watcher between the reload and the
  // checks.
  SetClock(&frozen);
  // The loop's first turns take one second step (it has not seen a second
  // yet); a data point whose answer is one second overdue marks it.
  before_run = [&] {
    CaptureLog();
    _eib_unit marker;
    marker.set_name("FirstSecond");
    marker.Addr_Write[0] = 1;
    marker.ReadCountdown = 1;
    daemon->config().EibUnits().Replace({marker});
  };
  Start();
  ASSERT_TRUE(wait_until(
      [&] { return Log().find("response timeout: FirstSecond\n") != std::string::npos; }));
  const int herz = daemon->part(PART_HERZ).started_count();
  const int eib = daemon->part(PART_EIBD).started_count();
  dir->WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_fuse_it=1\n");  // new: changed
  client.Send(503);                                                   // reload at once
  IdsUntilKeepAlive();
  StopLoop();
  EXPECT_EQ(daemon->part(PART_HERZ).started_count(), herz + 1);
  EXPECT_EQ(daemon->part(PART_EIBD).started_count(), eib);
  EXPECT_EQ(daemon->sync_countdown(), 30);
}

// A server port saved on a panel's network page is listened on at once:
// panels connect to the new port without a restart of the daemon, the old
// port is closed, and the connection that saved it goes on.
TEST_F(DaemonDispatcher, ANewServerPortIsListenedOnWithoutARestart) {
  SetClock(&frozen);
  Start();
  const int old_port = daemon->server().listen_port();
  const int new_port = FreeTcpPort();
  ASSERT_NE(new_port, old_port);
  dir->WriteFile("cfg/quarzel_network.ini",
                 "[Network]\nServerPort=" + std::to_string(new_port) + "\n");
  client.Send(503);  // reload at once
  ASSERT_TRUE(wait_until([&] { return daemon->server().listen_port() == new_port; }));
  TestClient panel;
  ASSERT_TRUE(panel.Connect(new_port));
  EXPECT_EQ(panel.Logon(), 109);
  TestClient late;
  EXPECT_FALSE(late.Connect(old_port, 300)) << "the old port still listens";
  ASSERT_TRUE(client.Send(1000));
  Message answer;
  EXPECT_TRUE(client.ReceiveId(1000, answer)) << "the saving panel lost its link";
}

// A panel that asks for the pages' reload thousands of times in a row: every
// other panel gets one reload message for the burst, once it has paused.
TEST_F(DaemonDispatcher, ABurstOfReloadsGoesOnToThePanelsAsOne) {
  SetClock(&frozen);
  Start();
  TestClient other;
  ASSERT_TRUE(other.Connect(daemon->server().listen_port()));
  ASSERT_EQ(other.Logon(), 109);
  const auto reloads_until_keep_alive = [&other] {
    other.Send(MSG_KEEP_ALIVE);
    int reloads = 0;
    Message m;
    while (other.Receive(m) && m.id != MSG_KEEP_ALIVE) reloads += m.id == MSG_RELOAD;
    return reloads;
  };
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(client.Send(MSG_RELOAD));
  IdsUntilKeepAlive();  // every one of them was read
  EXPECT_EQ(reloads_until_keep_alive(), 0) << "the burst has not paused yet";
  frozen.advance_ms(CDaemon::kReloadQuietMs);
  Message m;
  ASSERT_TRUE(other.ReceiveId(MSG_RELOAD, m));
  EXPECT_EQ(reloads_until_keep_alive(), 0);
}

// A part's file that turns into something unreadable (here a folder) keeps
// the part running with the settings it has: the KNX bus stays off instead
// of coming on with the built-in defaults.
TEST_F(DaemonDispatcher, AnUnreadablePartFileKeepsTheSettingsInUse) {
  SetClock(&frozen);
  before_run = [&] { CaptureLog(); };
  Start(DaemonOptions{}, [&](CDaemon&) {
    dir->WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\nUartMode=0\n");
  });
  ASSERT_EQ(daemon->config().m_eibd_config.UseEibd, 0);
  const int eib = daemon->part(PART_EIBD).started_count();
  const std::string file = dir->path() + "/cfg/quarzel_eibd.ini";
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  client.Send(503);  // reload at once
  IdsUntilKeepAlive();
  StopLoop();
  EXPECT_NE(Log().find("quarzel_eibd.ini changed, reloading...\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("quarzel_eibd.ini cannot be read, the settings in use stay\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(daemon->config().m_eibd_config.UseEibd, 0);
  EXPECT_EQ(daemon->part(PART_EIBD).started_count(), eib);
}

// A data-point book stored while the daemon runs, and a restart asked by a
// panel, read every data point again: each keeps the value it holds now,
// not the one of the last hourly save.
TEST_F(DaemonDispatcher, ARestartKeepsTheValuesTheDataPointsHoldNow) {
  Start(DaemonOptions{}, [&](CDaemon&) {
    dir->WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=5\nAddr_Write=1:0:1\n");
  });
  const uint8_t lamp[3] = {1, 0, 1};
  const uint8_t sender[3] = {1, 1, 250};
  auto value_of = [&](const char* name) {
    _eib_unit unit;
    return daemon->config().EibUnits().Find(name, unit) ? unit.get_value() : -999.0;
  };
  struct Step {
    const char* what;
    double value;
    std::function<void()> restart;
  };
  const Step steps[] = {
      {"a changed data-point book", 21.5,
       [&] {
         dir->WriteFile("cfg/quarzel_eib_units.ini",
                        "[Lamp]\nEis_Typ=5\nAddr_Write=1:0:1\n[Fan]\nEis_Typ=1\n"
                        "Addr_Write=1:0:2\n");
         client.Send(503);  // reload at once
       }},
      {"a restart from a panel", 22.5, [&] { client.Send(MSG_REINIT); }},
  };
  for (const Step& step : steps) {
    _eib_telegram tel;
    tel.init(CMD_WRITE, lamp, sender, EIS_FLOAT2, step.value);
    daemon->SendNetvar(tel, CHANNEL_LOGIC);
    ASSERT_TRUE(wait_until([&] { return value_of("Lamp") == step.value; })) << step.what;
    const int inits = daemon->init_count();
    step.restart();
    IdsUntilKeepAlive();
    ASSERT_TRUE(wait_until([&] { return daemon->init_count() == inits + 1; })) << step.what;
    EXPECT_EQ(value_of("Lamp"), step.value) << step.what;
    EXPECT_NE(value_of("Fan"), -999.0) << step.what;
  }
}

// A panel that asks for restarts over and over (re-initialisation, a
// select of the configuration in use): the log grows by the lines of one
// restart and their counts, however many come, and the values file is
// written again only once a value changed.
TEST_F(DaemonDispatcher, RepeatedRestartsFromAPanelWriteFewLinesAndUnchangedValuesNoFile) {
  before_run = [&] { CaptureLog(); };
  Start(DaemonOptions{}, [&](CDaemon&) {
    dir->WriteFile("cfg/quarzel_eib_units.ini", "[Lamp]\nEis_Typ=5\nAddr_Write=1:0:1\n");
  });
  const std::string values = dir->cfg() + "quarzel_debit_values.ini";
  // Written anew, the file is another one (written beside and renamed).
  const auto identity = [&] {
    struct stat st {};
    if (stat(values.c_str(), &st) != 0) return std::string("missing");
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  };
  const auto lines = [&] {
    const std::string text = Log();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  // Messages are handled in order: the version's answer comes after the
  // restarts before it.
  const auto handled = [&](int timeout_ms = kWaitMs) {
    client.Send(MSG_VERSION_GET);
    Message m;
    return client.ReceiveId(MSG_VERSION, m, timeout_ms);
  };
  // One period for the whole flood, however slow the machine.
  daemon->restart_lines().set_period_ms(3600 * 1000);
  const int before_first = lines();
  client.Send(MSG_REINIT);
  ASSERT_TRUE(handled());
  const int one_restart = lines() - before_first;
  ASSERT_GT(one_restart, 0);
  const std::string written = identity();
  ASSERT_NE(written, "missing");

  constexpr int kRestarts = 200;
  constexpr int kSelects = 50;
  const char in_use[] = "cfg/";
  const int before_flood = lines();
  const int inits = daemon->init_count();
  for (int i = 0; i < kRestarts; ++i) ASSERT_TRUE(client.Send(MSG_REINIT));
  for (int i = 0; i < kSelects; ++i)
    ASSERT_TRUE(client.Send(MSG_CONFIG_SELECT, in_use, sizeof(in_use)));
  // 250 whole restarts: minutes under a sanitizer on a busy machine.
  ASSERT_TRUE(handled(300000));
  EXPECT_EQ(daemon->init_count(), inits + kRestarts + kSelects) << "every restart ran";
  // The select's own lines come once too; without the limit every restart
  // writes its lines again.
  EXPECT_LE(lines() - before_flood, one_restart + 10) << Log().substr(0, 4000);
  EXPECT_EQ(identity(), written) << "nothing changed, nothing written";

  // A changed value is saved by the next restart.
  const uint8_t lamp[3] = {1, 0, 1};
  const uint8_t sender[3] = {1, 1, 250};
  _eib_telegram tel;
  tel.init(CMD_WRITE, lamp, sender, EIS_FLOAT2, 23.5);
  daemon->SendNetvar(tel, CHANNEL_LOGIC);
  ASSERT_TRUE(wait_until([&] {
    _eib_unit unit;
    return daemon->config().EibUnits().Find("Lamp", unit) && unit.get_value() == 23.5;
  }));
  client.Send(MSG_REINIT);
  ASSERT_TRUE(handled());
  EXPECT_NE(identity(), written);
  EXPECT_EQ(CIniFile(values).GetDouble("Value", "Lamp", -1.0), 23.5);

  // What was left out is counted once the period ends.
  daemon->restart_lines().set_period_ms(1);
  EXPECT_TRUE(wait_until([&] {
    return Log().find("saving debid values... ... and ") != std::string::npos;
  })) << Log();
}

// A thread that does not leave its settings turn does not stop the main
// loop: a file's reload and a whole restart are put off, logged once however
// often they are tried again, and run once the thread has left.
TEST_F(DaemonDispatcher, ReloadsArePutOffWhileAReaderStaysInside) {
  before_run = [&] { CaptureLog(); };
  Start();
  std::atomic<bool> inside{false};
  std::atomic<bool> leave{false};
  std::thread reader;
  const auto enter = [&] {
    inside.store(false);
    leave.store(false);
    reader = std::thread([&] {
      // A turn is refused while a reload (of a restart just asked for) runs.
      while (!leave.load()) {
        CSettingsTurn turn;
        inside.store(turn ? true : false);
        while (inside.load() && !leave.load()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    return wait_until([&] { return inside.load(); });
  };
  const auto count = [&](const std::string& line) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  Message m;

  const int herz = daemon->part(PART_HERZ).started_count();
  ASSERT_TRUE(enter());
  dir->WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_fuse_it=1\n");
  bool answered = true;
  for (int look = 0; look < 3; ++look) {
    client.Send(503);  // reload at once
    client.Send(1000);
    answered = answered && client.ReceiveId(1000, m, 5000);
  }
  EXPECT_EQ(daemon->part(PART_HERZ).started_count(), herz);
  leave.store(true);
  reader.join();
  ASSERT_TRUE(answered) << "the main loop waited for the reader";
  const std::string put_off =
      "quarzel_herz.ini changed, reload put off: a thread still reads the settings\n";
  EXPECT_EQ(count(put_off), 1) << Log();
  client.Send(503);
  EXPECT_TRUE(wait_until([&] { return daemon->part(PART_HERZ).started_count() > herz; }))
      << "the reload ran at a later look";
  EXPECT_EQ(count("quarzel_herz.ini changed, reloading...\n"), 1) << Log();

  // A whole restart (500) likewise, also when asked for again.
  ASSERT_TRUE(enter());
  const int inits = daemon->init_count();
  bool answered_500 = true;
  for (int ask = 0; ask < 3; ++ask) {
    client.Send(500);
    client.Send(1000);
    answered_500 = answered_500 && client.ReceiveId(1000, m, 5000);
  }
  const std::string init_put_off =
      "InitAll: a thread still reads the settings, tried again in a second\n";
  EXPECT_EQ(daemon->init_count(), inits);
  leave.store(true);
  reader.join();
  ASSERT_TRUE(answered_500) << "the main loop waited for the reader";
  EXPECT_TRUE(wait_until([&] { return daemon->init_count() == inits + 1; }))
      << "the restart ran at a later second";
  EXPECT_EQ(count(init_put_off), 1) << Log();

  // The M-Bus page's reload message rewrites no settings while the reader
  // is inside: put off like the watcher's reloads, taken at a later look.
  ASSERT_TRUE(enter());
  const int mbus = daemon->part(PART_MBUSD).started_count();
  dir->WriteFile("cfg/quarzel_mbus.ini", "[Global]\nm_fuse_it=1\n");
  bool answered_mbus = true;
  for (int ask = 0; ask < 2; ++ask) {
    client.Send(MSG_MBUS_RELOAD);
    client.Send(1000);
    answered_mbus = answered_mbus && client.ReceiveId(1000, m, 5000);
  }
  EXPECT_EQ(daemon->part(PART_MBUSD).started_count(), mbus);
  leave.store(true);
  reader.join();
  ASSERT_TRUE(answered_mbus) << "the main loop waited for the reader";
  EXPECT_EQ(count("quarzel_mbus.ini changed, reload put off: a thread still reads the settings\n"),
            1)
      << Log();
  client.Send(503);
  EXPECT_TRUE(wait_until([&] { return daemon->part(PART_MBUSD).started_count() > mbus; }))
      << "the reload ran at a later look";
}

TEST_F(DaemonDispatcher, HookMessagesLeaveNoUnknownLine) {
  Start();
  CaptureLog();
  for (int id : {MSG_AW_SIM_CLEAR, MSG_LOG_FILE_REQUEST, MSG_LOG_CLEAR, MSG_LOG_TRANSVER,
                 MSG_LOG_TRANSVER_CANCEL, MSG_LOG_TRANSVER_BLOCKS}) {
    client.Send(id);
  }
  IdsUntilKeepAlive();
  EXPECT_EQ(Log().find("unknown msg.typ"), std::string::npos) << Log();
  client.Send(MSG_LOG_FILE_READY);  // sent by the daemon, not served
  IdsUntilKeepAlive();
  EXPECT_NE(Log().find("unknown msg.typ: 31\n"), std::string::npos);
}

TEST_F(DaemonDispatcher, TimerChannelOutOfRangeChangesNothing) {
  Start();
  auto payload = [](int32_t program, int32_t channel) {
    std::vector<uint8_t> p(32, 0);
    const int32_t v[8] = {program, channel, 7, 30, 22, 0, 0x7f, 1};
    for (int i = 0; i < 8; ++i) _msg_header::put32(p.data() + 4 * i, static_cast<uint32_t>(v[i]));
    return p;
  };
  const std::string timers = dir->cfg() + "quarzel_timers.ini";
  std::vector<uint8_t> short_payload = payload(3, 2);
  short_payload.resize(28);
  struct Case {
    std::vector<uint8_t> payload;
    bool applied;
  } cases[] = {{payload(32, 0), false},
               {payload(0, 8), false},
               {payload(-1, 0), false},
               {short_payload, false},
               {payload(3, 2), true}};
  for (const Case& c : cases) {
    client.Send(MSG_TIMER_CHANNEL_SET, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
    const std::vector<int> ids = IdsUntilKeepAlive();
    EXPECT_EQ(ids, c.applied ? std::vector<int>{MSG_FILE} : std::vector<int>{});
    EXPECT_EQ(access(timers.c_str(), F_OK) == 0, c.applied);
  }
}

// Times outside 00:00-23:59 (an off time may be 24:00) and channel switches
// other than 0 and 1 are refused with a log line: no file changes, none is
// sent.
TEST_F(DaemonDispatcher, TimerChannelRefusesTimesAndSwitchesOutOfRange) {
  Start();
  CaptureLog();
  const std::string timers = dir->cfg() + "quarzel_timers.ini";
  auto send = [this](std::array<int32_t, 8> v) {
    std::vector<uint8_t> p(32, 0);
    for (int i = 0; i < 8; ++i) _msg_header::put32(p.data() + 4 * i, static_cast<uint32_t>(v[i]));
    client.Send(MSG_TIMER_CHANNEL_SET, p.data(), static_cast<uint32_t>(p.size()));
    return IdsUntilKeepAlive();
  };
  const std::array<int32_t, 8> refused[] = {
      {3, 2, 99, 75, -1, -5, 0x7f, 7}, {3, 2, 24, 0, 22, 0, 0x7f, 1},
      {3, 2, 7, 60, 22, 0, 0x7f, 1},   {3, 2, -1, 0, 22, 0, 0x7f, 1},
      {3, 2, 7, 30, 24, 1, 0x7f, 1},   {3, 2, 7, 30, 25, 0, 0x7f, 1},
      {3, 2, 7, 30, 22, -5, 0x7f, 1},  {3, 2, 7, 30, 22, 0, 0x7f, 2},
      {3, 2, 7, 30, 22, 0, 0x7f, -1}};
  for (const auto& v : refused) {
    EXPECT_EQ(send(v), std::vector<int>{}) << v[2] << ":" << v[3] << " " << v[4] << ":" << v[5];
    EXPECT_NE(access(timers.c_str(), F_OK), 0);
  }
  EXPECT_NE(Log().find("CNetwork_Svr::Msg - time program 3 channel 2: on 99:75, off -1:-5, "
                       "enable 7 refused"),
            std::string::npos)
      << Log();

  // The edges are stored: 00:00 to 24:00 (end of the day), 23:59 to 00:00.
  for (const auto& v : {std::array<int32_t, 8>{3, 2, 0, 0, 24, 0, 0x7f, 1},
                        std::array<int32_t, 8>{3, 1, 23, 59, 0, 0, 0x3e, 0}}) {
    EXPECT_EQ(send(v), std::vector<int>{MSG_FILE});
  }
  std::ifstream in(timers);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Time_On_2=00:00:00\nTime_Off_2=24:00:00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Time_On_1=23:59:00\nTime_Off_1=00:00:00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("On_Off_Enable_2=1\n"), std::string::npos);
}

// A channel set from a panel right after another panel stored the whole
// time-program file keeps what that file holds; the change the daemon wrote
// itself is not read (and its states sent) a second time by the watcher.
TEST_F(DaemonDispatcher, TimerChannelKeepsAFileJustStoredAndIsReadOnce) {
  SetClock(&frozen);  // no periodic watcher between the store and the message
  before_run = [&] { CaptureLog(); };
  Start(DaemonOptions{},
        [&](CDaemon&) { dir->WriteFile("cfg/quarzel_timers.ini", "[Timer_1]\nCaption=Alt\n"); });
  const std::string timers = dir->cfg() + "quarzel_timers.ini";
  dir->WriteFile("cfg/quarzel_timers.ini", "[Timer_1]\nCaption=Neu gespeichert\n");
  std::vector<uint8_t> p(32, 0);
  const int32_t v[8] = {3, 2, 7, 30, 22, 0, 0x7f, 1};
  for (int i = 0; i < 8; ++i) _msg_header::put32(p.data() + 4 * i, static_cast<uint32_t>(v[i]));
  client.Send(MSG_TIMER_CHANNEL_SET, p.data(), static_cast<uint32_t>(p.size()));
  EXPECT_EQ(IdsUntilKeepAlive(), std::vector<int>{MSG_FILE});
  CIniFile stored(timers);
  EXPECT_EQ(stored.GetString("Timer_1", "Caption", ""), "Neu gespeichert");
  EXPECT_EQ(stored.GetString("Timer_3", "Time_On_2", ""), "07:30:00");
  client.Send(503);  // the watcher at once
  IdsUntilKeepAlive();
  EXPECT_EQ(Log().find("quarzel_timers.ini changed, reloading..."), std::string::npos) << Log();
}

// A part that reports a value while it starts (its device answered at
// once): the report reaches the panels once the daemon runs again, as the
// part believes it went out.
TEST_F(DaemonDispatcher, AValueAPartSendsWhileTheDaemonRestartsReachesThePanels) {
  class ReportingPart : public RecordingPart {
   public:
    using RecordingPart::RecordingPart;

   protected:
    bool prepare_start() override {
      ::SendNetvar(Telegram(7, 1, 9), GetPartDescriptor(PART_HERZ).channel);
      return true;
    }
  };
  Start(DaemonOptions{}, [this](CDaemon& d) {
    dir->WriteFile("cfg/quarzel_herz.ini", "[Global]\nm_fuse_it=1\n");
    d.ReplacePart(PART_HERZ, MakePart<ReportingPart>(PART_HERZ, d.config(), true));
  });
  const int inits = daemon->init_count();
  client.Send(MSG_REINIT);
  Message m;
  ASSERT_TRUE(client.ReceiveId(MSG_NETVAR, m, 5000));
  EXPECT_GT(daemon->init_count(), inits);
  ASSERT_EQ(m.payload.size(), sizeof(_eib_telegram));
  _eib_telegram got;
  memcpy(&got, m.payload.data(), sizeof(got));
  EXPECT_EQ(got.dest[0], 7);
  EXPECT_EQ(got.dest[1], 1);
  EXPECT_EQ(got.dest[2], 9);
  EXPECT_EQ(got.data[0], 1);
}

TEST_F(DaemonDispatcher, ConfigSelectEndsTheCommandLineDirectory) {
  DaemonOptions options;
  options.path_config = "cfg2/";
  Start(options);
  ASSERT_EQ(mkdir((dir->path() + "/cfg2").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir->path() + "/config_default").c_str(), 0755), 0);
  std::ofstream(dir->path() + "/config_default/quarzel_eibd.ini") << "[EIBAddr]\n";
  client.Send(MSG_CONFIG_NAME_GET);
  EXPECT_EQ(NextText(MSG_CONFIG_NAME), "cfg2/");

  const char chosen[] = "config_default/";
  client.Send(MSG_CONFIG_SELECT, chosen, sizeof(chosen));
  Message m;
  ASSERT_TRUE(client.Receive(m));
  EXPECT_EQ(m.id, MSG_CONFIG_SELECT_OK);
  EXPECT_EQ(NextText(MSG_CONFIG_NAME), "config_default/");
  // The choice holds for the rest of the run, through a re-initialisation too.
  client.Send(MSG_REINIT);
  client.Send(MSG_CONFIG_NAME_GET);
  EXPECT_EQ(NextText(MSG_CONFIG_NAME), "config_default/");
}

// --- a daemon under attack from the link ---------------------------------

TEST_F(DaemonDispatcher, WithoutPasswordOnlyThisMachineLogsOn) {
  Start(DaemonOptions{}, [this](CDaemon&) { CaptureLog(); });
  EXPECT_NE(Log().find("PasswordServer is empty: panels may log on from this machine (127.0.0.1) "
                       "only"),
            std::string::npos);
  // The fixture's client on 127.0.0.1 got 109; another loopback address
  // stands for any other host.
  TestClient other;
  ASSERT_TRUE(other.Connect(daemon->server().listen_port(), kWaitMs, "127.0.0.2"));
  // The refusal tells the panel why: no password it sends would be taken.
  char password[64] = "irgendwas";
  ASSERT_TRUE(other.Send(MSG_PASSWORD, password, sizeof(password)));
  Message refusal;
  ASSERT_TRUE(other.ReceiveId(MSG_PASSWORD_REQUIRED, refusal));
  ASSERT_EQ(refusal.payload.size(), PASSWORD_REASON_SIZE);
  EXPECT_EQ(static_cast<int32_t>(_msg_header::get32(refusal.payload.data())),
            PASSWORD_REASON_LOCAL_ONLY);
  EXPECT_NE(Log().find("from 127.0.0.2 refused: no PasswordServer set"), std::string::npos);
  // Further refusals of that address in the same period leave no line.
  for (int i = 1; i < CNetwork_Svr_Guard::kFreeLogonFailures; ++i) EXPECT_EQ(other.Logon(), 110);
  const std::string log = Log();
  size_t lines = 0;
  for (size_t at = log.find("refused: no PasswordServer set"); at != std::string::npos;
       at = log.find("refused: no PasswordServer set", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  // Not logged on: served nothing but the keep-alive.
  other.Send(MSG_SERVICE_STATUS);
  other.Send(MSG_KEEP_ALIVE);
  Message m;
  ASSERT_TRUE(other.Receive(m));
  EXPECT_EQ(m.id, MSG_KEEP_ALIVE);
}

namespace {

// A raw connection that never logs on and sends what it is given, as fast
// as the socket takes it, until stopped or closed by the daemon.
class Flooder {
 public:
  Flooder(int port, int32_t id) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    m_thread = std::thread([this, id] {
      uint8_t header[MSG_HEADER_SIZE];
      _msg_header(id, 0).to_bytes(header);
      while (!m_stop.load() &&
             ::send(m_fd, header, sizeof(header), MSG_NOSIGNAL) == sizeof(header)) {
        ++m_sent;
      }
      m_closed.store(!m_stop.load());
    });
  }
  ~Flooder() {
    m_stop.store(true);
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    close(m_fd);
  }
  bool connected() const { return m_connected; }
  bool closed_by_daemon() const { return m_closed.load(); }

 private:
  int m_fd = -1;
  bool m_connected = false;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};
  std::atomic<long> m_sent{0};
  std::thread m_thread;
};

}  // namespace

TEST_F(DaemonDispatcher, NeverLoggedOnFloodersCannotHurtALoggedOnPanel) {
  Start(DaemonOptions{}, [this](CDaemon&) { CaptureLog(); });
  const int port = daemon->server().listen_port();
  Flooder refused(port, MSG_SERVICE_STATUS);  // refused where it arrives
  Flooder alive(port, MSG_KEEP_ALIVE);        // allowed, but only its own queue fills
  ASSERT_TRUE(refused.connected() && alive.connected());
  for (int i = 0; i < 200; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send(MSG_KEEP_ALIVE));
    Message m;
    ASSERT_TRUE(client.ReceiveId(MSG_KEEP_ALIVE, m)) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1)) << i;
  }
  EXPECT_TRUE(wait_until([&] { return refused.closed_by_daemon(); }));
  const std::string log = Log();
  size_t refusals = 0;
  for (size_t at = log.find("not logged on"); at != std::string::npos;
       at = log.find("not logged on", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u) << "once per address and period";
  EXPECT_NE(log.find("messages refused before logon"), std::string::npos);
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 200) << "the floods are not logged";
}

TEST_F(DaemonDispatcher, IdleConnectionsAreLimitedAndClosedWithoutLogon) {
  const int kIdle = 2000;
  test_support::DescriptorLimit limit;
  ASSERT_TRUE(limit.Raise(2 * kIdle + 256));  // both ends live in this process
  Start(DaemonOptions{}, [this](CDaemon&) { CaptureLog(); });
  CNetwork_Svr& server = daemon->server();
  server.set_logon_timeout_ms(1000);
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<TestClient>());
    ASSERT_TRUE(idle.back()->Connect(server.listen_port()));
  }
  EXPECT_TRUE(
      wait_until([&] { return Log().find("refused: too many connections") != std::string::npos; }));
  EXPECT_LE(server.connection_count(), static_cast<size_t>(CNetwork_Svr::kDefaultMaxConnections));
  // The logged-on panel is still served, and the idle ones go after the
  // logon time.
  EXPECT_EQ(IdsUntilKeepAlive(), std::vector<int>{});
  EXPECT_TRUE(wait_until([&] { return server.connection_count() == 1; }));
  // Their closing is logged at most once for the address and period (the
  // period's line may already have gone to another closing of it).
  const std::string log = Log();
  size_t no_logon = 0;
  for (size_t at = log.find("no logon within 1000 ms"); at != std::string::npos;
       at = log.find("no logon within 1000 ms", at + 1))
    ++no_logon;
  EXPECT_LE(no_logon, 1u);
  EXPECT_EQ(IdsUntilKeepAlive(), std::vector<int>{});
}

// Idle connections from one address leave room for a panel from another,
// which logs on at once.
TEST_F(DaemonDispatcher, IdleConnectionsFromOneAddressLeaveRoomForAPanel) {
  const int kIdle = 1500;
  test_support::DescriptorLimit limit;
  ASSERT_TRUE(limit.Raise(2 * kIdle + 256));
  Start(DaemonOptions{}, [this](CDaemon&) { CaptureLog(); });
  const int port = daemon->server().listen_port();
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<TestClient>());
    ASSERT_TRUE(idle.back()->Connect(port, kWaitMs, "127.0.0.2"));
  }
  EXPECT_TRUE(wait_until([&] {
    return Log().find("from 127.0.0.2 refused: too many connections not logged on") !=
           std::string::npos;
  }));
  const auto start = std::chrono::steady_clock::now();
  TestClient panel;
  ASSERT_TRUE(panel.Connect(port));
  EXPECT_EQ(panel.Logon(), 109);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(IdsUntilKeepAlive(), std::vector<int>{});
}

// --- small pieces ---------------------------------------------------------

// --- messages handled where they arrive ----------------------------------

// The main loop over a clock whose sleep ends only by a turn the test
// allows: whatever arrives meanwhile does not wake it.
class DaemonArrival : public DaemonDispatcher {
 protected:
  class HeldLoopClock : public FrozenClock {
   public:
    bool wait_readable_ms(int, int64_t) override {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_waiting = true;
      m_changed.wait(lock, [this] { return m_allowed > 0 || m_free; });
      if (m_allowed > 0) --m_allowed;
      m_waiting = false;
      ++m_ended;
      return false;
    }
    void AllowTurn() {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_allowed;
      m_changed.notify_all();
    }
    void Free() {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_free = true;
      m_changed.notify_all();
    }
    bool Waiting() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_waiting;
    }
    // Sleeps of the main loop that have ended.
    int Ended() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_ended;
    }

   private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_allowed = 0;
    bool m_free = false;
    bool m_waiting = false;
    int m_ended = 0;
  };

  void StartHeld() {
    SetClock(&held);
    Start(DaemonOptions{}, [this](CDaemon&) { CaptureLog(); });
    ASSERT_TRUE(wait_until([&] { return held.Waiting(); }));
  }
  void TearDown() override {
    held.Free();
    DaemonDispatcher::TearDown();
  }
  RecordingPart& Bus() { return static_cast<RecordingPart&>(daemon->part(PART_EIBD)); }
  static bool Send(TestClient& to, uint8_t main, uint8_t middle, uint8_t sub) {
    const std::vector<uint8_t> t = MakeTelegram(main, middle, sub, CMD_WRITE);
    return to.Send(MSG_NETVAR, t.data(), static_cast<uint32_t>(t.size()));
  }

  HeldLoopClock held;
};

TEST_F(DaemonArrival, TelegramReachesTheBusPartWhileTheMainLoopSleeps) {
  StartHeld();
  const int ended = held.Ended();
  ASSERT_TRUE(Send(client, 1, 2, 3));
  ASSERT_TRUE(wait_until([&] { return Bus().Taken().size() == 1; }));
  EXPECT_EQ(Bus().Taken()[0].dest[2], 3);
  client.Send(MSG_KEEP_ALIVE);
  Message m;
  EXPECT_TRUE(client.ReceiveId(MSG_KEEP_ALIVE, m));

  // Not logged on: refused where it arrives, never routed.
  TestClient stranger;
  ASSERT_TRUE(stranger.Connect(daemon->server().listen_port()));
  ASSERT_TRUE(Send(stranger, 1, 2, 4));
  ASSERT_TRUE(wait_until([&] { return Log().find("refused, connection") != std::string::npos; }));
  ASSERT_EQ(stranger.Logon(), 109);
  ASSERT_TRUE(Send(stranger, 1, 2, 5));
  ASSERT_TRUE(wait_until([&] { return Bus().Taken().size() == 2; }));
  EXPECT_EQ(Bus().Taken()[1].dest[2], 5);
  EXPECT_EQ(held.Ended(), ended) << "the main loop never woke";
}

TEST_F(DaemonArrival, NothingOvertakesAMessageThatWaitsForTheMainLoop) {
  StartHeld();
  TestClient second;
  ASSERT_TRUE(second.Connect(daemon->server().listen_port()));
  ASSERT_EQ(second.Logon(), 109);
  // The page count is the main loop's to answer; the writes after it, of
  // this panel and of another, wait behind it.
  ASSERT_TRUE(client.Send(MSG_PAGE_COUNT));
  ASSERT_TRUE(wait_until([&] { return daemon->incoming_count() == 1; }));
  ASSERT_TRUE(Send(client, 20, 1, 1));
  ASSERT_TRUE(Send(second, 1, 1, 2));
  ASSERT_TRUE(wait_until([&] { return daemon->incoming_count() == 3; }));
  EXPECT_TRUE(Bus().Taken().empty());

  const int ended = held.Ended();
  held.AllowTurn();
  // The panel gets the answer before the echo of its own later telegram.
  std::vector<int> ids;
  Message m;
  while (ids.size() < 2 && client.Receive(m))
    if (m.id == MSG_PAGE_COUNT || m.id == MSG_NETVAR) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<int>{MSG_PAGE_COUNT, MSG_NETVAR}));
  ASSERT_TRUE(wait_until([&] { return Bus().Taken().size() == 2; }));

  // Asleep again with nothing waiting: the next telegram goes on at once.
  ASSERT_TRUE(wait_until([&] { return held.Ended() == ended + 1 && held.Waiting(); }));
  ASSERT_TRUE(Send(second, 1, 1, 3));
  ASSERT_TRUE(wait_until([&] { return Bus().Taken().size() == 3; }));
  EXPECT_EQ(Bus().Taken()[2].dest[2], 3);
  EXPECT_EQ(held.Ended(), ended + 1);
}

TEST(DaemonPassword, AcceptedCases) {
  auto pw = [](const char* text) {
    std::string p(64, '\0');
    memcpy(&p[0], text, strlen(text));
    return p;
  };
  const char* master = kDefaultPasswordServerMaster;
  struct Case {
    const char* configured;
    std::string payload;
    bool ok;
  } cases[] = {
      {"", pw("anything"), true},
      {"secret", pw("secret"), true},
      {"secret", pw("secre"), false},
      {"secret", pw("secret2"), false},
      {"40713952", pw("whatever"), true},
      {"secret", pw("40713952"), false},
      {"secret", std::string(64, 'x'), false},
  };
  for (const Case& c : cases) {
    char configured[64] = {};
    strcpy(configured, c.configured);
    EXPECT_EQ(PasswordAccepted(configured, 64, master, strlen(master) + 1, c.payload.data(), 64),
              c.ok)
        << c.configured;
  }
  EXPECT_FALSE(PasswordAccepted("", 1, master, 9, pw("x").data(), 63)) << "63 bytes";
}

TEST(DaemonDate, ArgumentForm) {
  EXPECT_TRUE(IsValidDateArgument("022915302024", 13));
  EXPECT_TRUE(IsValidDateArgument("123123591970", 12));
  for (const char* bad : {"022915302023", "133115302024", "012324002024", "012323602024",
                          "01231530196", "0123153020245", "0123 5302024", "-12315302024", ""}) {
    EXPECT_FALSE(IsValidDateArgument(bad, strlen(bad) + 1)) << bad;
  }
  EXPECT_FALSE(IsValidDateArgument("022915302024", 11)) << "read within its bound";
}

// The folder the host files the daemon writes are placed below: "/" is the
// host itself; a relative name is taken from the working directory; a
// folder that is not there is logged and still taken, so that the host's
// own files are not written in its place.
TEST(DaemonCommandLine, SystemRoot) {
  const std::string here = GetCurrentDir();
  const struct {
    std::string given;
    std::string taken;
  } roots[] = {
      {"/", ""},
      {"//", ""},
      {"target", here + "target"},
      {here + "target/", here + "target"},
      {"/no/such/dir", "/no/such/dir"},
  };
  std::filesystem::create_directories("target");
  for (const auto& r : roots) {
    test_support::LogCapture log;
    const char* a[] = {"quarzel_daemon", "--system-root", r.given.c_str(), "-d"};
    const DaemonOptions o = ParseCommandLine(4, a);
    EXPECT_EQ(o.system_root, r.taken) << r.given;
    EXPECT_TRUE(o.debug);
    const bool missing = r.given == "/no/such/dir";
    EXPECT_EQ(log.count_line("--system-root /no/such/dir: no such folder\n"), missing ? 1 : 0);
  }
  const char* none[] = {"quarzel_daemon", "--system-root"};
  EXPECT_EQ(ParseCommandLine(2, none).system_root, "");
  const char* empty[] = {"quarzel_daemon", "--system-root", ""};
  EXPECT_EQ(ParseCommandLine(3, empty).system_root, "");
}

TEST(DaemonCommandLine, Options) {
  // The configuration is found as the working directory followed by the
  // name: an absolute name of its tree is taken relative, one outside it
  // is refused (it would read every file from a folder that is not there).
  std::filesystem::create_directories("cfg/sub");
  TempWorkDir outside(0);
  const std::string here = GetCurrentDir();
  const struct {
    std::string given;
    const char* taken;
  } dirs[] = {
      {"cfg", "cfg/"},
      {"cfg/", "cfg/"},
      {here + "cfg", "cfg/"},
      {here + "cfg/sub/", "cfg/sub/"},
      {here + "cfg/sub/../", "cfg/"},
      {here, "./"},
      {outside.cfg(), ""},
      {"/no/such/dir", ""},
  };
  for (const auto& d : dirs) {
    const char* a[] = {"quarzel_daemon", "-d",           "-demosvr", "-startdelay", "250",
                       "--config",       d.given.c_str()};
    const DaemonOptions o = ParseCommandLine(7, a);
    EXPECT_EQ(o.path_config, d.taken) << d.given;
    EXPECT_TRUE(o.debug);
    EXPECT_TRUE(o.demo_server);
    EXPECT_EQ(o.start_delay_ms, 250);
  }
  const char* b[] = {"quarzel_daemon", "--config", "cfg", "-startdelay"};
  const DaemonOptions o = ParseCommandLine(4, b);
  EXPECT_EQ(o.path_config, "cfg/");
  EXPECT_EQ(o.start_delay_ms, 0);
}

}  // namespace
