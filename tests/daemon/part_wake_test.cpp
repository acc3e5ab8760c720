// The part thread wakes for work: a queued telegram is taken when it
// arrives, not at the next turn, while the turn hook keeps its own pace; a
// part without turn work never turns.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "test_support/wait.h"

namespace {

using test_support::wait_until;

// A turn far longer than any wait of the test.
const PartDescriptor kSlowTurns = {"CQuarzel_SLOW", "thread_slow_write", 90, 1000,
                                   PartFamily::CreatedOnce, NetvarGate::ThreadOnly, 60000, 0,
                                   false, nullptr};

class WakePart : public CDaemonPart {
 public:
  WakePart(const CConfig& config, bool turn_work)
      : CDaemonPart(kSlowTurns, config), m_turn_work(turn_work) {}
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

 private:
  static constexpr int kMax = 16;
  const bool m_turn_work;
  std::atomic<int> m_turns{0};
  std::atomic<int> m_count{0};
  int m_subs[kMax] = {};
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
