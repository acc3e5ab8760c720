#include "tpuart_cutter.h"

#include <algorithm>
#include <cstring>

#include "knx_frame.h"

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

TpUartFrameCutter::Follow TpUartFrameCutter::follows(int i, bool right_behind) const {
  // The silence after the last octet held is no frame edge (a USB adapter
  // leaves one behind every piece it hands on), but where a whole frame
  // ends at it the line may have left it there. What is not there yet
  // counts as fine once nothing more is waited for.
  if (i >= m_len) return decided() || (right_behind && m_silent) ? Follow::Yes : Follow::Unknown;
  if (paused(i)) return Follow::Yes;
  const uint8_t b = m_octets[i];
  if (m_confirmation_due && (b == TPUART_CONFIRM_POSITIVE || b == TPUART_CONFIRM_NEGATIVE)) {
    return Follow::Yes;
  }
  int size = 0;
  switch (whole_at(i, size)) {
    case Whole::Yes:
      return Follow::Yes;
    case Whole::Incomplete:
      if (!right_behind && first_pause(i, m_len - 1) >= 0) return Follow::Yes;
      if (!decided()) return Follow::Unknown;
      return right_behind ? Follow::No : Follow::Yes;
    case Whole::Wrong:
      return !right_behind && first_pause(i, i + size - 1) >= 0 ? Follow::Yes : Follow::No;
    case Whole::NoStart:
      break;
  }
  return Follow::No;
}

bool TpUartFrameCutter::into_next(int from, int end) const {
  for (int t = first_pause(from, end - 1); t >= 0 && t < m_len; t = first_pause(t, end - 1)) {
    int size = 0;
    if (whole_at(t, size) == Whole::Yes) return true;
  }
  return false;
}

int TpUartFrameCutter::read_step(int i, int& frames, bool& open) const {
  int size = 0;
  const Whole w = whole_at(i, size);
  if (w == Whole::Yes) {
    frames++;
    return i + size;
  }
  if (w == Whole::Incomplete && !decided()) open = true;
  return i + 1;
}

int TpUartFrameCutter::whole_frames(int i, bool& open) const {
  open = false;
  int frames = 0;
  while (i < m_len) i = read_step(i, frames, open);
  return frames;
}

int TpUartFrameCutter::header_read_on(int p, int end) const {
  const int header = (m_octets[p] & TPUART_CONTROL_MASK) == TPUART_CONTROL_EXTENDED
                         ? kExtendedHeaderSize
                         : kStandardHeaderSize;
  // The whole frames its own octets behind the header hold.
  int held = 0;
  bool open = false;
  for (int at = p + header; at < end;) {
    const int before = held;
    at = read_step(at, held, open);
    if (at > end) held = before;
  }
  bool waits = false;
  for (int q = p + 1; q < p + header; q++) {
    int first = 0;
    if (whole_at(q, first) != Whole::Yes) continue;
    int at = q;
    int inside = 0;
    open = false;
    while (at < end) at = read_step(at, inside, open);
    // A frame that may still become whole reaches over the end: where it
    // does not, the reading goes on as it went.
    if (at != end || inside < 2 || inside <= held) continue;
    if (!open) return q;
    waits = true;
  }
  return waits ? -1 : 0;
}

bool TpUartFrameCutter::routed(int i) const {
  const uint8_t* f = m_octets + i;
  if ((f[0] & TPUART_CONTROL_MASK) == TPUART_CONTROL_EXTENDED) {
    return KnxClassifyLData(f[1], static_cast<uint16_t>(f[4] << 8 | f[5]), f + kExtendedHeaderSize,
                            f[kExtendedHeaderSize - 1])
               .kind == KnxFrameKind::GroupValue;
  }
  return KnxClassifyLData(f[kStandardHeaderSize - 1], static_cast<uint16_t>(f[3] << 8 | f[4]),
                          f + kStandardHeaderSize, f[kStandardHeaderSize - 1] & 0x0F)
             .kind == KnxFrameKind::GroupValue;
}

bool TpUartFrameCutter::take_frame(int p, int size, int& edge, bool& undecided) const {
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
  const int read_on = header_read_on(p, end);
  if (read_on != 0) {
    undecided = read_on < 0;
    edge = read_on;
    return false;
  }
  // A pause inside it is as often the edge of a piece a USB adapter handed
  // on as the line's, and a frame that starts inside it and reaches over its
  // end may be the line's too: see the header for when such a reading is
  // taken instead. It waits while octets not there yet would tell.
  const Follow after = follows(end, true);
  bool head_open = false;
  const int head = 1 + whole_frames(end, head_open);
  // As many either way: where the octets right behind it start a frame (a
  // frame cut short, as the line leaves them behind a frame), it stands.
  const bool tie_breaks = end < m_len && !IsTpUartFrameStart(m_octets[end]);
  // A frame with a wrong checksum right behind it: a reading as good that
  // leaves the line going on as from a frame is taken instead.
  int wrong_size = 0;
  const bool wrong_behind = end < m_len && whole_at(end, wrong_size) == Whole::Wrong;
  for (int q = p + 1; q < end; q++) {
    int first = 0;
    const Whole w = whole_at(q, first);
    const bool over = w == Whole::Yes && q + first > end;
    // A frame the daemon routes in a frame it does not route, ending where
    // that one ends, reaching over its end, or with a frame start right
    // behind it where the octets behind that one start none: of two
    // readings as good, losing the one it does not route costs nothing
    // routed.
    const bool routes_inside = w == Whole::Yes && !routed(p) && routed(q) &&
                               (q + first >= end || (tie_breaks && q + first < m_len &&
                                                     IsTpUartFrameStart(m_octets[q + first])));
    // A reading whose first frame reaches over a pause behind its end into
    // the whole frame there is none.
    if (over && into_next(end, q + first)) continue;
    if (!paused(q)) {
      if (after == Follow::Yes) continue;
      // A frame not all there yet that starts inside it may still reach
      // over its end whole, where the octets behind it hold no whole frame.
      if (w == Whole::Incomplete && !decided() && head == 1) {
        undecided = true;
        return false;
      }
      // Of two readings as good, read without a pause: a frame inside it
      // with a frame start right behind it (a frame cut short, as the line
      // leaves them) is taken where the octets behind it start none, once
      // no frame behind is still coming in. One the daemon routes inside one
      // it does not route is taken so, a pause before it or not, also while
      // a frame behind is still coming in (a reader that gets the run in
      // two reads).
      if (w == Whole::Yes && !over && tie_breaks && IsTpUartFrameStart(m_octets[q]) &&
          q + first < m_len && IsTpUartFrameStart(m_octets[q + first])) {
        bool inner_open = false;
        const int inner = whole_frames(q, inner_open);
        const bool told = !inner_open && !head_open && !paused(p);
        if (inner == head && (told || routes_inside)) {
          edge = q;
          return false;
        }
      }
      if (!over && !routes_inside) continue;
    }
    // A whole frame ending at the pause is the reading's too.
    int ending = 0;
    for (int s = p + 1; paused(q) && ending == 0 && s + kStandardHeaderSize + 2 <= q; s++) {
      int inner = 0;
      if (whole_at(s, inner) == Whole::Yes && s + inner == q) ending = 1;
    }
    const bool between =
        paused(q) && w == Whole::Yes && !over && (q + first < m_len ? paused(q + first) : m_silent);
    const bool parted = ending > 0 && IsTpUartFrameStart(m_octets[q]);
    if (after == Follow::Yes && !between) continue;
    bool behind_open = false;
    const int behind = ending + whole_frames(q, behind_open);
    // Of two readings as good, where a frame with a wrong checksum is right
    // behind it, the one whose first frame reaches over its end and leaves
    // the line going on as from a frame (a whole frame, a confirmation, a
    // pause) is taken; where octets starting no frame are, one that leaves
    // such octets too is taken only where it did not start behind a pause
    // the reader saw.
    const Follow over_after =
        over && ((tie_breaks && paused(p)) || wrong_behind) ? follows(q + first, true) : Follow::No;
    const bool over_anyway = over && tie_breaks && !paused(p);
    // Such a tie waits until the octets behind the frame inside tell how the
    // line goes on from it.
    if (routes_inside && behind == head && follows(q + first, true) == Follow::Unknown) {
      undecided = true;
      return false;
    }
    const bool tie = (tie_breaks && parted) || between || over_anyway || routes_inside;
    if (behind == head && over && !tie && over_after == Follow::Unknown) {
      undecided = true;
      return false;
    }
    const bool more =
        behind > head || (behind == head && (tie || (over && over_after == Follow::Yes)));
    if (more && (after == Follow::No || between) && !head_open) {
      // What comes before the reading is a frame cut short up to the first
      // whole frame in it.
      edge = q;
      for (int s = p + 1; s < q; s++) {
        int inner = 0;
        if (whole_at(s, inner) == Whole::Yes && s + inner <= q) {
          edge = s;
          break;
        }
      }
      return false;
    }
    if (more || (behind_open && after != Follow::Yes)) {
      undecided = true;
      return false;
    }
  }
  // A frame that lies inside it is never taken in its place, whatever
  // follows it.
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
