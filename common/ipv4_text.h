// Texts that name an IPv4 address or a host.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

// True for a dotted-quad IPv4 address ("192.168.0.10"): four numbers 0..255.
// The only numeric form the daemon takes for a configured address; the
// short forms the C library also reads ("192.168.1", "127.1") would reach
// another host.
bool IsIpv4Address(const char* text);
// The address of a dotted-quad text into out; false (out unchanged) for any
// other text: where the daemon turns a configured address that names no
// host into a socket address.
bool ParseIpv4Address(const char* text, in_addr* out);

// True for a host name: labels of letters, digits and '-' joined by dots,
// at least one of them not a number, and no form the C library reads as a
// number ("0x7f000001").
bool IsHostName(const char* text);

// True for a dotted-quad address or a host name: what the daemon resolves
// where it looks a configured host up by name.
bool IsIpv4AddressOrHostName(const char* text);

// Looks a configured host up as the daemon connects to it. A dotted quad
// stands for itself; a host name goes through the system's host look-up:
// dotted receives its first IPv4 address and official its canonical name
// (the host text when it has none). Any other text (a short or otherwise
// numeric form, which the look-up would expand to another host) is no
// address: one log line naming it. False (dotted empty) for such a text,
// an empty or an unknown host.
bool LookupHostIPv4(const char* host, char* dotted, size_t size, std::string& official);

// The hosts a datagram to an IPv4 address reaches (addresses in network
// order): the address itself, or, for the broadcast address of a net this
// host is in (its interface's address with every host bit set), every host
// of that net; 255.255.255.255 reaches every host.
struct Ipv4Reach {
  uint32_t net = 0;
  uint32_t mask = 0xFFFFFFFFu;
  bool reaches(uint32_t host) const { return (host & mask) == net; }
};
Ipv4Reach ReachOfIpv4Target(uint32_t target);
