/*
 * Checks texts that name an IPv4 address or a host, resolves them and works out which hosts a
 * target address covers. The text checks build on each other: inet_pton decides on strict dotted
 * quads, the host name check takes other names, and the look-up hands a text to getaddrinfo only
 * after one of the two accepts it. No state is kept between calls.
 */
#include "ipv4_text.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include "log.h"

namespace {

// The longest host name the resolver takes, and the longest label in it.
constexpr size_t kHostNameMax = 253;
constexpr size_t kLabelMax = 63;

}  // namespace

bool IsIpv4Address(const char* text) {
  in_addr addr;
  return ParseIpv4Address(text, &addr);
}

bool ParseIpv4Address(const char* text, in_addr* out) {
  in_addr addr;
  if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) return false;
  *out = addr;
  return true;
}

bool IsHostName(const char* text) {
  if (text == nullptr) return false;
  const size_t length = strlen(text);
  if (length == 0 || length > kHostNameMax) return false;
  bool named = false;  // a character that is neither digit nor dot
  size_t label = 0;
  for (size_t i = 0; i <= length; ++i) {
    const char c = text[i];
    if (c == '.' || c == 0) {
      // The closing zero ends the last label just as a dot does, so "a..b" and "a." are both
      // refused here. At i = 0 the label is still empty, so text[i - 1] is not read.
      if (label == 0 || text[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool letter = isalpha(static_cast<unsigned char>(c)) != 0;
    if (!letter && c != '-' && isdigit(static_cast<unsigned char>(c)) == 0) return false;
    if (c == '-' && label == 0) return false;
    if (++label > kLabelMax) return false;
    named = named || !isdigit(static_cast<unsigned char>(c));
  }
  in_addr addr;
  return named && inet_aton(text, &addr) == 0;
}

bool IsIpv4AddressOrHostName(const char* text) { return IsIpv4Address(text) || IsHostName(text); }

bool LookupHostIPv4(const char* host, char* dotted, size_t size, std::string& official) {
  if (size > 0) dotted[0] = 0;
  official.clear();
  if (host == nullptr || host[0] == 0 || size == 0) return false;
  if (!IsIpv4AddressOrHostName(host)) {
    write_log("LookupHostIPv4 - %s is no IPv4 address (a.b.c.d) and no host name\n", host);
    return false;
  }
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  bool ok = inet_ntop(AF_INET, &sin->sin_addr, dotted, static_cast<socklen_t>(size)) != nullptr;
  official = found->ai_canonname != nullptr ? found->ai_canonname : host;
  freeaddrinfo(found);
  if (!ok) dotted[0] = 0;
  return ok;
}

Ipv4Reach ReachOfIpv4Target(uint32_t target) {
  Ipv4Reach reach;
  reach.net = target;
  if (target == htonl(INADDR_BROADCAST)) {
    // With mask 0, host & mask is 0 for every host and equals net.
    reach.net = 0;
    reach.mask = 0;
    return reach;
  }
  ifaddrs* list = nullptr;
  // Without the interface list the mask keeps all its bits, so only the target itself counts as
  // reached.
  if (getifaddrs(&list) != 0) return reach;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET)
      continue;
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
    // A net of one or two hosts has no broadcast address.
    if (ntohl(mask) >= 0xFFFFFFFEu || (address | ~mask) != target) continue;
    reach.net = address & mask;
    reach.mask = mask;
    break;
  }
  freeifaddrs(list);
  return reach;
}
