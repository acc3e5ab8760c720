// EIS value codec: turns a data-point value (a double) into the data bytes
// of an EIS type and back. Data bytes are most significant byte first.
#pragma once

#include <cstdint>

// Size of the data field of a telegram.
constexpr int EIS_DATA_SIZE = 14;
// Number of defined EIS types (0 = no type, 1..15).
constexpr int EIS_TYPE_COUNT = 16;

// The EIS types: the data type of a data point, carried in every telegram.
// Code and tests name them only by these constants.
constexpr uint8_t EIS_NONE = 0;        // undefined
constexpr uint8_t EIS_SWITCH = 1;      // 1 bit, switching
constexpr uint8_t EIS_DIMMER = 2;      // 4 bit, dimmer control
constexpr uint8_t EIS_TIME = 3;        // 3 bytes, time of day
constexpr uint8_t EIS_DATE = 4;        // 3 bytes, date
constexpr uint8_t EIS_FLOAT2 = 5;      // 2-byte float (heating)
constexpr uint8_t EIS_PERCENT = 6;     // 1 byte, value 0..100 %
constexpr uint8_t EIS_DRIVE = 7;       // 1 bit, drive control
constexpr uint8_t EIS_PRIORITY = 8;    // 2 bit, priority
constexpr uint8_t EIS_FLOAT4 = 9;      // 4-byte float
constexpr uint8_t EIS_COUNTER16 = 10;  // 2-byte counter
constexpr uint8_t EIS_COUNTER32 = 11;  // 4-byte counter
constexpr uint8_t EIS_ACCESS = 12;     // 4 bytes, access control
constexpr uint8_t EIS_CHAR = 13;       // 1 byte, character
constexpr uint8_t EIS_COUNTER8 = 14;   // 1-byte counter 0..255
constexpr uint8_t EIS_TEXT = 15;       // 14-byte text

// Display name of an EIS type for the panel's type list (UTF-8 text);
// "" for types above 15.
const char* GetEisName(uint8_t eis);

// Data length of an EIS type as carried in the telegram (1..14); 1 for
// every undefined type.
uint8_t GetEisLength(uint8_t eis);

// Where a telegram's length was given: by the bus, which carries a 14-byte
// text always as its 14 octets behind the application octet (15), or by a
// record of this system (a panel, a part, the logic, the script, another
// daemon), which gives a text the length of its data field (14) or passes
// on the bus's 15.
enum class EisLengthFrom : uint8_t { Bus, Record };

// Whether a telegram of data length len carries a value of the EIS type, as
// a KNX device takes a group telegram only when it fits its object: the
// type's own length (GetEisLength, the application octet counted); for the
// 14-byte text 15, its length on the bus, and from a record also 14. A
// shorter text, or a 1-bit value for a 2-byte float, is none. The undefined
// types (0 and above 15) take any length.
bool EisLengthFits(uint8_t eis, int len, EisLengthFrom from);

// Whether the data bytes of a telegram of data length len hold a value of
// the EIS type: a 4-byte float whose bits are NaN or an infinity holds no
// number, so no value, nor does the 2-byte float's invalid-data word
// (kFloat16InvalidWord), a time whose hour is beyond 23 or whose minute or
// second is beyond 59, or a date that is no day of the calendar (EisIsDate).
// The bytes of every other type, and of a length that does not fit the
// type (EisLengthFits tells), spell one.
bool EisDataIsNumber(uint8_t eis, int len, const uint8_t* data);
// Whether a value computed or configured for a data point is a number at
// all (not NaN, not an infinity): no EIS type carries another, and each
// but the 4-byte float would turn it into 0 or its limit. The check of
// EisDataIsNumber, for a value before it is encoded.
bool EisValueIsNumber(double value);

// Whether the type is a 1-bit value (switching, drive control): of the six
// data bits of its telegram only bit 0 counts, as a 1-bit device on the bus
// reads it. The 2-bit priority and the 4-bit dimmer control are none.
bool EisIsOneBit(uint8_t eis);
// The data bytes as the type's devices read them, in place: a 1-bit type's
// first byte becomes its bit 0 (0 or 1); every other type's bytes stay.
void EisNormaliseData(uint8_t eis, uint8_t data[EIS_DATA_SIZE]);

// The values a data point of an EIS type carries: lo to hi, a whole type
// after the fraction is dropped toward zero (so 65535.9 is a 2-byte
// counter's 65535). The bits carry any number (as on or off), the date none.
struct EisRange {
  double lo;
  double hi;
  bool whole;
};
// The range of a type; undefined types have that of type 0 (they encode
// alike).
EisRange GetEisRange(uint8_t eis);
// Whether the type carries value as it is, within its steps: a finite
// number in its range, for the time one whose hour is 0 to 23 and whose
// minute and second are 0 to 59 (the day of the week, 0 to 7, in the top
// three bits of the hour's byte). A value outside the range the encoder
// would clamp; the time's range ends at Sunday 23:59:59.
bool EisCarries(uint8_t eis, double value);

// The years a date carries: its third byte is the year from 2000 on.
constexpr int kEisFirstYear = 2000;
constexpr int kEisDateYears = 100;
// Whether day, month (1 to 12) and year (0 to 99 for 2000 to 2099) are a
// day of the calendar: the month's length, 29 February in a leap year.
bool EisIsDate(int day, int month, int year);

// Zeroes all 14 data bytes, then writes the bytes of value under the type;
// a finite value beyond the type's range as the range's nearest end (but
// for the 4-bit dimmer control, whose byte is written as given).
void EncodeEisValue(double value, uint8_t eis, uint8_t data[EIS_DATA_SIZE]);

// The value of the data bytes under the type: what EncodeEisValue wrote
// comes back as the value encoded (within the type's steps), so a value
// decoded and encoded again keeps its bytes. The 2-byte floats (types 5 and
// 12) keep every hundredth they carry, the 2-byte counter is unsigned, the
// 4-byte counter signed, the time the 3-byte number, the text the number
// it spells. Types without an encoding of their own (0 and above 15: bytes
// of an unknown data point as the bus carried them) give the first byte.
// For the 1-bit types (1 and 7) only bit 0 counts: the first byte is
// normalised to it in place (EisNormaliseData).
double DecodeEisValue(uint8_t eis, uint8_t* data);

// Whether a decoded value equals a configured one: a 4-byte float data
// point or a factor like 0.1 carries 0.3 as 0.30000001, so values within a
// few single-precision steps count as the same.
bool SameEisValue(double a, double b);

// Double to unsigned 32-bit: fraction dropped, negative or NaN -> 0,
// 2^32 or more -> 4294967295.
uint32_t EisToUnsigned(double value);

// 2-byte float word (value = 0.01 * M * 2^E). Values beyond the format's
// range give the largest or smallest word that is a number (never the
// invalid-data word).
uint16_t EncodeFloat16(double value);
// The values a 2-byte float holds at the most: 0.01 * 2046 * 2^15 (the
// word 0x7FFE; 0x7FFF is "invalid data") and 0.01 * -2048 * 2^15.
constexpr double kFloat16LargestValue = 670433.28;
constexpr double kFloat16SmallestValue = -671088.64;
// The 2-byte float word a device sends for "invalid data": no number.
constexpr uint16_t kFloat16InvalidWord = 0x7FFF;
// Value of a 2-byte float in hundredths.
int32_t DecodeFloat16Raw(const uint8_t* data);
// Value of a 2-byte float with one decimal (the rest dropped toward zero).
double DecodeFloat16(const uint8_t* data);

int16_t ReadInt16BE(const uint8_t* data);
uint32_t ReadUInt32BE(const uint8_t* data);
void WriteUInt32BE(uint32_t value, uint8_t* out);
void WriteFloat32BE(double value, uint8_t* out);
double ReadFloat32BE(const uint8_t* data);
