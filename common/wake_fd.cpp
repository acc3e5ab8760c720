/*
 * Wraps a non-blocking eventfd whose kernel counter adds up signals until one read takes them all
 * and sets it back to zero, so many signals make one wake-up.
 */
#include "wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "descriptor.h"

CWakeFd::CWakeFd() : m_fd(OpenEventFd(0, EFD_NONBLOCK)) {}

CWakeFd::~CWakeFd() {
  if (m_fd >= 0) ::close(m_fd);
}

void CWakeFd::Signal(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  const ssize_t rc = ::write(fd, &one, sizeof(one));
  (void)rc;  // full (2^64 - 2 signals) still means readable
}

void CWakeFd::Drain() {
  if (m_fd < 0) return;
  uint64_t count = 0;
  const ssize_t rc = ::read(m_fd, &count, sizeof(count));
  (void)rc;  // EAGAIN: nothing to take
}
