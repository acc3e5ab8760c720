/*
 * Gives a service its two links to the router: a plain function that sends telegrams out, and a
 * locked queue that brings them in.
 */
#include "service_links.h"

#include "daemon.h"

TelegramSend RouterSend() {
  return [](const _eib_telegram& tel, int channel) { SendNetvar(tel, channel); };
}

void CTelegramQueue::Push(const _eib_telegram& tel) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The test runs before the append, so 1001 entries can wait; the next Push leaves 902.
  if (m_queue.size() > kBound) m_queue.erase(m_queue.begin(), m_queue.begin() + kDropBlock);
  m_queue.push_back(tel);
}

bool CTelegramQueue::Take(_eib_telegram& tel) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_queue.empty()) return false;
  tel = m_queue.front();
  m_queue.pop_front();
  return true;
}

void CTelegramQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.clear();
}

size_t CTelegramQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_queue.size();
}
