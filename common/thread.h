// The lock type of the system and a worker-thread handle with a cooperative
// stop.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// A plain (non-recursive) mutex: locking it twice from one thread blocks.
class CCriticalSection {
 public:
  CCriticalSection();
  virtual ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t m_mutex;
};

// Holds a CCriticalSection for the lifetime of a scope.
class CLockGuard {
 public:
  explicit CLockGuard(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~CLockGuard() { m_cs.Unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  CCriticalSection& m_cs;
};

// A worker thread. The entry function gets the CThread itself; it reads the
// owner with GetOwner() and must leave its loop once IsRunning() is false.
class CThread {
 public:
  typedef void* (*Entry)(void* cthread);

  CThread();
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // 0 (and nothing done) while running or when the thread cannot be
  // created; 1 when the thread was started.
  int Start(Entry entry, void* owner);
  // Clears the run flag, waits 20 ms, joins the thread. Returns 1.
  int Stop();

  bool IsRunning() const { return m_running.load() != 0; }
  void* GetOwner() const { return m_owner; }

 private:
  pthread_t m_thread;
  bool m_started;
  std::atomic<int32_t> m_running;
  void* m_owner;
};
