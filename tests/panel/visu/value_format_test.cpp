// Value text by EIS type and the checked use of the installer's mask.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "common/german_locale.h"
#include "visu/value_format.h"

namespace {

struct FormatCase {
  uint8_t eis;
  const char* mask;
  double value;
  std::vector<uint8_t> bytes;
  const char* expected;  // Latin-1
};

std::string Format(uint8_t eis, const char* mask, double value, std::vector<uint8_t> bytes = {}) {
  uint8_t data[EIS_DATA_SIZE] = {};
  for (size_t i = 0; i < bytes.size() && i < EIS_DATA_SIZE; ++i) data[i] = bytes[i];
  char mask_field[64] = {};
  std::strncpy(mask_field, mask, sizeof(mask_field) - 1);
  char out[VALUE_TEXT_SIZE] = {};
  FormatEisNumber(out, sizeof(out), eis, data, mask_field, sizeof(mask_field), value);
  return out;
}

TEST(VisuValueFormat, EisTable) {
  const FormatCase cases[] = {
      {6, "", 123.5, {}, " 100%"},
      {6, "", -5, {}, " 0%"},
      {2, "", 42.9, {}, " 42%"},
      {6, "%.1f %%", 150, {}, "100.0 %"},
      {5, "", 21.5, {}, " 21.5\xB0"},
      {5, "", 21.46, {}, " 21.5\xB0"},
      {5, "%.2f C", 21.46, {}, "21.46 C"},
      {5, "%d", 21.46, {}, "21"},
      {9, "", 21.5, {}, "21.5"},
      {9, "", -0.04, {}, "-0.0"},
      {3, "", 99, {0xA5, 0x1E}, " 5:30"},
      {3, "%d", 99, {0x2E, 0x05}, " 14:05"},
      {4, "", 0, {24, 12, 9}, " 24.12.09"},
      {4, "%.2f", 0, {1, 2, 3}, " 1.02.03"},
      {10, "", 70000, {}, "65535"},
      {10, "", -5, {}, "0"},
      {11, "", 70000.9, {}, "70000"},
      // A 4-byte counter is unsigned: its four bytes as the bus carries them.
      {11, "", -2, {}, "4294967294"},
      {11, "", -1294967296, {}, "3000000000"},
      {11, "%u", -1294967296, {}, "3000000000"},
      {11, "%.1f", 7.25, {}, "7.2"},
      {13, "", 65, {}, " 65"},
      {14, "0x%02x", 255, {}, "0xff"},
      {15, "%d", 0, {'H', 'a', 'l', 'l', 'o'}, "Hallo"},
      {15,
       "",
       0,
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd'},
       "0123456789abcd"},
      {1, "", 1, {}, " 1"},
      // Access control carries a 2-byte float: its fraction is shown.
      {12, "", -7.9, {}, "-7.9"},
      {12, "%.2f", 12.5, {}, "12.50"},
      {12, "%.2f", -5.25, {}, "-5.25"},
      {12, "%d", 12.5, {}, "12"},
      {99, "", 3, {}, " 3"},
      {1, "%d%%", 50, {}, "50%"},
      {1, "%d,5", 3, {}, "3.5"},   // the first comma becomes a point
      {13, "%d,5", 3, {}, "3,5"},  // except for types 3, 4, 13 and 15
      {9, "%+08.2f", 3.14159, {}, "+0003.14"},
      {9, "%.1e", 1500, {}, "1.5e+03"},
      {9, "%g W", 0.5, {}, "0.5 W"},
      {9, "%i", 2.99, {}, "2"},
      {9, "%.2lf kW", 51.1, {}, "51.10 kW"},  // older page files write doubles with "l"
      {5, "%.2lf kW", 51.1, {}, "51.10 kW"},
      {9, "%.1le", 1500, {}, "1.5e+03"},
      // A value that is no number shows the placeholder, mask or not.
      {9, "", NAN, {}, "---"},
      {9, "%.2f kW", NAN, {}, "---"},
      {5, "", NAN, {}, "---"},
      {6, "", NAN, {}, "---"},
      {11, "", NAN, {}, "---"},
      {1, "%d", NAN, {}, "---"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.eis, c.mask, c.value, c.bytes), c.expected)
        << "eis " << int(c.eis) << " mask '" << c.mask << "' value " << c.value;
  }
}

TEST(VisuValueFormat, FloatAndWholeMasksAcrossTypes) {
  for (uint8_t eis : {2, 5, 6, 9, 10, 11, 12, 13, 14}) {
    EXPECT_EQ(Format(eis, "%.2f kW", 12.5), "12.50 kW") << int(eis);
  }
  for (uint8_t eis = 0; eis <= 16; ++eis) {
    if (eis == 3 || eis == 4 || eis == 15) continue;
    EXPECT_EQ(Format(eis, "%d Stk", 12.7), "12 Stk") << int(eis);
  }
}

// A mask that is not one plain numeric conversion never reaches the
// formatter: the value is shown as without a mask.
TEST(VisuValueFormat, UnsafeMasksShowTheValueWithoutMask) {
  const char* const masks[] = {
      "%s",  "%n",   "%p", "%c",      "%d %d", "%.2f / %.2f", "%ld", "%lx", "%hd",    "%lld",
      "%*d", "%.*f", "%",  "Wert %",  "%5$d",  "%F",          "%X",  "%E",  "%.300f", "%1000d",
      "abc", "%%",   "%q", "%.2f %s", "%-",    "%llf",        "%lF", "%Lf",
  };
  for (const char* mask : masks) {
    EXPECT_EQ(Format(9, mask, 21.5), "21.5") << mask;
    EXPECT_EQ(Format(5, mask, 21.5), " 21.5\xB0") << mask;
    EXPECT_FALSE(ParseValueMask(mask, 64).valid) << mask;
  }
}

TEST(VisuValueFormat, ParseValueMask) {
  struct Case {
    const char* mask;
    char conversion;
  } const cases[] = {
      {"%d", 'd'},
      {"Temp: %5.1f \xB0"
       "C",
       'f'},
      {"%%%u%%", 'u'},
      {"%-+ #08.3e", 'e'},
      {"%.f", 'f'},
      {"%254d", 'd'},
      {"%.254g", 'g'},
      {"0x%x", 'x'},
      {"%i Stufen", 'i'},
      {"%.2lf kW", 'f'},
      {"%le", 'e'},
      {"%8.3lg", 'g'},
  };
  for (const Case& c : cases) {
    const _value_mask m = ParseValueMask(c.mask, 64);
    EXPECT_TRUE(m.valid) << c.mask;
    EXPECT_EQ(m.conversion, c.conversion) << c.mask;
  }
  // Only max_len bytes are read: the conversion beyond them does not count.
  EXPECT_FALSE(ParseValueMask("abc%d", 3).valid);
}

TEST(VisuValueFormat, LongResultsStayInsideTheBuffer) {
  const std::string wide = Format(1, "%254d", 5);
  EXPECT_EQ(wide.size(), 254u);
  EXPECT_EQ(wide.back(), '5');
  const std::string big = Format(9, "%.200f", 1e300);
  EXPECT_EQ(big.size(), 254u);
}

TEST(VisuValueFormat, NumbersIgnoreTheProcessLocale) {
  UnderGermanLocale([] {
    EXPECT_EQ(Format(5, "", 21.5), " 21.5\xB0");
    EXPECT_EQ(Format(9, "%.2f", 1234.5), "1234.50");
  });
}

}  // namespace
