// The Kostal inverter part against a scripted inverter on 127.0.0.1: the
// request frames, the decoding of the four answers into the value slots,
// missing answers, the connection state and message 58, and the poll
// schedule driven by a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clock.h"
#include "common/net_test_util.h"
#include "daemon_flags.h"
#include "devices/wr_kostal.h"
#include "part_factory.h"

using nettest::Fd;
using nettest::LogCapture;
using nettest::wait_until;

namespace {

// A scripted inverter: accepts connections, reads 8-byte requests and
// answers each with the bytes scripted for its command byte (nothing when
// none are scripted). Records every request.
class FakeInverter {
 public:
  FakeInverter() : m_listen(nettest::tcp_listen(0)) {
    m_thread = std::thread([this] { run(); });
  }
  ~FakeInverter() {
    {
      std::lock_guard<std::mutex> g(m_pace_mutex);
      m_stop.store(true);
    }
    m_pace.notify_all();
    m_thread.join();
  }
  int port() const { return nettest::bound_port(m_listen.fd); }

  void script(uint8_t command, std::vector<uint8_t> answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_answers[command] = std::move(answer);
  }
  // Every answer goes out one byte at a time, a byte every gap_ms.
  void trickle(int gap_ms) { m_gap_ms.store(gap_ms); }
  std::vector<std::vector<uint8_t>> requests() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
  }
  int connections() const { return m_connections.load(); }

 private:
  void run() {
    while (!m_stop.load()) {
      pollfd p{m_listen.fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      Fd conn(::accept(m_listen.fd, nullptr, nullptr));
      if (conn.fd < 0) continue;
      ++m_connections;
      serve(conn.fd);
    }
  }
  void serve(int fd) {
    while (!m_stop.load()) {
      std::vector<uint8_t> req;
      while (req.size() < 8 && !m_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t b[8];
        ssize_t n = ::recv(fd, b, 8 - req.size(), 0);
        if (n <= 0) return;  // the part closed the connection
        req.insert(req.end(), b, b + n);
      }
      if (req.size() < 8) return;
      std::vector<uint8_t> answer;
      {
        std::lock_guard<std::mutex> g(m_mutex);
        m_requests.push_back(req);
        auto it = m_answers.find(req[5]);
        if (it != m_answers.end()) answer = it->second;
      }
      if (m_gap_ms.load() == 0) {
        if (!answer.empty()) nettest::send_bytes(fd, answer.data(), answer.size());
        continue;
      }
      for (uint8_t b : answer) {
        // The pace of a slow device, not a wait for the part.
        {
          std::unique_lock<std::mutex> pace(m_pace_mutex);
          m_pace.wait_for(pace, std::chrono::milliseconds(m_gap_ms.load()),
                          [this] { return m_stop.load(); });
        }
        if (m_stop.load() || ::send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
      }
    }
  }

  Fd m_listen;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_gap_ms{0};
  // The trickle's pace, cut short when the inverter stops.
  std::mutex m_pace_mutex;
  std::condition_variable m_pace;
  std::mutex m_mutex;
  std::map<uint8_t, std::vector<uint8_t>> m_answers;
  std::vector<std::vector<uint8_t>> m_requests;
  std::thread m_thread;
};

void put16(std::vector<uint8_t>& a, size_t at, uint16_t v) {
  a[at] = static_cast<uint8_t>(v);
  a[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& a, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) a[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// An answer frame of inverter 255 to command: start, address, command,
// fill bytes, checksum (all bytes but the last add up to 0), closing 0.
std::vector<uint8_t> answer_frame(uint8_t command, size_t length) {
  std::vector<uint8_t> a(length, 0xEE);
  a[0] = KOSTAL_START;
  a[KOSTAL_ANSWER_ADDRESS] = 0xFF;
  a[KOSTAL_ANSWER_COMMAND] = command;
  a[length - 1] = 0;
  return a;
}

// Sets the checksum of an answer frame after its fields were filled in.
std::vector<uint8_t> sealed(std::vector<uint8_t> a) {
  if (a.size() < 2) return a;
  uint8_t sum = 0;
  for (size_t k = 0; k + 2 < a.size(); k++) sum = static_cast<uint8_t>(sum + a[k]);
  a[a.size() - 2] = static_cast<uint8_t>(0x100 - sum);
  return a;
}

std::vector<uint8_t> energy_answer(uint8_t command, uint32_t kwh) {
  std::vector<uint8_t> a = answer_frame(command, 11);
  put32(a, 5, kwh);
  return sealed(a);
}

std::vector<uint8_t> state_answer(uint8_t state, uint8_t fault, uint16_t code) {
  std::vector<uint8_t> a = answer_frame(0x57, 15);
  a[5] = state;
  a[6] = fault;
  put16(a, 7, code);
  return sealed(a);
}

// Strings s: voltage 100+s, current 10+s, power 1000+100 s; phases p:
// voltage 230+p, current 5+p, power 500+10 p. Unpublished fields are 0xEE.
std::vector<uint8_t> values_answer() {
  std::vector<uint8_t> a = answer_frame(0x43, 73);
  for (int s = 0; s < 3; s++) {
    put16(a, 5 + 10 * s, static_cast<uint16_t>(100 + s));
    put16(a, 7 + 10 * s, static_cast<uint16_t>(10 + s));
    put16(a, 9 + 10 * s, static_cast<uint16_t>(1000 + 100 * s));
  }
  for (int p = 0; p < 3; p++) {
    put16(a, 35 + 8 * p, static_cast<uint16_t>(230 + p));
    put16(a, 37 + 8 * p, static_cast<uint16_t>(5 + p));
    put16(a, 39 + 8 * p, static_cast<uint16_t>(500 + 10 * p));
  }
  return sealed(a);
}

struct Sent {
  _eib_telegram t;
  int channel;
};

}  // namespace

TEST(WrKostalFrame, RequestBytesAndChecksums) {
  const std::vector<std::vector<uint8_t>> for_255 = {
      {0x62, 0xFF, 0x03, 0xFF, 0x00, 0x45, 0x58, 0x00},
      {0x62, 0xFF, 0x03, 0xFF, 0x00, 0x9D, 0x00, 0x00},
      {0x62, 0xFF, 0x03, 0xFF, 0x00, 0x57, 0x46, 0x00},
      {0x62, 0xFF, 0x03, 0xFF, 0x00, 0x43, 0x5A, 0x00}};
  const uint8_t checksums_for_1[] = {0x54, 0xFC, 0x42, 0x56};
  for (int r = 0; r < KOSTAL_REQUEST_COUNT; r++) {
    uint8_t out[KOSTAL_REQUEST_SIZE];
    CQuarzel_WR_Kostal::BuildRequest(255, kKostalRequests[r].command, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), for_255[r]) << "request " << r;
    CQuarzel_WR_Kostal::BuildRequest(1, kKostalRequests[r].command, out);
    EXPECT_EQ(out[6], checksums_for_1[r]) << "request " << r;
  }
}

TEST(WrKostalFrame, StateTextsAndConnectCounter) {
  const std::pair<int, const char*> texts[] = {
      {0, "Aus"},        {1, "Leerlauf"}, {2, "Anfahren"}, {3, "Einsp. MPP"}, {4, "Abg.Einsp."},
      {5, "Einspeisen"}, {6, "------"},   {9, "------"},   {255, "------"}};
  for (const auto& t : texts) {
    EXPECT_STREQ(CQuarzel_WR_Kostal::StateText(static_cast<uint8_t>(t.first)), t.second);
  }
  // First connect 2; 254 connects later 0, then 2 again.
  uint8_t count = NextConnectCount(0);
  EXPECT_EQ(count, 2);
  for (int k = 0; k < 253; k++) count = NextConnectCount(count);
  EXPECT_EQ(count, 255);
  count = NextConnectCount(count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(NextConnectCount(count), 2);
}

class WrKostalPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    config = std::make_unique<CConfig>();
    config->m_eibd_config.Addr_Sender[0] = 1;
    config->m_eibd_config.Addr_Sender[1] = 2;
    config->m_eibd_config.Addr_Sender[2] = 3;
    for (_wr_kostal_config& d : config->m_wr_kostal_config) {
      d.m_id = 255;
      d.m_intervall = 10;
    }
  }
  void TearDown() override {
    part.reset();
    SetClock(nullptr);
  }

  // Inverter i on the fake's port; every slot but the state text gets a
  // data point of EIS type 11 at 5/i/slot.
  void enable(int i, int port) {
    _wr_kostal_config& d = config->m_wr_kostal_config[i];
    d.UseIt = 1;
    CopyText(d.m_ip_addr, sizeof(d.m_ip_addr), "127.0.0.1");
    d.m_port = port;
    for (int slot = 0; slot < 26; slot++) {
      if (slot == KOSTAL_SLOT_STATE_TEXT) continue;
      d.Unit[slot].Eis_Typ = 11;
      d.Unit[slot].Addr_Write[0] = 5;
      d.Unit[slot].Addr_Write[1] = static_cast<uint8_t>(i);
      d.Unit[slot].Addr_Write[2] = static_cast<uint8_t>(slot);
    }
  }
  void script_all(FakeInverter& fake) {
    fake.script(0x45, energy_answer(0x45, 123456));
    fake.script(0x9D, energy_answer(0x9D, 42));
    fake.script(0x57, state_answer(3, 0, 0));
    fake.script(0x43, values_answer());
  }
  void make_part() {
    PartOutlets out;
    out.send_netvar = [this](const _eib_telegram& t, int channel) {
      std::lock_guard<std::mutex> g(mutex);
      sent.push_back({t, channel});
    };
    out.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
      std::lock_guard<std::mutex> g(mutex);
      const uint8_t* b = static_cast<const uint8_t*>(data);
      panels.push_back({id, std::vector<uint8_t>(b, b + size)});
    };
    part = CreatePart(PART_WR_KOSTAL, *config, out);
    kostal = dynamic_cast<CQuarzel_WR_Kostal*>(part.get());
    ASSERT_NE(kostal, nullptr);
    kostal->set_timeouts(1000, 300);
  }
  std::vector<Sent> sent_copy() {
    std::lock_guard<std::mutex> g(mutex);
    return sent;
  }
  // Slot -> value of the telegrams to 5/i/slot (the last one of each slot).
  std::map<int, uint32_t> values_of(int i) {
    std::map<int, uint32_t> v;
    for (const Sent& s : sent_copy()) {
      if (s.t.dest[0] != 5 || s.t.dest[1] != i || s.t.eis != 11) continue;
      v[s.t.dest[2]] = ReadUInt32BE(s.t.data);
    }
    return v;
  }
  std::vector<Sent> texts() {
    std::vector<Sent> v;
    for (const Sent& s : sent_copy())
      if (s.t.eis == 15) v.push_back(s);
    return v;
  }
  std::vector<uint8_t> status() {
    {
      std::lock_guard<std::mutex> g(mutex);
      panels.clear();
    }
    part->send_status();
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(panels.size(), 1u);
    if (panels.empty()) return {};
    EXPECT_EQ(panels[0].first, MSG_WR_KOSTAL_STATE);
    return panels[0].second;
  }

  std::unique_ptr<CConfig> config;
  PartPtr<CDaemonPart> part;
  CQuarzel_WR_Kostal* kostal = nullptr;
  std::mutex mutex;
  std::vector<Sent> sent;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> panels;
};

TEST_F(WrKostalPart, PollPublishesEverySlotInOrder) {
  FakeInverter fake;
  script_all(fake);
  enable(1, fake.port());
  config->m_wr_kostal_config[1].Unit[KOSTAL_SLOT_STATE_TEXT].Addr_Write[0] = 6;
  make_part();
  LogCapture log;

  kostal->poll(1);

  const auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 4u);
  for (int r = 0; r < 4; r++) EXPECT_EQ(reqs[r][5], kKostalRequests[r].command);
  EXPECT_EQ(fake.connections(), 1);

  const std::vector<Sent> all = sent_copy();
  ASSERT_EQ(all.size(), 26u);
  std::vector<int> order;
  for (const Sent& s : all) {
    EXPECT_EQ(s.channel, GetPartDescriptor(PART_WR_KOSTAL).channel);
    EXPECT_EQ(s.t.cmd, CMD_WRITE);
    EXPECT_EQ(s.t.src[0], 1);
    EXPECT_EQ(s.t.src[1], 2);
    EXPECT_EQ(s.t.src[2], 3);
    order.push_back(s.t.eis == 15 ? static_cast<int>(KOSTAL_SLOT_STATE_TEXT) : s.t.dest[2]);
  }
  std::vector<int> expected_order;
  for (int slot = 0; slot < 26; slot++) expected_order.push_back(slot);
  EXPECT_EQ(order, expected_order);

  std::map<int, uint32_t> v = values_of(1);
  EXPECT_EQ(v[0], 123456u);
  EXPECT_EQ(v[1], 42u);
  EXPECT_EQ(v[2], 3u);
  EXPECT_EQ(v[4], 0u);
  EXPECT_EQ(v[5], 0u);
  for (int s = 0; s < 3; s++) {
    EXPECT_EQ(v[6 + 3 * s], 100u + s);
    EXPECT_EQ(v[7 + 3 * s], 10u + s);
    EXPECT_EQ(v[8 + 3 * s], 1000u + 100 * s);
  }
  for (int p = 0; p < 3; p++) {
    EXPECT_EQ(v[15 + 3 * p], 230u + p);
    EXPECT_EQ(v[16 + 3 * p], 5u + p);
    EXPECT_EQ(v[17 + 3 * p], 500u + 10 * p);
  }
  EXPECT_EQ(v[24], 1000u + 1100u + 1200u);
  EXPECT_EQ(v[25], 500u + 510u + 520u);

  const std::vector<Sent> t = texts();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].t.dest[0], 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(t[0].t.data), "Einsp. MPP");
  EXPECT_EQ(t[0].t.eis, EIS_TEXT);
  // The text's type is the telegram's: the settings record the panel's
  // pages and a reload share keeps the data point's own.
  EXPECT_EQ(config->m_wr_kostal_config[1].Unit[KOSTAL_SLOT_STATE_TEXT].Eis_Typ, EIS_NONE);

  EXPECT_EQ(LogCapture::count("<-KOSTAL:"), 1);
  EXPECT_EQ(LogCapture::count("HEX: "), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::127.0.0.1 = 127.0.0.1"), 1);
  EXPECT_EQ(kostal->connected(1), 1);
  EXPECT_EQ(kostal->connect_count(1), 2);
}

// Unknown state, fault code masked by a zero fault byte, and a fault that
// publishes its code.
TEST_F(WrKostalPart, StateAnswerCases) {
  struct Case {
    uint8_t state, fault;
    uint16_t code;
    const char* text;
    uint32_t published_code;
  };
  const Case cases[] = {
      {9, 0, 0x1234, "------", 0}, {5, 0, 77, "Einspeisen", 0}, {1, 2, 0x0304, "Leerlauf", 0x0304}};
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  make_part();
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> g(mutex);
      sent.clear();
    }
    fake.script(0x57, state_answer(c.state, c.fault, c.code));
    kostal->poll(0);
    std::map<int, uint32_t> v = values_of(0);
    EXPECT_EQ(v[2], c.state);
    EXPECT_EQ(v[4], c.fault);
    EXPECT_EQ(v[5], c.published_code);
    const std::vector<Sent> t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(t[0].t.data), c.text);
    // Slot 3 has no data point: the text still goes out, without an address.
    EXPECT_FALSE(_eib_unit::is_addr_set(t[0].t.dest));
  }
}

// Whole answers to the first request that are not its answer: slot 0 stays
// silent (no 4294967296 kWh from all-0xFF bytes), every later request still
// publishes, and the rejects are logged with a bound.
TEST_F(WrKostalPart, AnswersFailingTheirChecksPublishNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
  };
  std::vector<uint8_t> wrong_start = energy_answer(0x45, 7);
  wrong_start[0] = 0x63;
  std::vector<uint8_t> wrong_address = answer_frame(0x45, 11);
  wrong_address[KOSTAL_ANSWER_ADDRESS] = 0x01;
  std::vector<uint8_t> bad_checksum = energy_answer(0x45, 7);
  bad_checksum[6] ^= 0x10;
  const Case cases[] = {
      {"all 0xFF", std::vector<uint8_t>(11, 0xFF)},
      {"random bytes", {0x13, 0x9A, 0x00, 0x7F, 0x45, 0x01, 0x02, 0x03, 0x04, 0x55, 0xAA}},
      {"wrong start", sealed(wrong_start)},
      {"another inverter", sealed(wrong_address)},
      {"answer to another command", energy_answer(0x9D, 7)},
      {"bad checksum", bad_checksum},
  };
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  make_part();
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> g(mutex);
      sent.clear();
    }
    fake.script(0x45, c.answer);
    kostal->poll(0);
    std::map<int, uint32_t> v = values_of(0);
    EXPECT_EQ(v.count(0), 0u);
    EXPECT_EQ(v[1], 42u);
    EXPECT_EQ(v[25], 1530u);
    EXPECT_EQ(v.size(), 24u);  // slots 1 to 25 but the text slot
  }
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::invalid answer"), 1);
  part->stop();
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::invalid answer ... and 5 more"), 1);
}

// An answer cut short ends the poll at its deadline: what would come late
// must not be read as the next answer.
TEST_F(WrKostalPart, AnAnswerMissingItsDeadlineEndsThePoll) {
  FakeInverter fake;
  script_all(fake);
  fake.script(0x45, {KOSTAL_START, 0xFF, 0x03});
  enable(0, fake.port());
  make_part();

  kostal->poll(0);

  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_TRUE(values_of(0).empty());
  EXPECT_EQ(kostal->connected(0), 0) << "no valid answer came";
}

// Two inverters, the second accepting the connection but never answering
// (off behind its converter): message 58 shows only the first connected,
// its count rising with each answered poll, the silent one's staying 0; the
// silence is logged once, and again only after the inverter answered.
TEST_F(WrKostalPart, AnInverterThatAcceptsTheConnectionButStaysSilentIsNotConnected) {
  FakeInverter good;
  script_all(good);
  FakeInverter silent;
  enable(0, good.port());
  enable(1, silent.port());
  make_part();
  LogCapture log;

  for (int k = 0; k < 3; k++) {
    kostal->poll(0);
    kostal->poll(1);
  }
  EXPECT_EQ(silent.connections(), 3);
  EXPECT_EQ(status(), std::vector<uint8_t>({1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(values_of(1).empty());
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::no answer from 127.0.0.1\n"), 1);

  script_all(silent);
  kostal->poll(1);
  EXPECT_EQ(status(), std::vector<uint8_t>({1, 4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  silent.script(0x45, {});
  kostal->poll(1);
  EXPECT_EQ(kostal->connected(1), 0);
  EXPECT_EQ(kostal->connect_count(1), 2);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::no answer from 127.0.0.1\n"), 2);
}

// An inverter that sends its answers one byte at a time, each byte well
// within the answer wait, holds the poll for one answer wait in all; the
// other inverter is still polled every second.
TEST_F(WrKostalPart, ATricklingInverterDelaysTheOthersByOneAnswerWait) {
  FakeInverter slow;
  script_all(slow);
  slow.trickle(60);
  FakeInverter good;
  script_all(good);
  enable(0, slow.port());
  enable(1, good.port());
  config->m_wr_kostal_config[0].m_intervall = 1;
  config->m_wr_kostal_config[1].m_intervall = 1;
  make_part();
  kostal->set_timeouts(1000, 300);

  // One poll of the slow inverter: one answer wait, not one per byte.
  const auto t0 = std::chrono::steady_clock::now();
  kostal->poll(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_EQ(slow.requests().size(), 1u);
  EXPECT_TRUE(values_of(0).empty());

  // On the part thread: each new second polls both; the good one answers.
  CManualClock clock(1700000000000);
  SetClock(&clock);
  ASSERT_EQ(part->start(), 1);
  const auto t1 = std::chrono::steady_clock::now();
  for (int k = 1; k <= 3; k++) {
    clock.advance_ms(1000);
    EXPECT_TRUE(wait_until([&] { return good.connections() == k; })) << "second " << k;
  }
  // Three turns of one answer wait each (the old per-byte wait took over
  // 4 s per turn).
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(6000));
  EXPECT_EQ(values_of(1).size(), 25u);
  part->stop();
}

TEST_F(WrKostalPart, SlotsWithoutDataPointAreSkipped) {
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  config->m_wr_kostal_config[0].Unit[0].Eis_Typ = 0;               // no type
  memset(config->m_wr_kostal_config[0].Unit[1].Addr_Write, 0, 3);  // no address
  make_part();

  kostal->poll(0);

  std::map<int, uint32_t> v = values_of(0);
  EXPECT_EQ(v.count(0), 0u);
  EXPECT_EQ(v.count(1), 0u);
  EXPECT_EQ(v[2], 3u);
}

TEST_F(WrKostalPart, RefusedConnectMarksDisconnected) {
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  enable(1, nettest::free_tcp_port());
  make_part();
  LogCapture log;

  kostal->poll(0);
  kostal->poll(1);

  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::Error connect to: 127.0.0.1"), 1);
  EXPECT_EQ(values_of(1).size(), 0u);
  EXPECT_EQ(status(), std::vector<uint8_t>({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A host name resolves to its address before the connect.
  CopyText(config->m_wr_kostal_config[0].m_ip_addr, NET_DEVICE_IP_SIZE, "localhost");
  kostal->poll(0);
  EXPECT_EQ(fake.connections(), 2);
  EXPECT_EQ(kostal->connect_count(0), 3);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::error gethostbyname"), 0);
}

// An address the C library would expand ("127.1" is 127.0.0.1, as
// "192.168.1" is 192.168.0.1) or one with a fifth number is no address:
// one line names it and nothing connects, where the look-up would have
// reached another host. The full address reaches the inverter.
TEST_F(WrKostalPart, AShortOrOverlongAddressConnectsNowhere) {
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  make_part();
  LogCapture log;
  for (const char* address : {"127.1", "127.0.1", "2130706433", "0x7f.1", "127.0.0.1.5"}) {
    SCOPED_TRACE(address);
    CopyText(config->m_wr_kostal_config[0].m_ip_addr, NET_DEVICE_IP_SIZE, address);
    kostal->poll(0);
    EXPECT_EQ(LogCapture::count(std::string("LookupHostIPv4 - ") + address +
                                " is no IPv4 address (a.b.c.d) and no host name"),
              1);
    EXPECT_EQ(fake.connections(), 0);
  }
  CopyText(config->m_wr_kostal_config[0].m_ip_addr, NET_DEVICE_IP_SIZE, "127.0.0.1");
  kostal->poll(0);
  EXPECT_EQ(fake.connections(), 1);
  EXPECT_FALSE(values_of(0).empty());
}

// An inverter that is off for the night refuses every poll: the failure is
// logged once, and again only after it has answered in between.
TEST_F(WrKostalPart, AnInverterThatStaysOffIsLoggedOncePerOutage) {
  const int port = nettest::free_tcp_port();
  enable(0, port);
  make_part();
  LogCapture log;

  for (int k = 0; k < 5; k++) kostal->poll(0);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::Error connect to: 127.0.0.1"), 1);
  const int lines = LogCapture::count("CQuarzel_WR_Kostal::");
  for (int k = 0; k < 5; k++) kostal->poll(0);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::"), lines);
  EXPECT_EQ(kostal->connected(0), 0);

  // Back in the morning: it answers, then goes off again and is logged again.
  {
    FakeInverter fake;
    script_all(fake);
    config->m_wr_kostal_config[0].m_port = fake.port();
    kostal->poll(0);
    EXPECT_EQ(kostal->connected(0), 1);
  }
  config->m_wr_kostal_config[0].m_port = port;
  kostal->poll(0);
  kostal->poll(0);
  EXPECT_EQ(LogCapture::count("CQuarzel_WR_Kostal::Error connect to: 127.0.0.1"), 2);
}

// Polled in the first second after start, then every m_intervall seconds;
// an inverter with port 0 keeps the thread alive but is never contacted.
TEST_F(WrKostalPart, ScheduleFollowsWallClockSeconds) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  FakeInverter fake;
  script_all(fake);
  enable(0, fake.port());
  config->m_wr_kostal_config[0].m_intervall = 2;
  enable(2, 0);
  make_part();

  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  auto step = [&](int connections) {
    const int before = kostal->second_steps();
    clock.advance_ms(1000);
    EXPECT_TRUE(wait_until([&] { return kostal->second_steps() > before; }));
    EXPECT_EQ(fake.connections(), connections);
  };
  step(1);  // countdown 0: polled, reloaded with 2
  step(1);  // 2 -> 1
  step(2);  // 1 -> 0: polled
  EXPECT_EQ(kostal->countdown(0), 2);
  EXPECT_EQ(kostal->countdown(2), 8);  // its own interval of 10
  EXPECT_EQ(status()[1], 3);

  // Routed telegrams are taken and dropped.
  for (int k = 0; k < 5; k++) part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_TRUE(wait_until([&] { return part->taken_count() == 5; }));
  EXPECT_EQ(part->queue_size(), 0u);

  EXPECT_EQ(part->stop(), 1);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_EQ(status(), std::vector<uint8_t>(16, 0));
}

TEST_F(WrKostalPart, DisabledPartStartsNoThread) {
  make_part();
  EXPECT_EQ(part->start(), 1);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);
}

// A stop during a poll that waits for a silent inverter returns at once.
TEST_F(WrKostalPart, StopInterruptsAWaitingPoll) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  FakeInverter fake;  // answers nothing
  enable(0, fake.port());
  make_part();
  kostal->set_timeouts(1000, 20000);
  ASSERT_EQ(part->start(), 1);
  clock.advance_ms(1000);
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == 1; }));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(part->stop(), 1);
  // Far below the 20 s answer wait (generous: loaded machines).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5000));
  EXPECT_FALSE(part->thread_flag());
  EXPECT_EQ(fake.requests().size(), 1u);
}
