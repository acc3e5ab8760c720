// The part thread wakes for work: a queued telegram is taken when it
// arrives, not at the next turn, while the turn hook keeps its own pace; a
// part without turn work never turns.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "part_pace.h"
#include "test_support/wait.h"

namespace {

using test_support::wait_until;

// A turn far longer than any wait of the test.
const PartDescriptor kSlowTurns = {"CQuarzel_SLOW",
                                   "thread_slow_write",
                                   90,
                                   1000,
                                   PartFamily::CreatedOnce,
                                   NetvarGate::ThreadOnly,
                                   60000,
                                   0,
                                   false,
                                   nullptr};

class WakePart : public CDaemonPart {
 public:
  // odd_only: the part acts only on telegrams to an odd sub group.
  WakePart(const CConfig& config, bool turn_work, bool odd_only = false)
      : CDaemonPart(kSlowTurns, config), m_turn_work(turn_work), m_odd_only(odd_only) {}
  int turns() const { return m_turns.load(); }
  std::vector<int> taken() const {
    std::vector<int> out;
    for (int i = 0; i < m_count.load(); ++i) out.push_back(m_subs[i]);
    return out;
  }

 protected:
  void turn() override { ++m_turns; }
  void work(const _eib_telegram& tel) override {
    const int n = m_count.load();
    if (n < kMax) m_subs[n] = tel.dest[2];
    m_count.store(n + 1);
  }
  bool has_turn_work() const override { return m_turn_work; }
  bool acts_on(const _eib_telegram& tel) const override {
    return !m_odd_only || tel.dest[2] % 2 == 1;
  }

 private:
  static constexpr int kMax = 16;
  const bool m_turn_work;
  const bool m_odd_only;
  std::atomic<int> m_turns{0};
  std::atomic<int> m_count{0};
  int m_subs[kMax] = {};
};

// A part paced by a 1 ms turn, as the bus links: its turn hook has work one
// turn after the start and then far away until the test asks for a turn;
// the send gap is the test's.
const PartDescriptor kPacedTurns = {"CQuarzel_PACED",
                                    "thread_paced_write",
                                    91,
                                    1000,
                                    PartFamily::CreatedOnce,
                                    NetvarGate::ThreadOnly,
                                    1,
                                    0,
                                    false,
                                    nullptr};

class PacedPart : public CDaemonPart {
 public:
  PacedPart(const CConfig& config, int gap) : CDaemonPart(kPacedTurns, config), m_gap(gap) {}
  std::vector<int> turn_calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_turn_calls;
  }
  std::vector<int> taken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }
  // The hook has work in `turns` turns; the thread hears of it at once.
  void plan(int turns) {
    m_plan.store(turns);
    wake();
  }

 protected:
  void turn_for(int turns) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_turn_calls.push_back(turns);
    m_plan.store(kFarAway);
  }
  int turns_until_turn_work() override { return m_plan.load(); }
  int send_gap_turns() const override { return m_gap; }
  void work(const _eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_taken.push_back(tel.dest[2]);
  }

 private:
  static constexpr int kFarAway = 600000;  // ten minutes of turns
  const int m_gap;
  std::atomic<int> m_plan{1};
  mutable std::mutex m_mutex;
  std::vector<int> m_turn_calls;
  std::vector<int> m_taken;
};

// A part of 10 ms turns whose turn hook has work only when the test plans
// it; each turn ends the plan.
const PartDescriptor kPlannedTurns = {"CQuarzel_PLANNED",
                                      "thread_planned_write",
                                      92,
                                      1000,
                                      PartFamily::CreatedOnce,
                                      NetvarGate::ThreadOnly,
                                      10,
                                      0,
                                      false,
                                      nullptr};

class PlannedPart : public CDaemonPart {
 public:
  explicit PlannedPart(const CConfig& config) : CDaemonPart(kPlannedTurns, config) {}
  std::vector<std::chrono::steady_clock::time_point> turn_times() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_turn_times;
  }
  // The hook has work `turns` turns after its last call; the thread hears
  // of it at once.
  void plan(int turns) {
    m_plan.store(turns);
    wake();
  }

 protected:
  void turn() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_turn_times.push_back(std::chrono::steady_clock::now());
    m_plan.store(CPartPacer::kNoTurnWork);
  }
  int turns_until_turn_work() override { return m_plan.load(); }

 private:
  std::atomic<int> m_plan{CPartPacer::kNoTurnWork};
  mutable std::mutex m_mutex;
  std::vector<std::chrono::steady_clock::time_point> m_turn_times;
};

// A paced part that begins telegrams on arrival, as a bus link writes its
// request: it records where each step of its device work ran ("start 1",
// "finish 1" or "work 1", the step's thread after a colon: "route" for
// the thread that offered the telegram, "part" for any other). A telegram
// to a sub group of 100 or more is declined on arrival; the start of one
// to the held sub group waits until the test lets it go on.
class ArrivingPart : public CDaemonPart {
 public:
  // finish_after_ms: as a bus link waits for its acknowledgement.
  ArrivingPart(const CConfig& config, int gap, int finish_after_ms = 0)
      : CDaemonPart(kPacedTurns, config),
        m_gap(gap),
        m_finish_after_ms(finish_after_ms),
        m_router(std::this_thread::get_id()) {}
  // The acknowledgement came.
  void acknowledge() { finish_soon(); }
  // The acknowledgement came, and the part says finishing waits for
  // nothing more.
  void answer() {
    m_answered.store(true);
    finish_soon();
  }
  std::vector<std::string> steps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_steps;
  }
  void hold(int sub) { m_held.store(sub); }
  void let_go() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_held.store(-1);
    }
    m_go.notify_all();
  }
  bool holding() const { return m_holding.load(); }
  // The thread has run its first turn and sleeps for good.
  bool asleep() const { return m_turned.load() && !working(); }

 protected:
  void turn_for(int turns) override {
    (void)turns;
    m_turned.store(true);
  }
  // One turn after the start, then none.
  int turns_until_turn_work() override { return m_turned.load() ? CPartPacer::kNoTurnWork : 1; }
  int send_gap_turns() const override { return m_gap; }
  // The thread's look at the stop flag runs a pass of its loop, which
  // takes a begun telegram as its own if one arrives meanwhile: these
  // tests tell which thread finished what, so the thread never looks.
  int idle_look_ms() const override { return 600000; }
  bool starts_on_arrival() const override { return true; }
  int finish_after_ms() const override { return m_finish_after_ms; }
  bool begun_work_answered() const override { return m_answered.load(); }
  bool start_work(const _eib_telegram& tel) override {
    m_answered.store(false);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_holding.store(tel.dest[2] == m_held.load());
    m_go.wait(lock, [&] { return tel.dest[2] != m_held.load(); });
    m_holding.store(false);
    if (tel.dest[2] >= 100) return false;
    record_locked("start", tel);
    return true;
  }
  void finish_work(const _eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    record_locked("finish", tel);
  }
  void work(const _eib_telegram& tel) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    record_locked("work", tel);
  }

 private:
  void record_locked(const char* step, const _eib_telegram& tel) {
    const bool routing = std::this_thread::get_id() == m_router;
    m_steps.push_back(std::string(step) + " " + std::to_string(tel.dest[2]) +
                      (routing ? ":route" : ":part"));
  }
  const int m_gap;
  const int m_finish_after_ms;
  const std::thread::id m_router;  // the test's thread
  mutable std::mutex m_mutex;
  std::condition_variable m_go;
  std::atomic<int> m_held{-1};
  std::atomic<bool> m_holding{false};
  std::atomic<bool> m_turned{false};
  std::atomic<bool> m_answered{false};
  std::vector<std::string> m_steps;
};

_eib_telegram Telegram(uint8_t sub) {
  _eib_telegram tel(CMD_WRITE);
  tel.set_dest_addr(1, 2, sub);
  return tel;
}

}  // namespace

TEST(PartWake, TelegramsAreTakenOnArrivalInOrderAndTheTurnKeepsItsPace) {
  g_reinit.store(false);
  CConfig config;
  for (bool turn_work : {true, false}) {
    PartPtr<WakePart> part = MakePart<WakePart>(config, turn_work);
    ASSERT_EQ(part->start(), 1);
    part->OnNetvar(Telegram(1));
    part->OnNetvar(Telegram(2));
    ASSERT_TRUE(wait_until([&] { return part->taken().size() == 2; })) << turn_work;
    part->OnNetvar(Telegram(3));
    ASSERT_TRUE(wait_until([&] { return part->taken().size() == 3; })) << turn_work;
    EXPECT_EQ(part->taken(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(part->turns(), 0) << "the first turn is a minute away";
    EXPECT_EQ(part->queue_size(), 0u);
  }
}

// Telegrams the part does not act on are queued without waking its thread;
// the next one it acts on wakes it although the queue is not empty, and the
// thread takes them all in their order. (Its first turn is a minute away:
// only a wake-up brings them in time.)
TEST(PartWake, TelegramsItDoesNotActOnWaitForOneItDoes) {
  g_reinit.store(false);
  CConfig config;
  PartPtr<WakePart> part = MakePart<WakePart>(config, true, true);
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(Telegram(1));
  ASSERT_TRUE(wait_until([&] { return part->taken().size() == 1; }));
  part->OnNetvar(Telegram(2));
  part->OnNetvar(Telegram(4));
  part->OnNetvar(Telegram(5));
  ASSERT_TRUE(wait_until([&] { return part->taken().size() == 4; }));
  EXPECT_EQ(part->taken(), (std::vector<int>{1, 2, 4, 5}));
}

TEST(PartWake, PacedPartTurnsOnlyForWorkAndSendsABurstAtOnceWithoutGap) {
  g_reinit.store(false);
  CConfig config;
  for (int gap : {0, 3}) {
    PartPtr<PacedPart> part = MakePart<PacedPart>(config, gap);
    ASSERT_EQ(part->start(), 1);
    // The first turn comes one turn after the start, the next only when
    // planned.
    ASSERT_TRUE(wait_until([&] { return part->turn_calls().size() == 1; })) << gap;
    EXPECT_GE(part->turn_calls()[0], 1) << gap;
    for (uint8_t sub = 1; sub <= 30; ++sub) part->OnNetvar(Telegram(sub));
    ASSERT_TRUE(wait_until([&] { return part->taken().size() == 30; })) << gap;
    std::vector<int> in_order;
    for (int sub = 1; sub <= 30; ++sub) in_order.push_back(sub);
    EXPECT_EQ(part->taken(), in_order) << gap;
    EXPECT_EQ(part->turn_calls().size(), 1u) << gap << ": a turn without work";

    // Woken with work two turns after the last call: the turns that passed
    // meanwhile are counted in one call.
    part->plan(2);
    ASSERT_TRUE(wait_until([&] { return part->turn_calls().size() == 2; })) << gap;
    EXPECT_GE(part->turn_calls()[1], 2) << gap;
  }
}

TEST(PartWake, ATurningPartSleepsOverTheTurnsItPlansWithoutWork) {
  g_reinit.store(false);
  CConfig config;
  PartPtr<PlannedPart> part = MakePart<PlannedPart>(config);
  ASSERT_EQ(part->start(), 1);
  part->plan(1);
  ASSERT_TRUE(wait_until([&] { return part->turn_times().size() == 1; }));
  // Five turns of 10 ms after the last: none of them in between.
  part->plan(5);
  ASSERT_TRUE(wait_until([&] { return part->turn_times().size() >= 2; }));
  const auto times = part->turn_times();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(50));
}

// A telegram that finds the paced part idle leaves on the thread that
// offers it, before the offer returns; the part thread finishes it. With
// a send gap of more than one turn every telegram waits for the part
// thread.
TEST(PartWake, AnIdlePacedPartBeginsATelegramOnTheRoutingThreadUnlessAGapIsDue) {
  g_reinit.store(false);
  CConfig config;
  using Steps = std::vector<std::string>;
  const struct {
    int gap;
    bool on_arrival;  // begun when OnNetvar returns
    Steps steps;
  } cases[] = {
      {0, true, {"start 1:route", "finish 1:part"}},
      {1, true, {"start 1:route", "finish 1:part"}},
      {2, false, {"work 1:part"}},
  };
  for (const auto& c : cases) {
    PartPtr<ArrivingPart> part = MakePart<ArrivingPart>(config, c.gap);
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(wait_until([&] { return part->asleep(); })) << c.gap;
    part->OnNetvar(Telegram(1));
    if (c.on_arrival) {
      const Steps steps = part->steps();
      ASSERT_FALSE(steps.empty()) << c.gap;
      EXPECT_EQ(steps[0], "start 1:route") << c.gap;
    }
    ASSERT_TRUE(wait_until([&] { return part->steps().size() == c.steps.size(); })) << c.gap;
    EXPECT_EQ(part->steps(), c.steps) << c.gap;
    EXPECT_EQ(part->taken_count(), 1u) << c.gap;
  }
}

// While one routing thread begins a telegram, the others' telegrams wait in
// the queue, and the part thread takes them only after it has finished
// that one; a telegram the part declines on arrival is taken before them.
TEST(PartWake, TelegramsOfferedWhileOneIsBegunFollowItInOrder) {
  g_reinit.store(false);
  CConfig config;
  using Steps = std::vector<std::string>;
  const struct {
    uint8_t first;
    Steps steps;
  } cases[] = {
      {1, {"start 1:route", "finish 1:part", "work 2:part", "work 3:part"}},
      {100, {"work 100:part", "work 2:part", "work 3:part"}},
  };
  for (const auto& c : cases) {
    PartPtr<ArrivingPart> part = MakePart<ArrivingPart>(config, 0);
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(wait_until([&] { return part->asleep(); })) << +c.first;
    part->hold(c.first);
    std::thread router([&] { part->OnNetvar(Telegram(c.first)); });
    ASSERT_TRUE(wait_until([&] { return part->holding(); }));
    part->OnNetvar(Telegram(2));
    part->OnNetvar(Telegram(3));
    EXPECT_EQ(part->queue_size(), 2u);
    part->let_go();
    router.join();
    ASSERT_TRUE(wait_until([&] { return part->steps().size() == c.steps.size(); })) << +c.first;
    // The routing thread of the first was not the test's.
    Steps expected = c.steps;
    if (c.first == 1) expected[0] = "start 1:part";
    EXPECT_EQ(part->steps(), expected) << +c.first;
    EXPECT_EQ(part->taken_count(), 3u) << +c.first;
  }
}

// A part that finishes a begun telegram on its acknowledgement: the part
// thread waits for it, and finishes once the part says it came or, without
// it, once the time is up.
TEST(PartWake, ATelegramBegunOnArrivalIsFinishedOnItsAcknowledgementOrInTime) {
  g_reinit.store(false);
  CConfig config;
  for (bool acknowledged : {true, false}) {
    PartPtr<ArrivingPart> part = MakePart<ArrivingPart>(config, 0, acknowledged ? 600000 : 20);
    ASSERT_EQ(part->start(), 1);
    ASSERT_TRUE(wait_until([&] { return part->asleep(); })) << acknowledged;
    part->OnNetvar(Telegram(1));
    if (acknowledged) {
      EXPECT_EQ(part->steps(), (std::vector<std::string>{"start 1:route"}));
      EXPECT_TRUE(part->working());
      part->acknowledge();
    }
    ASSERT_TRUE(wait_until([&] { return part->steps().size() == 2; })) << acknowledged;
    EXPECT_EQ(part->steps(), (std::vector<std::string>{"start 1:route", "finish 1:part"}));
    EXPECT_TRUE(wait_until([&] { return !part->working(); })) << acknowledged;
  }
}

// A part that says the begun telegram is answered has it finished by the
// thread the answer came on, at once: the next telegram finds the part idle
// and begins on arrival, without waiting for the part thread to wake. With
// a telegram queued meanwhile the part thread finishes it and takes that.
TEST(PartWake, AnAnsweredTelegramIsFinishedAtOnceAndTheNextBeginsOnArrival) {
  g_reinit.store(false);
  CConfig config;
  using Steps = std::vector<std::string>;
  PartPtr<ArrivingPart> part = MakePart<ArrivingPart>(config, 0, 600000);
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->asleep(); }));
  part->OnNetvar(Telegram(1));
  EXPECT_EQ(part->steps(), (Steps{"start 1:route"}));
  part->answer();
  EXPECT_EQ(part->steps(), (Steps{"start 1:route", "finish 1:route"}));
  EXPECT_FALSE(part->working());
  part->OnNetvar(Telegram(2));
  EXPECT_EQ(part->steps(), (Steps{"start 1:route", "finish 1:route", "start 2:route"}));
  part->answer();
  EXPECT_EQ(part->taken_count(), 2u);

  // Queued while the begun one waits for its answer (the queued one wakes
  // the part thread, which may finish it before the answer): the part
  // thread finishes it and takes the queued one.
  part->OnNetvar(Telegram(3));
  part->OnNetvar(Telegram(4));
  part->answer();
  const Steps all = {"start 1:route", "finish 1:route", "start 2:route", "finish 2:route",
                     "start 3:route", "finish 3:part",  "work 4:part"};
  ASSERT_TRUE(wait_until([&] { return part->steps().size() == all.size(); }));
  EXPECT_EQ(part->steps(), all);
  EXPECT_EQ(part->taken_count(), 4u);
}
