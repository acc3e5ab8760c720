// The logic block record `_logic_gui_control`, its section in the logic file
// quarzel_logic_gui.ini, the block type numbers and the debug state that the
// daemon sends to panels watching the logic. The daemon's block manager and
// the panel's logic editor share all of it, so the file format is defined
// here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "eib_unit.h"
#include "logic_block_types.h"
#include "settings_files.h"

class CConfig;
class CIniFile;

// Name of the logic file in the configuration directory.
constexpr const char* LOGIC_FILE_NAME = SettingsFileName(SETTINGS_FILE_LOGIC_GUI);

constexpr int LOGIC_SLOT_COUNT = 16;  // inputs and outputs per block
constexpr int LOGIC_PARAM_COUNT = 16;
constexpr int LOGIC_NAME_SIZE = 256;        // Name: at most 255 characters
constexpr int LOGIC_BLOCK_STATE_SIZE = 28;  // small per-class state

// Block type numbers (key `Typ`), one per row of logic_block_types.h.
// Shared with the logic editor, which offers a block of each of these; the
// daemon creates one block class per number. Numbers without a row
// (60, 75, 76, 77, ...) create no block.
#define LOGIC_TYP_OF_ROW(name, number, ...) LOGIC_TYP_##name = number,
enum LogicTyp : int32_t { LOGIC_BLOCK_TYPES(LOGIC_TYP_OF_ROW, LOGIC_TYP_OF_ROW) };
#undef LOGIC_TYP_OF_ROW

// One block of a logic sheet. Zeroed first, then filled; copied whole.
struct _logic_gui_control {
  // --- configuration part (stored in the file) ---
  int32_t UseIt;   // 1: the section describes a block; 0 ends the list
  int32_t ID;      // block number = section number (not stored)
  int32_t Active;  // 0: computes and sends nothing
  double Zykl;     // cyclic re-send period in seconds; 0 = off
  int32_t Typ;     // block type (LogicTyp)
  int32_t Page;    // editor page
  char Name[LOGIC_NAME_SIZE];
  int32_t TypLogic;    // variant of the type
  int32_t X, Y, W, H;  // position and size on the editor page
  double ValueOutOn;
  double ValueOutOff;
  int32_t UseValueOutOn;
  int32_t UseValueOutOff;
  double Param[LOGIC_PARAM_COUNT];
  _eib_unit EibUnitSperre;  // lock data point
  _eib_unit EibUnitIn[LOGIC_SLOT_COUNT];
  int32_t InvertInput[LOGIC_SLOT_COUNT];
  _eib_unit EibUnitOut[LOGIC_SLOT_COUNT];
  int32_t InvertOutput[LOGIC_SLOT_COUNT];

  // --- run-time part (never stored; zero after reading) ---
  double LockValue;  // non-zero = locked
  double InputValue[LOGIC_SLOT_COUNT];
  bool InputValid[LOGIC_SLOT_COUNT];
  double OutputValue[LOGIC_SLOT_COUNT];
  double OutputSent[LOGIC_SLOT_COUNT];   // value at the last accepted change
  bool OutputChanged[LOGIC_SLOT_COUNT];  // not yet carried over internal connections
  uint8_t BlockState[LOGIC_BLOCK_STATE_SIZE];
};

static_assert(std::is_trivially_copyable<_logic_gui_control>::value,
              "_logic_gui_control is copied whole");

// An all-zero record (every slot empty, every number 0).
inline _logic_gui_control logic_control_zero() { return _logic_gui_control{}; }

// True when a slot name is a wire end: neither empty nor a "#" constant.
inline bool logic_slot_is_wire(const _eib_unit& unit) {
  return unit.Name[0] != '\0' && unit.Name[0] != '#';
}

// Fills rec from section "Control_<n>" of ini. The record is zeroed first;
// when the section is missing or its UseIt is 0 nothing else is read. Slot
// names are resolved in config's data-point table: a "#" constant keeps only
// its name, a known name receives the table's whole data point, any other
// name stays a bare name (an internal connection). ID and the run-time part
// stay 0; the caller sets ID.
void read_control(int n, CIniFile& ini, _logic_gui_control& rec, const CConfig& config);

// Resolves rec's slot names again in config's data-point table, as
// read_control does (a data-point file that came anew): names stay, the rest
// of each slot is taken from the table.
void resolve_control_slots(_logic_gui_control& rec, const CConfig& config);

// Sets rec.UseIt to 1 and puts rec as section "Control_<n>" into ini (the
// caller writes the file). Slots are stored by name only; ID and the
// run-time part are not stored.
void write_control(int n, CIniFile& ini, _logic_gui_control& rec);

// The editor's sheet settings (section Global), clamped when read.
struct _logic_gui_sheet {
  int32_t Logic_Pages;         // default 16, at least 1
  int32_t Logic_ScrollView_W;  // default 2000, at least 800
  int32_t Logic_ScrollView_H;  // default 2000, at least 600
};
void read_logic_sheet(CIniFile& ini, _logic_gui_sheet& sheet);
void write_logic_sheet(CIniFile& ini, const _logic_gui_sheet& sheet);
// Caption of editor page p (section "Page_<p>", key PageName); "Seite <p>"
// when the page has none.
std::string read_logic_page_name(CIniFile& ini, int page);
void write_logic_page_name(CIniFile& ini, int page, const std::string& name);

// Payload of message 12 (MSG_LOGIC_DEBUG_BLOCK): the live state of one block
// for panels that watch the logic. 396 bytes, packed, little-endian,
// IEEE 754 doubles.
#pragma pack(push, 1)
struct _logic_debug_state {
  int32_t ID;  // section number of the block
  double InputValue[LOGIC_SLOT_COUNT];
  double InputValid[LOGIC_SLOT_COUNT];  // 0.0 or 1.0
  double OutputValue[LOGIC_SLOT_COUNT];
  double LockValue;
};
#pragma pack(pop)

static_assert(sizeof(_logic_debug_state) == 396, "_logic_debug_state is a 396-byte wire record");
static_assert(offsetof(_logic_debug_state, InputValue) == 4, "debug state layout");
static_assert(offsetof(_logic_debug_state, InputValid) == 132, "debug state layout");
static_assert(offsetof(_logic_debug_state, OutputValue) == 260, "debug state layout");
static_assert(offsetof(_logic_debug_state, LockValue) == 388, "debug state layout");
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "_logic_debug_state is sent in host order, which must be little-endian");
#endif
static_assert(sizeof(double) == 8, "IEEE 754 binary64 doubles");

// The debug state of a record.
_logic_debug_state make_logic_debug_state(const _logic_gui_control& rec);
