// The timing of a paced part thread (a turn of a few milliseconds and one
// telegram per turn: the EIB and CSYS parts). Instead of turning every
// turn, the thread sleeps until its turn hook has work or a telegram may go
// out, and this class says when that is. Pure arithmetic on a monotonic
// time (any unit, microseconds in the part frame), so the rules are
// checked with times a test chooses.
//
// Turn hook: the part says how many turns after its previous call it next
// has work; the hook then runs once for all the turns that passed (a step
// due more than once in them runs once, as when the thread was busy).
//
// Telegrams: the send gap is the number of turns a waiting telegram waits,
// counted from the turn in which it is first seen waiting (itself
// included) or, when it was already waiting as the previous one was taken,
// from that take. A gap of 1 is one telegram per turn; a gap of 0 takes the
// next telegram as soon as the previous one's work has ended.
#pragma once

#include <cstdint>
#include <limits>

class CPartPacer {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  // The turn hook has no work of its own.
  static constexpr int kNoTurnWork = 0;
  // Most turns counted at once (a thread that was stopped for weeks).
  static constexpr int kMaxTurns = 1 << 30;

  CPartPacer(int64_t turn, int64_t now);

  // --- turn hook
  // Turns are counted again from now (after a pause of the thread, during
  // which no turn runs).
  void restart(int64_t now);
  // The hook next has work this many turns after its last call (kNoTurnWork:
  // none).
  void plan_turns(int turns) { m_planned = turns; }
  // When the hook is next due (kNever without work).
  int64_t turn_due() const;
  // The turns passed since the hook's last call when it is due at now,
  // else 0. The caller runs the hook and then calls turns_run.
  int turns_due(int64_t now) const;
  void turns_run(int turns) { m_turn_anchor += turns * m_turn; }

  // --- telegrams
  void set_gap(int turns) { m_gap = turns < 0 ? 0 : turns; }
  // A telegram waits at now: the time it may be taken. The first call after
  // the queue was seen empty marks the start of the wait.
  int64_t take_due(int64_t now);
  // A telegram was taken and its work ended at now; more: the queue still
  // holds telegrams.
  void taken(int64_t now, bool more);
  // The queue was seen empty.
  void queue_empty();

 private:
  const int64_t m_turn;
  int64_t m_turn_anchor;
  int m_planned = kNoTurnWork;

  int m_gap = 1;
  int64_t m_last_taken = 0;
  bool m_followed = false;  // the queue held more when the last one was taken
  bool m_waiting = false;
  int64_t m_waiting_since = 0;
};
