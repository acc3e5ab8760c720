// The mark beside the script that tells the next start of the daemon whether
// the daemon died of the script's own code. While the script's code runs on
// its thread, the mark says so (kRunning); a crash signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) that comes meanwhile, raised by the script's
// thread or sent by a program the daemon started (the script's command),
// turns it into kCrashed before the signal takes its course as before. A
// kill leaves kRunning, which stops nothing: one that cannot be handled
// (SIGKILL: the out-of-memory killer, a service manager's stop time-out,
// kill -9) and a crash signal sent by any other process (a service
// manager's abort). A fault of another thread leaves it too.
#pragma once

#include <sys/types.h>

namespace script_crash_mark {

constexpr char kOut = '0';
constexpr char kRunning = '1';
constexpr char kCrashed = '2';

// Installs the handler of the crash signals (once per process; the
// handling from before follows it).
void Install();

// The calling thread runs the script's code from now on; the mark is the
// byte at offset of the open file fd. The thread gets a signal stack of its
// own first, so that a fault of an overflowing stack still writes the mark.
void Enter(int fd, off_t offset);
// The calling thread's script code has returned.
void Leave();
// The daemon ends in order: from now on no signal marks a crash, whichever
// thread is still inside the script's code (one left to finish a call may
// fault on what the end takes down).
void Disarm();

}  // namespace script_crash_mark
