// Helpers of the tests of the serial device parts: a recorder for the
// telegrams a part hands to the router, data points for its value slots and
// a fixture that plays the device on a pseudo-terminal pair.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "config.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "test_support/part_test.h"
#include "test_support/units.h"

namespace devtest {

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::wait_until;

using test_support::Routed;
using test_support::RouterRecorder;

// A data point with write address 1/middle/sub.
inline _eib_unit data_point(uint8_t eis, uint8_t middle, uint8_t sub) {
  return test_support::Unit("dp", 1, middle, sub, eis);
}

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The daemon's own source address used by the fixtures.
constexpr uint8_t kOwnAddr[3] = {1, 1, 250};

// Plays the device of a serial part on a pseudo-terminal pair. PartT is
// constructed from (CConfig&, PartOutlets).
template <class PartT>
class SerialPartFixture : public test_support::PartTest<PartT> {
 protected:
  using test_support::PartTest<PartT>::config;
  using test_support::PartTest<PartT>::recorder;
  using test_support::PartTest<PartT>::part;

  void SetUp() override {
    test_support::PartTest<PartT>::SetUp();
    ASSERT_TRUE(pty.ok());
    for (int i = 0; i < 3; ++i) config.m_eibd_config.Addr_Sender[i] = kOwnAddr[i];
  }

  // Enables the part on the pseudo-terminal (9600 baud, 8 data bits).
  template <int N>
  void enable(_serial_device_config<N>& c, int protokoll = 0) {
    c.m_fuse_it = 1;
    c.m_protokoll = protokoll;
    CopyText(c.m_comm_port, sizeof(c.m_comm_port), pty.slave_path.c_str());
    c.m_baudrate = 6;
    c.m_databit = 1;
  }
  int start() {
    part.reset(new PartT(config, recorder.outlets()));
    return part->start();
  }
  // Writes to the part from the device side.
  void send(const std::string& text) { send_bytes(bytes_of(text)); }
  void send_bytes(const std::vector<uint8_t>& b) { ASSERT_TRUE(pty.write(b)); }
  // True when nothing reaches the router for quiet_ms.
  bool quiet(int quiet_ms = 400) {
    const size_t before = recorder.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    return recorder.size() == before;
  }

  // Sends frame until pred holds, at most tries times, waiting up to
  // wait_ms after each (10 s in all). The part's seconds are counted once per
  // turn, so a clock step is seen from the frame after the one being read.
  bool send_until(const std::string& frame, const std::function<bool()>& pred, int tries = 20,
                  int wait_ms = 500) {
    for (int i = 0; i < tries; ++i) {
      send(frame);
      if (wait_until(pred, wait_ms)) return true;
    }
    return false;
  }

  CManualClock clock{1700000000000};
  PtyPair pty;
};

}  // namespace devtest
