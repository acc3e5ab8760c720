// For a test of what carries the log (the writer, the link that copies
// lines to panels): while an UnboundedLog lives, no place's lines are
// bounded. The bound comes back, with fresh counts, when it goes.
#pragma once

#include <climits>

#include "log.h"

namespace test_support {

class UnboundedLog {
 public:
  UnboundedLog() { SetLogBound({INT_MAX, INT_MAX, 0}); }
  ~UnboundedLog() { SetLogBound(kDefaultLogBound); }
  UnboundedLog(const UnboundedLog&) = delete;
  UnboundedLog& operator=(const UnboundedLog&) = delete;
};

}  // namespace test_support
