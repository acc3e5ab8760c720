// The CAN modules of a bus with every node slot configured, fed one frame.
#pragma once

#include "buses/can_modules.h"

// The module records with every node slot configured.
inline const _can_units_config& FuzzCanUnits() {
  static const _can_units_config configured = [] {
    _can_units_config u;
    for (int i = 0; i < CAN_MASTER_COUNT; ++i) {
      u.Ostavo[i].Node_Id = static_cast<uint8_t>(i + 1);
    }
    for (int i = 0; i < CAN_HHIO56_COUNT; ++i) {
      u.HHIO56[i].Node_Id = static_cast<uint8_t>(32 + i);
      u.HHIO56[i].Serial = 1000 + i;
    }
    for (int i = 0; i < CAN_HHIO8_COUNT; ++i) {
      u.HHIO8[i].Node_Id = static_cast<uint8_t>(48 + i);
      u.HHIO8[i].Serial = 2000 + i;
    }
    return u;
  }();
  return configured;
}

inline void FuzzCanModules(const _can_frame& frame) {
  _can_units_config units = FuzzCanUnits();  // every run starts from the same state
  CReadingGate gate("CQuarzel_CAND");
  CCan_Master master(units, gate);
  CCan_HHIO hhio(units, gate);
  CanActions out;
  master.OnCanFrame(frame, out);
  hhio.OnCanFrame(frame, out);
}
