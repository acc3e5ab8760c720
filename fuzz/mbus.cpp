// A meter's answer decoded under meter settings. Input: the data
// definitions of meter 0 (MbusFuzzDefs of 4 numbers and the code bytes
// each), then the bytes received from the meter; the meter's address is the
// answer's A-field.
#include <cstdint>

#include "mbus_frame.h"
#include "devices/mbus_records.h"
#include "fuzz_support.h"
#include "settings_meters.h"

namespace {
constexpr int MbusFuzzDefs = 4;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  static _mbus_config cfg;
  for (int d = 0; d < MbusFuzzDefs; ++d) {
    cfg.Mbus_ID_Offs[0][d] = static_cast<int32_t>(in.u32());
    cfg.Mbus_ID_Len[0][d] = static_cast<int32_t>(in.u32());
    cfg.Mbus_ID_DataTyp[0][d] = static_cast<int8_t>(in.byte());
    cfg.Mbus_ID_Swap[0][d] = in.byte() & 1;
    cfg.Mbus_BCD_Code[0][d] = in.byte() & 1;
    for (int c = 0; c < MBUS_CODE_COUNT; ++c) cfg.Mbus_ID_Code[0][d][c] = in.byte();
  }
  if (in.left() > MBUS_FRAME_DATA_SIZE + 6) return 0;  // the longest frame
  _mbus_frame frame;
  if (!CMBus_Frames::from_message(frame, in.rest(), in.left())) return 0;
  CMBus_Frames::format_frame(frame, "<-");
  cfg.Id[0] = frame.m_a;
  MbusValueTable values = {};
  MbusReadSet read = {};
  if (CMBus_Records::decode_frame(cfg, frame, MbusUnits().set(), values, &read)) {
    const uint8_t own[3] = {1, 1, 250};
    CReadingGate gate("fuzz");
    CMBus_Records::value_telegrams(cfg, own, values, read, gate, [](const CGatedTelegram&) {});
  }
  return 0;
}
