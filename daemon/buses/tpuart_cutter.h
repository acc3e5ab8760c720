// The frames in what a TP-UART bus coupler passes on, told by their own
// structure: a control field that starts a frame, the length in its header,
// the checksum at its end. The time between octets is only a hint: a serial
// port (a USB adapter hands on what came every few milliseconds) and a
// reader the machine wakes late both move it. Bytes go in as they were read,
// with the pauses the reader saw between them; frames, single bytes and what
// was dropped come out, in the order of the line.
//
// - A whole frame at the head is taken; a frame that lies inside it is
//   never taken in its place, whatever follows it. A pause the reader saw
//   inside it is as often the edge of a piece a USB adapter handed on as
//   the line's pause: the reading that starts behind such a pause (or with
//   a whole frame that starts inside it and reaches over its end) is taken
//   instead only where the octets right behind it start no whole frame and
//   that reading finds more whole frames in the octets held: a frame cut
//   short whose octets and the next frames' fit its checksum. As many do
//   where the octet right behind it starts no frame at all and that
//   reading's first frame reaches over its end, or a pause parts a whole
//   frame from a frame's start behind it. A whole frame the reader saw the
//   line pause before and after is taken where that reading finds as many.
//   A pause the reader saw behind the head frame with a whole frame behind
//   it is a frame edge: no reading reaching over it into that frame is
//   taken. A head frame the reader saw the line pause before stands against
//   a reading reaching over its end that leaves octets starting no frame;
//   where a frame with a wrong checksum is right behind the head frame, a
//   reading as good whose first frame reaches over its end and leaves the
//   line going on as from a frame is taken.
//   Of two readings as good, where the frame at the head is none the daemon
//   routes (no group value telegram) and the first frame of the other one
//   is, ending where it ends, reaching over its end, or with a frame start
//   right behind it where the octets behind the head frame start none, the
//   other one is taken, a pause seen before either or not, and also while
//   a frame behind is still coming in (a run that comes in two reads):
//   losing the frame it does not route costs nothing routed.
//   Before all that, a reading that starts with a whole frame inside its
//   header (the addresses and the length) and meets it again at its end
//   with two or more whole frames, more than its own data hold, is taken
//   instead: a header cut short whose octets and the frames behind it fit
//   its checksum by chance.
//   An 0x8B or 0x0B behind it is the coupler's confirmation only where a
//   frame written waits for one; otherwise it is an octet as any other.
//   While octets not there yet would tell, it waits.
// - A run that does not begin with a whole frame (a frame cut short, a frame
//   with a wrong checksum, noise) is passed over octet by octet: every whole
//   frame in it is taken, also one that lies inside a frame with a wrong
//   checksum; the octets that start no frame in it go nowhere.
// - A frame still incomplete reaching over a pause is cut short there where
//   a whole frame behind the pause leaves the line continue whole (a pause
//   it saw, a whole frame, a confirmation); the silence after the last
//   octet held does not tell that: it waits for more.
// - Every frame is taken by its checksum, one of length 0 too (it carries
//   one on the bus as every frame does).
// - A frame still incomplete is waited for while octets come; one that had
//   no octet for the cut time (the owner calls expire()) is dropped. No
//   frame is dropped because its octets came in pieces.
#pragma once

#include <cstdint>

// TP-UART octets that are read alone.
constexpr uint8_t TPUART_CONFIRM_POSITIVE = 0x8B;
constexpr uint8_t TPUART_CONFIRM_NEGATIVE = 0x0B;
// The coupler was reset (powered up, plugged in, or asked to).
constexpr uint8_t TPUART_RESET_INDICATION = 0x03;
// The control field of a TP1 data frame reads 1 0 x 1 x x 0 0 for a
// standard frame and 0 0 x 1 x x 0 0 for an extended frame (long or
// secured telegrams): bit 7 tells the two apart.
constexpr uint8_t TPUART_CONTROL_MASK = 0xD3;
constexpr uint8_t TPUART_CONTROL_STANDARD = 0x90;
constexpr uint8_t TPUART_CONTROL_EXTENDED = 0x10;
constexpr uint8_t TPUART_STANDARD_FRAME_FLAG = 0x80;

// A state indication of the coupler: low four bits 0111.
inline bool IsTpUartStateIndication(uint8_t b) { return (b & 0x0F) == 0x07; }

inline bool IsTpUartFrameStart(uint8_t b) {
  return (b & TPUART_CONTROL_MASK) == TPUART_CONTROL_STANDARD ||
         (b & TPUART_CONTROL_MASK) == TPUART_CONTROL_EXTENDED;
}

// What the cutter hands on.
enum class TpUartPieceKind : uint8_t {
  Frame,     // a whole frame, its checksum right
  Byte,      // one octet that starts no frame: a service byte or noise
  Cut,       // a frame that never came whole: the octets that came before the line fell silent
  Checksum,  // a frame whose octets all came with a wrong checksum
};

struct TpUartPiece {
  // The largest frame: an extended frame's header of 7 octets, the
  // transport control octet, 255 octets and the checksum.
  static constexpr int kMaxSize = 7 + 1 + 255 + 1;

  TpUartPieceKind kind = TpUartPieceKind::Byte;
  int size = 0;     // octets held
  int claimed = 0;  // Cut: the size its header gave (0: the header itself was cut)
  uint8_t octets[kMaxSize] = {};
};

class TpUartFrameCutter {
 public:
  static constexpr int kStandardHeaderSize = 6;  // octets 0..5, the length in octet 5
  static constexpr int kExtendedHeaderSize = 7;  // octets 0..6, the length in octet 6
  // Room for the longest frame, the frame after it that tells whether it
  // was one and what a late reader brings in one read.
  static constexpr int kCapacity = 4 * TpUartPiece::kMaxSize;

  // The octets of one read. Where the line was silent before them
  // (pause()), the first of them comes after a pause. soon: the reader saw
  // the line go on, the first of them came within the pause of the octet
  // before (it waited for them, and for the octets before).
  void push(const uint8_t* octets, int n, bool soon = false);
  // The reader waited the pause and nothing came.
  void pause();
  // The reader waited the cut time and nothing came: what is incomplete
  // now never comes whole.
  void expire();
  // Forgets everything held (a port opened again).
  void clear();
  // A frame written to the coupler waits for its confirmation: only then is
  // an 0x8B or 0x0B the line goes on with a confirmation. Otherwise it is
  // an octet as any other (a source address 1.1.11 ends in one).
  void await_confirmation(bool due) { m_confirmation_due = due; }

  // The next piece in the line's order; false when the octets held do not
  // tell it yet.
  bool next(TpUartPiece& piece);

  bool empty() const { return m_pos == m_len; }
  // A pause was seen after the last octet held.
  bool silent() const { return m_silent; }
  // Octets push() takes now.
  int room() const { return kCapacity - (m_len - m_pos); }

  // The size of the frame starting with the header at h (n octets of it
  // there): 0 where the header is not all there.
  static int frame_size(const uint8_t* h, int n);

 private:
  enum class Follow : uint8_t { Yes, No, Unknown };
  // What lay between an octet and the one before it.
  enum class Gap : uint8_t { Unknown, Soon, Pause };
  enum class Whole : uint8_t { Yes, Wrong, Incomplete, NoStart };

  // The frame starting at i: its state and its size (0 while the header is
  // incomplete).
  Whole whole_at(int i, int& size) const;
  // The first octet in (from, to] that comes after a pause the reader saw
  // (to == m_len: the pause after the last octet); -1 when none.
  int first_pause(int from, int to) const;
  // Whether the octets from i on continue the line the way a frame that
  // ends before i leaves it: a pause the reader saw, a whole frame, a
  // confirmation that is due, or a frame cut short by such a pause.
  // right_behind: i is where a whole frame ends, and only a whole frame, a
  // confirmation that is due or a pause (the silence after the last octet
  // held too) continue it.
  Follow follows(int i, bool right_behind = false) const;
  // Whether a pause the reader saw in (from, end) has a whole frame behind
  // it: a frame edge no frame reaches over.
  bool into_next(int from, int end) const;
  // The whole frames a reading from i finds in the octets held, frame by
  // frame, passing over octets that start none; open: a frame among them
  // may still become whole.
  int whole_frames(int i, bool& open) const;
  // One step of such a reading at i: the whole frame there (counted in
  // frames) or the octet. Returns where the reading goes on.
  int read_step(int i, int& frames, bool& open) const;
  // Whole frames read frame by frame from one that starts inside the
  // header of the whole frame at p (its addresses and length) up to its
  // end, where that reading meets it again: two or more, and more than the
  // frame's own octets behind its header hold, and the frame at p is a
  // header cut short read on into them with its checksum right by chance.
  // (A frame's data may hold frames, and its header the start of one that
  // reads on into them.) Returns where that reading starts; 0: the frame at
  // p stands; -1: the octets held do not tell yet.
  int header_read_on(int p, int end) const;
  // The frame at p, whole with its checksum right, of size octets: true
  // when it is taken. Otherwise undecided (the octets held do not tell yet)
  // or no frame: the octets before edge are a frame cut short (edge at its
  // end: noise that reads as a frame).
  bool take_frame(int p, int size, int& edge, bool& undecided) const;
  // The whole frame at i is a group value telegram, one the daemon routes.
  bool routed(int i) const;
  bool paused(int i) const { return m_gap[i] == Gap::Pause; }
  void give(TpUartPiece& piece, TpUartPieceKind kind, int size, int claimed = 0);
  void compact();
  bool decided() const { return m_expired || room() == 0; }

  uint8_t m_octets[kCapacity] = {};
  // m_parity[i]: the exclusive-or of m_octets[0 .. i).
  uint8_t m_parity[kCapacity + 1] = {};
  Gap m_gap[kCapacity] = {};
  int m_pos = 0;
  int m_len = 0;
  // The octets before it belong to a run being passed over: those that
  // start no frame go nowhere.
  int m_passed_end = 0;
  bool m_silent = false;
  bool m_expired = false;
  bool m_confirmation_due = false;
};
