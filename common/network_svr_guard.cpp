#include "network_svr_guard.h"

#include <algorithm>

int64_t CNetwork_Svr_Guard::delay_ms(int failures) {
  const int doublings = std::min(failures - kFreeLogonFailures, 16);
  return std::min(kMaxLogonDelayMs, kLogonDelayMs << std::max(doublings, 0));
}

CNetwork_Svr_Guard::Record& CNetwork_Svr_Guard::record(uint32_t addr, int64_t now) {
  auto it = m_records.find(addr);
  if (it == m_records.end()) {
    if (m_records.size() >= kMaxAddresses) {
      auto oldest = m_records.begin();
      for (auto r = m_records.begin(); r != m_records.end(); ++r)
        if (r->second.last_seen_ms < oldest->second.last_seen_ms) oldest = r;
      take(oldest->first, oldest->second, now, true, &m_dropped);
      m_records.erase(oldest);
    }
    it = m_records.emplace(addr, Record()).first;
  }
  Record& r = it->second;
  r.last_seen_ms = now;
  if (r.failures > 0 && now - r.last_failure_ms >= kForgetFailuresMs) r.failures = 0;
  return r;
}

int64_t CNetwork_Svr_Guard::logon_wait_ms(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_records.find(addr);
  if (it == m_records.end()) return 0;
  const Record& r = it->second;
  if (r.failures < kFreeLogonFailures || now - r.last_failure_ms >= kForgetFailuresMs) return 0;
  return std::max<int64_t>(0, r.last_failure_ms + delay_ms(r.failures) - now);
}

bool CNetwork_Svr_Guard::count_failure(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record& r = record(addr, now);
  ++r.failures;
  r.last_failure_ms = now;
  return r.failures > kFreeLogonFailures;
}

void CNetwork_Svr_Guard::logon_accepted(uint32_t addr) {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_records.find(addr);
  if (it != m_records.end()) it->second.failures = 0;
}

CNetwork_Svr_Guard::Refusal CNetwork_Svr_Guard::refusal(uint32_t addr, Kind kind, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record::Period& p = record(addr, now).periods[kind];
  if (p.start_ms >= 0 && now - p.start_ms < kRefusalLogPeriodMs) {
    ++p.not_logged;
    return {false, 0};
  }
  const Refusal written{true, p.not_logged};
  p.not_logged = 0;
  p.start_ms = now;
  return written;
}

void CNetwork_Svr_Guard::take(uint32_t addr, Record& r, int64_t now, bool all,
                              std::vector<Summary>* out) {
  for (int k = 0; k < kKinds; ++k) {
    Record::Period& p = r.periods[k];
    if (p.not_logged > 0 && (all || now - p.start_ms >= kRefusalLogPeriodMs)) {
      out->push_back({addr, static_cast<Kind>(k), p.not_logged});
      p.not_logged = 0;
    }
  }
}

std::vector<CNetwork_Svr_Guard::Summary> CNetwork_Svr_Guard::take_summaries(int64_t now, bool all) {
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<Summary> due;
  due.swap(m_dropped);
  for (auto it = m_records.begin(); it != m_records.end();) {
    Record& r = it->second;
    take(it->first, r, now, all, &due);
    // Nothing left to remember: the record goes.
    bool keep = !all && r.failures > 0 && now - r.last_failure_ms < kForgetFailuresMs;
    for (const Record::Period& p : r.periods)
      keep = keep || (!all && p.start_ms >= 0 && now - p.start_ms < kRefusalLogPeriodMs);
    if (keep)
      ++it;
    else
      it = m_records.erase(it);
  }
  return due;
}

int64_t CNetwork_Svr_Guard::next_summary_ms(int64_t now) const {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_dropped.empty()) return 0;
  int64_t next = -1;
  for (const auto& entry : m_records) {
    for (const Record::Period& p : entry.second.periods) {
      if (p.not_logged == 0) continue;
      const int64_t left = std::max<int64_t>(0, p.start_ms + kRefusalLogPeriodMs - now);
      if (next < 0 || left < next) next = left;
    }
  }
  return next;
}
