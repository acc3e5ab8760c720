/*
 * Bounds a TCP connect by switching the socket to non-blocking, waiting until it is writable and
 * then reading the outcome of the connect from the socket itself.
 */
#include "devices/host_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "peer_wait.h"

bool ConnectBounded(int fd, const sockaddr_in& addr, int timeout_ms) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // Stays in force when the wait ends without the socket ready, so rc becomes -1.
    int error = ETIMEDOUT;
    if (PeerPoll(&p, 1, timeout_ms) == 1) {
      socklen_t length = sizeof(error);
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = EIO;
    }
    rc = error == 0 ? 0 : -1;
  }
  fcntl(fd, F_SETFL, flags);
  return rc == 0;
}
