// A cEMI frame of a KNXnet/IP tunnel.
#include <cstdint>

#include "buses/knxnetip.h"
#include "eis_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _eib_telegram t;
  if (KnxDecodeCemi(data, static_cast<int>(size), t)) {
    uint8_t out[64];
    KnxEncodeCemi(t, out, sizeof(out));
  }
  return 0;
}
