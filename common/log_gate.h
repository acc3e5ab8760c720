// The bound of every log line by the place that writes it: each call site
// of write_log and each telegram-trace tag may write a burst of lines and
// then a steady stream of them (the trace of a busy bus line keeps every
// line); a site that writes faster is muted for a period, and once the
// period has ended the lines it left out are written as one line
// "<first line left out> ... and N more". The bound counts lines, not
// texts: a text that holds several line breaks (a script's print of many
// lines) counts each of them. Times are the caller's monotonic
// milliseconds; time that runs back starts the site's count again.
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct LogBound {
  // Lines a site may write at once, and then on average a second.
  int burst_lines;
  double lines_per_second;
  // How long a site that wrote faster stays muted.
  int64_t period_ms;
};

// Twice the telegrams a bus line carries at most (about 50 a second), so
// that its trace keeps every line.
constexpr LogBound kDefaultLogBound{30, 100, 60000};

class CLogGate {
 public:
  // Sites remembered at most; lines of further sites share one entry.
  static constexpr size_t kMaxSites = 4096;
  // The part of a left-out line kept for its summary.
  static constexpr size_t kMaxSampleChars = 200;

  explicit CLogGate(const LogBound& bound = kDefaultLogBound);

  // How many bytes of the text (len bytes) site may write now: all of
  // them, the whole lines at its start that the bound still allows, or
  // none; each line left out is counted. Summaries of periods that ended
  // by now are added to due (to be written by the caller, past the gate,
  // after the call).
  size_t admit(const void* site, const char* text, size_t len, int64_t now_ms,
               std::vector<std::string>* due);
  // Whether the whole text (zero-terminated) may be written now.
  bool admit(const void* site, const char* text, int64_t now_ms, std::vector<std::string>* due) {
    const size_t len = strlen(text);
    return admit(site, text, len, now_ms, due) == len;
  }
  // Adds the summaries of every period that ended by now_ms (of every
  // period when all is set) to due.
  void flush(int64_t now_ms, bool all, std::vector<std::string>* due);

  // A new bound starts every site's count afresh; what was counted is
  // dropped.
  void set_bound(const LogBound& bound);
  LogBound bound() const;
  // Milliseconds until the next summary is due; -1 when none waits.
  int64_t next_due_ms(int64_t now_ms) const;

 private:
  struct Site {
    int64_t last_ms = 0;
    double tokens = 0;
    bool muted = false;
    int64_t muted_since_ms = 0;
    int64_t left_out = 0;
    std::string sample;  // the first line left out, without its line end
  };
  // Under m_lock.
  void flush_locked(int64_t now_ms, bool all, std::vector<std::string>* due);
  Site& site_locked(const void* site, int64_t now_ms);

  mutable std::mutex m_lock;
  LogBound m_bound;
  std::unordered_map<const void*, Site> m_sites;
  // When the earliest muted period ends; INT64_MAX when none is muted.
  int64_t m_next_due_ms;
};
