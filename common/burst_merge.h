// One run for a burst of requests: a reload that a peer may ask for
// thousands of times in a row is done once the requests pause, or at the
// latest a while after the first one waiting, so that a stream that never
// pauses still gets its work done now and then. Pure: the caller passes the
// time (ms of a monotonic clock) and runs the work when take_due says so.
#pragma once

#include <cstdint>

class CBurstMerge {
 public:
  // quiet_ms: the pause that ends a burst; max_ms: the longest a waiting
  // request waits while the requests go on.
  CBurstMerge(int64_t quiet_ms, int64_t max_ms) : m_quiet_ms(quiet_ms), m_max_ms(max_ms) {}

  void request(int64_t now_ms);
  bool pending() const { return m_pending; }
  // Milliseconds until the waiting run is due (0: now); -1 when none waits.
  int64_t wait_ms(int64_t now_ms) const;
  // True when the waiting run is due now; it no longer waits then.
  bool take_due(int64_t now_ms);

 private:
  int64_t m_quiet_ms;
  int64_t m_max_ms;
  bool m_pending = false;
  int64_t m_first_ms = 0;
  int64_t m_last_ms = 0;
};
