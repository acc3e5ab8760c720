#include "log_writer.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "thread.h"

namespace {

void WriteOut(const char* text, size_t len) {
  flockfile(stdout);
  fwrite(text, 1, len, stdout);
  fflush(stdout);
  funlockfile(stdout);
}

class CLogWriter {
 public:
  void output(const char* text, size_t len) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_started && !m_ended) start(lock);
    if (!m_started) {
      // No writer (the program is ending, or no thread could be had).
      lock.unlock();
      WriteOut(text, len);
      return;
    }
    if (m_pending.size() >= kLogPendingMax) {
      const uint64_t target = m_appended;
      m_flush_now = true;
      m_wake.notify_one();
      m_written_cv.wait(lock, [&] { return m_written >= target || !m_started; });
      if (!m_started) {
        lock.unlock();
        WriteOut(text, len);
        return;
      }
    }
    // Only a writer that sleeps without a deadline is woken: one that wrote
    // a batch lately takes the text at the end of its period anyway.
    const bool wake = m_pending.empty() && m_writer_idle;
    m_pending.append(text, len);
    ++m_appended;
    lock.unlock();
    // Woken outside the lock, so that the writer does not wake only to wait
    // for it.
    if (wake) m_wake.notify_one();
  }

  void flush() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_started) {
      const uint64_t target = m_appended;
      m_flush_now = true;
      m_wake.notify_one();
      m_written_cv.wait(lock, [&] { return m_written >= target || !m_started; });
    }
    lock.unlock();
    fflush(stdout);
  }

  // At the program's end: everything out, the writer ended, later text is
  // written directly.
  void end() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended = true;
    if (!m_started) return;
    m_stopping = true;
    m_wake.notify_one();
    std::thread writer = std::move(m_thread);
    lock.unlock();
    writer.join();
  }

  // In the child of a fork: the writer thread is not there, its lock may
  // have been held by it; start over with direct writes until a new writer.
  void after_fork_in_child() {
    new (&m_lock) std::mutex();
    new (&m_wake) std::condition_variable();
    new (&m_written_cv) std::condition_variable();
    new (&m_thread) std::thread();
    new (&m_pending) std::string();
    new (&m_batch) std::string();
    m_started = false;
    m_stopping = false;
    m_flush_now = false;
    m_writer_idle = false;
    m_appended = m_written = 0;
  }

 private:
  void start(std::unique_lock<std::mutex>& lock) {
    (void)lock;
    // Both buffers have their room, touched once, before the first text:
    // an append under the lock neither allocates nor faults in pages while
    // the text of a period fits.
    Prepare(m_pending);
    Prepare(m_batch);
    try {
      m_thread = StartThread([this] { run(); });
    } catch (const std::system_error&) {
      return;
    }
    m_started = true;
    static bool registered = false;
    if (!registered) {
      registered = true;
      atexit([] { Writer().end(); });
    }
  }

  static void Prepare(std::string& buffer) {
    buffer.resize(kLogBufferRoom);
    buffer.clear();
  }

  void run() {
    std::unique_lock<std::mutex> lock(m_lock);
    // After a batch the writer waits one period for more text before it
    // sleeps without a deadline: a steady stream of lines costs one wake-up
    // a period, not two.
    bool wrote = false;
    for (;;) {
      if (!wrote) {
        m_writer_idle = true;
        m_wake.wait(lock, [&] { return !m_pending.empty() || m_stopping; });
        m_writer_idle = false;
      }
      // Lines that come within the next 100 ms go out with this one.
      if (!m_stopping && !m_flush_now) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kLogFlushMs),
                        [&] { return m_stopping || m_flush_now; });
      }
      wrote = !m_pending.empty();
      if (!wrote) {
        // A period without text.
        m_flush_now = false;
        if (m_stopping) break;
        continue;
      }
      // The callers go on appending to the emptied buffer of the last
      // batch while this one is written.
      m_batch.swap(m_pending);
      const uint64_t upto = m_appended;
      m_flush_now = false;
      lock.unlock();
      if (!m_batch.empty()) WriteOut(m_batch.data(), m_batch.size());
      // A batch that grew far beyond the usual room gives it back (here,
      // not under the lock).
      if (m_batch.capacity() > 4 * kLogBufferRoom) {
        std::string().swap(m_batch);
        Prepare(m_batch);
      }
      m_batch.clear();
      lock.lock();
      m_written = upto;
      m_written_cv.notify_all();
      if (m_stopping && m_pending.empty()) break;
    }
    m_started = false;
    m_written_cv.notify_all();
  }

 public:
  static CLogWriter& Writer();

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_written_cv;
  std::thread m_thread;
  std::string m_pending;  // what callers handed on since the last batch
  std::string m_batch;    // the writer's: the batch being written, else empty
  bool m_started = false;
  bool m_ended = false;
  bool m_stopping = false;
  bool m_flush_now = false;
  bool m_writer_idle = false;  // the writer waits for text without a deadline
  uint64_t m_appended = 0;
  uint64_t m_written = 0;
};

CLogWriter& CLogWriter::Writer() {
  // Never destroyed: threads may log while static objects go.
  static CLogWriter* writer = [] {
    CLogWriter* w = new CLogWriter();
    pthread_atfork(nullptr, nullptr, [] { Writer().after_fork_in_child(); });
    return w;
  }();
  return *writer;
}

}  // namespace

void LogOutput(const char* text, size_t len) { CLogWriter::Writer().output(text, len); }

void FlushLog() { CLogWriter::Writer().flush(); }
