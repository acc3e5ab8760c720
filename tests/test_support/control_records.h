// Page-control records and telegrams as the visualisation tests and the
// panel benchmark build them: a record with the page-file defaults, a
// data-point slot bound to a write address, a telegram to a group address.
// Header only, without a test framework, so that a benchmark may use it.
#pragma once

#include <cstdint>

#include "eib_control.h"
#include "eib_telegram.h"

namespace test_support {

// A record with the page-file defaults, at (x, y) sized w x h.
inline _eib_control ControlRecord(int typ, int x = 10, int y = 20, int w = 100, int h = 50) {
  _eib_control c;
  c.UseIt = 1;
  c.Typ = static_cast<uint8_t>(typ);
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.Factor = 1;
  c.MaxValue = 255;
  c.TextAlignV = 1;
  c.Font_Size = 12;
  c.Font_Weight = 50;
  CopyText(c.Font_Name, sizeof(c.Font_Name), "Sans Seriv");
  c.Bg_Color_On = 0xFFFFFF;
  c.Bg_Color_Off = 0xFFFFFF;
  return c;
}

// Data-point slot `slot` (0..4) with a name, EIS type and write address.
inline void SetControlUnit(_eib_control& c, int slot, const char* name, uint8_t eis, uint8_t a,
                           uint8_t b, uint8_t d) {
  CopyText(c.Eib_Unit_Name[slot], sizeof(c.Eib_Unit_Name[slot]), name);
  _eib_unit& unit = c.EibUnit[slot];
  unit.set_name(name);
  unit.Eis_Typ = eis;
  unit.Addr_Write[0] = a;
  unit.Addr_Write[1] = b;
  unit.Addr_Write[2] = d;
}

// A telegram from 1.1.250 to group address a/b/d.
inline _eib_telegram GroupTelegram(uint8_t cmd, uint8_t a, uint8_t b, uint8_t d, uint8_t eis,
                                   double value) {
  _eib_telegram t;
  const uint8_t group[3] = {a, b, d};
  const uint8_t source[3] = {1, 1, 250};
  t.init(cmd, group, source, eis, value);
  return t;
}

}  // namespace test_support
