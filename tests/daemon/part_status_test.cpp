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
  bool heard(int device, DeviceHeard heard) { return device_heard(device, heard); }
  void forget(int device) { forget_device(device); }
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

// A device of the part that does not answer turns the lamp off until it
// answers again or the part no longer uses it; each outage begins and ends
// once, so that a part logs it once.
TEST(PartStatus, ADeviceThatDoesNotAnswerTurnsTheLampOffUntilItAnswers) {
  g_reinit.store(false);
  CConfig config;
  config.m_dmx_config.m_use_it = 1;
  PartPtr<DevicePart> part = MakePart<DevicePart>(config);
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(part->reports_running());

  struct Step {
    const char* what;
    int device;
    DeviceHeard heard;
    bool changes;  // begins or ends an outage
    bool running;  // the lamp afterwards
  };
  const Step steps[] = {
      {"an answer changes nothing", 3, DeviceHeard::Answered, false, true},
      {"a device asked nothing of", 3, DeviceHeard::Nothing, false, true},
      {"device 3 is silent", 3, DeviceHeard::Silent, true, false},
      {"and stays silent", 3, DeviceHeard::Silent, false, false},
      {"device 0 is silent too", 0, DeviceHeard::Silent, true, false},
      {"device 3 answers, 0 does not yet", 3, DeviceHeard::Answered, true, false},
      {"nothing asked of device 0", 0, DeviceHeard::Nothing, false, false},
      {"device 0 answers", 0, DeviceHeard::Answered, true, true},
      {"the last device", DevicePart::kMaxDevices - 1, DeviceHeard::Silent, true, false},
      {"no such device", DevicePart::kMaxDevices, DeviceHeard::Silent, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(part->heard(s.device, s.heard), s.changes);
    EXPECT_EQ(part->reports_running(), s.running);
    EXPECT_EQ(part->devices_answer(), s.running);
  }
  // A restart keeps what is known of the devices; a device the part no
  // longer uses is forgotten.
  ASSERT_EQ(part->start(), 1);
  EXPECT_FALSE(part->reports_running());
  part->forget(DevicePart::kMaxDevices - 1);
  EXPECT_TRUE(part->reports_running());
}
