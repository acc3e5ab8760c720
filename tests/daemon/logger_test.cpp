// Telegram logger: the record file format, logging rules, ageing into the
// ring of buffer files and the transfer of records to the panels.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <random>
#include <utility>

#include "atomic_file.h"
#include "ini_file.h"
#include "log_transfer.h"
#include "logger.h"
#include "service_test_util.h"
#include "test_support/log_bound.h"

namespace {

using service_test::LogCapture;
using service_test::ServiceTest;
using test_support::Unit;

class LoggerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_config.EibUnits().Replace(
        {Unit("Temp", 1, 2, 3, EIS_FLOAT4), Unit("Lamp", 1, 2, 4, EIS_SWITCH)});
    _logging_config& lc = m_config.m_logging_config;
    lc.History = 3;
    lc.MaxInternalLog = 1;
    lc.MaxInternalLogSuffix = 0;
    lc.ChangesOnly = 1;
    SetChannel(0, 0, "Temp", 0);
  }
  void SetChannel(int i, int j, const char* name, int filter) {
    _log_channel& ch = m_config.m_logging_config.channels[i][j];
    CopyText(ch.EibUnitName, sizeof(ch.EibUnitName), name);
    ch.Activ = 1;
    ch.Filter = filter;
  }
  static _log_record Rec(int64_t time, double value) {
    _log_record r;
    r.dest[0] = 1;
    r.dest[1] = 2;
    r.dest[2] = 3;
    r.eis = EIS_FLOAT4;
    r.cmd = CMD_WRITE;
    r.value = value;
    r.time = time;
    return r;
  }
  std::string IniValue(const std::string& key) {
    CIniFile ini;
    ini.Read(cfg(), LOG_INI_NAME);
    return ini.GetString("Global", key, "");
  }
};

TEST(LoggerRecord, LittleEndianLayout) {
  _log_record r;
  r.src[0] = 1;
  r.dest[2] = 9;
  r.eis = 5;
  r.cmd = 2;
  r.value = 1.0;  // 0x3FF0000000000000
  r.time = 0x0102030405060708;
  uint8_t b[LOG_RECORD_SIZE];
  LogRecordToBytes(r, b);
  const uint8_t expected[24] = {1, 0, 0,    0,    0, 9, 5, 2, 0, 0, 0, 0,
                                0, 0, 0xF0, 0x3F, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(0, memcmp(b, expected, sizeof(b)));
  const _log_record back = LogRecordFromBytes(b);
  EXPECT_EQ(back.time, r.time);
  EXPECT_EQ(back.value, 1.0);
}

TEST_F(LoggerTest, TruncatedLastRecordIsIgnored) {
  std::ofstream(cfg() + "quarzel.log", std::ios::binary) << std::string(50, '\0');
  LogCapture log;
  CLogBuffer buffer(m_config);
  buffer.Init();
  EXPECT_EQ(buffer.RecentCount(), 2u);
  EXPECT_TRUE(log.contains("quarzel.log: 2 bytes after the last whole record ignored\n"));
}

TEST_F(LoggerTest, KillDuringSavesLeavesWholeRecords) {
  // A save killed at any moment leaves the old or the new file, never a
  // cut one; what the kills leave behind is removed at the next start and
  // never listed.
  const std::string path = cfg() + "quarzel.log";
  std::vector<_log_record> records;
  for (int k = 0; k < 2000; ++k) records.push_back(Rec(k, k));
  ASSERT_TRUE(WriteRecordFile(path, records));
  std::mt19937 random(7);
  for (int round = 0; round < 100; ++round) {
    const uintmax_t before = std::filesystem::file_size(path);
    records.push_back(Rec(round, round));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) WriteRecordFile(path, records);
    }
    usleep(random() % 3000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const uintmax_t after = std::filesystem::file_size(path);
    ASSERT_EQ(after % LOG_RECORD_SIZE, 0u) << round;
    ASSERT_GE(after, before) << round;
  }
  std::vector<std::string> listed;
  ASSERT_TRUE(ListDirectory(cfg(), listed));
  EXPECT_EQ(listed, std::vector<std::string>{"quarzel.log"});
  // Every leftover is told, however many the kills left.
  test_support::UnboundedLog unbounded;
  LogCapture log;
  const int left = RemoveAtomicLeftovers(cfg());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cfg()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(LogCapture::count("removed unfinished file: "), left);
}

TEST_F(LoggerTest, CommandsChangesOnlyAndActivation) {
  CLogBuffer buffer(m_config);
  buffer.Init();
  buffer.AddTelegram(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, 7));
  EXPECT_EQ(buffer.RecentCount(), 0u) << "nothing during the activation countdown";
  buffer.SetActivation(0);

  buffer.AddTelegram(Tel(1, 2, 3, CMD_READ, EIS_FLOAT4, 0));
  EXPECT_EQ(buffer.RecentCount(), 0u);
  for (double v : {5.0, 5.0, 6.0}) buffer.AddTelegram(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, v));
  buffer.AddTelegram(Tel(1, 2, 3, CMD_RESPONSE, EIS_FLOAT4, 8));
  buffer.AddTelegram(Tel(1, 2, 9, CMD_WRITE, EIS_FLOAT4, 1));  // no channel
  const std::vector<_log_record> log = buffer.RecentLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].value, 5.0);
  EXPECT_EQ(log[1].value, 6.0);
  EXPECT_EQ(log[2].cmd, CMD_RESPONSE);
  EXPECT_EQ(log[2].eis, EIS_FLOAT4);
  EXPECT_EQ(log[2].time, static_cast<int64_t>(m_clock.now()));
}

TEST_F(LoggerTest, SampledChannelLogsOncePerIntervalWithArrivalTime) {
  SetChannel(0, 0, "Temp", 60);
  CLogBuffer buffer(m_config);
  buffer.Init();
  buffer.SetActivation(0);
  std::vector<int64_t> arrivals;
  for (int s = 1; s <= 180; ++s) {
    m_clock.advance_ms(1000);
    buffer.AddTelegram(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, s));
    arrivals.push_back(m_clock.now());
    buffer.SampleChannels();
  }
  const std::vector<_log_record> log = buffer.RecentLog();
  ASSERT_EQ(log.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(log[k].value, 60.0 * (k + 1));
    EXPECT_EQ(log[k].time, arrivals[60 * (k + 1) - 1]);
  }
}

TEST_F(LoggerTest, MaintenanceMovesRecordsOlderThanTheWindow) {
  const int64_t t0 = m_clock.now();
  WriteRecordFile(cfg() + "quarzel.log",
                  {Rec(t0 - 3601, 1), Rec(t0 - 3600, 2), Rec(t0 - 10, 3), Rec(t0, 4)});
  CLogBuffer buffer(m_config);
  buffer.Init();
  ASSERT_EQ(buffer.OverflowBuffer().size(), 1u);
  EXPECT_EQ(buffer.OverflowBuffer()[0].value, 1.0);
  EXPECT_EQ(buffer.RecentCount(), 3u);
}

TEST_F(LoggerTest, RecordsAgedOutAtStartAreKeptWithTheSavedOverflow) {
  // The active buffer file already holds records; quarzel.log holds one
  // that has aged out while the daemon was down.
  const int64_t t0 = m_clock.now();
  CLogBuffer first(m_config);
  first.Init();
  WriteRecordFile(first.ActiveBufferPath(), {Rec(t0 - 9000, 10)});
  WriteRecordFile(cfg() + "quarzel.log", {Rec(t0 - 5000, 1), Rec(t0 - 10, 2), Rec(t0, 3)});
  CLogBuffer buffer(m_config);
  buffer.Init();
  const std::vector<_log_record> overflow = buffer.OverflowBuffer();
  ASSERT_EQ(overflow.size(), 2u);
  EXPECT_EQ(overflow[0].value, 10.0);
  EXPECT_EQ(overflow[1].value, 1.0);
}

TEST_F(LoggerTest, RingOfThreeDeletesTheOldestOnTheFourthRotation) {
  CLogBuffer buffer(m_config);
  buffer.Init();
  const std::string first_active = buffer.ActiveBufferPath();
  std::vector<std::string> actives;
  for (int r = 0; r < 4; ++r) {
    m_clock.advance_ms(1000);
    buffer.RotateBuffer();
    actives.push_back(buffer.ActiveBufferPath());
    EXPECT_TRUE(buffer.IsBufferFileName(actives.back()));
  }
  EXPECT_TRUE(std::filesystem::exists(first_active)) << "never entered the ring";
  EXPECT_FALSE(std::filesystem::exists(actives[0])) << "dropped out of the full ring";
  EXPECT_TRUE(std::filesystem::exists(actives[1]));
  EXPECT_TRUE(std::filesystem::exists(actives[2]));
  EXPECT_EQ(IniValue("Buffer_History_0"), actives[1]);
  EXPECT_EQ(IniValue("Buffer_History_2"), actives[3]);
  EXPECT_EQ(IniValue("BufferFilename_Act"), actives[3]);
  EXPECT_EQ(IniValue("Buffer_Count_Max"), "3");
}

// Two rotations within one second, or after the clock went back (summer
// time ending, a corrected clock), never give a buffer file a name that is
// in use: each rotation's file is its own and the ring names each once.
TEST_F(LoggerTest, EveryRotationGetsABufferFileOfItsOwn) {
  CLogBuffer buffer(m_config);
  buffer.Init();
  std::vector<std::string> actives{buffer.ActiveBufferPath()};
  const int64_t step_ms[] = {1000, 0, 0, -2000};  // same second twice, then back
  for (int64_t ms : step_ms) {
    m_clock.advance_ms(ms);
    buffer.RotateBuffer();
    actives.push_back(buffer.ActiveBufferPath());
    EXPECT_TRUE(buffer.IsBufferFileName(actives.back()));
  }
  buffer.SaveAll();
  std::set<std::string> distinct(actives.begin(), actives.end());
  EXPECT_EQ(distinct.size(), actives.size());
  std::set<std::string> ring;
  for (int k = 0; k < 3; ++k) ring.insert(IniValue("Buffer_History_" + std::to_string(k)));
  EXPECT_EQ(ring.size(), 3u);
  for (const std::string& name : ring) EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

TEST_F(LoggerTest, HistoryZeroNeverRotates) {
  m_config.m_logging_config.History = 0;
  CLogBuffer buffer(m_config);
  buffer.Init();
  const std::string active = buffer.ActiveBufferPath();
  m_clock.advance_ms(1000);
  buffer.RotateBuffer();
  EXPECT_EQ(buffer.ActiveBufferPath(), active);
  EXPECT_EQ(IniValue("Buffer_History_0"), "");
}

TEST_F(LoggerTest, ForeignNamesInTheIniAreNeitherWrittenNorDeleted) {
  const std::string victim = m_base + "victim.txt";
  const std::string inside = cfg() + "quarzel_eib_units.ini";
  std::ofstream(victim) << "keep";
  std::ofstream(inside) << "keep";
  Put(LOG_INI_NAME, "[Global]\nBufferFilename_Act=" + victim + "\nBuffer_History_0=" + inside +
                        "\nBuffer_History_1=../victim.txt\nBuffer_History_2=" + victim +
                        "\nBuffer_Count_Max=3\n");
  CLogBuffer buffer(m_config);
  buffer.Init();
  EXPECT_TRUE(buffer.IsBufferFileName(buffer.ActiveBufferPath()));
  for (int r = 0; r < 3; ++r) {
    m_clock.advance_ms(1000);
    buffer.RotateBuffer();
  }
  buffer.SaveAll();
  EXPECT_EQ(Text(victim), "keep");
  EXPECT_EQ(Text(inside), "keep");
}

TEST_F(LoggerTest, LowDiskSpaceStopsLogging) {
  m_config.LogMinimumFreeDiskSpaceMB = 4000000000u;  // more than any disk
  CLogBuffer buffer(m_config);
  buffer.Init();
  buffer.SetActivation(0);
  for (int k = 0; k < CLogBuffer::kDiskCheckEvery; ++k) buffer.Maintain();
  ASSERT_TRUE(buffer.disk_low());
  buffer.AddTelegram(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, 5));
  EXPECT_EQ(buffer.RecentCount(), 0u);
}

// The part with its queue and the panel requests, driven pass by pass.
class LoggerPartTest : public LoggerTest {
 protected:
  void StartWith(const std::vector<_log_record>& records) {
    WriteRecordFile(cfg() + "quarzel.log", records);
    m_logd.reset(new CQuarzel_LOGD(m_config, MessageRecorder()));
    m_logd->start(false);
    m_logd->buffer().SetActivation(0);
  }
  void Request(int id, int64_t from, int64_t to, int conn) {
    uint8_t payload[16];
    for (int i = 0; i < 8; ++i) {
      payload[i] = static_cast<uint8_t>(static_cast<uint64_t>(from) >> (8 * i));
      payload[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(to) >> (8 * i));
    }
    m_logd->Msg(id, sizeof(payload), payload, conn);
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const auto& m : Messages()) ids.push_back(m.id);
    return ids;
  }
  std::unique_ptr<CQuarzel_LOGD> m_logd;
};

// The low-disk line is written when the space runs low and not again every
// second while it stays low (each line would take more of the little space
// left); one line tells when logging goes on.
TEST_F(LoggerPartTest, LowDiskSpaceIsLoggedOncePerSpell) {
  LogCapture log;
  StartWith({});
  m_config.LogMinimumFreeDiskSpaceMB = 4000000000u;  // more than any disk
  const auto seconds = [&](int n) {
    for (int k = 0; k < n; ++k) {
      m_clock.advance_ms(1000);
      m_logd->Pass();
    }
  };
  const auto check_disk = [&] {
    for (int k = 0; k < CLogBuffer::kDiskCheckEvery; ++k) m_logd->buffer().Maintain();
  };
  check_disk();
  ASSERT_TRUE(m_logd->buffer().disk_low());
  seconds(30);
  EXPECT_EQ(log.count("logger: too less disk space, logger disabled!\n"), 1) << log.text();
  m_config.LogMinimumFreeDiskSpaceMB = 1;  // any disk has that
  check_disk();
  ASSERT_FALSE(m_logd->buffer().disk_low());
  seconds(3);
  EXPECT_EQ(log.count("logger: disk space enough again, logger enabled\n"), 1) << log.text();
  m_config.LogMinimumFreeDiskSpaceMB = 4000000000u;
  check_disk();
  seconds(3);
  EXPECT_EQ(log.count("logger: too less disk space, logger disabled!\n"), 2) << log.text();
}

TEST_F(LoggerPartTest, BlockTransferOf2500Records) {
  std::vector<_log_record> records;
  for (int k = 0; k < 2500; ++k) records.push_back(Rec(m_clock.now() - 2500 + k, k));
  StartWith(records);
  Request(MSG_LOG_TRANSVER_BLOCKS, 0, 0, 7);
  m_logd->Pass();
  const auto msgs = Messages();
  ASSERT_EQ(Ids(), (std::vector<int>{34, 39, 39, 39, 36}));
  EXPECT_EQ(msgs[0].payload, (std::vector<uint8_t>{0xC4, 0x09, 0, 0}));
  EXPECT_EQ(msgs[1].payload.size(), 1000 * LOG_RECORD_SIZE);
  EXPECT_EQ(msgs[3].payload.size(), 500 * LOG_RECORD_SIZE);
  EXPECT_EQ(LogRecordFromBytes(&msgs[3].payload[499 * LOG_RECORD_SIZE]).value, 2499.0);
  for (const auto& m : msgs) EXPECT_EQ(m.conn, 7);
}

TEST_F(LoggerPartTest, RangeSelectsInclusiveAndCancelStopsAfterOneRecord) {
  const int64_t t0 = m_clock.now();
  StartWith({Rec(t0 - 3, 1), Rec(t0 - 2, 2), Rec(t0 - 1, 3), Rec(t0, 4)});
  Request(MSG_LOG_TRANSVER, t0 - 2, t0 - 1, 3);
  m_logd->Pass();
  EXPECT_EQ(Ids(), (std::vector<int>{34, 35, 35, 36}));
  EXPECT_EQ(LogRecordFromBytes(Messages()[1].payload.data()).value, 2.0);

  ClearSent();
  Request(MSG_LOG_TRANSVER, t0 + 100, t0 + 200, 3);
  m_logd->Pass();
  EXPECT_EQ(Ids(), (std::vector<int>{34, 36}));
  EXPECT_EQ(Messages()[0].payload[0], 4);

  ClearSent();
  Request(MSG_LOG_TRANSVER, 0, 0, 3);
  m_logd->Msg(MSG_LOG_TRANSVER_CANCEL, 0, nullptr, 3);
  m_logd->Pass();
  EXPECT_EQ(Ids(), (std::vector<int>{34, 35, 36}));

  ClearSent();
  m_logd->Msg(MSG_LOG_TRANSVER, 15, nullptr, 3);  // wrong size
  m_logd->Pass();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LoggerPartTest, ACancelAfterTheEndLeavesTheNextTransferWhole) {
  const int64_t t0 = m_clock.now();
  std::vector<_log_record> records;
  for (int k = 0; k < 1500; ++k) records.push_back(Rec(t0 - 1500 + k, k));
  StartWith(records);
  const std::vector<int> whole_records = [] {
    std::vector<int> ids{34};
    ids.insert(ids.end(), 1500, 35);
    ids.push_back(36);
    return ids;
  }();
  for (int id : {MSG_LOG_TRANSVER, MSG_LOG_TRANSVER_BLOCKS}) {
    SCOPED_TRACE(id);
    ClearSent();
    Request(id, 0, 0, 3);
    m_logd->Pass();
    m_logd->Msg(MSG_LOG_TRANSVER_CANCEL, 0, nullptr, 3);  // the panel's cancel comes late
    m_logd->Pass();
    ClearSent();
    Request(id, 0, 0, 3);
    m_logd->Pass();
    EXPECT_EQ(Ids(), id == MSG_LOG_TRANSVER ? whole_records : (std::vector<int>{34, 39, 39, 36}));
  }

  // A cancel between the request and its serving still ends that transfer.
  ClearSent();
  Request(MSG_LOG_TRANSVER_BLOCKS, 0, 0, 3);
  m_logd->Msg(MSG_LOG_TRANSVER_CANCEL, 0, nullptr, 3);
  m_logd->Pass();
  ASSERT_EQ(Ids(), (std::vector<int>{34, 39, 36}));
  EXPECT_EQ(Messages()[1].payload.size(), LOG_RECORD_SIZE) << "the stream ends after one record";
}

// A panel's cancel ends its own transfer only: another panel's, asked for
// before it, comes whole, each to the panel that asked.
TEST_F(LoggerPartTest, ACancelEndsOnlyThePanelsOwnTransfer) {
  const int64_t t0 = m_clock.now();
  StartWith({Rec(t0 - 2, 1), Rec(t0 - 1, 2), Rec(t0, 3)});
  Request(MSG_LOG_TRANSVER, 0, 0, 3);
  Request(MSG_LOG_TRANSVER, 0, 0, 4);
  m_logd->Msg(MSG_LOG_TRANSVER_CANCEL, 0, nullptr, 4);
  m_logd->Pass();
  std::vector<std::pair<int, int>> sent;
  for (const auto& m : Messages()) sent.emplace_back(m.conn, m.id);
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{
                      {3, 34}, {3, 35}, {3, 35}, {3, 35}, {3, 36}, {4, 34}, {4, 35}, {4, 36}}));
}

TEST_F(LoggerPartTest, ClearAndSaveAnswerTheRequester) {
  const int64_t t0 = m_clock.now();
  StartWith({Rec(t0 - 1, 1), Rec(t0, 2)});
  m_logd->OnNetvar(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, 9));
  m_logd->Msg(MSG_LOG_FILE_REQUEST, 0, nullptr, 5);
  m_logd->Pass();  // the request is served before the queued telegram
  m_logd->Pass();
  EXPECT_EQ(Ids(), (std::vector<int>{MSG_LOG_FILE_READY}));
  EXPECT_EQ(std::filesystem::file_size(cfg() + "quarzel.log"), 2 * LOG_RECORD_SIZE);
  EXPECT_EQ(m_logd->buffer().RecentCount(), 3u);

  m_logd->Msg(MSG_LOG_CLEAR, 0, nullptr, 6);
  m_logd->Pass();
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1].id, MSG_LOG_CLEAR);
  EXPECT_EQ(Messages()[1].conn, 6);
  EXPECT_EQ(std::filesystem::file_size(cfg() + "quarzel.log"), 0u);
}

TEST_F(LoggerPartTest, QueueDropsTheOldestHundredAboveThousand) {
  StartWith({});
  for (int k = 0; k < 1002; ++k) m_logd->OnNetvar(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, k));
  EXPECT_EQ(m_logd->queue_size(), 902u);
}

// The logger thread has one step of its own, the second's work: it waits
// for the next wall-clock second, and a telegram or a panel's request ends
// the wait at once.
TEST_F(LoggerPartTest, TheThreadWaitsForTheNextSecondOrForWork) {
  StartWith({});
  const int64_t second = m_clock.now_ms();  // a full second
  for (const auto& c : {std::pair<int64_t, int64_t>{0, 1000}, {250, 750}, {999, 1}}) {
    m_clock.set_ms(second + c.first);
    EXPECT_EQ(m_logd->SleepBeforeNextSecond(), c.second) << c.first;
  }
  m_clock.set_ms(second);

  m_logd.reset(new CQuarzel_LOGD(m_config, MessageRecorder()));
  m_logd->start();
  ASSERT_TRUE(test_support::wait_until([&] { return m_logd->thread_passes() >= 1; }));
  m_logd->buffer().SetActivation(0);  // the clock stands: no second is counted
  const auto begin = std::chrono::steady_clock::now();
  m_logd->OnNetvar(Tel(1, 2, 3, CMD_WRITE, EIS_FLOAT4, 5));
  ASSERT_TRUE(test_support::wait_until([&] { return m_logd->buffer().RecentCount() == 1; }));
  m_logd->Msg(MSG_LOG_FILE_REQUEST, 0, nullptr, 4);
  ASSERT_TRUE(
      test_support::wait_until([&] { return Ids() == std::vector<int>{MSG_LOG_FILE_READY}; }));
  // The first pass, one for the telegram, one for the request, and at most
  // one for each second of real time the test took (the deadline of a
  // clock that stands), never one every few milliseconds.
  const auto took = std::chrono::steady_clock::now() - begin;
  const int seconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(took).count());
  EXPECT_LE(m_logd->thread_passes(), 3 + seconds + 1);

  // The clock moves on a second: the thread sees it at its deadline, unwoken.
  LogCapture log;
  m_logd->buffer().SetActivation(1);
  m_clock.advance_ms(1000);
  EXPECT_TRUE(LogCapture::wait_for("Logger activated"));
}

}  // namespace
