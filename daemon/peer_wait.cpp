#include "peer_wait.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "settings_gate.h"

namespace {

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int PeerPoll(pollfd* fds, nfds_t count, int64_t wait_ms) {
  const int64_t end = wait_ms < 0 ? INT64_MAX : steady_ms() + wait_ms;
  for (;;) {
    if (SettingsGate().TurnGivesWay()) return kPeerGaveWay;
    const int64_t left = wait_ms < 0 ? INT64_MAX : std::max<int64_t>(end - steady_ms(), 0);
    // A thread inside a turn looks at the gate between slices; one outside
    // waits the whole time.
    const int64_t most = SettingsGate().InTurn() ? kPeerWaitSliceMs : INT_MAX;
    const int64_t slice = std::min(left, most);
    const int ready = poll(fds, count, static_cast<int>(slice));
    if (ready != 0 || slice >= left) return ready;
  }
}
