// Streams of TP-UART frames as the bus brings them and as a port hands them
// on: the line at its rate, a USB adapter's pieces, frames cut short, noise,
// frames with a wrong checksum holding a frame; each octet with the time the
// port hands it to the reader. The frame cutter's test reads them in
// simulated time, the benchmark on a pseudo-terminal in real time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "buses/serial_eib.h"
#include "buses/tpuart_cutter.h"

namespace tpuart_streams {

using Bytes = std::vector<uint8_t>;

// A standard group write from the 16-bit source to 2/3/4 with data (the
// length field is data.size() + 1, the command octet counted).
inline Bytes standard(uint16_t source, const Bytes& data) {
  const Bytes header = {0xBC,
                        static_cast<uint8_t>(source >> 8),
                        static_cast<uint8_t>(source),
                        (2 << 3) | 3,
                        4,
                        static_cast<uint8_t>(0xE0 | (data.size() + 1)),
                        0x00,
                        0x80};
  Bytes f(header.size() + data.size() + 1);
  std::copy(header.begin(), header.end(), f.begin());
  std::copy(data.begin(), data.end(), f.begin() + static_cast<long>(header.size()));
  f.back() = CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size()) - 1);
  return f;
}

constexpr double kOctetMs = 1.35;     // 13 bit times at 9600 bit/s
constexpr double kLinePauseMs = 6.5;  // the silence between two frames

// The octets of a stream and when the port hands each to the reader.
struct Stream {
  Bytes octets;
  std::vector<double> at;
  std::map<Bytes, int> whole;  // the whole frames, by their place
  std::map<Bytes, int> inner;  // frames inside frames with a wrong checksum
  int runs = 0;                // runs without a whole frame at their head
};

class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : m_rng(seed) {}

  int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
  Bytes random_bytes(int n) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(random(0, 255)));
    return b;
  }
  // A group write with a random value of length field length, its source
  // telling it from every other.
  Bytes frame(uint16_t source, int length) { return standard(source, random_bytes(length - 1)); }
  Bytes whole_frame(int length) {
    const int place = static_cast<int>(m_stream.whole.size());
    const Bytes f = frame(static_cast<uint16_t>(0x1000 + place), length);
    m_stream.whole[f] = place;
    return f;
  }
  // Octets on the line one after the other at its rate, then the pause.
  void line(const Bytes& b, bool pause_after = true, double pause_ms = kLinePauseMs) {
    for (uint8_t o : b) {
      m_stream.octets.push_back(o);
      m_stream.at.push_back(m_t);
      m_t += kOctetMs;
    }
    if (pause_after) m_t += pause_ms;
  }
  // A frame counted as whole that is no longer known by its source alone.
  void count_whole(const Bytes& f) {
    const int place = static_cast<int>(m_stream.whole.size());
    m_stream.whole[f] = place;
  }
  // Octets the port hands on at once, then a wait.
  void piece(const Bytes& b, double wait_ms) {
    for (uint8_t o : b) {
      m_stream.octets.push_back(o);
      m_stream.at.push_back(m_t);
    }
    m_t += wait_ms;
  }
  void cut_run() { m_stream.runs++; }
  void inner(const Bytes& f) { m_stream.inner[f] = static_cast<int>(m_stream.inner.size()); }
  // What a USB adapter makes of the line: what came is handed on every
  // period_ms.
  Stream take(double period_ms = 0) {
    if (period_ms > 0) {
      for (double& t : m_stream.at) t = (std::floor(t / period_ms) + 1) * period_ms;
    }
    return m_stream;
  }

 private:
  std::mt19937 m_rng;
  Stream m_stream;
  double m_t = 0;
};

// A group write of length field length to main/(seq / 256)/(seq % 256)
// from 1.1.5 whose data count on from seq: frames as a test peer numbers
// them, the same in every run.
inline Bytes numbered(uint8_t main, int seq, int length, uint8_t control = 0xBC) {
  const int group = ((main & 0x1F) << 11) | (((seq >> 8) & 7) << 8) | (seq & 0xFF);
  Bytes f = {control,
             0x11,
             0x05,
             static_cast<uint8_t>(group >> 8),
             static_cast<uint8_t>(group),
             static_cast<uint8_t>(0xE0 | length),
             0x00,
             0x80};
  const Bytes data = {static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq & 0xFF), main};
  for (int i = 0; i < length - 1; i++) {
    f.push_back(i < 3 ? data[static_cast<size_t>(i)] : static_cast<uint8_t>(seq * 7 + i - 3));
  }
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

// The lengths numbered frames take in turn.
inline int numbered_length(int seq) {
  static const int lengths[] = {3, 15, 7, 11, 4, 9, 13, 5, 6, 15, 8};
  return lengths[seq % 11];
}

// A write of length length to 6/4/sub from 1.1.5 whose octets from its group
// address on (0x34 reads as an extended frame's start) read as an extended
// frame that ends at the third octet of a frame from 1.1.5 behind it: its
// checksum fits, as the octets of a frame whose first three octets cancel out
// always do.
inline Bytes extended_from_its_group(int seq, int length) {
  Bytes f = {0xBC,
             0x11,
             0x05,
             0x34,
             static_cast<uint8_t>(seq),
             static_cast<uint8_t>(0xE0 | length),
             0x00,
             0x80,
             static_cast<uint8_t>(seq >> 8),
             static_cast<uint8_t>(length - 1)};
  for (int i = 2; i < length - 1; i++) f.push_back(static_cast<uint8_t>(seq * 3 + i));
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

// A write of length 11 to 6/1/sub from 1.1.5 (sub a standard frame's
// control field, 0xB0 say) whose octets 4 to 12 are a whole frame of length 1
// with its checksum right.
inline Bytes standard_from_its_group(int seq, uint8_t sub) {
  Bytes f = {0xBC,
             0x11,
             0x05,
             0x31,
             sub,
             0xEB,
             0x00,
             0x80,
             static_cast<uint8_t>(seq >> 8),
             0x01,
             static_cast<uint8_t>(seq),
             0xDE};
  f.push_back(CEibMessage_Uart::checksum(f.data() + 4, 8));
  for (int i = 0; i < 5; i++) f.push_back(static_cast<uint8_t>(seq * 5 + i));
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

// A frame cut short from any device but the ones of the whole frames, with
// any priority, a first sending or a repetition: octets that come again
// cancel out in a checksum (a cut frame, a whole frame and a cut one of the
// same source read as one frame whose checksum fits wherever its length
// does), unlike octets of chance.
inline Bytes cut_frame(StreamMaker& m) {
  static const uint8_t controls[] = {0xBC, 0xB8, 0xB4, 0xB0, 0x9C, 0x98, 0x94, 0x90};
  Bytes f = m.frame(static_cast<uint16_t>(m.random(0x2000, 0xFFFF)), m.random(1, 15));
  f[0] = controls[m.random(0, 7)];
  return f;
}

// A frame cut short, a frame, a cut frame and a frame, as a reader woken
// late finds them: the first cut octets read on into the first frame (and
// the cut frame behind it) with their checksum right, as a frame the daemon
// does not route (its transport control or its address type taken from the
// frame's octets).
struct CutPair {
  const char* name;
  Bytes cut;
  Bytes first;
  Bytes cut_again;
  Bytes second;
};

inline std::vector<CutPair> cut_pairs_reading_on() {
  return {
      {"a cut header of length 14 reads on into the middle of the frame behind it",
       {0x9C, 0xA8, 0x1A, 0x13, 0x04, 0xEE},
       standard(0x1B86, {0xB4, 0x39, 0xC9, 0x28, 0xB7}),
       {0xB8, 0x6F, 0x11, 0x13, 0x04, 0xE8, 0x00},
       standard(0x1B87, {0x28, 0xC4, 0x52, 0x1E, 0x4C, 0x4C, 0x95, 0x91})},
      {"three cut octets read on over a frame of length 1 into the cut frame behind it",
       {0x94, 0x63, 0x87},
       standard(0x1746, {}),
       {0x98, 0xE8, 0x3A, 0x13, 0x04, 0xE1, 0x00},
       standard(0x1747, {0xB2, 0xE4, 0x81})},
  };
}

struct Case {
  const char* name;
  Stream stream;
  bool pauses_seen;  // the reader on time sees every pause of the line
};

// The streams, each of frames whole frames.
inline std::vector<Case> cases(int frames) {
  std::vector<Case> cases;
  {
    StreamMaker m(1);
    for (int i = 0; i < frames; i++) {
      const Bytes f = m.whole_frame(15);  // 23 octets
      m.piece(Bytes(f.begin(), f.begin() + 8), 16);
      m.piece(Bytes(f.begin() + 8, f.begin() + 16), 16);
      m.piece(Bytes(f.begin() + 16, f.end()), 16);
    }
    cases.push_back({"a 23-octet frame in three pieces 16 ms apart", m.take(), false});
  }
  for (double period : {16.0, 4.0}) {
    StreamMaker m(2);
    for (int i = 0; i < frames; i++) m.line(m.whole_frame(m.random(1, 15)));
    cases.push_back({period > 10 ? "the line's rate handed on every 16 ms"
                                 : "the line's rate handed on every 4 ms",
                     m.take(period), false});
  }
  {
    StreamMaker m(3);
    for (int i = 0; i < frames; i++) {
      if (m.random(0, 1) == 1) {
        const Bytes cut = cut_frame(m);
        m.line(Bytes(cut.begin(), cut.begin() + m.random(1, 8)));
        m.cut_run();
      }
      m.line(m.whole_frame(m.random(1, 15)));
    }
    cases.push_back({"frames cut short (1-8 octets, then the pause)", m.take(), true});
  }
  {
    StreamMaker m(4);
    for (int i = 0; i < frames; i++) {
      // Every noise octet that starts a frame begins a reading to refuse.
      const Bytes noise = m.random_bytes(m.random(1, 40));
      for (uint8_t o : noise) {
        if (IsTpUartFrameStart(o)) m.cut_run();
      }
      m.line(noise, false);
      m.line(m.whole_frame(m.random(1, 15)));
    }
    cases.push_back({"1-40 noise octets before each frame", m.take(), false});
  }
  {
    StreamMaker m(5);
    for (int i = 0; i < frames; i++) {
      if (m.random(0, 1) == 1) {
        const Bytes in = m.frame(static_cast<uint16_t>(0xF000 + i), 3);  // 11 octets
        m.inner(in);
        const size_t at = static_cast<size_t>(m.random(0, 3));
        Bytes data = m.random_bytes(14);
        std::copy(in.begin(), in.end(), data.begin() + static_cast<long>(at));
        Bytes broken = standard(0x3000, data);
        broken.back() ^= static_cast<uint8_t>(m.random(1, 255));
        m.line(broken);
        m.cut_run();
      }
      m.line(m.whole_frame(m.random(1, 15)));
    }
    cases.push_back({"frames with a wrong checksum holding a frame", m.take(), false});
  }
  {
    // Numbered frames at the line's rate handed on every 16 ms: a frame in
    // two pieces whose second piece reads as the header of a long extended
    // frame with its checksum right.
    StreamMaker m(6);
    for (int i = 0; i < frames; i++) {
      const Bytes f = numbered(2, i, numbered_length(i));
      m.count_whole(f);
      m.line(f, true, kLinePauseMs - kOctetMs);
    }
    cases.push_back(
        {"numbered frames at the line's rate handed on every 16 ms", m.take(16), false});
  }
  {
    // Frames with a wrong checksum holding a whole frame, then a numbered
    // frame, handed on every 4 ms: the frame inside is followed at once by
    // the broken frame's other octets.
    StreamMaker m(7);
    for (int i = 0; i < frames; i++) {
      const Bytes in = numbered(8, i, 3);
      Bytes broken = numbered(21, i % 2048, 15);
      broken.resize(6);
      broken.insert(broken.end(), in.begin(), in.end());
      broken.resize(22, 0x55);
      broken.push_back(CEibMessage_Uart::checksum(broken.data(), 22) ^ 0x5A);
      m.line(broken, true, kLinePauseMs - kOctetMs);
      m.cut_run();
      m.count_whole(in);
      const Bytes f = numbered(9, i, numbered_length(i));
      m.count_whole(f);
      m.line(f, true, kLinePauseMs - kOctetMs);
    }
    cases.push_back({"numbered frames behind broken frames holding a frame, handed on every 4 ms",
                     m.take(4), false});
  }
  {
    // A frame cut short and the next frame in one read, 30 ms apart: the cut
    // frame's octets, the whole frame and the next read's first octet may
    // fit one checksum.
    StreamMaker m(8);
    for (int i = 0; i < frames; i++) {
      const Bytes cut = cut_frame(m);
      Bytes both(cut.begin(), cut.begin() + m.random(1, 8));
      const Bytes f = m.whole_frame(m.random(1, 15));
      both.insert(both.end(), f.begin(), f.end());
      m.piece(both, 30);
      m.cut_run();
    }
    // The reader does not see the pause between the cut frame and the next
    // one: they come in one read.
    cases.push_back({"a frame cut short and the next frame in one read", m.take(), false});
  }
  for (double period : {4.0, 8.0, 16.0, 30.0}) {
    // Frames whose octets from their group address on read as a frame with
    // its checksum right, handed on by a USB adapter in pieces period ms
    // apart that end inside them: an extended frame from the group address
    // ending where the port's next piece ends, a standard frame ending where
    // the piece ends.
    StreamMaker m(9);
    for (int i = 0; i < frames / 2; i++) {
      const Bytes next = numbered(5, i, numbered_length(i));
      if (i % 2 == 0) {
        const Bytes f = extended_from_its_group(i, 3 + i % 13);
        m.count_whole(f);
        m.count_whole(next);
        m.piece(Bytes(f.begin(), f.begin() + 3), period);
        Bytes both(f.begin() + 3, f.end());
        both.insert(both.end(), next.begin(), next.begin() + 3);
        m.piece(both, period);
        m.piece(Bytes(next.begin() + 3, next.end()), period);
      } else {
        // The control fields of a standard frame among the group addresses.
        static const uint8_t subs[] = {0x90, 0x94, 0x98, 0x9C, 0xB0, 0xB4, 0xB8, 0xBC};
        const Bytes f = standard_from_its_group(i, subs[i % 8]);
        m.count_whole(f);
        m.count_whole(next);
        m.piece(Bytes(f.begin(), f.begin() + 13), period);
        m.piece(Bytes(f.begin() + 13, f.end()), kLinePauseMs);
        m.piece(next, period);
      }
    }
    cases.push_back(
        {period < 5    ? "frames holding a frame a USB adapter's pieces end in, 4 ms apart"
         : period < 10 ? "frames holding a frame a USB adapter's pieces end in, 8 ms apart"
         : period < 20 ? "frames holding a frame a USB adapter's pieces end in, 16 ms apart"
                       : "frames holding a frame a USB adapter's pieces end in, 30 ms apart",
         m.take(), false});
  }
  {
    // Whole frames holding a whole frame, then noise, a frame with a wrong
    // checksum, or nothing but the frame's other octets a pause behind the
    // frame inside it: the frame inside is never taken in the place of the
    // frame that holds it.
    StreamMaker m(10);
    for (int i = 0; i < frames; i++) {
      const Bytes in = numbered(7, i, 3);  // 11 octets
      Bytes data = m.random_bytes(14);
      std::copy(in.begin(), in.end(), data.begin() + static_cast<long>(i % 4));
      const Bytes f = standard(static_cast<uint16_t>(0x1000 + i), data);
      m.count_whole(f);
      const int after = i % 3;
      if (after == 0) {
        Bytes both = f;
        const Bytes noise = {0x55, 0x55, 0x55};
        both.insert(both.end(), noise.begin(), noise.end());
        m.line(both);
      } else if (after == 1) {
        Bytes broken = numbered(9, i, 1 + i % 15);
        broken.back() ^= 0x5A;
        Bytes both = f;
        both.insert(both.end(), broken.begin(), broken.end());
        m.line(both);
        m.cut_run();
      } else {
        const size_t split = 8 + static_cast<size_t>(i % 4) + in.size();
        m.piece(Bytes(f.begin(), f.begin() + static_cast<long>(split)), 16);
        m.line(Bytes(f.begin() + static_cast<long>(split), f.end()));
      }
    }
    cases.push_back(
        {"whole frames holding a frame, then noise, a broken frame or a pause", m.take(), false});
  }
  {
    // Whole frames holding a whole frame whose last data octet is 0xBC, two
    // octets of noise right behind them, then the line's pause: read from
    // that 0xBC over the pause into the next frame, the octets fit a
    // checksum now and then, and the frame inside the next one gives that
    // reading as many whole frames.
    StreamMaker m(11);
    const Bytes noise = {0x00, 0x11};
    for (int i = 0; i < frames; i++) {
      const Bytes in = numbered(7, i, 1);  // 9 octets
      Bytes data = m.random_bytes(14);
      std::copy(in.begin(), in.end(), data.begin() + 2);
      data.back() = 0xBC;
      Bytes f = standard(static_cast<uint16_t>(0x1100 + i % 256), data);
      m.count_whole(f);
      f.insert(f.end(), noise.begin(), noise.end());
      m.line(f);
    }
    cases.push_back(
        {"frames holding a frame ending in 0xBC, then noise and the pause", m.take(), true});
  }
  return cases;
}

// Stops of the reader, [from, to) in ms: 10 to 200 ms every 100 to 600 ms.
inline std::vector<std::pair<double, double>> stops_now_and_then(const Stream& s, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::pair<double, double>> stops;
  const double end = s.at.empty() ? 0 : s.at.back();
  for (double t = 0; t < end;) {
    t += std::uniform_real_distribution<double>(100, 600)(rng);
    const double length = std::uniform_real_distribution<double>(10, 200)(rng);
    stops.push_back({t, t + length});
    t += length;
  }
  return stops;
}

// What a reader took of a stream.
struct Outcome {
  int routed = 0;
  int made_up = 0;
  int inner = 0;
  int disorder = 0;  // out of order or twice
  int last = -1;

  void frame(const Stream& s, const Bytes& f) {
    const auto whole = s.whole.find(f);
    if (whole == s.whole.end()) {
      (s.inner.count(f) ? inner : made_up)++;
    } else if (whole->second <= last) {
      disorder++;
    } else {
      routed++;
      last = whole->second;
    }
  }
};

}  // namespace tpuart_streams
