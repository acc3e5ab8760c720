// What the panel takes of the files the daemon sends (message 62): a
// broken or hostile daemon could otherwise fill the panel's disk with
// them, as nothing ties such a file to a request. Within a sliding period
// only so many files and bytes are taken, and none whose writing would
// leave less than a reserve of free space. A run of refused files is
// logged with one line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class CReceivedFileBudget {
 public:
  struct Limits {
    int files = 2048;                           // per period
    int64_t bytes = int64_t{256} << 20;         // per period
    int64_t period_ms = 10 * 60 * 1000;         // sliding
    int64_t reserve_bytes = int64_t{64} << 20;  // free space kept
  };
  // Bytes free for the panel on the file system of the folder dir; -1 when
  // unknown (nothing is refused for it).
  using FreeSpace = std::function<int64_t(const std::string& dir)>;
  static int64_t AvailableBytes(const std::string& dir);

  CReceivedFileBudget() = default;
  CReceivedFileBudget(const Limits& limits, FreeSpace free_space)
      : m_limits(limits), m_free_space(std::move(free_space)) {}

  // Whether the file name of size bytes may be written into the folder dir
  // now (the clock seam's monotonic time); it is counted when so.
  bool Take(const std::string& dir, const std::string& name, int64_t size);

 private:
  struct Taken {
    int64_t at_ms;
    int64_t size;
  };
  Limits m_limits;
  FreeSpace m_free_space = AvailableBytes;
  std::deque<Taken> m_taken;  // the files of the period, oldest first
  int64_t m_taken_bytes = 0;
  bool m_refusing = false;  // the run of refusals is logged
};
