// The Fronius inverter part: started only with an enabled inverter, the
// running answer and message 802 with 16 zero bytes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "clock.h"
#include "common/net_test_util.h"
#include "daemon_flags.h"
#include "devices/wr_fronius.h"
#include "part_factory.h"

using nettest::wait_until;

// The fixture builds the part through the factory on a fresh config and records what it sends to
// the panels as id and bytes. Tests edit that config before calling start(), whose outcome depends
// on it, then check the thread state and the recorded messages.
class WrFroniusPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    config = std::make_unique<CConfig>();
    PartOutlets out;
    out.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
      std::lock_guard<std::mutex> g(mutex);
      // Copied, so the later comparison does not depend on the sender's buffer still existing.
      const uint8_t* b = static_cast<const uint8_t*>(data);
      panels.push_back({id, std::vector<uint8_t>(b, b + size)});
    };
    part = CreatePart(PART_WR_FRONIUS, *config, out);
    fronius = dynamic_cast<CQuarzel_WR_FRONIUS*>(part.get());
  }
  // Members are destroyed in reverse order, so without this reset the part would outlive mutex and
  // panels, which its outlet uses.
  void TearDown() override { part.reset(); }

  std::unique_ptr<CConfig> config;
  PartPtr<CDaemonPart> part;
  CQuarzel_WR_FRONIUS* fronius = nullptr;
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> panels;
};

TEST_F(WrFroniusPart, AllDisabledStartsNoThread) {
  ASSERT_NE(fronius, nullptr);
  EXPECT_EQ(part->start(), 1);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running());
  // With no thread to take telegrams, this one must not stay queued.
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);
}

TEST_F(WrFroniusPart, EnabledReportsRunningAndZeroState) {
  ASSERT_NE(fronius, nullptr);
  // Entry 1 alone is enabled, so entry 0 need not be in use for a start.
  config->m_wr_fronius_config[1].UseIt = 1;
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  // A second start keeps one thread going.
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());

  part->send_status();
  {
    std::lock_guard<std::mutex> g(mutex);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].first, MSG_SERVICE_RUNNING_FRONIUS);
    EXPECT_EQ(panels[0].second, std::vector<uint8_t>(16, 0));
  }
  for (int k = 0; k < 10; k++) part->OnNetvar(_eib_telegram(CMD_WRITE));
  // Another thread takes the telegrams, hence the wait for the count.
  EXPECT_TRUE(wait_until([&] { return part->taken_count() == 10; }));

  // Disabled by a reload: the restart ends the thread and starts none.
  config->m_wr_fronius_config[1].UseIt = 0;
  EXPECT_EQ(part->start(), 1);
  EXPECT_FALSE(part->reports_running());
}
