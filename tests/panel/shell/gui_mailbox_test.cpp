// The hand-over of items from other threads to the GUI thread: what a
// wake-up promises is there when the taker comes, in order, once; a full
// counter keeps nothing.
#include "shell/gui_mailbox.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

// Posters with single items and with batches against one taker that waits
// on the counter as the GUI thread's notifier does: every wake-up finds an
// item, each poster's items come in their order, none twice, and once all
// are taken the counter is quiet and take says so.
TEST(GuiMailbox, EveryWakeUpFindsItsItemInOrder) {
  const struct {
    int posters;
    int batch;  // 0: post one at a time
    int items;  // per poster
  } cases[] = {{1, 0, 3000}, {4, 0, 1500}, {1, 7, 3000}, {3, 5, 1500}};
  for (const auto& c : cases) {
    CGui_Mailbox<std::pair<int, int>> box;
    std::vector<std::thread> posters;
    for (int p = 0; p < c.posters; ++p) {
      posters.emplace_back([&box, &c, p] {
        std::vector<std::pair<int, int>> batch;
        for (int i = 0; i < c.items; ++i) {
          if (c.batch == 0) {
            ASSERT_TRUE(box.post({p, i}));
            continue;
          }
          batch.push_back({p, i});
          if (static_cast<int>(batch.size()) == c.batch || i + 1 == c.items) {
            ASSERT_TRUE(box.post_all(batch));
            batch.clear();
          }
        }
      });
    }
    std::vector<int> next(static_cast<size_t>(c.posters), 0);
    int taken = 0;
    const int total = c.posters * c.items;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken < total && std::chrono::steady_clock::now() < deadline) {
      if (!Readable(box.wake_fd(), 100)) continue;
      std::pair<int, int> item;
      ASSERT_TRUE(box.take(item)) << "a wake-up without its item after " << taken;
      ASSERT_EQ(item.second, next[static_cast<size_t>(item.first)]) << "poster " << item.first;
      ++next[static_cast<size_t>(item.first)];
      ++taken;
    }
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(taken, total) << c.posters << " posters, batch " << c.batch;
    EXPECT_FALSE(Readable(box.wake_fd(), 0));
    std::pair<int, int> none;
    EXPECT_FALSE(box.take(none));
  }
}

// A counter that cannot take the count keeps none of the items: post and
// post_all say so, nothing is taken later, and items posted before stay.
TEST(GuiMailbox, AFullCounterKeepsNothing) {
  CGui_Mailbox<std::string> box;
  ASSERT_TRUE(box.post("before"));
  const uint64_t almost_full = 0xfffffffffffffffeULL - 1;  // the eventfd's top less one
  ASSERT_EQ(::write(box.wake_fd(), &almost_full, sizeof(almost_full)),
            static_cast<ssize_t>(sizeof(almost_full)));
  EXPECT_FALSE(box.post("lost"));
  std::vector<std::string> batch = {"lost 1", "lost 2"};
  EXPECT_FALSE(box.post_all(batch));
  std::string item;
  ASSERT_TRUE(box.take(item));
  EXPECT_EQ(item, "before");
  EXPECT_FALSE(box.take(item));
}

}  // namespace
