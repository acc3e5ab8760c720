// Bytes from the TP-UART bus coupler (or, in the second mode, from a peer
// that sends plain frames), read as the link's reader does. Input: 1 byte
// mode, the received bytes. With bit 1 of the mode set the bytes go to the
// frame cutter with the reader's hints instead: reads of a header byte (bits
// 0-5 the count, bit 6 a pause before them, bit 7 the line seen going on)
// and that many bytes; what it hands on must hold as it says.
#include <cstdint>
#include <cstdlib>

#include "buses/serial_eib.h"
#include "eis_codec.h"

namespace {

void check_piece(const TpUartPiece& p) {
  switch (p.kind) {
    case TpUartPieceKind::Frame:
      if (TpUartFrameCutter::frame_size(p.octets, p.size) != p.size ||
          CEibMessage_Uart::checksum(p.octets, p.size - 1) != p.octets[p.size - 1]) {
        abort();
      }
      break;
    case TpUartPieceKind::Byte:
      if (p.size != 1 || IsTpUartFrameStart(p.octets[0])) abort();
      break;
    case TpUartPieceKind::Cut:
      if (p.size < 1 || !IsTpUartFrameStart(p.octets[0]) ||
          (p.claimed > 0 && p.size >= p.claimed)) {
        abort();
      }
      break;
    case TpUartPieceKind::Checksum:
      if (TpUartFrameCutter::frame_size(p.octets, p.size) != p.size) abort();
      break;
  }
}

void cut_with_hints(const uint8_t* data, size_t size) {
  TpUartFrameCutter cutter;
  TpUartPiece piece;
  size_t i = 0;
  while (i < size) {
    const uint8_t header = data[i++];
    if ((header & 0x40) != 0) cutter.pause();
    const int n = static_cast<int>(std::min<size_t>(header & 0x3F, size - i));
    cutter.push(data + i, n, (header & 0x80) != 0);
    i += static_cast<size_t>(n);
    while (cutter.next(piece)) check_piece(piece);
  }
  cutter.pause();
  while (cutter.next(piece)) check_piece(piece);
  cutter.expire();
  while (cutter.next(piece)) check_piece(piece);
  // Nothing is waited for any more: all is handed on.
  if (!cutter.empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 2) != 0) {
    cut_with_hints(data + 1, size - 1);
    return 0;
  }
  CSerial_Eib port;
  port.port().open_memory(data + 1, size - 1);
  CEibMessage_Uart_Local reader(port);
  reader.set_mode((data[0] & 1) ? UART_MODE_PEER : UART_MODE_TPUART);
  CEibMessage_Uart msg;
  for (size_t n = 0; n < size; ++n) {
    int accept = 0;
    const int count = reader.read_message(msg, accept);
    if (count <= 1) continue;  // nothing, a dropped frame or a service byte
    _eib_telegram tel;
    const KnxFrameInfo received = msg.to_telegram(tel);
    // A group value telegram taken from the bus goes out again as the same
    // frame's addresses.
    CEibMessage_Uart again;
    const uint8_t source[3] = {tel.src[0], tel.src[1], tel.src[2]};
    if (received.kind == KnxFrameKind::GroupValue && !again.from_telegram(tel, source, false)) {
      abort();
    }
    msg.trace("<-");
    msg.dump();
    msg.verify_checksum();
  }
  return 0;
}
