// The real layer starting real programs (read-only ones) as children.
#include "system_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "thread.h"

namespace {

// A child started from a daemon thread (which blocks the process's signals)
// runs like one started from a shell: nothing blocked, so Ctrl-C and kill
// reach it, and SIGPIPE (which the daemon ignores) ends it as usual.
TEST(SystemCommand, ChildStartsWithNoSignalBlockedAndSigpipeAtItsDefault) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGPIPE, &ignore, &before);
  CSystemCommand command;
  {
    CSignalsBlocked blocked;  // as on any thread but the main one
    // Each child exits 0 only when it sees itself as it should be.
    EXPECT_EQ(command.Run({"grep", "-qE", "^SigBlk:[[:space:]]*0+$", "/proc/self/status"}, true), 0)
        << "a blocked signal";
    EXPECT_EQ(command.RunWithInput({"sh", "-c",
                                    "ign=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); "
                                    "[ $((0x$ign & 0x1000)) -eq 0 ]"},
                                   "/dev/null"),
              0)
        << "SIGPIPE ignored";
  }
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
