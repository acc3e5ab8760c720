// The FIAS part: record parsing of check-in and check-out, and the link
// state machine against a scripted front-office system on 127.0.0.1 (the
// test accepts the daemon's connection and plays the other end).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "devices/fias.h"

using bustest::LogCapture;
using bustest::wait_until;
using nettest::Fd;

namespace {

constexpr uint8_t kRoomSub = 100;  // room n's data point is 2/0/(100+n)

void send_record(int fd, const std::string& text) {
  std::string frame = "\x02" + text + "\x03";
  ASSERT_TRUE(nettest::send_bytes(fd, frame.data(), frame.size()));
}

// The next framed record; "" when none came within timeout_ms.
std::string receive_record(int fd, int timeout_ms = nettest::kWaitMs) {
  std::string text;
  char c = 0;
  do {
    if (!nettest::recv_bytes(fd, &c, 1, timeout_ms)) return "";
  } while (c != '\x02');
  for (;;) {
    if (!nettest::recv_bytes(fd, &c, 1, timeout_ms)) return "";
    if (c == '\x03') return text;
    text += c;
  }
}

}  // namespace

TEST(FiasText, RoomNumbersAreComparedAsTexts) {
  struct Case {
    const char* record;
    const char* configured;
    bool same;
  } cases[] = {
      {"101", "101", true},   {"0101", "101", true},  // digits only: leading zeros do not count
      {"101", " 101 ", true}, {"B07", "B07", true},
      {"B07", "A12", false},  // both read as the number 0 once
      {"B07", "B7", false},   {"b07", "B07", false},
      {"12a", "12", false},   {"12", "12a", false},
      {"0", "", false},  // a room without a number is never meant
      {"", "", false},        {"", "0", false},
      {"00", "0", true},      {"99999999999", "2147483647", false},  // no clamping to a range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FiasSameRoom(c.record, c.configured), c.same) << c.record << " / " << c.configured;
  }
}

class Fias : public ::testing::Test {
 protected:
  struct Routed {
    int room;
    double value;
    int channel;
  };

  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    clock.set_local(2025, 3, 7, 14, 5, 9);
    SetClock(&clock);
    _fias_config& f = config.m_fias_config;
    f.m_enable = 1;
    f.m_port = nettest::bound_port(listener.fd);
    CopyText(f.m_str_ip_addr, sizeof(f.m_str_ip_addr), "127.0.0.1");
    for (int room = 0; room < FIAS_ROOM_COUNT; room++) {
      _eib_unit& u = f.EIB_Unit[room];
      u.Addr_Write[0] = 2;
      u.Addr_Write[2] = static_cast<uint8_t>(kRoomSub + room);
      u.Eis_Typ = 1;
    }
    CopyText(f.RoomNr[5], sizeof(f.RoomNr[5]), "101");
    CopyText(f.RoomNr[6], sizeof(f.RoomNr[6]), "102");
    for (int room = 0; room < 5; room++) CopyText(f.RoomNr[room], sizeof(f.RoomNr[room]), "1");
    CopyText(f.RoomNr[0], sizeof(f.RoomNr[0]), "");  // a room without a number
    CopyText(f.RoomNr[7], sizeof(f.RoomNr[7]), "A12");
    CopyText(f.RoomNr[8], sizeof(f.RoomNr[8]), "B07");
    config.m_eibd_config.Addr_Sender[2] = 10;
    part->set_wait_turns(5);
    part->set_read_wait_ms(50);
  }
  void TearDown() override {
    part->stop();
    SetClock(nullptr);
  }

  PartOutlets outlets() {
    PartOutlets out;
    out.send_netvar = [this](const _eib_telegram& t, int channel) {
      _eib_telegram copy = t;
      std::lock_guard<std::mutex> g(mutex);
      routed.push_back({t.dest[2] - kRoomSub, DecodeEisValue(copy.eis, copy.data), channel});
      EXPECT_EQ(t.cmd, CMD_WRITE);
      EXPECT_EQ(t.src[2], 10);
    };
    return out;
  }
  std::vector<Routed> routed_copy() {
    std::lock_guard<std::mutex> g(mutex);
    return routed;
  }

  // Accepts the daemon's connection, sends the link start and checks the
  // four set-up records.
  int link_up(Fd& conn, const std::string& link_start = "LS|") {
    conn.reset(nettest::tcp_accept(listener.fd));
    if (conn.fd < 0) return 0;
    send_record(conn.fd, link_start);
    EXPECT_EQ(receive_record(conn.fd), "LD|DA250307|TI140509|IFEM|V#Quarzel - 4.251|");
    EXPECT_EQ(receive_record(conn.fd), "LR|RIGI|FLRN|");
    EXPECT_EQ(receive_record(conn.fd), "LR|RIGO|FLRN|");
    EXPECT_EQ(receive_record(conn.fd), "LA|DA250307|TI140509|");
    return wait_until([&] { return part->state() == FIAS_LINK_UP; }) ? 1 : 0;
  }

  CManualClock clock;
  Fd listener{nettest::tcp_listen(0)};
  std::mutex mutex;
  std::vector<Routed> routed;
  CConfig config;
  PartPtr<CQuarzel_FIAS> part = MakePart<CQuarzel_FIAS>(config, outlets());
};

TEST_F(Fias, CheckInAndOutFindRoomsByNumber) {
  struct Case {
    bool in;
    const char* record;
    std::vector<int> rooms;
  };
  const Case cases[] = {
      {true, "GI|RN101|G#7|", {5}},
      {false, "GO|RN101|RN102|", {5, 6}},
      {true, "GI|RN0101|", {5}},  // leading zeros of a number do not count
      {true, "GI|RNB07|", {8}},   // a room number with letters: that room only
      {false, "GO|RNA12|", {7}},
      {true, "GI|RNB7|", {}},
      {true, "GI|RN0|", {}},  // a room without a number is never meant
      {true, "GI|RN|", {}},
      {true, "GI|RN101", {}},         // a last field without "|"
      {true, "GI|G#7|X|RN101|", {}},  // a one-character field ends the scan
      {true, "GI||RN101|", {}},       // so does an empty one
      {false, "GO|RN999|", {}},       // no such room
      {false, "GO|RN102|GSN|RN102|", {6, 6}},
      {true, "GI", {}},
  };
  for (const Case& c : cases) {
    routed.clear();
    if (c.in) {
      part->check_in(c.record);
    } else {
      part->check_out(c.record);
    }
    std::vector<Routed> r = routed_copy();
    ASSERT_EQ(r.size(), c.rooms.size()) << c.record;
    for (size_t i = 0; i < r.size(); i++) {
      EXPECT_EQ(r[i].room, c.rooms[i]) << c.record;
      EXPECT_EQ(r[i].value, c.in ? 0 : 1) << c.record;
      EXPECT_EQ(r[i].channel, 40);
    }
  }
}

TEST_F(Fias, LinkStartGetsSetUpRecordsAndGuestsReachRooms) {
  ASSERT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  send_record(conn.fd, "GI|RN101|G#7|");
  send_record(conn.fd, "XX|GI|RN101|");  // GI further on does not count
  send_record(conn.fd, "GO|RN101|RN102|");
  ASSERT_TRUE(wait_until([&] { return routed_copy().size() >= 3; }));
  std::vector<Routed> r = routed_copy();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].room, 5);
  EXPECT_EQ(r[0].value, 0);
  EXPECT_EQ(r[1].room, 5);
  EXPECT_EQ(r[1].value, 1);
  EXPECT_EQ(r[2].room, 6);

  // Routed telegrams are taken and thrown away: nothing goes to the peer.
  const uint64_t taken = part->taken_count();
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_TRUE(wait_until([&] { return part->taken_count() > taken; }));
  EXPECT_TRUE(nettest::quiet_for(conn.fd, 200));
}

TEST_F(Fias, ARecordArrivingInPiecesAcrossReadsIsKept) {
  ASSERT_EQ(part->start(), 1);
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  // The check-in comes in two pieces, the second after the read wait (50 ms)
  // of several turns has run out.
  const std::string first = "\x02GI|RN1";
  const std::string second = "01|G#7|\x03";
  ASSERT_TRUE(nettest::send_bytes(conn.fd, first.data(), first.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(nettest::send_bytes(conn.fd, second.data(), second.size()));
  ASSERT_TRUE(wait_until([&] { return routed_copy().size() >= 1; }));
  std::vector<Routed> r = routed_copy();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].room, 5);
  EXPECT_EQ(r[0].value, 0);
}

// A record cut short and followed by a whole one: the cut part is dropped
// with a line, and only the whole record counts.
TEST_F(Fias, AStartInsideARecordDropsThePartReadAndBeginsANewRecord) {
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  const std::string bytes = "\x02GO|RN101\x02GI|RN102|\x03";
  ASSERT_TRUE(nettest::send_bytes(conn.fd, bytes.data(), bytes.size()));
  send_record(conn.fd, "GO|RN101|");  // a record after it still counts
  ASSERT_TRUE(wait_until([&] { return routed_copy().size() >= 2; }));
  std::vector<Routed> r = routed_copy();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].room, 6);  // room 102 checks in
  EXPECT_EQ(r[0].value, 0);
  EXPECT_EQ(r[1].room, 5);
  EXPECT_EQ(r[1].value, 1);
  EXPECT_EQ(LogCapture::count_line("FIAS::record cut short, dropped: GO|RN101\n"), 1);
}

// The part's turns driven one by one: records that came in one write are
// all handled in the next turn, and a record without an end within the
// record bound is dropped with a line, reading going on at the next start.
TEST_F(Fias, OneTurnHandlesEveryRecordThatCameAndDropsAnOverLongOne) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> rooms;  // checked in by the one turn
    const char* line;        // the log line of a dropped record, or ""
  };
  const std::string long_text = "GI|RN101|" + std::string(FIAS_MAX_RECORD, 'x');
  const Case cases[] = {
      {"three records in one write",
       "\x02GI|RN101|\x03\x02GI|RN102|\x03\x02GI|RNB07|\x03",
       {5, 6, 8},
       ""},
      {"a record of the longest length",
       "\x02GI|RN102|" + std::string(FIAS_MAX_RECORD - 9, 'y') + "\x03",
       {6},
       ""},
      {"an over-long record",
       "\x02" + long_text + "|\x03\x02GI|RN102|\x03",
       {6},
       "FIAS::record longer than 255 bytes, dropped: "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    routed.clear();
    part->step();  // connects
    Fd conn(nettest::tcp_accept(listener.fd));
    ASSERT_GE(conn.fd, 0) << c.name;
    send_record(conn.fd, "LS|");
    part->step();  // takes the link start
    part->step();  // sends the set-up records
    ASSERT_EQ(part->state(), FIAS_LINK_UP) << c.name;
    ASSERT_TRUE(nettest::send_bytes(conn.fd, c.bytes.data(), c.bytes.size())) << c.name;
    part->step();
    std::vector<int> rooms;
    for (const Routed& r : routed_copy()) rooms.push_back(r.room);
    EXPECT_EQ(rooms, c.rooms) << c.name;
    if (*c.line != '\0') {
      EXPECT_EQ(log.count(c.line), 1) << c.name;
    }
    part->close();
  }
}

TEST_F(Fias, OnlyARecordStartingWithLsStartsTheLink) {
  ASSERT_EQ(part->start(), 1);
  Fd conn(nettest::tcp_accept(listener.fd));
  ASSERT_GE(conn.fd, 0);
  send_record(conn.fd, "XLS|");
  EXPECT_TRUE(nettest::quiet_for(conn.fd, 300));
  send_record(conn.fd, "LSGI|");
  EXPECT_EQ(receive_record(conn.fd).compare(0, 3, "LD|"), 0);
}

TEST_F(Fias, LinkEndClosesAndTheLinkReconnects) {
  ASSERT_EQ(part->start(), 1);
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  send_record(conn.fd, "LE|");
  EXPECT_TRUE(nettest::wait_closed(conn.fd));
  Fd again;
  ASSERT_EQ(link_up(again), 1);
}

// A front office that ends the link, or drops the connection, is asked
// again only after the wait turns: one that takes a single client and
// closes every further one is not hammered, nor the log filled.
TEST_F(Fias, ALinkThatEndsIsReopenedOnlyAfterTheWaitTurns) {
  const char* const endings[] = {"LE", "peer closes"};
  for (const char* ending : endings) {
    part->set_wait_turns(5);
    ASSERT_EQ(part->start(), 1) << ending;
    Fd conn;
    ASSERT_EQ(link_up(conn), 1) << ending;
    part->set_wait_turns(1000000);
    if (std::string(ending) == "LE") {
      send_record(conn.fd, "LE|");
    } else {
      conn.reset();
    }
    EXPECT_TRUE(wait_until([&] { return part->state() == FIAS_WAIT; })) << ending;
    part->set_wait_turns(0);
    Fd again;
    ASSERT_EQ(link_up(again), 1) << ending;
    part->stop();
  }
}

// Record texts are the front office's bytes: they reach the log without
// their control characters, so no record can write a line of its own.
TEST_F(Fias, ARecordsControlCharactersDoNotReachTheLog) {
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  send_record(conn.fd, "GI|RN101|GNA\nforged\r\x1b[2J|");
  ASSERT_TRUE(wait_until([&] { return routed_copy().size() >= 1; }));
  EXPECT_EQ(LogCapture::count_line("<-FIAS: GI|RN101|GNA?forged??[2J|\n"), 1);
}

TEST_F(Fias, MissingLinkStartClosesAfterTheWaitTurns) {
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  Fd conn(nettest::tcp_accept(listener.fd));
  ASSERT_GE(conn.fd, 0);
  LogCapture::clear();  // start has closed the link once
  EXPECT_TRUE(nettest::wait_closed(conn.fd));
  EXPECT_EQ(LogCapture::count("CQuarzel_FIAS::close()"), 1);
  Fd again(nettest::tcp_accept(listener.fd));
  EXPECT_GE(again.fd, 0);
}

TEST_F(Fias, PeerClosingEndsTheReadOnceAndReconnects) {
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  {
    Fd conn;
    ASSERT_EQ(link_up(conn), 1);
  }
  Fd again(nettest::tcp_accept(listener.fd));
  ASSERT_GE(again.fd, 0);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::rc 0"), 1);
}

TEST_F(Fias, QuietPeerGetsLinkAliveRecords) {
  part->set_alive_turns(3);
  ASSERT_EQ(part->start(), 1);
  Fd conn;
  ASSERT_EQ(link_up(conn), 1);
  EXPECT_EQ(receive_record(conn.fd), "LA|DA250307|TI140509|");
}

TEST_F(Fias, RefusedConnectionIsRetriedAfterTheWaitTurns) {
  LogCapture log;
  const int port = config.m_fias_config.m_port;
  listener.reset();
  ASSERT_EQ(part->start(), 1);
  const std::string refused = "CQuarzel_FIAS::error connect to 127.0.0.1:" + std::to_string(port);
  EXPECT_TRUE(LogCapture::wait_for(refused, 2));
  EXPECT_GE(LogCapture::count("CQuarzel_FIAS::using server ip: 127.0.0.1"), 2);
}

TEST_F(Fias, DisabledReloadEndsThreadAndLink) {
  LogCapture log;
  ASSERT_EQ(part->start(), 1);
  Fd conn(nettest::tcp_accept(listener.fd));
  ASSERT_GE(conn.fd, 0);
  config.m_fias_config.m_enable = 0;
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_EQ(LogCapture::count("CQuarzel_FIAS::thread_fias_write - leave\n"), 1);
  EXPECT_FALSE(part->reports_running());
  EXPECT_TRUE(nettest::wait_closed(conn.fd));
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);
}
