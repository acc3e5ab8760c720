/*
 * Converts between numbers and text without consulting the process locale. The integer parsers
 * share scan_int, which collects sign, magnitude and consumed length and saturates at a limit
 * given by the caller; each parser passes a limit one above its largest positive value and then
 * maps the result to its own range. Doubles are parsed by strtod_l under a "C" locale object, with
 * from_chars as the fallback. The formatters write into a buffer with to_chars, which adds no
 * terminator, so the string's length comes from the returned pointer.
 */
#include "number_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// A fixed set instead of isspace, whose answer depends on the locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 99 lies above the largest base, 36, so the scanner's single test d >= base also stops at
// characters that are no digits.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Shared integer scanner: blanks, sign, optional base prefix, digits. The
// magnitude saturates at `limit`; `overflow` tells whether it did.
struct ScannedInt {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
  size_t used = 0;
};

ScannedInt scan_int(std::string_view text, int base, uint64_t limit) {
  ScannedInt r;
  if (base != 0 && (base < 2 || base > 36)) return r;
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    r.negative = text[i] == '-';
    ++i;
  }
  // The prefix counts only with a hex digit behind it: "0x" or "0xg" gives 0 with one character
  // used, the "0".
  const bool hex_prefix = i + 2 < text.size() && text[i] == '0' &&
                          (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                          digit_value(text[i + 2]) < 16;
  if ((base == 0 || base == 16) && hex_prefix) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    // The leading "0" is not skipped but scanned as a digit, so a plain "0" is still a number;
    // "08" gives 0 with one character used.
    base = (i < text.size() && text[i] == '0') ? 8 : 10;
  }
  const size_t first_digit = i;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i]);
    if (d >= base) break;
    // Tests by division before multiplying, so nothing wraps. With limit 4294967296 and base 10,
    // 429496729 followed by 6 just reaches the limit, while a following 7 saturates. The loop runs
    // on afterwards, so that `used` covers all the digits.
    if (r.magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      r.overflow = true;
      r.magnitude = limit;
    } else {
      r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  // Blanks or a sign without digits count as no number; the fresh object also resets the sign.
  if (i == first_digit) return ScannedInt{};
  r.used = i;
  return r;
}

// The "C" locale, created once; strtod_l under it never sees the process's
// LC_NUMERIC.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

int64_t text_to_int64(std::string_view text, int base, size_t* used) {
  const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // max + 1 is 2^63: it marks positive overflow and is also the magnitude of INT64_MIN.
  const ScannedInt s = scan_int(text, base, max + 1);
  if (used) *used = s.used;
  if (s.negative) {
    // 2^63 does not fit a positive int64_t, so INT64_MIN is returned directly instead of by
    // negation.
    return s.magnitude > max ? std::numeric_limits<int64_t>::min()
                             : -static_cast<int64_t>(s.magnitude);
  }
  return s.magnitude > max ? std::numeric_limits<int64_t>::max()
                           : static_cast<int64_t>(s.magnitude);
}

int32_t text_to_int32(std::string_view text) {
  const int64_t v = text_to_int64(text, 10, nullptr);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint32_t text_to_uint32(std::string_view text, int base, size_t* used) {
  const uint64_t max = std::numeric_limits<uint32_t>::max();
  const ScannedInt s = scan_int(text, base, max + 1);
  if (used) *used = s.used;
  // Saturation comes before the sign: "-4294967296" gives 4294967295, and so does "-1", but by
  // wrapping in the line below.
  if (s.magnitude > max) return std::numeric_limits<uint32_t>::max();
  const uint32_t m = static_cast<uint32_t>(s.magnitude);
  return s.negative ? static_cast<uint32_t>(0u - m) : m;
}

double text_to_double(std::string_view text, size_t* used) {
  const std::string copy(text);  // strtod needs a terminated text
  char* end = nullptr;
  double v = 0.0;
  if (locale_t loc = c_locale()) {
    v = strtod_l(copy.c_str(), &end, loc);
  } else {
    // Only if the "C" locale object cannot be created: parse with
    // from_chars, which is locale-free but takes no blanks or "+".
    size_t i = 0;
    while (i < copy.size() && is_blank(copy[i])) ++i;
    // The "+" stays when a "-" follows; otherwise "+-5" would be read as -5.
    if (i < copy.size() && copy[i] == '+' && i + 1 < copy.size() && copy[i + 1] != '-') ++i;
    const auto res = std::from_chars(copy.data() + i, copy.data() + copy.size(), v);
    // When nothing was parsed, end points to the start, so `used` becomes 0 even if blanks were
    // skipped.
    end = res.ec == std::errc::invalid_argument ? const_cast<char*>(copy.c_str())
                                                : const_cast<char*>(res.ptr);
    if (res.ec != std::errc()) v = 0.0;
  }
  if (used) *used = static_cast<size_t>(end - copy.c_str());
  return v;
}

std::string format_int(int64_t value) {
  // The longest value, INT64_MIN, takes 20 characters.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string format_uint(uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string format_fixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Sign, up to 309 integer digits, point and the decimals: on the stack
  // for the usual few decimals (the readers format a default per key).
  const size_t room = static_cast<size_t>(decimals) + 320;
  char local[400];
  std::string heap;
  char* buf = local;
  // 320 + 80 just fits the 400 bytes, so the heap is used from 81 decimals on.
  if (room > sizeof local) {
    heap.resize(room);
    buf = &heap[0];
  }
  const auto res = std::to_chars(buf, buf + room, value, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string format_hex(uint64_t value, int min_digits) {
  char buf[20];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string digits(buf, res.ptr);
  // Pads but never cuts: 0x1f with min_digits 8 gives "0000001f", and a longer number keeps all
  // its digits.
  if (static_cast<int>(digits.size()) < min_digits)
    digits.insert(0, static_cast<size_t>(min_digits) - digits.size(), '0');
  return digits;
}
