// Items handed from any thread to the GUI thread without Qt's posted
// events: a queue under the mailbox's own lock and a wake counter (an
// eventfd in semaphore mode, one count per waiting item) that a socket
// notifier on the GUI thread watches; each take takes one count and one
// item, so items left waiting keep the counter readable. Nothing crosses
// between the threads but through that lock and the counter, so a
// hand-over needs no Qt object and is handled also in a dialog's own loop.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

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
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.push_back(std::move(item));
    const uint64_t one = 1;
    if (::write(m_fd, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one))) return true;
    m_items.pop_back();
    return false;
  }

  // Any thread: the items in their order with one write of the counter.
  // False when they are not kept (the counter would overflow).
  bool post_all(std::vector<T>& items) {
    if (items.empty()) return true;
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t count = items.size();
    if (::write(m_fd, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) return false;
    for (T& item : items) m_items.push_back(std::move(item));
    return true;
  }

  // GUI thread, once per wake-up: takes one from the counter and the
  // oldest waiting item. False when none waits.
  bool take(T& item) {
    uint64_t one = 0;
    if (::read(m_fd, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) return false;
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
      uint64_t one = 0;
      if (::read(m_fd, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) break;
      ++dropped;
    }
    return dropped;
  }

  // Drops every waiting item with its count.
  void drop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.clear();
    uint64_t count = 0;
    while (::read(m_fd, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
    }
  }

 private:
  const int m_fd;
  std::mutex m_lock;
  std::deque<T> m_items;
};
