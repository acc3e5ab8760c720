#include "knx_time.h"

void EncodeKnxTime(const struct tm& t, uint8_t out[KNX_TIME_SIZE]) {
  // The C library counts Sunday as 0; on the bus 0 is "no day" and Sunday 7.
  const int day = t.tm_wday >= 1 && t.tm_wday <= 6 ? t.tm_wday : 7;
  out[0] = static_cast<uint8_t>((t.tm_hour & 0x1F) | (day << 5));
  out[1] = static_cast<uint8_t>(t.tm_min);
  out[2] = static_cast<uint8_t>(t.tm_sec);
}

void EncodeKnxDate(const struct tm& t, uint8_t out[KNX_DATE_SIZE]) {
  out[0] = static_cast<uint8_t>(t.tm_mday);
  out[1] = static_cast<uint8_t>(t.tm_mon + 1);
  out[2] = static_cast<uint8_t>((t.tm_year + 1900) % 100);
}
