// A system-command layer that records the commands instead of running them,
// for tests of code that would change the host (clock, reboot, sync).
// Install it with SetSystemCommand and remove it with SetSystemCommand(nullptr).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "system_command.h"

namespace test_support {

class CommandRecorder : public CSystemCommand {
 public:
  int Run(const std::vector<std::string>& argv, bool wait) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runs.push_back(argv);
    m_waits.push_back(wait);
    return 0;
  }
  int RunWithInput(const std::vector<std::string>& argv, const std::string&,
                   const std::atomic<bool>*, int) override {
    return Run(argv, true);
  }
  // The argument vectors in the order they were run.
  std::vector<std::vector<std::string>> Runs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs;
  }
  // Per run: whether the caller waited for the command to end.
  std::vector<bool> Waits() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waits;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_runs;
  std::vector<bool> m_waits;
};

}  // namespace test_support
