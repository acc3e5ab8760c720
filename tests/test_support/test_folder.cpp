// Every test works in a folder of its own, <build>/tests/work/<program>/<test>/:
// it is the test's working directory and its HOME (with the XDG folders
// under it). The folder is emptied when the test starts and kept afterwards,
// so what a test left can be looked at. Nothing a test, the libraries under
// it or the programs it starts write lands in the user's home or in a
// folder another test uses at the same time. Temporary folders stay in the
// system's temporary folder: their paths are short enough for the
// fixed-size path fields of the records the tests fill.
// Linked into every test program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A test's full name as a folder name (parameterised names hold "/").
std::string FolderName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

fs::path ProgramFolder() {
  return fs::path(QUARZEL_BINARY_DIR) / "tests" / "work" / QUARZEL_TEST_PROGRAM;
}

// A filter that names exactly one test: how ctest runs every test.
bool NamesOneTest(const std::string& filter) {
  return !filter.empty() && filter.find_first_of("*?:-") == std::string::npos;
}

void Fail(const char* what, const fs::path& path, const std::error_code& ec) {
  std::fprintf(stderr, "test folder: cannot %s %s: %s\n", what, path.c_str(), ec.message().c_str());
  std::abort();
}

void SetEnv(const char* name, const fs::path& value) {
  if (setenv(name, value.c_str(), 1) != 0) {
    Fail("set", value, std::error_code(errno, std::generic_category()));
  }
}

// Empties the folder and makes it the working directory and home of the
// program.
void Enter(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) Fail("empty", folder, ec);
  const fs::path home = folder / "home";
  const fs::path run = folder / "run";
  for (const fs::path& dir : {home, run}) {
    fs::create_directories(dir, ec);
    if (ec) Fail("create", dir, ec);
  }
  // Qt accepts a runtime folder only when no one else may enter it.
  fs::permissions(run, fs::perms::owner_all, ec);
  if (ec) Fail("restrict", run, ec);
  if (chdir(folder.c_str()) != 0) {
    Fail("enter", folder, std::error_code(errno, std::generic_category()));
  }
  SetEnv("HOME", home);
  SetEnv("XDG_CONFIG_HOME", home / ".config");
  SetEnv("XDG_CACHE_HOME", home / ".cache");
  SetEnv("XDG_DATA_HOME", home / ".local" / "share");
  SetEnv("XDG_STATE_HOME", home / ".local" / "state");
  SetEnv("XDG_RUNTIME_DIR", run);
}

class TestFolders : public ::testing::EmptyTestEventListener {
 public:
  // Before the environments are set up (the panel tests' application
  // object): run by ctest, the program runs one test, whose folder serves
  // from the start; otherwise a folder of the program's own until the
  // first test starts.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    const std::string filter = GTEST_FLAG_GET(filter);
    m_current = ProgramFolder() / (NamesOneTest(filter) ? FolderName(filter) : "program");
    Enter(m_current);
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    const fs::path folder =
        ProgramFolder() / FolderName(std::string(info.test_suite_name()) + "." + info.name());
    if (folder == m_current) return;
    m_current = folder;
    Enter(folder);
  }

 private:
  fs::path m_current;
};

const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestFolders);
  return true;
}();

}  // namespace
