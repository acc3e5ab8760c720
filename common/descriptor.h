// The one place where the programs open descriptors: sockets, accepted
// connections, files and serial ports, pipes, event counters and epoll
// sets. Every one is close-on-exec, so a command started by the program
// (see system_command.h) holds none of them: a daemon restarted while such a
// command runs can bind its port again, and no child keeps a connection or
// a device of the program open.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdio>

// socket(2) with SOCK_CLOEXEC added to type. -1 on failure (errno set).
int OpenSocket(int domain, int type, int protocol = 0);
// accept4(2) with SOCK_CLOEXEC added to flags. -1 on failure (errno set).
int AcceptSocket(int listen_fd, sockaddr* peer, socklen_t* len, int flags = 0);
// open(2) with O_CLOEXEC added to flags. -1 on failure (errno set).
int OpenFile(const char* path, int flags, mode_t mode = 0);
// openat(2) with O_CLOEXEC added to flags. -1 on failure (errno set).
int OpenFileAt(int dir_fd, const char* name, int flags, mode_t mode = 0);
// fopen(3) whose descriptor is close-on-exec; mode as for fopen.
FILE* OpenStream(const char* path, const char* mode);
// pipe2(2) with O_CLOEXEC added to flags. False on failure (errno set).
bool OpenPipe(int fds[2], int flags = 0);
// eventfd(2) with EFD_CLOEXEC added to flags. -1 on failure (errno set).
int OpenEventFd(unsigned int initial, int flags);
// epoll_create1(2) with EPOLL_CLOEXEC. -1 on failure (errno set).
int OpenEpoll();

// Whether fd is close-on-exec (false also for a descriptor that is not
// open).
bool IsCloseOnExec(int fd);
