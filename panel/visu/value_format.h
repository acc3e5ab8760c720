// Value text of a page control: a data point's value written according to
// its EIS type, optionally through the installer's number mask
// (Caption_Mask). Text is Latin-1 bytes (the degree sign is 0xB0); numbers
// never depend on the locale.
//
// A mask is only used in its safe form: literal text, "%%" and exactly one
// numeric conversion made of flags ("-+ #0"), a width and a precision of
// at most 254 each, and one of the letters d i u f e g x ("l" may stand
// before f, e and g, as printf allows for a double). The argument is
// converted to the type the letter asks for (d i: int, u x: unsigned int,
// f e g: double). Any other mask is not used: the value is shown as if no
// mask were set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eis_codec.h"

// Size of a value text buffer including its terminator.
constexpr int VALUE_TEXT_SIZE = 255;

// A checked mask.
struct _value_mask {
  bool valid = false;   // false: empty or not in the safe form
  char conversion = 0;  // d i u f e g x
};

// Checks mask (a zero-terminated text, at most max_len bytes read).
_value_mask ParseValueMask(const char* mask, size_t max_len);

// Writes number through a valid mask into out (size bytes, always
// terminated); writes "" for an invalid mask.
void ApplyValueMask(const char* mask, const _value_mask& checked, double number, char* out,
                    size_t size);

// What a control shows for a value that is no number (NaN): a clear
// placeholder instead of the "nan" a number format would make of it.
constexpr char VALUE_TEXT_NO_NUMBER[] = "---";

// The value text of one data point (the control's number text): eis and
// data are the type and 14 value bytes of the data point, value the scaled
// value (raw x Factor + Offset), mask the Caption_Mask field (64 bytes, may
// be empty). out receives at most size - 1 bytes and a terminator. A value
// that is no number gives VALUE_TEXT_NO_NUMBER whatever the type and mask
// (time, date and text, which show their bytes, excepted).
void FormatEisNumber(char* out, size_t size, uint8_t eis, const uint8_t data[EIS_DATA_SIZE],
                     const char* mask, size_t mask_size, double value);
