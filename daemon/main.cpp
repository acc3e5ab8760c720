// quarzel_daemon: the building-automation daemon.
#include <malloc.h>

#include "daemon.h"

namespace {
// Heap arenas of the C allocator shared by all threads.
constexpr int kMallocArenas = 4;
}  // namespace

int main(int argc, char** argv) {
#ifdef M_ARENA_MAX
  // Every panel connection has a thread of its own. Unbounded, the C
  // allocator gives many of them an arena of their own, each reserving
  // 64 MiB of address space: a limited address space (ulimit -v) then runs
  // out with a few dozen connections, long before memory does.
  mallopt(M_ARENA_MAX, kMallocArenas);
#endif
  return DaemonMain(argc, argv);
}
