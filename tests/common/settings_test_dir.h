// A fresh configuration directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct SettingsTestDir {
  SettingsTestDir() {
    char tmpl[] = "/tmp/settings_XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = std::string(made != nullptr ? made : "/tmp") + "/";
  }
  ~SettingsTestDir() { std::filesystem::remove_all(path); }
  SettingsTestDir(const SettingsTestDir&) = delete;
  SettingsTestDir& operator=(const SettingsTestDir&) = delete;

  void Put(const char* file, const std::string& text) const { std::ofstream(path + file) << text; }
  std::string Text(const char* file) const {
    std::ifstream in(path + file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Has(const char* file) const { return std::filesystem::exists(path + file); }

  std::string path;
};

// The process umask set for one test and given back after it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
  ~ScopedUmask() { umask(m_old); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_old;
};

// The permission bits of the file at path (not followed when a link).
inline mode_t FileModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Fixture for the per-file tests: dir is the configuration directory.
class SettingsFileTest : public ::testing::Test {
 protected:
  void Put(const char* file, const std::string& text) { tmp.Put(file, text); }
  std::string Text(const char* file) { return tmp.Text(file); }

  SettingsTestDir tmp;
  const std::string dir = tmp.path;
};
