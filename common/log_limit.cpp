/*
 * Limits repeated log lines by key: the first line of a key is written at once, and later ones
 * only raise a count until the period ends. An entry in m_periods means that the key's period is
 * still running, so admit removes ended periods before it looks a key up. The summaries come from
 * flush_locked, which admit and flush call with m_lock held.
 */
#include "log_limit.h"

#include <cstdarg>
#include <cstdio>

#include "log.h"

CLogLimit::CLogLimit(int64_t period_ms) : m_period_ms(period_ms) {}

void CLogLimit::set_period_ms(int64_t ms) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_period_ms = ms;
}

int64_t CLogLimit::period_ms() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_period_ms;
}

bool CLogLimit::admit(const std::string& key, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(m_lock);
  flush_locked(now_ms, false);
  auto it = m_periods.find(key);
  // With 64 entries held, a new key is counted under kOtherKey; the first such key creates that
  // entry, so the map can reach 65.
  if (it == m_periods.end() && m_periods.size() >= kMaxKeys) it = m_periods.find(kOtherKey);
  if (it != m_periods.end()) {
    ++it->second.not_logged;
    return false;
  }
  m_periods[m_periods.size() >= kMaxKeys ? std::string(kOtherKey) : key].start_ms = now_ms;
  return true;
}

bool CLogLimit::log(const std::string& key, int64_t now_ms, const char* fmt, ...) {
  if (!admit(key, now_ms)) return false;
  char text[4096];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  write_log_self_bounded("%s", text);
  return true;
}

void CLogLimit::flush(int64_t now_ms, bool all) {
  std::lock_guard<std::mutex> lock(m_lock);
  flush_locked(now_ms, all);
}

void CLogLimit::flush_locked(int64_t now_ms, bool all) {
  for (auto it = m_periods.begin(); it != m_periods.end();) {
    if (!all && now_ms - it->second.start_ms < m_period_ms) {
      ++it;
      continue;
    }
    if (it->second.not_logged > 0)
      write_log_self_bounded("%s ... and %d more\n", it->first.c_str(), it->second.not_logged);
    it = m_periods.erase(it);
  }
}

int64_t CLogLimit::next_flush_ms(int64_t now_ms) const {
  std::lock_guard<std::mutex> lock(m_lock);
  int64_t next = -1;
  for (const auto& p : m_periods) {
    if (p.second.not_logged == 0) continue;
    // A period begun at 1000 with a length of 60000 gives 30000 when now_ms is 31000.
    int64_t due = p.second.start_ms + m_period_ms - now_ms;
    if (due < 0) due = 0;
    if (next < 0 || due < next) next = due;
  }
  return next;
}

int CLogLimit::poll_wait_ms(int64_t now_ms) const {
  const int64_t due = next_flush_ms(now_ms);
  constexpr int64_t kMaxWaitMs = 1000;
  return due < 0 ? -1 : static_cast<int>(due < kMaxWaitMs ? due : kMaxWaitMs);
}
