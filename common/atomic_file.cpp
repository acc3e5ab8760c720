#include "atomic_file.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "descriptor.h"
#include "log.h"

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t rc = ::write(fd, p, n);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    p += rc;
    n -= static_cast<size_t>(rc);
  }
  return true;
}

std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr const char* kTempMark = ".tmp";

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

WriteResult WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  static std::atomic<unsigned> counter{0};
  struct stat st;
  const bool replaces = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path + kTempMark + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fd = OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return WriteResult::OpenFailed;

  bool ok = !replaces || fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return WriteResult::WriteFailed;
  }
  // Make the rename itself durable.
  const int dfd = OpenFile(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
  return WriteResult::Ok;
}

bool IsAtomicTempName(const std::string& name) {
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark == 0) return false;
  const std::string tail = name.substr(mark + strlen(kTempMark));
  const size_t underscore = tail.find('_');
  return underscore != std::string::npos && AllDigits(tail.substr(0, underscore)) &&
         AllDigits(tail.substr(underscore + 1));
}

int RemoveAtomicLeftovers(const std::string& dir) {
  DIR* h = opendir(dir.c_str());
  if (h == nullptr) return 0;
  std::string folder = dir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  int removed = 0;
  while (const dirent* e = readdir(h)) {
    if (!IsAtomicTempName(e->d_name)) continue;
    const std::string path = folder + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) {
      write_log("removed unfinished file: %s\n", path.c_str());
      ++removed;
    }
  }
  closedir(h);
  return removed;
}
