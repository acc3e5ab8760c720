/*
 * Thin wrappers over the system calls that open descriptors, each asking for close-on-exec in the
 * very call that creates the descriptor. Setting the flag afterwards with fcntl would leave a gap
 * in which another thread's fork and exec could pass the descriptor on.
 */
#include "descriptor.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>

int OpenSocket(int domain, int type, int protocol) {
  return ::socket(domain, type | SOCK_CLOEXEC, protocol);
}

int AcceptSocket(int listen_fd, sockaddr* peer, socklen_t* len, int flags) {
  return ::accept4(listen_fd, peer, len, flags | SOCK_CLOEXEC);
}

int OpenFile(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}

int OpenFileAt(int dir_fd, const char* name, int flags, mode_t mode) {
  return ::openat(dir_fd, name, flags | O_CLOEXEC, mode);
}

FILE* OpenStream(const char* path, const char* mode) {
  // "e": the stream's descriptor is opened with O_CLOEXEC.
  const std::string with_cloexec = std::string(mode) + "e";
  return ::fopen(path, with_cloexec.c_str());
}

bool OpenPipe(int fds[2], int flags) { return ::pipe2(fds, flags | O_CLOEXEC) == 0; }

int OpenEventFd(unsigned int initial, int flags) { return ::eventfd(initial, flags | EFD_CLOEXEC); }

int OpenEpoll() { return ::epoll_create1(EPOLL_CLOEXEC); }

bool IsCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // The sign is tested first because the failure value -1 has every bit set, FD_CLOEXEC included.
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}
