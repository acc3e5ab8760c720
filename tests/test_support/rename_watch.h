// Counts the files renamed onto names in one folder (inotify), so a test can
// tell how often a file was replaced by a whole-file write.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

namespace test_support {

class RenameWatch {
 public:
  explicit RenameWatch(const std::string& dir) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) m_ok = inotify_add_watch(m_fd, dir.c_str(), IN_MOVED_TO) >= 0;
  }
  ~RenameWatch() {
    if (m_fd >= 0) close(m_fd);
  }
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;

  bool ok() const { return m_ok; }

  // Renames onto name seen so far (the events are taken when asked: a
  // rename is queued by the kernel before the renaming call returns).
  int count(const std::string& name) {
    drain();
    const auto it = m_counts.find(name);
    return it == m_counts.end() ? 0 : it->second;
  }

 private:
  void drain() {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = read(m_fd, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0) ++m_counts[std::string(e->name, strnlen(e->name, e->len))];
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  int m_fd = -1;
  bool m_ok = false;
  std::map<std::string, int> m_counts;
};

}  // namespace test_support
