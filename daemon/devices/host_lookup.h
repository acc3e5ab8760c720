// Network helpers of the device parts that reach their devices over TCP or
// UDP: the name look-up (ipv4_text.h) and a connect with an upper bound.
#pragma once

#include <netinet/in.h>

#include "ipv4_text.h"

// Connects the socket fd to addr, waiting at most timeout_ms; the socket is
// blocking again afterwards. False when refused, failed or timed out, or
// when the wait gave way to a reload of the settings (PeerPoll): the caller
// tells that by SettingsGate().TurnGivesWay() and has not asked the peer.
bool ConnectBounded(int fd, const sockaddr_in& addr, int timeout_ms);
