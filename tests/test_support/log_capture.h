// Capturing what write_log writes: while a LogCapture lives, every text a
// write_log call produces is kept (one entry a call), for the test to read.
#pragma once

#include <string>
#include <vector>

#include "test_support/wait.h"

namespace test_support {

class LogCapture {
 public:
  // Starts empty and takes the log hook; gives it back when destroyed.
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static void clear();
  // The texts so far, one a write_log call.
  static std::vector<std::string> lines();
  // All texts in one string.
  static std::string text();
  // Whether needle occurs anywhere in text().
  static bool contains(const std::string& needle);
  // The texts that contain needle.
  static int count(const std::string& needle);
  // The texts that are exactly line.
  static int count_line(const std::string& line);
  // Waits until at least min_count texts contain needle.
  static bool wait_for(const std::string& needle, int min_count = 1, int timeout_ms = kWaitMs);
};

}  // namespace test_support
