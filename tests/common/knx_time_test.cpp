// Time and date in the form the bus's clocks read them.
#include "knx_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* data, int size) {
  std::string s;
  char buf[4];
  for (int i = 0; i < size; ++i) {
    snprintf(buf, sizeof(buf), "%02X ", data[i]);
    s += buf;
  }
  return s;
}

// Time and date as the bus's clocks read them: the day of the week counts
// Monday 1 .. Sunday 7 (0 is "no day"), the year is that of the century.
TEST(KnxTime, TimeAndDate) {
  struct Case {
    int wday, hour, min, sec, mday, mon, year;
    std::vector<uint8_t> time, date;
  };
  const Case cases[] = {
      {0, 7, 5, 9, 7, 0, 124, {7 << 5 | 7, 5, 9}, {7, 1, 24}},  // Sunday
      {1, 7, 5, 9, 8, 0, 124, {1 << 5 | 7, 5, 9}, {8, 1, 24}},  // Monday
      {6, 23, 59, 59, 31, 11, 199, {6 << 5 | 23, 59, 59}, {31, 12, 99}},
      {3, 0, 0, 0, 1, 1, 100, {3 << 5, 0, 0}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    struct tm t = {};
    t.tm_wday = c.wday;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    t.tm_mday = c.mday;
    t.tm_mon = c.mon;
    t.tm_year = c.year;
    uint8_t time[KNX_TIME_SIZE], date[KNX_DATE_SIZE];
    EncodeKnxTime(t, time);
    EncodeKnxDate(t, date);
    EXPECT_EQ(Hex(time, KNX_TIME_SIZE), Hex(c.time.data(), KNX_TIME_SIZE)) << "weekday " << c.wday;
    EXPECT_EQ(Hex(date, KNX_DATE_SIZE), Hex(c.date.data(), KNX_DATE_SIZE)) << "year " << c.year;
  }
}

}  // namespace
