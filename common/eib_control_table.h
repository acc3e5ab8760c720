// What the daemon and the panel know of each page control type, derived
// from the rows of eib_control_types.h: its name, the page editor's entry
// and the defaults of a new control, and the properties that the control
// base, the page editor and the daemon look up by type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "eib_control.h"
#include "typ_rows.h"

// The properties of a control type (the last column of a row).
namespace control_flag {
enum : uint32_t {
  OPTIONS = 1u << 0,             // the page editor shows the row "Optionen"
  ACTION = 1u << 1,              // the page editor offers the action list
  REPAINT = 1u << 2,             // a new on/off state repaints at once
  CAPTION = 1u << 3,             // the control base builds the caption texts
  NO_PAINTED_CAPTION = 1u << 4,  // the common painting leaves the caption out
  GRADIENT = 1u << 5,            // the common painting fills a gradient
  HAND = 1u << 6,                // the pointing-hand cursor
  IMAGES = 1u << 7,              // the control base loads Image1 and Image2
  EMPTY_SHEETS = 1u << 8,        // the style sheets stay empty
  SHEET_WAITS = 1u << 9,         // the neutral sheet can wait (control_style.h)
  TIME_IN_NAME = 1u << 10,       // a new control's name ends in the time "hhmmsszzz"
  LINKS_LISTEN = 1u << 11,       // the data-point editor gives the control's data
                                 // points each other's listen addresses
  SHARES_VALUE = 1u << 12,       // the daemon copies a telegram's value to all the
                                 // control's data points
  MOBILE = 1u << 13,             // a mobile client shows the control
};
}  // namespace control_flag

struct ControlTypeEntry {
  int typ;
  const char* name;          // the row's name: "LABEL", "BUTTON_RMO" ...
  const char* info_line;     // "Typ: Label\n" ...
  int editor_rank;           // place in the editor's list; 0: not offered
  const char* editor_entry;  // German text (UTF-8) of the editor's list, to translate
  const char* editor_icon;   // icon name of the entry
  const char* name_pattern;  // default name: %1 page number, %2 controls on the page + 1
  int width;                 // default size
  int height;
  uint32_t flags;  // control_flag bits
};

// A row as an entry; expand it where control_flag's names are in scope.
#define CONTROL_ENTRY_OF_ROW(name, number, cls, info, rank, entry, icon, pattern, width, height, \
                             flags)                                                              \
  {number, #name, info, rank, entry, icon, pattern, width, height, flags},

// The entry of a control type; nullptr for a number without a row.
const ControlTypeEntry* control_type_entry(int typ);
// Every entry, in type order; count receives their number.
const ControlTypeEntry* control_type_entries(size_t& count);

// True when typ's row has every bit of flags; false for a number without a
// row.
bool control_typ_has(int typ, uint32_t flags);

// The types the page editor offers, by rising rank, from entries sorted by
// type; the second form from the table's entries.
std::vector<int> control_editor_order(const ControlTypeEntry* entries, size_t count);
std::vector<int> control_editor_order();
