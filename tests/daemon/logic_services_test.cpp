// The logic services part: time programs, time and date telegrams, the
// telegram queue and the loading of the logic, on a manual clock with the
// router captured.
#include "logic_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "config.h"
#include "daemon_flags.h"
#include "log.h"
#include "msg_header.h"
#include "test_support/log_capture.h"
#include "test_support/time_zone.h"
#include "test_support/wait.h"

namespace {

using test_support::LogCapture;

std::string Log() { return LogCapture::text(); }
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

_eib_unit Unit(const char* name, uint8_t sub, uint8_t eis, double value = 0, uint8_t valid = 1) {
  _eib_unit u;
  u.set_name(name);
  u.Addr_Write[0] = 1;
  u.Addr_Write[1] = 1;
  u.Addr_Write[2] = sub;
  u.Eis_Typ = eis;
  u.set_value(value);
  u.Valid = valid;
  return u;
}

constexpr uint8_t LICHT = 9, HEIZUNG = 10, PUMPE = 11, SPERRE = 20, SCHALTER = 1;
constexpr uint8_t TIME_SUB = 100, DATE_SUB = 101;

// One channel of a time program as its quarzel_timers.ini keys.
struct Channel {
  const char* on = "00:00:00";
  const char* off = "23:59:59";
  const char* unit = "Licht";
  double value_on = 1;
  double value_off = 0;
  int use_off = 1;
  int update_on_restart = 1;
  int send_zykl = 0;
  int send_zykl_off = 0;
  const char* lock = "";
};

std::string ChannelText(int j, const Channel& c) {
  std::string s;
  auto key = [&](const char* name, const std::string& value) {
    s += std::string(name) + "_" + std::to_string(j) + "=" + value + "\n";
  };
  key("Time_On", c.on);
  key("Time_Off", c.off);
  key("Eib_Unit", c.unit);
  key("Eib_Unit_Sperre", c.lock);
  key("Caption_On_Off", "Kanal" + std::to_string(j));
  key("Eib_Value", std::to_string(static_cast<int>(c.value_on)));
  key("Eib_Value_Off", std::to_string(static_cast<int>(c.value_off)));
  key("Use_Off_Value", std::to_string(c.use_off));
  key("Update_On_Restart", std::to_string(c.update_on_restart));
  key("On_Off_Enable", "1");
  key("Send_Zykl", std::to_string(c.send_zykl));
  key("Send_Zykl_Off", std::to_string(c.send_zykl_off));
  key("WeekDays", "127");
  return s;
}

std::string ProgramText(int n, const std::vector<Channel>& channels, int use_it = 1) {
  std::string s =
      "[Timer_" + std::to_string(n) + "]\nUseIt=" + std::to_string(use_it) + "\nCaption=Flur\n";
  for (size_t j = 0; j < channels.size(); ++j) s += ChannelText(static_cast<int>(j), channels[j]);
  return s;
}

struct Routed {
  _eib_telegram tel;
  int channel;
};

class LogicServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    char tmpl[] = "/tmp/quarzel_logic_services_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    CopyText(config_.BaseDir, sizeof(config_.BaseDir), (dir_ + "/").c_str());
    config_.SetPathConfig("");
    config_.EibUnits().Replace({Unit("Schalter", SCHALTER, 1), Unit("Licht", LICHT, 1),
                                Unit("Heizung", HEIZUNG, 9), Unit("Pumpe", PUMPE, 1),
                                Unit("Sperre", SPERRE, 1, 1)});
    eibd_.Addr_Sender[0] = 1;
    eibd_.Addr_Sender[1] = 1;
    eibd_.Addr_Sender[2] = 250;
    const uint8_t time_addr[3] = {1, 1, TIME_SUB};
    const uint8_t date_addr[3] = {1, 1, DATE_SUB};
    memcpy(eibd_.TimeserverAddress.Addr_Write, time_addr, 3);
    memcpy(eibd_.DateserverAddress.Addr_Write, date_addr, 3);
    eibd_.TimeserverAddress.Eis_Typ = EIS_TIME;
    eibd_.DateserverAddress.Eis_Typ = EIS_DATE;
    clock_.set_weekday_time(1, 7, 59, 40);  // Monday, 2024-01-01
    SetClock(&clock_);
    log_ = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    logic_.reset();
    log_.reset();
    SetClock(nullptr);
    g_reinit.store(false);
    std::filesystem::remove_all(dir_);
  }

  void Make(bool run_thread = false) {
    logic_ = std::make_unique<CQuarzel_LOGIC>(config_, run_thread);
    logic_->SetRouter([this](const _eib_telegram& tel, int channel) {
      std::lock_guard<std::mutex> lock(routed_mutex_);
      routed_.push_back({tel, channel});
    });
  }
  void WriteFile(const char* name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  void WriteTimers(const std::string& text) {
    WriteFile(TIMERS_FILE_NAME, text);
    ASSERT_EQ(config_.ReadTimersFile(), 1);
  }
  // The OR gate: Schalter -> Licht.
  void WriteOrLogic(int blocks = 1) {
    std::string text;
    for (int n = 0; n < blocks; ++n) {
      text += "[Control_" + std::to_string(n) +
              "]\nUseIt=1\nTyp=1\nEibUnitIn_0=Schalter\nEibUnitOut_0=Licht\nValueOutOn=1\n";
    }
    WriteFile(LOGIC_FILE_NAME, text);
  }
  // Starts without the thread and re-anchors the tick at the clock.
  void Start() {
    if (!logic_) Make();
    ASSERT_EQ(logic_->start(eibd_), 1);
    logic_->tick().reset();
  }
  // n one-second evaluations, the clock moving a second before each.
  void Clock(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.advance_ms(1000);
      logic_->clock();
    }
  }
  // Runs the tick engine for n seconds in 10 ms polls.
  void RunSeconds(int n) {
    for (int i = 0; i < n * 100; ++i) {
      clock_.advance_ms(10);
      logic_->tick().pass();
    }
  }
  std::vector<Routed> To(uint8_t sub) {
    std::lock_guard<std::mutex> lock(routed_mutex_);
    std::vector<Routed> out;
    for (const Routed& r : routed_) {
      if (r.tel.dest[0] == 1 && r.tel.dest[1] == 1 && r.tel.dest[2] == sub) out.push_back(r);
    }
    return out;
  }
  // Telegrams to sub carrying value.
  size_t CountValue(uint8_t sub, double value) {
    size_t n = 0;
    for (const Routed& r : To(sub)) n += Value(r) == value ? 1 : 0;
    return n;
  }
  static double Value(const Routed& r) {
    _eib_telegram copy = r.tel;
    return DecodeEisValue(copy.eis, copy.data);
  }
  void SetUnit(const char* name, double value) {
    config_.EibUnits().UpdateByName(name, [value](_eib_unit& u) { u.set_value(value); });
  }
  _eib_telegram Write(uint8_t sub, double value) {
    const uint8_t group[3] = {1, 1, sub};
    const uint8_t src[3] = {1, 1, 7};
    _eib_telegram tel;
    tel.init(CMD_WRITE, group, src, 1, value);
    return tel;
  }

  std::string dir_;
  CConfig config_;
  _eibd_config eibd_;
  CManualClock clock_;
  std::unique_ptr<CQuarzel_LOGIC> logic_;
  std::unique_ptr<LogCapture> log_;
  std::mutex routed_mutex_;
  std::vector<Routed> routed_;
};

TEST_F(LogicServicesTest, TimeAndDateTelegramBytes) {
  struct Case {
    const char* what;
    int year, month, day, hour, minute, second;
    uint8_t time[3];
    uint8_t date[3];
  };
  const Case cases[] = {
      // The bus counts Monday 1 .. Sunday 7 (0 is "no day").
      {"Sunday 07:05:09", 2024, 1, 7, 7, 5, 9, {7 << 5 | 7, 5, 9}, {7, 1, 24}},
      {"Monday 07:05:09", 2024, 1, 8, 7, 5, 9, {39, 5, 9}, {8, 1, 24}},
      {"Saturday 23:59:59", 2024, 1, 13, 23, 59, 59, {6 << 5 | 23, 59, 59}, {13, 1, 24}},
      {"Tuesday 31 Dec 2024", 2024, 12, 31, 0, 0, 0, {2 << 5, 0, 0}, {31, 12, 24}},
      {"Sunday 1 Feb 2099", 2099, 2, 1, 12, 0, 0, {7 << 5 | 12, 0, 0}, {1, 2, 99}},
  };
  Start();
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(routed_mutex_);
      routed_.clear();
    }
    logic_->stop();
    clock_.set_local(c.year, c.month, c.day, c.hour, c.minute, c.second);
    logic_->send_time_messages();
    const auto time = To(TIME_SUB);
    const auto date = To(DATE_SUB);
    ASSERT_EQ(time.size(), 1u) << c.what;
    ASSERT_EQ(date.size(), 1u) << c.what;
    const uint8_t want_time[4] = {c.time[0], c.time[1], c.time[2], 0};
    const uint8_t want_date[4] = {c.date[0], c.date[1], c.date[2], 0};
    EXPECT_EQ(memcmp(time[0].tel.data, want_time, 4), 0) << c.what;
    EXPECT_EQ(memcmp(date[0].tel.data, want_date, 4), 0) << c.what;
    for (const Routed* r : {&time[0], &date[0]}) {
      EXPECT_EQ(r->channel, 13);
      EXPECT_EQ(r->tel.cmd, CMD_WRITE);
      EXPECT_EQ(r->tel.len, 4);
      EXPECT_EQ(r->tel.src[2], 250);
    }
    EXPECT_EQ(time[0].tel.eis, 3);
    EXPECT_EQ(date[0].tel.eis, 4);
    EXPECT_EQ(logic_->queue_size(), 2u) << "both go to the blocks as well";
  }
  EXPECT_EQ(Count(Log(), "---------- send timeserver message ----------\n"), 5u);
  EXPECT_EQ(Count(Log(), "---------- send date message ---------- \n"), 5u);

  // 0/0/0 switches a telegram off, silently.
  LogCapture::clear();
  logic_->stop();
  _eibd_config none = eibd_;
  memset(none.TimeserverAddress.Addr_Write, 0, 3);
  memset(none.DateserverAddress.Addr_Write, 0, 3);
  logic_->SetAddresses(none);
  const size_t before = routed_.size();
  logic_->send_time_messages();
  EXPECT_EQ(routed_.size(), before);
  EXPECT_EQ(logic_->queue_size(), 0u);
  EXPECT_EQ(Log(), "");
}

// A time or date server data point of a type that cannot carry the time or
// the date (a switch, a float) gets no telegram, which it would read as a
// value of its own; the log says why.
TEST_F(LogicServicesTest, ATimeOrDateServerPointOfAnotherTypeGetsNothingAndTheLogSaysWhy) {
  struct Case {
    uint8_t time_type;
    uint8_t date_type;
    size_t times, dates;
    const char* line;
  };
  const Case cases[] = {
      {EIS_FLOAT2, EIS_DATE, 0, 1,
       "TimeserverAddress Zeit: a data point of EIS type 5, not 3: nothing is sent to it\n"},
      {EIS_TIME, EIS_SWITCH, 1, 0,
       "DateserverAddress Datum: a data point of EIS type 1, not 4: nothing is sent to it\n"},
      {EIS_DATE, EIS_TIME, 0, 0,
       "TimeserverAddress Zeit: a data point of EIS type 4, not 3: nothing is sent to it\n"},
  };
  Start();
  for (const Case& c : cases) {
    logic_->stop();
    LogCapture::clear();
    {
      std::lock_guard<std::mutex> lock(routed_mutex_);
      routed_.clear();
    }
    _eibd_config eibd = eibd_;
    eibd.TimeserverAddress.set_name("Zeit");
    eibd.DateserverAddress.set_name("Datum");
    eibd.TimeserverAddress.Eis_Typ = c.time_type;
    eibd.DateserverAddress.Eis_Typ = c.date_type;
    logic_->SetAddresses(eibd);
    logic_->send_time_messages();
    EXPECT_EQ(To(TIME_SUB).size(), c.times) << c.line;
    EXPECT_EQ(To(DATE_SUB).size(), c.dates) << c.line;
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
  }
}

// Monday 07:59:40: the tick engine runs the part for an hour of logic time.
TEST_F(LogicServicesTest, ActivationThenTimerOnAndOffTelegrams) {
  Channel ch;
  ch.on = "08:00:00";
  ch.off = "09:00:00";
  ch.value_on = 1;
  ch.value_off = 0;
  ch.update_on_restart = 0;
  WriteTimers(ProgramText(0, {ch}));
  Start();

  RunSeconds(15);
  std::string log = Log();
  EXPECT_EQ(Count(log, "CQuarzel_LOGIC::clock aktivated...\n"), 1u) << log;
  EXPECT_EQ(log.find("TIMER_"), std::string::npos) << log;
  EXPECT_TRUE(To(LICHT).empty());

  RunSeconds(10);  // 08:00:05
  log = Log();
  EXPECT_NE(log.find("TIMER_ON: 0/0(Flur-Kanal0) - Mon Jan  1 08:00:00 2024\n\n"),
            std::string::npos)
      << log;
  EXPECT_LT(log.find("aktivated"), log.find("TIMER_ON"));
  auto licht = To(LICHT);
  ASSERT_EQ(licht.size(), 1u);
  EXPECT_EQ(Value(licht[0]), 1.0);
  EXPECT_EQ(licht[0].channel, 13);
  EXPECT_EQ(licht[0].tel.cmd, CMD_WRITE);
  EXPECT_EQ(licht[0].tel.eis, 1);
  EXPECT_EQ(licht[0].tel.src[2], 250);
  EXPECT_EQ(logic_->queue_size(), 0u) << "the tick pass handed it to the blocks";

  RunSeconds(3600);  // 09:00:05
  log = Log();
  EXPECT_NE(log.find("TIMER_OFF: 0/0(Flur-Kanal0) - Mon Jan  1 09:00:01 2024\n\n"),
            std::string::npos)
      << log;
  licht = To(LICHT);
  ASSERT_EQ(licht.size(), 2u);
  EXPECT_EQ(Value(licht[1]), 0.0);
  EXPECT_EQ(Count(log, "TIMER_"), 2u);
  // Time and date telegrams: one pair per 60 one-second ticks.
  EXPECT_EQ(To(TIME_SUB).size(), 60u);
  EXPECT_EQ(To(DATE_SUB).size(), 60u);
}

TEST_F(LogicServicesTest, FirstEvaluationIsTheSixteenthCall) {
  Channel restart;  // on now, Update_On_Restart set: sent at the first evaluation
  Channel quiet;    // on now, no restart update, no cycle: nothing until it changes
  quiet.unit = "Pumpe";
  quiet.update_on_restart = 0;
  WriteTimers(ProgramText(0, {restart, quiet}));
  Start();

  Clock(14);
  EXPECT_EQ(Log().find("aktivated"), std::string::npos);
  Clock(1);
  EXPECT_EQ(Count(Log(), "CQuarzel_LOGIC::clock aktivated...\n"), 1u);
  EXPECT_TRUE(To(LICHT).empty());
  Clock(1);
  ASSERT_EQ(To(LICHT).size(), 1u);
  EXPECT_EQ(Value(To(LICHT)[0]), 1.0);
  Clock(100);
  EXPECT_EQ(To(LICHT).size(), 1u);
  EXPECT_TRUE(To(PUMPE).empty());
  EXPECT_EQ(Count(Log(), "TIMER_ON: 0/0"), 1u);
  EXPECT_EQ(Count(Log(), "TIMER_ON: 0/1"), 0u);
}

// A time program whose value the file holds as no number ("nan", "inf")
// sends nothing to its data point, where a switch would read it as 0 or 1,
// and says so.
TEST_F(LogicServicesTest, AValueThatIsNoNumberIsNotSent) {
  for (const char* bad : {"nan", "inf"}) {
    SCOPED_TRACE(bad);
    routed_.clear();
    log_.reset();
    log_ = std::make_unique<LogCapture>();
    Channel ch;  // on now, sent at the first evaluation
    std::string text = ProgramText(0, {ch});
    const std::string key = "Eib_Value_0=1\n";
    text.replace(text.find(key), key.size(), std::string("Eib_Value_0=") + bad + "\n");
    WriteTimers(text);
    logic_.reset();
    Start();
    Clock(20);
    EXPECT_TRUE(To(LICHT).empty());
    EXPECT_EQ(Count(Log(), std::string("TIMER_ON: 0/0(Flur-Kanal0) - value ") + bad +
                               " holds no number, not sent\n"),
              1u)
        << Log();
  }
}

TEST_F(LogicServicesTest, CyclicResendInTheOnAndOffState) {
  Channel on;  // on all day, every 60 s
  on.update_on_restart = 0;
  on.send_zykl = 60;
  Channel off_sent;  // off now, every 30 s with its off value
  off_sent.unit = "Pumpe";
  off_sent.on = "23:00:00";
  off_sent.off = "23:30:00";
  off_sent.update_on_restart = 0;
  off_sent.send_zykl_off = 30;
  Channel off_logged = off_sent;  // the same without an off value: only logged
  off_logged.unit = "Heizung";
  off_logged.use_off = 0;
  WriteTimers(ProgramText(0, {on, off_sent, off_logged}));
  Start();

  Clock(15 + 180);
  EXPECT_EQ(To(LICHT).size(), 3u);
  EXPECT_EQ(To(PUMPE).size(), 6u);
  for (const Routed& r : To(PUMPE)) EXPECT_EQ(Value(r), 0.0);
  EXPECT_TRUE(To(HEIZUNG).empty());
  EXPECT_EQ(Count(Log(), "TIMER_OFF: 0/2"), 6u);
}

TEST_F(LogicServicesTest, LockedChannelLogsAndSendsOnceUnlocked) {
  Channel ch;
  ch.on = "08:00:00";
  ch.off = "09:00:00";
  ch.lock = "Sperre";  // holds 1: locked
  WriteTimers(ProgramText(0, {ch}));
  Start();
  Clock(15 + 30);  // 08:00:25
  EXPECT_NE(Log().find("TIMER_ON: 0/0"), std::string::npos) << Log();
  EXPECT_TRUE(To(LICHT).empty());

  SetUnit("Sperre", 0);
  Clock(1);
  ASSERT_EQ(To(LICHT).size(), 1u);
  EXPECT_EQ(Value(To(LICHT)[0]), 1.0);
  Clock(10);
  EXPECT_EQ(To(LICHT).size(), 1u);
}

TEST_F(LogicServicesTest, ReloadResendsOnlyRestartChannelsAndSwitchesOffDisabledPrograms) {
  Channel restart;
  Channel quiet;
  quiet.unit = "Pumpe";
  quiet.update_on_restart = 0;
  WriteTimers(ProgramText(0, {restart, quiet}));
  Start();
  Clock(16);
  ASSERT_EQ(To(LICHT).size(), 1u);

  logic_->init_timers();
  Clock(1);
  EXPECT_EQ(To(LICHT).size(), 2u);
  EXPECT_TRUE(To(PUMPE).empty());

  // The program switched off while its channels are on.
  WriteTimers(ProgramText(0, {restart, quiet}, 0));
  LogCapture::clear();
  logic_->init_timers();
  Clock(1);
  EXPECT_NE(Log().find("TIMER_OFF: 0/0(Flur-Kanal0)"), std::string::npos) << Log();
  ASSERT_EQ(To(LICHT).size(), 3u);
  EXPECT_EQ(Value(To(LICHT)[2]), 0.0);
  EXPECT_TRUE(To(PUMPE).empty());
}

TEST_F(LogicServicesTest, QueueBoundStopAndDroppedTelegrams) {
  Make();
  logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_EQ(logic_->queue_size(), 0u) << "nothing before the first start";
  Start();
  for (int i = 0; i < 1001; ++i) logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_EQ(logic_->queue_size(), 1001u);
  logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_EQ(logic_->queue_size(), 902u);
  g_reinit.store(true);
  logic_->OnNetvar(Write(SCHALTER, 1));
  g_reinit.store(false);
  EXPECT_EQ(logic_->queue_size(), 902u);
  EXPECT_EQ(logic_->stop(), 1);
  EXPECT_EQ(logic_->queue_size(), 0u);
}

// The daemon's router drops what it is offered while the daemon
// re-initialises, which is when the logic is loaded and started: the values
// the blocks write then (and remember as sent) still go out afterwards.
TEST_F(LogicServicesTest, StartUpOutputsWrittenWhileReinitialisingGoOutAfterwards) {
  WriteFile(LOGIC_FILE_NAME,
            "[Control_0]\nUseIt=1\nTyp=71\nActive=1\nEibUnitIn_0=#1\nEibUnitIn_2=#1\n"
            "EibUnitOut_0=Licht\n");
  Make();
  logic_->SetRouter([this](const _eib_telegram& tel, int channel) {
    if (g_reinit.load()) return;  // as the daemon's router does
    std::lock_guard<std::mutex> lock(routed_mutex_);
    routed_.push_back({tel, channel});
  });
  g_reinit.store(true);
  Start();
  g_reinit.store(false);
  RunSeconds(1);
  EXPECT_EQ(CountValue(LICHT, 1), 1u) << "the manual value of the mode switch after a start";
}

TEST_F(LogicServicesTest, TelegramsReachTheBlocksAndBlockOutputsGoToTheRouter) {
  WriteOrLogic();
  Start();
  EXPECT_EQ(logic_->gui().block_count(), 1u);
  logic_->OnNetvar(Write(SCHALTER, 1));
  RunSeconds(1);
  const auto licht = To(LICHT);
  ASSERT_FALSE(licht.empty());
  EXPECT_EQ(CountValue(LICHT, 1), 1u);
  EXPECT_EQ(Value(licht.back()), 1.0);
  EXPECT_EQ(licht.back().channel, 13);
  EXPECT_EQ(licht.back().tel.src[2], 250);
  EXPECT_EQ(logic_->queue_size(), 0u) << "block outputs are not queued back";

  logic_->Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr, 0);
  EXPECT_TRUE(logic_->gui().debug_enabled());
  logic_->Msg(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr, 0);
  EXPECT_FALSE(logic_->gui().debug_enabled());
}

// A block whose output feeds its own input through a data point: the AND
// with its inverted input Licht writes Licht. The router hears every write
// back as the daemon does its internal ones (a response to the logic), up to
// a cap that only ends an endless pass. Beside it Schalter -> Pumpe.
class LogicSelfFeedingLoop : public LogicServicesTest {
 protected:
  static constexpr int kEchoCap = 200000;
  void SetUp() override {
    LogicServicesTest::SetUp();
    WriteFile(LOGIC_FILE_NAME,
              "[Control_0]\nUseIt=1\nTyp=0\nActive=1\nEibUnitIn_0=Licht\nInvertInput_0=1\n"
              "EibUnitIn_1=#1\nEibUnitOut_0=Licht\nValueOutOn=1\nUseValueOutOn=1\n"
              "UseValueOutOff=1\n"
              "[Control_1]\nUseIt=1\nTyp=1\nActive=1\nEibUnitIn_0=Schalter\n"
              "EibUnitOut_0=Pumpe\nValueOutOn=1\nUseValueOutOn=1\nUseValueOutOff=1\n");
  }
  void MakeEchoing(bool run_thread) {
    Make(run_thread);
    echo_to_.store(logic_.get());
    logic_->SetRouter([this](const _eib_telegram& tel, int channel) {
      {
        std::lock_guard<std::mutex> lock(routed_mutex_);
        routed_.push_back({tel, channel});
      }
      if (echoes_.fetch_add(1) >= kEchoCap) return;
      _eib_telegram feedback = tel;
      feedback.cmd = CMD_RESPONSE;
      echo_to_.load()->OnNetvar(feedback);
    });
  }
  std::atomic<int> echoes_{0};
  // The logic the router hands its writes back to, read by its tick thread
  // (logic_ itself is reset by the test while that thread may still run).
  std::atomic<CQuarzel_LOGIC*> echo_to_{nullptr};
};

// On the test clock: two seconds of 10 ms polls after one write to Licht.
TEST_F(LogicSelfFeedingLoop, LoopChangesOncePerStepAndTheRestGoesOn) {
  MakeEchoing(false);
  Start();
  logic_->OnNetvar(Write(LICHT, 0));
  logic_->OnNetvar(Write(SCHALTER, 1));
  const int32_t before = logic_->tick().tick_counter().load();
  RunSeconds(2);
  EXPECT_EQ(logic_->tick().tick_counter().load() - before, 200) << "every step is made";
  EXPECT_EQ(CountValue(PUMPE, 1), 1u) << "the other block answers";
  const size_t loop = To(LICHT).size();
  EXPECT_GE(loop, 100u) << "the loop goes on";
  EXPECT_LE(loop, 2u * (200 + 2)) << "at most one change of the loop per pass";
  EXPECT_LT(echoes_.load(), kEchoCap);
}

// The real thread on the system clock: a block's own write heard back waits
// for the next step instead of waking the thread at once.
TEST_F(LogicSelfFeedingLoop, ThreadKeepsItsStepsAndSendsAtABoundedRate) {
  SetClock(nullptr);
  std::atomic<int32_t> watchdog{0};
  MakeEchoing(true);
  logic_->tick().SetTickCounter(&watchdog);
  ASSERT_EQ(logic_->start(eibd_), 1);
  const auto t0 = std::chrono::steady_clock::now();
  logic_->OnNetvar(Write(LICHT, 0));
  EXPECT_TRUE(test_support::wait_until([&] { return watchdog.load() >= 50; }))
      << "the watchdog sees steps";
  logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_TRUE(test_support::wait_until([&] { return CountValue(PUMPE, 1) == 1; }))
      << "the other block answers";
  const size_t loop = To(LICHT).size();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(loop, static_cast<size_t>(wall * 2 * 100) + 20) << "in " << wall << " s";
  EXPECT_LT(echoes_.load(), kEchoCap);
  logic_.reset();  // its tick thread counts into watchdog until it has ended
}

// A telegram routed in at a time of the logic, and one the logic sent.
struct TimedValue {
  int64_t at_ms;
  uint8_t sub;
  double value;
  uint8_t eis = 1;
  bool operator==(const TimedValue& o) const {
    return at_ms == o.at_ms && sub == o.sub && value == o.value;
  }
};

std::string Describe(const std::vector<TimedValue>& list, size_t i) {
  if (i >= list.size()) return "none";
  return std::to_string(list[i].value) + " to 1/1/" + std::to_string(list[i].sub) + " at " +
         std::to_string(list[i].at_ms) + " ms";
}

// The thread sleeps through quiet steps (no block has 10 ms work) up to the
// next 100 ms tick or telegram. Driven like that, a logic sends every
// telegram at the same time as with a poll every millisecond, and makes the
// same number of steps.
class LogicQuietSteps : public LogicServicesTest {
 protected:
  // Runs the logic file for end_ms of logic time, the script's telegrams
  // routed in at their times, and returns what it sent when.
  std::vector<TimedValue> Drive(const std::vector<TimedValue>& script, int64_t end_ms,
                                bool sleep_when_quiet) {
    logic_.reset();
    Make();
    Start();
    const int64_t start = get_time_ms();
    std::vector<TimedValue> sent;
    logic_->SetRouter([&](const _eib_telegram& tel, int) {
      _eib_telegram copy = tel;
      sent.push_back({get_time_ms() - start, tel.dest[2], DecodeEisValue(copy.eis, copy.data)});
    });
    CLogicTick& tick = logic_->tick();
    size_t next = 0;
    bool quiet = false;
    int64_t quiet_until = 0;
    while (get_time_ms() - start < end_ms) {
      // What the thread sleeps: one poll of 1 ms without the sleep through
      // quiet steps, else until the next step or 100 ms tick.
      int64_t wake = get_time_ms() + 1;
      if (sleep_when_quiet) {
        quiet_until = tick.next_100ms_tick();
        wake = quiet ? quiet_until : get_time_ms() + tick.sleep_before_next_step();
      }
      if (next < script.size()) wake = std::min(wake, start + script[next].at_ms);
      clock_.set_ms(std::min(wake, start + end_ms));
      for (; next < script.size() && start + script[next].at_ms <= get_time_ms(); ++next) {
        const uint8_t group[3] = {1, 1, script[next].sub};
        const uint8_t src[3] = {1, 1, 7};
        _eib_telegram tel;
        tel.init(CMD_WRITE, group, src, script[next].eis, script[next].value);
        logic_->OnNetvar(tel);
      }
      if (quiet) ++quiet_sleeps_;
      (quiet ? tick.pass_after_quiet(quiet_until) : tick.pass());
      quiet = sleep_when_quiet && logic_->gui().steps_quiet();
    }
    EXPECT_EQ(tick.tick_counter().load(), end_ms / CLogicTick::kStepMs);
    return sent;
  }
  void ExpectSameTimes(const std::vector<TimedValue>& script, int64_t end_ms, size_t min_sent) {
    const std::vector<TimedValue> polled = Drive(script, end_ms, false);
    quiet_sleeps_ = 0;
    const std::vector<TimedValue> slept = Drive(script, end_ms, true);
    EXPECT_GE(polled.size(), min_sent);
    for (size_t i = 0; i < std::max(slept.size(), polled.size()); ++i) {
      if (i < slept.size() && i < polled.size() && slept[i] == polled[i]) continue;
      ADD_FAILURE() << "telegram " << i << ": slept " << Describe(slept, i) << ", polled "
                    << Describe(polled, i);
      break;
    }
    // A good part of the time the logic slept through its steps.
    EXPECT_GT(quiet_sleeps_, static_cast<int>(end_ms / 400));
  }

  int quiet_sleeps_ = 0;
};

TEST_F(LogicQuietSteps, TimersInEveryTimeBaseSendAtTheirTimes) {
  WriteFile(LOGIC_FILE_NAME,
            // Schalter AND 1 -> off-delay of 3 s -> Licht.
            "[Control_0]\nUseIt=1\nTyp=0\nActive=1\nEibUnitIn_0=Schalter\nEibUnitIn_1=#1\n"
            "EibUnitOut_0=_@ac_1\nValueOutOn=1\nUseValueOutOn=1\nUseValueOutOff=1\n"
            "[Control_1]\nUseIt=1\nTyp=5\nTypLogic=1\nActive=1\nEibUnitIn_0=_@ac_1\n"
            "EibUnitIn_1=#3\nEibUnitOut_0=Licht\nValueOutOn=1\nUseValueOutOn=1\nUseValueOutOff=1\n"
            "Param_0=0\n"
            // Schalter -> pulse of 25 steps of 10 ms -> Heizung.
            "[Control_2]\nUseIt=1\nTyp=5\nTypLogic=2\nActive=1\nEibUnitIn_0=Schalter\n"
            "EibUnitIn_1=#25\nEibUnitOut_0=Heizung\nValueOutOn=1\nUseValueOutOn=1\n"
            "UseValueOutOff=1\nParam_0=2\n"
            // Pumpe enables a clock of 300 ms on, 200 ms off -> Sperre.
            "[Control_3]\nUseIt=1\nTyp=63\nActive=1\nEibUnitIn_0=Pumpe\nEibUnitIn_1=#3\n"
            "EibUnitIn_2=#2\nEibUnitOut_0=Sperre\nValueOutOn=1\nUseValueOutOn=1\n"
            "UseValueOutOff=1\nParam_0=1\n");
  // Licht on and off, the Heizung pulse, four clock phases on Sperre.
  ExpectSameTimes({{1234, SCHALTER, 1}, {2501, PUMPE, 1}, {2777, SCHALTER, 0}, {4003, PUMPE, 0}},
                  9000, 8);
}

TEST_F(LogicQuietSteps, BlindsTriggersAndDebouncingSendAtTheirTimes) {
  constexpr uint8_t STOPP = 40, AUF = 41, AB = 42, POS = 43, AUF2 = 44, AB2 = 45, IMPULS = 46,
                    RUHIG = 47, KOPIE = 48;
  config_.EibUnits().Replace(
      {Unit("Schalter", SCHALTER, 1), Unit("Licht", LICHT, 1), Unit("Heizung", HEIZUNG, 9),
       Unit("Pumpe", PUMPE, 1), Unit("Stopp", STOPP, 1), Unit("Auf", AUF, 1), Unit("Ab", AB, 1),
       Unit("Pos", POS, 9), Unit("Auf2", AUF2, 1), Unit("Ab2", AB2, 1), Unit("Impuls", IMPULS, 1),
       Unit("Ruhig", RUHIG, 1), Unit("Kopie", KOPIE, 1)});
  const std::string common = "Active=1\nValueOutOn=1\nUseValueOutOn=1\nUseValueOutOff=1\n";
  WriteFile(LOGIC_FILE_NAME,
            // Roller shutter of 2 s: height Heizung, manual up Schalter,
            // down Pumpe, stop Stopp.
            "[Control_0]\nUseIt=1\nTyp=22\n" + common +
                "EibUnitIn_0=Heizung\nEibUnitIn_1=Schalter\nEibUnitIn_2=Pumpe\n"
                "EibUnitIn_3=Stopp\nEibUnitOut_0=Auf\nEibUnitOut_1=Ab\nEibUnitOut_2=Pos\n"
                "Param_0=2\n"
                // Venetian blind of 2 s and 1 s slats on the same height.
                "[Control_1]\nUseIt=1\nTyp=23\n" +
                common +
                "EibUnitIn_0=Heizung\nEibUnitOut_0=Auf2\nEibUnitOut_1=Ab2\nParam_0=2\n"
                "Param_1=1\n"
                // A 100 ms pulse on every change of Schalter.
                "[Control_2]\nUseIt=1\nTyp=39\nTypLogic=2\n" +
                common +
                "EibUnitIn_0=Schalter\nEibUnitOut_0=Impuls\n"
                // Pumpe debounced by 50 ms.
                "[Control_3]\nUseIt=1\nTyp=66\n" +
                common +
                "EibUnitIn_0=Pumpe\nEibUnitIn_1=#50\nEibUnitOut_0=Ruhig\n"
                // Schalter copied when the 10 ms tick sees it change.
                "[Control_4]\nUseIt=1\nTyp=27\n" +
                common +
                "EibUnitIn_0=Schalter\nEibUnitOut_0=Kopie\n"
                // Shading that passes its constant output on.
                "[Control_5]\nUseIt=1\nTyp=34\n" +
                common + "EibUnitOut_0=Licht\n");
  // The pulse, the copy and the debouncing while the blinds wait the 5 s
  // after the start; then the blinds.
  ExpectSameTimes({{1000, SCHALTER, 1},
                   {1500, PUMPE, 1},
                   {1530, PUMPE, 0},
                   {1700, PUMPE, 1},
                   {2345, SCHALTER, 0},
                   {6000, HEIZUNG, 50, 9},
                   {6123, SCHALTER, 1},
                   {9000, STOPP, 1},
                   {9500, HEIZUNG, 100, 9},
                   {9611, SCHALTER, 0}},
                  14000, 10);
}

// One-minute channels (no off value) across the changes of summer time:
// the hour skipped in spring switches them at its first minute after the
// change, the hour repeated in autumn switches them once.
TEST_F(LogicServicesTest, OneMinuteChannelsSwitchOnceAcrossSummerTime) {
  test_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    const char* what;
    int month, day;        // 2026: 29 March 02:00 -> 03:00, 25 October 03:00 -> 02:00
    const char* first_on;  // log time of the switching
  };
  const Case cases[] = {
      {"spring", 3, 29, "Sun Mar 29 03:00:00 2026"},
      {"autumn", 10, 25, "Sun Oct 25 02:30:00 2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logic_.reset();
    routed_.clear();
    LogCapture::clear();
    Channel ch;
    ch.on = "02:30:00";
    ch.use_off = 0;
    ch.update_on_restart = 0;
    Channel at_two = ch;  // the first skipped minute
    at_two.on = "02:00:00";
    at_two.unit = "Pumpe";
    WriteTimers(ProgramText(0, {ch, at_two}));
    clock_.set_local(2026, c.month, c.day, 1, 50, 0);
    Start();
    Clock(3 * 3600);  // to 03:50 (spring) or 03:50 CET (autumn, an hour repeated)
    EXPECT_EQ(CountValue(LICHT, 1), 1u);
    EXPECT_EQ(To(LICHT).size(), 1u);
    EXPECT_EQ(CountValue(PUMPE, 1), 1u);
    EXPECT_EQ(To(PUMPE).size(), 1u);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "TIMER_ON: 0/0"), 1u) << log;
    EXPECT_EQ(Count(log, "TIMER_ON: 0/1"), 1u) << log;
    EXPECT_NE(log.find(std::string("TIMER_ON: 0/0(Flur-Kanal0) - ") + c.first_on),
              std::string::npos)
        << log;
  }
}

// The real tick thread (on the manual clock it still drains the queue every
// poll).
TEST_F(LogicServicesTest, SecondStartReloadsWithoutASecondThread) {
  WriteOrLogic();
  Make(true);
  ASSERT_EQ(logic_->start(eibd_), 1);
  EXPECT_TRUE(logic_->thread_started());
  auto wait_on = [this](size_t n) {
    test_support::wait_until([&] { return CountValue(LICHT, 1) >= n; });
    return CountValue(LICHT, 1);
  };
  logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_EQ(wait_on(1), 1u);

  WriteOrLogic(2);
  ASSERT_EQ(logic_->start(eibd_), 1);
  EXPECT_EQ(logic_->gui().block_count(), 2u);
  EXPECT_EQ(logic_->tick().threads_created(), 1);
  logic_->OnNetvar(Write(SCHALTER, 1));
  EXPECT_EQ(wait_on(3), 3u) << "both blocks of the reloaded logic answer";
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The idle part with a logic of 100 blocks on the system clock: about 100
// steps a second (the watchdog sees about 1000 per 10 s) on a small share of
// one core.
TEST_F(LogicServicesTest, IdleLogicOfHundredBlocksStepsOnLittleCpu) {
  SetClock(nullptr);
  WriteOrLogic(100);
  std::atomic<int32_t> watchdog{0};
  Make(true);
  logic_->tick().SetTickCounter(&watchdog);
  ASSERT_EQ(logic_->start(eibd_), 1);
  ASSERT_EQ(logic_->gui().block_count(), 100u);
  watchdog.store(0);
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int32_t steps = watchdog.load();
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Steps due before the count began may still be made up after it, up to
  // one pass's worth (a late poll, or the quiet steps slept through).
  EXPECT_LE(steps, static_cast<int>(wall * 100) + CLogicTick::kMaxStepsPerPass + 2);
  // Generous for a loaded machine, where a late poll may drop its steps.
  EXPECT_GE(steps, static_cast<int>(wall * 100 * 0.25));
  EXPECT_LT(cpu, 0.3 * wall) << "cpu " << cpu << " s in " << wall << " s";
  logic_.reset();  // its tick thread counts into watchdog until it has ended
}

// Reloads from the main thread while the tick thread runs ticks and
// telegrams and another thread routes telegrams in.
TEST_F(LogicServicesTest, ReloadWhileTheTickThreadRuns) {
  SetClock(nullptr);
  WriteOrLogic(20);
  Channel ch;
  WriteTimers(ProgramText(0, {ch}));
  Make(true);
  ASSERT_EQ(logic_->start(eibd_), 1);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; !done.load(); ++i) {
      logic_->OnNetvar(Write(SCHALTER, i & 1));
      // Keep the queue short: on a busy machine an unbounded flood takes
      // longer to drain than the wait below allows.
      while (!done.load() && logic_->queue_size() > 200) std::this_thread::yield();
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 20; ++i) {
    logic_->start(eibd_);
    logic_->init_timers();
    logic_->update_units();
  }
  done.store(true);
  producer.join();
  EXPECT_TRUE(test_support::wait_until([&] {
    return logic_->queue_size() == 0 && !To(LICHT).empty() &&
           logic_->tick().tick_counter().load() > 0;
  }));
  EXPECT_EQ(logic_->gui().block_count(), 20u);
  EXPECT_EQ(logic_->tick().threads_created(), 1);
  EXPECT_FALSE(To(LICHT).empty());
  EXPECT_GT(logic_->tick().tick_counter().load(), 0);
}

}  // namespace
