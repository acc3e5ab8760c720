// Presence simulation: recording switched by Unit_0, replay by Unit_1 at the
// recorded weekday, hour and minute, trimming and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "aw_sim.h"
#include "service_test_util.h"

namespace {

using service_test::LogCapture;
using service_test::ServiceTest;
using test_support::Unit;

class AwSimTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    _aw_sim_config& cfg = m_config.m_aw_sim_config;
    cfg.m_enable = 1;
    cfg.m_record_days = 14;
    cfg.EibUnit[0] = Unit("Rec", 5, 0, 0, EIS_SWITCH);
    cfg.EibUnit[1] = Unit("Play", 5, 0, 1, EIS_SWITCH);
    cfg.EibUnit[2] = Unit("Lamp", 1, 1, 1, EIS_COUNTER8);
    cfg.EibUnit[2].Addr_Listen[0][0] = 1;
    cfg.EibUnit[2].Addr_Listen[0][1] = 1;
    cfg.EibUnit[2].Addr_Listen[0][2] = 9;
    m_sim.reset(new CQuarzel_AW_Sim(m_config, MessageRecorder(), TelegramRecorder()));
  }
  void Enter() {
    ASSERT_EQ(m_sim->start(false), 1);
    m_sim->ThreadEnter();
  }
  void Route(const _eib_telegram& tel) {
    m_sim->OnNetvar(tel);
    m_sim->Pass();
  }
  static _log_record Rec(int64_t time, uint8_t sub, double value) {
    _log_record r;
    r.dest[0] = 1;
    r.dest[1] = 1;
    r.dest[2] = sub;
    r.eis = EIS_COUNTER8;
    r.cmd = CMD_WRITE;
    r.value = value;
    r.time = time;
    return r;
  }
  std::string Path() const { return cfg() + AW_SIM_FILE_NAME; }
  std::unique_ptr<CQuarzel_AW_Sim> m_sim;
};

TEST_F(AwSimTest, RecordsWritesBetweenStartAndStop) {
  Enter();
  LogCapture log;
  Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 1));
  EXPECT_TRUE(log.contains("CQuarzel_AW_Sim::Record_Start\n"));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].tel.dest[2], 1) << "replay switched off";
  EXPECT_EQ(Sent()[0].channel, 39);
  EXPECT_EQ(Sent()[0].tel.data[0], 0);

  Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 10));
  Route(Tel(1, 1, 9, CMD_WRITE, EIS_COUNTER8, 11));  // listen address
  Route(Tel(1, 1, 1, CMD_READ, EIS_COUNTER8, 0));
  Route(Tel(1, 1, 1, CMD_RESPONSE, EIS_COUNTER8, 12));
  Route(Tel(1, 1, 2, CMD_WRITE, EIS_COUNTER8, 13));  // not chosen
  Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 0));
  Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 0));
  EXPECT_EQ(log.count("CQuarzel_AW_Sim::Record_Stop\n"), 1);
  EXPECT_EQ(log.count("CQuarzel_AW_Sim::Write:"), 1);
  std::vector<_log_record> file;
  ASSERT_TRUE(ReadRecordFile(Path(), file));
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0].value, 10.0);
  EXPECT_EQ(file[1].value, 11.0);
  EXPECT_EQ(file[1].dest[2], 9);
  EXPECT_EQ(file[1].time, static_cast<int64_t>(m_clock.now()));
}

TEST_F(AwSimTest, ReplaySendsAtTheRecordedWeekdayAndMinute) {
  // Recorded on Monday 2024-02-26 at 18:30 and 18:31.
  m_clock.set_local(2024, 2, 26, 18, 30, 5);
  const int64_t at_1830 = m_clock.now();
  WriteRecordFile(Path(), {Rec(at_1830, 1, 10), Rec(at_1830 + 60, 2, 20)});
  m_clock.set_local(2024, 3, 11, 18, 29, 50);  // a later Monday
  Enter();
  LogCapture log;
  Route(Tel(5, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  EXPECT_TRUE(log.contains("CQuarzel_AW_Sim::Play_Start\n"));
  ClearSent();
  m_sim->replay_step();
  EXPECT_TRUE(Sent().empty()) << "18:29 is not the recorded minute";
  m_clock.advance_ms(15000);  // 18:30:05
  m_sim->replay_step();
  m_sim->replay_step();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u) << "the 18:31 record waits for its minute";
  EXPECT_EQ(sent[0].tel.dest[2], 1);
  EXPECT_EQ(sent[0].tel.data[0], 10);
  EXPECT_EQ(sent[0].channel, 39);
  m_clock.advance_ms(60000);
  m_sim->replay_step();
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(m_sim->replay_position(), 0u) << "the recording repeats";
}

// A record whose value is no number (NaN or an infinity, from a damaged
// file) is not replayed as 0 or as the type's largest value: it is left
// out with a line; the records beside it are replayed.
TEST_F(AwSimTest, ARecordThatHoldsNoNumberIsNotReplayed) {
  m_clock.set_local(2024, 2, 26, 18, 30, 5);
  const int64_t at_1830 = m_clock.now();
  WriteRecordFile(Path(), {Rec(at_1830, 1, NAN), Rec(at_1830, 2, INFINITY), Rec(at_1830, 3, 10)});
  m_clock.set_local(2024, 3, 11, 18, 30, 0);  // a later Monday
  Enter();
  LogCapture log;
  Route(Tel(5, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ClearSent();
  for (int i = 0; i < 4; ++i) m_sim->replay_step();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tel.dest[2], 3);
  EXPECT_EQ(sent[0].tel.data[0], 10);
  for (const char* dest : {"1/1/1", "1/1/2"}) {
    const std::string line =
        std::string("CQuarzel_AW_Sim::record to ") + dest + " holds no number, not replayed\n";
    EXPECT_EQ(log.count_line(line), 1) << dest;
  }
}

TEST_F(AwSimTest, TestModeRunsThroughTheRecordingInALoop) {
  m_config.m_aw_sim_config.m_record_test = 1;
  const int64_t t = m_clock.now() - 3 * 86400;
  WriteRecordFile(Path(), {Rec(t, 1, 1), Rec(t + 7000, 2, 2)});
  m_config.WriteDebitValue("Play", 1);
  Enter();
  ASSERT_TRUE(m_sim->replaying());
  for (int k = 0; k < 3 * CQuarzel_AW_Sim::kPassesPerStep; ++k) m_sim->Pass();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].tel.dest[2], 1);
  EXPECT_EQ(sent[1].tel.dest[2], 2);
  EXPECT_EQ(sent[2].tel.dest[2], 1);
}

TEST_F(AwSimTest, RestartResumesAtTheCurrentMinute) {
  m_clock.set_local(2024, 2, 26, 18, 0, 0);  // Monday
  const int64_t t = m_clock.now();
  WriteRecordFile(Path(), {Rec(t, 1, 1), Rec(t + 30 * 60, 2, 2), Rec(t + 31 * 60, 3, 3)});
  m_clock.set_local(2024, 3, 4, 18, 30, 20);
  m_config.WriteDebitValue("Play", 1);
  Enter();
  EXPECT_TRUE(m_sim->replaying());
  EXPECT_FALSE(m_sim->recording());
  EXPECT_EQ(m_sim->replay_position(), 1u);
}

// A replay switched on in a minute without a record goes on with the record
// whose minute comes next in the week, not with the first record days away.
TEST_F(AwSimTest, ReplayStartedInAQuietMinuteGoesOnWithTheNextRecord) {
  m_clock.set_local(2024, 2, 26, 18, 30, 0);  // Monday
  const int64_t monday = m_clock.now();
  const int64_t tuesday = monday + 86400;
  WriteRecordFile(Path(), {Rec(monday, 1, 1), Rec(tuesday, 2, 2), Rec(tuesday + 60, 3, 3)});
  m_clock.set_local(2024, 3, 4, 20, 0, 10);  // a later Monday, 20:00
  m_config.WriteDebitValue("Play", 1);
  Enter();
  ASSERT_TRUE(m_sim->replaying());
  EXPECT_EQ(m_sim->replay_position(), 1u) << "Tuesday's record comes next";
  m_clock.set_local(2024, 3, 5, 18, 30, 1);  // Tuesday
  m_sim->replay_step();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u) << "Tuesday's record goes out on Tuesday";
  EXPECT_EQ(sent[0].tel.dest[2], 2);
}

// More records in one minute than go out in it (one a step): the ones left
// are left for the next week, not sent late, and the records after them
// keep their times instead of everything waiting a week.
TEST_F(AwSimTest, RecordsLeftAtTheEndOfTheirMinuteAreLeftOut) {
  m_clock.set_local(2024, 2, 26, 18, 30, 0);  // Monday
  const int64_t t = m_clock.now();
  WriteRecordFile(Path(), {Rec(t, 1, 1), Rec(t + 1, 2, 2), Rec(t + 5 * 60, 3, 3)});
  m_clock.set_local(2024, 3, 4, 18, 30, 59);
  m_config.WriteDebitValue("Play", 1);
  Enter();
  ASSERT_EQ(m_sim->replay_position(), 0u);
  m_sim->replay_step();  // 18:30:59
  m_clock.advance_ms(2000);
  m_sim->replay_step();  // 18:31:01: the second 18:30 record has missed its minute
  m_sim->replay_step();  // the 18:35 record waits for its minute
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tel.dest[2], 1);
  m_clock.advance_ms(4 * 60000);  // 18:35:01
  m_sim->replay_step();
  m_sim->replay_step();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].tel.dest[2], 3);
}

// A replay started right after recording, and again after a restart with
// replay on, sends no record before its minute comes round in the next
// week, and then each once: a lamp recorded going on and off goes on and
// off once. A replay started in the minute of the records sends each of
// them once, not the recording over and over.
TEST_F(AwSimTest, AReplayStartedRightAfterRecordingSendsEachRecordOnce) {
  struct Case {
    const char* what;
    int play_after_s;  // from the recording's start at 10:00:00
    bool restart;
    std::vector<int> sent_at_once;  // the records' values sent in the 20 s
  };
  const Case cases[] = {
      {"the next minute", 150, false, {}},
      {"after a restart", 150, true, {}},
      {"in the records' minute", 50, false, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path());
    m_config.WriteDebitValue("Rec", 0);
    m_config.WriteDebitValue("Play", 0);
    m_sim.reset(new CQuarzel_AW_Sim(m_config, MessageRecorder(), TelegramRecorder()));
    m_clock.set_local(2024, 3, 4, 10, 0, 0);  // Monday
    Enter();
    Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 1));
    for (int second : {10, 20}) {
      m_clock.set_local(2024, 3, 4, 10, 0, second);
      Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, second == 10 ? 1 : 0));
    }
    if (c.play_after_s > 60) {
      m_clock.set_local(2024, 3, 4, 10, 1, 30);
      Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 7));
    }
    m_clock.set_local(2024, 3, 4, 10, c.play_after_s / 60, c.play_after_s % 60 - 1);
    Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 0));  // saved
    m_clock.advance_ms(1000);
    Route(Tel(5, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
    ASSERT_TRUE(m_sim->replaying());
    if (c.restart) {
      m_config.WriteDebitValue("Rec", 0);
      m_config.WriteDebitValue("Play", 1);
      m_sim->ThreadLeave();
      m_sim.reset(new CQuarzel_AW_Sim(m_config, MessageRecorder(), TelegramRecorder()));
      Enter();
      ASSERT_TRUE(m_sim->replaying());
    }
    ClearSent();
    const auto lamp = [&] {
      std::vector<std::pair<int64_t, int>> out;
      for (const auto& s : Sent()) {
        if (s.tel.dest[0] == 1) out.push_back({s.at_ms / 1000, s.tel.data[0]});
      }
      return out;
    };
    // 20 s in 100-ms passes.
    for (int pass = 0; pass < 200; ++pass) {
      m_sim->Pass();
      m_clock.advance_ms(100);
    }
    std::vector<int> values;
    for (const auto& sent : lamp()) values.push_back(sent.second);
    EXPECT_EQ(values, c.sent_at_once);

    // A week later the minutes come round: five minutes of passes send
    // each record once, in its own minute.
    ClearSent();
    m_clock.set_local(2024, 3, 11, 9, 59, 0);
    for (int pass = 0; pass < 5 * 600; ++pass) {
      m_sim->Pass();
      m_clock.advance_ms(100);
    }
    std::vector<std::pair<int64_t, int>> expected;
    m_clock.set_local(2024, 3, 11, 10, 0, 0);
    const int64_t ten = m_clock.now();
    expected.push_back({ten + 0, 1});
    expected.push_back({ten + 0, 0});
    if (c.play_after_s > 60) expected.push_back({ten + 60, 7});
    std::vector<std::pair<int64_t, int>> got = lamp();
    // Each goes out within its minute: the second the step fell on is cut
    // to the minute.
    for (auto& sent : got) sent.first -= sent.first % 60;
    EXPECT_EQ(got, expected);
  }
}

// Another configuration selected while recording: what was recorded goes
// into the old folder, and the new folder's recording and saved switch
// states take over; neither file gets the other's records.
TEST_F(AwSimTest, RecordingStaysWithItsConfiguration) {
  Enter();
  Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 1));
  Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 10));
  const std::string old_path = Path();
  std::filesystem::create_directories(m_base + "cfgb");
  ASSERT_TRUE(m_config.SetPathConfig("cfgb/"));
  const int64_t t = m_clock.now();
  WriteRecordFile(Path(), {Rec(t - 60, 1, 42)});

  ASSERT_EQ(m_sim->start(false), 1);
  std::vector<_log_record> old_file;
  ASSERT_TRUE(ReadRecordFile(old_path, old_file));
  ASSERT_EQ(old_file.size(), 1u);
  EXPECT_EQ(old_file[0].value, 10.0);
  EXPECT_FALSE(m_sim->recording()) << "the new folder saved no recording switch";
  ASSERT_EQ(m_sim->Recording().size(), 1u);
  EXPECT_EQ(m_sim->Recording()[0].value, 42.0);

  Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 11));
  m_sim->ThreadLeave();
  std::vector<_log_record> new_file;
  ASSERT_TRUE(ReadRecordFile(Path(), new_file));
  ASSERT_EQ(new_file.size(), 1u);
  EXPECT_EQ(new_file[0].value, 42.0);
}

// A device that floods recorded addresses: a minute keeps a few writes an
// address, its last write replacing the one before, and no more than the
// replay can send in it; so the recording stays bounded and each minute
// ends on the values it ended with. The next minute starts afresh.
TEST_F(AwSimTest, FloodedAddressesKeepTheRecordingBounded) {
  for (int sub = 10; sub < 64 + 2; ++sub) {
    m_config.m_aw_sim_config.EibUnit[sub] =
        Unit("P", 2, 0, static_cast<uint8_t>(sub), EIS_COUNTER8);
  }
  Enter();
  Route(Tel(5, 0, 0, CMD_WRITE, EIS_SWITCH, 1));
  m_clock.set_local(2024, 3, 11, 18, 30, 0);
  Route(Tel(1, 1, 9, CMD_WRITE, EIS_COUNTER8, 7));
  for (int i = 0; i < 5000; ++i) Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, i % 200));
  Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 201));
  auto rec = m_sim->Recording();
  ASSERT_EQ(rec.size(), 1u + CQuarzel_AW_Sim::kRecordsPerAddressMinute);
  EXPECT_EQ(rec[0].value, 7.0);
  EXPECT_EQ(rec[1].value, 0.0);  // the first writes of 1/1/1 stay
  EXPECT_EQ(rec.back().value, 201.0);

  // Many addresses in the next minute: no more than the replay can send in
  // it; an address that has records there still ends on its last write.
  m_clock.advance_ms(60000);
  const size_t before = rec.size();
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    for (int sub = 10; sub < 64 + 2; ++sub) Route(Tel(2, 0, sub, CMD_WRITE, EIS_COUNTER8, round));
  }
  Route(Tel(1, 1, 9, CMD_WRITE, EIS_COUNTER8, 8));  // left out
  Route(Tel(1, 1, 1, CMD_WRITE, EIS_COUNTER8, 8));  // left out
  Route(Tel(2, 0, 10, CMD_WRITE, EIS_COUNTER8, 202));
  rec = m_sim->Recording();
  ASSERT_EQ(rec.size(), before + CQuarzel_AW_Sim::kRecordsPerMinute);
  EXPECT_EQ(rec.back().value, 202.0);
  EXPECT_EQ(rec.back().dest[2], 10);
  EXPECT_EQ(log.count("CQuarzel_AW_Sim::minute full"), 1);
}

TEST_F(AwSimTest, RecordingIsTrimmedToTheRecordDays) {
  m_config.m_aw_sim_config.m_record_days = 1;
  const int64_t t = m_clock.now();
  WriteRecordFile(Path(), {Rec(t - 86401, 1, 1), Rec(t - 86400, 2, 2), Rec(t, 3, 3)});
  Enter();
  const auto rec = m_sim->Recording();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].value, 2.0);
}

TEST_F(AwSimTest, ClearMessageEmptiesTheRecordingAndAnswers) {
  WriteRecordFile(Path(), {Rec(m_clock.now(), 1, 1)});
  Enter();
  m_sim->Msg(MSG_AW_SIM_CLEAR, 0, nullptr, 4);
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, MSG_AW_SIM_CLEARED);
  EXPECT_EQ(msgs[0].conn, 4);
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tel.dest[2], 0);
  EXPECT_EQ(sent[1].tel.dest[2], 1);
}

TEST_F(AwSimTest, ThreadEndsWhenDisabled) {
  LogCapture log;
  ASSERT_EQ(m_sim->start(), 1);
  ASSERT_TRUE(
      test_support::wait_until([&] { return log.contains("thread_aw_sim_write - enter"); }));
  m_config.m_aw_sim_config.m_enable = 0;
  EXPECT_EQ(m_sim->start(), 0);
  EXPECT_FALSE(m_sim->running());
  EXPECT_TRUE(log.contains("CQuarzel_AW_Sim::thread_aw_sim_write - leave\n"));
}

}  // namespace
