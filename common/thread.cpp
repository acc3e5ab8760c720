#include "thread.h"

#include <chrono>
#include <system_error>

CThread::~CThread() { Stop(); }

int CThread::Start(Entry entry, void* owner) {
  int32_t expected = 0;
  if (!m_running.compare_exchange_strong(expected, 1)) return 0;
  m_owner = owner;
  try {
    m_thread = std::thread(entry, this);
  } catch (const std::system_error&) {
    m_running.store(0);
    return 0;
  }
  return 1;
}

int CThread::Stop() {
  if (m_running.exchange(0) == 1) {
    // Give the worker time to see the cleared flag before the join.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (m_thread.joinable()) m_thread.join();
  return 1;
}
