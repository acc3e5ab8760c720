/*
 * Replaces files by filling a temporary file in the same folder and renaming it over the old one,
 * and restricts files that can hold passwords to their owner. A write first settles the mode from
 * name and content, creates the temporary file, gives it that mode and only then fills, syncs and
 * renames it. The same test for secrets drives a scan that tightens files already on disk. errno
 * is saved around cleanup calls, so that callers can report the step that failed. Temporary names
 * follow one pattern, by which the leftovers of a killed process are found and deleted.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config.h"
#include "descriptor.h"
#include "log.h"

namespace {

// write may take fewer bytes than asked, so the loop goes on where the last call stopped; a call
// broken off by a signal is repeated.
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

// An empty text is refused, so a name that ends right after the mark or the underscore isn't taken
// for a temporary one.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can have for letters beyond
  // ASCII.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether a key's name (lower case) names a password or secret:
// "authpass", "pass_2", "passwordserver", "passwort", "srv_1_pwd",
// "secret", not "passive".
bool SecretKey(const std::string& key) {
  if (key.find("pwd") != std::string::npos || key.find("secret") != std::string::npos) return true;
  // Each "pass" in the key is tried: in "passive_pass" the first is followed by a letter and
  // doesn't count, the second ends the key and does.
  for (size_t at = key.find("pass"); at != std::string::npos; at = key.find("pass", at + 1)) {
    const size_t next = at + 4;
    if (next >= key.size() || key[next] == 'w' || !isalpha(static_cast<unsigned char>(key[next])))
      return true;
  }
  return false;
}
// The end of a PEM header line, so it fits whatever key type is named before it.
constexpr const char kPrivateKeyMark[] = "PRIVATE KEY-----";

bool TextHoldsSecrets(const char* text, size_t size) {
  const char* const end = text + size;
  for (const char* line = text; line < end;) {
    // The last line may lack its newline; it then ends with the data.
    const char* eol = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    if (eol == nullptr) eol = end;
    const char* eq = static_cast<const char*>(memchr(line, '=', static_cast<size_t>(eol - line)));
    if (eq != nullptr) {
      if (SecretKey(Lower(std::string(line, eq)))) return true;
    }
    line = eol + 1;
  }
  const size_t mark = strlen(kPrivateKeyMark);
  // memchr jumps to the next possible first letter, and the bound check keeps memcmp within the
  // data.
  for (const char* p = text; p + mark <= end; ++p) {
    p = static_cast<const char*>(memchr(p, kPrivateKeyMark[0], static_cast<size_t>(end - p)));
    if (p == nullptr || p + mark > end) break;
    if (memcmp(p, kPrivateKeyMark, mark) == 0) return true;
  }
  return false;
}

}  // namespace

bool HoldsSecrets(const std::string& path, const void* data, size_t size) {
  const size_t slash = path.rfind('/');
  const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
  static const char* const kSecretFiles[] = {
      MAIN_SETTINGS_FILE,
      SERVER_LIST_FILE,
      SettingsFileName(SETTINGS_FILE_NETWORK),
      SettingsFileName(SETTINGS_FILE_MAIL),
      SettingsFileName(SETTINGS_FILE_USERS),
      "quarzel_dlg_",  // the page files
  };
  // Only the start of the name is compared, so one entry covers a file's copies with a suffix and
  // "quarzel_dlg_" covers every page file.
  for (const char* secret : kSecretFiles)
    if (name.compare(0, strlen(secret), Lower(secret)) == 0) return true;
  return data != nullptr && TextHoldsSecrets(static_cast<const char*>(data), size);
}

int FileModeFor(const std::string& path, int mode, const void* data, size_t size) {
  if (mode >= 0) return mode;
  return HoldsSecrets(path, data, size) ? PRIVATE_FILE_MODE : -1;
}

namespace {

// Reads at most kSecretScanBytes of the regular file at path into text.
// False (errno set) when it cannot be opened or read; cut tells whether the
// file goes on past what was read.
bool ReadScanPrefix(const std::string& path, std::string& text, bool& cut) {
  // Not blocked by a FIFO put there since the look at the folder.
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The path may name something else by now than at the caller's lstat, so the opened file itself
  // is checked.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int saved = errno;
    ::close(fd);
    // fstat succeeds on a FIFO or folder and sets no errno; EINVAL then gives the caller's log
    // line a cause.
    errno = saved == 0 ? EINVAL : saved;
    return false;
  }
  // One byte above the limit is asked for: getting it proves that the file goes on, so a file of
  // exactly kSecretScanBytes isn't reported as cut.
  text.resize(kSecretScanBytes + 1);
  size_t got = 0;
  bool ok = true;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, &text[got], text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  cut = got > kSecretScanBytes;
  text.resize(cut ? kSecretScanBytes : got);
  return ok;
}

// Tightens the files of dir that hold secrets (see TightenSecretFiles).
int TightenSecretFilesIn(const std::string& dir) {
  DIR* h = opendir(dir.c_str());
  if (h == nullptr) return 0;
  int tightened = 0;
  std::string text;
  while (const dirent* e = readdir(h)) {
    const std::string path = dir + e->d_name;
    struct stat st;
    // 077 are the rights of group and others: 0644 goes on to the checks, 0600 is skipped unread.
    // lstat keeps links out.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) continue;
    if (!HoldsSecrets(path)) {
      bool cut = false;
      if (!ReadScanPrefix(path, text, cut)) {
        write_log("not checked for passwords, left as it is: %s: %s\n", path.c_str(),
                  strerror(errno));
        continue;
      }
      if (!TextHoldsSecrets(text.data(), text.size())) {
        if (cut)
          write_log("checked for passwords in its first %zu bytes only, left as it is: %s\n",
                    kSecretScanBytes, path.c_str());
        continue;
      }
    }
    if (chmod(path.c_str(), PRIVATE_FILE_MODE) == 0) {
      write_log("tightened to 0600, it can hold a password: %s\n", path.c_str());
      ++tightened;
    }
  }
  closedir(h);
  return tightened;
}

}  // namespace

int TightenSecretFiles(const std::string& base) {
  std::string folder = base;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  int tightened = TightenSecretFilesIn(folder);
  DIR* h = opendir(folder.c_str());
  if (h == nullptr) return tightened;
  while (const dirent* e = readdir(h)) {
    const std::string name = e->d_name;
    struct stat st;
    // Goes one level deep. "." would scan the base a second time and ".." would leave it; lstat
    // keeps links to folders out.
    if (name == "." || name == ".." || lstat((folder + name).c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    tightened += TightenSecretFilesIn(folder + name + "/");
  }
  closedir(h);
  return tightened;
}

mode_t TempCreateMode(int mode, bool replaces) { return mode < 0 && !replaces ? 0666 : 0600; }

bool GiveFinalMode(int fd, int mode, const struct stat* replaced) {
  // fchmod ignores the umask, so the file gets exactly this mode.
  if (mode >= 0) return fchmod(fd, static_cast<mode_t>(mode) & 07777) == 0;
  return replaced == nullptr || fchmod(fd, replaced->st_mode & 07777) == 0;
}

WriteResult WriteFileAtomic(const std::string& path, const void* data, size_t size, int mode) {
  // With the folder held open, the temporary file, the rename and the sync act on the same folder
  // even if its path changes meanwhile.
  const int dir_fd = OpenFile(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return WriteResult::OpenFailed;
  const size_t slash = path.rfind('/');
  const WriteResult rc = WriteFileAtomicIn(
      dir_fd, slash == std::string::npos ? path : path.substr(slash + 1), data, size, mode);
  const int saved = errno;
  ::close(dir_fd);
  errno = saved;
  return rc;
}

WriteResult WriteFileAtomicIn(int dir_fd, const std::string& name, const void* data, size_t size,
                              int mode) {
  static std::atomic<unsigned> counter{0};
  struct stat st;
  const bool replaces = fstatat(dir_fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
  mode = FileModeFor(name, mode, data, size);

  std::string temp;
  int fd = -1;
  // A leftover of an earlier process with the same id can hold the name; the next number is tried
  // then. Other errors end the loop at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = name + kTempMark + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fd = OpenFileAt(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                    TempCreateMode(mode, replaces));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return WriteResult::OpenFailed;

  bool ok = GiveFinalMode(fd, mode, replaces ? &st : nullptr);
  // The data must be on disk before the rename, or a power loss could leave the new name on an
  // incomplete file.
  ok = ok && WriteAll(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
    const int saved = errno;
    unlinkat(dir_fd, temp.c_str(), 0);
    errno = saved;
    return WriteResult::WriteFailed;
  }
  // Make the rename itself durable.
  fsync(dir_fd);
  return WriteResult::Ok;
}

// "812_3" after the mark splits into two numbers and fits; "812_3_4" doesn't, as its second part
// holds an underscore. A name that starts with the mark is refused.
bool IsAtomicTempName(const std::string& name) {
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark == 0) return false;
  const std::string tail = name.substr(mark + strlen(kTempMark));
  const size_t underscore = tail.find('_');
  return underscore != std::string::npos && AllDigits(tail.substr(0, underscore)) &&
         AllDigits(tail.substr(underscore + 1));
}

// Call it while no write is running in the folder: a temporary file still in use fits the pattern
// too.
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
