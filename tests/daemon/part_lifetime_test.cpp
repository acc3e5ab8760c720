// Lifetimes across threads: a part's thread ends before the part object
// goes, and a reload of the settings waits for the threads that read them.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "config.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "parts.h"
#include "settings_gate.h"
#include "test_support/wait.h"

namespace {

using test_support::wait_until;

// A part whose turn uses its own members and which checks, while it is
// being destroyed, that its thread no longer runs.
class TurningPart : public CDaemonPart {
 public:
  TurningPart(const CConfig& config, std::atomic<int>& thread_at_destruction)
      : CDaemonPart(GetPartDescriptor(PART_DMX), config),
        m_thread_at_destruction(thread_at_destruction) {}
  ~TurningPart() override { m_thread_at_destruction.store(thread_flag() ? 1 : 0); }
  int turns() const { return m_turns.load(); }
  bool interrupted() const { return m_interrupted.load(); }

 protected:
  void turn() override {
    ++m_turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void interrupt_device() override { m_interrupted.store(true); }

 private:
  std::atomic<int>& m_thread_at_destruction;
  std::atomic<int> m_turns{0};
  std::atomic<bool> m_interrupted{false};
};

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
void IgnoreThisThreadsAccesses() { __tsan_ignore_thread_begin(); }
#else
void IgnoreThisThreadsAccesses() {}
#endif

}  // namespace

TEST(PartLifetime, OwnerEndsTheThreadBeforeThePartIsDestroyed) {
  g_reinit.store(false);
  CConfig config;
  config.m_dmx_config.m_use_it = 1;
  std::atomic<int> thread_at_destruction{-1};
  PartPtr<TurningPart> part = MakePart<TurningPart>(config, thread_at_destruction);
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return part->turns() > 2; }));
  part.reset();
  EXPECT_EQ(thread_at_destruction.load(), 0) << "the thread ran while the part was destroyed";
}

TEST(PartLifetime, DeletingARunningPartWithoutItsOwnerIsRefused) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        CConfig config;
        config.m_dmx_config.m_use_it = 1;
        std::atomic<int> unused{0};
        auto* part = new TurningPart(config, unused);
        part->start();
        // The race this deletion starts is the point: under ThreadSanitizer
        // the deleting thread's accesses are not watched, so that the part's
        // own refusal is what ends the program.
        IgnoreThisThreadsAccesses();
        delete part;
      },
      "CQuarzel_DMX destroyed with its thread running");
}

TEST(SettingsGate, ReloadWaitsForTheTurnInsideAndKeepsNewTurnsOut) {
  g_reinit.store(false);
  std::atomic<bool> inside{false};
  std::atomic<bool> leave{false};
  std::thread reader([&] {
    CSettingsTurn turn;
    ASSERT_TRUE(static_cast<bool>(turn));
    inside.store(true);
    while (!leave.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(wait_until([&] { return inside.load(); }));

  std::atomic<bool> reloading{false};
  std::atomic<bool> reloaded{false};
  std::thread writer([&] {
    reloading.store(true);
    CSettingsReload reload;
    reloaded.store(true);
    {
      CSettingsTurn refused;
      EXPECT_FALSE(static_cast<bool>(refused)) << "a turn began during the reload";
    }
  });
  ASSERT_TRUE(wait_until([&] { return reloading.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(reloaded.load()) << "the reload did not wait for the turn inside";
  leave.store(true);
  reader.join();
  writer.join();
  EXPECT_TRUE(reloaded.load());
  CSettingsTurn after;
  EXPECT_TRUE(static_cast<bool>(after));
}

// A reload waits for a turn inside only up to its limit; then it is not
// held and the gate is open again.
TEST(SettingsGate, ReloadGivesUpAfterItsLimit) {
  g_reinit.store(false);
  std::atomic<bool> inside{false};
  std::atomic<bool> leave{false};
  std::thread reader([&] {
    CSettingsTurn turn;
    inside.store(true);
    while (!leave.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(wait_until([&] { return inside.load(); }));
  {
    CSettingsReload reload(20);
    EXPECT_FALSE(static_cast<bool>(reload));
    CSettingsTurn turn;
    EXPECT_TRUE(static_cast<bool>(turn)) << "the gate stayed closed";
  }
  leave.store(true);
  reader.join();
  CSettingsReload reload(20);
  EXPECT_TRUE(static_cast<bool>(reload));
}

TEST(SettingsGate, ReinitFlagAloneKeepsTurnsOut) {
  g_reinit.store(true);
  {
    CSettingsTurn turn;
    EXPECT_FALSE(static_cast<bool>(turn));
  }
  g_reinit.store(false);
  CSettingsTurn turn;
  EXPECT_TRUE(static_cast<bool>(turn));
}
