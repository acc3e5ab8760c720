// A wake-up a thread can wait on with poll, beside its socket or serial
// port or through the clock seam (CClock::wait_readable_ms): an eventfd
// that any thread signals. Signals that come while nobody waits are kept
// until the next Drain, so a wake-up between a look and the wait is not
// lost.
#pragma once

class CWakeFd {
 public:
  CWakeFd();
  ~CWakeFd();
  CWakeFd(const CWakeFd&) = delete;
  CWakeFd& operator=(const CWakeFd&) = delete;

  // The descriptor to poll for POLLIN (-1 when none could be had: a wait on
  // it then only ends at its deadline).
  int fd() const { return m_fd; }
  // Any thread (also a signal handler): makes fd readable.
  void Signal() { Signal(m_fd); }
  // The same for a descriptor a signal handler keeps (nothing when < 0).
  static void Signal(int fd);
  // The waiting thread, after fd was readable: takes the signals.
  void Drain();

 private:
  int m_fd;
};
