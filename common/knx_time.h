// Time of day and date in the form the bus's clocks read them.
#pragma once

#include <cstdint>
#include <ctime>

// Time of day (3 bytes): hour in bits 0-4 and the day of the week in bits
// 5-7 of the first byte (1 Monday .. 7 Sunday; 0 would mean "no day"), then
// minute and second.
constexpr int KNX_TIME_SIZE = 3;
void EncodeKnxTime(const struct tm& t, uint8_t out[KNX_TIME_SIZE]);
// Date (3 bytes): day of the month, month 1..12, year of the century 0..99.
constexpr int KNX_DATE_SIZE = 3;
void EncodeKnxDate(const struct tm& t, uint8_t out[KNX_DATE_SIZE]);
