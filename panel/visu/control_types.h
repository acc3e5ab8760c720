// The control type numbers (record key Typ, 0 .. 33): for each the page
// editor's list entry, the name pattern and the size of a new control. The
// classes that the numbers create are in control_factory.h.
#pragma once

#include <QString>

constexpr int CONTROL_TYPE_COUNT = 34;  // 0 .. 33

struct _control_type_info {
  int typ;
  const char*
      editor_entry;  // German text (UTF-8) of the editor's list, to translate; null: not offered
  const char* name_pattern;  // %1 page number, %2 controls on the page + 1; "" none
  int width;
  int height;
  bool time_suffix;  // "hhmmsszzz" appended to the name
};

// The row of typ; null for 20 and numbers above 33 (they get no defaults).
const _control_type_info* ControlTypeInfo(int typ);

// The editor's entries in the order they are offered (33 numbers, not 20).
const int* ControlEditorOrder(int* count);
