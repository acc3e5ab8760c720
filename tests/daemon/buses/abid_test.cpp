// The ABI part: the message frame, the status decoders and publishing, the
// command mapping per panel family, the ENQ/ACK link against a scripted
// panel on a pseudo-terminal, and the part's polling.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "buses/abid.h"
#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "test_support/units.h"

using bustest::Fd;
using bustest::LogCapture;
using bustest::PtyPair;
using bustest::wait_until;

namespace {

using Bytes = std::vector<uint8_t>;

// The wire frame written out by hand: 02 L L 02 A F N data checksum 03.
Bytes frame(uint8_t a, uint8_t f, uint8_t n, const Bytes& data) {
  const uint8_t l = static_cast<uint8_t>(data.size() + 3);
  Bytes out = {0x02, l, l, 0x02, a, f, n};
  unsigned sum = a + f + n;
  for (uint8_t b : data) {
    out.push_back(b);
    sum += b;
  }
  out.push_back(static_cast<uint8_t>(sum & 0xFF));
  out.push_back(0x03);
  return out;
}

Bytes wire_of(const _abi_msg& m) { return Bytes(m.wire, m.wire + m.wire_count); }

using test_support::Unit;

_eib_telegram write_value(uint8_t main, uint8_t middle, uint8_t sub, double v,
                          uint8_t cmd = CMD_WRITE) {
  const uint8_t group[3] = {main, middle, sub};
  const uint8_t src[3] = {1, 1, 50};
  _eib_telegram t;
  t.init(cmd, group, src, 14, v);
  return t;
}

// Records what the link or part hands to the router.
struct Router {
  struct Routed {
    _eib_telegram t;
    int channel;
  };
  std::mutex mutex;
  std::vector<Routed> routed;

  std::function<void(const _eib_telegram&, int)> sink() {
    return [this](const _eib_telegram& t, int channel) {
      std::lock_guard<std::mutex> g(mutex);
      routed.push_back({t, channel});
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mutex);
    return routed.size();
  }
  Routed at(size_t i) {
    std::lock_guard<std::mutex> g(mutex);
    return routed.at(i);
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex);
    routed.clear();
  }
};

// A panel on the master side that acknowledges every ENQ and every frame
// and records the frames it got; it never sends messages of its own.
class AckingPanel {
 public:
  explicit AckingPanel(const PtyPair& pty) : m_pty(pty), m_thread([this] { run(); }) {}
  ~AckingPanel() {
    m_stop.store(true);
    m_thread.join();
  }
  std::vector<Bytes> frames() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_frames;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_frames.size();
  }

 private:
  void run() {
    while (!m_stop.load()) {
      Bytes b = m_pty.read(1, 20);
      if (b.empty() || b[0] != 0x05) continue;
      m_pty.write({0x06});
      Bytes f = m_pty.read(7);
      if (f.size() < 7) continue;
      const int rest = f[1] - 3 + 2;
      Bytes tail = m_pty.read(static_cast<size_t>(rest));
      f.insert(f.end(), tail.begin(), tail.end());
      m_pty.write({0x06});
      std::lock_guard<std::mutex> g(m_mutex);
      m_frames.push_back(f);
    }
  }

  const PtyPair& m_pty;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<Bytes> m_frames;
  std::thread m_thread;
};

}  // namespace

// ------------------------------------------------------------- frame format

TEST(AbiProtocol, EncodesTheDocumentedFrames) {
  EXPECT_EQ(wire_of(_abi_msg::make(0x00, 0x90, 0, nullptr, 0, true)),
            (Bytes{0x02, 0x03, 0x03, 0x02, 0x00, 0x90, 0x00, 0x90, 0x03}));
  const uint8_t data[3] = {0x10, 0x20, 0x00};
  _abi_msg command = _abi_msg::make(0x00, 0x88, 0, data, 3, false);
  EXPECT_EQ(wire_of(command),
            (Bytes{0x02, 0x06, 0x06, 0x02, 0x00, 0x88, 0x00, 0x10, 0x20, 0x00, 0xB8, 0x03}));
  EXPECT_EQ(command.length, 3);  // the data count for a message built to send
  EXPECT_EQ(command.poll, 0);
  // The checksum wraps modulo 256.
  const uint8_t big[2] = {0xF0, 0xF0};
  EXPECT_EQ(wire_of(_abi_msg::make(0x90, 0x9C, 0x05, big, 2, true)),
            frame(0x90, 0x9C, 0x05, {0xF0, 0xF0}));
}

TEST(AbiProtocol, ParseChecksTheLengthPairAndTheDataCount) {
  LogCapture log;
  struct Case {
    uint8_t l1, l2;
    bool ok;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, false, "error len_data: -3\n"},
      {5, 6, false, "error L1: 5 != L2: 6\n"},
      {3, 3, true, nullptr},
      {67, 67, true, nullptr},
      {68, 68, false, "error len_data: 65\n"},
  };
  uint8_t data[80];
  for (int i = 0; i < 80; i++) data[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    LogCapture::clear();
    const uint8_t header[7] = {0x02, c.l1, c.l2, 0x02, 0x90, 0x20, 0x01};
    _abi_msg m;
    EXPECT_EQ(m.parse(header, data, c.l1 > 3 ? c.l1 - 3 : 0), c.ok) << int(c.l1);
    if (c.line) {
      EXPECT_EQ(LogCapture::count(c.line), 1) << c.line;
    }
    if (c.ok) {
      EXPECT_EQ(m.length, c.l1);
      EXPECT_EQ(m.A, 0x90);
      EXPECT_EQ(m.F, 0x20);
      EXPECT_EQ(m.N, 0x01);
      unsigned sum = 0x90 + 0x20 + 0x01;
      for (int i = 0; i < c.l1 - 3; i++) sum += data[i];
      EXPECT_EQ(m.checksum, sum & 0xFF);
    }
  }
}

TEST(AbiProtocol, DumpShowsTheLengthFieldMinusThree) {
  LogCapture log;
  const uint8_t data[3] = {0x10, 0x22, 0x02};
  _abi_msg::make(0x00, 0x88, 0, data, 3, false).dump();  // a command: length field 3
  EXPECT_EQ(LogCapture::count("CMD F: 0x88 "), 1);
  EXPECT_EQ(LogCapture::count("Telegramm Meldungen\n"), 1);
  EXPECT_EQ(LogCapture::count("length: 0\n"), 1);
  EXPECT_EQ(LogCapture::count("A: 0x00,F: 0x88,N: 0x00\n"), 1);
  EXPECT_EQ(LogCapture::count("data: "), 0);

  LogCapture::clear();
  const uint8_t header[7] = {0x02, 5, 5, 0x02, 0x00, 0x39, 0x00};
  const uint8_t two[2] = {0x0A, 0xFF};
  _abi_msg m;
  ASSERT_TRUE(m.parse(header, two, 2));
  m.dump();
  EXPECT_EQ(LogCapture::count("Reserviert MC1200\n"), 1);
  EXPECT_EQ(LogCapture::count("length: 2\n"), 1);
  EXPECT_EQ(LogCapture::count("data: 0a:ff:\n"), 1);
  EXPECT_STREQ(AbiFunctionName(0x55), "unknown\n");
}

// ------------------------------------------------------- status and publish

class AbiStatus : public ::testing::Test {
 protected:
  void SetUp() override { g_reinit.store(false); }
  double value(AbiTable t, int entry, int state) { return comm.status_var(t, entry, state).value; }
  CConfig config;
  Router router;
  CAbi_Comm comm{config, router.sink()};
};

TEST_F(AbiStatus, SecurityAreaWordsAndTheDerivedArmedStates) {
  uint8_t d[32] = {};
  d[0] = 0x03;   // area 1: armed, internal and external
  d[1] = 0x01;   // area 2: armed internally ...
  d[17] = 0x10;  // ... and bit 12 (high byte) set
  d[8] = 0xFF;   // not used
  ASSERT_TRUE(comm.decode_sb(d, 32));
  EXPECT_EQ(value(AbiTable::SB, 0, 0), 1.0);   // Scharf
  EXPECT_EQ(value(AbiTable::SB, 0, 1), 1.0);   // Intern_Extern_Scharf
  EXPECT_EQ(value(AbiTable::SB, 0, 13), 1.0);  // Extern_Scharf
  EXPECT_EQ(value(AbiTable::SB, 0, 14), 0.0);  // Intern_Scharf
  EXPECT_EQ(value(AbiTable::SB, 1, 13), 0.0);
  EXPECT_EQ(value(AbiTable::SB, 1, 14), 1.0);
  EXPECT_EQ(value(AbiTable::SB, 1, 12), 1.0);  // Bedrohungsalarm
  for (int s = 0; s < ABI_SB_STATES; s++) EXPECT_EQ(value(AbiTable::SB, 7, s), 0.0);
  EXPECT_FALSE(comm.decode_sb(d, 31));

  uint8_t d4[25] = {};
  d4[22] = 0x80;  // area 3: Alarm
  ASSERT_TRUE(comm.decode_sb4(d4, 25));
  EXPECT_EQ(value(AbiTable::SB4, 2, 7), 1.0);
  EXPECT_EQ(value(AbiTable::SB4, 1, 7), 0.0);

  char name[64];
  CAbi_Comm::status_name(AbiTable::SB, 0, 14, name, sizeof(name));
  EXPECT_STREQ(name, "ABI_Status_SB_Intern_Scharf_SB01");
  CAbi_Comm::status_name(AbiTable::SB4, 3, 0, name, sizeof(name));
  EXPECT_STREQ(name, "ABI_Status_SB_Unscharf_SB04");
}

TEST_F(AbiStatus, DetectionAreasAndDetectorGroupsKeepTheirOpenAlarm) {
  uint8_t mb[16] = {};
  mb[2] = 0x08;  // area 3, detection area 4
  ASSERT_TRUE(comm.decode_mb(0x21, mb, 16));
  const int e = 2 * 8 + 3;
  EXPECT_EQ(value(AbiTable::MB, e, 0), 1.0);
  EXPECT_EQ(value(AbiTable::MB, e, 4), 1.0);
  ASSERT_TRUE(comm.decode_mb(0x23, mb, 16));  // Aus does not enter the alarm
  ASSERT_TRUE(comm.decode_mb(0x21, std::vector<uint8_t>(16, 0).data(), 16));
  EXPECT_EQ(value(AbiTable::MB, e, 2), 1.0);
  EXPECT_EQ(value(AbiTable::MB, e, 4), 0.0);
  char name[64];
  CAbi_Comm::status_name(AbiTable::MB, e, 4, name, sizeof(name));
  EXPECT_STREQ(name, "ABI_Status_MB_Offen_Alarm_SB03_MB04");

  uint8_t mg[30] = {};
  mg[12] = 0x10;  // group 8 * 12 + 4 + 1 = 101
  ASSERT_TRUE(comm.decode_mg(0x25, mg, 30));
  EXPECT_EQ(value(AbiTable::MG, 100, 1), 1.0);
  EXPECT_EQ(value(AbiTable::MG, 100, 5), 1.0);
  EXPECT_EQ(value(AbiTable::MG, 99, 5), 0.0);
  ASSERT_TRUE(comm.decode_mg(0x2C, mg, 30));  // Service only
  ASSERT_TRUE(comm.decode_mg(0x25, std::vector<uint8_t>(30, 0).data(), 30));
  EXPECT_EQ(value(AbiTable::MG, 100, 4), 1.0);
  EXPECT_EQ(value(AbiTable::MG, 100, 5), 0.0);
  CAbi_Comm::status_name(AbiTable::MG, 100, 5, name, sizeof(name));
  EXPECT_STREQ(name, "ABI_Status_MG_Offen_Alarm_MG101");

  uint8_t mg64[16] = {};
  mg64[3] = 0x04;  // block 2: group 36, triggered only
  mg64[4] = 0x0A;  // group 37: Aus and Sabotage
  ASSERT_TRUE(comm.decode_mg64(2, mg64, 16));
  EXPECT_EQ(value(AbiTable::MG64, 35, 0), 0.0);
  EXPECT_EQ(value(AbiTable::MG64, 35, 3), 1.0);
  EXPECT_EQ(value(AbiTable::MG64, 36, 1), 1.0);
  EXPECT_EQ(value(AbiTable::MG64, 36, 2), 1.0);
  EXPECT_EQ(value(AbiTable::MG64, 36, 3), 1.0);
  EXPECT_FALSE(comm.decode_mg64(4, mg64, 16));
}

TEST_F(AbiStatus, FaultsAndTheirCommonFault) {
  uint8_t d[2] = {0x08, 0x00};  // bit 3 has no fault
  ASSERT_TRUE(comm.decode_faults(d, 2));
  for (int i = 0; i < ABI_FAULTS; i++) EXPECT_EQ(value(AbiTable::Faults, i, 0), 0.0) << i;
  d[1] = 0x10;
  ASSERT_TRUE(comm.decode_faults(d, 2));
  EXPECT_EQ(value(AbiTable::Faults, 10, 0), 1.0);
  EXPECT_EQ(value(AbiTable::Faults, 11, 0), 1.0);
  char name[64];
  CAbi_Comm::status_name(AbiTable::Faults, 10, 0, name, sizeof(name));
  EXPECT_STREQ(name, "ABI_Stoerung_Pufferbatterie");
}

TEST_F(AbiStatus, DispatchRefusesWrongLengthsAndUnknownFunctions) {
  LogCapture log;
  auto msg = [](uint8_t f, uint8_t n, int count) {
    _abi_msg m;
    const uint8_t header[7] = {
        0x02, static_cast<uint8_t>(count + 3), static_cast<uint8_t>(count + 3), 0x02, 0x00, f, n};
    uint8_t data[64] = {};
    data[0] = 0x01;
    m.parse(header, data, count);
    return m;
  };
  EXPECT_EQ(comm.dispatch_message(msg(0x20, 0, 31)), 0);
  EXPECT_EQ(LogCapture::count("ABI::error length, cmd: 32, expect: 35, got: 34\n"), 1);
  EXPECT_EQ(comm.dispatch_message(msg(0x27, 0, 1)), 0);  // a fault message needs two bytes
  EXPECT_EQ(comm.dispatch_message(msg(0x3E, 4, 16)), 0);
  EXPECT_EQ(comm.dispatch_message(msg(0x55, 0, 0)), 0);
  EXPECT_EQ(LogCapture::count("ABI::unknown F cmd: 55\n"), 1);
  EXPECT_EQ(comm.dispatch_message(msg(0x10, 0, 1)), 0);
  EXPECT_EQ(comm.dispatch_message(msg(0x10, 0, 4)), 1);
  EXPECT_EQ(comm.dispatch_message(msg(0x00, 0, 9)), 1);
  EXPECT_EQ(comm.life_count(), 1);
  EXPECT_EQ(comm.dispatch_message(msg(0x27, 0, 2)), 1);
  EXPECT_EQ(value(AbiTable::Faults, 0, 0), 1.0);
}

// Clearing the values starts the tables over without looking the data
// points up again: what was published is published again after a change.
TEST_F(AbiStatus, ClearedValuesAreZeroAndKeepTheirDataPoints) {
  config.EibUnits().Replace({Unit("ABI_Status_SB_Intern_Scharf_SB01", 1, 0, 1, 1)});
  comm.init_vars();
  uint8_t d[32] = {};
  d[0] = 0x01;
  ASSERT_TRUE(comm.decode_sb(d, 32));
  comm.publish_table(AbiTable::SB, false);
  ASSERT_EQ(router.count(), 1u);
  config.EibUnits().Replace({});
  comm.clear_status_values();
  for (int s = 0; s < ABI_SB_STATES; s++) EXPECT_EQ(value(AbiTable::SB, 0, s), 0.0) << s;
  EXPECT_EQ(comm.status_var(AbiTable::SB, 0, 14).last_sent, 0.0);
  EXPECT_STREQ(comm.status_var(AbiTable::SB, 0, 14).unit.Name, "ABI_Status_SB_Intern_Scharf_SB01");
  comm.decode_sb(d, 32);
  comm.publish_table(AbiTable::SB, false);
  EXPECT_EQ(router.count(), 2u);
}

// After a restart the status points hold their saved values: the panel's
// first report publishes each state that differs from them, and only those.
TEST_F(AbiStatus, TheFirstReportAfterARestartPublishesWhatDiffersFromTheSavedValues) {
  std::vector<_eib_unit> units = {Unit("ABI_Status_SB_Scharf_SB01", 27, 0, 1, 1),
                                  Unit("ABI_Status_SB_Alarm_SB01", 27, 0, 2, 1),
                                  Unit("ABI_Status_SB_Sabotage_SB01", 27, 0, 3, 1)};
  const double saved[3] = {1.0, 1.0, 0.0};
  for (size_t i = 0; i < units.size(); i++) {
    units[i].set_value(saved[i]);
    units[i].Valid = 1;
  }
  config.EibUnits().Replace(units);
  comm.init_vars();
  const uint8_t disarmed[32] = {};
  ASSERT_TRUE(comm.decode_sb(disarmed, 32));
  comm.publish_table(AbiTable::SB, false);
  ASSERT_EQ(router.count(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(router.at(i).t.dest[2], i + 1);
    EXPECT_EQ(router.at(i).t.data[0] & 1, 0);
  }
}

TEST_F(AbiStatus, PublishesChangesAndTheForcedRefreshInTableOrder) {
  config.m_abi_config.m_typ = 1;
  config.m_eibd_config.Addr_Sender[0] = 1;
  config.m_eibd_config.Addr_Sender[1] = 2;
  config.m_eibd_config.Addr_Sender[2] = 3;
  config.EibUnits().Replace({Unit("ABI_Status_SB_Intern_Scharf_SB01", 1, 0, 1, 1),
                             Unit("ABI_Stoerung_Batterie", 1, 0, 2, 1),
                             Unit("ABI_Status_MG_Aus_MG02", 1, 0, 3, 1)});
  comm.init_vars();
  EXPECT_STREQ(comm.status_var(AbiTable::SB4, 0, 1).unit.Name, "ABI_Status_SB_Intern_Scharf_SB01");
  comm.publish_all(false);
  EXPECT_EQ(router.count(), 0u);  // nothing changed

  uint8_t d[32] = {};
  d[0] = 0x01;
  comm.decode_sb(d, 32);
  comm.publish_table(AbiTable::SB, false);
  ASSERT_EQ(router.count(), 1u);
  Router::Routed r = router.at(0);
  EXPECT_EQ(r.channel, 17);
  EXPECT_EQ(r.t.cmd, CMD_WRITE);
  EXPECT_EQ(r.t.dest[2], 1);
  EXPECT_EQ(r.t.src[0], 1);
  EXPECT_EQ(r.t.src[2], 3);
  EXPECT_EQ(r.t.data[0] & 1, 1);
  comm.publish_table(AbiTable::SB, false);
  EXPECT_EQ(router.count(), 1u);

  router.clear();
  comm.publish_all(true);
  // SB, MB, faults, then MG64 and SB4 (m_typ 1); MG is not sent.
  ASSERT_EQ(router.count(), 4u);
  EXPECT_EQ(router.at(0).t.dest[2], 1);
  EXPECT_EQ(router.at(0).t.data[0] & 1, 1);  // the SB table's value first
  EXPECT_EQ(router.at(1).t.dest[2], 2);
  EXPECT_EQ(router.at(2).t.dest[2], 3);  // MG64 group 2
  EXPECT_EQ(router.at(3).t.dest[2], 1);
  EXPECT_EQ(router.at(3).t.data[0] & 1, 0);  // then the SB4 table's value
}

// ---------------------------------------------------------------- commands

class AbiCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    config.EibUnits().Replace({
        Unit("ABI_Befehl_SB_Abstellen", 2, 0, 1, 14),
        Unit("ABI_Befehl_SB_Intern_S_US", 2, 0, 2, 14),
        Unit("ABI_Befehl_MG_Ein_Aus", 2, 0, 3, 14),
        Unit("ABI_Befehl_Reset", 2, 0, 4, 14),
        Unit("ABI_Befehl_SB_Extern_Unscharf_Sperre_Ein", 2, 0, 5, 14),
        Unit("ABI_Befehl_SB_Schaltfunktion_Zeit_03", 2, 0, 6, 14),
        Unit("ABI_Befehl_SB_UnScharf", 2, 0, 7, 14),
    });
  }
  // A link of panel family typ (its address byte is set by init; the port
  // does not exist, so nothing is sent).
  std::unique_ptr<CAbi_Comm> make_link(int typ) {
    config.m_abi_config.m_typ = typ;
    std::unique_ptr<CAbi_Comm> c(new CAbi_Comm(config, router.sink()));
    c->init(9600, "/nonexistent/abi-port");
    c->init_vars();
    return c;
  }
  std::vector<Bytes> queued_wires(CAbi_Comm& c) {
    std::vector<Bytes> out;
    for (const _abi_msg& m : c.queued()) out.push_back(wire_of(m));
    return out;
  }

  CConfig config;
  Router router;
};

TEST_F(AbiCommands, EachFamilyGetsItsOwnMessage) {
  struct Case {
    int typ;
    uint8_t sub;
    double v;
    uint8_t cmd;
    std::vector<Bytes> expect;
  };
  const Case cases[] = {
      {0, 1, 3, CMD_WRITE, {frame(0x00, 0x88, 0, {0x10, 0x22, 0x02})}},
      {1, 1, 3, CMD_WRITE, {frame(0x80, 0x92, 2, {})}},
      {2, 1, 3, CMD_WRITE, {frame(0x90, 0x92, 2, {})}},
      {7, 1, 3, CMD_WRITE, {}},  // family-dependent: not sent
      {7, 5, 1, CMD_WRITE, {frame(0x00, 0x88, 0, {0x10, 0x26, 0x00})}},
      {2, 5, 2, CMD_WRITE, {frame(0x90, 0x88, 0, {0x10, 0x26, 0x01})}},
      {0, 4, 5, CMD_WRITE, {frame(0x00, 0x88, 0, {0x00, 0x01, 0x00})}},
      {1, 4, 5, CMD_WRITE, {frame(0x80, 0x93, 4, {})}},
      {0, 7, 1, CMD_WRITE, {frame(0x00, 0x88, 0, {0x10, 0x28, 0x00})}},
      {1, 7, 1, CMD_WRITE, {}},
      {0, 6, 1, CMD_WRITE, {frame(0x00, 0x88, 0, {0x42, 0x62, 0x00})}},
      {0, 1, 0, CMD_WRITE, {}},     // value 0 is ignored
      {0, 1, 3, CMD_RESPONSE, {}},  // only a WRITE decides
      {0, 9, 3, CMD_WRITE, {}},     // no command data point
  };
  for (const Case& c : cases) {
    std::unique_ptr<CAbi_Comm> link = make_link(c.typ);
    link->OnTelegram(write_value(2, 0, c.sub, c.v, c.cmd));
    EXPECT_EQ(queued_wires(*link), c.expect)
        << "typ " << c.typ << " sub " << int(c.sub) << " v " << c.v;
  }
}

// An area or group number is 1 to 256 (one byte counted from 0): a wider
// data point's 259 is not area 3, nor is a fraction or a negative number
// any area; each is refused with a line.
TEST_F(AbiCommands, ANumberNoByteCarriesIsRefusedWithALine) {
  config.EibUnits().Replace({
      Unit("ABI_Befehl_SB_Extern_Scharf", 2, 0, 8, 10),  // 2-byte counter
      Unit("ABI_Befehl_SB_Intern_Scharf", 2, 0, 9, 9),   // 4-byte float
  });
  struct Case {
    uint8_t sub;
    double v;
    std::vector<Bytes> expect;
  };
  const Case cases[] = {
      {8, 259, {}},
      {8, 256, {frame(0x00, 0x88, 0, {0x10, 0x2A, 0xFF})}},
      {8, 3, {frame(0x00, 0x88, 0, {0x10, 0x2A, 0x02})}},
      {9, -1, {}},
      {9, 2.5, {}},
      {9, 257, {}},
      {9, 1, {frame(0x00, 0x88, 0, {0x10, 0x29, 0x00})}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::unique_ptr<CAbi_Comm> link = make_link(0);
    const uint8_t group[3] = {2, 0, c.sub};
    const uint8_t src[3] = {1, 1, 50};
    _eib_telegram t;
    t.init(CMD_WRITE, group, src, c.sub == 8 ? 10 : 9, c.v);
    link->OnTelegram(t);
    EXPECT_EQ(queued_wires(*link), c.expect) << c.v;
    EXPECT_EQ(LogCapture::count("ABI::command value out of range\n"), c.expect.empty() ? 1 : 0)
        << c.v;
  }
}

TEST_F(AbiCommands, TogglesAlternateAndStartOverAfterInitVars) {
  std::unique_ptr<CAbi_Comm> link = make_link(2);
  for (int i = 0; i < 3; i++) link->OnTelegram(write_value(2, 0, 2, 1));
  link->OnTelegram(write_value(2, 0, 3, 5));
  link->OnTelegram(write_value(2, 0, 3, 5));
  link->OnTelegram(write_value(2, 0, 3, 6));
  link->OnTelegram(write_value(2, 0, 3, 64));  // above 63: nothing
  link->init_vars();
  link->OnTelegram(write_value(2, 0, 3, 5));
  link->OnTelegram(write_value(2, 0, 2, 1));
  EXPECT_EQ(queued_wires(*link), (std::vector<Bytes>{
                                     frame(0x90, 0x95, 0, {}),
                                     frame(0x90, 0x94, 0, {}),
                                     frame(0x90, 0x95, 0, {}),
                                     frame(0x90, 0x9C, 4, {}),
                                     frame(0x90, 0x9D, 4, {}),
                                     frame(0x90, 0x9C, 5, {}),
                                     frame(0x90, 0x9C, 4, {}),
                                     frame(0x90, 0x95, 0, {}),
                                 }));
}

// -------------------------------------------------------- link on a pty

class AbiLink : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    ASSERT_TRUE(pty.ok());
    comm.port().set_read_attempts(50);  // half a second for each answer of the test
    comm.init(9600, pty.slave_path.c_str());
    ASSERT_TRUE(comm.port_open());
  }
  void TearDown() override { comm.close(); }

  // The panel sends one message after its ENQ was acknowledged.
  void panel_sends(const Bytes& message) {
    ASSERT_TRUE(pty.write({0x05}));
    ASSERT_EQ(pty.read(1), Bytes{0x06});
    ASSERT_TRUE(pty.write(message));
  }

  PtyPair pty;
  CConfig config;
  Router router;
  CAbi_Comm comm{config, router.sink()};
};

// A panel that never answers holds the commands given meanwhile, but no
// more than the bound: a further one is refused and logged.
TEST_F(AbiLink, CommandsForASilentPanelWaitInABoundedQueue) {
  LogCapture log;
  for (size_t i = 0; i < CAbi_Comm::kMostCommands; i++)
    ASSERT_EQ(comm.queue_command(0x10, 0x20, static_cast<uint8_t>(i)), 1) << i;
  EXPECT_EQ(comm.queue_command(0x10, 0x21, 0x00), 0);
  EXPECT_EQ(LogCapture::count("commands wait for the panel, command 10 21 00 not taken"), 1);
  EXPECT_EQ(comm.queue_size(), CAbi_Comm::kMostCommands);
}

TEST_F(AbiLink, SendsAQueuedMessageUnderEnqAckControl) {
  LogCapture log;
  config.m_daemon_config.LogSerialWrite = 1;
  comm.queue_command(0x10, 0x20, 0x00);
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_EQ(pty.read(12), frame(0x00, 0x88, 0, {0x10, 0x20, 0x00}));
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_TRUE(LogCapture::wait_for("ABI::OK, trys: 0\n"));
  EXPECT_EQ(LogCapture::count("ABI::->write message: 0, "), 1);
  EXPECT_EQ(comm.queue_size(), 0u);

  // A NAK fails the first try; the second goes through.
  comm.queue_poll(0x90, 0, 0, nullptr);
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x15}));
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_EQ(pty.read(9), frame(0x00, 0x90, 0, {}));
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_TRUE(LogCapture::wait_for("ABI::OK, trys: 1\n"));
  EXPECT_EQ(LogCapture::count("ABI::->write message: "), 1);  // polls are not traced
}

TEST_F(AbiLink, GivesUpAfterThreeUnansweredTries) {
  LogCapture log;
  comm.queue_poll(0x91, 0, 0, nullptr);
  EXPECT_EQ(pty.read(3), (Bytes{0x05, 0x05, 0x05}));
  EXPECT_TRUE(LogCapture::wait_for("\nerror write mesage, giving up after 3 trys\n\n"));
  EXPECT_EQ(comm.queue_size(), 0u);
  EXPECT_TRUE(pty.silent(300));
}

TEST_F(AbiLink, ASilentPanelIsLoggedOnceUntilAMessageGoesThroughAgain) {
  LogCapture log;
  const char* kGivingUp = "\nerror write mesage, giving up after 3 trys\n\n";
  comm.port().set_read_attempts(3);  // the panel stays silent: short waits
  comm.queue_poll(0x91, 0, 0, nullptr);
  comm.queue_poll(0x92, 0, 0, nullptr);
  comm.queue_poll(0x93, 0, 0, nullptr);
  EXPECT_EQ(pty.read(9), Bytes(9, 0x05));
  ASSERT_TRUE(wait_until([&] { return comm.queue_size() == 0; }));
  ASSERT_TRUE(LogCapture::wait_for(kGivingUp));
  EXPECT_EQ(LogCapture::count(kGivingUp), 1);

  // The panel answers again: the next outage is logged again.
  comm.port().set_read_attempts(50);
  comm.queue_poll(0x94, 0, 0, nullptr);
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_EQ(pty.read(9), frame(0x00, 0x94, 0, {}));
  ASSERT_TRUE(pty.write({0x06}));
  ASSERT_TRUE(wait_until([&] { return comm.queue_size() == 0; }));
  comm.port().set_read_attempts(3);
  comm.queue_poll(0x95, 0, 0, nullptr);
  EXPECT_EQ(pty.read(3), Bytes(3, 0x05));
  ASSERT_TRUE(LogCapture::wait_for(kGivingUp, 2));
}

// Commands given while the panel is silent for longer than the three tries
// stay queued: once it answers again each arrives once, in the order given.
TEST_F(AbiLink, CommandsGivenWhileThePanelIsSilentGoOnceWhenItAnswersAgain) {
  LogCapture log;
  comm.queue_command(0x10, 0x20, 0x00);
  comm.queue_command(0x10, 0x21, 0x01);
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  // At least two seconds of silence, and until the link has given up its
  // tries: every ENQ goes unanswered.
  const char* kStaysQueued = "\nerror write mesage, command stays queued\n\n";
  const auto quiet_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  ASSERT_TRUE(wait_until([&] {
    pty.read(64, 20);
    return std::chrono::steady_clock::now() >= quiet_until && LogCapture::count(kStaysQueued) > 0;
  }));
  EXPECT_EQ(comm.queue_size(), 2u);
  EXPECT_TRUE(comm.poll_slot_free());  // the polls go on looking for the panel
  comm.queue_poll(0x91, 0, 0, nullptr);
  comm.queue_command(0x10, 0x22, 0x02);  // waits behind the held ones

  AckingPanel panel(pty);
  ASSERT_TRUE(wait_until([&] { return comm.queue_size() == 0 && panel.count() >= 3; }));
  // The poll goes at most once, wherever it found the panel again; the
  // commands each once, in the order given.
  std::vector<Bytes> frames = panel.frames();
  const Bytes poll = frame(0x00, 0x91, 0, {});
  EXPECT_LE(std::count(frames.begin(), frames.end(), poll), 1);
  frames.erase(std::remove(frames.begin(), frames.end(), poll), frames.end());
  EXPECT_EQ(frames, (std::vector<Bytes>{frame(0x00, 0x88, 0, {0x10, 0x20, 0x00}),
                                        frame(0x00, 0x88, 0, {0x10, 0x21, 0x01}),
                                        frame(0x00, 0x88, 0, {0x10, 0x22, 0x02})}));
  EXPECT_EQ(LogCapture::count(kStaysQueued), 1);
  EXPECT_EQ(LogCapture::count("giving up"), 0);
}

// An unplugged line: every message the link sends fails, for as long as it
// is gone. The log grows by the line of the port that went (its device is
// closed and opened again when it is back) and the one of the panel that
// stays silent, not by a line per try.
TEST_F(AbiLink, AnUnpluggedLineIsLoggedOnceWhileItIsGone) {
  LogCapture log;
  comm.port().set_read_attempts(3);
  pty.master.reset();  // unplugged
  for (int i = 0; i < 10; ++i) comm.queue_poll(static_cast<uint8_t>(0x90 + i), 0, 0, nullptr);
  ASSERT_TRUE(wait_until([&] { return comm.queue_size() == 0; }));
  EXPECT_EQ(LogCapture::count(" is gone, opened again when it is back\n"), 1);
  EXPECT_EQ(LogCapture::count("\nerror write mesage, giving up after 3 trys\n\n"), 1);
  EXPECT_EQ(LogCapture::lines().size() - LogCapture::count("thread_abi_reader - enter"), 2u);
}

// The panel answers the daemon's ENQ with its own: its message goes first,
// and the daemon's command, which the panel never saw, follows it.
TEST_F(AbiLink, PanelSendingAtTheSameMomentGoesFirstAndTheCommandFollows) {
  LogCapture log;
  config.m_daemon_config.LogSerialWrite = 1;
  config.EibUnits().Replace({Unit("ABI_Stoerung_Netzspannung", 3, 0, 1, 1)});
  comm.init_vars();
  comm.queue_command(0x10, 0x22, 0x02);
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x05}));  // the panel's own ENQ
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(pty.write(frame(0x00, 0x27, 0, {0x02, 0x00})));
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(wait_until([&] { return router.count() == 1; }));
  EXPECT_EQ(router.at(0).t.dest[0], 3);
  EXPECT_EQ(router.at(0).channel, 17);
  EXPECT_EQ(comm.rx_count(), 1);
  EXPECT_EQ(LogCapture::count("ABI::OK"), 0);

  // The command comes after the panel's message, as it would have.
  ASSERT_EQ(pty.read(1), Bytes{0x05});
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_EQ(pty.read(12), frame(0x00, 0x88, 0, {0x10, 0x22, 0x02}));
  ASSERT_TRUE(pty.write({0x06}));
  EXPECT_TRUE(LogCapture::wait_for("ABI::OK, trys: 0\n"));
  EXPECT_EQ(comm.queue_size(), 0u);
  EXPECT_TRUE(pty.silent(300));
}

TEST_F(AbiLink, EveryByteAfterAMessageIsAnsweredAndTheNextMessageReceived) {
  panel_sends(frame(0x00, 0x27, 0, {0x01, 0x00}));
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(pty.write({0x42}));  // not an ENQ, answered all the same
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(pty.write(frame(0x00, 0x00, 0, {})));
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(wait_until([&] { return comm.life_count() == 1; }));
  EXPECT_EQ(comm.rx_count(), 2);
  EXPECT_EQ(comm.status_var(AbiTable::Faults, 0, 0).value, 1.0);
}

// A state the panel reports reaches its data point only as a value of the
// point's type: a fault bound to a date point publishes nothing (not the
// date 0.0.0), with one line, while the common fault on a switch goes out.
TEST_F(AbiLink, AStateReachesItsDataPointOnlyAsAValueOfItsType) {
  LogCapture log;
  char fault[64];
  char common[64];
  CAbi_Comm::status_name(AbiTable::Faults, 0, 0, fault, sizeof(fault));
  CAbi_Comm::status_name(AbiTable::Faults, ABI_FAULTS - 1, 0, common, sizeof(common));
  config.EibUnits().Replace({Unit(fault, 1, 0, 5, EIS_DATE), Unit(common, 1, 0, 6, EIS_SWITCH)});
  comm.init_vars();
  panel_sends(frame(0x00, 0x27, 0, {0x01, 0x00}));
  ASSERT_EQ(pty.read(1), Bytes{0x06});
  ASSERT_TRUE(wait_until([&] { return router.count() == 1; }));
  EXPECT_EQ(router.at(0).t.dest[2], 6);
  EXPECT_EQ(router.at(0).t.data[0], 1);
  EXPECT_EQ(log.count(std::string("(") + fault + ") is no date: 1\n"), 1);
  comm.close();
  EXPECT_EQ(router.count(), 1u);
}

TEST_F(AbiLink, MalformedMessagesAreRefusedOrLeftUnanswered) {
  LogCapture log;
  comm.peer_log().set_period_ms(0);  // every line of the cases written
  // L 0: NAK.
  panel_sends({0x02, 0x00, 0x00, 0x02, 0x00, 0x20, 0x00});
  EXPECT_EQ(pty.read(1), Bytes{0x15});
  EXPECT_TRUE(pty.silent(300));

  // 65 data bytes: NAK.
  Bytes big = {0x02, 68, 68, 0x02, 0x00, 0x20, 0x00};
  big.resize(big.size() + 65, 0x00);
  panel_sends(big);
  EXPECT_EQ(pty.read(1), Bytes{0x15});
  EXPECT_EQ(LogCapture::count("error len_data: 65\n"), 1);
  EXPECT_TRUE(pty.silent(300));

  // A wrong checksum: no answer at all.
  Bytes bad = frame(0x00, 0x27, 0, {0x01, 0x00});
  bad[bad.size() - 2] ^= 0xFF;
  bad.pop_back();
  panel_sends(bad);
  EXPECT_TRUE(pty.silent(400));
  EXPECT_EQ(LogCapture::count("ABI::err wrong chksum, in: 0xd7, calc: 0x28\n"), 1);
  EXPECT_EQ(comm.rx_count(), 0);
}

// ------------------------------------------------------------------ part

class AbiPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    _abi_config& c = config.m_abi_config;
    c.m_fuse_it = 1;
    c.m_baudrate = 2400;
    CopyText(c.CommPort, sizeof(c.CommPort), pty.slave_path.c_str());
  }
  void TearDown() override { SetClock(nullptr); }
  void make_part() {
    PartOutlets out;
    out.send_netvar = router.sink();
    part.reset(new CQuarzel_ABID(config, out));
    // Half a second for each answer of the scripted panel (its thread may
    // be late on a busy machine); a poll the panel leaves unanswered costs
    // as much.
    part->link().port().set_read_attempts(50);
  }

  PtyPair pty;
  CConfig config;
  Router router;
  PartPtr<CQuarzel_ABID> part;
};

TEST_F(AbiPart, DisabledPartIdlesButKeepsQueuingAfterItRan) {
  LogCapture log;
  config.m_abi_config.m_fuse_it = 0;
  make_part();
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(write_value(1, 0, 1, 1));
  EXPECT_EQ(part->queue_size(), 0u);

  config.m_abi_config.m_fuse_it = 1;
  CopyText(config.m_abi_config.CommPort, ABI_PORT_SIZE, "/nonexistent/abi-port");
  EXPECT_EQ(part->start(), 1);
  EXPECT_EQ(LogCapture::count("Error while opening serial device: "), 1);
  EXPECT_TRUE(part->thread_flag());
  EXPECT_FALSE(part->reports_running()) << "a port that did not open lights no lamp";
  CopyText(config.m_abi_config.CommPort, ABI_PORT_SIZE, pty.slave_path.c_str());
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  config.m_abi_config.m_fuse_it = 0;
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->reports_running()) << "switched off: the lamp goes out";
  for (int i = 0; i < 1001; i++) part->OnNetvar(write_value(1, 0, 1, 1));
  EXPECT_EQ(part->queue_size(), 1001u);
  part->OnNetvar(write_value(1, 0, 1, 1));
  EXPECT_EQ(part->queue_size(), 1001u) << "only the oldest goes";
}

TEST_F(AbiPart, Mc1500PollsEveryFunctionInTurnAndReportsASilentPanel) {
  LogCapture log;
  config.m_abi_config.m_typ = 7;          // polls like an MC-1500
  config.m_abi_config.m_baudrate = 2000;  // not a known rate: 9600
  config.EibUnits().Replace({Unit("ABI_Befehl_SB_Abstellen", 2, 0, 1, 14),
                             Unit("ABI_Befehl_SB_Extern_Unscharf_Sperre_Ein", 2, 0, 5, 14)});
  AckingPanel panel(pty);
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(part->link().port_open());
  EXPECT_EQ(part->link().address(), 0x00);
  {
    Fd slave(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY));
    struct termios tio;
    ASSERT_EQ(tcgetattr(slave.fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  }

  ASSERT_TRUE(LogCapture::wait_for("ABI::error communication\n", 1, 2 * nettest::kWaitMs));
  ASSERT_TRUE(wait_until([&] { return panel.count() >= 10; }));
  std::vector<Bytes> frames = panel.frames();
  EXPECT_EQ(frames[0], frame(0x00, 0x80, 0, {}));  // the null message after start
  for (int i = 0; i < 8; i++) EXPECT_EQ(frames[1 + i], frame(0x00, 0x90 + i, 0, {})) << i;
  EXPECT_EQ(frames[9], frame(0x00, 0x90, 0, {}));  // and over again
  // Another round without an answer of the panel is not logged again.
  ASSERT_TRUE(wait_until([&] { return panel.count() >= 19; }));
  EXPECT_EQ(LogCapture::count("ABI::error communication\n"), 1);

  // Of the commands only the family-independent ones go out.
  part->OnNetvar(write_value(2, 0, 1, 3));
  part->OnNetvar(write_value(2, 0, 5, 2));
  const Bytes sperre = frame(0x00, 0x88, 0, {0x10, 0x26, 0x01});
  ASSERT_TRUE(wait_until([&] {
    for (const Bytes& f : panel.frames())
      if (f == sperre) return true;
    return false;
  }));
  for (const Bytes& f : panel.frames()) EXPECT_NE(f, frame(0x00, 0x92, 2, {}));
  int commands = 0;
  for (const Bytes& f : panel.frames()) commands += f[5] == 0x88 ? 1 : 0;
  EXPECT_EQ(commands, 1);
  part.reset();  // the part ends before the panel
}

// A panel that takes nothing on its line: every panel the part polls puts
// its lamp out and logs the outage once; the MC-1100, which is not polled,
// keeps its lamp.
TEST_F(AbiPart, EveryPolledPanelThatAnswersNothingPutsItsLampOut) {
  struct Case {
    int32_t typ;
    const char* model;
    bool polled;
  };
  const Case cases[] = {{0, "MC-1500", true}, {1, "MC-1200", true}, {2, "MC-1100", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    LogCapture log;
    config.m_abi_config.m_typ = c.typ;
    make_part();
    part->link().port().set_read_attempts(3);  // the panel stays silent: short waits
    ASSERT_EQ(part->start(), 1);
    EXPECT_TRUE(LogCapture::wait_for("giving up after 3 trys"));
    if (c.polled) {
      EXPECT_TRUE(wait_until([&] { return !part->reports_running(); }, 4 * nettest::kWaitMs));
      // The line follows the lamp on the part's thread.
      EXPECT_TRUE(wait_until([&] { return LogCapture::count("ABI::error communication\n") >= 1; }));
      EXPECT_EQ(LogCapture::count("ABI::error communication\n"), 1);
    } else {
      EXPECT_TRUE(part->reports_running());
      EXPECT_EQ(LogCapture::count("ABI::error communication\n"), 0);
    }
    part.reset();
  }
}

// A command held for a silent panel does not stop the polls: the panel's
// lamp still goes out, and the command is still waiting.
TEST_F(AbiPart, AHeldCommandLeavesThePollsToFindASilentPanel) {
  LogCapture log;
  make_part();
  part->link().port().set_read_attempts(3);  // the panel stays silent: short waits
  ASSERT_EQ(part->start(), 1);
  part->link().queue_command(0x10, 0x20, 0x00);
  EXPECT_TRUE(wait_until([&] { return !part->reports_running(); }, 4 * nettest::kWaitMs));
  EXPECT_TRUE(wait_until([&] { return LogCapture::count("ABI::error communication\n") >= 1; }));
  const std::vector<_abi_msg> queued = part->link().queued();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(wire_of(queued.front()), frame(0x00, 0x88, 0, {0x10, 0x20, 0x00}));
  part.reset();
}

TEST_F(AbiPart, AllStatesAreSentAgainEverySixtySeconds) {
  CManualClock clock(1700000000000LL);
  SetClock(&clock);
  config.EibUnits().Replace(
      {Unit("ABI_Stoerung_Batterie", 1, 0, 2, 1), Unit("ABI_Status_MG_Aus_MG150", 1, 0, 3, 1)});
  AckingPanel panel(pty);
  make_part();
  ASSERT_EQ(part->start(), 1);
  ASSERT_TRUE(wait_until([&] { return panel.count() >= 2; }));  // the thread polls
  EXPECT_EQ(router.count(), 0u);

  // Exactly 60 s: not yet, though the thread went round since.
  size_t polls = panel.count();
  clock.advance_ms(60000);
  ASSERT_TRUE(wait_until([&] { return panel.count() >= polls + 2; }));
  EXPECT_EQ(router.count(), 0u);
  clock.advance_ms(1000);
  ASSERT_TRUE(wait_until([&] { return router.count() == 2; }));
  EXPECT_EQ(router.at(0).t.dest[2], 2);  // faults before the MG table
  EXPECT_EQ(router.at(1).t.dest[2], 3);
  EXPECT_EQ(router.at(0).channel, 17);
  polls = panel.count();
  clock.advance_ms(30000);
  ASSERT_TRUE(wait_until([&] { return panel.count() >= polls + 2; }));
  EXPECT_EQ(router.count(), 2u);
  clock.advance_ms(31000);
  ASSERT_TRUE(wait_until([&] { return router.count() == 4; }));
  part.reset();
}

// Garbage on the line: every message the panel announces is malformed. The
// log grows by one line per kind, and by the count once the link stops.
TEST_F(AbiLink, GarbageOnTheLineGrowsTheLogByAFewLines) {
  LogCapture log;
  constexpr int kFlood = 60;
  for (int k = 0; k < kFlood; ++k) {
    panel_sends({0x02, 0x03, 0x04, 0x02, 0x00, 0x20, 0x00});  // L1 != L2
    ASSERT_EQ(pty.read(1), Bytes{0x15});
  }
  EXPECT_EQ(LogCapture::count("error L1: 3 != L2: 4\n"), 1);
  comm.close();
  EXPECT_EQ(LogCapture::count("error L1 != L2 ... and 59 more\n"), 1);
}
