// The SMA inverter part: the thread with its per-inverter countdown and no
// device protocol, the running answer and the 16 zero bytes of message 53.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "clock.h"
#include "common/net_test_util.h"
#include "daemon_flags.h"
#include "devices/wr_sma.h"
#include "part_factory.h"

using nettest::wait_until;

class WrSmaPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
    config = std::make_unique<CConfig>();
    SetClock(&clock);
  }
  void TearDown() override {
    part.reset();
    SetClock(nullptr);
  }
  void make_part() {
    PartOutlets out;
    out.send_netvar = [this](const _eib_telegram&, int) { ++routed; };
    out.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
      std::lock_guard<std::mutex> g(mutex);
      const uint8_t* b = static_cast<const uint8_t*>(data);
      panels.push_back({id, std::vector<uint8_t>(b, b + size)});
    };
    part = CreatePart(PART_WR_SMA, *config, out);
    sma = dynamic_cast<CQuarzel_WR_SMA*>(part.get());
    ASSERT_NE(sma, nullptr);
  }
  // One wall-clock second, waited for until the thread has stepped.
  bool next_second() {
    const int before = sma->second_steps();
    clock.advance_ms(1000);
    return wait_until([&] { return sma->second_steps() > before; });
  }

  CManualClock clock{1700000000000};
  std::unique_ptr<CConfig> config;
  PartPtr<CDaemonPart> part;
  CQuarzel_WR_SMA* sma = nullptr;
  std::atomic<int> routed{0};
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> panels;
};

TEST_F(WrSmaPart, RunsCountdownAndReportsZeroState) {
  _wr_sma_config& d = config->m_wr_sma_config[3];
  d.UseIt = 1;
  d.m_intervall = 3;
  CopyText(d.m_ip_addr, sizeof(d.m_ip_addr), "127.0.0.1");
  d.m_port = nettest::free_tcp_port();
  make_part();

  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->reports_running());
  // Reloaded with the interval in the first second, then counted down.
  const int expected[] = {3, 2, 1, 3, 2};
  for (int want : expected) {
    ASSERT_TRUE(next_second());
    EXPECT_EQ(sma->countdown(3), want);
  }
  EXPECT_EQ(sma->countdown(0), 0);  // disabled inverter untouched

  part->send_status();
  {
    std::lock_guard<std::mutex> g(mutex);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].first, MSG_WR_SMA_STATE);
    EXPECT_EQ(panels[0].second, std::vector<uint8_t>(16, 0));
  }
  EXPECT_EQ(routed.load(), 0);

  EXPECT_EQ(part->stop(), 1);
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running());
}

// Telegrams routed while the thread runs are taken and dropped, and the
// queue never holds more than its bound plus one.
TEST_F(WrSmaPart, RoutedTelegramsAreDrained) {
  config->m_wr_sma_config[0].UseIt = 1;
  make_part();
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);  // not started: dropped

  ASSERT_EQ(part->start(), 1);
  g_reinit.store(true);  // keeps the thread from draining
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);  // re-initialisation: dropped
  g_reinit.store(false);
  for (int k = 0; k < 2000; k++) part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_LE(part->queue_size(), 1001u);
  EXPECT_TRUE(wait_until([&] { return part->queue_size() == 0; }));
  EXPECT_EQ(routed.load(), 0);
}
