// A cEMI frame of a KNXnet/IP tunnel. A group value telegram decoded from
// it is one the bus carries: encoded again, it keeps its group address.
#include <cstdint>
#include <cstdlib>

#include "buses/knxnetip.h"
#include "eis_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _eib_telegram t;
  const KnxFrameInfo received = KnxDecodeCemi(data, static_cast<int>(size), t);
  if (received.kind == KnxFrameKind::Undecodable) return 0;
  uint8_t out[64];
  const int encoded = KnxEncodeCemi(t, out, sizeof(out));
  if (received.kind != KnxFrameKind::GroupValue) return 0;
  if (encoded == 0) abort();
  _eib_telegram back;
  if (KnxDecodeCemi(out, encoded, back).kind != KnxFrameKind::MessageCode) abort();
  if (back.dest[0] != t.dest[0] || back.dest[1] != t.dest[1] || back.dest[2] != t.dest[2]) abort();
  return 0;
}
