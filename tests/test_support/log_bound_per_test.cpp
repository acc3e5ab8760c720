// Every test starts with fresh counts of the log's bound (log_gate.h), as
// it does when ctest runs it in a program of its own: the lines earlier
// tests of the program wrote do not count against it. Linked into every
// test program.
#include <gtest/gtest.h>

#include "log.h"

namespace {

class FreshLogBound : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { SetLogBound(kDefaultLogBound); }
};

const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLogBound);
  return true;
}();

}  // namespace
