// The one wait of the daemon's parts for a peer (a serial line, a TCP or
// UDP socket, a connect): poll with a limit that also ends when a reload of
// the settings waits for the calling thread's turn. A part's turn thus
// never keeps an installer's saved settings from taking effect for longer
// than one short slice, however slow or silent its peer; the peer is asked
// again in a turn after the reload. Outside a turn (a reader thread of its
// own) the wait is a plain poll.
#pragma once

#include <poll.h>

#include <cstdint>

// What PeerPoll gives instead of poll's result when the turn gives way.
constexpr int kPeerGaveWay = -2;
// The longest piece of a wait inside a turn between two looks at the gate.
constexpr int kPeerWaitSliceMs = 50;

// poll(fds, count) for at most wait_ms (negative: no limit): the number of
// ready descriptors, 0 when the time passed, -1 on an error (errno set, also
// EINTR), or kPeerGaveWay.
int PeerPoll(pollfd* fds, nfds_t count, int64_t wait_ms);
