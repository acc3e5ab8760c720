/*
 * Checks directory and file names that arrive in a file header, builds such headers, and opens
 * files below a base directory without following links on the way down from it. Parsing accepts a
 * header only when both names pass their checks. Opening a file splits the path at its last slash,
 * opens the folders one after another, each relative to the descriptor of the one before, and then
 * opens the file in the last. Failures there come back as -1 with errno set.
 */
#include "link_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "descriptor.h"

namespace {

bool IsDirChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// One path component of a file name: not empty, not starting with ".", no
// separator and no control character.
bool IsNameComponent(const std::string& part) {
  if (part.empty() || part[0] == '.') return false;
  for (char c : part) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string PrintableName(const char* text, size_t max) {
  std::string out(text, strnlen(text, max));
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return out;
}

const char* const g_transfer_subdirs[] = {"bg_dlg/", "controls/", "preview/", nullptr};

bool IsTransferDirectory(const std::string& dir) {
  if (dir.size() < 2 || dir.back() != '/') return false;
  const std::string part = dir.substr(0, dir.size() - 1);
  if (part.find("..") != std::string::npos || part[0] == '.') return false;
  for (char c : part) {
    if (!IsDirChar(c)) return false;
  }
  return true;
}

bool IsTransferFileName(const std::string& name) {
  if (name.find("..") != std::string::npos) return false;
  std::string rest = name;
  for (const char* const* sub_at = g_transfer_subdirs; *sub_at != nullptr; ++sub_at) {
    const char* sub = *sub_at;
    const size_t n = strlen(sub);
    // "controls/a.png" leaves "a.png". Only one folder is taken off, so "controls/preview/a.png"
    // leaves "preview/a.png", which IsNameComponent refuses for its slash.
    if (name.compare(0, n, sub) == 0) {
      rest = name.substr(n);
      break;
    }
  }
  return IsNameComponent(rest);
}

bool ParseFileHeader(const char* data, uint32_t size, std::string& dir, std::string& name) {
  if (data == nullptr || size < FILE_HEADER_SIZE) return false;
  const size_t dir_len = strnlen(data, FILE_FIELD_SIZE);
  const size_t name_len = strnlen(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE);
  // strnlen returns the full 64 when it meets no zero, so a field carries at most 63 bytes of
  // text.
  if (dir_len == FILE_FIELD_SIZE || name_len == FILE_FIELD_SIZE) return false;
  dir.assign(data, dir_len);
  name.assign(data + FILE_FIELD_SIZE, name_len);
  return IsTransferDirectory(dir) && IsTransferFileName(name);
}

std::string MakeFileHeader(const std::string& dir, const std::string& name) {
  if (dir.size() >= FILE_FIELD_SIZE || name.size() >= FILE_FIELD_SIZE) return std::string();
  std::string head(FILE_HEADER_SIZE, '\0');
  head.replace(0, dir.size(), dir);
  head.replace(FILE_FIELD_SIZE, name.size(), name);
  return head;
}

bool TransferPathHasLink(const std::string& base, const std::string& dir, const std::string& name) {
  const std::string relative = dir + name;
  std::string path = base;
  size_t start = 0;
  // Only parts followed by a slash are looked at, which leaves out the file's own name. The first
  // part is appended to base directly, so base has to be empty or end in "/".
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       start = slash + 1, slash = relative.find('/', start)) {
    // Without the slash: lstat would follow a link named with one.
    path += relative.substr(start, slash - start);
    struct stat st;
    // A folder that is not there yet is made by the write.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return true;
    path += '/';
  }
  return false;
}

int OpenFolderBelow(const std::string& base, const std::string& relative) {
  int fd = OpenFile(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY);
  size_t start = 0;
  for (size_t slash = relative.find('/'); fd >= 0 && slash != std::string::npos;
       start = slash + 1, slash = relative.find('/', start)) {
    const std::string part = relative.substr(start, slash - start);
    // The loop's step still moves start on, so "a//b/" and "a/./b/" open the same folders as
    // "a/b/".
    if (part.empty() || part == ".") continue;
    int next = -1;
    if (part == "..") {
      // next stays -1, so the current folder is closed and the loop ends with this errno.
      errno = EACCES;
    } else {
      next = OpenFileAt(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    }
    // close may change errno, and the caller needs the one from the failed open.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

void SplitLastName(const std::string& relative, std::string& folders, std::string& name) {
  const size_t slash = relative.rfind('/');
  // The folders keep their last slash because OpenFolderBelow opens only names that a slash
  // follows.
  folders = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  name = slash == std::string::npos ? relative : relative.substr(slash + 1);
}

int OpenFolderOfBelow(const std::string& base, const std::string& relative, std::string& name) {
  std::string folders;
  SplitLastName(relative, folders, name);
  return OpenFolderBelow(base, folders);
}

int OpenFileBelow(const std::string& base, const std::string& relative, int flags, mode_t mode) {
  std::string name;
  const int dir_fd = OpenFolderOfBelow(base, relative, name);
  if (dir_fd < 0) return -1;
  if (name.empty() || name == "..") {
    ::close(dir_fd);
    errno = EACCES;
    return -1;
  }
  // O_NOFOLLOW covers the last component of a path alone. That is enough here because name holds
  // no slash and its folders are already open.
  const int fd = OpenFileAt(dir_fd, name.c_str(), flags | O_NOFOLLOW, mode);
  const int saved = errno;
  ::close(dir_fd);
  errno = saved;
  return fd;
}
