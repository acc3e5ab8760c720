// A message from the alarm panel: its 7 header bytes and data bytes, acted
// on by function. One link object, its variables bound once; each input
// starts from cleared values.
#include <cstdint>
#include <cstring>

#include "buses/abi_comm.h"
#include "buses/abi_protocol.h"
#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < ABI_HEADER_SIZE || size > ABI_HEADER_SIZE + ABI_MAX_READ_DATA) return 0;
  static CConfig config;
  static CAbi_Comm* abi = [] {
    auto* comm = new CAbi_Comm(config, [](const _eib_telegram&, int) {});
    comm->init_vars();
    return comm;
  }();
  abi->clear_status_values();
  _abi_msg msg;
  if (msg.parse(data, data + ABI_HEADER_SIZE, static_cast<int>(size) - ABI_HEADER_SIZE)) {
    abi->dispatch_message(msg);
    abi->publish_all(true);
  }
  return 0;
}
