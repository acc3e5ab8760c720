#include "devices/host_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

bool LookupHostIPv4(const char* host, char* dotted, size_t size, std::string& official) {
  if (size > 0) dotted[0] = 0;
  official.clear();
  if (host == nullptr || host[0] == 0 || size == 0) return false;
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

bool ConnectBounded(int fd, const sockaddr_in& addr, int timeout_ms) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = ETIMEDOUT;
    if (poll(&p, 1, timeout_ms) == 1) {
      socklen_t length = sizeof(error);
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = EIO;
    }
    rc = error == 0 ? 0 : -1;
  }
  fcntl(fd, F_SETFL, flags);
  return rc == 0;
}
