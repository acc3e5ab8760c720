// The logic tick thread's step engine on a manual clock, and the real
// thread on the system clock.
#include "logic_tick.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "daemon_flags.h"
#include "log.h"
#include "test_support/log_capture.h"
#include "test_support/wait.h"

namespace {

using test_support::LogCapture;

std::string Log() { return LogCapture::text(); }
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Records every call: a 10 ms, b 100 ms, c 1 s, m minute, t telegram.
class RecordingTarget : public CLogicTickTarget {
 public:
  void tick_10ms() override { Note('a', t10); }
  void tick_100ms() override { Note('b', t100); }
  void tick_1s() override { Note('c', t1s); }
  void time_messages() override { Note('m', minutes); }
  bool take_telegram(_eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++takes;
    if (queue.empty()) return false;
    tel = queue.front();
    queue.pop_front();
    return true;
  }
  size_t queued_telegrams() override {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
  }
  void on_telegram(const _eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(mutex);
    order += 't';
    delivered.push_back(tel.dest[2]);
  }
  bool steps_quiet() override { return quiet.load(); }
  void Queue(uint8_t sub) {
    _eib_telegram tel(CMD_WRITE);
    tel.set_dest_addr(1, 1, sub);
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(tel);
  }

  std::atomic<int> t10{0}, t100{0}, t1s{0}, minutes{0};
  std::atomic<bool> quiet{false};
  std::mutex mutex;
  int takes = 0;  // take_telegram calls: one or more per pass
  std::string order;
  std::deque<_eib_telegram> queue;
  std::vector<int> delivered;

 private:
  void Note(char c, std::atomic<int>& n) {
    ++n;
    std::lock_guard<std::mutex> lock(mutex);
    if (order.size() < 100000) order += c;
  }
};

class LogicTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    clock_.set_local(2024, 1, 1, 0, 0, 0);  // on a second boundary
    SetClock(&clock_);
    log_ = std::make_unique<LogCapture>();
    tick_ = std::make_unique<CLogicTick>(target_);
  }
  void TearDown() override {
    tick_.reset();
    log_.reset();
    SetClock(nullptr);
    g_reinit.store(false);
  }
  // Moves the clock by ms, then polls once; the steps made.
  int After(int64_t ms) {
    clock_.advance_ms(ms);
    return tick_->pass();
  }
  // Polls every poll_ms for ms.
  void Run(int64_t ms, int64_t poll_ms = 1) {
    for (int64_t t = 0; t < ms; t += poll_ms) After(poll_ms);
  }

  CManualClock clock_;
  RecordingTarget target_;
  std::unique_ptr<CLogicTick> tick_;
  std::unique_ptr<LogCapture> log_;
};

TEST_F(LogicTickTest, CatchUpMakesAtMostTenStepsAndDropsBigDelays) {
  struct Case {
    const char* what;
    int64_t late_ms;
    int steps;
    int64_t next_due_ms;  // when the following step is due after this pass
  };
  const Case cases[] = {
      {"on time", 10, 1, 10},
      {"just below a step", 9, 0, 1},
      {"35 ms late: 3 steps, 5 ms left", 35, 3, 5},
      {"100 ms late: all made up", 100, 10, 10},
      {"101 ms late: dropped, one step", 101, 1, 20},
      {"250 ms late: dropped, one step", 250, 1, 20},
  };
  for (const Case& c : cases) {
    tick_ = std::make_unique<CLogicTick>(target_);
    EXPECT_EQ(After(c.late_ms), c.steps) << c.what;
    EXPECT_EQ(tick_->tick_counter().load(), c.steps) << c.what;
    EXPECT_EQ(After(c.next_due_ms - 1), 0) << c.what;
    EXPECT_EQ(After(1), 1) << c.what;
  }
}

TEST_F(LogicTickTest, LostTimeIsReportedOnceAtTheNextSecondTick) {
  EXPECT_EQ(After(250), 1);
  // A second big delay while the first is not yet reported is worked off.
  EXPECT_EQ(After(300), 10);
  EXPECT_EQ(Log().find("Jitter"), std::string::npos);
  while (target_.t1s.load() == 0) After(10);
  EXPECT_EQ(Count(Log(), "LogicGUI Jitter: 0.250s\n"), 1u) << Log();
  Run(3000, 10);
  EXPECT_EQ(Count(Log(), "Jitter"), 1u) << Log();
}

TEST_F(LogicTickTest, OneSecondGivesHundredStepsTenTicksAndOneSecondTick) {
  Run(999);
  EXPECT_EQ(target_.t10.load(), 99);
  EXPECT_EQ(target_.t100.load(), 9);
  EXPECT_EQ(target_.t1s.load(), 0);

  // The pass that makes the 100th step: 10 ms, 100 ms, 1 s, then the queued
  // telegrams in arrival order.
  target_.Queue(1);
  target_.Queue(2);
  const size_t before = target_.order.size();
  EXPECT_EQ(After(1), 1);
  EXPECT_EQ(target_.order.substr(before), "abctt");
  EXPECT_EQ(target_.delivered, (std::vector<int>{1, 2}));
  EXPECT_EQ(target_.t10.load(), 100);
  EXPECT_EQ(target_.t100.load(), 10);
  EXPECT_EQ(target_.t1s.load(), 1);
  EXPECT_EQ(tick_->tick_counter().load(), 100);
}

TEST_F(LogicTickTest, TimeMessagesOnEverySixtiethSecondTick) {
  Run(59 * 1000, 10);
  EXPECT_EQ(target_.t1s.load(), 59);
  EXPECT_EQ(target_.minutes.load(), 0);
  Run(1000, 10);
  EXPECT_EQ(target_.minutes.load(), 1);
  Run(60 * 1000, 10);
  EXPECT_EQ(target_.t1s.load(), 120);
  EXPECT_EQ(target_.minutes.load(), 2);
  // An hour of logic time: 360000 steps, 3600 seconds, 60 minutes.
  Run(3600 * 1000, 10);
  EXPECT_EQ(target_.t10.load(), 372000);
  EXPECT_EQ(target_.t1s.load(), 3720);
  EXPECT_EQ(target_.minutes.load(), 62);
}

TEST_F(LogicTickTest, ReInitFreezesEverythingAndCausesNoCatchUp) {
  Run(500);
  const int32_t ticks = tick_->tick_counter().load();
  g_reinit.store(true);
  target_.Queue(7);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(After(100), CLogicTick::kReinit);
  EXPECT_EQ(tick_->tick_counter().load(), ticks);
  EXPECT_TRUE(target_.delivered.empty());

  g_reinit.store(false);
  EXPECT_EQ(After(1), 0);  // no catch-up of the 5 s
  EXPECT_EQ(target_.delivered, std::vector<int>{7});
  Run(2000, 10);
  EXPECT_EQ(Log().find("Jitter"), std::string::npos) << Log();
}

TEST_F(LogicTickTest, ClockSetBackStartsTheTimeBaseAgain) {
  Run(500);
  const int before = target_.t10.load();
  EXPECT_EQ(After(-3600 * 1000), 0);
  EXPECT_EQ(After(10), 1);  // steps go on at once
  Run(2000, 10);
  EXPECT_EQ(target_.t10.load(), before + 201);
  EXPECT_EQ(Count(Log(), "LogicGUI Jitter: -3600.000s\n"), 1u) << Log();
}

TEST_F(LogicTickTest, StepsCountOnTheCounterItIsGiven) {
  std::atomic<int32_t> watchdog{0};
  tick_->SetTickCounter(&watchdog);
  Run(100, 10);
  EXPECT_EQ(watchdog.load(), 10);
  tick_->SetTickCounter(nullptr);
  Run(100, 10);
  EXPECT_EQ(watchdog.load(), 10);
  EXPECT_EQ(tick_->tick_counter().load(), 10);
}

// The thread sleeps until the next 10 ms step of the time base is due: the
// rest of the step after a pass, nothing once the step is overdue, never
// more than one step.
TEST_F(LogicTickTest, SleepsUntilTheNextStepIsDue) {
  EXPECT_EQ(tick_->sleep_before_next_step(), 10);
  EXPECT_EQ(After(4), 0);
  EXPECT_EQ(tick_->sleep_before_next_step(), 6);
  EXPECT_EQ(After(6), 1);
  EXPECT_EQ(tick_->sleep_before_next_step(), 10);
  EXPECT_EQ(After(13), 1);
  EXPECT_EQ(tick_->sleep_before_next_step(), 7);
  clock_.advance_ms(45);
  EXPECT_EQ(tick_->sleep_before_next_step(), 0);
  EXPECT_EQ(tick_->pass(), 4);
  EXPECT_EQ(tick_->sleep_before_next_step(), 2);
  clock_.advance_ms(-500);  // set back: the re-anchored step is one away
  tick_->pass();
  EXPECT_EQ(tick_->sleep_before_next_step(), 10);
}

// On a clock that stands still no step is ever due: the thread wakes for a
// telegram it is told about and otherwise only once per step of real time.
TEST_F(LogicTickTest, ThreadWakesForATelegramAndOtherwiseOncePerStep) {
  ASSERT_TRUE(tick_->start());
  ASSERT_TRUE(test_support::wait_until([&] {
    std::lock_guard<std::mutex> lock(target_.mutex);
    return target_.takes > 0;
  }));
  target_.Queue(9);
  tick_->wake();
  ASSERT_TRUE(test_support::wait_until([&] {
    std::lock_guard<std::mutex> lock(target_.mutex);
    return !target_.delivered.empty();
  }));
  const auto t0 = std::chrono::steady_clock::now();
  int takes0 = 0;
  {
    std::lock_guard<std::mutex> lock(target_.mutex);
    takes0 = target_.takes;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tick_->stop();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::lock_guard<std::mutex> lock(target_.mutex);
  EXPECT_EQ(target_.delivered, std::vector<int>{9});
  EXPECT_EQ(target_.t10.load(), 0);
  // One pass per 10 ms at most (and one more as stop wakes it).
  EXPECT_LE(target_.takes - takes0, static_cast<int>(ms / 10) + 2);
}

// After a sleep through quiet steps the steps up to the 100 ms tick count
// as made in time: lateness is measured from that tick, not from the last
// step made.
TEST_F(LogicTickTest, StepsSleptThroughCountAsMadeInTime) {
  struct Case {
    const char* what;
    int64_t woken_ms;  // after the last step made; the tick is due at 100
    int steps;
    bool telegram;       // a telegram woke the thread
    const char* jitter;  // the line at the next second tick, or nullptr
  };
  const Case cases[] = {
      {"woken at the tick", 100, 10, false, nullptr},
      {"woken 1 ms late", 101, 10, false, nullptr},
      {"woken 35 ms late: 3 more steps", 135, 13, false, nullptr},
      {"woken 100 ms late: all made up", 200, 20, false, nullptr},
      {"woken 250 ms late: the time after the tick is lost", 350, 11, false,
       "LogicGUI Jitter: 0.250s\n"},
      {"woken by a telegram after 45 ms", 45, 4, true, nullptr},
  };
  for (const Case& c : cases) {
    LogCapture::clear();
    target_.order.clear();
    tick_ = std::make_unique<CLogicTick>(target_);
    const int64_t quiet_until = tick_->next_100ms_tick();
    ASSERT_EQ(quiet_until - get_time_ms(), 100) << c.what;
    if (c.telegram) target_.Queue(5);
    clock_.advance_ms(c.woken_ms);
    EXPECT_EQ(tick_->pass_after_quiet(quiet_until), c.steps) << c.what;
    EXPECT_EQ(tick_->tick_counter().load(), c.steps) << c.what;
    // The same calls as passes in time would have made: the steps, the
    // 100 ms tick after the tenth, then the telegrams.
    std::string expected(static_cast<size_t>(c.steps), 'a');
    if (c.steps >= 10) expected.insert(10, "b");
    if (c.telegram) expected += 't';
    EXPECT_EQ(target_.order.substr(0, expected.size()), expected) << c.what;
    while (target_.t1s.load() == 0) After(10);
    if (c.jitter != nullptr) {
      EXPECT_EQ(Count(Log(), c.jitter), 1u) << c.what << Log();
    } else {
      EXPECT_EQ(Log().find("Jitter"), std::string::npos) << c.what << Log();
    }
    target_.t1s.store(0);
  }
  // Re-init and a clock set back are pass()'s, as without the sleep.
  tick_ = std::make_unique<CLogicTick>(target_);
  g_reinit.store(true);
  clock_.advance_ms(100);
  EXPECT_EQ(tick_->pass_after_quiet(tick_->next_100ms_tick()), CLogicTick::kReinit);
  g_reinit.store(false);
  const int64_t quiet_until = tick_->next_100ms_tick();
  clock_.advance_ms(-5000);
  EXPECT_EQ(tick_->pass_after_quiet(quiet_until), 0);
  EXPECT_EQ(After(10), 1);
}

// While the target's steps are quiet the thread wakes for the 100 ms ticks
// and for telegrams only, and still makes every step.
TEST(LogicTickThread, QuietStepsAreMadeAtTheHundredMillisecondTicks) {
  SetClock(nullptr);
  g_reinit.store(false);
  RecordingTarget target;
  target.quiet.store(true);
  CLogicTick tick(target);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(tick.start());
  test_support::wait_until([&] { return target.t100.load() >= 10; });
  target.Queue(4);
  tick.wake();
  ASSERT_TRUE(test_support::wait_until([&] {
    std::lock_guard<std::mutex> lock(target.mutex);
    return !target.delivered.empty();
  }));
  tick.stop();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int steps = tick.tick_counter().load();
  EXPECT_LE(steps, static_cast<int>(wall * 100) + 2);
  EXPECT_GE(steps, 100);
  EXPECT_GE(target.t100.load(), steps / 10 - 1);
  std::lock_guard<std::mutex> lock(target.mutex);
  // One pass per 100 ms tick, one for the telegram and one as stop wakes
  // it; a loaded machine only makes fewer.
  EXPECT_LE(target.takes, static_cast<int>(wall * 10) + 3) << "in " << wall << " s";
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The real thread on the system clock: about 100 steps a second while it
// sleeps between polls.
TEST(LogicTickThread, RunsTenMillisecondStepsOnLittleCpu) {
  SetClock(nullptr);
  g_reinit.store(false);
  RecordingTarget target;
  CLogicTick tick(target);
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  ASSERT_TRUE(tick.start());
  EXPECT_FALSE(tick.start());                                    // one thread only
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the time measured
  target.Queue(3);
  test_support::wait_until([&] { return target.t1s.load() != 0; });
  test_support::wait_until([&] {
    std::lock_guard<std::mutex> lock(target.mutex);
    return !target.delivered.empty();
  });
  tick.stop();
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  const int steps = tick.tick_counter().load();
  EXPECT_LE(steps, static_cast<int>(wall * 100) + 2);
  // Generous for a loaded machine, where a late poll may drop its steps.
  EXPECT_GE(steps, static_cast<int>(wall * 100 * 0.25));
  EXPECT_GE(target.t1s.load(), 1);
  EXPECT_EQ(target.delivered, std::vector<int>{3});
  EXPECT_EQ(tick.threads_created(), 1);
  EXPECT_FALSE(tick.running());
  // A 1 ms poll with nothing to do costs a few percent of one core.
  EXPECT_LT(cpu, 0.3 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

}  // namespace
