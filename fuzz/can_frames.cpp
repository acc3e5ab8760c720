// A CAN bus's traffic as the modules see it over time: frames in the
// 16-byte record that CAN over UDP and the card carry, and routed
// telegrams, in any order, handed to the modules of one bus with every
// node slot configured (state kept from item to item, fresh per input).
// Input: items of 1 byte (bit 0 clear: a frame of 16 bytes follows; set: a
// telegram of 24 bytes follows), until the input ends.
#include <cstdint>
#include <cstring>

#include "buses/can_adapter.h"
#include "can_fixture.h"
#include "eib_telegram.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  _can_units_config units = FuzzCanUnits();
  CReadingGate gate("CQuarzel_CAND");
  CCan_Master master(units, gate);
  CCan_HHIO hhio(units, gate);
  while (in.left() > 0) {
    const bool telegram = (in.byte() & 1) != 0;
    CanActions out;
    if (telegram) {
      if (in.left() < sizeof(_eib_telegram)) break;
      _eib_telegram t;
      std::memcpy(&t, in.rest(), sizeof(t));
      in.text(sizeof(t));
      master.OnTelegram(t, out);
      hhio.OnTelegram(t, out);
    } else {
      if (in.left() < CAN_FRAME_SIZE) break;
      const _can_frame frame = CanFrameFromBytes(in.rest());
      in.text(CAN_FRAME_SIZE);
      master.OnCanFrame(frame, out);
      hhio.OnCanFrame(frame, out);
    }
  }
  return 0;
}
