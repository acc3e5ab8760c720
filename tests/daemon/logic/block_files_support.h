// Support for tests of blocks that keep files: a private configuration
// directory for the block files, a manual clock the test controls, and
// small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"
#include "logic/logic_files.h"

namespace logic_test {

// A fresh temporary folder, removed again with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/quarzel_blockfiles_XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder with a trailing "/".
  std::string dir() const { return path_ + "/"; }
  std::string file(const std::string& name) const { return dir() + name; }

 private:
  std::string path_;
};

// Points the block files at a temporary folder for the life of the object.
class BlockFileDir {
 public:
  BlockFileDir() { SetLogicFileDir(tmp.dir()); }
  ~BlockFileDir() { SetLogicFileDir(std::string()); }
  TempDir tmp;
};

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace logic_test
