#include "thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support/thread_end.h"
#include "test_support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
  std::atomic<int> entries{0};
  std::atomic<int> loops{0};
  std::atomic<void*> seen_owner{nullptr};
};

// Counts its runs and spins until the handle's run flag is cleared.
void* WorkerEntry(void* arg) {
  CThread* self = static_cast<CThread*>(arg);
  Worker* w = static_cast<Worker*>(self->GetOwner());
  w->seen_owner = self->GetOwner();
  w->entries++;
  while (self->IsRunning()) {
    w->loops++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

bool WaitFor(const std::atomic<int>& value, int at_least) {
  return test_support::wait_until([&] { return value.load() >= at_least; });
}

TEST(Thread, StartRunsEntryWithOwnerAndStopJoins) {
  Worker w;
  CThread th;
  EXPECT_FALSE(th.IsRunning());
  ASSERT_EQ(th.Start(WorkerEntry, &w), 1);
  EXPECT_TRUE(th.IsRunning());
  ASSERT_TRUE(WaitFor(w.loops, 3));
  EXPECT_EQ(w.seen_owner.load(), &w);
  // A second start while running is refused and starts nothing.
  EXPECT_EQ(th.Start(WorkerEntry, &w), 0);
  EXPECT_EQ(th.Stop(), 1);
  EXPECT_FALSE(th.IsRunning());
  int loops_after_stop = w.loops.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(w.loops.load(), loops_after_stop);  // joined: the worker is gone
  EXPECT_EQ(w.entries.load(), 1);
}

TEST(Thread, RestartAfterStopRunsEntryAgain) {
  Worker w;
  CThread th;
  ASSERT_EQ(th.Start(WorkerEntry, &w), 1);
  ASSERT_TRUE(WaitFor(w.entries, 1));
  th.Stop();
  ASSERT_EQ(th.Start(WorkerEntry, &w), 1);
  ASSERT_TRUE(WaitFor(w.entries, 2));
  th.Stop();
  EXPECT_EQ(w.entries.load(), 2);
}

TEST(Thread, StopWithoutStartReturnsAtOnce) {
  // A stop of a running thread pauses 20 ms before the join: a hundred
  // stops without a start stay below the two seconds that would take, even
  // on a busy machine.
  CThread th;
  auto t0 = Clock::now();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(th.Stop(), 1);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(100 * 20));
}

TEST(Thread, DestructorStopsTheWorker) {
  Worker w;
  {
    CThread th;
    ASSERT_EQ(th.Start(WorkerEntry, &w), 1);
    ASSERT_TRUE(WaitFor(w.loops, 1));
  }
  int loops = w.loops.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(w.loops.load(), loops);
}

TEST(Thread, CriticalSectionExcludesOtherThreads) {
  CCriticalSection cs;
  std::atomic<int> acquired{0};
  cs.Lock();
  std::thread other([&] {
    std::lock_guard<std::mutex> guard(cs);
    acquired = 1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(acquired.load(), 0);
  cs.Unlock();
  EXPECT_TRUE(WaitFor(acquired, 1));
  other.join();

  // Unsynchronised read-modify-write under the guard from several threads.
  long counter = 0;
  std::thread workers[4];
  for (auto& t : workers) {
    t = std::thread([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<std::mutex> guard(cs);
        long v = counter;
        counter = v + 1;
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(ThreadGroup, JobsRunAndFinishedThreadsAreJoined) {
  CThreadGroup group;
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  std::atomic<bool> first_ended{false};
  ASSERT_TRUE(group.Start([&] {
    test_support::MarkThreadEnd(&first_ended, 0);
    ++runs;
  }));
  ASSERT_TRUE(group.WaitIdle(test_support::kWaitMs));
  // The next start joins the finished thread.
  ASSERT_TRUE(group.Start([&] {
    ++runs;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  EXPECT_TRUE(first_ended.load());
  EXPECT_EQ(group.Running(), 1);
  EXPECT_FALSE(group.WaitIdle(20));
  release.store(true);
  EXPECT_TRUE(group.WaitIdle(test_support::kWaitMs));
  EXPECT_EQ(group.Running(), 0);
  EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadGroup, DestructorWaitsUntilEveryThreadHasEnded) {
  std::atomic<bool> ended[3] = {};
  std::atomic<int> started{0};
  {
    CThreadGroup group;
    for (auto& flag : ended) {
      ASSERT_TRUE(group.Start([&] {
        test_support::MarkThreadEnd(&flag);
        ++started;
      }));
    }
    ASSERT_TRUE(WaitFor(started, 3));
  }
  for (auto& flag : ended) EXPECT_TRUE(flag.load());
}

// A wake-up ends a wait at once, also one given before the wait began; a
// wait that is not woken ends at its deadline and reports so.
TEST(WakeSignal, AWakeUpEndsTheWaitAndIsConsumed) {
  CWakeSignal signal;
  EXPECT_FALSE(signal.WaitFor(0));
  signal.Wake();
  EXPECT_TRUE(signal.WaitFor(60000));  // given before: no wait
  EXPECT_FALSE(signal.WaitFor(1));     // consumed

  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = signal.WaitFor(60000); });
  signal.Wake();
  waiter.join();  // long before the minute is over
  EXPECT_TRUE(woken.load());
}

// A consumer that drains its queue before each wait, woken for every item
// by a producer on another thread, misses none (a lost wake-up would leave
// it in its minute-long wait with items queued) and sees them in order,
// whether it keeps up or lags behind (the wake-ups then coalesce).
TEST(WakeSignal, AQueueDrainedBeforeEachWaitMissesNothing) {
  constexpr int kItems = 20000;
  for (bool slow : {false, true}) {
    CWakeSignal signal;
    std::mutex lock;
    std::deque<int> queue;
    std::vector<int> seen;
    std::atomic<int> count{0};
    std::atomic<bool> quit{false};
    std::thread consumer([&] {
      while (!quit.load()) {
        for (;;) {
          int item = 0;
          {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.empty()) break;
            item = queue.front();
            queue.pop_front();
          }
          seen.push_back(item);
          count.store(static_cast<int>(seen.size()));
          if (slow) std::this_thread::yield();
        }
        signal.WaitFor(60000);
      }
    });
    for (int i = 0; i < kItems; ++i) {
      {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(i);
      }
      signal.Wake();
    }
    // A lost wake-up stops the consumer for its minute; a busy machine only
    // slows it down: the wait ends when no item has come for a while.
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    test_support::wait_until(
        [&] {
          const int now = count.load();
          if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
          }
          return now == kItems || std::chrono::steady_clock::now() - since >
                                      std::chrono::milliseconds(test_support::kWaitMs);
        },
        std::numeric_limits<int>::max());
    EXPECT_EQ(count.load(), kItems) << slow;
    quit.store(true);
    signal.Wake();
    consumer.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kItems)) << slow;
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[i], i) << slow;
  }
}

// The blocked signals of the calling thread.
sigset_t OwnMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

void* RecordMaskEntry(void* arg) {
  CThread* self = static_cast<CThread*>(arg);
  *static_cast<sigset_t*>(self->GetOwner()) = OwnMask();
  return nullptr;
}

TEST(Thread, EveryWayToStartAThreadLeavesTheProcessSignalsToTheMainThread) {
  const sigset_t before = OwnMask();
  const std::function<sigset_t()> starts[] = {
      [] {
        sigset_t seen;
        StartThread([&seen] { seen = OwnMask(); }).join();
        return seen;
      },
      [] {
        sigset_t seen;
        CThread th;
        EXPECT_EQ(th.Start(RecordMaskEntry, &seen), 1);
        th.Stop();
        return seen;
      },
      [] {
        sigset_t seen;
        CThreadGroup group;
        EXPECT_TRUE(group.Start([&seen] { seen = OwnMask(); }));
        group.JoinAll();
        return seen;
      },
  };
  int n = 0;
  for (const auto& start : starts) {
    const sigset_t seen = start();
    for (int sig : {SIGINT, SIGTTIN, SIGCHLD, 29, SIGTERM}) {
      EXPECT_TRUE(sigismember(&seen, sig)) << "start " << n << ", signal " << sig;
    }
    // What a thread's own fault raises reaches that thread.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGPIPE}) {
      EXPECT_FALSE(sigismember(&seen, sig)) << "start " << n << ", signal " << sig;
    }
    // The starting thread gets its own mask back.
    const sigset_t after = OwnMask();
    for (int sig = 1; sig < SIGRTMIN; ++sig) {
      EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "start " << n;
    }
    ++n;
  }
}

}  // namespace
