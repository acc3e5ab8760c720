#include "thread.h"

#include <time.h>

CCriticalSection::CCriticalSection() { pthread_mutex_init(&m_mutex, nullptr); }

CCriticalSection::~CCriticalSection() { pthread_mutex_destroy(&m_mutex); }

void CCriticalSection::Lock() { pthread_mutex_lock(&m_mutex); }

void CCriticalSection::Unlock() { pthread_mutex_unlock(&m_mutex); }

CThread::CThread() : m_thread(), m_started(false), m_running(0), m_owner(nullptr) {}

CThread::~CThread() { Stop(); }

int CThread::Start(Entry entry, void* owner) {
  int expected = 0;
  if (!m_running.compare_exchange_strong(expected, 1)) return 0;
  m_owner = owner;
  if (pthread_create(&m_thread, nullptr, entry, this) != 0) {
    m_running.store(0);
    return 0;
  }
  m_started = true;
  return 1;
}

int CThread::Stop() {
  if (m_running.exchange(0) == 1) {
    // Give the worker time to see the cleared flag before the join.
    timespec pause{0, 20 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  if (m_started) {
    pthread_join(m_thread, nullptr);
    m_started = false;
  }
  return 1;
}
