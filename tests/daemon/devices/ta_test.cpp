// The TA part: a thread that only drains its queue, started while UseIt is
// set and ended only by stop.
#include <gtest/gtest.h>

#include <memory>

#include "common/net_test_util.h"
#include "daemon_flags.h"
#include "devices/ta.h"
#include "part_factory.h"

using nettest::wait_until;

class TaPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    config = std::make_unique<CConfig>();
    part = CreatePart(PART_TA, *config, PartOutlets{});
  }
  void TearDown() override { part.reset(); }

  std::unique_ptr<CConfig> config;
  PartPtr<CDaemonPart> part;
};

TEST_F(TaPart, DisabledStartReturnsOneWithoutThread) {
  ASSERT_NE(dynamic_cast<CQuarzel_TA*>(part.get()), nullptr);
  EXPECT_EQ(part->start(), 1);
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);
}

TEST_F(TaPart, ThreadDrainsQueueUntilStop) {
  config->m_ta_config.UseIt = 1;
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());

  // The thread does not look at UseIt again: only stop ends it.
  config->m_ta_config.UseIt = 0;
  for (int k = 0; k < 20; k++) part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_TRUE(wait_until([&] { return part->taken_count() == 20; }));
  EXPECT_TRUE(part->reports_running());

  EXPECT_EQ(part->stop(), 1);
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);
}
