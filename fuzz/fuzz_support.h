// What the harnesses share: the log kept off the terminal, inputs taken
// apart into numbers and texts, and an input turned into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Consumes an input from the front: numbers, then the rest as bytes.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
  // The next count bytes (fewer at the end) as text.
  std::string text(size_t count);
  const uint8_t* rest() const { return m_data + m_pos; }
  size_t left() const { return m_size - m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A file in memory holding the bytes; path() names it for readers that open
// files by name. Removed with the object.
class FuzzFile {
 public:
  FuzzFile(const uint8_t* data, size_t size);
  ~FuzzFile();
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

// A configuration directory of this process under /dev/shm, made once and
// removed with everything in it when the process ends.
// dir() ends in "/"; put() replaces one file in it.
class FuzzConfigDir {
 public:
  static FuzzConfigDir& instance();
  const std::string& dir() const { return m_dir; }
  void put(const std::string& name, const uint8_t* data, size_t size) const;
  void put(const std::string& name, const std::string& text) const;
  // Removes every file in it (what a run left behind).
  void clear() const;

 private:
  FuzzConfigDir();
  ~FuzzConfigDir();
  std::string m_dir;
};

// Makes dir the working folder for the rest of the process (the programs
// under test read their start files from the working folder and write
// there), after turning the relative paths among the arguments (inputs,
// corpus folders, -artifact_prefix= and the like) into absolute ones so
// that they still name what the caller meant. For LLVMFuzzerInitialize,
// which may replace the arguments before the engine reads them.
void FuzzWorkIn(int* argc, char*** argv, const std::string& dir);
