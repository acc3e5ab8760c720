// Whether a thread has really ended, not only finished its job: a thread
// that calls MarkThreadEnd(flag) sets flag when its thread-local objects are
// destroyed, which happens at the very end of the thread, a little later
// (ended_delay_ms) than the job itself. An owner that joins its threads
// sees the flag set once it has waited; one that only counts finished jobs
// (or detaches) does not.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace test_support {

inline void MarkThreadEnd(std::atomic<bool>* flag, int ended_delay_ms = 100) {
  struct EndMark {
    std::atomic<bool>* flag = nullptr;
    int delay_ms = 0;
    ~EndMark() {
      if (flag == nullptr) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      flag->store(true);
    }
  };
  thread_local EndMark mark;
  mark.flag = flag;
  mark.delay_ms = ended_delay_ms;
}

}  // namespace test_support
