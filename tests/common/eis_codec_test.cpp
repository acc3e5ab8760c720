#include "eis_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "eib_telegram.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v(EIS_DATA_SIZE, 0);
  size_t i = 0;
  for (int b : list) v[i++] = static_cast<uint8_t>(b);
  return v;
}

std::vector<uint8_t> Text(const char* text) {
  std::vector<uint8_t> v(EIS_DATA_SIZE, 0);
  memcpy(v.data(), text, strlen(text));
  return v;
}

std::string Hex(const std::vector<uint8_t>& v) {
  std::string s;
  char buf[4];
  for (uint8_t b : v) {
    snprintf(buf, sizeof(buf), "%02X ", b);
    s += buf;
  }
  return s;
}

struct EncodeCase {
  double value;
  int eis;
  std::vector<uint8_t> expected;  // all 14 data bytes
};

TEST(EisCodec, EncodeEveryType) {
  const EncodeCase cases[] = {
      {21.5, 0, Bytes({0x0C, 0x33})},
      {0.5, 1, Bytes({1})},
      {0, 1, Bytes({0})},
      {-3, 1, Bytes({1})},
      {300.7, 2, Bytes({0x2C})},
      {9.9, 2, Bytes({9})},
      {-4, 2, Bytes({0})},
      {1193046, 3, Bytes({0x12, 0x34, 0x56})},
      {-5, 3, Bytes({0, 0, 0})},
      {123, 4, Bytes({})},
      {21.5, 5, Bytes({0x0C, 0x33})},
      {-1, 5, Bytes({0x87, 0x9C})},
      {100, 6, Bytes({0xFF})},
      {50, 6, Bytes({128})},
      {1, 6, Bytes({3})},
      {-5, 6, Bytes({0})},
      {250, 6, Bytes({0xFF})},
      {kNaN, 6, Bytes({0})},
      {2, 7, Bytes({1})},
      {0, 8, Bytes({0})},
      {3, 8, Bytes({1})},
      {1.5, 9, Bytes({0x3F, 0xC0, 0x00, 0x00})},
      {-2, 9, Bytes({0xC0, 0x00, 0x00, 0x00})},
      {0.1, 9, Bytes({0x3D, 0xCC, 0xCC, 0xCD})},
      {1e39, 9, Bytes({0x7F, 0x7F, 0xFF, 0xFF})},  // beyond the single range: its largest
      {-1e39, 9, Bytes({0xFF, 0x7F, 0xFF, 0xFF})},
      {kInf, 9, Bytes({0x7F, 0x80, 0x00, 0x00})},  // an infinity stays one
      {-kInf, 9, Bytes({0xFF, 0x80, 0x00, 0x00})},
      {3.4028234663852886e38, 9, Bytes({0x7F, 0x7F, 0xFF, 0xFF})},
      {-1, 10, Bytes({0, 0})},
      {70000, 10, Bytes({0xFF, 0xFF})},  // beyond the counter: its largest value
      {65535, 10, Bytes({0xFF, 0xFF})},
      {65535.9, 10, Bytes({0xFF, 0xFF})},
      {1234.9, 10, Bytes({0x04, 0xD2})},
      {305419896, 11, Bytes({0x12, 0x34, 0x56, 0x78})},
      // The 4-byte counter is signed; beyond its range: the nearest end.
      {5e9, 11, Bytes({0x7F, 0xFF, 0xFF, 0xFF})},
      {2147483647.9, 11, Bytes({0x7F, 0xFF, 0xFF, 0xFF})},
      {kNaN, 11, Bytes({0, 0, 0, 0})},
      {-1, 11, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {-100000.7, 11, Bytes({0xFF, 0xFE, 0x79, 0x60})},
      {-5e9, 11, Bytes({0x80, 0x00, 0x00, 0x00})},
      {21.5, 12, Bytes({0x0C, 0x33})},
      {65, 13, Bytes({0x41})},
      {321, 13, Bytes({0xFF})},  // beyond the byte: its largest, not wrapped
      // Beyond the last time: Sunday 23:59:59, not bytes no clock shows.
      {2e7, 3, Bytes({0xF7, 0x3B, 0x3B})},
      {1e9, 3, Bytes({0xF7, 0x3B, 0x3B})},
      {255.9, 14, Bytes({0xFF})},
      {256, 14, Bytes({0xFF})},
      {1000, 14, Bytes({0xFF})},
      {22.26, 15, Text("22.3")},
      {0, 15, Text("0.0")},
      // Beyond what 14 bytes spell: the nearest end, not the text cut.
      {12345678901234.5, 15, Text("999999999999.9")},
      {-1e20, 15, Text("-99999999999.9")},
      {21.5, 16, Bytes({0x0C, 0x33})},
      {21.5, 255, Bytes({0x0C, 0x33})},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data(EIS_DATA_SIZE, 0xAA);  // stale bytes must be cleared
    EncodeEisValue(c.value, static_cast<uint8_t>(c.eis), data.data());
    EXPECT_EQ(Hex(data), Hex(c.expected)) << "value " << c.value << " EIS " << c.eis;
  }
}

struct DecodeCase {
  int eis;
  std::vector<uint8_t> data;
  double expected;
};

TEST(EisCodec, DecodeEveryType) {
  const DecodeCase cases[] = {
      {0, Bytes({0xC8, 0x33}), 200},
      {1, Bytes({0}), 0},
      {2, Bytes({0x0D}), 13},
      {3, Bytes({0x12, 0x34, 0x56}), 1193046},
      {4, Bytes({0x12, 0x34, 0x56}), 0},
      {5, Bytes({0x0C, 0x33}), 21.5},
      {5, Bytes({0x87, 0x9C}), -1.0},
      {5, Bytes({0x80, 0x00}), -20.48},
      {5, Bytes({0x0C, 0x36}), 21.56},  // every hundredth the word carries
      {5, Bytes({0x8B, 0xCA}), -21.56},
      {5, Bytes({0x00, 0x07}), 0.07},
      {6, Bytes({0xFF}), 100},
      {6, Bytes({128}), 50},
      {6, Bytes({1}), 0},
      {7, Bytes({7}), 1},
      {8, Bytes({3}), 3},
      {9, Bytes({0x3F, 0xC0, 0x00, 0x00}), 1.5},
      {9, Bytes({0xC0, 0x00, 0x00, 0x00}), -2},
      {10, Bytes({0xFF, 0xFF}), 65535},  // unsigned, as it is encoded
      {10, Bytes({0x9C, 0x40}), 40000},
      {10, Bytes({0x11, 0x70}), 4464},
      {11, Bytes({0xFF, 0xFF, 0xFF, 0xFE}), -2},
      {11, Bytes({0x12, 0x34, 0x56, 0x78}), 305419896},
      {12, Bytes({0x0C, 0x33}), 21.5},  // a 2-byte float, as it is encoded
      {12, Bytes({0x04, 0xE2}), 12.5},
      {13, Bytes({0x41}), 65},
      {14, Bytes({0xFF}), 255},
      {15, Text("12.5"), 12.5},
      {15, Text("-3.0"), -3},
      {15, Text("Tor offen"), 0},  // a text that is no number
      {15, Text("12345678901234"), 12345678901234},
      {100, Bytes({0x2A, 0x01}), 42},
  };
  for (auto c : cases) {
    EXPECT_DOUBLE_EQ(DecodeEisValue(static_cast<uint8_t>(c.eis), c.data.data()), c.expected)
        << "EIS " << c.eis << " bytes " << Hex(c.data);
  }
}

struct RoundTripCase {
  int eis;
  double value;     // what a device or a panel hands over
  double expected;  // what the data point holds: the value in the type's steps
};

// A value encoded, decoded and encoded again keeps its value and its bytes:
// device parts store a reading and publish it, panels write what they read.
TEST(EisCodec, DecodeGivesBackWhatEncodeWrote) {
  const RoundTripCase cases[] = {
      {1, 1, 1},
      {1, 0, 0},
      {2, 9, 9},
      {2, 255, 255},
      {3, 1193046, 1193046},
      {3, 0xF73B3B, 0xF73B3B},  // Sunday 23:59:59, the last time
      {3, 16777215, 0xF73B3B},  // beyond it: the last time
      {4, 0, 0},
      {5, 21.5, 21.5},
      {5, 21.56, 21.56},
      {5, -5.25, -5.25},
      {5, -20.48, -20.48},
      {5, 1234.5, 1234.56},  // steps of 0.64 at this size
      {5, 0.07, 0.07},
      {6, 0, 0},
      {6, 1, 1},
      {6, 33, 33},
      {6, 50, 50},
      {6, 99, 99},
      {6, 100, 100},
      {7, 1, 1},
      {8, 1, 1},
      {9, 21.5, 21.5},
      {9, -5.25, -5.25},
      {9, 1234.5, 1234.5},
      {10, 0, 0},
      {10, 32768, 32768},
      {10, 40000, 40000},
      {10, 65535, 65535},
      {11, -2, -2},
      {11, -100000, -100000},
      {11, 2147483647, 2147483647},
      {11, -2147483648.0, -2147483648.0},
      {11, 305419896, 305419896},
      {12, 12.5, 12.5},
      {12, 21.5, 21.5},
      {12, -5.25, -5.25},
      {12, 1234.5, 1234.56},
      {13, 65, 65},
      {14, 255, 255},
      {15, 22.3, 22.3},
      {15, -7.5, -7.5},
      {15, 0, 0},
  };
  for (const auto& c : cases) {
    const uint8_t eis = static_cast<uint8_t>(c.eis);
    uint8_t first[EIS_DATA_SIZE];
    EncodeEisValue(c.value, eis, first);
    uint8_t work[EIS_DATA_SIZE];
    memcpy(work, first, sizeof(work));
    const double decoded = DecodeEisValue(eis, work);
    EXPECT_NEAR(decoded, c.expected, 1e-9) << "EIS " << c.eis << " value " << c.value;
    uint8_t again[EIS_DATA_SIZE];
    EncodeEisValue(decoded, eis, again);
    EXPECT_EQ(Hex({again, again + EIS_DATA_SIZE}), Hex({first, first + EIS_DATA_SIZE}))
        << "EIS " << c.eis << " value " << c.value;
  }
}

// A 1-byte percentage reads as the whole percent nearest to its byte (84 is
// 32.94 %: 33), and every percent written reads back as itself, as does
// every byte's percent written again.
TEST(EisCodec, APercentByteReadsAsItsNearestPercentAndReadsBackAsWritten) {
  for (int raw = 0; raw <= 255; ++raw) {
    uint8_t data[EIS_DATA_SIZE] = {static_cast<uint8_t>(raw)};
    const double percent = DecodeEisValue(EIS_PERCENT, data);
    EXPECT_EQ(percent, std::round(raw * 100.0 / 255)) << "byte " << raw;
    uint8_t again[EIS_DATA_SIZE];
    EncodeEisValue(percent, EIS_PERCENT, again);
    EXPECT_EQ(DecodeEisValue(EIS_PERCENT, again), percent) << "byte " << raw;
  }
  for (int percent = 0; percent <= 100; ++percent) {
    uint8_t data[EIS_DATA_SIZE];
    EncodeEisValue(percent, EIS_PERCENT, data);
    EXPECT_EQ(DecodeEisValue(EIS_PERCENT, data), percent);
  }
}

// A 1-bit value (switching, drive control) is its bit 0 alone, as a 1-bit
// device on the bus reads the six data bits: the byte becomes that bit. The
// 2-bit priority and the 4-bit dimmer control keep their bits.
TEST(EisCodec, DecodeSwitchNormalisesItsByte) {
  const struct {
    uint8_t eis;
    uint8_t byte;
    double value;
    uint8_t after;
  } cases[] = {
      {EIS_SWITCH, 7, 1, 1},        {EIS_SWITCH, 0x02, 0, 0},   {EIS_SWITCH, 0x3e, 0, 0},
      {EIS_SWITCH, 0xfe, 0, 0},     {EIS_SWITCH, 0x3f, 1, 1},   {EIS_DRIVE, 7, 1, 1},
      {EIS_DRIVE, 0x02, 0, 0},      {EIS_PRIORITY, 0x02, 2, 2}, {EIS_PRIORITY, 3, 3, 3},
      {EIS_DIMMER, 0x0a, 10, 0x0a},
  };
  for (const auto& c : cases) {
    uint8_t data[EIS_DATA_SIZE] = {c.byte};
    EXPECT_EQ(DecodeEisValue(c.eis, data), c.value) << int{c.eis} << " " << int{c.byte};
    EXPECT_EQ(data[0], c.after) << int{c.eis} << " " << int{c.byte};
  }
}

TEST(EisCodec, LengthsAndNames) {
  const int lengths[EIS_TYPE_COUNT] = {1, 1, 1, 4, 4, 3, 2, 1, 1, 5, 3, 5, 5, 2, 2, 14};
  for (int eis = 0; eis < 256; ++eis) {
    int expected = eis < EIS_TYPE_COUNT ? lengths[eis] : 1;
    EXPECT_EQ(GetEisLength(static_cast<uint8_t>(eis)), expected) << eis;
  }
  EXPECT_STREQ(GetEisName(0), "EIS_Typ_0__(undefiniert)");
  EXPECT_STREQ(GetEisName(5), "EIS_Typ_5__2_Byte_float_(Heizung)");
  EXPECT_STREQ(GetEisName(10), "EIS_Typ_10__2_Byte_Z\xC3\xA4hlwert");
  EXPECT_STREQ(GetEisName(15), "EIS_Typ_15__14_Byte_(String)");
  EXPECT_STREQ(GetEisName(16), "");
}

// A value is carried by its type's own length only (a 1-bit value is no
// 2-byte float, a 2-byte text no 14-byte one); the text by its length on
// the bus (15), and from a record also by its data field's 14, which on
// the bus is a 13-octet text; the undefined types by any.
TEST(EisCodec, ALengthFitsOnlyItsOwnType) {
  struct Case {
    uint8_t eis;
    int len;
    bool from_record;
    bool from_bus;
  };
  const Case cases[] = {
      {EIS_SWITCH, 1, true, true},
      {EIS_SWITCH, 2, false, false},
      {EIS_PRIORITY, 1, true, true},
      {EIS_PERCENT, 2, true, true},
      {EIS_PERCENT, 1, false, false},
      {EIS_FLOAT2, 3, true, true},
      {EIS_FLOAT2, 1, false, false},
      {EIS_FLOAT2, 5, false, false},
      {EIS_TIME, 4, true, true},
      {EIS_DATE, 3, false, false},
      {EIS_FLOAT4, 5, true, true},
      {EIS_COUNTER16, 3, true, true},
      {EIS_COUNTER32, 3, false, false},
      {EIS_COUNTER8, 2, true, true},
      {EIS_TEXT, 14, true, false},
      {EIS_TEXT, 15, true, true},
      {EIS_TEXT, 3, false, false},
      {EIS_TEXT, 13, false, false},
      {EIS_NONE, 1, true, true},
      {EIS_NONE, 15, true, true},
      {16, 7, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EisLengthFits(c.eis, c.len, EisLengthFrom::Record), c.from_record)
        << int{c.eis} << " " << c.len;
    EXPECT_EQ(EisLengthFits(c.eis, c.len, EisLengthFrom::Bus), c.from_bus)
        << int{c.eis} << " " << c.len;
  }
}

// The bits of a 4-byte float that are NaN or an infinity hold no number;
// every finite float does, and the bytes of the other types always spell
// one (a 2-byte float has no such bits).
TEST(EisCodec, AFourByteFloatThatIsNoNumberHoldsNoValue) {
  struct Case {
    uint8_t eis;
    double value;
    bool number;
  };
  const Case cases[] = {
      {EIS_FLOAT4, 21.5, true},      {EIS_FLOAT4, -FLT_MAX, true},   {EIS_FLOAT4, NAN, false},
      {EIS_FLOAT4, INFINITY, false}, {EIS_FLOAT4, -INFINITY, false}, {EIS_FLOAT2, NAN, true},
      {EIS_COUNTER32, NAN, true},    {EIS_NONE, INFINITY, true},
  };
  for (const Case& c : cases) {
    uint8_t data[EIS_DATA_SIZE] = {};
    WriteFloat32BE(c.value, data);  // the bits of a float, whatever the type
    EXPECT_EQ(EisDataIsNumber(c.eis, GetEisLength(c.eis), data), c.number)
        << int{c.eis} << " " << c.value;
  }
  // The 2-byte float's invalid-data word is no number; every other word is.
  const uint8_t invalid[EIS_DATA_SIZE] = {0x7F, 0xFF};
  const uint8_t largest[EIS_DATA_SIZE] = {0x7F, 0xFE};
  EXPECT_FALSE(EisDataIsNumber(EIS_FLOAT2, GetEisLength(EIS_FLOAT2), invalid));
  EXPECT_TRUE(EisDataIsNumber(EIS_FLOAT2, GetEisLength(EIS_FLOAT2), largest));
  EXPECT_TRUE(EisDataIsNumber(EIS_COUNTER16, GetEisLength(EIS_COUNTER16), invalid));
  // A telegram of another length holds no 4-byte float to look at.
  uint8_t nan_bits[EIS_DATA_SIZE] = {};
  WriteFloat32BE(NAN, nan_bits);
  EXPECT_TRUE(EisDataIsNumber(EIS_FLOAT4, GetEisLength(EIS_SWITCH), nan_bits));
}

// A time is one of a clock: hour 0 to 23 (the day of the week, 0 to 7, in
// the three bits above it), minute and second 0 to 59. A date is a day of
// the calendar from 2000 to 2099. Neither a number nor the bytes of a
// telegram that are none of them is a value of the type.
TEST(EisCodec, ATimeOrDateIsOneOfTheClockAndCalendar) {
  const struct {
    uint8_t eis;
    std::vector<uint8_t> bytes;
    bool value;
  } cases[] = {
      {EIS_TIME, {0x00, 0x00, 0x00}, true},  {EIS_TIME, {0x17, 0x3B, 0x3B}, true},
      {EIS_TIME, {0xF7, 0x3B, 0x3B}, true},  {EIS_TIME, {0x2C, 0x1E, 0x00}, true},
      {EIS_TIME, {0x18, 0x00, 0x00}, false}, {EIS_TIME, {0x00, 0xFF, 0xFF}, false},
      {EIS_TIME, {0xFF, 0xFF, 0xFF}, false}, {EIS_TIME, {0x0C, 0x3C, 0x00}, false},
      {EIS_TIME, {0x0C, 0x00, 0x3C}, false}, {EIS_TIME, {0xF8, 0x00, 0x00}, false},
      {EIS_DATE, {17, 12, 26}, true},        {EIS_DATE, {31, 1, 0}, true},
      {EIS_DATE, {29, 2, 28}, true},         {EIS_DATE, {29, 2, 0}, true},
      {EIS_DATE, {31, 12, 99}, true},        {EIS_DATE, {31, 2, 26}, false},
      {EIS_DATE, {29, 2, 26}, false},        {EIS_DATE, {31, 4, 26}, false},
      {EIS_DATE, {0, 0, 0}, false},          {EIS_DATE, {0, 1, 26}, false},
      {EIS_DATE, {1, 13, 26}, false},        {EIS_DATE, {32, 1, 26}, false},
      {EIS_DATE, {1, 1, 100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.eis} << " " << Hex(c.bytes));
    uint8_t data[EIS_DATA_SIZE] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), data);
    EXPECT_EQ(EisDataIsNumber(c.eis, GetEisLength(c.eis), data), c.value);
    if (c.eis == EIS_TIME) {
      EXPECT_EQ(EisCarries(EIS_TIME, DecodeEisValue(EIS_TIME, data)), c.value);
    } else {
      EXPECT_EQ(EisIsDate(data[0], data[1], data[2]), c.value);
    }
  }
  EXPECT_FALSE(EisCarries(EIS_TIME, 65535)) << "00:255:255";
  EXPECT_FALSE(EisCarries(EIS_TIME, 16777215));
  EXPECT_TRUE(EisCarries(EIS_TIME, 0x173B3B + 0.5)) << "the fraction is dropped";
}

struct Float16Case {
  double value;
  uint16_t word;
};

// The range of each type is what its bytes carry: both ends encode and
// decode back to themselves, and the whole step beyond an end is outside.
// Type 0 is left out: its bytes decode as their first byte.
TEST(EisCodec, RangesEndWhereTheEncodingEnds) {
  for (uint8_t eis = EIS_SWITCH; eis < EIS_TYPE_COUNT; ++eis) {
    const EisRange r = GetEisRange(eis);
    SCOPED_TRACE(GetEisName(eis));
    if (r.lo > r.hi) {  // the date: no number spells one
      for (double v : {0.0, 17.1226, 1e300, -1e300}) EXPECT_FALSE(EisCarries(eis, v)) << v;
      continue;
    }
    if (!std::isfinite(r.lo)) {
      EXPECT_TRUE(EisCarries(eis, 1e300));
      EXPECT_TRUE(EisCarries(eis, -1e300));
      continue;
    }
    for (double end : {r.lo, r.hi}) {
      uint8_t data[EIS_DATA_SIZE];
      EncodeEisValue(end, eis, data);
      EXPECT_DOUBLE_EQ(DecodeEisValue(eis, data), end);
      EXPECT_TRUE(EisCarries(eis, end));
    }
    const double step = r.whole ? 1 : std::max(1.0, r.hi * 1e-6);
    EXPECT_FALSE(EisCarries(eis, r.lo - step));
    EXPECT_FALSE(EisCarries(eis, r.hi + step));
  }
  EXPECT_FALSE(EisCarries(EIS_COUNTER16, std::nan("")));
  EXPECT_FALSE(EisCarries(EIS_SWITCH, INFINITY));
  EXPECT_TRUE(EisCarries(EIS_COUNTER8, 255.9)) << "the fraction is dropped";
  EXPECT_TRUE(EisCarries(EIS_COUNTER8, -0.9));
  EXPECT_EQ(GetEisRange(200).hi, GetEisRange(EIS_NONE).hi) << "undefined types encode as type 0";
}

TEST(EisCodec, Float16Encode) {
  const Float16Case cases[] = {
      {21.5, 0x0C33},
      {-1, 0x879C},
      {20, 0x07D0},
      {20.48, 0x0C00},
      {1, 0x0064},
      {0.5, 0x0032},
      {0.004, 0},
      {-0.004, 0},
      // Nearest step, not truncated: 20.3 is 2029.999... hundredths.
      {20.3, 0x07EE},
      {0.29, 0x001D},
      {-20.3, 0x8012},
      {20.47, 0x07FF},
      {-20.48, 0x8000},
      {-20.49, 0x8BFF},
      // Beyond the range: clamped, never wrapped into the sign bit nor
      // made the invalid-data word 0x7FFF.
      {670433.28, 0x7FFE},
      {670449.91, 0x7FFE},
      {670760.96, 0x7FFE},
      {1e9, 0x7FFE},
      {kInf, 0x7FFE},
      {-671088.64, 0xF800},
      {-1e9, 0xF800},
      {-kInf, 0xF800},
      {kNaN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFloat16(c.value), c.word) << c.value;
  }
}

// Every value within the range comes back within half a step of the
// exponent it was encoded with.
TEST(EisCodec, Float16RoundTripIsNearestStep) {
  for (int h = -67000000; h <= 67000000; h += 997) {
    double value = h / 100.0;
    uint16_t w = EncodeFloat16(value);
    uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
    int step = 1 << ((w >> 11) & 15);
    ASSERT_LE(std::abs(DecodeFloat16Raw(b) - h) * 2, step) << value;
    ASSERT_EQ((w & 0x8000) != 0, DecodeFloat16Raw(b) < 0) << value;
  }
  for (int h = -2048; h <= 2047; ++h) {  // exact with exponent 0
    uint16_t w = EncodeFloat16(h / 100.0);
    uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
    ASSERT_EQ(DecodeFloat16Raw(b), h);
  }
}

TEST(EisCodec, Float16Decode) {
  const uint8_t min_word[2] = {0x80, 0x00};
  EXPECT_EQ(DecodeFloat16Raw(min_word), -2048);
  EXPECT_DOUBLE_EQ(DecodeFloat16(min_word), -20.4);
  const uint8_t max_word[2] = {0x7F, 0xFF};
  EXPECT_EQ(DecodeFloat16Raw(max_word), 2047 * 32768);
  const uint8_t low_word[2] = {0xF8, 0x00};
  EXPECT_EQ(DecodeFloat16Raw(low_word), -2048 * 32768);
}

TEST(EisCodec, BigEndianHelpers) {
  const uint8_t s16[2] = {0x80, 0x01};
  EXPECT_EQ(ReadInt16BE(s16), -32767);
  const uint8_t u32[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(ReadUInt32BE(u32), 0xDEADBEEFu);
  uint8_t out[4];
  WriteUInt32BE(0x01020304u, out);
  EXPECT_EQ(Hex({out, out + 4}), "01 02 03 04 ");
  WriteFloat32BE(21.5, out);
  EXPECT_EQ(Hex({out, out + 4}), "41 AC 00 00 ");
  EXPECT_DOUBLE_EQ(ReadFloat32BE(out), 21.5);
  WriteFloat32BE(0.1, out);
  EXPECT_DOUBLE_EQ(ReadFloat32BE(out), static_cast<double>(0.1f));
}

TEST(EisCodec, UnsignedConversion) {
  EXPECT_EQ(EisToUnsigned(3.99), 3u);
  EXPECT_EQ(EisToUnsigned(-0.5), 0u);
  EXPECT_EQ(EisToUnsigned(kNaN), 0u);
  EXPECT_EQ(EisToUnsigned(4294967295.5), 4294967295u);
  EXPECT_EQ(EisToUnsigned(4294967296.0), 4294967295u);
  EXPECT_EQ(EisToUnsigned(kInf), 4294967295u);
}

TEST(EibTelegram, LayoutIsTheWireFormat) {
  static_assert(sizeof(_eib_telegram) == 24, "wire size");
  EXPECT_EQ(offsetof(_eib_telegram, src), 0u);
  EXPECT_EQ(offsetof(_eib_telegram, eis), 3u);
  EXPECT_EQ(offsetof(_eib_telegram, dest), 4u);
  EXPECT_EQ(offsetof(_eib_telegram, from), 7u);
  EXPECT_EQ(offsetof(_eib_telegram, cmd), 8u);
  EXPECT_EQ(offsetof(_eib_telegram, len), 9u);
  EXPECT_EQ(offsetof(_eib_telegram, data), 10u);

  _eib_telegram zero;
  _eib_telegram write(CMD_WRITE);
  uint8_t raw[24];
  memcpy(raw, &zero, 24);
  EXPECT_EQ(Hex({raw, raw + 24}), Hex(std::vector<uint8_t>(24, 0)));
  memcpy(raw, &write, 24);
  EXPECT_EQ(raw[8], CMD_WRITE);
}

TEST(EibTelegram, InitFillsEveryField) {
  _eib_telegram tel;
  const std::vector<uint8_t> stale(sizeof(tel), 0x55);
  memcpy(static_cast<void*>(&tel), stale.data(), sizeof(tel));
  const uint8_t group[3] = {1, 2, 3};
  const uint8_t source[3] = {1, 1, 20};
  tel.init(CMD_WRITE, group, source, 5, 21.5);
  uint8_t raw[24];
  memcpy(raw, &tel, sizeof(raw));
  std::vector<uint8_t> expected = {1, 1, 20, 5, 1, 2, 3, 0, 2, 3, 0x0C, 0x33};
  expected.resize(24, 0);
  EXPECT_EQ(Hex({raw, raw + 24}), Hex(expected));
}

TEST(EibTelegram, AddressAndDataSetters) {
  _eib_telegram tel(CMD_READ);
  tel.set_src_addr(15, 15, 255);
  tel.set_group_addr(31, 7, 200);
  const uint8_t bytes[3] = {9, 8, 7};
  tel.set_data(bytes, 3);
  EXPECT_EQ(tel.src[2], 255);
  EXPECT_EQ(tel.dest[0], 31);
  EXPECT_EQ(tel.dest[2], 200);
  EXPECT_EQ(tel.len, 3);
  uint8_t out[EIS_DATA_SIZE];
  memset(out, 0xAA, sizeof(out));
  tel.get_data(out);
  EXPECT_EQ(Hex({out, out + EIS_DATA_SIZE}), Hex(Bytes({9, 8, 7})));
  const uint8_t dest[3] = {4, 5, 6};
  tel.set_dest_addr(dest);
  EXPECT_EQ(tel.dest[1], 5);
}

}  // namespace
