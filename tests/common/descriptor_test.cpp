// Every descriptor the programs open is close-on-exec, so a started command
// inherits none of them.
#include "descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "net_test_util.h"
#include "network_client.h"
#include "network_svr.h"
#include "network_udp.h"

using namespace nettest;

namespace {

// The descriptors of this process that are sockets.
std::vector<int> OpenSockets() {
  std::vector<int> sockets;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  // Reading the directory needs a descriptor of its own, which is listed too but closed again
  // before the function returns.
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = atoi(e->d_name);
    if (fd == own) continue;
    char target[PATH_MAX] = "";
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink adds no terminator, so the text is built from the returned length. For a socket the
    // link reads like socket:[12345], and the prefix alone decides.
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n > 0 && std::string(target, n).rfind("socket:", 0) == 0) sockets.push_back(fd);
  }
  closedir(dir);
  return sockets;
}

TEST(Descriptor, EveryHelperOpensCloseOnExec) {
  struct Case {
    const char* what;
    std::function<int()> open;
  };
  // Shared by two cases: the listening socket is stored here and the accepted connection is made
  // through it, so the first has to stand before the second in the table.
  int listener = -1;
  const Case cases[] = {
      {"tcp socket", [] { return OpenSocket(AF_INET, SOCK_STREAM); }},
      {"udp socket, not blocking", [] { return OpenSocket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK); }},
      {"listening socket",
       [&] {
         listener = OpenSocket(AF_INET, SOCK_STREAM);
         sockaddr_in a = loopback(0);
         // Port 0 lets the system choose a free one; the next case asks for it with bound_port.
         if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
         return listen(listener, 4) == 0 ? listener : -1;
       }},
      {"accepted connection",
       [&] {
         // The connect comes before the accept on the same thread. This works because the kernel
         // completes the connection in the listen queue, so AcceptSocket finds it waiting.
         Fd peer(tcp_connect(bound_port(listener)));
         return AcceptSocket(listener, nullptr, nullptr);
       }},
      {"file", [] { return OpenFile("/dev/null", O_RDONLY); }},
      {"event counter", [] { return OpenEventFd(0, EFD_NONBLOCK); }},
      {"epoll set", [] { return OpenEpoll(); }},
  };
  std::vector<int> opened;
  for (const Case& c : cases) {
    const int fd = c.open();
    // A helper that fails ends the test here, since a negative number has no flags to check and
    // later cases may depend on this descriptor.
    ASSERT_GE(fd, 0) << c.what;
    opened.push_back(fd);
    EXPECT_TRUE(IsCloseOnExec(fd)) << c.what;
  }
  FILE* stream = OpenStream("/dev/null", "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(IsCloseOnExec(fileno(stream))) << "stream";
  // fclose also closes the descriptor beneath, so the stream's number is not put into the opened
  // list, where it would be closed twice.
  fclose(stream);
  int fds[2] = {-1, -1};
  ASSERT_TRUE(OpenPipe(fds, O_NONBLOCK));
  EXPECT_TRUE(IsCloseOnExec(fds[0]) && IsCloseOnExec(fds[1])) << "pipe";
  // The helper has to add its own flag to those of the caller and not replace them.
  EXPECT_TRUE(fcntl(fds[0], F_GETFL) & O_NONBLOCK) << "the caller's flags are kept";
  opened.insert(opened.end(), {fds[0], fds[1]});
  for (int fd : opened) close(fd);

  // The counter-check: a socket opened without the helper must give false, otherwise the true
  // results above would prove nothing. A closed number gives false as well.
  const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_FALSE(IsCloseOnExec(plain));
  close(plain);
  EXPECT_FALSE(IsCloseOnExec(plain)) << "closed";
}

// The link's server, a panel's client connected to it and a telegram link:
// each of their sockets is close-on-exec.
TEST(Descriptor, EverySocketOfTheLinkEndsIsCloseOnExec) {
  LogCapture log;
  // Sockets the test process already had are left out below, as nothing here opened them.
  const std::vector<int> before = OpenSockets();
  CNetwork_Svr svr;
  std::atomic<int> connected{0};
  NetworkSvrHandlers h;
  h.network_svr_connected = [&](int) { ++connected; };
  svr.set_handlers(h);
  ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
  CNetwork_Client client;
  client.set_server("127.0.0.1", svr.listen_port());
  ASSERT_EQ(client.start(), 1);
  // The accepted socket exists only once the server has reported the connection; listing earlier
  // could miss it.
  ASSERT_TRUE(wait_until([&] { return connected.load() == 1; }));
  CEibNetwork udp;
  ASSERT_EQ(udp.socket_open("127.0.0.1", free_udp_port(), 0, 1), 1);

  int checked = 0;
  for (int fd : OpenSockets()) {
    if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
    ++checked;
    EXPECT_TRUE(IsCloseOnExec(fd)) << "socket " << fd;
  }
  // Listening, accepted, connected and the link's two.
  EXPECT_GE(checked, 4);
  udp.socket_close();
  client.close();
  svr.stop();
}

// The programs open sockets, connections, pipes and event counters only
// through the helpers, and files only close-on-exec.
TEST(Descriptor, TheProgramsOpenDescriptorsOnlyThroughTheHelpers) {
  // A call whose first argument is a plain name or number: socket(AF_INET, ...,
  // accept(fd, ..., pipe(fds) (not the methods of the same names).
  const std::regex raw(
      R"((^|[^\w.>:])(::)?(socket|accept4?|pipe2?|eventfd|epoll_create1?|socketpair)\s*\(\s*\w+\s*[,)])");
  const std::regex raw_stream(R"((^|[^\w.>:])(::)?fopen\s*\()");
  // Matches a call with an access mode on the same line, whatever other flags follow. The
  // characters excluded before the name keep methods such as file.open( and longer names ending in
  // open from matching.
  const std::regex open_without(R"((^|[^\w.>:])(::)?open\s*\([^;]*O_(RDONLY|WRONLY|RDWR))");
  const std::string root = QUARZEL_SOURCE_DIR;
  std::vector<std::string> found;
  int files = 0;
  for (const char* dir : {"common", "daemon", "panel"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/" + dir)) {
      const std::string name = entry.path().string();
      const std::string ext = entry.path().extension().string();
      // The helpers' own header and source have to make the raw calls, so they are left out.
      if ((ext != ".cpp" && ext != ".h") || name.find("/common/descriptor.") != std::string::npos)
        continue;
      ++files;
      std::ifstream in(name);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        // Text after // is cut off, so a call named in a comment does not count. The cut applies
        // inside string literals as well.
        if (line.find("//") != std::string::npos) line.erase(line.find("//"));
        if (std::regex_search(line, raw) || std::regex_search(line, raw_stream) ||
            std::regex_search(line, open_without))
          found.push_back(name.substr(root.size() + 1) + ":" + std::to_string(n) + ": " + line);
      }
    }
  }
  // Guards against a scan that passes because it looked at next to nothing.
  EXPECT_GT(files, 100);
  std::ostringstream text;
  // All hits are gathered as path, line and text, so one failing run names every place to change.
  for (const std::string& f : found) text << f << "\n";
  EXPECT_TRUE(found.empty()) << text.str();
}

}  // namespace
