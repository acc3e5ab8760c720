// Network helpers of the device parts that reach their devices over TCP or
// UDP: the name look-up and a connect with an upper bound.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

// True when host resolves: dotted receives the first IPv4 address and
// official the host's canonical name (the host text when it has none).
// False (dotted empty) for an empty or unknown host.
bool LookupHostIPv4(const char* host, char* dotted, size_t size, std::string& official);

// Connects the socket fd to addr, waiting at most timeout_ms; the socket is
// blocking again afterwards. False when refused, failed or timed out.
bool ConnectBounded(int fd, const sockaddr_in& addr, int timeout_ms);
