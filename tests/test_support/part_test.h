// The frame of a daemon part test: the part's settings, what the part hands
// to the router recorded, no re-initialisation running, and the system clock
// back after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "clock.h"
#include "config.h"
#include "daemon_flags.h"
#include "part_frame.h"
#include "test_support/wait.h"

namespace test_support {

struct Routed {
  _eib_telegram t;
  int channel;
};

// Records what a part sends to the router.
class RouterRecorder {
 public:
  PartOutlets outlets() {
    PartOutlets out;
    out.send_netvar = [this](const _eib_telegram& t, int channel) {
      std::lock_guard<std::mutex> g(m_mutex);
      m_routed.push_back({t, channel});
    };
    return out;
  }
  size_t size() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_routed.size();
  }
  std::vector<Routed> all() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_routed;
  }
  Routed at(size_t i) const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_routed.at(i);
  }
  // The telegrams to group address main/middle/sub.
  std::vector<_eib_telegram> to(uint8_t main, uint8_t middle, uint8_t sub) const {
    std::vector<_eib_telegram> out;
    for (const Routed& r : all()) {
      if (r.t.dest[0] == main && r.t.dest[1] == middle && r.t.dest[2] == sub) out.push_back(r.t);
    }
    return out;
  }
  bool wait_size(size_t n, int timeout_ms = kWaitMs) const {
    return wait_until([&] { return size() >= n; }, timeout_ms);
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_routed.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Routed> m_routed;
};

// PartT is the part under test; the test makes it with config and
// recorder.outlets() (or outlets of its own).
template <class PartT>
class PartTest : public ::testing::Test {
 protected:
  using Routed = test_support::Routed;

  void SetUp() override { g_reinit.store(false); }
  void TearDown() override {
    part.reset();
    SetClock(nullptr);
  }

  CConfig config;
  RouterRecorder recorder;
  PartPtr<PartT> part;
};

}  // namespace test_support
