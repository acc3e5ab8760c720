/*
 * Keeps one map of records per address and one shared time mark, and derives waits, ranks and log
 * decisions from them with the caller's clock. Each public method takes m_lock once and then works
 * through helpers that take no lock; the mutex is not recursive, so calling one public method from
 * another would deadlock. Events are entered through record(), which can return null when the
 * table is full, while queries only look the address up and create nothing.
 */
#include "network_svr_guard.h"

#include <algorithm>
#include <cmath>

namespace {
// The burst of the shared budget: as many logons as it grants a second.
constexpr int64_t kSharedBurstMs =
    (CNetwork_Svr_Guard::kSharedLogonsPerSecond - 1) * CNetwork_Svr_Guard::kSharedLogonIntervalMs;
// The part of the burst an address with wrong logons may use.
// The connections of an address are remembered until they count less
// than this (two half-lives after the last).
constexpr double kConnectionsKept = 0.25;
// 700 ms against the full 950: from an idle budget guessers get 15 logons at once and newcomers
// 20.
constexpr int64_t kGuessersBurstMs =
    kSharedBurstMs -
    CNetwork_Svr_Guard::kSharedLogonsKeptForNewcomers * CNetwork_Svr_Guard::kSharedLogonIntervalMs;
}  // namespace

int64_t CNetwork_Svr_Guard::delay_ms(int failures) {
  // The cap of 16 keeps the shift from overflowing at large failure counts. Three failures give
  // 1000 ms, four 2000, seven 16000, eight or more the maximum of 30000.
  const int doublings = std::min(failures - kFreeLogonFailures, 16);
  return std::min(kMaxLogonDelayMs, kLogonDelayMs << std::max(doublings, 0));
}

int64_t CNetwork_Svr_Guard::own_wait_ms(const Record& r, int64_t now) {
  if (r.failures < kFreeLogonFailures || now - r.last_failure_ms >= kForgetFailuresMs) return 0;
  return std::max<int64_t>(0, r.last_failure_ms + delay_ms(r.failures) - now);
}

bool CNetwork_Svr_Guard::knows_right_logon(const Record& r, int64_t now) {
  return r.right_logon_ms >= 0 && now - r.right_logon_ms < kKeepRightLogonMs;
}

bool CNetwork_Svr_Guard::has_failures(const Record& r, int64_t now) {
  return r.failures > 0 && now - r.last_failure_ms < kForgetFailuresMs;
}

double CNetwork_Svr_Guard::connections(const Record& r, int64_t now) {
  if (r.connections <= 0) return 0;
  // A now earlier than connections_ms counts as no time passed, since a negative age would make
  // the count grow. A count of 4 is 1 after 60 s.
  const double half_lives =
      static_cast<double>(std::max<int64_t>(0, now - r.connections_ms)) / kConnectionsHalfLifeMs;
  return r.connections * std::exp2(-half_lives);
}

int CNetwork_Svr_Guard::churn(const Record& r, int64_t now) {
  const double n = connections(r, now);
  return n < 2 ? 0 : static_cast<int>(std::log2(n));
}

// Recent connections alone do not protect a record here, although take_summaries keeps one for
// them; in a full table such an address can lose its count.
bool CNetwork_Svr_Guard::remembers(const Record& r, int64_t now) {
  if (has_failures(r, now) || knows_right_logon(r, now)) return true;
  for (const Record::Period& p : r.periods)
    if (p.start_ms >= 0 && now - p.start_ms < kRefusalLogPeriodMs) return true;
  return false;
}

CNetwork_Svr_Guard::Record* CNetwork_Svr_Guard::record(uint32_t addr, int64_t now) {
  auto it = m_records.find(addr);
  if (it == m_records.end()) {
    if (m_records.size() >= kMaxAddresses) {
      // Never because others arrived: only one with nothing left to
      // remember makes room.
      auto oldest = m_records.end();
      for (auto r = m_records.begin(); r != m_records.end(); ++r) {
        if (remembers(r->second, now)) continue;
        if (oldest == m_records.end() || r->second.last_seen_ms < oldest->second.last_seen_ms)
          oldest = r;
      }
      if (oldest == m_records.end()) return nullptr;
      // Counts not yet reported move to m_dropped, so the next take_summaries still delivers them
      // after the erase.
      take(oldest->first, oldest->second, now, true, &m_dropped);
      m_records.erase(oldest);
    }
    it = m_records.emplace(addr, Record()).first;
  }
  Record& r = it->second;
  r.last_seen_ms = now;
  // Cleared before the caller sees the record, so that count_failure starts again at 1.
  if (r.failures > 0 && now - r.last_failure_ms >= kForgetFailuresMs) r.failures = 0;
  return &r;
}

int64_t CNetwork_Svr_Guard::logon_wait_ms(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_records.find(addr);
  return it == m_records.end() ? 0 : own_wait_ms(it->second, now);
}

bool CNetwork_Svr_Guard::made_wrong_logons(uint32_t addr, int64_t now) const {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_records.find(addr);
  return it != m_records.end() && has_failures(it->second, now);
}

int64_t CNetwork_Svr_Guard::logon_admit(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_records.find(addr);
  bool guessing = false;
  if (it != m_records.end()) {
    const int64_t own = own_wait_ms(it->second, now);
    if (own > 0) return own;
    // A known address takes no place in the budget, but its own delay above still applies.
    if (knows_right_logon(it->second, now)) return 0;
    guessing = has_failures(it->second, now) || churn(it->second, now) > 0;
  }
  const int64_t burst = guessing ? kGuessersBurstMs : kSharedBurstMs;
  // Lifting the mark to now keeps idle time from earning more than the burst, and keeps the
  // initial INT64_MIN out of the subtraction below.
  const int64_t paid = std::max(m_shared_paid_ms, now);
  // From an idle budget, 20 newcomers move the mark in steps of 50 ms to now + 1000; the next is
  // told to wait 1000 - 950 = 50 ms. Nothing is reserved for it, so the caller must ask again.
  if (paid - now > burst) return paid - burst - now;
  m_shared_paid_ms = paid + kSharedLogonIntervalMs;
  return 0;
}

bool CNetwork_Svr_Guard::count_failure(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record* r = record(addr, now);
  // An address the table cannot hold has no free failures: each of its
  // connections ends with its first wrong logon.
  if (r == nullptr) return true;
  ++r->failures;
  r->last_failure_ms = now;
  // The third failure already delays the next logon; the fourth is the first to return true.
  return r->failures > kFreeLogonFailures;
}

void CNetwork_Svr_Guard::logon_accepted(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record* r = record(addr, now);
  // Must be read before right_logon_ms is set, which would make every address look known and stop
  // the refund below.
  const bool known = r != nullptr && knows_right_logon(*r, now);
  if (r != nullptr) {
    r->failures = 0;
    r->right_logon_ms = now;
  }
  // Its place in the shared budget is given back.
  if (!known && m_shared_paid_ms > now)
    m_shared_paid_ms = std::max(now, m_shared_paid_ms - kSharedLogonIntervalMs);
}

void CNetwork_Svr_Guard::count_connection(uint32_t addr, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record* r = record(addr, now);
  if (r == nullptr) return;
  r->connections = connections(*r, now) + 1;
  r->connections_ms = now;
}

CNetwork_Svr_Guard::Standing CNetwork_Svr_Guard::standing(uint32_t addr, int64_t now) const {
  std::lock_guard<std::mutex> g(m_lock);
  Standing s;
  const auto it = m_records.find(addr);
  if (it == m_records.end()) return s;
  s.right_logon = knows_right_logon(it->second, now);
  s.wrong_logons = has_failures(it->second, now);
  s.churn = churn(it->second, now);
  return s;
}

CNetwork_Svr_Guard::Refusal CNetwork_Svr_Guard::refusal(uint32_t addr, Kind kind, int64_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  Record* r = record(addr, now);
  Record::Period& p = (r != nullptr ? *r : m_others).periods[kind];
  if (p.start_ms >= 0 && now - p.start_ms < kRefusalLogPeriodMs) {
    ++p.not_logged;
    return {false, 0};
  }
  // Six refusals within a minute write one line and count five; the next one after it carries that
  // 5, or 0 if take_summaries reported them first.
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
  take(kOtherAddresses, m_others, now, all, &due);
  for (auto it = m_records.begin(); it != m_records.end();) {
    Record& r = it->second;
    // Has to come before the erase, or ended periods would lose their counts. With all set every
    // record goes, failures and right logons included.
    take(it->first, r, now, all, &due);
    // Nothing left to remember: the record goes.
    bool keep = !all && has_failures(r, now);
    keep = keep || (!all && knows_right_logon(r, now));
    keep = keep || (!all && connections(r, now) >= kConnectionsKept);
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
  const auto look = [&](const Record& r) {
    for (const Record::Period& p : r.periods) {
      if (p.not_logged == 0) continue;
      // An overdue summary gives 0, because a negative value would read as none waiting.
      const int64_t left = std::max<int64_t>(0, p.start_ms + kRefusalLogPeriodMs - now);
      if (next < 0 || left < next) next = left;
    }
  };
  look(m_others);
  for (const auto& entry : m_records) look(entry.second);
  return next;
}
