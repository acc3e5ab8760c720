// What the message-link server remembers per source address (IPv4, host
// byte order): wrong logons, which delay further logons from that address,
// and its refusal lines, of which one per period is written and the rest
// are counted into a summary. Times are the caller's milliseconds (one
// monotonic clock); thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CNetwork_Svr_Guard {
 public:
  // Wrong logons of an address that cost nothing; each further one waits
  // kLogonDelayMs after the last, doubled per failure up to kMaxLogonDelayMs.
  static constexpr int kFreeLogonFailures = 3;
  static constexpr int64_t kLogonDelayMs = 1000;
  static constexpr int64_t kMaxLogonDelayMs = 30000;
  // Failures are forgotten after this long without a new one (and by a
  // right logon).
  static constexpr int64_t kForgetFailuresMs = 10 * 60 * 1000;
  static constexpr int64_t kRefusalLogPeriodMs = 10000;
  // Addresses remembered at most; the one seen longest ago goes first.
  static constexpr size_t kMaxAddresses = 1024;

  // How long a logon from addr must still wait (0: at once).
  int64_t logon_wait_ms(uint32_t addr, int64_t now);
  // Counts a failure of addr (a wrong logon, a connection that kept sending
  // before logging on). True once the free failures are used up: the
  // connection is to be closed.
  bool count_failure(uint32_t addr, int64_t now);
  // A right logon from addr: its failures are forgotten.
  void logon_accepted(uint32_t addr);

  // The kinds of refusal lines, each limited on its own.
  enum Kind { kConnectionRefused, kMessageRefused, kLogonRefused, kConnectionClosed, kKinds };

  // One refusal of addr: log tells whether its line is written (the first
  // of its kind in a period); not_logged is then the number of refusals of
  // that kind and address not written since its last written one.
  struct Refusal {
    bool log;
    int not_logged;
  };
  Refusal refusal(uint32_t addr, Kind kind, int64_t now);

  struct Summary {
    uint32_t addr;
    Kind kind;
    int not_logged;
  };
  // The refusals not written of every period that ended by now, or of all
  // periods (each reported once).
  std::vector<Summary> take_summaries(int64_t now, bool all = false);
  // Milliseconds until the next summary is due; -1 when none waits.
  int64_t next_summary_ms(int64_t now) const;

 private:
  struct Record {
    int failures = 0;
    int64_t last_failure_ms = 0;
    struct Period {
      int64_t start_ms = -1;  // -1: no refusal written yet
      int not_logged = 0;
    };
    Period periods[kKinds];
    int64_t last_seen_ms = 0;
  };
  // Under m_lock: the record of addr, made (and the oldest dropped) when
  // needed.
  Record& record(uint32_t addr, int64_t now);
  // Under m_lock: moves the counts of addr's periods that ended by now
  // (all of them when all is set) into out.
  static void take(uint32_t addr, Record& r, int64_t now, bool all, std::vector<Summary>* out);
  static int64_t delay_ms(int failures);

  mutable std::mutex m_lock;
  std::map<uint32_t, Record> m_records;
  std::vector<Summary> m_dropped;  // summaries of records dropped for room
};
