#include "log_gate.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// The entry the lines of sites beyond the table share.
const void* const kOtherSites = nullptr;
}  // namespace

CLogGate::CLogGate(const LogBound& bound) : m_bound(bound), m_next_due_ms(INT64_MAX) {}

void CLogGate::set_bound(const LogBound& bound) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bound = bound;
  m_sites.clear();
  m_next_due_ms = INT64_MAX;
}

LogBound CLogGate::bound() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bound;
}

int64_t CLogGate::next_due_ms(int64_t now_ms) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_next_due_ms == INT64_MAX) return -1;
  return std::max<int64_t>(0, m_next_due_ms - now_ms);
}

CLogGate::Site& CLogGate::site_locked(const void* site, int64_t now_ms) {
  auto it = m_sites.find(site);
  if (it != m_sites.end()) return it->second;
  if (m_sites.size() >= kMaxSites) {
    // Sites that wrote nothing for as long as their burst takes to fill
    // again are as good as new: they make room.
    const double refill_ms =
        m_bound.lines_per_second > 0 ? 1000.0 * m_bound.burst_lines / m_bound.lines_per_second : 0;
    for (auto e = m_sites.begin(); e != m_sites.end();) {
      if (!e->second.muted && e->first != kOtherSites &&
          static_cast<double>(now_ms - e->second.last_ms) >= refill_ms)
        e = m_sites.erase(e);
      else
        ++e;
    }
    if (m_sites.size() >= kMaxSites) site = kOtherSites;
  }
  it = m_sites.find(site);
  if (it == m_sites.end()) {
    it = m_sites.emplace(site, Site()).first;
    it->second.last_ms = now_ms;
    it->second.tokens = m_bound.burst_lines;
  }
  return it->second;
}

namespace {

// The end of the line that starts at begin (after its line break, or the
// end of the text).
size_t LineEnd(const char* text, size_t len, size_t begin) {
  const void* brk = memchr(text + begin, '\n', len - begin);
  return brk == nullptr ? len : static_cast<size_t>(static_cast<const char*>(brk) - text) + 1;
}

// The lines of a text from begin on: its line breaks, and a last line
// without one.
int64_t LinesOf(const char* text, size_t len, size_t begin) {
  int64_t lines = 0;
  for (size_t at = begin; at < len; at = LineEnd(text, len, at)) ++lines;
  return lines;
}

}  // namespace

size_t CLogGate::admit(const void* site, const char* text, size_t len, int64_t now_ms,
                       std::vector<std::string>* due) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (now_ms >= m_next_due_ms) flush_locked(now_ms, false, due);
  if (len == 0) return 0;  // nothing lands in the log
  Site& s = site_locked(site, now_ms);
  if (now_ms < s.last_ms) {
    // The clock ran back (another clock took over): a new start.
    s.last_ms = now_ms;
    s.muted_since_ms = std::min(s.muted_since_ms, now_ms);
    m_next_due_ms = std::min(m_next_due_ms, now_ms);
  }
  if (s.muted) {
    s.left_out += LinesOf(text, len, 0);
    return 0;
  }
  s.tokens =
      std::min<double>(m_bound.burst_lines, s.tokens + static_cast<double>(now_ms - s.last_ms) *
                                                           m_bound.lines_per_second / 1000.0);
  s.last_ms = now_ms;
  size_t admitted = 0;
  while (admitted < len && s.tokens >= 1) {
    s.tokens -= 1;
    admitted = LineEnd(text, len, admitted);
  }
  if (admitted == len) return len;
  s.muted = true;
  s.muted_since_ms = now_ms;
  s.left_out = LinesOf(text, len, admitted);
  size_t line = LineEnd(text, len, admitted) - admitted;
  while (line > 0 && (text[admitted + line - 1] == '\n' || text[admitted + line - 1] == '\r'))
    --line;
  s.sample.assign(text + admitted, std::min(line, kMaxSampleChars));
  m_next_due_ms = std::min(m_next_due_ms, now_ms + m_bound.period_ms);
  return admitted;
}

void CLogGate::flush(int64_t now_ms, bool all, std::vector<std::string>* due) {
  std::lock_guard<std::mutex> lock(m_lock);
  flush_locked(now_ms, all, due);
}

void CLogGate::flush_locked(int64_t now_ms, bool all, std::vector<std::string>* due) {
  m_next_due_ms = INT64_MAX;
  for (auto& entry : m_sites) {
    Site& s = entry.second;
    if (!s.muted) continue;
    const int64_t end_ms = s.muted_since_ms + m_bound.period_ms;
    if (!all && now_ms < end_ms) {
      m_next_due_ms = std::min(m_next_due_ms, end_ms);
      continue;
    }
    due->push_back(s.sample + " ... and " + std::to_string(s.left_out) + " more\n");
    s.muted = false;
    s.left_out = 0;
    std::string().swap(s.sample);
    s.tokens = m_bound.burst_lines;
    s.last_ms = std::max(s.last_ms, now_ms);
  }
}
