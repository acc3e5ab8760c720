// The gate of the device readings: what counts as a number, and every
// device link whose device sends numbers as text or as floats in its frames,
// each with its scripted device sending a number, a NaN, garbage and a
// number again. Only the two numbers are published, and one line tells of
// the outage between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/devices/mbus_test_util.h"
#include "daemon/devices/modbus_test_util.h"
#include "daemon/devices/serial_part_test_util.h"
#include "device_reading.h"
#include "devices/elsnerd.h"
#include "devices/herz.h"
#include "devices/mbus_comm.h"
#include "devices/modbusd.h"
#include "clock.h"
#include "eis_codec.h"
#include "number_text.h"

using bustest::LogCapture;
using bustest::wait_until;
using mbustest::Bytes;
using mbustest::long_frame;

TEST(ParseReading, TakesOnlyAWholeFiniteNumber) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"65.5", true, 65.5}, {" -3 ", true, -3},  {"+1e3", true, 1000},   {"0", true, 0},
      {"", false, 0},       {"  ", false, 0},    {"nan", false, 0},      {"-nan", false, 0},
      {"inf", false, 0},    {"1e999", false, 0}, {"abc", false, 0},      {"65.5abc", false, 0},
      {"12 13", false, 0},  {"12,5", false, 0},  {"--1", false, 0},      {"0x", false, 0},
      {"0x20", false, 0},   {"0X1A", false, 0},  {"0x1p3", false, 0},    {"-0x20", false, 0},
      {".5", true, 0.5},    {"5.", true, 5},     {"2E-1", true, 0.2},    {".", false, 0},
      {"1e", false, 0},     {"1.2.3", false, 0}, {"infinity", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(ParseReading(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ReadingGate, OneLinePerDataPointAndOutage) {
  LogCapture log;
  CReadingGate gate("CTest");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const _eib_unit a = test_support::Unit("a", 1, 0, 1, EIS_FLOAT4);
  const _eib_unit b = test_support::Unit("b", 1, 0, 2, EIS_COUNTER16);
  double v = 0;
  EXPECT_FALSE(gate.pass(1, a, nan));
  EXPECT_FALSE(gate.pass_text(1, a, "x\x01y", &v));  // the same outage
  EXPECT_FALSE(gate.pass(2, b, INFINITY));           // another point
  EXPECT_FALSE(gate.pass(2, b, 70000));              // its outage goes on
  EXPECT_TRUE(gate.pass_text(1, a, "4", &v));        // the outage ends
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(gate.pass_text(1, a, "x\x01y", &v));  // a new one
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(gate.pass(2, b, 65535));
  EXPECT_FALSE(gate.pass_text(2, b, " -5 ", &v));  // a new one: out of range
  EXPECT_EQ(log.count("CTest - value 1 (a) is no number: nan\n"), 1);
  EXPECT_EQ(log.count("CTest - value 2 (b) is no number: inf\n"), 1);
  EXPECT_EQ(log.count("CTest - value 1 (a) is no number: x?y\n"), 1);
  EXPECT_EQ(log.count("CTest - value 2 (b) does not fit EIS type 10 (0 to 65535): -5\n"), 1);
  EXPECT_EQ(log.count("CTest - value "), 4);
}

// A reading its data point's type cannot carry as it is (the encoder would
// clamp or cut it) is refused with one line naming the value and the type;
// one within the type's range passes unchanged.
TEST(ReadingGate, PassesOnlyWhatTheDataPointsTypeCarries) {
  const struct {
    uint8_t eis;
    double value;
    const char* line;  // nullptr: it passes
  } cases[] = {
      {EIS_COUNTER16, 70000, "does not fit EIS type 10 (0 to 65535): 70000\n"},
      {EIS_COUNTER16, -5, "does not fit EIS type 10 (0 to 65535): -5\n"},
      {EIS_COUNTER16, 1234, nullptr},
      {EIS_COUNTER16, 65535.9, nullptr},  // the counter drops the fraction
      {EIS_COUNTER8, -5, "does not fit EIS type 14 (0 to 255): -5\n"},
      {EIS_COUNTER8, 300, "does not fit EIS type 14 (0 to 255): 300\n"},
      {EIS_CHAR, 300, "does not fit EIS type 13 (0 to 255): 300\n"},
      {EIS_PERCENT, 150, "does not fit EIS type 6 (0 to 100): 150\n"},
      {EIS_PERCENT, 99.5, nullptr},
      {EIS_FLOAT2, 1e6, "does not fit EIS type 5 (-671088.64 to 670433.28): 1000000\n"},
      {EIS_FLOAT2, -21.37, nullptr},
      {EIS_COUNTER32, 3e9, "does not fit EIS type 11 (-2147483648 to 2147483647): 3000000000\n"},
      {EIS_COUNTER32, -3e9, "does not fit EIS type 11 (-2147483648 to 2147483647): -3000000000\n"},
      {EIS_COUNTER32, -2147483648.0, nullptr},
      {EIS_FLOAT4, 1e39, "does not fit EIS type 9"},
      {EIS_FLOAT4, 123456.789, nullptr},
      {EIS_TEXT, 1e13, "does not fit EIS type 15"},
      {EIS_TEXT, 123456789.25, nullptr},
      {EIS_SWITCH, 12345, nullptr},              // on
      {EIS_DATE, 17.12, "is no date: 17.12\n"},  // no number spells a date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "EIS " << int(c.eis) << ": " << c.value);
    LogCapture log;
    CReadingGate gate("CTest");
    const _eib_unit point = test_support::Unit("p", 1, 0, 1, c.eis);
    EXPECT_EQ(gate.pass(7, point, c.value), c.line == nullptr);
    EXPECT_EQ(gate.pass(7, point, c.value), c.line == nullptr);
    if (c.line != nullptr) {
      EXPECT_EQ(log.count(std::string("CTest - value 7 (p) ") + c.line), 1);
      EXPECT_EQ(log.count("CTest - value "), 1) << "once per outage";
    } else {
      EXPECT_EQ(log.count("CTest - value "), 0);
    }
  }
}

// The gate makes the value telegram of what the device gave only as the
// data point's type carries it: a number as a number, a text as a text, a
// date as a date; anything else makes none, with one line. What passed is
// what a repeat sends again; a refused reading leaves nothing to repeat.
TEST(ReadingGate, TelegramsCarryWhatTheDeviceGaveAsThePointsType) {
  const uint8_t src[3] = {1, 1, 10};
  const struct {
    uint8_t eis;
    DeviceValue value;
    std::vector<uint8_t> bytes;  // empty: refused
    const char* line;
  } cases[] = {
      {EIS_FLOAT4, DeviceValue::Number(1.5), {0x3F, 0xC0, 0, 0}, nullptr},
      {EIS_FLOAT4, DeviceValue::Text(" 65.5 "), {0x42, 0x83, 0, 0}, nullptr},
      {EIS_FLOAT4, DeviceValue::Text("Betrieb"), {}, "is no number: Betrieb"},
      {EIS_FLOAT4, DeviceValue::Date(17, 12, 26), {}, "is no number: 17.12.26"},
      {EIS_TEXT, DeviceValue::Text("Heizen"), {'H', 'e', 'i', 'z', 'e', 'n', 0}, nullptr},
      {EIS_TEXT,
       DeviceValue::Text("Ausbrand und Abschaltung"),
       {'A', 'u', 's', 'b', 'r', 'a', 'n', 'd', ' ', 'u', 'n', 'd', ' ', 'A'},
       nullptr},
      {EIS_TEXT, DeviceValue::Number(21.5), {'2', '1', '.', '5', 0}, nullptr},
      {EIS_TEXT, DeviceValue::Date(1, 2, 3), {'1', '.', '2', '.', '0', '3', 0}, nullptr},
      {EIS_DATE, DeviceValue::Date(17, 12, 26), {17, 12, 26}, nullptr},
      {EIS_DATE, DeviceValue::Text("17.12.2026"), {17, 12, 26}, nullptr},
      {EIS_DATE, DeviceValue::Text("32.12.26"), {}, "is no date: 32.12.26"},
      {EIS_DATE, DeviceValue::Number(17.1226), {}, "is no date: 17.1226"},
      {EIS_DATE, DeviceValue::Date(0, 1, 1), {}, "is no date: 0.1.01"},
      // A date or time is one of the calendar and the clock.
      {EIS_DATE, DeviceValue::Text("31.02.2026"), {}, "is no date: 31.02.2026"},
      {EIS_DATE, DeviceValue::Text("29.02.2028"), {29, 2, 28}, nullptr},
      {EIS_DATE, DeviceValue::Text("1.1.1999"), {}, "is no date: 1.1.1999"},
      {EIS_DATE, DeviceValue::Date(29, 2, 27), {}, "is no date: 29.2.27"},
      {EIS_TEXT, DeviceValue::Date(0, 0, 0), {}, "is no date: 0.0.00"},
      {EIS_TEXT, DeviceValue::Date(31, 4, 26), {}, "is no date: 31.4.26"},
      {EIS_TIME, DeviceValue::Number(0x0C1E05), {0x0C, 0x1E, 0x05}, nullptr},
      {EIS_TIME, DeviceValue::Text("65535"), {}, "is no time: 65535"},
      {EIS_TIME, DeviceValue::Text("16777215"), {}, "is no time: 16777215"},
      {EIS_TIME, DeviceValue::Number(-1), {}, "is no time: -1"},
      {EIS_COUNTER16,
       DeviceValue::Text("70000"),
       {},
       "does not fit EIS type 10 (0 to 65535): 70000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "EIS " << int(c.eis) << " line " << (c.line ? c.line : ""));
    LogCapture log;
    CReadingGate gate("CTest");
    const _eib_unit point = test_support::Unit("p", 1, 0, 1, c.eis);
    CGatedTelegram t;
    CGatedTelegram again;
    const bool passed = gate.telegram(7, point, c.value, CMD_WRITE, src, &t);
    EXPECT_EQ(passed, !c.bytes.empty());
    EXPECT_EQ(gate.repeat(7, &again), passed);
    if (passed) {
      EXPECT_EQ(t.telegram().eis, c.eis);
      EXPECT_EQ(t.telegram().len, GetEisLength(c.eis));
      EXPECT_EQ(std::vector<uint8_t>(t.telegram().data, t.telegram().data + c.bytes.size()),
                c.bytes);
      EXPECT_EQ(0, memcmp(&t.telegram(), &again.telegram(), sizeof(_eib_telegram)));
      EXPECT_EQ(log.count("CTest - value "), 0);
    } else {
      EXPECT_EQ(t.telegram().dest[0], 0) << "nothing made";
      EXPECT_EQ(log.count(std::string("CTest - value 7 (p) ") + c.line + "\n"), 1);
    }
  }
}

namespace {

// What every device sends in turn: a number, a NaN, garbage, a number.
const char* const kReadings[] = {"65.5", "nan", "abc", "66.5"};

// A device link with its scripted device: sends the readings in their
// order to the watched data point of EIS type eis and returns the values
// published for it.
using LinkRun =
    std::function<std::vector<double>(uint8_t eis, const std::vector<std::string>& readings)>;

// The watched data point at 1/0/2.
_eib_unit watched(uint8_t eis) { return devtest::data_point(eis, 0, 2); }

std::vector<double> values_of(uint8_t eis, std::vector<_eib_telegram> telegrams) {
  std::vector<double> out;
  for (_eib_telegram& t : telegrams) out.push_back(DecodeEisValue(eis, t.data));
  return out;
}

// A serial part on a pseudo-terminal pair: each reading goes out as the
// line or frame line_of makes of it, after opening (what the device sends
// first: the end of the line it was in when the port opened).
template <class PartT>
std::vector<double> run_serial(const std::function<void(CConfig&, const std::string&)>& enable,
                               const std::function<std::string(const std::string&)>& line_of,
                               uint8_t eis, const std::vector<std::string>& readings,
                               const std::string& opening = "") {
  CConfig config;
  test_support::RouterRecorder recorder;
  bustest::PtyPair pty;
  EXPECT_TRUE(pty.ok());
  enable(config, pty.slave_path);
  PartPtr<PartT> part = MakePart<PartT>(config, recorder.outlets());
  EXPECT_EQ(part->start(), 1);
  if (!opening.empty()) {
    EXPECT_TRUE(pty.write(std::vector<uint8_t>(opening.begin(), opening.end())));
  }
  size_t numbers = 0;
  for (const std::string& r : readings) {
    const std::string line = line_of(r);
    EXPECT_TRUE(pty.write(std::vector<uint8_t>(line.begin(), line.end())));
    double v = 0;
    if (ParseReading(r, &v) && EisCarries(eis, v)) ++numbers;
  }
  EXPECT_TRUE(wait_until([&] { return recorder.to(1, 0, 2).size() >= numbers; }));
  part.reset();
  return values_of(eis, recorder.to(1, 0, 2));
}

template <int N>
void enable_serial(_serial_device_config<N>& c, int protokoll, const std::string& path, int slot,
                   uint8_t eis) {
  c.m_fuse_it = 1;
  c.m_protokoll = protokoll;
  CopyText(c.m_comm_port, sizeof(c.m_comm_port), path.c_str());
  c.m_baudrate = 6;
  c.m_databit = 1;
  c.Unit[slot] = watched(eis);
}

// The boiler part with the protocol, its value in the third place of
// the line (Herz) or as parameter REO2 (Froeling).
LinkRun boiler(int protocol, std::function<std::string(const std::string&)> line_of) {
  return [protocol, line_of](uint8_t eis, const std::vector<std::string>& readings) {
    return run_serial<CQuarzel_HERZ>(
        [protocol, eis](CConfig& c, const std::string& path) {
          enable_serial(c.m_herz_config, protocol, path, 2, eis);
        },
        line_of, eis, readings, "\n");
  };
}

// The weather station's frame with the reading as its outside temperature
// (five characters, right-aligned).
std::string elsner_frame(const std::string& reading) {
  std::string temp = reading;
  temp.insert(0, 5 - std::min<size_t>(5, temp.size()), ' ');
  std::string f = "W" + temp + "050012N99903.4N3150524123045J";
  int sum = 0;
  for (unsigned char c : f) sum += c;
  char digits[16];
  snprintf(digits, sizeof(digits), "%04d", sum);
  return f + digits + "\x03";
}

// The bits of a device's 4-byte float for the reading: its number, a NaN
// for "nan" and infinity for garbage (no device measures it).
uint32_t float_bits_of(const std::string& reading) {
  double v = 0;
  float f = std::numeric_limits<float>::infinity();
  if (reading == "nan") {
    f = std::numeric_limits<float>::quiet_NaN();
  } else if (ParseReading(reading, &v)) {
    f = static_cast<float>(v);
  }
  uint32_t bits = 0;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// A meter's 4-byte float record after the code bytes 04 13.
Bytes mbus_record(const std::string& reading) {
  const uint32_t bits = float_bits_of(reading);  // little-endian, as the meter sends it
  return {0x04,
          0x13,
          static_cast<uint8_t>(bits),
          static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 24)};
}

// The M-Bus master with one meter (address 5) whose float record goes to
// the watched data point, through a meter on a serial line or a gateway.
std::vector<double> run_mbus(bool gateway, uint8_t eis, const std::vector<std::string>& readings) {
  CConfig config;
  _mbus_config& cfg = config.m_mbus_config;
  cfg.Id[0] = 5;
  cfg.Mbus_ID_Len[0][0] = 4;
  cfg.Mbus_ID_Swap[0][0] = 1;
  cfg.Mbus_ID_DataTyp[0][0] = 1;
  cfg.Mbus_ID_Code[0][0][6] = 0x04;
  cfg.Mbus_ID_Code[0][0][7] = 0x13;
  cfg.Mbus_Eib_Unit[0][0] = watched(eis);
  mbustest::Recorder rec;
  std::mutex lock;
  std::string reading;
  const mbustest::Script script = [&](const Bytes& req) {
    if (req[0] == 0x68) return Bytes({0xE5});  // the gateway's select
    std::lock_guard<std::mutex> guard(lock);
    return long_frame(0x08, 0x05, 0x72, mbus_record(reading));
  };
  std::unique_ptr<mbustest::ScriptedMeter> meter;
  std::unique_ptr<mbustest::ScriptedGateway> gw;
  if (gateway) {
    gw = std::make_unique<mbustest::ScriptedGateway>(script);
    CopyText(cfg.IPAddress[0], MBUS_IP_SIZE, ("127.0.0.1:" + std::to_string(gw->port())).c_str());
  } else {
    meter = std::make_unique<mbustest::ScriptedMeter>(script);
    CopyText(cfg.m_comm_port, MBUS_PORT_SIZE, meter->path().c_str());
  }
  CMBus_Comm comm(config, rec.outlets());
  comm.set_timing(mbustest::fast_timing());
  for (const std::string& r : readings) {
    {
      std::lock_guard<std::mutex> guard(lock);
      reading = r;
    }
    EXPECT_EQ(gateway ? comm.tcp_request_data(0, 0x7B) : comm.request_data(5, 0x7B),
              DeviceHeard::Answered);
  }
  // A gateway's read-out asks three times: each answer is published.
  std::vector<double> out;
  for (auto routed : rec.routed()) {
    const double v = DecodeEisValue(eis, routed.t.data);
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  return out;
}

// The Modbus master on an RTU line with a slave whose register goes to the
// watched data point, read once a second on the clock seam: for a 4-byte
// float a float register pair (the low half at the address) that goes to
// the data point as a 2-byte float, else one register with the reading.
std::vector<double> run_modbus(uint8_t eis, const std::vector<std::string>& readings) {
  const bool floats = eis == EIS_FLOAT4;
  if (floats) eis = EIS_ACCESS;
  CManualClock clock(1700000000000);
  SetClock(&clock);
  bustest::PtyPair pty;
  EXPECT_TRUE(pty.ok());
  modbustest::ModbusSlave slave(pty.master.fd, 5);
  CConfig config;
  _modbus_config& c = config.m_modbus_config;
  c.m_use_it = 1;
  c.m_baudrate = 6;
  c.m_databit = 8;
  CopyText(c.m_comm_port, sizeof(c.m_comm_port), pty.slave_path.c_str());
  c.Unit[0].modbus_addr = 5;
  c.Unit[0].function_code = MODBUS_FC_READ_HOLDING_REGISTERS;
  c.Unit[0].eib_name = watched(eis);
  test_support::RouterRecorder recorder;
  PartPtr<CQuarzel_MODBUSD> part = MakePart<CQuarzel_MODBUSD>(config, recorder.outlets());
  EXPECT_EQ(part->start(), 1);
  for (const std::string& r : readings) {
    const uint32_t bits = floats ? float_bits_of(r) : static_cast<uint32_t>(text_to_int32(r));
    slave.set_reg(0, static_cast<uint16_t>(bits & 0xFFFF));
    slave.set_reg(1, static_cast<uint16_t>(bits >> 16));
    // Two reads: the second has begun after the registers were set.
    const int before = slave.requests();
    clock.advance_ms(1000);
    EXPECT_TRUE(wait_until([&] { return slave.requests() > before; }));
    clock.advance_ms(1000);
    EXPECT_TRUE(wait_until([&] { return slave.requests() > before + 1; }));
  }
  part.reset();
  SetClock(nullptr);
  // The 2-byte float holds a tenth at least.
  std::vector<double> out;
  for (_eib_telegram t : recorder.to(1, 0, 2)) {
    const double v = std::round(DecodeEisValue(eis, t.data) * 10) / 10;
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  return out;
}

// Every device link whose device sends numbers as text or in its frames,
// with the head of its gate's lines.
struct Link {
  const char* link;
  const char* gate;
  LinkRun run;
  bool text;  // the device writes its numbers as texts
};

std::vector<Link> links() {
  return {
      {"Herz boiler", "CQuarzel_HERZ",
       boiler(CQuarzel_HERZ::kProtocolHerz,
              [](const std::string& r) { return "16.12.26 10:15 " + r + "\r\n"; }),
       true},
      {"Froeling boiler", "CQuarzel_HERZ",
       boiler(CQuarzel_HERZ::kProtocolFroeling,
              [](const std::string& r) { return "REO2;" + r + "\r\n"; }),
       true},
      {"weather station", "CQuarzel_ELSNERD",
       [](uint8_t eis, const std::vector<std::string>& readings) {
         return run_serial<CQuarzel_ELSNERD>(
             [eis](CConfig& c, const std::string& path) {
               enable_serial(c.m_serial_config, 0, path, 0, eis);
             },
             elsner_frame, eis, readings);
       },
       true},
      {"M-Bus meter on the serial line", "CQuarzel_MBUSD",
       [](uint8_t eis, const std::vector<std::string>& readings) {
         return run_mbus(false, eis, readings);
       },
       false},
      {"M-Bus meter behind a gateway", "CQuarzel_MBUSD",
       [](uint8_t eis, const std::vector<std::string>& readings) {
         return run_mbus(true, eis, readings);
       },
       false},
      {"Modbus slave", "CQuarzel_MODBUSD", run_modbus, false},
  };
}

}  // namespace

TEST(DeviceReadings, EveryLinkPublishesOnlyNumbers) {
  for (const Link& l : links()) {
    SCOPED_TRACE(l.link);
    LogCapture log;
    const std::vector<double> published =
        l.run(EIS_FLOAT4, std::vector<std::string>(std::begin(kReadings), std::end(kReadings)));
    EXPECT_EQ(published, (std::vector<double>{65.5, 66.5}));
    EXPECT_EQ(log.count(std::string(l.gate) + " - value "), 1) << "one line for the outage";
    EXPECT_EQ(log.count(" is no number: nan\n"), 1);
  }
}

// A number written in hexadecimal ("0x20" where a decimal is due) is no
// reading: nothing is published (not 32), one line names it, and the next
// decimal reading is published as it is.
TEST(DeviceReadings, EveryLinkWithTextsTakesOnlyDecimalNumbers) {
  for (const Link& l : links()) {
    if (!l.text) continue;
    SCOPED_TRACE(l.link);
    LogCapture log;
    const std::vector<double> published = l.run(EIS_FLOAT4, {"12", "0x20", "13"});
    EXPECT_EQ(published, (std::vector<double>{12, 13}));
    EXPECT_EQ(log.count(std::string(l.gate) + " - value "), 1);
    EXPECT_EQ(log.count(" is no number: 0x20\n"), 1);
  }
}

// A 1-byte counter that a device sends 300 for: nothing is published (not
// 255), one line names the value and the type, and the next reading that
// fits is published as it is.
TEST(DeviceReadings, EveryLinkPublishesOnlyWhatTheDataPointsTypeCarries) {
  for (const Link& l : links()) {
    SCOPED_TRACE(l.link);
    LogCapture log;
    const std::vector<double> published = l.run(EIS_COUNTER8, {"12", "300", "13"});
    EXPECT_EQ(published, (std::vector<double>{12, 13}));
    EXPECT_EQ(log.count(std::string(l.gate) + " - value "), 1);
    EXPECT_EQ(log.count(" does not fit EIS type 14 (0 to 255): 300\n"), 1);
  }
}

// A time point takes only a time of the clock: 65535 (00:255:255) is no
// time and publishes nothing, with one line; 00:14:05 and 00:14:06 are
// published as they are.
TEST(DeviceReadings, EveryLinkPublishesOnlyATimeOfTheClockOnATimePoint) {
  const double first = 0x000E05;
  for (const Link& l : links()) {
    SCOPED_TRACE(l.link);
    LogCapture log;
    const std::vector<double> published = l.run(EIS_TIME, {"3589", "65535", "3590"});
    EXPECT_EQ(published, (std::vector<double>{first, first + 1}));
    EXPECT_EQ(log.count(std::string(l.gate) + " - value "), 1);
    EXPECT_EQ(log.count(" is no time: 65535\n"), 1);
  }
}
