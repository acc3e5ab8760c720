#include "tpuart_cutter.h"

#include <algorithm>
#include <cstring>

int TpUartFrameCutter::frame_size(const uint8_t* h, int n) {
  if ((h[0] & TPUART_CONTROL_MASK) == TPUART_CONTROL_EXTENDED) {
    return n < kExtendedHeaderSize ? 0 : kExtendedHeaderSize + h[kExtendedHeaderSize - 1] + 2;
  }
  return n < kStandardHeaderSize ? 0
                                 : kStandardHeaderSize + (h[kStandardHeaderSize - 1] & 0x0F) + 2;
}

void TpUartFrameCutter::push(const uint8_t* octets, int n, bool soon) {
  n = std::min(n, room());
  if (n <= 0) return;
  if (m_len + n > kCapacity) compact();
  for (int i = 0; i < n; i++) {
    m_octets[m_len + i] = octets[i];
    m_gap[m_len + i] = i > 0      ? Gap::Unknown
                       : m_silent ? Gap::Pause
                       : soon     ? Gap::Soon
                                  : Gap::Unknown;
    m_parity[m_len + i + 1] = static_cast<uint8_t>(m_parity[m_len + i] ^ octets[i]);
  }
  m_len += n;
  m_silent = false;
  m_expired = false;
}

void TpUartFrameCutter::pause() { m_silent = true; }

void TpUartFrameCutter::expire() {
  m_silent = true;
  m_expired = true;
}

void TpUartFrameCutter::clear() {
  m_pos = m_len = m_passed_end = 0;
  m_silent = m_expired = false;
}

void TpUartFrameCutter::compact() {
  if (m_pos == 0) return;
  const int held = m_len - m_pos;
  memmove(m_octets, m_octets + m_pos, static_cast<size_t>(held));
  memmove(m_gap, m_gap + m_pos, static_cast<size_t>(held) * sizeof(Gap));
  for (int i = 0; i < held; i++) {
    m_parity[i + 1] = static_cast<uint8_t>(m_parity[i] ^ m_octets[i]);
  }
  m_passed_end = std::max(0, m_passed_end - m_pos);
  m_len = held;
  m_pos = 0;
}

TpUartFrameCutter::Whole TpUartFrameCutter::whole_at(int i, int& size) const {
  size = 0;
  const uint8_t* f = m_octets + i;
  if (!IsTpUartFrameStart(f[0])) return Whole::NoStart;
  size = frame_size(f, m_len - i);
  if (size == 0 || i + size > m_len) return Whole::Incomplete;
  const uint8_t sum = static_cast<uint8_t>(0xFF ^ m_parity[i + size - 1] ^ m_parity[i]);
  return sum == f[size - 1] ? Whole::Yes : Whole::Wrong;
}

int TpUartFrameCutter::first_pause(int from, int to) const {
  const int last = std::min(to, m_len - 1);
  for (int i = from + 1; i <= last; i++) {
    if (paused(i)) return i;
  }
  return to >= m_len && m_silent ? m_len : -1;
}

TpUartFrameCutter::Follow TpUartFrameCutter::follows(int i, bool strict) const {
  // What is not there yet counts as fine once nothing more is waited for.
  const Follow unknown = decided() ? Follow::Yes : Follow::Unknown;
  if (i >= m_len) return m_silent ? Follow::Yes : unknown;
  if (paused(i)) return Follow::Yes;
  const uint8_t b = m_octets[i];
  if (b == TPUART_CONFIRM_POSITIVE || b == TPUART_CONFIRM_NEGATIVE) return Follow::Yes;
  int size = 0;
  switch (whole_at(i, size)) {
    case Whole::Yes:
      return Follow::Yes;
    case Whole::Incomplete:
      if (first_pause(i, m_len) < 0) return unknown;
      return strict ? Follow::No : Follow::Yes;
    case Whole::Wrong:
      return !strict && first_pause(i, i + size - 1) >= 0 ? Follow::Yes : Follow::No;
    case Whole::NoStart:
      break;
  }
  return Follow::No;
}

bool TpUartFrameCutter::take_frame(int p, int size, int& edge, bool& undecided,
                                   bool behind_pause) const {
  undecided = false;
  const int end = p + size;
  // A frame that starts inside a run passed over and reaches over the end
  // that run's header claimed, where a whole frame starts: that end is a
  // frame edge as a pause is.
  if (p < m_passed_end && end > m_passed_end) {
    int behind = 0;
    if (whole_at(m_passed_end, behind) == Whole::Yes) {
      edge = end;
      return false;
    }
  }
  for (int q = first_pause(p, end - 1); q >= 0; q = first_pause(q, end - 1)) {
    // Whole frames that end at a pause inside it: the line paused behind
    // them, and one frame reading over that pause is made up.
    for (int s = p + 1; s + kStandardHeaderSize + 2 <= q; s++) {
      int inner = 0;
      if (whole_at(s, inner) == Whole::Yes && s + inner == q) {
        edge = s;
        return false;
      }
    }
    // A whole frame behind the pause: the frame is one where it leaves the
    // line continue whole and the frame behind the pause does not leave a
    // whole frame, a confirmation or a pause behind it (a USB adapter hands
    // a frame on in pieces, and a piece may read as a frame's start).
    int inner = 0;
    const Whole behind = whole_at(q, inner);
    if (behind == Whole::Incomplete && !decided()) {
      undecided = true;
      return false;
    }
    if (behind != Whole::Yes) continue;
    const Follow after_head = follows(end);
    const Follow after_inner = follows(q + inner, true);
    if (after_head == Follow::Unknown || after_inner == Follow::Unknown) {
      undecided = true;
      return false;
    }
    if (after_head == Follow::Yes && after_inner == Follow::No) continue;
    // Where the frame behind the pause would itself be no frame, the
    // frame reaching over the pause stands.
    if (!behind_pause && after_head == Follow::Yes) {
      int inner_edge = -1;
      bool inner_undecided = false;
      if (!take_frame(q, inner, inner_edge, inner_undecided, true)) {
        if (inner_undecided) {
          undecided = true;
          return false;
        }
        continue;
      }
    }
    edge = q;
    return false;
  }
  // Frames that start inside it (whole, or not all there yet): only where
  // they, not it, leave the line continue whole, it is no frame. Where
  // neither does, the reading that leaves a frame's start behind its frame
  // (a frame cut short, as a late reader finds it) is taken over the one
  // that leaves an octet that starts none.
  const Follow after_head = follows(end);
  const auto starts_frame = [this](int i) { return i < m_len && IsTpUartFrameStart(m_octets[i]); };
  for (int q = p + 1; q < end; q++) {
    int inner = 0;
    const Whole w = whole_at(q, inner);
    if (w == Whole::Incomplete && first_pause(q, m_len) < 0 && after_head != Follow::Yes) {
      if (!decided()) {
        undecided = true;
        return false;
      }
      continue;
    }
    if (w != Whole::Yes || after_head == Follow::Yes) continue;
    if (after_head == Follow::Unknown) {
      undecided = true;
      return false;
    }
    const Follow after_inner = follows(q + inner);
    if (after_inner == Follow::Unknown) {
      undecided = true;
      return false;
    }
    if (after_inner == Follow::Yes || (starts_frame(q + inner) && !starts_frame(end))) {
      edge = q;
      return false;
    }
  }
  return true;
}

void TpUartFrameCutter::give(TpUartPiece& piece, TpUartPieceKind kind, int size, int claimed) {
  piece.kind = kind;
  piece.size = std::min(size, TpUartPiece::kMaxSize);
  piece.claimed = claimed;
  memcpy(piece.octets, m_octets + m_pos, static_cast<size_t>(piece.size));
}

bool TpUartFrameCutter::next(TpUartPiece& piece) {
  for (;;) {
    if (m_pos == m_len) {
      m_pos = m_len = m_passed_end = 0;
      return false;
    }
    const int p = m_pos;
    // Within a run passed over only whole frames count.
    const bool passing = p < m_passed_end;
    const uint8_t b = m_octets[p];
    if (!IsTpUartFrameStart(b)) {
      if (passing) {
        m_pos++;
        continue;
      }
      give(piece, TpUartPieceKind::Byte, 1);
      m_pos++;
      return true;
    }
    int size = 0;
    const Whole whole = whole_at(p, size);
    int edge = -1;
    TpUartPieceKind dropped = TpUartPieceKind::Cut;
    int passed_end = 0;  // what the frame that is none covers
    if (whole == Whole::Incomplete) {
      // Cut short where a pause has a whole frame behind it that the line
      // continues.
      bool undecided = false;
      for (int q = first_pause(p, m_len - 1); q >= 0 && edge < 0; q = first_pause(q, m_len - 1)) {
        int inner = 0;
        if (whole_at(q, inner) != Whole::Yes) continue;
        const Follow after = follows(q + inner);
        if (after == Follow::Yes) edge = q;
        if (after == Follow::Unknown) undecided = true;
      }
      passed_end = edge;
      if (edge < 0) {
        if (undecided || !decided()) return false;
        // No octet for the cut time: it never comes whole. What came of it
        // ends at a pause or where a whole frame starts.
        const int pause = first_pause(p, m_len - 1);
        edge = pause >= 0 ? pause : m_len;
        // What came after a pause is the line's as usual.
        passed_end = edge;
        for (int q = p + 1; q < edge; q++) {
          int inner = 0;
          if (whole_at(q, inner) == Whole::Yes) edge = q;
        }
      }
    } else if (whole == Whole::Wrong) {
      // Reaching over a pause: a frame cut short there.
      edge = first_pause(p, p + size - 1);
      passed_end = edge;
      if (edge < 0) {
        dropped = TpUartPieceKind::Checksum;
        edge = passed_end = p + size;
      }
    } else {
      bool undecided = false;
      if (take_frame(p, size, edge, undecided)) {
        give(piece, TpUartPieceKind::Frame, size);
        m_pos += size;
        return true;
      }
      if (undecided) return false;
      passed_end = edge;
    }
    // A frame start inside a run passed over that is no frame is one of
    // its octets.
    if (passing) {
      m_pos++;
      continue;
    }
    // Noise that reads as a frame goes nowhere; the rest is logged.
    const bool noise = whole == Whole::Yes && edge == p + size;
    if (!noise) give(piece, dropped, edge - p, dropped == TpUartPieceKind::Cut ? size : 0);
    m_passed_end = std::max(m_passed_end, passed_end);
    m_pos++;
    if (!noise) return true;
  }
}
