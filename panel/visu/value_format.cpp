#include "value_format.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "log.h"

namespace {

constexpr int kMaxMaskNumber = VALUE_TEXT_SIZE - 1;  // width and precision

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsConversion(char c) { return c != 0 && std::strchr("diufegx", c) != nullptr; }
bool IsDoubleConversion(char c) { return c != 0 && std::strchr("feg", c) != nullptr; }

// Reads a run of digits at text[i]; false when its value exceeds the limit.
bool ReadNumber(const std::string& text, size_t& i) {
  int value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxMaskNumber) return false;
    ++i;
  }
  return true;
}

// The value truncated toward zero, inside the range of int (NaN gives 0).
int WholeNumber(double value) {
  if (!(value == value)) return 0;
  const double t = std::trunc(value);
  if (t <= INT_MIN) return INT_MIN;
  if (t >= INT_MAX) return INT_MAX;
  return static_cast<int>(t);
}

// A printf int argument handed to %u / %x: the truncated number taken
// modulo 2^32, as the C library does with an int.
unsigned int UnsignedArgument(double value) {
  if (!(value == value)) return 0;
  const double t = std::trunc(value);
  if (t <= -9.2e18) return 0;
  if (t >= 9.2e18) return UINT_MAX;
  return static_cast<unsigned int>(static_cast<int64_t>(t));
}

double Clamp100(double value) {
  if (!(value == value) || value < 0) return 0;
  return value > 100 ? 100 : value;
}

// How the value text of each EIS type is made.
enum class PlainText {
  Whole,     // " %d" of the whole number
  Percent,   // " %d%" of the whole number, the value limited to 0..100
  Degrees,   // " %.1f" and the degree sign
  Fraction,  // "%.1f"
  Counter,   // the number the bus carries
  Time,      // hour and minute of the value bytes; no mask
  Date,      // day, month and year of the value bytes; no mask
  Text,      // the value bytes as they are; no mask
};
// What the installer's mask is handed.
enum class MaskArgument {
  Whole,         // the whole number
  ValueUnlessD,  // the value; a mask with "%d" the whole number
  ValueWithF,    // the value when the mask has an f; else the whole number
};
struct EisTextRule {
  PlainText plain;
  MaskArgument mask;
  bool decimal_point;  // the first "," of the text becomes "."
};

// By EIS type; the types above 15 as type 0. Every type whose value
// carries a fraction (the 2-byte floats 5 and 12, the 4-byte float 9)
// shows it, and hands it to the mask.
const EisTextRule kEisText[EIS_TYPE_COUNT] = {
    {PlainText::Whole, MaskArgument::Whole, true},            // 0 none
    {PlainText::Whole, MaskArgument::Whole, true},            // 1 switch
    {PlainText::Percent, MaskArgument::ValueWithF, true},     // 2 dimmer
    {PlainText::Time, MaskArgument::Whole, false},            // 3 time
    {PlainText::Date, MaskArgument::Whole, false},            // 4 date
    {PlainText::Degrees, MaskArgument::ValueUnlessD, true},   // 5 2-byte float
    {PlainText::Percent, MaskArgument::ValueWithF, true},     // 6 percent
    {PlainText::Whole, MaskArgument::Whole, true},            // 7 drive
    {PlainText::Whole, MaskArgument::Whole, true},            // 8 priority
    {PlainText::Fraction, MaskArgument::ValueUnlessD, true},  // 9 4-byte float
    {PlainText::Counter, MaskArgument::ValueWithF, true},     // 10 2-byte counter
    {PlainText::Counter, MaskArgument::ValueWithF, true},     // 11 4-byte counter
    {PlainText::Fraction, MaskArgument::ValueUnlessD, true},  // 12 access (a 2-byte float)
    {PlainText::Whole, MaskArgument::ValueWithF, false},      // 13 character
    {PlainText::Whole, MaskArgument::ValueWithF, true},       // 14 1-byte counter
    {PlainText::Text, MaskArgument::Whole, false},            // 15 text
};

}  // namespace

_value_mask ParseValueMask(const char* mask, size_t max_len) {
  _value_mask result;
  if (mask == nullptr) return result;
  const std::string text(mask, strnlen(mask, max_len));
  int conversions = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    ++i;
    if (i < text.size() && text[i] == '%') continue;
    while (i < text.size() && IsFlag(text[i])) ++i;
    if (!ReadNumber(text, i)) return result;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (!ReadNumber(text, i)) return result;
    }
    // "l" before f, e or g names the same double argument.
    if (i + 1 < text.size() && text[i] == 'l' && IsDoubleConversion(text[i + 1])) ++i;
    if (i >= text.size() || !IsConversion(text[i])) return result;
    result.conversion = text[i];
    ++conversions;
  }
  result.valid = conversions == 1;
  if (!result.valid) result.conversion = 0;
  return result;
}

void ApplyValueMask(const char* mask, const _value_mask& checked, double number, char* out,
                    size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (!checked.valid) return;
  // The mask passed ParseValueMask: one conversion, whose argument type is
  // the one handed over here.
  switch (checked.conversion) {
    case 'd':
    case 'i':
      snprintf_c(out, size, mask, WholeNumber(number));
      break;
    case 'u':
    case 'x':
      snprintf_c(out, size, mask, UnsignedArgument(number));
      break;
    default:
      snprintf_c(out, size, mask, number);
      break;
  }
}

void FormatEisNumber(char* out, size_t size, uint8_t eis, const uint8_t data[EIS_DATA_SIZE],
                     const char* mask_field, size_t mask_size, double value) {
  if (size == 0) return;
  out[0] = 0;
  const std::string mask(mask_field ? mask_field : "",
                         mask_field ? strnlen(mask_field, mask_size) : 0);
  const EisTextRule& rule = kEisText[eis < EIS_TYPE_COUNT ? eis : EIS_NONE];

  switch (rule.plain) {
    case PlainText::Time:
      snprintf_c(out, size, " %d:%02d", data[0] & 0x1F, data[1]);
      return;
    case PlainText::Date:
      snprintf_c(out, size, " %d.%02d.%02d", data[0], data[1], data[2]);
      return;
    case PlainText::Text: {
      const size_t n = strnlen(reinterpret_cast<const char*>(data), EIS_DATA_SIZE);
      const size_t count = n < size - 1 ? n : size - 1;
      memcpy(out, data, count);
      out[count] = 0;
      return;
    }
    default:
      break;
  }
  if (std::isnan(value)) {
    snprintf_c(out, size, "%s", VALUE_TEXT_NO_NUMBER);
    return;
  }

  // The value the type shows, and its whole number: a percentage is
  // limited to 0..100 first; a counter's whole number is what the bus
  // carries, unsigned (a 2-byte counter stops at 65535, a 4-byte counter
  // shows its four bytes as 0 .. 4294967295, as the bus monitor does).
  const double shown = rule.plain == PlainText::Percent ? Clamp100(value) : value;
  double whole = WholeNumber(shown);
  if (rule.plain == PlainText::Counter) {
    uint8_t bytes[EIS_DATA_SIZE] = {};
    EncodeEisValue(value, eis, bytes);
    whole = eis == EIS_COUNTER32 ? ReadUInt32BE(bytes) : DecodeEisValue(eis, bytes);
  }

  const _value_mask checked = ParseValueMask(mask.c_str(), mask.size() + 1);
  if (checked.valid) {
    double argument = whole;
    if (rule.mask == MaskArgument::ValueUnlessD && mask.find("%d") == std::string::npos)
      argument = shown;
    if (rule.mask == MaskArgument::ValueWithF && mask.find('f') != std::string::npos)
      argument = shown;
    ApplyValueMask(mask.c_str(), checked, argument, out, size);
  } else {
    switch (rule.plain) {
      case PlainText::Percent:
        snprintf_c(out, size, " %d%%", static_cast<int>(whole));
        break;
      case PlainText::Degrees:
        snprintf_c(out, size, " %.1f\xB0", shown);
        break;
      case PlainText::Fraction:
        snprintf_c(out, size, "%.1f", shown);
        break;
      case PlainText::Counter:
        snprintf_c(out, size, "%.0f", whole);
        break;
      default:
        snprintf_c(out, size, " %d", static_cast<int>(whole));
        break;
    }
  }
  if (rule.decimal_point) {
    if (char* comma = std::strchr(out, ',')) *comma = '.';
  }
}
