// The process's limit of descriptors, changed for one test: raised for a
// test that holds thousands of sockets, or brought down to the numbers in
// use so that no further descriptor (or only a few) can be had. The old limit comes back
// with the object.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "test_support/sanitizer_build.h"

namespace test_support {

class DescriptorLimit {
 public:
  // The sanitizers' run-times need descriptors of their own (a pipe to
  // check memory, files to report): without any they report faults that
  // are none.
  static constexpr bool kCanExhaust = !kSanitizerBuild;

  DescriptorLimit() { getrlimit(RLIMIT_NOFILE, &m_old); }
  ~DescriptorLimit() { Restore(); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // At least count descriptors (as far as the hard limit allows).
  bool Raise(rlim_t count) {
    rlimit raised = m_old;
    if (raised.rlim_cur >= count) return true;
    raised.rlim_cur = std::min(count, raised.rlim_max);
    return setrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur == count;
  }
  // No further descriptor from now on: the limit becomes the lowest free
  // number.
  bool Exhaust() { return Allow(0); }
  // Only count further descriptors from now on: the limit becomes the
  // lowest free number and count.
  bool Allow(rlim_t count) {
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest_free < 0) return false;
    close(lowest_free);
    rlimit few = m_old;
    few.rlim_cur = std::min(static_cast<rlim_t>(lowest_free) + count, m_old.rlim_cur);
    return setrlimit(RLIMIT_NOFILE, &few) == 0;
  }
  void Restore() { setrlimit(RLIMIT_NOFILE, &m_old); }

 private:
  rlimit m_old{};
};

}  // namespace test_support
