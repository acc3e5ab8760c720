/*
 * Computes when the turn hook and the next waiting telegram are due, purely from times the caller
 * passes in.
 */
#include "part_pace.h"

CPartPacer::CPartPacer(int64_t turn, int64_t now)
    : m_turn(turn > 0 ? turn : 1), m_turn_anchor(now) {}

void CPartPacer::restart(int64_t now) { m_turn_anchor = now; }

int64_t CPartPacer::turn_due() const {
  if (m_planned <= kNoTurnWork) return kNever;
  return m_turn_anchor + m_planned * m_turn;
}

int CPartPacer::turns_due(int64_t now) const {
  if (m_planned <= kNoTurnWork || now < turn_due()) return 0;
  // Division drops a partly elapsed turn, and the cap keeps the cast within int.
  const int64_t turns = (now - m_turn_anchor) / m_turn;
  return turns < kMaxTurns ? static_cast<int>(turns) : kMaxTurns;
}

int64_t CPartPacer::take_due(int64_t now) {
  if (m_followed) return m_last_taken + m_gap * m_turn;
  if (!m_waiting) {
    m_waiting = true;
    m_waiting_since = now;
  }
  // With gap 3 and turn 1000, a telegram first seen at 5000 is due at 7000.
  const int wait_turns = m_gap > 1 ? m_gap - 1 : 0;
  return m_waiting_since + wait_turns * m_turn;
}

void CPartPacer::taken(int64_t now, bool more) {
  m_last_taken = now;
  m_followed = more;
  m_waiting = false;
}

void CPartPacer::queue_empty() {
  m_followed = false;
  m_waiting = false;
}
