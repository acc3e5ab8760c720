// Waiting in tests: a test that waits for a thread, a timer or a socket
// waits for the condition itself, with a deadline generous enough that a
// busy machine never fails it; the wait ends as soon as the condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// How long a test waits for something that is bound to happen.
constexpr int kWaitMs = 10000;

// Waits until pred() holds, at most timeout_ms. Returns pred()'s last value.
inline bool wait_until(const std::function<bool()>& pred, int timeout_ms = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace test_support
