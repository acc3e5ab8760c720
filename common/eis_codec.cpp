#include "eis_codec.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "log.h"
#include "number_text.h"

namespace {

// Percent factor of EIS 6: the single-precision value of 2.55 widened to
// double, as the panels and devices use it.
const double kPercentFactor = static_cast<double>(2.55f);

// The largest and smallest values of a 2-byte float: +2046 * 2^15 and
// -2048 * 2^15 hundredths, the words 0x7FFE and 0xF800 (0x7FFF, +2047 *
// 2^15, is the devices' "invalid data", no number).
constexpr double kFloat16Largest = kFloat16LargestValue;
constexpr double kFloat16Smallest = kFloat16SmallestValue;
const uint16_t kFloat16Max = 0x7FFE;
const uint16_t kFloat16Min = 0xF800;

// Every number: a bit carries any value as on (not 0) or off.
constexpr EisRange kAnyValue = {-HUGE_VAL, HUGE_VAL, false};
// No number: the date is day, month and year, which no one number spells.
constexpr EisRange kNoNumber = {HUGE_VAL, -HUGE_VAL, false};
constexpr EisRange kFloat16Range = {kFloat16Smallest, kFloat16Largest, false};
constexpr EisRange kByteRange = {0, 255, true};

// The time of day: its first byte holds the day of the week in its top
// three bits (0 none, 1 Monday to 7 Sunday) above the hour, the second the
// minute, the third the second. The last time of the last day is Sunday
// 23:59:59; a larger number holds an hour, minute or second no clock has.
constexpr int kTimeHourBits = 5;
constexpr uint32_t kTimeHourMask = (1u << kTimeHourBits) - 1;
constexpr uint32_t kLastDay = 7;
constexpr uint32_t kLastHour = 23;
constexpr uint32_t kLastMinute = 59;
constexpr uint32_t kLastSecond = 59;
constexpr uint32_t kLastTime =
    (kLastDay << kTimeHourBits | kLastHour) << 16 | kLastMinute << 8 | kLastSecond;
constexpr EisRange kTimeRange = {0, kLastTime, true};

constexpr int kMonths = 12;

bool is_time(uint32_t value) {
  return ((value >> 16) & kTimeHourMask) <= kLastHour && ((value >> 8) & 0xFF) <= kLastMinute &&
         (value & 0xFF) <= kLastSecond;
}

// The types, one row each by number: the panel's display name (UTF-8), the
// data length in the telegram, and the values a data point of the type
// carries. The "%.1f" text of a 14-byte text fits its 14 bytes up to 12
// digits before the point (11 and the sign below 0).
const struct EisTypeRow {
  const char* name;
  uint8_t length;
  EisRange range;
} kEisTypes[EIS_TYPE_COUNT] = {
    {"EIS_Typ_0__(undefiniert)", 1, kFloat16Range},
    {"EIS_Typ_1__Bit_(Schalten)", 1, kAnyValue},
    {"EIS_Typ_2__4_Bit_(Dimmer_Control)", 1, {0, 15, true}},
    {"EIS_Typ_3__3_Byte_(Zeit)", 4, kTimeRange},
    {"EIS_Typ_4__3_Byte_(Datum)", 4, kNoNumber},
    {"EIS_Typ_5__2_Byte_float_(Heizung)", 3, kFloat16Range},
    {"EIS_Typ_6__1_Byte_(Wert)", 2, {0, 100, false}},
    {"EIS_Typ_7__1_Bit_(Antriebssteuerung)", 1, kAnyValue},
    {"EIS_Typ_8__2_Bit_(Priorit\xC3\xA4t)", 1, kAnyValue},
    {"EIS_Typ_9__4_Byte_float", 5, {-FLT_MAX, FLT_MAX, false}},
    {"EIS_Typ_10__2_Byte_Z\xC3\xA4hlwert", 3, {0, 0xFFFF, true}},
    {"EIS_Typ_11__4_Byte_Z\xC3\xA4hlwert", 5, {INT32_MIN, INT32_MAX, true}},
    {"EIS_Typ_12__4_Byte_(Zugangskontrolle)", 5, kFloat16Range},
    {"EIS_Typ_13__1_Byte_(ASCII Zeichen)", 2, kByteRange},
    {"EIS_Typ_14__1_Byte_Z\xC3\xA4hlwert", 2, kByteRange},
    {"EIS_Typ_15__14_Byte_(String)", 14, {-99999999999.9, 999999999999.9, false}},
};

// The unsigned value of a counter type: a value above the type's range is
// sent as its largest, not wrapped to a small one.
uint32_t clamped_unsigned(double value, uint8_t eis) {
  const uint32_t u = EisToUnsigned(value);
  const uint32_t max = static_cast<uint32_t>(kEisTypes[eis].range.hi);
  return u > max ? max : u;
}

void put_float16(double value, uint8_t* data) {
  uint16_t w = EncodeFloat16(value);
  data[0] = static_cast<uint8_t>(w >> 8);
  data[1] = static_cast<uint8_t>(w & 0xFF);
}

uint8_t switch_byte(double value) { return value != 0 ? 1 : 0; }

// The 4-byte counter is signed: the fraction is dropped toward zero, values
// beyond the 32-bit range give its nearest end, a NaN gives 0.
int32_t counter32(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= -2147483648.0) return INT32_MIN;
  if (t >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// The value of a 2-byte float with every step it carries (hundredths).
double float16_value(const uint8_t* data) { return DecodeFloat16Raw(data) / 100.0; }

// The number a 14-byte text holds ("%.1f" as the encoder writes it); 0 for
// a text that starts with no number.
double text_value(const uint8_t* data) {
  const size_t n = strnlen(reinterpret_cast<const char*>(data), EIS_DATA_SIZE);
  return text_to_double(std::string_view(reinterpret_cast<const char*>(data), n));
}

}  // namespace

const char* GetEisName(uint8_t eis) { return eis < EIS_TYPE_COUNT ? kEisTypes[eis].name : ""; }

uint8_t GetEisLength(uint8_t eis) { return eis < EIS_TYPE_COUNT ? kEisTypes[eis].length : 1; }

EisRange GetEisRange(uint8_t eis) { return kEisTypes[eis < EIS_TYPE_COUNT ? eis : EIS_NONE].range; }

bool EisCarries(uint8_t eis, double value) {
  if (!std::isfinite(value)) return false;
  const EisRange r = GetEisRange(eis);
  const double v = r.whole ? std::trunc(value) : value;
  if (!(v >= r.lo && v <= r.hi)) return false;
  return eis != EIS_TIME || is_time(static_cast<uint32_t>(v));
}

bool EisIsDate(int day, int month, int year) {
  if (year < 0 || year >= kEisDateYears || month < 1 || month > kMonths || day < 1) return false;
  static const int kDays[kMonths] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int full_year = kEisFirstYear + year;
  const bool leap = full_year % 4 == 0 && (full_year % 100 != 0 || full_year % 400 == 0);
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool EisLengthFits(uint8_t eis, int len, EisLengthFrom from) {
  if (eis == EIS_NONE || eis >= EIS_TYPE_COUNT) return true;
  const int own = GetEisLength(eis);
  if (eis != EIS_TEXT) return len == own;
  return len == own + 1 || (from == EisLengthFrom::Record && len == own);
}

bool EisDataIsNumber(uint8_t eis, int len, const uint8_t* data) {
  if (len != GetEisLength(eis)) return true;
  switch (eis) {
    case EIS_TIME:
      return is_time(static_cast<uint32_t>(data[0]) << 16 | static_cast<uint32_t>(data[1]) << 8 |
                     data[2]);
    case EIS_DATE:
      return EisIsDate(data[0], data[1], data[2]);
    case EIS_FLOAT2:
      return (data[0] << 8 | data[1]) != kFloat16InvalidWord;
    case EIS_FLOAT4:
      return EisValueIsNumber(ReadFloat32BE(data));
    default:
      return true;
  }
}

bool EisValueIsNumber(double value) { return std::isfinite(value); }

bool EisIsOneBit(uint8_t eis) { return eis == EIS_SWITCH || eis == EIS_DRIVE; }

void EisNormaliseData(uint8_t eis, uint8_t data[EIS_DATA_SIZE]) {
  if (EisIsOneBit(eis)) data[0] &= 0x01;
}

bool SameEisValue(double a, double b) {
  if (a == b) return true;
  const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= 4 * FLT_EPSILON * scale;
}

uint32_t EisToUnsigned(double value) {
  if (!(value > 0)) return 0;  // negative, zero or NaN
  if (value >= 4294967296.0) return 4294967295u;
  return static_cast<uint32_t>(value);
}

uint16_t EncodeFloat16(double value) {
  if (std::isnan(value)) return 0;
  double x = value * 100.0;
  bool negative = x < 0;
  if (negative) x = -x;
  // The mantissa is the nearest whole number of 2^E hundredths; a negative
  // mantissa reaches -2048, a positive one 2047.
  const double limit = negative ? 2048.0 : 2047.0;
  int e = 0;
  double m = std::round(x);
  while (m > limit && e < 15) {
    ++e;
    m = std::round(std::ldexp(x, -e));
  }
  if (m > limit) return negative ? kFloat16Min : kFloat16Max;
  int mant = static_cast<int>(m);
  // What would spell "invalid data" is the largest value instead.
  if (!negative && e * 2048 + mant >= kFloat16InvalidWord) return kFloat16Max;
  if (!negative || mant == 0) return static_cast<uint16_t>(e * 2048 + mant);
  return static_cast<uint16_t>(0x8000 + e * 2048 + ((-mant) & 2047));
}

int32_t DecodeFloat16Raw(const uint8_t* data) {
  int32_t w = data[0] * 256 + data[1];
  int32_t e = (w >> 11) & 15;
  int32_t m = (w & 0x8000) ? (w & 2047) - 2048 : (w & 2047);
  return m * (1 << e);
}

double DecodeFloat16(const uint8_t* data) {
  int32_t h = DecodeFloat16Raw(data);
  int32_t whole = h / 100;
  int32_t tenths = h / 10 - whole * 10;
  return whole + tenths / 10.0;
}

int16_t ReadInt16BE(const uint8_t* data) {
  return static_cast<int16_t>(static_cast<uint16_t>(data[0] << 8 | data[1]));
}

uint32_t ReadUInt32BE(const uint8_t* data) {
  return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
         static_cast<uint32_t>(data[2]) << 8 | static_cast<uint32_t>(data[3]);
}

void WriteUInt32BE(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

void WriteFloat32BE(double value, uint8_t* out) {
  // A finite magnitude beyond the single-precision range goes out as the
  // largest single of its sign, not as an infinity no device shows as a
  // reading; an infinity stays what it is.
  if (std::isfinite(value) && value > FLT_MAX) value = FLT_MAX;
  if (std::isfinite(value) && value < -FLT_MAX) value = -FLT_MAX;
  float f = static_cast<float>(value);
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  WriteUInt32BE(bits, out);
}

double ReadFloat32BE(const uint8_t* data) {
  uint32_t bits = ReadUInt32BE(data);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

void EncodeEisValue(double value, uint8_t eis, uint8_t data[EIS_DATA_SIZE]) {
  memset(data, 0, EIS_DATA_SIZE);
  // A number beyond the type's range is its nearest end, never wrapped, cut
  // or made a word that is no number (what is no number stays what it is,
  // for the gate to refuse). The 4-bit dimmer control keeps its byte as
  // given.
  const EisRange range = GetEisRange(eis);
  if (eis != EIS_DIMMER && std::isfinite(value) && std::isfinite(range.lo) && range.lo <= range.hi)
    value = std::min(std::max(value, range.lo), range.hi);
  switch (eis) {
    case EIS_SWITCH:
    case EIS_DRIVE:
    case EIS_PRIORITY:
      data[0] = switch_byte(value);
      break;
    case EIS_DIMMER:
    case EIS_CHAR:
      data[0] = static_cast<uint8_t>(EisToUnsigned(value));
      break;
    case EIS_COUNTER8:
      data[0] = static_cast<uint8_t>(clamped_unsigned(value, EIS_COUNTER8));
      break;
    case EIS_TIME: {
      uint32_t u = EisToUnsigned(value);
      data[0] = static_cast<uint8_t>(u >> 16);
      data[1] = static_cast<uint8_t>(u >> 8);
      data[2] = static_cast<uint8_t>(u);
      break;
    }
    case EIS_DATE:
      break;
    case EIS_PERCENT: {
      double pct = value;
      if (!(pct >= 0)) pct = 0;  // negative or NaN
      if (pct > 100) pct = 100;
      data[0] = static_cast<uint8_t>(EisToUnsigned(std::ceil(pct * kPercentFactor)));
      break;
    }
    case EIS_FLOAT4:
      WriteFloat32BE(value, data);
      break;
    case EIS_COUNTER16: {
      const uint32_t u = clamped_unsigned(value, EIS_COUNTER16);
      data[0] = static_cast<uint8_t>(u >> 8);
      data[1] = static_cast<uint8_t>(u);
      break;
    }
    case EIS_COUNTER32:
      WriteUInt32BE(static_cast<uint32_t>(counter32(value)), data);
      break;
    case EIS_TEXT: {
      char text[EIS_DATA_SIZE + 1];
      snprintf_c(text, sizeof(text), "%.1f", value);
      memcpy(data, text, strlen(text));
      break;
    }
    default:  // EIS_NONE, EIS_FLOAT2, EIS_ACCESS and undefined types
      put_float16(value, data);
      break;
  }
}

double DecodeEisValue(uint8_t eis, uint8_t* data) {
  switch (eis) {
    case EIS_SWITCH:
    case EIS_DRIVE:
      EisNormaliseData(eis, data);
      return data[0];
    case EIS_TIME:
      return static_cast<double>(static_cast<uint32_t>(data[0]) << 16 |
                                 static_cast<uint32_t>(data[1]) << 8 | data[2]);
    case EIS_DATE:  // the encoder writes no value
      return 0;
    case EIS_TEXT:
      return text_value(data);
    case EIS_FLOAT2:
    case EIS_ACCESS:
      return float16_value(data);
    case EIS_PERCENT:
      // The nearest whole percent, as the encoder's byte of it is the
      // nearest above: a percent written reads back as itself, and a byte
      // a device sent as the percent it is nearest to.
      return std::round(data[0] / kPercentFactor);
    case EIS_FLOAT4:
      return ReadFloat32BE(data);
    case EIS_COUNTER16:
      return static_cast<uint32_t>(data[0]) << 8 | data[1];
    case EIS_COUNTER32:
      return static_cast<int32_t>(ReadUInt32BE(data));
    default:  // EIS_NONE, EIS_DIMMER, EIS_PRIORITY, EIS_CHAR,
              // EIS_COUNTER8 and undefined types
      return data[0];
  }
}
