/*
 * Checks number parsing and formatting against tables of fixed results and, for fixed decimals,
 * against snprintf. The parsers take the longest valid prefix, yield 0 if there is none, and can
 * report how many characters they used. Integers out of range end at the limit of their type,
 * while doubles go to infinity or zero. The tests share no state and can run in any order.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

TEST(NumberTextTest, IntegersParseLikeTheCLibraryButSaturate) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // "- 3" gives 0 because a digit must follow the sign directly, and "0x1f" gives 0 because base
  // 10 stops at the x.
  const Case cases[] = {
      {"42", 42},
      {"  -17x", -17},
      {"\t+5", 5},
      {"12.9", 12},
      {"abc", 0},
      {"", 0},
      {"- 3", 0},
      {"0x1f", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_int32(c.text), c.expected) << c.text;
}

TEST(NumberTextTest, BasesPrefixesAndConsumedLength) {
  struct Case {
    const char* text;
    int base;
    int64_t expected;
    // Counted from the start of the text, with leading blanks and sign but without what follows
    // the number: " +7 " uses 3.
    size_t used;
  };
  // A prefix without a hex digit behind it counts as the plain number 0, so "0x" uses 1. Base 0
  // reads the base from the prefix, making "010" octal 8. "zz" is 35 * 36 + 35 = 1295. The
  // unusable base 1 consumes nothing, whereas a saturated number still consumes all its digits.
  const Case cases[] = {
      {"0X1f", 16, 31, 4},
      {"1F", 16, 31, 2},
      {"0x", 16, 0, 1},
      {"0xg", 16, 0, 1},
      {"-ff", 16, -255, 3},
      {"010", 0, 8, 3},
      {"0x10", 0, 16, 4},
      {"19", 8, 1, 1},
      {"zz", 36, 1295, 2},
      {" +7 ", 10, 7, 3},
      {"x", 10, 0, 0},
      {"1", 1, 0, 0},
      {"99999999999999999999", 10, std::numeric_limits<int64_t>::max(), 20},
  };
  for (const Case& c : cases) {
    // No case expects 99, so the parser has to store a length even when it finds no number.
    size_t used = 99;
    EXPECT_EQ(text_to_int64(c.text, c.base, &used), c.expected) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(NumberTextTest, Unsigned32WrapsNegativesAndSaturates) {
  EXPECT_EQ(text_to_uint32("4294967295"), 4294967295u);
  EXPECT_EQ(text_to_uint32("4294967296"), 4294967295u);
  EXPECT_EQ(text_to_uint32("-1"), 4294967295u);
  // Negatives wrap modulo 2^32, here 4294967296 - 3. A magnitude beyond 32 bits saturates instead,
  // with or without a minus sign.
  EXPECT_EQ(text_to_uint32("-3"), 4294967293u);
  EXPECT_EQ(text_to_uint32("-99999999999"), 4294967295u);
  EXPECT_EQ(text_to_uint32("0X0000001f", 16), 31u);
  EXPECT_EQ(text_to_uint32("ffffffff", 16), 4294967295u);
}

TEST(NumberTextTest, DoublesUsePointOnly) {
  struct Case {
    const char* text;
    double expected;
    size_t used;
  };
  // "1,5" ends at the comma, and "1e" falls back to "1" because the exponent has no digits. The
  // hex form "0x1.8p1" is 1.5 * 2.
  const Case cases[] = {
      {"1.5", 1.5, 3}, {" -2.25e2x", -225.0, 8}, {"1,5", 1.0, 1}, {".5", 0.5, 2},
      {"abc", 0.0, 0}, {"0x1.8p1", 3.0, 7},      {"+4", 4.0, 2},  {"1e", 1.0, 1},
  };
  for (const Case& c : cases) {
    size_t used = 99;
    EXPECT_DOUBLE_EQ(text_to_double(c.text, &used), c.expected) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  EXPECT_TRUE(std::isinf(text_to_double("1e400")));
  EXPECT_TRUE(std::isinf(text_to_double("-inf")));
  EXPECT_TRUE(std::isnan(text_to_double("nan")));
  EXPECT_EQ(text_to_double("1e-400"), 0.0);
}

TEST(NumberTextTest, FormatsMatchPrintfInTheCLocale) {
  // The tests run under LC_ALL=C, so printf is the reference here.
  const double values[] = {0.0,  -0.0,      1.5,  -1.5, 2.25,         0.05,        123456.789,
                           1e-7, 0.0000005, 1e22, 1e25, -3.999999999, 4294967295.0};
  for (double v : values) {
    for (int decimals : {0, 1, 2, 6}) {
      char ref[512];
      std::snprintf(ref, sizeof ref, "%.*f", decimals, v);
      EXPECT_EQ(format_fixed(v, decimals), ref) << v << " " << decimals;
    }
  }
  EXPECT_EQ(format_fixed(1.5), "1.500000");
  // 301 digits before the point, then the point and six default decimals.
  EXPECT_EQ(format_fixed(1e300).size(), 301u + 7u);  // written in full
  EXPECT_EQ(format_fixed(-INFINITY), "-inf");

  EXPECT_EQ(format_int(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(format_int(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(format_uint(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(format_hex(31, 8), "0000001f");
  EXPECT_EQ(format_hex(0), "0");
  EXPECT_EQ(format_hex(0x0102030405060708ull, 16), "0102030405060708");
  // The width is only a minimum: it pads with zeros but never cuts, so all 16 digits appear
  // despite the 4.
  EXPECT_EQ(format_hex(0xDEADBEEFCAFEF00Dull, 4), "deadbeefcafef00d");
}

}  // namespace
