// The DMX part: entries keep the values of the telegrams to their data
// points.
#include <gtest/gtest.h>

#include <cstring>

#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "devices/dmx.h"

using bustest::wait_until;

namespace {

_eib_telegram telegram_to(uint8_t main, uint8_t middle, uint8_t sub, uint8_t cmd, uint8_t first) {
  _eib_telegram t(cmd);
  t.set_dest_addr(main, middle, sub);
  t.eis = 14;
  t.len = 14;
  for (int i = 0; i < EIS_DATA_SIZE; ++i) t.data[i] = static_cast<uint8_t>(first + i);
  return t;
}

}  // namespace

class DmxPart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reinit.store(false);
    _dmx_config& c = config.m_dmx_config;
    c.m_use_it = 1;
    set_entry(0, 6, 2, 1, 1);
    set_entry(1, 6, 2, 1, 1);  // the same data point twice
    c.Unit[1].eib_name.Addr_Listen[0][0] = 2;
    c.Unit[1].eib_name.Addr_Listen[0][1] = 0;
    c.Unit[1].eib_name.Addr_Listen[0][2] = 9;
    set_entry(2, 0, 2, 1, 3);  // no EIS type
    part.reset(new CQuarzel_DMX(config));
  }
  void set_entry(int n, uint8_t eis, uint8_t main, uint8_t middle, uint8_t sub) {
    _dmx_unit& e = config.m_dmx_config.Unit[n];
    e.dmx_addr = n + 1;
    e.eib_name.set_name("dmx");
    e.eib_name.Eis_Typ = eis;
    e.eib_name.Addr_Write[0] = main;
    e.eib_name.Addr_Write[1] = middle;
    e.eib_name.Addr_Write[2] = sub;
  }
  uint8_t value(int n, int byte) const { return part->entry(n).eib_name.Value[byte]; }

  CConfig config;
  PartPtr<CQuarzel_DMX> part;
};

TEST_F(DmxPart, TelegramsToTheDataPointReplaceTheStoredValue) {
  ASSERT_EQ(part->start(), 1);
  EXPECT_EQ(part->entry(1).dmx_addr, 2);
  part->OnNetvar(telegram_to(2, 1, 1, CMD_WRITE, 10));
  ASSERT_TRUE(wait_until([&] { return value(1, 0) == 10; }));
  EXPECT_EQ(value(0, 0), 10);  // both entries of the data point take it
  EXPECT_EQ(value(0, 13), 23);
  EXPECT_EQ(value(1, 13), 23);

  // A response is taken too; a listen address counts like the write address.
  part->OnNetvar(telegram_to(2, 0, 9, CMD_RESPONSE, 40));
  ASSERT_TRUE(wait_until([&] { return value(1, 0) == 40; }));
  EXPECT_EQ(value(0, 0), 10);

  // A read request carries no value: no channel changes, whatever its bytes
  // (the response after it shows that the part has worked it).
  part->OnNetvar(telegram_to(2, 1, 1, CMD_READ, 90));
  part->OnNetvar(telegram_to(2, 0, 9, CMD_RESPONSE, 60));
  ASSERT_TRUE(wait_until([&] { return value(1, 0) == 60; }));
  EXPECT_EQ(value(0, 0), 10);
  EXPECT_EQ(value(0, 13), 23);

  // An entry without EIS type never changes.
  part->OnNetvar(telegram_to(2, 1, 3, CMD_WRITE, 70));
  ASSERT_TRUE(wait_until([&] { return part->taken_count() == 5; }));
  EXPECT_EQ(value(2, 0), 0);
  EXPECT_TRUE(part->reports_running());
}

TEST_F(DmxPart, DisabledPartQueuesNothingButKeepsItsThread) {
  config.m_dmx_config.m_use_it = 0;
  EXPECT_EQ(part->start(), 0);
  EXPECT_FALSE(part->reports_running());
  part->OnNetvar(telegram_to(2, 1, 1, CMD_WRITE, 10));
  EXPECT_EQ(part->queue_size(), 0u);

  config.m_dmx_config.m_use_it = 1;
  ASSERT_EQ(part->start(), 1);
  config.m_dmx_config.m_use_it = 0;
  EXPECT_EQ(part->start(), 0);
  const uint64_t taken = part->taken_count();
  part->OnNetvar(telegram_to(2, 1, 1, CMD_WRITE, 10));
  // Refused at the gate: neither queued nor taken since.
  EXPECT_EQ(part->queue_size(), 0u);
  EXPECT_EQ(part->taken_count(), taken);
  EXPECT_FALSE(part->reports_running()) << "switched off: the lamp goes out";
  EXPECT_EQ(value(0, 0), 0);
}
