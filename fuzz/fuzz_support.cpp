/*
 * Sets up the surroundings of the fuzz harnesses. Stdout goes to /dev/null while static objects
 * are constructed, and inputs become memory files or files in a folder that the first call of
 * instance() creates and its destructor removes at exit. FuzzWorkIn notes the old working folder
 * before leaving it, since relative arguments are resolved against that one.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <ftw.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The programs log to stdout; millions of runs would flood the terminal.
// libFuzzer reports on stderr, which stays.
struct QuietStdout {
  QuietStdout() {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDOUT_FILENO);
      ::close(null_fd);
    }
  }
} g_quiet_stdout;

}  // namespace

std::string FuzzInput::text(size_t count) {
  // Keeps m_pos from passing m_size, so left() cannot wrap around to a huge count.
  if (count > left()) count = left();
  std::string s(reinterpret_cast<const char*>(rest()), count);
  m_pos += count;
  return s;
}

FuzzFile::FuzzFile(const uint8_t* data, size_t size) {
  m_fd = ::memfd_create("fuzz_input", 0);
  if (m_fd < 0) return;
  size_t done = 0;
  while (done < size) {
    // One write may take fewer bytes than asked, so the loop goes on from done; an error leaves
    // the file short.
    const ssize_t n = ::write(m_fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Opening this name gives the reader a file position of its own, starting at 0, although the
  // writes left m_fd at the end. It works only while m_fd is open.
  m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

FuzzFile::~FuzzFile() {
  if (m_fd >= 0) ::close(m_fd);
}

FuzzConfigDir& FuzzConfigDir::instance() {
  static FuzzConfigDir dir;
  return dir;
}

FuzzConfigDir::FuzzConfigDir() {
  m_dir = "/dev/shm/quarzel_fuzz_" + std::to_string(::getpid()) + "/";
  ::mkdir(m_dir.c_str(), 0700);
}

FuzzConfigDir::~FuzzConfigDir() {
  ::nftw(
      m_dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void FuzzConfigDir::put(const std::string& name, const uint8_t* data, size_t size) const {
  std::FILE* f = std::fopen((m_dir + name).c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void FuzzConfigDir::put(const std::string& name, const std::string& text) const {
  put(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void FuzzConfigDir::clear() const {
  DIR* d = ::opendir(m_dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    // Subfolders and what they hold stay.
    if (e->d_type == DT_REG) ::unlink((m_dir + e->d_name).c_str());
  }
  ::closedir(d);
}

// fontconfig (loaded by Qt's offscreen platform in the panel harnesses)
// never frees its caches of fonts and patterns.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

void FuzzWorkIn(int* argc, char*** argv, const std::string& dir) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof(cwd))) return;
  auto absolute = [&](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : std::string(cwd) + "/" + path;
  };
  static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                           "-features_dir=", "-merge_control_file="};
  // Kept to the end of the process: the engine holds on to them. The
  // program's own name stays as it is (the engine checks that it does).
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (arg[0] != '-') {
      arg = absolute(arg);
    } else {
      for (const char* flag : kPathFlags) {
        const size_t n = std::strlen(flag);
        // With /work as the current folder, -dict=a.txt becomes -dict=/work/a.txt; an empty value
        // stays empty.
        if (arg.compare(0, n, flag) == 0) arg = flag + absolute(arg.substr(n));
      }
    }
    args.push_back(arg);
  }
  pointers.push_back((*argv)[0]);
  // Pointers are taken only once args is complete, because adding a string can move the earlier
  // ones. Each argument keeps its place, so *argc stays right.
  for (std::string& arg : args) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  *argv = pointers.data();
  if (::chdir(dir.c_str()) != 0) std::fprintf(stderr, "cannot work in %s\n", dir.c_str());
}
