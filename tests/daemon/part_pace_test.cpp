// The timing of a paced part thread on times the test chooses: when the
// turn hook is due and for how many turns, and when a waiting telegram may
// be taken with the send gaps 0, 1 and 5.
#include <gtest/gtest.h>

#include "part_pace.h"

namespace {

constexpr int64_t kTurn = 1000;  // one turn of 1 ms in microseconds

}  // namespace

TEST(PartPace, TurnHookIsDueAfterThePlannedTurnsAndCountsAllThatPassed) {
  CPartPacer pacer(kTurn, 0);
  EXPECT_EQ(pacer.turn_due(), CPartPacer::kNever) << "nothing planned";
  EXPECT_EQ(pacer.turns_due(50 * kTurn), 0);

  pacer.plan_turns(11);
  EXPECT_EQ(pacer.turn_due(), 11 * kTurn);
  EXPECT_EQ(pacer.turns_due(11 * kTurn - 1), 0);
  EXPECT_EQ(pacer.turns_due(11 * kTurn), 11);
  pacer.turns_run(11);
  pacer.plan_turns(11);
  EXPECT_EQ(pacer.turn_due(), 22 * kTurn);

  // Woken late (a long send): every turn that passed is counted once, the
  // part of a turn that passed is kept for the next count.
  EXPECT_EQ(pacer.turns_due(40 * kTurn + 400), 29);
  pacer.turns_run(29);
  pacer.plan_turns(1);
  EXPECT_EQ(pacer.turn_due(), 41 * kTurn);

  // A pause: no turn counts while the thread is paused.
  pacer.restart(500 * kTurn + 7);
  pacer.plan_turns(101);
  EXPECT_EQ(pacer.turn_due(), 601 * kTurn + 7);
  pacer.plan_turns(CPartPacer::kNoTurnWork);
  EXPECT_EQ(pacer.turn_due(), CPartPacer::kNever);
}

TEST(PartPace, SendGapSpacesTelegramsByTurns) {
  struct Case {
    int gap;
    int64_t first_wait;  // a telegram seen waiting on an idle queue
    int64_t spacing;     // the next one, already waiting at the take
  };
  const Case cases[] = {
      {0, 0, 0},                  // as soon as the previous one's work is done
      {1, 0, kTurn},              // one telegram per turn
      {5, 4 * kTurn, 5 * kTurn},  // the countdown of five turns
  };
  for (const Case& c : cases) {
    CPartPacer pacer(kTurn, 0);
    pacer.set_gap(c.gap);
    // First seen at 10.3 ms; looking again later does not move the wait.
    const int64_t seen = 10 * kTurn + 300;
    EXPECT_EQ(pacer.take_due(seen), seen + c.first_wait) << c.gap;
    EXPECT_EQ(pacer.take_due(seen + 200), seen + c.first_wait) << c.gap;
    // Taken; its work ended 0.2 ms later with more waiting.
    const int64_t done = seen + c.first_wait + 200;
    pacer.taken(done, true);
    EXPECT_EQ(pacer.take_due(done), done + c.spacing) << c.gap;
    // The last one of the burst; the queue is empty afterwards. A telegram
    // that comes a second later waits as one seen on an idle queue.
    pacer.taken(done + c.spacing + 100, false);
    pacer.queue_empty();
    const int64_t later = done + 1000 * kTurn;
    EXPECT_EQ(pacer.take_due(later), later + c.first_wait) << c.gap;
  }
}
