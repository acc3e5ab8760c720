// The per-address memory of the message-link server, with the caller's
// times.
#include <gtest/gtest.h>

#include <vector>

#include "network_svr_guard.h"

namespace {

constexpr uint32_t kA = 0x7f000002;  // 127.0.0.2
constexpr uint32_t kB = 0x7f000003;
using G = CNetwork_Svr_Guard;

TEST(NetworkSvrGuard, WrongLogonsDelayTheirAddressMoreWithEveryFailure) {
  G guard;
  int64_t now = 1000;
  // The free ones: nothing to wait for, the connection stays.
  for (int i = 0; i < G::kFreeLogonFailures; ++i) {
    EXPECT_EQ(guard.logon_wait_ms(kA, now), 0) << i;
    EXPECT_FALSE(guard.count_failure(kA, now)) << i;
  }
  // Then each logon waits after the last failure, doubled per failure up
  // to the most; each further failure closes its connection.
  struct Step {
    int64_t wait;
  } steps[] = {{1000}, {2000}, {4000}, {8000}, {16000}, {30000}, {30000}};
  for (const Step& s : steps) {
    EXPECT_EQ(guard.logon_wait_ms(kA, now), s.wait);
    EXPECT_EQ(guard.logon_wait_ms(kA, now + s.wait - 1), 1);
    EXPECT_EQ(guard.logon_wait_ms(kB, now), 0) << "another address is not affected";
    now += s.wait;
    EXPECT_EQ(guard.logon_wait_ms(kA, now), 0);
    EXPECT_TRUE(guard.count_failure(kA, now));
  }
  // A right logon forgets the failures.
  guard.logon_accepted(kA);
  EXPECT_EQ(guard.logon_wait_ms(kA, now), 0);
  EXPECT_FALSE(guard.count_failure(kA, now));

  // So does a long enough time without a failure.
  for (int i = 0; i < 5; ++i) guard.count_failure(kB, now);
  EXPECT_GT(guard.logon_wait_ms(kB, now), 0);
  now += G::kForgetFailuresMs;
  EXPECT_EQ(guard.logon_wait_ms(kB, now), 0);
  EXPECT_FALSE(guard.count_failure(kB, now));
}

TEST(NetworkSvrGuard, RefusalsAreWrittenOncePerAddressKindAndPeriodThenSummed) {
  G guard;
  const int64_t t0 = 5000;
  EXPECT_EQ(guard.next_summary_ms(t0), -1);
  G::Refusal r = guard.refusal(kA, G::kMessageRefused, t0);
  EXPECT_TRUE(r.log);
  EXPECT_EQ(r.not_logged, 0);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(guard.refusal(kA, G::kMessageRefused, t0 + i).log);
  // Another kind and another address have periods of their own.
  EXPECT_TRUE(guard.refusal(kA, G::kConnectionClosed, t0 + 6).log);
  EXPECT_TRUE(guard.refusal(kB, G::kMessageRefused, t0 + 6).log);
  EXPECT_EQ(guard.next_summary_ms(t0 + 10), G::kRefusalLogPeriodMs - 10);
  EXPECT_TRUE(guard.take_summaries(t0 + 10).empty());

  // The period ends: the five left out are reported once.
  const int64_t end = t0 + G::kRefusalLogPeriodMs;
  EXPECT_EQ(guard.next_summary_ms(end), 0);
  std::vector<G::Summary> due = guard.take_summaries(end);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].addr, kA);
  EXPECT_EQ(due[0].kind, G::kMessageRefused);
  EXPECT_EQ(due[0].not_logged, 5);
  EXPECT_TRUE(guard.take_summaries(end).empty());
  EXPECT_EQ(guard.next_summary_ms(end), -1);

  // A refusal after the period is written again, carrying the count of the
  // ones left out that no summary reported yet.
  for (int i = 1; i <= 3; ++i) guard.refusal(kB, G::kMessageRefused, t0 + 6 + i);
  r = guard.refusal(kB, G::kMessageRefused, t0 + 6 + G::kRefusalLogPeriodMs);
  EXPECT_TRUE(r.log);
  EXPECT_EQ(r.not_logged, 3);
  EXPECT_TRUE(guard.take_summaries(end + G::kRefusalLogPeriodMs).empty());

  // All: what waits is reported at once (the server's end).
  guard.refusal(kB, G::kMessageRefused, end + 20);
  due = guard.take_summaries(end + 21, true);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].not_logged, 1);
}

TEST(NetworkSvrGuard, ManyAddressesDropTheOldestWithoutLosingItsCount) {
  G guard;
  guard.refusal(kA, G::kConnectionRefused, 0);
  guard.refusal(kA, G::kConnectionRefused, 1);
  for (uint32_t i = 0; i < G::kMaxAddresses; ++i)
    guard.refusal(0x0a000000 + i, G::kConnectionRefused, 10 + i);
  // kA, seen longest ago, made room; its left-out refusal is reported.
  const std::vector<G::Summary> due = guard.take_summaries(20);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].addr, kA);
  EXPECT_EQ(due[0].not_logged, 1);
  EXPECT_TRUE(guard.refusal(kA, G::kConnectionRefused, 30).log);
}

}  // namespace
