// One run for a burst: due once the requests pause, or at the latest a
// while after the first one waiting while they go on.
#include <gtest/gtest.h>

#include <vector>

#include "burst_merge.h"

namespace {

TEST(BurstMerge, ABurstRunsOnceAfterItsPauseOrAtItsLongestWait) {
  struct Case {
    const char* what;
    std::vector<int64_t> requests;  // ms
    int64_t due;                    // ms of the one run
  };
  // Pause 100 ms, longest wait 1000 ms.
  const Case cases[] = {
      {"one request", {0}, 100},
      {"a burst that pauses", {0, 10, 20, 90, 150}, 250},
      {"a stream that never pauses",
       {0,   50,  100, 150, 200, 250, 300, 350, 400, 450,
        500, 550, 600, 650, 700, 750, 800, 850, 900, 950},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBurstMerge merge(100, 1000);
    EXPECT_FALSE(merge.pending());
    EXPECT_EQ(merge.wait_ms(0), -1);
    for (int64_t at : c.requests) {
      EXPECT_FALSE(merge.take_due(at));
      merge.request(at);
    }
    EXPECT_EQ(merge.wait_ms(c.requests.back()), c.due - c.requests.back());
    EXPECT_FALSE(merge.take_due(c.due - 1));
    EXPECT_TRUE(merge.take_due(c.due));
    EXPECT_FALSE(merge.pending());
    EXPECT_FALSE(merge.take_due(c.due + 5000)) << "runs once";
  }
}

}  // namespace
