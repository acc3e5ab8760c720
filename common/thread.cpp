/*
 * Runs worker threads in two forms, a long-lived loop with a stop flag and a group of one-off
 * jobs, and supplies the sleep and wake-up between a loop's steps. Both forms create their thread
 * through StartThread, so a failed creation arrives as std::system_error and is turned into a
 * return value after the state is rolled back. The group's job list, done marks and count change
 * only under its lock.
 */
#include "thread.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

CSignalsBlocked::CSignalsBlocked() {
  sigset_t block;
  sigfillset(&block);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE}) {
    sigdelset(&block, sig);
  }
  pthread_sigmask(SIG_BLOCK, &block, &m_before);
}

CSignalsBlocked::~CSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

void CWakeSignal::Wake() {
  // Pending already: whoever set it notifies, and the next wait returns at
  // once.
  if (m_woken.exchange(true)) return;
  { std::lock_guard<std::mutex> lock(m_lock); }
  m_cv.notify_one();
}

bool CWakeSignal::WaitFor(int64_t ms) {
  std::unique_lock<std::mutex> lock(m_lock);
  // A negative ms counts as 0: WaitFor(-5) only tests for a pending wake-up.
  m_cv.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                [this] { return m_woken.load(); });
  return m_woken.exchange(false);
}

CThread::~CThread() { Stop(); }

int CThread::Start(Entry entry, void* owner) {
  int32_t expected = 0;
  // The flag stays 1 when the entry returns by itself, so a new Start needs a Stop first.
  if (!m_running.compare_exchange_strong(expected, 1)) return 0;
  m_owner = owner;
  try {
    m_thread = StartThread(entry, this);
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

bool CThreadGroup::Start(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_lock);
  reap_locked();
  m_jobs.emplace_back();
  // List nodes do not move, so slot stays valid while other jobs are added or erased.
  Job* slot = &m_jobs.back();
  try {
    // The job marks itself done under the lock, after the thread object
    // has been stored (the lock is held until then).
    slot->thread = StartThread([this, slot, job = std::move(job)] {
      job();
      std::lock_guard<std::mutex> done_lock(m_lock);
      slot->done = true;
      --m_running;
      m_done.notify_all();
    });
  } catch (const std::system_error&) {
    m_jobs.pop_back();
    return false;
  }
  // Still under the lock, so even a job that ends at once cannot decrement before this.
  ++m_running;
  return true;
}

int CThreadGroup::Running() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

bool CThreadGroup::WaitIdle(int timeout_ms) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto idle = [this] { return m_running == 0; };
  if (timeout_ms < 0) {
    m_done.wait(lock, idle);
    return true;
  }
  return m_done.wait_for(lock, std::chrono::milliseconds(timeout_ms), idle);
}

void CThreadGroup::JoinAll() {
  std::list<Job> jobs;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_running == 0; });
    jobs.swap(m_jobs);
  }
  // Joined without the lock, on a list no other call can reach.
  for (Job& job : jobs) job.thread.join();
}

void CThreadGroup::reap_locked() {
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    if (it->done) {
      it->thread.join();
      it = m_jobs.erase(it);
    } else {
      ++it;
    }
  }
}
