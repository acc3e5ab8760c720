// Log lines a peer can cause as often as it likes (junk datagrams, bad
// checksums, telegrams lost while a link is down), written with a bound:
// per key the first line of a period is written and the others of that
// period are counted; once the period has ended, the count is written as one
// line "<key> ... and N more", whether or not another line of the key comes.
// Times are the caller's monotonic milliseconds; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class CLogLimit {
 public:
  static constexpr int64_t kDefaultPeriodMs = 60000;
  // Keys remembered at most; the lines of further keys share the key
  // kOtherKey until remembered keys' periods end.
  static constexpr size_t kMaxKeys = 64;
  static constexpr const char* kOtherKey = "other lines";

  explicit CLogLimit(int64_t period_ms = kDefaultPeriodMs);

  // Writes the formatted line when it is the first of key in its period,
  // else counts it. Counts of ended periods are written first. True when the
  // line was written.
  bool log(const std::string& key, int64_t now_ms, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 4, 5)))
#endif
      ;
  // The bound of log() for lines the caller writes itself (a telegram
  // trace): true when the line is the first of key in its period and may be
  // written, else it is counted.
  bool admit(const std::string& key, int64_t now_ms);
  // Writes the count of every period that ended by now_ms (of every period
  // when all is set, for a link that stops) and forgets the keys with
  // nothing left to report. Callers run it regularly, at least once a period.
  void flush(int64_t now_ms, bool all = false);
  // Writes the count of every period, ended or not, and forgets all keys:
  // for a link that stops (needs no clock, which may be gone by then).
  void flush_all() { flush(0, true); }
  // Milliseconds until the next count is due; -1 when none waits.
  int64_t next_flush_ms(int64_t now_ms) const;
  // For a reader that waits in poll(): the wait until the next count is
  // due, at most a second (so a test's clock is seen); -1 when none waits.
  int poll_wait_ms(int64_t now_ms) const;

  void set_period_ms(int64_t ms);
  int64_t period_ms() const;

 private:
  struct Period {
    int64_t start_ms = 0;
    int not_logged = 0;
  };
  // Under m_lock.
  void flush_locked(int64_t now_ms, bool all);

  mutable std::mutex m_lock;
  int64_t m_period_ms;
  std::map<std::string, Period> m_periods;
};

// While a CLogRepeats lives, the texts write_log formats on the thread that
// made it go through limit, each keyed by its own text (without its line
// end): a text already written in the limit's period is counted instead,
// and the count written once the period ends (the limit's owner flushes
// it). For work a peer can have done again and again without bound, such as
// a restart asked for over the link. Scopes nest; the innermost one counts.
class CLogRepeats {
 public:
  // The scope in force on the calling thread (limit null when none): a
  // thread that ends or starts on behalf of it writes its lines under it.
  struct Current {
    CLogLimit* limit = nullptr;
    int64_t now_ms = 0;
  };
  static Current current();

  CLogRepeats(CLogLimit& limit, int64_t now_ms);
  // Under current's limit, when it has one; otherwise nothing changes.
  explicit CLogRepeats(const Current& scope);
  ~CLogRepeats();
  CLogRepeats(const CLogRepeats&) = delete;
  CLogRepeats& operator=(const CLogRepeats&) = delete;

 private:
  CLogLimit* m_outer;
  int64_t m_outer_now_ms;
};
