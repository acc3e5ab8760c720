// Runs of a per-sample symbol, so tests of pulsing outputs compare a whole
// timeline at once: "O24 -96" is 24 samples 'O', then 96 samples '-'.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace logic_test {

class SignalRuns {
 public:
  void Add(char c) {
    if (!runs_.empty() && runs_.back().first == c) {
      ++runs_.back().second;
    } else {
      runs_.push_back({c, 1});
    }
  }
  std::string Text() const {
    std::string t;
    for (const auto& r : runs_) {
      if (!t.empty()) t += ' ';
      t += std::string(1, r.first) + std::to_string(r.second);
    }
    return t;
  }

 private:
  std::vector<std::pair<char, int>> runs_;
};

}  // namespace logic_test
