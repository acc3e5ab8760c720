// The per-address memory of the message-link server, with the caller's
// times.
#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <utility>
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
  guard.logon_accepted(kA, now);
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
  // Once kA's period is over, it has nothing left to remember.
  const int64_t later = G::kRefusalLogPeriodMs;
  for (uint32_t i = 0; i < G::kMaxAddresses; ++i)
    guard.refusal(0x0a000000 + i, G::kConnectionRefused, later + i);
  // kA, seen longest ago, made room; its left-out refusal is reported.
  const std::vector<G::Summary> due = guard.take_summaries(later + 10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].addr, kA);
  EXPECT_EQ(due[0].not_logged, 1);
}

// A full table forgets no address because others arrive: not one whose
// delay still runs, nor its line period, nor a right logon. The newcomers'
// lines are counted together.
TEST(NetworkSvrGuard, AFullTableForgetsAnAddressOnlyWhenItHasNothingLeftToRemember) {
  G guard;
  int64_t now = 0;
  for (int i = 0; i < G::kFreeLogonFailures + 3; ++i) guard.count_failure(kA, now);
  const int64_t delay = guard.logon_wait_ms(kA, now);
  ASSERT_GT(delay, 0);
  guard.logon_accepted(kB, now);
  for (uint32_t i = 0; i < G::kMaxAddresses - 2; ++i)
    guard.refusal(0x0a000000 + i, G::kLogonRefused, now);
  // Full. A thousand more arrive, and keep arriving.
  for (int round = 0; round < 3; ++round) {
    for (uint32_t i = 0; i < 1000; ++i) {
      const uint32_t addr = 0x0b000000 + i;
      EXPECT_TRUE(guard.count_failure(addr, now)) << "no free guesses without a place";
      const G::Refusal r = guard.refusal(addr, G::kLogonRefused, now);
      EXPECT_EQ(r.log, round == 0 && i == 0) << "one line for all of them";
    }
    now += 10;
  }
  EXPECT_EQ(guard.logon_wait_ms(kA, now), delay - now);
  EXPECT_EQ(guard.logon_admit(kB, now), 0);
  // Lines of others are summed up under one name.
  const std::vector<G::Summary> due = guard.take_summaries(G::kRefusalLogPeriodMs);
  bool others = false;
  for (const G::Summary& s : due)
    others = others || (s.addr == G::kOtherAddresses && s.not_logged == 2999);
  EXPECT_TRUE(others);
}

// Logons from addresses not known for a right logon share one budget: a
// burst, then each waits its turn. A known address never waits for it.
TEST(NetworkSvrGuard, LogonsFromUnknownAddressesShareOneBudget) {
  G guard;
  int64_t now = 1000;
  guard.logon_accepted(kA, now);
  for (int i = 0; i < G::kSharedLogonsPerSecond; ++i)
    EXPECT_EQ(guard.logon_admit(0x0a000000 + i, now), 0) << i;
  EXPECT_EQ(guard.logon_admit(kB, now), G::kSharedLogonIntervalMs);
  EXPECT_EQ(guard.logon_admit(kA, now), 0) << "known for a right logon";
  now += G::kSharedLogonIntervalMs;
  EXPECT_EQ(guard.logon_admit(kB, now), 0);
  EXPECT_EQ(guard.logon_admit(kB, now), G::kSharedLogonIntervalMs) << "its turn is taken";
  // A right logon gives its turn back, and is known from then on.
  guard.logon_accepted(0x0a000001, now);
  EXPECT_EQ(guard.logon_admit(kB, now), 0);
  EXPECT_GT(guard.logon_admit(kB, now), 0);
  EXPECT_EQ(guard.logon_admit(0x0a000001, now), 0);
  // A known address with wrong logons of its own waits for those.
  for (int i = 0; i < G::kFreeLogonFailures; ++i) guard.count_failure(kA, now);
  EXPECT_EQ(guard.logon_admit(kA, now), G::kLogonDelayMs);
}

// Guessing addresses use up the budget but the part kept for addresses that
// have made no wrong logon: a newcomer's logon is answered at once, and
// guessers are remembered as such while the table has room, however many
// other addresses come and go.
TEST(NetworkSvrGuard, AddressesWithoutWrongLogonsFindTheBudgetOpen) {
  G guard;
  int64_t now = 1000;
  guard.count_failure(kA, now);
  EXPECT_TRUE(guard.made_wrong_logons(kA, now));
  EXPECT_FALSE(guard.made_wrong_logons(kB, now));
  // kA guesses as fast as it is let.
  int answered = 0;
  while (guard.logon_admit(kA, now) == 0) ++answered;
  EXPECT_EQ(answered, G::kSharedLogonsPerSecond - G::kSharedLogonsKeptForNewcomers);
  for (int i = 0; i < G::kSharedLogonsKeptForNewcomers; ++i)
    EXPECT_EQ(guard.logon_admit(0x0a000000 + i, now), 0) << i;
  EXPECT_GT(guard.logon_admit(kB, now), 0) << "the kept part is used up";
  // Other addresses' lines come and go; kA is not forgotten for them.
  for (uint32_t i = 0; i < 2 * G::kMaxAddresses; ++i)
    guard.refusal(0x0b000000 + i, G::kConnectionRefused, now + G::kRefusalLogPeriodMs + i);
  now += G::kRefusalLogPeriodMs + 2 * G::kMaxAddresses;
  EXPECT_TRUE(guard.made_wrong_logons(kA, now));
  EXPECT_FALSE(guard.made_wrong_logons(kA, now + G::kForgetFailuresMs));
}

// An address that connects again and again stands worse when places are
// short, and its logons take the guessers' part of the budget, like one
// with wrong logons; its count halves with time, and a summary pass keeps
// it while it counts.
TEST(NetworkSvrGuard, AddressesThatConnectAgainAndAgainStandWorse) {
  G guard;
  int64_t now = 1000;
  const struct {
    int connections;
    int churn;
  } steps[] = {{1, 0}, {1, 1}, {2, 2}, {4, 3}};
  for (const auto& step : steps) {
    for (int i = 0; i < step.connections; ++i) guard.count_connection(kA, now);
    guard.take_summaries(now + 1);
    EXPECT_EQ(guard.standing(kA, now).churn, step.churn) << step.connections;
  }
  EXPECT_EQ(guard.standing(kA, now + G::kConnectionsHalfLifeMs).churn, 2);
  EXPECT_EQ(guard.standing(kB, now).churn, 0);
  EXPECT_FALSE(guard.standing(kA, now).wrong_logons);
  EXPECT_FALSE(guard.standing(kA, now).right_logon);

  // kA's logons use the budget but the part kept for the others.
  int answered = 0;
  while (guard.logon_admit(kA, now) == 0) ++answered;
  EXPECT_EQ(answered, G::kSharedLogonsPerSecond - G::kSharedLogonsKeptForNewcomers);
  EXPECT_EQ(guard.logon_admit(kB, now), 0) << "a newcomer finds the budget open";

  // Long after, kA is forgotten; a right logon puts it first.
  now += 10 * G::kConnectionsHalfLifeMs;
  guard.take_summaries(now);
  EXPECT_EQ(guard.standing(kA, now).churn, 0);
  guard.logon_accepted(kA, now);
  EXPECT_TRUE(guard.standing(kA, now).right_logon);
}

// Guessing from 2,000 addresses for a minute, each guessing again as soon
// as it may: at most the shared budget is answered, about 20 a second.
TEST(NetworkSvrGuard, GuessingFromManyAddressesIsAnsweredAtTheSharedRate) {
  G guard;
  constexpr int kAddresses = 2000;
  constexpr int64_t kRunMs = 60000;
  // (time of the next guess, address index), earliest first.
  std::priority_queue<std::pair<int64_t, int>, std::vector<std::pair<int64_t, int>>, std::greater<>>
      next;
  for (int i = 0; i < kAddresses; ++i) next.push({0, i});
  std::vector<int> per_second(kRunMs / 1000, 0);
  int answered = 0;
  while (!next.empty() && next.top().first < kRunMs) {
    const auto [now, i] = next.top();
    next.pop();
    const uint32_t addr = 0x7f000000 + 0x10000 + static_cast<uint32_t>(i);  // 127.1.x.y
    const int64_t wait = guard.logon_admit(addr, now);
    if (wait > 0) {
      next.push({now + wait, i});
      continue;
    }
    ++answered;
    ++per_second[now / 1000];
    guard.count_failure(addr, now);
    next.push({now + 1, i});  // connects again at once
  }
  EXPECT_LE(answered, 25 * kRunMs / 1000);
  for (size_t s = 1; s < per_second.size(); ++s) EXPECT_LE(per_second[s], 25) << s;
  EXPECT_GT(answered, 10 * kRunMs / 1000) << "the budget is used";
}

}  // namespace
