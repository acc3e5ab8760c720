// The TP-UART frame cutter: a table of what comes in (octets, pauses the
// reader saw, the cut time passing) and what goes out; then streams of a
// thousand frames as a bus, a USB adapter and a reader that is stopped now
// and then bring them, timed in simulation.
#include "buses/tpuart_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "buses/serial_eib.h"
#include "test_support/tpuart_streams.h"

namespace {

using tpuart_streams::Bytes;
using tpuart_streams::standard;

uint8_t checksum(const Bytes& b, size_t n) {
  return CEibMessage_Uart::checksum(b.data(), static_cast<int>(n));
}

// An extended group write from source to 2/3/4: the 8-bit length counts the
// octets behind the transport control octet.
Bytes extended(uint16_t source, const Bytes& data) {
  Bytes f = {
      0x3C,         0xE0, static_cast<uint8_t>(source >> 8),     static_cast<uint8_t>(source),
      (2 << 3) | 3, 4,    static_cast<uint8_t>(data.size() + 1), 0x00,
      0x80};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(checksum(f, f.size()));
  return f;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
Bytes tail(const Bytes& b, size_t from) {
  return Bytes(b.begin() + static_cast<long>(from), b.end());
}

const Bytes F1 = standard(0x1101, {0x0C, 0x01});
const Bytes F2 = standard(0x1102, {0x0C, 0x02});
const Bytes F3 = standard(0x1103, {0x0C, 0x03});
const Bytes F4 = standard(0x1104, {0x0C, 0x04});

// The first six octets of a frame cut short whose header claims length, its
// source chosen so that, read on into the octets that follow it, it is a
// whole frame with its checksum right: a frame the checksum cannot tell
// from a real one.
Bytes made_up_prefix(int length, const Bytes& following) {
  Bytes c = {0xBC, 0x00, 0x14, 0x13, 0x04, static_cast<uint8_t>(0xE0 | length)};
  Bytes all = cat({c, following});
  const size_t size = 8 + static_cast<size_t>(length);
  c[1] = static_cast<uint8_t>(checksum(all, size - 1) ^ all[size - 1]);
  return c;
}

std::string kind_name(TpUartPieceKind kind) {
  switch (kind) {
    case TpUartPieceKind::Frame:
      return "frame";
    case TpUartPieceKind::Byte:
      return "byte";
    case TpUartPieceKind::Cut:
      return "cut";
    case TpUartPieceKind::Checksum:
      return "checksum";
  }
  return "?";
}

// What the cutter hands on, as text: "frame 11:BC..", "cut 3/0", ..
std::string describe(const TpUartPiece& p) {
  std::string s = kind_name(p.kind);
  if (p.kind == TpUartPieceKind::Cut)
    return s + " " + std::to_string(p.size) + "/" + std::to_string(p.claimed);
  char hex[4];
  s += " ";
  for (int i = 0; i < p.size; i++) {
    snprintf(hex, sizeof(hex), "%02X", p.octets[i]);
    s += hex;
  }
  return s;
}
std::string frame(const Bytes& b) {
  TpUartPiece p;
  p.kind =
      b.size() == 1 && !IsTpUartFrameStart(b[0]) ? TpUartPieceKind::Byte : TpUartPieceKind::Frame;
  p.size = static_cast<int>(b.size());
  std::copy(b.begin(), b.end(), p.octets);
  return describe(p);
}
std::string byte(uint8_t b) {
  TpUartPiece p;
  p.size = 1;
  p.octets[0] = b;
  return describe(p);
}
std::string wrong(const Bytes& b) {
  TpUartPiece p;
  p.kind = TpUartPieceKind::Checksum;
  p.size = static_cast<int>(b.size());
  std::copy(b.begin(), b.end(), p.octets);
  return describe(p);
}
std::string cut(int got, int claimed) {
  return "cut " + std::to_string(got) + "/" + std::to_string(claimed);
}

std::vector<std::string> drain(TpUartFrameCutter& cutter) {
  std::vector<std::string> out;
  TpUartPiece piece;
  while (cutter.next(piece)) out.push_back(describe(piece));
  return out;
}

enum class Op { Push, Pause, Expire };
struct Step {
  Op op;
  Bytes bytes;
  std::vector<std::string> out;  // handed on after the step
  bool soon = false;             // the reader saw the line go on before the bytes
};
Step push(const Bytes& b, std::vector<std::string> out = {}) { return {Op::Push, b, out}; }
Step push_soon(const Bytes& b, std::vector<std::string> out = {}) {
  return {Op::Push, b, out, true};
}
Step silence(std::vector<std::string> out = {}) { return {Op::Pause, {}, out}; }
Step expire(std::vector<std::string> out = {}) { return {Op::Expire, {}, out}; }

}  // namespace

TEST(TpUartCutter, TakesFramesByTheirStructureWithThePauseAsAHint) {
  const Bytes plain = standard(0x1140, Bytes(14, 0x41));  // length 15, nothing inside
  // Frames of length 15 whose data hold a whole frame: with its checksum
  // right, and with a wrong one.
  const Bytes holding = standard(0x1120, cat({F3, {0x00, 0x00}}));
  Bytes broken = standard(0x1121, cat({F3, {0x8B, 0x17}}));
  broken.back() ^= 0x55;
  // Length 0: a transport service, its checksum right; and the same with
  // a wrong one.
  Bytes zero = {0xBC, 0x11, 0x05, 0x13, 0x04, 0xE0, 0x00};
  zero.push_back(checksum(zero, zero.size()));
  Bytes zero_wrong = zero;
  zero_wrong.back() ^= 0x55;
  // A long extended frame whose data are whole frames.
  Bytes frames;
  for (int i = 0; i < 20; i++) frames = cat({frames, F3});
  const Bytes long_frame = extended(0x1130, frames);
  const Bytes made_up = made_up_prefix(15, cat({F2, F3}));  // reaches into F3
  const Bytes made_up_exact = made_up_prefix(9, F2);        // ends where F2 ends
  const Bytes cut_f1_f2 = cat({head(F1, 3), F2});
  // A frame whose third octet starts a frame, and a cut header of length 0
  // that reads on into its first two octets with its checksum right.
  const Bytes from_94 = standard(0x1094, {0x0C, 0x01});
  Bytes made_up_header = {0xB8, 0x00, 0x2D, 0x13, 0x04, 0xE0};
  made_up_header[1] = checksum(cat({made_up_header, from_94}), 7) ^ from_94[1];
  // A frame of length 9 cut after its transport control octet, and a whole
  // frame of length 1 behind it; the next read's first octet makes the cut
  // frame read on over the pause whole with its checksum right.
  const Bytes cut_header = {0xBC, 0x11, 0x05, 0x0A, 0x01, 0xE9, 0x00};
  const Bytes F5 = standard(0x1106, {});
  const uint8_t fits_cut_f5 = checksum(cat({cut_header, F5}), cut_header.size() + F5.size());
  // A frame of length 15 to 2/0/106 whose octets from its group address on
  // read as an extended frame of length 33 (its second data octet): that
  // frame reaches over F2 and F3 and its checksum fits, as the octets of
  // a frame whose first three octets cancel out always do.
  Bytes two_pieces = {0xBC, 0x11, 0xAD, 0x10, 0x6A, 0xEF, 0x00, 0x80, 0x00, 33};
  two_pieces.resize(22, 0x5A);
  two_pieces.push_back(checksum(two_pieces, two_pieces.size()));

  // Two writes to 6/4/227 and 6/4/228: the first one's octets from its group
  // address on (0x34) read as an extended frame with its checksum right that
  // ends at the third octet of the second.
  const Bytes to_227 = tpuart_streams::extended_from_its_group(227, 4);
  const Bytes to_228 = standard(0x1105, {0x08, 0x04, 0xE4, 0x74, 0x39, 0x8F, 0x7D});
  // A write to 6/1/176 whose octets 4 to 12 are a whole frame, and one behind it.
  const Bytes to_176 = tpuart_streams::standard_from_its_group(176, 0xB0);
  const Bytes to_177 = standard(0x1105, {0x08, 0x01, 0xB1, 0xC1, 0xA5, 0xF1, 0x3C, 0x8F});
  const Bytes noise = {0x55, 0x55, 0x55};
  const std::vector<std::string> noise_out = {byte(0x55), byte(0x55), byte(0x55)};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Bytes wrong_frame = standard(0x1101, {0x01});
  wrong_frame.back() ^= 0x5A;
  // A frame whose last data octet 0xBC and checksum, with the noise 00 11
  // behind them and the first five octets of the frame holding a frame,
  // read as a frame of length 1 whose checksum fits: a reading that finds
  // as many whole frames as the line's (the frame inside counts for it).
  const Bytes bc_noise = {0x00, 0x11};
  Bytes ends_in_bc = standard(0x1107, {0x00, 0xBC});
  {
    const Bytes reading = cat({{0xBC, ends_in_bc.back()}, bc_noise, head(holding, 5)});
    const uint8_t fits = static_cast<uint8_t>(checksum(reading, 8) ^ reading[8] ^ reading[1]);
    ends_in_bc[8] = static_cast<uint8_t>(ends_in_bc.back() ^ fits);
    ends_in_bc.back() = fits;
  }

  // A write cut before its application octet, and a frame from 3.11.11
  // whose source's high octet is the checksum of the cut octets and its
  // own first: read on, a whole frame with an 0x0B (a negative
  // confirmation's value) behind it, though no frame waits for one.
  const Bytes cut_write = {0xBC, 0x11, 0x05, 0x30, 0x01, 0xE1, 0x00};
  const Bytes from_0b =
      standard(static_cast<uint16_t>(checksum(cat({cut_write, {0xBC}}), 8) << 8 | 0x0B), {});
  // A cut extended header read on over three whole frames into the octet
  // behind them: the third octet of its first frame (2/3/25) gives the
  // length, the octet behind the frames its checksum.
  const Bytes cut_extended = {0x3C, 0xE0};
  Bytes to_25 = {0xBC, 0x11, 0x01, 0x13, 0x19, 0xE1, 0x00, 0x80};
  to_25.push_back(checksum(to_25, to_25.size()));
  const Bytes three = cat({to_25, F2, F3});
  const Bytes read_on = cat({cut_extended, three});
  const Bytes tail_noise = {checksum(read_on, read_on.size()), 0x55, 0x55};
  const std::vector<std::string> tail_noise_out = {byte(tail_noise[0]), byte(0x55), byte(0x55)};

  // Two frames, each behind a frame cut short, in one read (a reader woken
  // late): the first cut header reads on over the first frame and the
  // second cut frame's first octet with its checksum right, as a write of
  // length 14 to 6/4/78; the frame inside it has a frame start right
  // behind it, the reading on ends in octets that start none. And the same
  // with a cut header whose reading on has no room.
  const Bytes cut_reads_on = {0xBC, 0x11, 0x05, 0x34, 0x4E, 0xEE, 0x00};
  const Bytes to_6_0_254 = {0xBC, 0x11, 0x05, 0x30, 0xFE, 0xE6, 0x00,
                            0x80, 0x04, 0x00, 0xFE, 0x5A, 0x5A, 0x05};
  const Bytes cut_ext = {0x3C, 0xE0, 0x11, 0x05};
  Bytes to_6_0_255 = {0x3C, 0xE0, 0x11, 0x05, 0x30, 0xFF, 0x0F, 0x00, 0x80, 0x04, 0x00, 0xFF};
  to_6_0_255.resize(23, 0x5A);
  to_6_0_255.push_back(0xD6);
  const Bytes cut_short = {0xBC, 0x11, 0x05, 0x37, 0xE2, 0xE6};
  Bytes to_6_4_146 = {0xBC, 0x11, 0x05, 0x34, 0x92, 0xEA, 0x00, 0x80, 0x04, 0x04, 0x92};
  to_6_4_146.resize(17, 0x5A);
  to_6_4_146.push_back(0x09);
  const Bytes cut_ext5 = {0x3C, 0xE0, 0x11, 0x05, 0x37};
  Bytes to_6_4_147 = {0x3C, 0xE0, 0x11, 0x05, 0x34, 0x93, 0x0F, 0x00, 0x80, 0x04, 0x04, 0x93};
  to_6_4_147.resize(23, 0x5A);
  to_6_4_147.push_back(0xD6);

  struct Row {
    const char* what;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"two cut frames and frames in one read, the first cut one reading on with its checksum "
       "right",
       {push(cat({cut_reads_on, to_6_0_254, cut_ext, to_6_0_255}),
             {cut(7, 22), frame(to_6_0_254), wrong(cat({cut_ext, head(to_6_0_255, 22)})),
              frame(to_6_0_255)})}},
      {"two cut frames and frames in one read, the first cut one too short to read on",
       {push(cat({cut_short, to_6_4_146, cut_ext5, to_6_4_147})), silence(),
        expire({cut(6, 14), frame(to_6_4_146), cut(5, 233), frame(to_6_4_147)})}},
      {"frames back to back in one read",
       {push(cat({F1, F2, F3}), {frame(F1), frame(F2), frame(F3)})}},
      {"a frame in three pieces with pauses between them",
       {push(head(plain, 8)), silence(), push(head(tail(plain, 8), 8)), silence(),
        push(tail(plain, 16), {frame(plain)})}},
      {"service bytes and noise around a frame",
       {push(cat({{0x8B, 0x42}, F1, {0x17}}), {byte(0x8B), byte(0x42), frame(F1), byte(0x17)})}},
      {"a frame cut short, the pause, the next frame",
       {push(head(F1, 3)), silence(), push(F2, {cut(3, 10), frame(F2)})}},
      {"a cut frame reaching over the pause",
       {push(head(F1, 7)), silence(), push(cat({F2, F3}), {cut(7, 11), frame(F2), frame(F3)})}},
      {"a cut frame and the next in one read, the cut one claiming octets that never come",
       {push(cat({head(F1, 5), F2})), silence(), expire({cut(5, 20), frame(F2)})}},
      {"a cut frame and the next in one read, more behind",
       {push(cat({cut_f1_f2, F3}), {wrong(head(cut_f1_f2, 10)), frame(F2), frame(F3)})}},
      {"a cut frame whose octets and the next frame's pass the checksum, in one read",
       {push(cat({made_up, F2, F3, F4}), {cut(6, 23), frame(F2), frame(F3), frame(F4)})}},
      {"a cut header whose octets and the next frame's first two pass the checksum, the octets "
       "behind them starting a broken frame, in one read, then the pause: the next frame leaves "
       "the line going on as from a frame, so it is taken",
       {push(cat({made_up_header, from_94})), silence({cut(6, 8), frame(from_94)})}},
      {"the same with the pause seen",
       {push(made_up), silence(), push(cat({F2, F3}), {cut(6, 23), frame(F2), frame(F3)})}},
      {"a made-up frame that ends where the next frame ends, with the pause seen: the line goes "
       "on from it with a whole frame and no reading finds more, so it stands",
       {push(made_up_exact), silence(),
        push(cat({F2, F3}), {frame(cat({made_up_exact, F2})), frame(F3)})}},
      {"a frame inside one with a wrong checksum is taken, its other octets go nowhere",
       {push(cat({broken, F1}), {wrong(broken), frame(F3)}), silence(), expire({frame(F1)})}},
      {"a whole frame holding a frame is one frame",
       {push(cat({holding, F1}), {frame(holding), frame(F1)})}},
      {"a pause just before a frame in a frame's data",
       {push(head(holding, 8)), silence(), push(tail(holding, 8), {frame(holding)}),
        push(F1, {frame(F1)})}},
      {"a long extended frame of whole frames, then a frame",
       {push(head(long_frame, 100)), push(tail(long_frame, 100), {frame(long_frame)}),
        push(F1, {frame(F1)})}},
      {"a long extended frame of whole frames last on the line: taken when whole",
       {push(long_frame, {frame(long_frame)}), silence()}},
      {"a frame cut short, the pause, the coupler's confirmation, then nothing for the cut time",
       {push(head(F1, 3)), silence(), push({0x8B}), silence(), expire({cut(3, 0), byte(0x8B)})}},
      {"a header cut short, then nothing for the cut time",
       {push({0xBC, 0x11, 0x14}), silence(), expire({cut(3, 0)}), push(F1, {frame(F1)})}},
      {"a frame of length 0 is taken by its checksum too; behind a dropped one the next frame "
       "is taken",
       {push(cat({zero, F1}), {frame(zero), frame(F1)}),
        push(cat({zero_wrong, F2}), {wrong(zero_wrong), frame(F2)}), silence()}},
      {"behind noise, a frame the line goes on from at once with more noise is a frame",
       {push({0x42}, {byte(0x42)}), push_soon(F1, {frame(F1)}), push_soon({0x42}, {byte(0x42)})}},
      {"behind noise, a frame the line goes on from after a pause is a frame",
       {push({0x42}, {byte(0x42)}), push_soon(F1, {frame(F1)}), silence(),
        push({0x42}, {byte(0x42)})}},
      {"behind noise, a frame the line may have paused after (a late reader) is a frame",
       {push({0x42}, {byte(0x42)}), push_soon(F1, {frame(F1)}), push({0x42}, {byte(0x42)})}},
      {"a frame cut short and a whole frame, the pause, one octet of noise and a frame: the "
       "cut frame read on over the pause fits its checksum and the line goes on from it with a "
       "whole frame; no reading finds more, so it stands",
       {push(cat({cut_header, F5})), silence(),
        push(cat({{fits_cut_f5}, F4}), {frame(cat({cut_header, F5, {fits_cut_f5}})), frame(F4)})}},
      {"the same with the pause seen behind the whole frame too: that frame is one",
       {push(cut_header), silence(), push(F5), silence(),
        push(cat({{fits_cut_f5}, F4}), {cut(7, 17), frame(F5), byte(fits_cut_f5), frame(F4)})}},
      {"a frame in two pieces whose second piece reads as an extended frame with its checksum "
       "right that pauses inside it cut short",
       {push(head(two_pieces, 3)), silence(),
        push(cat({tail(two_pieces, 3), F2}), {frame(two_pieces), frame(F2)}), silence(),
        push(cat({F3, F4}), {frame(F3), frame(F4)})}},
      {"two frames a USB adapter hands on in pieces ending inside them, the pauses seen",
       {push(head(to_227, 3)), silence(),
        push(cat({tail(to_227, 3), head(to_228, 3)}), {frame(to_227)}), silence(),
        push(tail(to_228, 3), {frame(to_228)})}},
      {"the same, the pauses not seen",
       {push(head(to_227, 3)), push(cat({tail(to_227, 3), head(to_228, 3)}), {frame(to_227)}),
        push(tail(to_228, 3), {frame(to_228)})}},
      {"a frame whose piece ends behind a frame in it, the pauses seen",
       {push(head(to_176, 13)), silence(), push(tail(to_176, 13)), silence({frame(to_176)}),
        push(to_177), silence({frame(to_177)})}},
      {"the same, the pauses not seen",
       {push(head(to_176, 13)), push(tail(to_176, 13)), push(to_177, {frame(to_176)}),
        silence({frame(to_177)})}},
      {"the same, noise behind it",
       {push(head(to_176, 13)), silence(),
        push(cat({tail(to_176, 13), noise}), with({frame(to_176)}, noise_out))}},
      {"a whole frame holding a frame, then noise",
       {push(cat({holding, noise}), with({frame(holding)}, noise_out))}},
      {"a whole frame holding a frame, then a frame with a wrong checksum",
       {push(cat({holding, wrong_frame}), {frame(holding), wrong(wrong_frame)})}},
      {"a whole frame holding a frame, a pause just behind the frame inside, then the pause",
       {push(head(holding, 8 + F3.size())), silence(),
        push(tail(holding, 8 + F3.size()), {frame(holding)}), silence(), push(noise, noise_out)}},
      {"the same, noise right behind it",
       {push(head(holding, 8 + F3.size())), silence(),
        push(cat({tail(holding, 8 + F3.size()), noise}), with({frame(holding)}, noise_out))}},
      {"a frame ending in 0xBC, noise, the pause, a frame holding a frame: the reading from "
       "0xBC over the pause into that frame fits its checksum, but a seen pause with a whole "
       "frame behind it is a frame edge",
       {push(cat({ends_in_bc, bc_noise})), silence(),
        push(cat({holding, F1}),
             {frame(ends_in_bc), byte(0x00), byte(0x11), frame(holding), frame(F1)})}},
      {"the same, the pause seen before the frame but not behind the noise (a late reader): the "
       "frame the line starts behind a pause stands against a reading that leaves octets "
       "starting no frame behind it",
       {silence(), push(cat({ends_in_bc, bc_noise})),
        push(cat({holding, F1}),
             {frame(ends_in_bc), byte(0x00), byte(0x11), frame(holding), frame(F1)})}},
      {"a long extended frame of whole frames, then noise",
       {push(cat({long_frame, noise}), with({frame(long_frame)}, noise_out))}},
      {"a write cut short, the next frame from 3.11.11 and one more, in one read: the cut "
       "octets and the next frame's first two fit the checksum, and the 0x0B behind them is no "
       "confirmation where no frame waits for one",
       {push(cat({cut_write, from_0b, F2}), {cut(7, 9), frame(from_0b), frame(F2)})}},
      {"the same with the pause seen behind the cut",
       {push(cut_write), silence(),
        push(cat({from_0b, F2}), {cut(7, 9), frame(from_0b), frame(F2)})}},
      {"a cut extended header whose octets and three whole frames' fit the checksum, in one read: "
       "the frames read from inside its header are more up to where both readings meet",
       {push(cat({read_on, tail_noise}),
             with({cut(2, 34), frame(to_25), frame(F2), frame(F3)}, tail_noise_out))}},
      {"the same with the pause seen behind the cut",
       {push(cut_extended), silence(),
        push(cat({three, tail_noise}),
             with({cut(2, 34), frame(to_25), frame(F2), frame(F3)}, tail_noise_out))}},
  };
  for (const Row& row : rows) {
    TpUartFrameCutter cutter;
    int i = 0;
    for (const Step& step : row.steps) {
      if (step.op == Op::Push) {
        cutter.push(step.bytes.data(), static_cast<int>(step.bytes.size()), step.soon);
      }
      if (step.op == Op::Pause) cutter.pause();
      if (step.op == Op::Expire) cutter.expire();
      EXPECT_EQ(drain(cutter), step.out) << row.what << ", step " << i;
      i++;
    }
    EXPECT_TRUE(cutter.empty()) << row.what;
  }
}

// A cut frame read on into the frame behind it with its checksum right, as
// a frame the daemon does not route, the run read late and handed on in two
// reads parted anywhere: whatever the first read ends in, the frames come
// out as from one read, none lost and none made up.
TEST(TpUartCutter, ACutFrameAndFramesInTwoReadsPartedAnywhereAreCutAsInOne) {
  for (const tpuart_streams::CutPair& pair : tpuart_streams::cut_pairs_reading_on()) {
    const Bytes octets = cat({pair.cut, pair.first, pair.cut_again, pair.second});
    // The cut octets claim the size they read on to; the cut frame behind
    // the first frame reads on into the second with a wrong checksum.
    const Bytes reading_on = cat({pair.cut, pair.first});
    const Bytes again = cat({pair.cut_again, pair.second});
    const int again_size =
        TpUartFrameCutter::frame_size(again.data(), static_cast<int>(again.size()));
    const std::vector<std::string> expected = {
        cut(static_cast<int>(pair.cut.size()),
            TpUartFrameCutter::frame_size(reading_on.data(), static_cast<int>(reading_on.size()))),
        frame(pair.first), wrong(head(again, static_cast<size_t>(again_size))), frame(pair.second)};
    for (size_t split = 0; split < octets.size(); split++) {
      TpUartFrameCutter cutter;
      cutter.push(octets.data(), static_cast<int>(split));
      std::vector<std::string> out = drain(cutter);
      cutter.push(octets.data() + split, static_cast<int>(octets.size() - split));
      for (const std::string& piece : drain(cutter)) out.push_back(piece);
      cutter.pause();
      for (const std::string& piece : drain(cutter)) out.push_back(piece);
      cutter.expire();
      for (const std::string& piece : drain(cutter)) out.push_back(piece);
      EXPECT_EQ(out, expected) << pair.name << ", the first read " << split << " octets";
      EXPECT_TRUE(cutter.empty()) << pair.name;
    }
  }
}

// ------------------------------------------------------------- streams

namespace {

using tpuart_streams::Outcome;
using tpuart_streams::Stream;

constexpr int kFrames = 1000;

// The reader of the link in simulated time: it waits for the pause, then
// for the rest of the cut time, as CEibMessage_Uart_Local does; a reader
// stopped wakes at the end of the stop and finds all that came meanwhile.
Outcome read_stream(const Stream& s, const std::vector<std::pair<double, double>>& stops) {
  const TpUartTimings timings;
  TpUartFrameCutter cutter;
  Outcome out;
  double t = 0;
  double read_began = 0;
  double last_read = 0;
  double last_elapsed = 0;
  bool last_waited = false;
  size_t next = 0;
  const size_t n = s.octets.size();
  auto woken = [&](double when) {
    for (const auto& stop : stops) {
      if (when >= stop.first && when < stop.second) return stop.second;
    }
    return when;
  };
  for (;;) {
    TpUartPiece piece;
    while (cutter.next(piece)) {
      if (piece.kind == TpUartPieceKind::Frame) {
        out.frame(s, Bytes(piece.octets, piece.octets + piece.size));
      }
    }
    if (next < n && s.at[next] <= t) {
      // Octets that came while the reader waited, within the pause of the
      // octets before that it had waited for too: the line went on.
      const bool waited = t > read_began;
      const bool soon = waited && last_waited && t - last_read + last_elapsed < timings.pause_ms;
      last_waited = waited;
      last_elapsed = t - read_began;
      last_read = t;
      read_began = t;  // a read now finds what is left at once
      size_t end = next;
      const size_t room = static_cast<size_t>(std::min(cutter.room(), 255));
      while (end < n && s.at[end] <= t && end - next < room) end++;
      cutter.push(s.octets.data() + next, static_cast<int>(end - next), soon);
      next = end;
      continue;
    }
    const bool held = !cutter.empty();
    if (!held && next >= n) break;
    const double wait = !cutter.silent() ? timings.pause_ms
                        : held           ? timings.cut_ms - timings.pause_ms
                                         : 200;
    read_began = t;
    const double deadline = t + wait;
    t = woken(next < n && s.at[next] <= deadline ? s.at[next] : deadline);
    if (next < n && s.at[next] <= t) continue;
    if (!cutter.silent()) {
      cutter.pause();
    } else if (held) {
      cutter.expire();
    }
  }
  return out;
}

}  // namespace

// Each stream holds a thousand whole frames or more. Taken: at least 999 of
// each 1,000 (all where every octet belongs to a whole frame), in order,
// none twice; made up: no more than one in 256 of the runs without a whole
// frame at their head, none where the reader sees the line's pauses.
TEST(TpUartCutter, StreamsOfAThousandFramesAsPortsAndLateReadersBringThem) {
  const std::vector<tpuart_streams::Case> cases = tpuart_streams::cases(kFrames);
  for (const tpuart_streams::Case& c : cases) {
    for (bool late : {false, true}) {
      const Outcome o = read_stream(c.stream, late ? tpuart_streams::stops_now_and_then(c.stream, 7)
                                                   : std::vector<std::pair<double, double>>{});
      std::printf("%s%s: %d of %d routed, %d made up (runs to cut %d), %d inner, %d out of order\n",
                  c.name, late ? ", reader stopped now and then" : "", o.routed,
                  static_cast<int>(c.stream.whole.size()), o.made_up, c.stream.runs, o.inner,
                  o.disorder);
      const std::string what = std::string(c.name) + (late ? ", reader stopped" : "");
      const int whole = static_cast<int>(c.stream.whole.size());
      EXPECT_GE(o.routed * 1000, whole * 999) << what;
      // Octets that all belong to whole frames cost none of them.
      if (c.stream.runs == 0) {
        EXPECT_EQ(o.routed, whole) << what;
      }
      EXPECT_EQ(o.disorder, 0) << what;
      EXPECT_LE(o.made_up * 256, c.stream.runs) << what;
      if (c.pauses_seen && !late) {
        EXPECT_EQ(o.made_up, 0) << c.name;
      }
    }
  }
}
