// M-Bus data records: field decoding, the search and fixed-offset
// definitions applied to a meter's answer, and the telegrams of the values
// table.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "daemon/devices/mbus_test_util.h"
#include "devices/mbus_comm.h"

using bustest::LogCapture;
using mbustest::Bytes;
using mbustest::Recorder;

namespace {

struct Def {
  int offs = 0;
  int len = 0;
  int type = 0;
  int swap = 0;
  int bcd = 0;
  Bytes code;  // right-aligned into the eight code bytes
};

void set_def(_mbus_config& cfg, int m, int d, const Def& def) {
  cfg.Mbus_ID_Offs[m][d] = def.offs;
  cfg.Mbus_ID_Len[m][d] = def.len;
  cfg.Mbus_ID_DataTyp[m][d] = def.type;
  cfg.Mbus_ID_Swap[m][d] = def.swap;
  cfg.Mbus_BCD_Code[m][d] = def.bcd;
  for (int b = 0; b < MBUS_CODE_COUNT; ++b) cfg.Mbus_ID_Code[m][d][b] = 0;
  const int first = MBUS_CODE_COUNT - static_cast<int>(def.code.size());
  for (size_t i = 0; i < def.code.size(); ++i) cfg.Mbus_ID_Code[m][d][first + i] = def.code[i];
}

void map_unit(_mbus_config& cfg, int m, int d, uint8_t eis, uint8_t sub) {
  _eib_unit& u = cfg.Mbus_Eib_Unit[m][d];
  u.set_name("meter value");
  u.Addr_Write[0] = 4;
  u.Addr_Write[1] = 1;
  u.Addr_Write[2] = sub;
  u.Eis_Typ = eis;
}

// The M-Bus settings of config with one meter, at address 5.
_mbus_config& meter_at_5(CConfig& config) {
  config.m_mbus_config.Id[0] = 5;
  return config.m_mbus_config;
}

// A field that carries no number.
const double kNone = std::numeric_limits<double>::quiet_NaN();

_mbus_frame answer_from(uint8_t address, const Bytes& user_data) {
  const Bytes raw = mbustest::long_frame(0x08, address, 0x72, user_data);
  _mbus_frame f;
  EXPECT_TRUE(CMBus_Frames::from_message(f, raw.data(), raw.size()));
  return f;
}

// Definition i of the meter at 5 reads record (code_len code bytes, then
// the field), appended to user_data, for data point 4/1/(10 + i) of type
// eis; def gives its data type, swap and BCD.
void add_record(_mbus_config& cfg, size_t i, const Bytes& record, size_t code_len, Def def,
                uint8_t eis, Bytes& user_data) {
  def.offs = static_cast<int>(user_data.size());
  def.len = static_cast<int>(record.size() - code_len);
  def.code = Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(code_len));
  set_def(cfg, 0, static_cast<int>(i), def);
  map_unit(cfg, 0, static_cast<int>(i), eis, static_cast<uint8_t>(10 + i));
  user_data.insert(user_data.end(), record.begin(), record.end());
}

// The meter at 5 sends user_data twice: the telegrams each data point
// 4/1/(10 + i) got, by i.
std::map<int, std::vector<_eib_telegram>> answered_twice(CConfig& config, const Bytes& user_data) {
  Recorder rec;
  CMBus_Comm comm(config, rec.outlets());
  comm.OnMessageRead(answer_from(5, user_data), comm.serial_units(5));
  comm.OnMessageRead(answer_from(5, user_data), comm.serial_units(5));
  std::map<int, std::vector<_eib_telegram>> published;
  for (const auto& r : rec.routed()) published[r.t.dest[2] - 10].push_back(r.t);
  return published;
}

// Data point i got nothing and its refusal was logged once.
void expect_refused_once(const std::map<int, std::vector<_eib_telegram>>& published, size_t i,
                         const char* line) {
  EXPECT_EQ(published.count(static_cast<int>(i)), 0u);
  const std::string whole =
      "CQuarzel_MBUSD - value " + std::to_string(i) + " (meter value) " + line + "\n";
  EXPECT_EQ(LogCapture::count(whole), 1) << whole;
}

}  // namespace

TEST(MbusRecords, FieldsDecodeByLengthSwapAndBcd) {
  struct Case {
    const char* what;
    Bytes field;
    int type, swap, bcd;
    double value;
  };
  const Case cases[] = {
      {"binary, swap set: least significant first", {0x39, 0x30, 0x00, 0x00}, 0, 1, 0, 12345},
      {"binary, swap clear: most significant first", {0x00, 0x00, 0x30, 0x39}, 0, 0, 0, 12345},
      {"binary 16 bits is signed", {0xFF, 0xFF}, 0, 1, 0, -1},
      {"binary 32 bits is signed", {0xFE, 0xFF, 0xFF, 0xFF}, 0, 1, 0, -2},
      {"three bytes are never reversed", {0x01, 0x02, 0x03}, 0, 0, 0, 197121},
      {"one byte", {0xC8}, 0, 0, 0, 200},
      {"float", {0x00, 0x00, 0xC0, 0x3F}, 1, 1, 0, 1.5},
      {"bcd, swap set: last byte most significant", {0x45, 0x23, 0x01, 0x00}, 0, 1, 1, 12345},
      {"bcd, swap clear: first byte most significant", {0x45, 0x23, 0x01, 0x00}, 0, 0, 1, 45230100},
      {"bcd of six bytes", {0x56, 0x34, 0x12, 0x00, 0x00, 0x00}, 0, 1, 1, 123456},
      {"bcd with an F first is negative", {0x05, 0x00, 0x00, 0xF0}, 0, 1, 1, -5},
      {"bcd negative, first byte most significant", {0xF0, 0x01, 0x23}, 0, 0, 1, -123},
      {"bcd EE EE EE EE is no value", {0xEE, 0xEE, 0xEE, 0xEE}, 0, 1, 1, kNone},
      {"bcd nibble A inside is no number", {0x12, 0x3A}, 0, 0, 1, kNone},
      {"bcd F not first is no number", {0x1F, 0x00}, 0, 0, 1, kNone},
      {"bcd of one byte", {0x42}, 0, 0, 1, 42},
      {"bcd of eight bytes", {0x21, 0x43, 0x65, 0x87, 0x09, 0, 0, 0}, 0, 1, 1, 987654321},
      {"bcd of seven bytes", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 0, 0, 1, 1020304050607},
      {"bcd of nine bytes is no number", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0, 1, kNone},
      {"binary 48 bits (DIF 06)", {0x00, 0x10, 0xA5, 0xD4, 0xE8, 0x00}, 0, 1, 0, 1000000000000},
      {"binary 48 bits is signed", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 1, 0, -2},
      {"binary 48 bits, swap clear", {0x00, 0xE8, 0xD4, 0xA5, 0x10, 0x00}, 0, 0, 0, 1000000000000},
      {"binary 64 bits (DIF 07)",
       {0x00, 0x00, 0x8A, 0x5D, 0x78, 0x45, 0x63, 0x01},
       0,
       1,
       0,
       100000000000000000.0},
      {"binary 64 bits is signed", {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 1, 0, -5},
      {"binary of five bytes is no number", {1, 2, 3, 4, 5}, 0, 0, 0, kNone},
      {"binary of seven bytes is no number", {1, 2, 3, 4, 5, 6, 7}, 0, 0, 0, kNone},
  };
  for (const Case& c : cases) {
    const double v = CMBus_Records::decode_value(c.field.data(), static_cast<int>(c.field.size()),
                                                 c.type, c.swap, c.bcd);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << c.what << ": " << v;
    } else {
      EXPECT_DOUBLE_EQ(v, c.value) << c.what;
    }
  }
  const uint8_t any[4] = {1, 2, 3, 4};
  EXPECT_EQ(CMBus_Records::decode_value(any, 0, 0, 0, 0), 0);
  EXPECT_EQ(CMBus_Records::decode_value(any, -3, 0, 0, 0), 0);
  EXPECT_EQ(CMBus_Records::decode_value(any, MBUS_MAX_FIELD + 1, 0, 0, 0), 0);

  uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  CMBus_Records::swap_bytes(six, 6);
  EXPECT_EQ(Bytes(six, six + 6), Bytes({6, 5, 4, 3, 2, 1}));
  CMBus_Records::swap_bytes(six, 3);
  EXPECT_EQ(Bytes(six, six + 6), Bytes({6, 5, 4, 3, 2, 1}));
}

TEST(MbusRecords, DefinitionsPickValuesOutOfAnAnswer) {
  auto cfg = std::make_unique<_mbus_config>();
  cfg->Id[0] = 5;
  cfg->Id[3] = 5;  // a second unit with the same address
  cfg->Id[4] = 6;
  Bytes data = {0x0C, 0x13, 0x45, 0x23, 0x01, 0x00,  // 0: BCD 12345
                0x04, 0x13, 0x39, 0x30, 0x00, 0x00,  // 6: 12345
                0x04, 0x13, 0x10, 0x27, 0x00, 0x00,  // 12: the same code, 10000
                0x00, 0x00, 0xC0, 0x3F};             // 18: 1.5
  data.resize(252, 0);
  data[250] = 0xEE;  // a code past the last searched offset
  data[251] = 0xFF;
  const _mbus_frame answer = answer_from(5, data);

  set_def(*cfg, 0, 0, {0, 4, 0, 1, 0, {0x04, 0x13}});
  set_def(*cfg, 0, 1, {7, 4, 0, 1, 0, {0x04, 0x13}});  // starts after the first one
  set_def(*cfg, 0, 2, {0, 4, 0, 1, 1, {0x0C, 0x13}});
  set_def(*cfg, 0, 3, {8, 2, 0, 0, 0, {}});              // fixed: 39 30
  set_def(*cfg, 0, 4, {254, 2, 0, 0, 0, {}});            // past the user data
  set_def(*cfg, 0, 5, {0, 2, 2, 0, 0, {}});              // no such data type
  set_def(*cfg, 0, 6, {0, 4, 0, 1, 0, {0xAA, 0xBB}});    // not in the answer
  set_def(*cfg, 0, 7, {2, 3, 0, 0, 0, {}});              // fixed: 45 23 01
  set_def(*cfg, 0, 8, {18, 4, 1, 0, 0, {}});             // fixed float
  set_def(*cfg, 0, 9, {0, 2, 0, 1, 0, {0xEE, 0xFF}});    // only at offset 250
  set_def(*cfg, 0, 10, {-4, 2, 0, 1, 0, {0x04, 0x13}});  // negative offset
  set_def(*cfg, 0, 11, {-1, 2, 0, 0, 0, {}});
  set_def(*cfg, 0, 13, {2147483647, 1, 0, 0, 0, {}});  // offset + length beyond int
  set_def(*cfg, 0, 14, {2147483647, 1, 0, 0, 0, {0x04, 0x13}});
  set_def(*cfg, 3, 0, {0, 4, 0, 1, 0, {0x04, 0x13}});
  set_def(*cfg, 4, 0, {0, 4, 0, 1, 0, {0x04, 0x13}});

  MbusValueTable values;
  for (auto& row : values)
    for (DeviceValue& v : row) v = DeviceValue::Number(7);
  LogCapture log;
  MbusReadSet read = {};
  ASSERT_TRUE(CMBus_Records::decode_frame(*cfg, answer, MbusUnits().set(), values, &read));
  // What the answer set, and only that, is marked read.
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    EXPECT_EQ(read[0][d] == MbusRead::Read, d <= 3 || d == 7 || d == 8) << "definition " << d;
  }
  EXPECT_EQ(read[3][0], MbusRead::Read);
  EXPECT_EQ(read[4][0], MbusRead::Kept);

  EXPECT_EQ(values[0][0].number, 12345);
  EXPECT_EQ(values[0][1].number, 10000);
  EXPECT_EQ(values[0][2].number, 12345);
  EXPECT_EQ(values[0][3].number, 12345);
  EXPECT_EQ(values[0][4].number, 7);
  EXPECT_EQ(values[0][5].number, 7);
  EXPECT_EQ(values[0][6].number, 7);
  EXPECT_EQ(values[0][7].number, 65536.0 * 0x45 + 256 * 0x23 + 1);
  EXPECT_EQ(values[0][8].number, 1.5);
  EXPECT_EQ(values[0][9].number, 7);
  EXPECT_EQ(values[0][10].number, 7);
  EXPECT_EQ(values[0][11].number, 7);
  EXPECT_EQ(values[0][12].number, 7);  // an empty definition changes nothing
  EXPECT_EQ(values[0][13].number, 7);
  EXPECT_EQ(values[0][14].number, 7);
  EXPECT_EQ(values[3][0].number, 12345);
  EXPECT_EQ(values[4][0].number, 7);  // another address
  EXPECT_EQ(LogCapture::count("CMBus_Comm::OnMessageRead - invalid data definition"), 5);

  _mbus_frame ack;
  const uint8_t e5 = 0xE5;
  CMBus_Frames::from_message(ack, &e5, 1);
  EXPECT_FALSE(CMBus_Records::decode_frame(*cfg, ack, MbusUnits().set(), values));
}

// An answer sends the values it carried, on the M-Bus channel; values it
// did not carry (another meter, a code not in the frame, never read) and
// answers from addresses no unit has send nothing.
TEST(MbusRecords, AnswersSendOnlyTheValuesTheyCarried) {
  CConfig config;
  _mbus_config& cfg = config.m_mbus_config;
  config.m_eibd_config.Addr_Sender[0] = 1;
  config.m_eibd_config.Addr_Sender[1] = 1;
  config.m_eibd_config.Addr_Sender[2] = 250;
  cfg.Id[0] = 5;
  cfg.Id[9] = 6;
  set_def(cfg, 0, 0, {0, 4, 0, 1, 0, {0x04, 0x13}});
  set_def(cfg, 0, 1, {0, 4, 0, 1, 0, {0xAA, 0xBB}});  // not in the answer
  set_def(cfg, 9, 15, {0, 4, 0, 1, 0, {0x04, 0x13}});
  map_unit(cfg, 0, 0, 1, 10);   // a bit: 12345 becomes 1
  map_unit(cfg, 0, 1, 11, 11);  // its code is missing
  map_unit(cfg, 0, 2, 11, 13);  // no definition: never read
  map_unit(cfg, 9, 15, 9, 12);  // another meter
  cfg.Mbus_Eib_Unit[2][2].set_name("no address");

  Recorder rec;
  CMBus_Comm comm(config, rec.outlets());

  comm.OnMessageRead(answer_from(5, {0x04, 0x13, 0x39, 0x30, 0x00, 0x00}), comm.serial_units(5));
  auto routed = rec.routed();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].channel, 18);
  EXPECT_EQ(routed[0].t.cmd, CMD_RESPONSE);
  EXPECT_EQ(routed[0].t.src[2], 250);
  EXPECT_EQ(routed[0].t.len, GetEisLength(routed[0].t.eis));
  EXPECT_EQ(routed[0].t.dest[2], 10);
  EXPECT_EQ(routed[0].t.data[0], 1);
  EXPECT_EQ(comm.value(0, 0), 12345);

  // An answer from an address no unit has: nothing changes, nothing is sent.
  rec.clear();
  comm.OnMessageRead(answer_from(7, {0x04, 0x13, 0x01, 0x00, 0x00, 0x00}), comm.serial_units(7));
  EXPECT_TRUE(rec.routed().empty());
  EXPECT_EQ(comm.value(0, 0), 12345);

  // The other meter's answer sends its own value only.
  comm.OnMessageRead(answer_from(6, {0x04, 0x13, 0x02, 0x00, 0x00, 0x00}), comm.serial_units(6));
  routed = rec.routed();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].t.dest[2], 12);

  // A single character (A-field 0) sends nothing.
  rec.clear();
  _mbus_frame ack;
  const uint8_t e5 = 0xE5;
  CMBus_Frames::from_message(ack, &e5, 1);
  comm.OnMessageRead(ack, MbusUnits().set());
  EXPECT_TRUE(rec.routed().empty());
}

// A value whose bytes the meter did not send is not published, neither at a
// fixed offset past the user data nor behind a code that ends it; the gate
// logs it once per data point and outage, and an answer that holds it again
// publishes it and ends the outage.
TEST(MbusRecords, AValueTheMeterDidNotSendIsNotPublished) {
  CConfig config;
  _mbus_config& cfg = meter_at_5(config);
  struct Case {
    const char* what;
    Def def;
    uint8_t sub;  // the data point's address 4/1/sub
    bool in_short_answer;
  };
  const Case cases[] = {
      {"fixed at 0", {0, 4, 0, 0, 0, {}}, 10, true},
      {"fixed at 4", {4, 4, 0, 0, 0, {}}, 11, true},
      {"fixed at 8, past the 8 bytes", {8, 4, 0, 0, 0, {}}, 12, false},
      {"fixed at 12, past the 8 bytes", {12, 4, 0, 0, 0, {}}, 13, false},
      {"fixed at 6, half past them", {6, 4, 0, 0, 0, {}}, 14, false},
      {"a code that ends the user data", {0, 2, 0, 1, 0, {0xAA, 0xBB}}, 15, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    set_def(cfg, 0, static_cast<int>(i), cases[i].def);
    map_unit(cfg, 0, static_cast<int>(i), 9, cases[i].sub);  // EIS 9: four bytes
  }
  const Bytes short_data = {1, 0, 0, 0, 2, 0, 0, 0};
  const Bytes short_with_code = {1, 0, 0, 0, 2, 0, 0xAA, 0xBB};
  Bytes long_data = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xAA, 0xBB, 7, 0};
  Recorder rec;
  CMBus_Comm comm(config, rec.outlets());
  const auto published = [&] {
    std::vector<int> subs;
    for (const auto& r : rec.routed()) subs.push_back(r.t.dest[2]);
    rec.clear();
    return subs;
  };
  const std::vector<int> in_short = {10, 11};
  std::vector<int> all;
  for (const Case& c : cases) all.push_back(c.sub);
  LogCapture log;
  const char* kLine = "not sent by the device";

  comm.OnMessageRead(answer_from(5, short_with_code), comm.serial_units(5));
  EXPECT_EQ(published(), in_short);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string named = "value " + std::to_string(i) + " (meter value) " + kLine;
    EXPECT_EQ(LogCapture::count(named), cases[i].in_short_answer ? 0 : 1) << cases[i].what;
  }
  comm.OnMessageRead(answer_from(5, short_with_code), comm.serial_units(5));
  EXPECT_EQ(published(), in_short);
  comm.OnMessageRead(answer_from(5, short_data), comm.serial_units(5));
  EXPECT_EQ(published(), in_short);
  EXPECT_EQ(LogCapture::count(kLine), 4) << "once per data point and outage";

  comm.OnMessageRead(answer_from(5, long_data), comm.serial_units(5));
  EXPECT_EQ(published(), all);
  EXPECT_EQ(comm.value(0, 3), 4);
  EXPECT_EQ(comm.value(0, 5), 7);
  comm.OnMessageRead(answer_from(5, short_with_code), comm.serial_units(5));
  EXPECT_EQ(published(), in_short);
  EXPECT_EQ(LogCapture::count(kLine), 8) << "a new outage is logged again";
  EXPECT_EQ(comm.value(0, 3), 4) << "the data point keeps its value";
}

// What a meter's records hold is published only when the data point's type
// carries it as it is, and a BCD field only when it holds a number (an F
// first is its minus sign); 48- and 64-bit counters and BCD fields of 8
// bytes are numbers too, a field of 5 bytes is none: each refused value
// publishes nothing and one line per data point and outage.
TEST(MbusRecords, OnlyValuesTheDataPointsCarryArePublished) {
  CConfig config;
  _mbus_config& cfg = meter_at_5(config);
  struct Case {
    const char* what;
    Bytes record;  // code 0x04 or 0x0C (BCD), the VIF, then the field
    uint8_t eis;
    double published;  // kNone: nothing
    const char* line;  // its log line (after "value d (meter value) ")
  };
  // clang-format off
  const Case cases[] = {
      {"70000 on a 2-byte counter", {0x04, 0x10, 0x70, 0x11, 0x01, 0x00}, EIS_COUNTER16, kNone,
       "does not fit EIS type 10 (0 to 65535): 70000"},
      {"1234 on a 2-byte counter",  {0x04, 0x11, 0xD2, 0x04, 0x00, 0x00}, EIS_COUNTER16, 1234, nullptr},
      {"-5 on a 1-byte counter",    {0x04, 0x12, 0xFB, 0xFF, 0xFF, 0xFF}, EIS_COUNTER8, kNone,
       "does not fit EIS type 14 (0 to 255): -5"},
      {"1e6 on a 2-byte float",     {0x05, 0x13, 0x00, 0x24, 0x74, 0x49}, EIS_FLOAT2, kNone,
       "does not fit EIS type 5 (-671088.64 to 670433.28): 1000000"},
      {"BCD 12345",                 {0x0C, 0x14, 0x45, 0x23, 0x01, 0x00}, EIS_COUNTER32, 12345, nullptr},
      {"BCD -5",                    {0x0C, 0x15, 0x05, 0x00, 0x00, 0xF0}, EIS_COUNTER32, -5, nullptr},
      {"BCD with no value",         {0x0C, 0x16, 0xEE, 0xEE, 0xEE, 0xEE}, EIS_COUNTER32, kNone,
       "is no number: nan"},
      {"BCD with an A inside",      {0x0C, 0x17, 0x45, 0x2A, 0x01, 0x00}, EIS_COUNTER32, kNone,
       "is no number: nan"},
      {"48 bits on a text",         {0x06, 0x18, 0x00, 0xE8, 0x76, 0x48, 0x17, 0x00}, EIS_TEXT,
       1e11, nullptr},
      {"48 bits on a 4-byte counter", {0x06, 0x19, 0x00, 0xE8, 0x76, 0x48, 0x17, 0x00},
       EIS_COUNTER32, kNone, "does not fit EIS type 11 (-2147483648 to 2147483647): 100000000000"},
      {"64 bits on a 4-byte float", {0x07, 0x1A, 0, 0, 0, 0, 0, 0x01, 0, 0}, EIS_FLOAT4,
       1099511627776.0, nullptr},
      {"BCD of 8 bytes",            {0x0E, 0x1B, 0x21, 0x43, 0x65, 0x87, 0x09, 0, 0, 0},
       EIS_COUNTER32, 987654321, nullptr},
      {"5 bytes hold no number",    {0x0D, 0x1C, 1, 2, 3, 4, 5}, EIS_FLOAT4, kNone,
       "is no number: nan"},
  };
  // clang-format on

  Bytes user_data;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const bool bcd = c.record[0] == 0x0C || c.record[0] == 0x0E;
    const bool real = c.record[0] == 0x05;
    add_record(cfg, i, c.record, 2, {0, 0, real ? 1 : 0, 1, bcd ? 1 : 0, {}}, c.eis, user_data);
  }
  LogCapture log;
  auto published = answered_twice(config, user_data);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (std::isnan(c.published)) {
      expect_refused_once(published, i, c.line);
      continue;
    }
    std::vector<double> got;
    for (auto t : published[static_cast<int>(i)]) got.push_back(DecodeEisValue(t.eis, t.data));
    EXPECT_EQ(got, std::vector<double>(2, c.published));
  }
  EXPECT_EQ(LogCapture::count("CQuarzel_MBUSD - value "), 7);
}

// A date record (DIF 2, VIF 6C: a date of 2 bytes; DIF 4, VIF 6D: a date
// and time of 4 bytes) is published as that date on a date point and as its
// text on a text point; a date on a number point, a number on a date point,
// a date the meter marks invalid (on a text point too) and one of no
// calendar (month 13, 31 February) publish nothing, with one line per data
// point and outage.
TEST(MbusRecords, DateRecordsArePublishedAsDatesOnDatePoints) {
  CConfig config;
  _mbus_config& cfg = meter_at_5(config);
  struct Case {
    const char* what;
    Bytes record;  // the code (DIF, its extensions, VIF), then the field
    size_t code_len;
    int swap;
    uint8_t eis;
    Bytes published;   // the data point's bytes; empty: nothing
    const char* line;  // its log line (after "value d (meter value) ")
  };
  // 17.12.26: day 17, month 12, year 26 (3 in bits 12-15, 2 in bits 5-7).
  // 24.6.25 12:30: minute 30, hour 12, then day 24, month 6, year 25.
  // clang-format off
  const Case cases[] = {
      {"a date",                    {0x02, 0x6C, 0x51, 0x3C}, 2, 1, EIS_DATE, {17, 12, 26}, nullptr},
      {"a date, most significant first", {0x02, 0x6C, 0x3C, 0x51}, 2, 0, EIS_DATE, {17, 12, 26},
       nullptr},
      {"a date of storage 1 (DIF extension)", {0x82, 0x40, 0x6C, 0x51, 0x3C}, 3, 1, EIS_DATE,
       {17, 12, 26}, nullptr},
      {"a date and time",           {0x04, 0x6D, 0x1E, 0x0C, 0x38, 0x36}, 2, 1, EIS_DATE,
       {24, 6, 25}, nullptr},
      {"a date on a text point",    {0x02, 0x6C, 0x51, 0x3C}, 2, 1, EIS_TEXT,
       {'1', '7', '.', '1', '2', '.', '2', '6'}, nullptr},
      {"a date and time marked invalid", {0x04, 0x6D, 0x9E, 0x0C, 0x38, 0x36}, 2, 1, EIS_DATE, {},
       "is no date: 0.0.00"},
      {"month 13",                  {0x02, 0x6C, 0x51, 0x3D}, 2, 1, EIS_DATE, {},
       "is no date: 17.13.26"},
      {"31 February",               {0x02, 0x6C, 0x5F, 0x32}, 2, 1, EIS_DATE, {},
       "is no date: 31.2.26"},
      {"a date marked invalid on a text point", {0x04, 0x6D, 0x9E, 0x0C, 0x38, 0x36}, 2, 1,
       EIS_TEXT, {}, "is no date: 0.0.00"},
      {"a date on a 2-byte float",  {0x02, 0x6C, 0x51, 0x3C}, 2, 1, EIS_FLOAT2, {},
       "is no number: 17.12.26"},
      {"a date on a 4-byte counter", {0x04, 0x6D, 0x1E, 0x0C, 0x38, 0x36}, 2, 1, EIS_COUNTER32, {},
       "is no number: 24.6.25"},
      {"a number on a date point",  {0x04, 0x13, 0x39, 0x30, 0x00, 0x00}, 2, 1, EIS_DATE, {},
       "is no date: 12345"},
  };
  // clang-format on

  Bytes user_data;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    add_record(cfg, i, c.record, c.code_len, {0, 0, 0, c.swap, 0, {}}, c.eis, user_data);
  }
  LogCapture log;
  auto published = answered_twice(config, user_data);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (c.published.empty()) {
      expect_refused_once(published, i, c.line);
      continue;
    }
    Bytes want = c.published;
    want.resize(sizeof(_eib_telegram::data), 0);
    std::vector<Bytes> got;
    for (const auto& t : published[static_cast<int>(i)])
      got.emplace_back(t.data, t.data + sizeof(t.data));
    EXPECT_EQ(got, std::vector<Bytes>(2, want));
  }
  EXPECT_EQ(LogCapture::count("CQuarzel_MBUSD - value "), 7);
}
