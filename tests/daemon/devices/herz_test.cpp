// The boiler part with a scripted Herz or Froeling boiler on a
// pseudo-terminal pair.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "daemon/devices/serial_part_test_util.h"
#include "devices/herz.h"
#include "eis_codec.h"

using devtest::data_point;
using devtest::LogCapture;
using devtest::wait_until;

class HerzPart : public devtest::SerialPartFixture<CQuarzel_HERZ> {
 protected:
  void SetUp() override {
    SerialPartFixture::SetUp();
    enable(config.m_herz_config, CQuarzel_HERZ::kProtocolHerz);
  }
  _eib_unit* slots() { return config.m_herz_config.Unit; }
  // Starts the part, and the boiler ends the line it was in (the part drops
  // that one: its start was not read).
  int start() {
    const int started = SerialPartFixture::start();
    if (started == 1) send("\n");
    return started;
  }
  std::vector<float> published(uint8_t sub) {
    std::vector<float> values;
    for (const _eib_telegram& t : recorder.to(1, 0, sub)) values.push_back(ReadFloat32BE(t.data));
    return values;
  }
};

// The end of a line whose start the part did not read is dropped, not read
// into the first columns: the line the boiler is in when the part starts,
// and the rest of a line after the boiler paused in it for longer than the
// part waits for a byte.
TEST_F(HerzPart, TheEndOfALineWhoseStartWasNotReadIsDropped) {
  for (uint8_t n = 0; n < 3; ++n) slots()[n] = data_point(9, 0, n);
  ASSERT_EQ(SerialPartFixture::start(), 1);
  part->line().set_attempts_per_byte(1);  // a silent read gives up in 440 ms
  send("21.0 31.0\r\n");                  // the end of the line the boiler was sending
  send("1 2 3\r\n");
  ASSERT_TRUE(wait_until([&] { return published(2).size() == 1; }));
  EXPECT_EQ(published(0), std::vector<float>{1});
  EXPECT_EQ(published(1), std::vector<float>{2});

  send("11 21 ");
  // The boiler pauses in the line, longer than the part waits for a byte.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  send("31\r\n4 5 6\r\n");
  ASSERT_TRUE(wait_until([&] { return published(2).size() == 2; }));
  const std::vector<float> first = published(0);
  ASSERT_EQ(first.size(), 2u) << "column 0 got " << first.back();
  EXPECT_EQ(first[1], 4);
  EXPECT_EQ(published(2).back(), 6);
}

TEST_F(HerzPart, ConversionStopsAtAHeadingWord) {
  slots()[0] = data_point(9, 0, 0);
  slots()[2] = data_point(9, 0, 2);
  ASSERT_EQ(start(), 1);
  send("Datum Uhrzeit Status KesselSoll\r\n");  // nothing
  send("3 4 Uhrzeit 5\n");                      // slot 0 only
  send("7 8 9\n");
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 3; }));
  ASSERT_TRUE(quiet(200));
  EXPECT_EQ(recorder.size(), 3u);
  const std::vector<_eib_telegram> first = recorder.to(1, 0, 0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_FLOAT_EQ(ReadFloat32BE(first[0].data), 3.0f);
  EXPECT_FLOAT_EQ(ReadFloat32BE(first[1].data), 7.0f);
  EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 2).at(0).data), 9.0f);
}

// Every column goes out as the boiler wrote it, as the data point's type
// carries it: date and time as texts on text points, the date as that date
// on a date point; on a number point they are no number and publish
// nothing (one line each).
TEST_F(HerzPart, ValueLineFillsTheSlotsInOrderAndIsAlwaysSent) {
  const struct {
    uint8_t date_eis;
    const char* date_text;      // nullptr: no date published
    const uint8_t* date_bytes;  // nullptr: no date published
    const char* time_text;      // nullptr: no time published
  } cases[] = {{EIS_TEXT, "12.12.11", nullptr, "10:15"},
               {EIS_DATE, nullptr, reinterpret_cast<const uint8_t*>("\x0c\x0c\x0b"), nullptr},
               {EIS_FLOAT4, nullptr, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.date_eis));
    recorder.clear();
    LogCapture log;
    slots()[0] = data_point(c.date_eis, 0, 0);
    slots()[1] = data_point(c.date_eis, 0, 1);
    slots()[2] = data_point(14, 0, 2);
    slots()[3] = data_point(9, 0, 3);
    ASSERT_EQ(start(), 1);
    send("12.12.11  10:15 3 65.5\r\n");
    send("12.12.11  10:15 3 65.5\r\n");  // the same line is sent again
    const size_t each = 2 + (c.date_text || c.date_bytes ? 1 : 0) + (c.time_text ? 1 : 0);
    ASSERT_TRUE(recorder.wait_size(2 * each));
    ASSERT_TRUE(quiet(200));
    EXPECT_EQ(recorder.size(), 2 * each);
    for (const devtest::Routed& r : recorder.all()) {
      EXPECT_EQ(r.channel, 15);
      EXPECT_EQ(r.t.cmd, CMD_WRITE);
      EXPECT_EQ(r.t.src[2], devtest::kOwnAddr[2]);
    }
    if (c.date_text != nullptr) {
      EXPECT_STREQ(reinterpret_cast<const char*>(recorder.to(1, 0, 0).at(0).data), c.date_text);
    } else if (c.date_bytes != nullptr) {
      const _eib_telegram date = recorder.to(1, 0, 0).at(0);
      EXPECT_EQ(date.len, GetEisLength(EIS_DATE));
      EXPECT_EQ(0, memcmp(date.data, c.date_bytes, 3));
      EXPECT_EQ(0, memcmp(part->slot(0).Value, c.date_bytes, 3));
    } else {
      EXPECT_TRUE(recorder.to(1, 0, 0).empty());
      EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 0 (dp) is no number: 12.12.11"), 1);
    }
    if (c.time_text != nullptr) {
      EXPECT_STREQ(reinterpret_cast<const char*>(recorder.to(1, 0, 1).at(0).data), c.time_text);
    } else {
      EXPECT_TRUE(recorder.to(1, 0, 1).empty());
      EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 1 (dp) is no "), 1);
    }
    EXPECT_EQ(recorder.to(1, 0, 2).at(0).data[0], 3);
    EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 3).at(0).data), 65.5f);
    EXPECT_EQ(recorder.to(1, 0, 3).size(), 2u);
  }
}

// Noise on the line and words that are no number publish nothing and keep
// the slot's value; the numbers of the same line still go out. The lines
// about them are bounded.
TEST_F(HerzPart, WordsThatAreNoNumberPublishNothing) {
  for (int s = 0; s < 5; ++s) slots()[s] = data_point(9, 0, static_cast<uint8_t>(s));
  ASSERT_EQ(start(), 1);
  LogCapture log;
  send("1 2 3 65.5 70\n");
  ASSERT_TRUE(recorder.wait_size(5));
  recorder.clear();
  send("\x8f\x03\xff ###\n");     // noise: nothing
  send("x1 --- 4 65.5abc 71\n");  // slots 2 and 4 only
  ASSERT_TRUE(recorder.wait_size(2));
  ASSERT_TRUE(quiet(200));
  EXPECT_EQ(recorder.size(), 2u);
  EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 2).at(0).data), 4.0f);
  EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 4).at(0).data), 71.0f);
  EXPECT_TRUE(recorder.to(1, 0, 3).empty());
  EXPECT_FLOAT_EQ(static_cast<float>(part->slot(3).get_value()), 65.5f);
  // One line per slot as its outage begins: slots 0, 1 and 3.
  EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 0 (dp) is no number: ???"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 1 (dp) is no number: ###"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 3 (dp) is no number: 65.5abc"), 1);
  EXPECT_EQ(LogCapture::count("is no number"), 3);
}

class HerzFroelingPart : public HerzPart {
 protected:
  void SetUp() override {
    HerzPart::SetUp();
    config.m_herz_config.m_protokoll = CQuarzel_HERZ::kProtocolFroeling;
    slots()[0] = data_point(9, 0, 0);     // KEST
    slots()[21] = data_point(15, 0, 21);  // KZTT, boiler state as text
    SetClock(&clock);
  }
};

TEST(HerzFroelingNames, NamesPickTheirSlots) {
  const struct {
    const char* name;
    int slot;
  } cases[] = {{"KEST", 0},  {"EINS", 3},  {"PIST", 5},  {"TFR", 12},  {"VL1S", 14},
               {"AZTT", 19}, {"KZTT", 21}, {"ERRO", 26}, {"IAUA", -1}, {"$", -1},
               {"kest", -1}, {"XYZ", -1},  {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(CQuarzel_FROELING::slot_of(c.name), c.slot) << c.name;
}

TEST_F(HerzFroelingPart, ValueIsSentOnChangeOrAfterAMinute) {
  ASSERT_EQ(start(), 1);
  send("KEST;65.0\r\n");  // the CR ends the text, the LF the line
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 0).size() == 1; }));
  const _eib_telegram t = recorder.to(1, 0, 0)[0];
  EXPECT_EQ(recorder.all()[0].channel, 15);
  EXPECT_EQ(t.len, GetEisLength(9));
  EXPECT_FLOAT_EQ(ReadFloat32BE(t.data), 65.0f);

  // Unchanged: the next value sent is that of the line after them.
  send("KEST;65.0\n");
  send("KEST;65\n");
  send("KEST;66.5\n");
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 0).size() == 2; }));
  EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 0)[1].data), 66.5f);

  clock.advance_ms(60000);
  ASSERT_TRUE(send_until("KEST;66.5\n", [&] { return recorder.to(1, 0, 0).size() == 3; }));
  EXPECT_TRUE(quiet(300));
  EXPECT_EQ(recorder.to(1, 0, 0).size(), 3u);
}

// A state text goes out as a text on a text point whenever it changes to
// another text (cut to its 14 characters), and again with the send-all
// flag; on a number point it is no number and publishes nothing.
TEST_F(HerzFroelingPart, StateTextIsSentWhenItChanges) {
  slots()[19] = data_point(9, 0, 19);  // AZTT, a state text on a number point
  LogCapture log;
  ASSERT_EQ(start(), 1);
  // The first line after start goes out with the send-all flag.
  send("KZTT;Heizen\n");
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 21).size() == 1; }));
  EXPECT_STREQ(reinterpret_cast<const char*>(recorder.to(1, 0, 21)[0].data), "Heizen");
  EXPECT_EQ(recorder.to(1, 0, 21)[0].len, 14);

  // Another text is another value: it goes out at once; the same one not.
  send("KZTT;Ausbrand und Abschaltung\n");
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 21).size() == 2; }));
  EXPECT_EQ(0, memcmp(recorder.to(1, 0, 21)[1].data, "Ausbrand und A", 14));
  send("KZTT;Ausbrand und Abschaltung\n");
  send("KZTT;Aus\n");
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 21).size() == 3; }));
  EXPECT_STREQ(reinterpret_cast<const char*>(recorder.to(1, 0, 21)[2].data), "Aus");

  clock.advance_ms(61000);
  ASSERT_TRUE(send_until("KZTT;Aus\n", [&] { return recorder.to(1, 0, 21).size() == 4; }));
  EXPECT_STREQ(reinterpret_cast<const char*>(recorder.to(1, 0, 21)[3].data), "Aus");

  // The state text on a number point: nothing, one line for the outage.
  send("AZTT;Betrieb\n");
  send("AZTT;Heizen\n");
  send("KZTT;Heizen\n");
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 21).size() == 5; }));
  EXPECT_TRUE(recorder.to(1, 0, 19).empty());
  EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 19 (dp) is no number: Betrieb\n"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_HERZ - value 19"), 1);
}

TEST_F(HerzFroelingPart, UnknownAndSlotlessNamesChangeNothing) {
  slots()[17] = data_point(9, 0, 17);  // AT
  ASSERT_EQ(start(), 1);
  send("IAUA;1\nXYZ;5\nKEST\n;7\nAT;\nAT;-3.5\n");
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  EXPECT_TRUE(quiet(300));
  EXPECT_FLOAT_EQ(ReadFloat32BE(recorder.to(1, 0, 17).at(0).data), -3.5f);
  EXPECT_EQ(part->slot(0).get_value(), 0);
}

TEST_F(HerzFroelingPart, OtherProtocolsReadNothing) {
  LogCapture log;
  config.m_daemon_config.LogSerialRead = 1;
  config.m_herz_config.m_protokoll = 2;
  ASSERT_EQ(start(), 1);
  send("KEST;65.0\n");
  EXPECT_TRUE(quiet(400));
  EXPECT_EQ(LogCapture::count("::got "), 0);
  EXPECT_TRUE(part->reports_running());
}

TEST_F(HerzFroelingPart, ReadLogShowsEveryByte) {
  LogCapture log;
  config.m_daemon_config.LogSerialRead = 1;
  ASSERT_EQ(start(), 1);
  send("AT;1\n");
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_FROELING::got 04: \n-0x0A"));
  EXPECT_EQ(LogCapture::count("CQuarzel_FROELING::got 00: A-0x41"), 1);
}
