// What the message-link server remembers per source address (IPv4, host
// byte order): wrong logons, which delay further logons from that address,
// right logons, which let the address log on at once ever after, and its
// log lines, of which one per kind and period is written and the rest are
// counted into a summary. Beside the addresses, one budget is shared by
// every logon from an address not known for a right logon, so that guessing
// from ever more addresses gains nothing. Times are the caller's
// milliseconds (one monotonic clock); thread-safe.
#pragma once

#include <cstddef>
#include <climits>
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
  // One line per address, kind and period.
  static constexpr int64_t kRefusalLogPeriodMs = 60000;
  // Addresses remembered at most. When the table is full, an address makes
  // room only once it has nothing left to remember (no delay still running,
  // no line period, no right logon); until then a newcomer is not entered:
  // its log lines are counted with those of every other such address, and
  // its logons are held by the shared budget alone.
  static constexpr size_t kMaxAddresses = 4096;
  // The shared budget: logons from addresses not known for a right logon
  // are answered at most this many a second in all, after a first burst of
  // as many; the others wait.
  static constexpr int kSharedLogonsPerSecond = 20;
  static constexpr int64_t kSharedLogonIntervalMs = 1000 / kSharedLogonsPerSecond;
  // Of the burst, this many logons are kept for addresses that have made no
  // wrong logon: guessing addresses use up the rest, and a new panel's
  // logon does not queue behind theirs.
  static constexpr int kSharedLogonsKeptForNewcomers = 5;
  // A right logon is remembered this long after the last one.
  static constexpr int64_t kKeepRightLogonMs = 24 * 60 * 60 * 1000;
  // The connections an address made count half after this long: an address
  // that connects again and again ranks worse when places are short, and
  // its logons take the guessers' part of the shared budget.
  static constexpr int64_t kConnectionsHalfLifeMs = 30000;

  // How long a logon from addr must still wait because of its own wrong
  // logons (0: at once).
  int64_t logon_wait_ms(uint32_t addr, int64_t now);
  // How long a logon from addr must still wait before it is answered: its
  // own wait, and for an address not known for a right logon that of the
  // shared budget. 0: answer it now; it then has taken its place in the
  // budget.
  int64_t logon_admit(uint32_t addr, int64_t now);
  // Counts a failure of addr (a wrong logon, a connection that kept sending
  // before logging on). True once the free failures are used up: the
  // connection is to be closed.
  bool count_failure(uint32_t addr, int64_t now);
  // Whether addr made a wrong logon (or kept sending before logging on)
  // that is not forgotten yet. False for an address the table does not
  // hold.
  bool made_wrong_logons(uint32_t addr, int64_t now) const;
  // A right logon from addr: its failures are forgotten, its later logons
  // never wait for the shared budget, and its place in the budget is given
  // back.
  void logon_accepted(uint32_t addr, int64_t now);
  // A connection from addr arrived (entered or refused).
  void count_connection(uint32_t addr, int64_t now);

  // Where an address stands when places for connections are short.
  struct Standing {
    bool right_logon = false;   // known for a right logon
    bool wrong_logons = false;  // failures not forgotten
    // How often it connected lately: 0 for one connection, 1 for two or
    // three, 2 for up to seven and so on (the count halves every
    // kConnectionsHalfLifeMs).
    int churn = 0;
  };
  Standing standing(uint32_t addr, int64_t now) const;

  // The kinds of lines, each limited on its own.
  enum Kind { kConnectionRefused, kMessageRefused, kLogonRefused, kConnectionClosed, kKinds };
  // The address under which the lines of addresses the table does not hold
  // are counted.
  static constexpr uint32_t kOtherAddresses = 0;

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
    int64_t right_logon_ms = -1;  // -1: none
    double connections = 0;       // decayed count, as of connections_ms
    int64_t connections_ms = 0;
  };
  // Under m_lock: the record of addr, made when needed (when the table is
  // full, in the place of the one seen longest ago that has nothing left to
  // remember). Null when there is no room.
  Record* record(uint32_t addr, int64_t now);
  // Whether r still holds something: wrong logons not forgotten, a line
  // period, a right logon.
  static bool remembers(const Record& r, int64_t now);
  static bool knows_right_logon(const Record& r, int64_t now);
  static bool has_failures(const Record& r, int64_t now);
  static int64_t own_wait_ms(const Record& r, int64_t now);
  static double connections(const Record& r, int64_t now);
  static int churn(const Record& r, int64_t now);
  // Under m_lock: moves the counts of addr's periods that ended by now
  // (all of them when all is set) into out.
  static void take(uint32_t addr, Record& r, int64_t now, bool all, std::vector<Summary>* out);
  static int64_t delay_ms(int failures);

  mutable std::mutex m_lock;
  std::map<uint32_t, Record> m_records;
  std::vector<Summary> m_dropped;  // summaries of records dropped for room
  Record m_others;                 // the lines of addresses not held
  // The shared budget as the time by which its answered logons are paid
  // off: a logon may be answered while that lies less than the burst ahead.
  int64_t m_shared_paid_ms = INT64_MIN;
};
