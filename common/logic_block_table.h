// What the logic editor and the daemon agree on per block type: how many
// input and output pins a block has and which fields of its record hold its
// settings. The editor's block widgets take their pin counts from here and
// bind their dialog rows only to fields listed here; the tests hold both
// the editor's dialogs and the daemon's blocks to the same entries, so a
// setting edited on screen is one the running block reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logic_record.h"
#include "typ_rows.h"

// The settings fields of a block record by number: Param 0..15 first.
enum LogicField : int {
  LOGIC_FIELD_PARAM_0 = 0,
  LOGIC_FIELD_TYP_LOGIC = LOGIC_PARAM_COUNT,
  LOGIC_FIELD_VALUE_OUT_ON,
  LOGIC_FIELD_VALUE_OUT_OFF,
  LOGIC_FIELD_USE_VALUE_OUT_ON,
  LOGIC_FIELD_USE_VALUE_OUT_OFF,
  LOGIC_FIELD_COUNT
};
static_assert(LOGIC_FIELD_COUNT <= 32, "field sets are 32-bit masks");

constexpr LogicField logic_param_field(int i) {
  return static_cast<LogicField>(LOGIC_FIELD_PARAM_0 + i);
}
constexpr uint32_t logic_field_bit(LogicField f) { return uint32_t{1} << f; }
// Param first .. first + count - 1.
constexpr uint32_t logic_param_bits(int first, int count) {
  return ((uint32_t{1} << count) - 1) << (LOGIC_FIELD_PARAM_0 + first);
}

struct LogicBlockShape {
  int32_t typ;
  uint8_t inputs;
  uint8_t outputs;
  // Fields the daemon's block reads.
  uint32_t reads;
  // Fields the editor's dialog offers that the daemon's block keeps in the
  // file without reading them (a "Typ" list with one entry, settings the
  // editor shares with a sibling type).
  uint32_t kept;
};

// Valves an irrigation block drives at most.
constexpr int LOGIC_RAIN_MAX_VALVES = 32;

// The entry of a block type; nullptr for a type the table does not hold.
const LogicBlockShape* logic_block_shape(int typ);
// Every entry, in type order; count receives their number.
const LogicBlockShape* logic_block_shapes(int& count);

// The record field of a double field (Param, ValueOutOn, ValueOutOff), or
// nullptr for an int field.
double* logic_field_double(_logic_gui_control& rec, LogicField f);
// The record field of an int field (TypLogic, UseValueOutOn,
// UseValueOutOff), or nullptr for a double field.
int32_t* logic_field_int(_logic_gui_control& rec, LogicField f);
