// The running state a part reports to message 40 (its service lamp on the
// panels): one rule of the part frame for every part, its thread running
// and its device open since the last start.
#include <atomic>

#include <gtest/gtest.h>

#include "config.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "parts.h"

namespace {

// A created-once part whose device opens when told to, and which can lose
// it later.
class DevicePart : public CDaemonPart {
 public:
  explicit DevicePart(const CConfig& config) : CDaemonPart(GetPartDescriptor(PART_DMX), config) {}
  void lose_device() { set_device_up(false); }
  std::atomic<bool> opens{true};

 protected:
  bool open_device() override { return opens.load(); }
};

}  // namespace

TEST(PartStatus, RunningMeansThreadUpAndDeviceOpenSinceTheLastStart) {
  g_reinit.store(false);
  CConfig config;
  config.m_dmx_config.m_use_it = 1;
  PartPtr<DevicePart> part = MakePart<DevicePart>(config);

  part->opens.store(false);
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->thread_flag());
  EXPECT_FALSE(part->reports_running()) << "the device did not open";

  part->opens.store(true);
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());

  part->lose_device();
  EXPECT_TRUE(part->thread_flag());
  EXPECT_FALSE(part->reports_running()) << "the device was lost";
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running()) << "the next start opened it again";
}
