// A text line of the serial CAN adapter, handed to the modules on the bus.
#include <cstdint>

#include "buses/can_adapter_arm.h"
#include "can_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CCan_Comm_Arm::kLineSize) return 0;  // the reader's line buffer
  _can_frame frame;
  if (CanArmParseLine(reinterpret_cast<const char*>(data), static_cast<int>(size), frame) > 0)
    FuzzCanModules(frame);
  return 0;
}
