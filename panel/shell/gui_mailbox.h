// Items handed from any thread to the GUI thread without Qt's posted
// events: a queue under the mailbox's own lock and a wake counter (an
// eventfd in semaphore mode, one count per waiting item) that a socket
// notifier on the GUI thread watches; each take takes one count and one
// item, so items left waiting keep the counter readable. Nothing crosses
// between the threads but through that lock and the counter, so a
// hand-over needs no Qt object and is handled also in a dialog's own loop.
// A poster counts its items only after it let go of the queue's lock: the
// GUI thread it wakes finds the lock free instead of waiting for a poster
// that its own wake-up pushed off the processor. Posters take turns under
// a lock of their own, so the items of a count that could not be written
// are still the last ones when they are taken back.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "descriptor.h"

template <class T>
class CGui_Mailbox {
 public:
  CGui_Mailbox() : m_fd(OpenEventFd(0, EFD_SEMAPHORE | EFD_NONBLOCK)) {}
  ~CGui_Mailbox() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CGui_Mailbox(const CGui_Mailbox&) = delete;
  CGui_Mailbox& operator=(const CGui_Mailbox&) = delete;

  // Readable while items wait.
  int wake_fd() const { return m_fd; }

  // Any thread. False when the item is not kept (the counter is full: no
  // wake-up would come for it).
  bool post(T item) {
    std::lock_guard<std::mutex> turn(m_post_lock);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_items.push_back(std::move(item));
    }
    return count_last(1);
  }

  // Any thread: the items in their order with one write of the counter.
  // False when they are not kept (the counter would overflow).
  bool post_all(std::vector<T>& items) {
    if (items.empty()) return true;
    std::lock_guard<std::mutex> turn(m_post_lock);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (T& item : items) m_items.push_back(std::move(item));
    }
    return count_last(items.size());
  }

  // GUI thread, once per wake-up: takes one from the counter and the
  // oldest waiting item. False when none waits; known without a system
  // call when no count was written.
  bool take(T& item) {
    if (m_counted.load() <= 0) return false;
    if (!take_count()) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_items.empty()) return false;
    item = std::move(m_items.front());
    m_items.pop_front();
    return true;
  }

  // Any thread: while more than keep of the waiting items are ones for
  // which pred is true, drops the oldest of those with their counts. The
  // number dropped.
  template <class Pred>
  size_t drop_oldest(Pred pred, size_t keep) {
    std::lock_guard<std::mutex> turn(m_post_lock);
    std::lock_guard<std::mutex> lock(m_lock);
    size_t matching = 0;
    for (const T& item : m_items) matching += pred(item) ? 1 : 0;
    if (matching <= keep) return 0;
    size_t dropped = 0;
    for (auto it = m_items.begin(); it != m_items.end() && matching - dropped > keep;) {
      if (!pred(*it)) {
        ++it;
        continue;
      }
      it = m_items.erase(it);
      if (!take_count()) break;
      ++dropped;
    }
    return dropped;
  }

  // Drops every waiting item with its count.
  void drop() {
    std::lock_guard<std::mutex> turn(m_post_lock);
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.clear();
    while (take_count()) {
    }
  }

 private:
  // Under m_post_lock, after the last count items were queued: counts
  // them, or takes them back when the counter is full. No take can have
  // reached them: every take first takes a count.
  bool count_last(size_t count) {
    const uint64_t value = count;
    // Added before the counter is written, taken off after it is read: the
    // figure is never below the counter, so a take it turns away finds the
    // counter empty too.
    m_counted.fetch_add(static_cast<int64_t>(count));
    if (::write(m_fd, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value))) return true;
    m_counted.fetch_sub(static_cast<int64_t>(count));
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.erase(m_items.end() - static_cast<std::ptrdiff_t>(count), m_items.end());
    return false;
  }

  // One count from the counter.
  bool take_count() {
    uint64_t one = 0;
    if (::read(m_fd, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) return false;
    m_counted.fetch_sub(1);
    return true;
  }

  const int m_fd;
  std::atomic<int64_t> m_counted{0};  // counts written, less those taken
  std::mutex m_post_lock;             // posters (and droppers) one at a time
  std::mutex m_lock;
  std::deque<T> m_items;
};
