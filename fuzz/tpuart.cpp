// Bytes from the TP-UART bus coupler (or, in the second mode, from a peer
// that sends plain frames), read as the link's reader does. Input: 1 byte
// mode, the received bytes.
#include <cstdint>
#include <cstdlib>

#include "buses/serial_eib.h"
#include "eis_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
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
