// Number <-> text conversions that never depend on the process locale: the
// decimal point is always ".", and the parsers behave like the C library's
// functions under the "C" locale (leading blanks skipped, optional sign,
// conversion stops at the first character that does not fit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Parsing. `used`, when given, receives the number of characters consumed
// (0 when no number was found, in which case the result is 0).

// strtoll-like: base 2..36, or 16 with an optional "0x"/"0X" prefix, or 0 to
// pick the base from the prefix ("0x" hex, "0" octal, else decimal).
// Saturates at INT64_MIN / INT64_MAX.
int64_t text_to_int64(std::string_view text, int base = 10, size_t* used = nullptr);

// atoi-like: decimal, saturating at INT32_MIN / INT32_MAX.
int32_t text_to_int32(std::string_view text);

// strtoul-like on 32 bits: the magnitude saturates at UINT32_MAX, a leading
// "-" negates modulo 2^32 (as strtoul does). Base as for text_to_int64.
uint32_t text_to_uint32(std::string_view text, int base = 10, size_t* used = nullptr);

// strtod-like: decimal with "." and exponent, hexadecimal ("0x1.8p1"),
// "inf", "infinity" and "nan"; out-of-range values give +-HUGE_VAL or 0.
double text_to_double(std::string_view text, size_t* used = nullptr);

// Formatting.

// "%d" / "%lld".
std::string format_int(int64_t value);
// "%u" / "%llu".
std::string format_uint(uint64_t value);
// "%.<decimals>f" with "." as decimal point; "%f" is decimals = 6. Large
// values are written in full (every integer digit). inf/nan: "inf", "-inf",
// "nan".
std::string format_fixed(double value, int decimals = 6);
// Lower-case hex digits without prefix, zero-padded to at least min_digits
// ("%.8x" is min_digits = 8).
std::string format_hex(uint64_t value, int min_digits = 1);
