// The thread and lock types of the system. The daemon's threads are
// std::thread objects owned (and joined) by the object whose loop they run;
// its locks are std::mutex. CCriticalSection and CThread are the names the
// parts use for the same two things: a CCriticalSection is a std::mutex (so
// std::lock_guard, std::unique_lock and std::condition_variable take it as
// it is), a CThread a std::thread handle with a cooperative stop.
#pragma once

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

// Signals for the whole process (Ctrl-C, a child's end, a terminal's
// request) are taken by the main thread only: it handles them in its loop,
// while any other thread could sit in a wait for a long time before it runs
// a handler. Every thread the programs start therefore begins with the
// asynchronous signals blocked, so that the kernel hands them to the main
// thread. The signals a fault raises in the thread that caused it (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE) stay open.
class CSignalsBlocked {
 public:
  // Blocks the asynchronous signals in the calling thread.
  CSignalsBlocked();
  // Gives the calling thread its mask from before back.
  ~CSignalsBlocked();
  CSignalsBlocked(const CSignalsBlocked&) = delete;
  CSignalsBlocked& operator=(const CSignalsBlocked&) = delete;

 private:
  sigset_t m_before;
};

// std::thread(f, args...) for a thread that leaves the process's signals to
// the main thread (it inherits the blocked mask from its start on). Use it
// for every thread the programs start.
template <class F, class... Args>
std::thread StartThread(F&& f, Args&&... args) {
  CSignalsBlocked blocked;
  return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

// A plain (non-recursive) mutex: locking it twice from one thread blocks.
class CCriticalSection : public std::mutex {
 public:
  CCriticalSection() = default;
  virtual ~CCriticalSection() = default;

  void Lock() { lock(); }
  void Unlock() { unlock(); }
};

// A worker thread. The entry function gets the CThread itself; it reads the
// owner with GetOwner() and must leave its loop once IsRunning() is false.
class CThread {
 public:
  typedef void* (*Entry)(void* cthread);

  CThread() = default;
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
  std::thread m_thread;
  std::atomic<int32_t> m_running{0};
  void* m_owner = nullptr;  // set before the thread starts
};

// The wake-up of a thread that sleeps between its steps: the thread waits
// with a deadline at its next due step, and whoever hands it work (a queued
// telegram, a request, the order to leave) wakes it at once. A wake-up that
// comes while the thread is not waiting ends its next wait; further
// wake-ups before that wait cost the caller one atomic exchange (no lock, no
// notification), so a thread that drains its queue before each wait is
// signalled once per wait, not once per queued item.
class CWakeSignal {
 public:
  // Any thread.
  void Wake();
  // Waits up to ms of real time (the clock seam does not move it) or until
  // woken; true when woken. Consumes the wake-up.
  bool WaitFor(int64_t ms);

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  // Set by Wake, cleared by the wait that consumes it; the wait reads it
  // under m_lock and Wake takes m_lock after setting it, so no wake-up is
  // lost between the wait's test and its sleep.
  std::atomic<bool> m_woken{false};
};

// Short-lived jobs that each run on a thread of their own (a scene recall,
// a mail). The group owns the threads: it joins those that have finished
// when it starts the next one and joins all of them before it is destroyed,
// so no job outlives its owner. Declare it after everything the jobs use,
// and tell the jobs to end early before the owner is destroyed.
class CThreadGroup {
 public:
  CThreadGroup() = default;
  ~CThreadGroup() { JoinAll(); }
  CThreadGroup(const CThreadGroup&) = delete;
  CThreadGroup& operator=(const CThreadGroup&) = delete;

  // Runs job on a new thread. False (and nothing run) when no thread can be
  // had.
  bool Start(std::function<void()> job);
  // Jobs that have not finished yet.
  int Running() const;
  // Waits until every job has finished; false after timeout_ms (< 0: no
  // limit).
  bool WaitIdle(int timeout_ms);
  // Waits for every job and joins its thread.
  void JoinAll();

 private:
  struct Job {
    std::thread thread;
    bool done = false;
  };
  // Joins the threads of finished jobs (called under m_lock; a finished
  // job's thread only has its return left, so the join is short).
  void reap_locked();

  mutable std::mutex m_lock;
  std::condition_variable m_done;
  std::list<Job> m_jobs;
  int m_running = 0;
};
