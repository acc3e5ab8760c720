/*
 * Merges repeated requests into one run, due when the requests pause or the longest wait since the
 * first one ends, whichever comes first.
 */
#include "burst_merge.h"

#include <algorithm>

void CBurstMerge::request(int64_t now_ms) {
  if (!m_pending) m_first_ms = now_ms;
  m_pending = true;
  m_last_ms = now_ms;
}

int64_t CBurstMerge::wait_ms(int64_t now_ms) const {
  if (!m_pending) return -1;
  const int64_t due = std::min(m_last_ms + m_quiet_ms, m_first_ms + m_max_ms);
  return std::max<int64_t>(0, due - now_ms);
}

bool CBurstMerge::take_due(int64_t now_ms) {
  if (wait_ms(now_ms) != 0) return false;
  m_pending = false;
  return true;
}
