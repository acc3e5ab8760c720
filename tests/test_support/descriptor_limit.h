// The limit of descriptors of this process, or of a child (a daemon under
// test), changed for one test: raised for a test that holds thousands of
// sockets, or brought down to the numbers in use so that no further
// descriptor (or only a few) can be had. The old limit comes back with the
// object.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "test_support/sanitizer_build.h"

namespace test_support {

class DescriptorLimit {
 public:
  // The sanitizers' run-times need descriptors of their own (a pipe to
  // check memory, files to report): without any they report faults that
  // are none.
  static constexpr bool kCanExhaust = !kSanitizerBuild;

  // pid 0: this process.
  explicit DescriptorLimit(pid_t pid = 0) : m_pid(pid) {
    prlimit(m_pid, RLIMIT_NOFILE, nullptr, &m_old);
  }
  ~DescriptorLimit() { Restore(); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // At least count descriptors (as far as the hard limit allows).
  bool Raise(rlim_t count) {
    rlimit raised = m_old;
    if (raised.rlim_cur >= count) return true;
    raised.rlim_cur = std::min(count, raised.rlim_max);
    return prlimit(m_pid, RLIMIT_NOFILE, &raised, nullptr) == 0 && raised.rlim_cur == count;
  }
  // No further descriptor from now on: the limit becomes the lowest free
  // number.
  bool Exhaust() { return Allow(0); }
  // Only count further descriptors from now on: the limit becomes the
  // lowest free number and count.
  bool Allow(rlim_t count) {
    const int lowest_free = m_pid == 0 ? OwnLowestFree() : LowestFreeOf(m_pid);
    if (lowest_free < 0) return false;
    rlimit few = m_old;
    few.rlim_cur = std::min(static_cast<rlim_t>(lowest_free) + count, m_old.rlim_cur);
    return prlimit(m_pid, RLIMIT_NOFILE, &few, nullptr) == 0;
  }
  void Restore() { prlimit(m_pid, RLIMIT_NOFILE, &m_old, nullptr); }

 private:
  static int OwnLowestFree() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd;
  }
  // The lowest number no descriptor of process pid has.
  static int LowestFreeOf(pid_t pid) {
    std::set<int> used;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      used.insert(std::atoi(entry.path().filename().c_str()));
    }
    if (error) return -1;
    int free = 0;
    while (used.count(free) != 0) ++free;
    return free;
  }

  pid_t m_pid = 0;
  rlimit m_old{};
};

}  // namespace test_support
