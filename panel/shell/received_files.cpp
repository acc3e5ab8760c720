/*
 * Decides whether a received file may be written and books it in the same step. Take() first lets
 * expired entries go, keeping m_taken and m_taken_bytes in step, then tests the count, the bytes
 * and the disk space.
 */
#include "received_files.h"

#include <sys/statvfs.h>

#include "clock.h"
#include "log.h"

int64_t CReceivedFileBudget::AvailableBytes(const std::string& dir) {
  struct statvfs fs {};
  if (statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

bool CReceivedFileBudget::Take(const std::string& dir, const std::string& name, int64_t size) {
  const int64_t now = GetClock().monotonic_ms();
  // With the default period of 600000 ms, a file taken at 0 stops counting at exactly 600000.
  while (!m_taken.empty() && now - m_taken.front().at_ms >= m_limits.period_ms) {
    m_taken_bytes -= m_taken.front().size;
    m_taken.pop_front();
  }
  const bool over =
      static_cast<int>(m_taken.size()) >= m_limits.files || m_taken_bytes + size > m_limits.bytes;
  const int64_t free_bytes = over ? -1 : m_free_space(dir);
  // By default, 70 MB free and a 10 MB file would leave 60 MB, below the 64 MB reserve.
  const bool full = free_bytes >= 0 && free_bytes - size < m_limits.reserve_bytes;
  if (!over && !full) {
    m_taken.push_back({now, size});
    m_taken_bytes += size;
    m_refusing = false;
    return true;
  }
  if (!m_refusing) {
    m_refusing = true;
    if (over) {
      write_log("refused remote files from %s on: more than %d files or %d MB within %d minutes\n",
                name.c_str(), m_limits.files, static_cast<int>(m_limits.bytes >> 20),
                static_cast<int>(m_limits.period_ms / 60000));
    } else {
      write_log("refused remote files from %s on: less than %d MB would stay free\n", name.c_str(),
                static_cast<int>(m_limits.reserve_bytes >> 20));
    }
  }
  return false;
}
