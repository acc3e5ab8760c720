// Scene recall and store through the scene data point.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <thread>

#include "log_limit.h"
#include "scene_recall.h"
#include "service_test_util.h"
#include "test_support/thread_end.h"

namespace {

using service_test::LogCapture;
using service_test::ServiceTest;
using test_support::Unit;

class SceneRecallTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_config.EibUnits().Replace({Unit("A", 1, 1, 1, EIS_COUNTER8), Unit("B", 1, 1, 2, EIS_COUNTER8),
                                 Unit("C", 1, 1, 3, EIS_FLOAT2),
                                 Unit("Scene", 0, 0, 9, EIS_COUNTER8)});
    _eibd_config& eibd = m_config.m_eibd_config;
    eibd.SceneAddress = Unit("Scene", 0, 0, 9, EIS_COUNTER8);
    eibd.Addr_Sender[0] = 15;
    eibd.Addr_Sender[1] = 15;
    eibd.Addr_Sender[2] = 250;
  }
  void WriteScene(int n, const std::vector<std::pair<const char*, int>>& entries,
                  double value = 0) {
    std::unique_ptr<_scene> s(new _scene());
    for (size_t k = 0; k < entries.size(); ++k) {
      s->Entries[k].EibUnit.set_name(entries[k].first);
      s->Entries[k].UseIt = 1;
      s->Entries[k].Timer = entries[k].second;
      s->Entries[k].Value = value + k;
    }
    ASSERT_TRUE(WriteScenes(m_base, "cfg/", n, s.get(), 1));
  }
  static bool WaitIdle(CLogic_Scene& scene) {
    return test_support::wait_until([&] { return scene.active_recalls() == 0; });
  }
  // A sender that records every telegram and holds the recall of the first
  // one until ReleaseFirst.
  TelegramSend HoldFirst() {
    auto record = TelegramRecorder();
    return [this, record](const _eib_telegram& tel, int channel) {
      record(tel, channel);
      if (m_calls++ == 0) {
        m_first_sent.set_value();
        m_go.wait();
      }
    };
  }
  bool FirstSent() {
    return m_first_sent.get_future().wait_for(std::chrono::seconds(10)) ==
           std::future_status::ready;
  }
  void ReleaseFirst() { m_go_on.set_value(); }

 private:
  std::promise<void> m_first_sent;
  std::promise<void> m_go_on;
  std::shared_future<void> m_go = m_go_on.get_future().share();
  int m_calls = 0;
};

TEST_F(SceneRecallTest, TelegramValuesSelectRecallOrStore) {
  struct Case {
    uint8_t cmd;
    uint8_t eis;
    double value;
    const char* line;  // expected log line, nullptr: nothing
  };
  const Case cases[] = {
      {CMD_WRITE, EIS_COUNTER8, 1, "load scene: 1..."},
      {CMD_WRITE, EIS_COUNTER8, 128, "load scene: 128..."},
      {CMD_WRITE, EIS_COUNTER8, 129, "CLogic_Scene::SaveScene: 0\n"},
      {CMD_WRITE, EIS_COUNTER8, 255, "CLogic_Scene::SaveScene: 126\n"},
      {CMD_WRITE, EIS_FLOAT2, 2.7, "load scene: 2..."},
      {CMD_WRITE, EIS_COUNTER8, 0, nullptr},
      {CMD_WRITE, EIS_COUNTER16, 256, nullptr},
      {CMD_READ, EIS_COUNTER8, 1, nullptr},
      {CMD_RESPONSE, EIS_COUNTER8, 1, nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CLogic_Scene scene(m_config, TelegramRecorder());
    EXPECT_EQ(scene.OnNetvar(Tel(0, 0, 9, c.cmd, c.eis, c.value)), 1);
    ASSERT_TRUE(WaitIdle(scene));
    if (c.line != nullptr) {
      EXPECT_TRUE(log.contains(c.line)) << c.value;
    } else {
      EXPECT_FALSE(log.contains("scene")) << c.value;
      EXPECT_FALSE(log.contains("Scene")) << c.value;
    }
  }
  LogCapture log;
  m_config.m_eibd_config.SceneAddress = _eib_unit();
  CLogic_Scene scene(m_config, TelegramRecorder());
  scene.OnNetvar(Tel(0, 0, 0, CMD_WRITE, EIS_COUNTER8, 1));
  EXPECT_FALSE(log.contains("load scene"));
}

TEST_F(SceneRecallTest, EntriesGoOutAfterTheirDelays) {
  WriteScene(0, {{"A", 0}, {"B", 1}, {"C", 3}, {"Unknown", 0}}, 20);
  LogCapture log;
  const int64_t t0 = m_clock.now_ms();
  CLogic_Scene scene(m_config, TelegramRecorder());
  scene.LoadScene(0);
  ASSERT_TRUE(WaitIdle(scene));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].at_ms, t0);
  EXPECT_EQ(sent[1].at_ms, t0);
  EXPECT_EQ(sent[2].at_ms, t0 + 2000);
  EXPECT_EQ(m_clock.now_ms(), t0 + 3000) << "finished one pass after the last entry";
  const _eib_telegram& c = sent[2].tel;
  EXPECT_EQ(sent[2].channel, 13);
  EXPECT_EQ(c.cmd, CMD_WRITE);
  EXPECT_EQ(c.dest[2], 3);
  EXPECT_EQ(c.src[2], 250);
  EXPECT_EQ(c.eis, EIS_FLOAT2);
  uint8_t data[EIS_DATA_SIZE];
  memcpy(data, c.data, sizeof(data));
  EXPECT_NEAR(DecodeEisValue(EIS_FLOAT2, data), 22.0, 0.01);
  EXPECT_TRUE(log.contains("load scene: 1 finished"));
}

// A value in a scene's file that is no number (NaN, an infinity, as a
// hand-edited file may hold) is not sent: neither a 0 nor the largest value
// of the type goes out, and a line names the entry. The other entries go.
TEST_F(SceneRecallTest, AValueThatIsNoNumberIsNotSent) {
  std::unique_ptr<_scene> s(new _scene());
  const std::pair<const char*, double> entries[] = {{"C", NAN}, {"A", INFINITY}, {"B", 7}};
  for (size_t k = 0; k < std::size(entries); ++k) {
    s->Entries[k].EibUnit.set_name(entries[k].first);
    s->Entries[k].UseIt = 1;
    s->Entries[k].Value = entries[k].second;
  }
  ASSERT_TRUE(WriteScenes(m_base, "cfg/", 0, s.get(), 1));
  LogCapture log;
  CLogic_Scene scene(m_config, TelegramRecorder());
  scene.LoadScene(0);
  ASSERT_TRUE(WaitIdle(scene));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tel.dest[2], 2);
  EXPECT_EQ(sent[0].tel.data[0], 7);
  EXPECT_EQ(log.count_line("scene 1: value of \"C\" is no number, not sent\n"), 1);
  EXPECT_EQ(log.count_line("scene 1: value of \"A\" is no number, not sent\n"), 1);
}

TEST_F(SceneRecallTest, SecondRecallOfARunningSceneIsRefused) {
  WriteScene(4, {{"A", 0}, {"B", 2}});
  CLogic_Scene scene(m_config, HoldFirst());
  LogCapture log;
  scene.LoadScene(4);
  ASSERT_TRUE(FirstSent());
  EXPECT_TRUE(scene.running(4));
  scene.LoadScene(4);
  EXPECT_TRUE(log.contains("error scene: 5 allready running"));
  ReleaseFirst();
  ASSERT_TRUE(WaitIdle(scene));
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_FALSE(scene.running(4));
}

// A device that repeats its recall telegram while the scene still runs
// (a bouncing or held push button) gets its refusals counted, not one log
// line each.
TEST_F(SceneRecallTest, RepeatedRefusalsOfARunningSceneAreLoggedOncePerPeriod) {
  WriteScene(4, {{"A", 0}, {"B", 2}});
  CLogic_Scene scene(m_config, HoldFirst());
  LogCapture log;
  scene.LoadScene(4);
  ASSERT_TRUE(FirstSent());
  _eib_telegram recall;
  const uint8_t scene_addr[3] = {0, 0, 9};
  recall.init(CMD_WRITE, scene_addr, scene_addr, EIS_COUNTER8, 5);
  for (int i = 0; i < 20; ++i) scene.OnNetvar(recall);
  EXPECT_EQ(log.count("error scene: 5 allready running"), 1);
  m_clock.advance_ms(CLogLimit::kDefaultPeriodMs + 1000);
  scene.tick_1s();
  EXPECT_TRUE(log.contains("error scene: 5 allready running ... and 19 more"));
  ReleaseFirst();
  ASSERT_TRUE(WaitIdle(scene));
}

// A scene recalled while another one still waits to send a delayed entry
// to the same data point has the last word: the earlier recall's late entry
// no longer overrides it; its entries for other data points still go out.
TEST_F(SceneRecallTest, ALaterRecallTakesItsDataPointsOverFromAnEarlierOne) {
  WriteScene(0, {{"A", 0}, {"B", 3}, {"C", 3}}, 10);  // A 10 at once, B 11 and C 12 later
  WriteScene(1, {{"B", 0}}, 50);                      // B 50 at once
  CLogic_Scene scene(m_config, HoldFirst());
  scene.LoadScene(0);
  ASSERT_TRUE(FirstSent());
  scene.LoadScene(1);
  ASSERT_TRUE(test_support::wait_until([&] { return !scene.running(1); }));
  ReleaseFirst();
  ASSERT_TRUE(WaitIdle(scene));
  std::vector<std::pair<int, double>> sent;
  for (const auto& s : Sent()) {
    uint8_t data[EIS_DATA_SIZE];
    memcpy(data, s.tel.data, sizeof(data));
    sent.emplace_back(s.tel.dest[2], DecodeEisValue(s.tel.eis, data));
  }
  EXPECT_EQ(sent, (std::vector<std::pair<int, double>>{{1, 10}, {2, 50}, {3, 12}}));
}

TEST_F(SceneRecallTest, GoingSceneEndsAndJoinsItsRecalls) {
  // A recall waiting for a long delay ends when the scene goes, and its
  // thread has ended by the time the destructor returns.
  WriteScene(6, {{"A", 0}, {"B", 3600}});
  std::atomic<bool> first_sent{false};
  std::atomic<bool> ended{false};
  auto record = TelegramRecorder();
  auto scene = std::make_unique<CLogic_Scene>(m_config, [&](const _eib_telegram& tel, int channel) {
    record(tel, channel);
    test_support::MarkThreadEnd(&ended);
    first_sent.store(true);
  });
  scene->LoadScene(6);
  ASSERT_TRUE(test_support::wait_until([&] { return first_sent.load(); }));
  scene.reset();
  EXPECT_TRUE(ended.load());
}

TEST_F(SceneRecallTest, StoredValuesComeBackOnRecall) {
  WriteScene(2, {{"A", 0}, {"B", 0}}, 1);
  m_config.EibUnits().UpdateByName("A", [](_eib_unit& u) { u.set_value(42); });
  m_config.EibUnits().UpdateByName("B", [](_eib_unit& u) { u.set_value(7); });
  CLogic_Scene scene(m_config, TelegramRecorder());
  scene.OnNetvar(Tel(0, 0, 9, CMD_WRITE, EIS_COUNTER8, 129 + 2));
  EXPECT_EQ(scene.save_countdown(), 5);
  m_config.EibUnits().UpdateByName("A", [](_eib_unit& u) { u.set_value(0); });
  scene.OnNetvar(Tel(0, 0, 9, CMD_WRITE, EIS_COUNTER8, 3));
  ASSERT_TRUE(WaitIdle(scene));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tel.data[0], 42);
  EXPECT_EQ(sent[1].tel.data[0], 7);
  for (int k = 0; k < 5; ++k) scene.tick_1s();
  EXPECT_EQ(scene.save_countdown(), 0);
  EXPECT_EQ(scene.save_value(), 0);
}

}  // namespace
