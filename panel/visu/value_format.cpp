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
  const _value_mask checked = ParseValueMask(mask.c_str(), mask.size() + 1);
  const bool use_mask = checked.valid;
  const bool mask_f = mask.find('f') != std::string::npos;
  const bool mask_pd = mask.find("%d") != std::string::npos;
  auto masked = [&](double number) { ApplyValueMask(mask.c_str(), checked, number, out, size); };

  switch (eis) {
    case EIS_DIMMER:
    case EIS_PERCENT: {
      const double limited = Clamp100(value);
      if (!use_mask) {
        snprintf_c(out, size, " %d%%", WholeNumber(limited));
      } else {
        masked(mask_f ? limited : WholeNumber(limited));
      }
      break;
    }
    case EIS_TIME:
      snprintf_c(out, size, " %d:%02d", data[0] & 0x1F, data[1]);
      break;
    case EIS_DATE:
      snprintf_c(out, size, " %d.%02d.%02d", data[0], data[1], data[2]);
      break;
    case EIS_FLOAT2:
    case EIS_FLOAT4:
      if (!use_mask) {
        snprintf_c(out, size, eis == EIS_FLOAT2 ? " %.1f\xB0" : "%.1f", value);
      } else {
        masked(mask_pd ? WholeNumber(value) : value);
      }
      break;
    case EIS_COUNTER16:
    case EIS_COUNTER32: {
      // What the bus carries: a 2-byte counter stops at 65535, a 4-byte
      // counter is signed.
      uint8_t bytes[EIS_DATA_SIZE] = {};
      EncodeEisValue(value, eis, bytes);
      const double number = DecodeEisValue(eis, bytes);
      if (!use_mask) {
        snprintf_c(out, size, "%.0f", number);
      } else {
        masked(mask_f ? value : number);
      }
      break;
    }
    case EIS_CHAR:
    case EIS_COUNTER8:
      if (!use_mask) {
        snprintf_c(out, size, " %d", WholeNumber(value));
      } else {
        masked(mask_f ? value : WholeNumber(value));
      }
      break;
    case EIS_TEXT: {
      const size_t n = strnlen(reinterpret_cast<const char*>(data), EIS_DATA_SIZE);
      const size_t count = n < size - 1 ? n : size - 1;
      memcpy(out, data, count);
      out[count] = 0;
      break;
    }
    default:
      if (!use_mask) {
        snprintf_c(out, size, " %d", WholeNumber(value));
      } else {
        masked(WholeNumber(value));
      }
      break;
  }

  if (eis != EIS_TIME && eis != EIS_DATE && eis != EIS_CHAR && eis != EIS_TEXT) {
    if (char* comma = std::strchr(out, ',')) *comma = '.';
  }
}
