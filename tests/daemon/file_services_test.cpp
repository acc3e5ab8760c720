// File, directory and configuration transfer messages against a real server
// on 127.0.0.1 with raw panel connections.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/net_test_util.h"
#include "common/settings_test_dir.h"
#include "daemon_test_util.h"
#include "config.h"
#include "file_services.h"
#include "log_record.h"
#include "msg_header.h"
#include "network_svr.h"
#include "settings_gate.h"
#include "settings_services.h"
#include "system_command.h"
#include "test_support/descriptor_limit.h"

using namespace nettest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Names from the link

TEST(DaemonFileNames, Ipv4Addresses) {
  // A form check, not a usability check: the all-zero address and a netmask both pass, because
  // network settings carry masks in the same dotted form.
  for (const char* ok : {"192.168.0.10", "0.0.0.0", "255.255.255.0"})
    EXPECT_TRUE(IsIpv4Address(ok)) << ok;
  // The whole string has to match. A trailing newline or word would otherwise be carried into the
  // line-based files written from these settings. The empty string fails here too, so callers that
  // let a field stay empty must test for that themselves.
  for (const char* bad : {"", "1.2.3", "1.2.3.256", "192.168.0.1\n", " 1.2.3.4", "1.2.3.4 x",
                          "host.example", "::1"}) {
    EXPECT_FALSE(IsIpv4Address(bad)) << bad;
  }
}

// ---------------------------------------------------------------------------
// Messages over the link

namespace {

// One message as a panel reads it from its socket.
struct LinkMessage {
  // Stays -1 when the read fails, which the loops below use to stop instead of spinning on a dead
  // connection.
  int id = -1;
  std::vector<uint8_t> payload;
  // Going through c_str() cuts the payload at its first zero byte, so a zero-terminated text
  // compares equal to a plain string. An empty payload gives an empty string.
  std::string text() const { return std::string(payload.begin(), payload.end()).c_str(); }
};

// Builds the layout shared by the file messages: 64 bytes of directory, 64 bytes of name, both
// padded with zeros, then the content from byte 128 on. A fetch or a removal is the same header
// with no content.
std::vector<char> FileHeader(const std::string& dir, const std::string& name,
                             const std::string& content = "") {
  // Starting from zeros provides the padding. Each replace below swaps equal lengths, so the
  // header never grows: "config_default/" overwrites bytes 0 to 14 and bytes 15 to 63 stay zero.
  std::string p(FILE_HEADER_SIZE, '\0');
  p.replace(0, std::min<size_t>(dir.size(), 64), dir, 0, 64);
  // A name of 64 or more characters is cut to fill the field and then has no terminating zero of
  // its own.
  p.replace(64, std::min<size_t>(name.size(), 64), name, 0, 64);
  p += content;
  return std::vector<char>(p.begin(), p.end());
}

// The payload of a 64: the file's header and why it is not sent.
std::vector<uint8_t> NotAvailable(const std::string& dir, const std::string& name,
                                  FileUnavailable reason) {
  // The header repeats directory and name as the panel gave them, refused names included, so the
  // panel can match the answer to its request.
  const std::vector<char> header = FileHeader(dir, name);
  std::vector<uint8_t> p(header.begin(), header.end());
  // Grows the 128-byte header by the room for the reason, which is then written directly behind
  // the name field. The "not stored" answer has the same layout, so its tests use this helper too,
  // with their reason cast to this enum.
  p.resize(FILE_UNAVAILABLE_SIZE);
  _msg_header::put32(p.data() + FILE_HEADER_SIZE, reason);
  return p;
}

}  // namespace

// Runs CFileServices against a listening server with three panels. Requests are handed straight to
// the service, while answers and forwarded files travel over real sockets and are read back with
// Next. Files land in a temporary tree, and system files are redirected to a root folder inside
// it.
class DaemonFileTransfer : public ::testing::Test {
 protected:
  // Both ends of one connection: the client socket the test reads from, and the number under which
  // the server knows it.
  struct Panel {
    Fd fd;
    // Taken from the server's connected hook; requests carry it as their sender.
    int conn = 0;
  };

  void SetUp() override {
    // These paths end in a slash because names are appended to them by plain concatenation.
    base = tmp.path + "base/";
    cfg = base + "config_default/";
    fs::create_directories(cfg);
    CopyText(config.BaseDir, sizeof(config.BaseDir), base.c_str());
    config.SetPathConfig("config_default/");
    root = tmp.path + "root";
    fs::create_directories(root + "/etc/network");
    // Puts /etc/resolv.conf and /etc/network/interfaces below the test's own root, so the network
    // tests leave the machine's files alone.
    system.SetSystemRoot(root);
    // Registers a pointer to a member of this fixture, which TearDown has to take back before the
    // member goes.
    SetSystemCommand(&system);

    NetworkSvrHandlers h;
    // Appends under the mutex because the test thread polls the same list in Connect while the
    // server reports connections.
    h.network_svr_connected = [this](int conn) {
      std::lock_guard<std::mutex> g(mutex);
      conns.push_back(conn);
    };
    // Handlers go in before start, so that no connection can arrive unreported; Connect would wait
    // in vain for it.
    svr.set_handlers(h);
    // Port 0 lets the system choose a free port, which Connect then asks the server for. Test runs
    // side by side do not collide.
    ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
    ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
    // a usually sends, b shows what the other logged-on panels receive, and stranger is connected
    // without a logon and must get no forwarded file.
    Connect(a, true);
    Connect(b, true);
    Connect(stranger, false);
  }
  void TearDown() override {
    SetSystemCommand(nullptr);
    // Stopped while the mutex and the connection list used by its hook still exist.
    svr.stop();
  }

  // Opens one connection and finds out its server-side number. The newest entry in the list is
  // taken for it, so connections must be made one after the other, never in parallel.
  void Connect(Panel& p, bool logon) {
    size_t before = ConnCount();
    p.fd.reset(tcp_connect(svr.listen_port()));
    // A successful tcp_connect does not mean the server has handled the connection yet; its number
    // exists once the hook has run.
    ASSERT_TRUE(wait_until([&] { return ConnCount() > before; }));
    // Locked only after the wait, since ConnCount takes the same non-recursive mutex.
    std::lock_guard<std::mutex> g(mutex);
    p.conn = conns.back();
    // Sets the logged-on state directly, without a password exchange over the link.
    if (logon) svr.set_logged_on(p.conn, true);
  }
  // The main settings file quarzel.ini of the base directory, as at start-up
  // (its reader takes the working directory as the base directory).
  void LoadMainIni() {
    // The working directory belongs to the whole process, so it is put back right after the read.
    const fs::path cwd = fs::current_path();
    fs::current_path(base);
    config.ReadMainIni();
    fs::current_path(cwd);
    // Confirms that the read left the fixture's directories as they were; the tests compare
    // against these paths.
    ASSERT_EQ(std::string(config.BaseDir), base);
    ASSERT_STREQ(config.PathConfig, "config_default/");
  }
  size_t ConnCount() {
    std::lock_guard<std::mutex> g(mutex);
    return conns.size();
  }
  // Takes exactly one message off the panel's socket. Messages queue up in sending order, so a
  // test that skips one will meet it at its next call.
  static LinkMessage Next(Panel& p) {
    LinkMessage m;
    _msg_header h;
    if (recv_msg_raw(p.fd.fd, &h, &m.payload)) m.id = h.id;
    return m;
  }
  // True when nothing more was sent to p: a keep-alive sent now is the next
  // message it gets.
  bool Quiet(Panel& p) {
    // Works because one connection delivers in sending order. If something else was waiting, that
    // message is consumed here and the keep-alive remains unread, so a failed check also shifts
    // the reads after it.
    svr.send_cmd(MSG_KEEP_ALIVE, p.conn);
    return Next(p).id == MSG_KEEP_ALIVE;
  }

  // Calls the message handler on the test's own thread rather than sending the request through the
  // socket. Tests can therefore look at files, hooks and log lines as soon as it returns. The
  // result tells whether the id was taken, not whether the request succeeded.
  bool Send(int id, const std::vector<char>& payload, Panel& from) {
    return files.Msg(id, static_cast<uint32_t>(payload.size()), payload.data(), from.conn);
  }
  // For requests whose payload is a bare name: appends the terminating zero, so "config_b/"
  // travels as 10 bytes.
  bool Send(int id, const std::string& text, Panel& from) {
    std::vector<char> p(text.begin(), text.end());
    p.push_back('\0');
    return Send(id, p, from);
  }
  // A missing file reads as an empty string, just like an empty one. Where the difference matters,
  // the tests ask fs::exists as well.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Writes below the default configuration and makes the folders on the way. The temporary stream
  // closes at the end of the statement, so the content is on disk before the next request.
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(cfg + rel).parent_path());
    std::ofstream(cfg + rel) << text;
  }

  LogCapture log;
  SettingsTestDir tmp;
  std::string base, cfg, root;
  CConfig config;
  CSystemCommand system;
  // Guards conns. Both are declared before the server, so they outlive it when members are
  // destroyed in reverse order.
  std::mutex mutex;
  std::vector<int> conns;
  CNetwork_Svr svr;
  Panel a, b, stranger;
  // The arguments of the service's first two hooks, one entry per call, so the tests see both the
  // value and how often it came.
  std::vector<int> watch, sync;
  // Counts the re-initialisations asked for by the service; nothing is really re-initialised here.
  int init_calls = 0;
  int leave_calls = 0;
  // Declared last because it works on config and svr and its hooks write to the counters above; it
  // is thus built after them and destroyed first.
  CFileServices files{
      config, svr,
      FileServiceHooks{[this](int s) { watch.push_back(s); }, [this](int s) { sync.push_back(s); },
                       [this] { ++init_calls; }, [this] { ++leave_calls; }}};
};

// The full path of a successful save: written to disk, acknowledged to the sender, passed on to b
// with header and content unchanged, and reported once to each of the two hooks.
TEST_F(DaemonFileTransfer, StoredFileIsAcknowledgedAndForwardedToTheOtherLoggedOnPanels) {
  const std::string content = "[EIBAddr]\nAddr_Sender_0=1\n";
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", "quarzel_eibd.ini", content), a));

  EXPECT_EQ(Read(cfg + "quarzel_eibd.ini"), content);
  EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
  const LinkMessage fwd = Next(b);
  ASSERT_EQ(fwd.id, MSG_FILE);
  const std::vector<char> expect = FileHeader("config_default/", "quarzel_eibd.ini", content);
  EXPECT_EQ(std::string(fwd.payload.begin(), fwd.payload.end()),
            std::string(expect.begin(), expect.end()));
  // The sender does not get its own file back as a forward.
  EXPECT_TRUE(Quiet(a));
  EXPECT_TRUE(Quiet(stranger));
  EXPECT_EQ(watch, std::vector<int>{4});
  EXPECT_EQ(sync, std::vector<int>{30});
  EXPECT_EQ(log.count("got remote file: quarzel_eibd.ini\n"), 1);
  // The watcher sees the new file as a change.
  EXPECT_TRUE(config.FileChanged("quarzel_eibd.ini", true));
}

TEST_F(DaemonFileTransfer, StoringCreatesMissingDirectories) {
  // config_neu/ does not exist beforehand, so the configuration folder and the subfolder in the
  // name are both made. An existing folder that is no configuration is treated differently and
  // refused, see FilesReachOnlyConfigurations.
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_neu/", "bg_dlg/bild.png", "PNG"), a));
  EXPECT_EQ(Read(base + "config_neu/bg_dlg/bild.png"), "PNG");
  EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
  EXPECT_EQ(Next(b).id, MSG_FILE);
}

TEST_F(DaemonFileTransfer, NamesLeavingTheConfigurationAreRefusedAndAnsweredNotStored) {
  // The two fields are judged together as well as alone. In the fourth pair bg_dlg/ goes one level
  // down and the two ".." go two up, so config_default/bg_dlg/../../x ends in the base directory
  // although the name starts harmlessly.
  const std::pair<std::string, std::string> bad[] = {
      {"../", "x"},
      {"config_default/", "../../x"},
      {"config_default/", "/tmp/x"},
      {"config_default/", "bg_dlg/../../x"},
      {"..\\", "x"},
      {"", "x"},
  };
  for (const auto& n : bad) {
    // Cleared for each pair, so the count of 1 below belongs to this name alone.
    log.clear();
    ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader(n.first, n.second, "evil"), a));
    EXPECT_EQ(Next(a).id, MSG_FILE_NOT_STORED) << n.first << n.second;
    EXPECT_EQ(log.count("file refused"), 1) << n.first << n.second;
    EXPECT_EQ(log.count("got remote file"), 0);
  }
  // A name that runs over its 64-byte field.
  std::vector<char> p = FileHeader("config_default/", "", "evil");
  // Fills the name field to its last byte, leaving no terminating zero. Read as a C string the
  // name would run on into the content behind it.
  memset(p.data() + 64, 'a', 64);
  ASSERT_TRUE(Send(MSG_FILE_PUT, p, a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_STORED);

  EXPECT_TRUE(Quiet(b));
  EXPECT_TRUE(watch.empty());
  // Nothing was written anywhere in the test tree but the folders made here.
  for (const auto& e : fs::recursive_directory_iterator(tmp.path)) {
    // Folders are expected, since SetUp makes some; a regular file at any depth would be one that
    // slipped through.
    EXPECT_FALSE(e.is_regular_file()) << e.path();
  }
}

// A picture folder or a configuration that is a link to a folder outside
// the base directory is not written through; the panel is answered that
// the file was not stored.
TEST_F(DaemonFileTransfer, FilesAreNotWrittenThroughLinks) {
  // Beside the base directory but still inside the temporary tree.
  const std::string outside = tmp.path + "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, cfg + "controls");
  // This link points at a genuine configuration inside the base directory. It is refused all the
  // same, which shows that being a link is enough, wherever it leads.
  fs::create_directory_symlink(cfg, base + "config_linked");
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", "controls/x.png", "evil"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_STORED);
  EXPECT_EQ(log.count("file refused, a folder on its way is a link: config_default/controls/x.png"),
            1)
      << log.text();
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_linked/", "quarzel_dlg_4.ini", "evil"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_STORED);
  // The log was not cleared in between, so this counts both refusals.
  EXPECT_EQ(log.count("file refused"), 2) << log.text();
  EXPECT_EQ(log.count("got remote file"), 0) << log.text();
  EXPECT_TRUE(fs::is_empty(outside));
  // The second save would have arrived here, through the link back to the default configuration.
  EXPECT_FALSE(fs::exists(cfg + "quarzel_dlg_4.ini"));
  EXPECT_TRUE(Quiet(b));
}

// Remove, fetch and select do not follow a link placed in the
// configuration either: nothing outside is deleted or sent, and a
// configuration that is a link is not taken.
TEST_F(DaemonFileTransfer, RemoveFetchAndSelectDoNotFollowLinks) {
  const std::string outside = tmp.path + "outside/";
  fs::create_directories(outside);
  // The marker text: if it turns up in an answer, a link was followed.
  std::ofstream(outside + "x") << "geheim";
  // Gives the outside folder a settings file, so that it would pass as a configuration. The select
  // below then fails because of the link and for no other reason.
  std::ofstream(outside + "quarzel_eibd.ini") << "[EIBAddr]\n";
  fs::create_directory_symlink(outside, cfg + "controls");
  // Here the file itself is the link, under the name of a regular settings file, so the bulk
  // transfer of configuration files comes across it too.
  fs::create_symlink(outside + "x", cfg + "quarzel_mail.ini");
  fs::create_directory_symlink(outside, base + "config_linked");

  ASSERT_TRUE(Send(MSG_FILE_REMOVE, std::string("controls/x"), a));
  EXPECT_EQ(log.count("remove refused, a folder on its way is a link: config_default/controls/x"),
            1)
      << log.text();
  ASSERT_TRUE(Send(MSG_FILE, FileHeader("config_default/", "controls/x"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_AVAILABLE);
  EXPECT_EQ(log.count("file refused, a folder on its way is a link: config_default/controls/x"), 1)
      << log.text();
  // The file itself a link: not sent, and removing it takes the link only.
  ASSERT_TRUE(Send(MSG_FILE, FileHeader("config_default/", "quarzel_mail.ini"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_AVAILABLE);
  ASSERT_TRUE(Send(MSG_CONFIG_FILES_GET, std::vector<char>(), a));
  // Reads up to the end message, whatever the number of files. The check for -1 ends the test if
  // the connection fails, as the end message would then never come.
  for (LinkMessage m = Next(a); m.id != MSG_CONFIG_FILES_DONE; m = Next(a)) {
    ASSERT_NE(m.id, -1);
    EXPECT_EQ(m.text().find("geheim"), std::string::npos);
  }
  ASSERT_TRUE(Send(MSG_FILE_REMOVE, std::string("quarzel_mail.ini"), a));
  EXPECT_FALSE(fs::is_symlink(cfg + "quarzel_mail.ini"));
  // The target keeps its content: unlinking a symbolic link leaves the file behind it alone.
  EXPECT_EQ(Read(outside + "x"), "geheim");
  EXPECT_TRUE(fs::exists(outside + "quarzel_eibd.ini"));

  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_linked/"), a));
  const LinkMessage linked = Next(a);
  EXPECT_EQ(linked.id, MSG_CONFIG_SELECT_ERROR);
  // The size is asserted first because get32 reads the reason straight from the payload.
  ASSERT_EQ(linked.payload.size(), CONFIG_SELECT_REASON_SIZE);
  EXPECT_EQ(_msg_header::get32(linked.payload.data()),
            static_cast<uint32_t>(CONFIG_SELECT_REFUSED_LINK));
  EXPECT_EQ(log.count("configuration refused, a folder on its way is a link: config_linked/"), 1)
      << log.text();
  EXPECT_STREQ(config.PathConfig, "config_default/");
  EXPECT_EQ(init_calls, 0);
  EXPECT_TRUE(Quiet(a));
  EXPECT_TRUE(Quiet(b));
}

// The network settings (server passwords) and the mail settings (relay
// password) a panel stores are its owner's alone on both sides, whatever
// the umask, also when a file stored before was readable by all.
TEST_F(DaemonFileTransfer, StoredPasswordFilesAreTheOwnersAlone) {
  // With this umask a file created with the ordinary 0666 ends up as 0644, so a mode of 0600 below
  // can only come from code that asks for it.
  const ScopedUmask mask(022);
  const std::string panel_base = tmp.path + "panel/";
  fs::create_directories(panel_base + "config_default");
  // A second configuration with its own base directory plays the panel, so that both ends of the
  // transfer write their own copy.
  CConfig panel;
  CopyText(panel.BaseDir, sizeof(panel.BaseDir), panel_base.c_str());
  panel.SetPathConfig("config_default/");
  std::ofstream(cfg + "quarzel_mail.ini") << "[Global]\n";  // an old file, 0644
  ASSERT_EQ(FileModeOf(cfg + "quarzel_mail.ini"), 0644u);

  // Round 0 meets an old mail file with mode 0644 and no network file at all; round 1 overwrites
  // files that are already 0600. The mode has to be right for new, loosened and already tight
  // files.
  for (int round = 0; round < 2; ++round) {
    // A different password each round changes the network file, so the comparison of both copies
    // would notice a stale one.
    CopyText(panel.m_network_config.PasswordServer, sizeof(panel.m_network_config.PasswordServer),
             round == 0 ? "erstes" : "zweites");
    ASSERT_TRUE(panel.WriteNetwork());
    ASSERT_TRUE(
        WriteMail(panel.BaseDir, panel.PathConfig, panel.m_mail_config, panel.m_mail_entries));
    for (const char* name : {"quarzel_network.ini", "quarzel_mail.ini"}) {
      const std::string local = panel_base + "config_default/" + name;
      EXPECT_EQ(FileModeOf(local), 0600u) << name << " round " << round;
      ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", name, Read(local)), a));
      EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
      // Taken off b's socket so that the next file's forward is the next message there.
      EXPECT_EQ(Next(b).id, MSG_FILE);
      EXPECT_EQ(Read(cfg + name), Read(local));
      EXPECT_EQ(FileModeOf(cfg + name), 0600u) << name << " round " << round;
    }
  }
  // A file without passwords keeps the usual mode.
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", "quarzel_eibd.ini", "[E]\n"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
  EXPECT_EQ(FileModeOf(cfg + "quarzel_eibd.ini"), 0644u);
}

// A file the daemon cannot store is not acknowledged: the sender is told
// which file and why, the others get nothing. (The daemon runs as root in
// CI: a folder in the file's place blocks the write, not a folder's mode.)
TEST_F(DaemonFileTransfer, AFileThatCannotBeStoredIsAnsweredNotStoredWithWhy) {
  // A plain file cannot replace a directory of the same name, not even for root.
  fs::create_directories(cfg + "quarzel_users.ini");  // a directory in the way
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", "quarzel_users.ini", "x"), a));
  const LinkMessage m = Next(a);
  EXPECT_EQ(m.id, MSG_FILE_NOT_STORED);
  // The reason comes from the "not stored" enum while the helper takes the "not available" one;
  // the cast is fine because the payload just holds the number.
  EXPECT_EQ(m.payload, NotAvailable("config_default/", "quarzel_users.ini",
                                    FileUnavailable(FILE_NOT_STORED_WRITE_FAILED)));
  EXPECT_EQ(log.count("error write file: quarzel_users.ini"), 1);
  EXPECT_TRUE(Quiet(a));
  EXPECT_TRUE(Quiet(b));
  EXPECT_TRUE(fs::is_directory(cfg + "quarzel_users.ini"));

  // No descriptor left for the file: not made.
  if (!test_support::DescriptorLimit::kCanExhaust) return;
  log.clear();
  {
    // Uses up the free descriptors for the length of this block. The panel sockets are already
    // open, so the answer can still be sent, and the limit ends before the test needs descriptors
    // again.
    test_support::DescriptorLimit limit;
    ASSERT_TRUE(limit.Exhaust());
    ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_default/", "quarzel_note7.ini", "x"), a));
  }
  const LinkMessage none = Next(a);
  EXPECT_EQ(none.id, MSG_FILE_NOT_STORED);
  // A different reason from the one above: here the file could not be opened at all, there the
  // write failed.
  EXPECT_EQ(none.payload, NotAvailable("config_default/", "quarzel_note7.ini",
                                       FileUnavailable(FILE_NOT_STORED_OPEN_FAILED)));
  EXPECT_EQ(log.count("error open file: quarzel_note7.ini"), 1) << log.text();
  EXPECT_FALSE(fs::exists(cfg + "quarzel_note7.ini"));
  EXPECT_TRUE(Quiet(b));
}

TEST_F(DaemonFileTransfer, FetchAnswersTheFileOrNotAvailable) {
  Put("quarzel_mail.ini", "[Mail]\n");
  // Exists but has no content, which is answered with its own reason.
  Put("leer.ini", "");
  ASSERT_TRUE(Send(MSG_FILE, FileHeader("config_default/", "quarzel_mail.ini"), a));
  LinkMessage m = Next(a);
  ASSERT_EQ(m.id, MSG_FILE);
  // The 128-byte header plus the 7 bytes of "[Mail]\n", 135 in all.
  ASSERT_EQ(m.payload.size(), FILE_HEADER_SIZE + 7);
  // The name field starts at byte 64 and this name has 16 characters, hence the end at 80.
  EXPECT_EQ(std::string(m.payload.begin() + 64, m.payload.begin() + 80),
            std::string("quarzel_mail.ini"));
  EXPECT_EQ(std::string(m.payload.begin() + 128, m.payload.end()), "[Mail]\n");

  // Every refusal names the file as it was asked for, and why: an empty
  // file is told apart from a missing or refused one.
  const struct {
    const char* dir;
    const char* name;
    FileUnavailable reason;
  } missing[] = {{"config_default/", "fehlt.ini", FILE_UNAVAILABLE_MISSING},
                 {"config_default/", "leer.ini", FILE_UNAVAILABLE_EMPTY},
                 {"../", "etc/passwd", FILE_UNAVAILABLE_REFUSED}};
  for (const auto& n : missing) {
    ASSERT_TRUE(Send(MSG_FILE, FileHeader(n.dir, n.name), a));
    const LinkMessage answer = Next(a);
    EXPECT_EQ(answer.id, MSG_FILE_NOT_AVAILABLE) << n.name;
    EXPECT_EQ(answer.payload, NotAvailable(n.dir, n.name, n.reason)) << n.name;
  }
  // Each of the three requests leaves its own trace: the missing file fails to open, the empty one
  // is opened and logged with size 0, and the name outside is refused.
  EXPECT_EQ(log.count("error open file: fehlt.ini\n"), 1);
  EXPECT_EQ(log.count("send file: leer.ini, size 0\n"), 1);
  EXPECT_EQ(log.count("file refused"), 1);
  // Shorter than the header: ignored.
  EXPECT_TRUE(files.Msg(MSG_FILE, 127, std::vector<char>(127).data(), a.conn));
  // The short request counts as handled, but brings no answer, since it holds no complete file
  // name to send back.
  EXPECT_TRUE(Quiet(a));
  EXPECT_TRUE(Quiet(b));
}

TEST_F(DaemonFileTransfer, FileTooBigForOneMessageIsAnsweredNotAvailable) {
  const std::string path = cfg + "gross.bin";
  // One byte is written to create the file and resize_file does the rest, which spares the test
  // from producing the full content.
  std::ofstream(path).put('x');
  // Header and content share one payload, so the content may have MSG_MAX_PAYLOAD -
  // FILE_HEADER_SIZE bytes. This is one byte more.
  fs::resize_file(path, MSG_MAX_PAYLOAD - FILE_HEADER_SIZE + 1);
  // The 0 tells the caller that the file was not sent; the panel still gets its answer.
  EXPECT_EQ(files.SendFile("config_default/", "gross.bin", a.conn, false), 0);
  const LinkMessage refused = Next(a);
  EXPECT_EQ(refused.id, MSG_FILE_NOT_AVAILABLE);
  EXPECT_EQ(refused.payload,
            NotAvailable("config_default/", "gross.bin", FILE_UNAVAILABLE_TOO_BIG));
  EXPECT_EQ(log.count("too big"), 1);
  // The largest one that fits is sent.
  fs::resize_file(path, MSG_MAX_PAYLOAD - FILE_HEADER_SIZE);
  EXPECT_EQ(files.SendFile("config_default/", "gross.bin", a.conn, false), 1);
  const LinkMessage m = Next(a);
  EXPECT_EQ(m.id, MSG_FILE);
  // Exactly full, which pins the limit from the other side.
  EXPECT_EQ(m.payload.size(), MSG_MAX_PAYLOAD);
}

// A ring-buffer file too big for one message is not left out without a
// word: its 64 names it among the other log files, then 78 follows.
TEST_F(DaemonFileTransfer, LogFileTooBigForOneMessageIsNamed) {
  Put("quarzel.log", "L");
  const std::string big = "2024_03_01_10_00_00.cbuf.log";
  Put(big, "x");
  // The integer division rounds down, giving the largest whole number of log records within
  // 5280000 bytes. The file thus has a plausible length and is still over the message limit.
  fs::resize_file(cfg + big, 5280000 / LOG_RECORD_SIZE * LOG_RECORD_SIZE);
  const std::string empty = "2024_03_02_10_00_00.cbuf.log";
  Put(empty, "");
  ASSERT_TRUE(Send(MSG_LOG_FILES_GET, std::vector<char>(), a));
  // Sets, because the order in which the log files arrive is not part of what is checked.
  std::set<std::string> sent;
  // Keeps whole payloads rather than names, so the comparison covers the reason as well.
  std::set<std::vector<uint8_t>> not_available;
  for (;;) {
    const LinkMessage m = Next(a);
    ASSERT_NE(m.id, -1);
    if (m.id == MSG_LOG_FILES_DONE) break;
    // Both strings below are read from the header fields, so the payload must at least hold these.
    ASSERT_GE(m.payload.size(), FILE_HEADER_SIZE) << m.id;
    // Ends at the zero padding of the field; the name follows one field further on.
    const std::string dir(reinterpret_cast<const char*>(m.payload.data()));
    const std::string name(reinterpret_cast<const char*>(m.payload.data()) + FILE_FIELD_SIZE);
    EXPECT_EQ(dir, "config_default/");
    if (m.id == MSG_FILE) sent.insert(name);
    if (m.id == MSG_FILE_NOT_AVAILABLE) not_available.insert(m.payload);
  }
  EXPECT_EQ(sent, (std::set<std::string>{"quarzel.log"}));
  EXPECT_EQ(not_available, (std::set<std::vector<uint8_t>>{
                               NotAvailable("config_default/", big, FILE_UNAVAILABLE_TOO_BIG),
                               NotAvailable("config_default/", empty, FILE_UNAVAILABLE_EMPTY)}));
  EXPECT_EQ(log.count(big + " too big for one message"), 1);
}

// The two files are expected with quarzel_eibd.ini first, whereas an alphabetical listing would
// begin with quarzel_dlg_0.ini. The order therefore comes from the table, not from the folder.
TEST_F(DaemonFileTransfer, ConfigurationFilesAreSentInTableOrderWithoutLogFiles) {
  Put("quarzel_eibd.ini", "e");
  Put("quarzel_dlg_0.ini", "d");
  Put("quarzel.log", "log");
  ASSERT_TRUE(Send(MSG_CONFIG_FILES_GET, std::vector<char>(), a));
  std::vector<std::string> sent;
  int not_available = 0;
  for (;;) {
    const LinkMessage m = Next(a);
    ASSERT_NE(m.id, -1);
    if (m.id == MSG_CONFIG_FILES_DONE) break;
    if (m.id == MSG_FILE_NOT_AVAILABLE) ++not_available;
    // The string is built from byte 64 to the end and then cut at the first zero, which drops the
    // padding and the content.
    if (m.id == MSG_FILE)
      sent.push_back(std::string(m.payload.begin() + 64, m.payload.end()).c_str());
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"quarzel_eibd.ini", "quarzel_dlg_0.ini"}));
  // Files of the table that do not exist are answered as well. From the table's count, one is
  // taken off for the log file, which is passed over without an answer, and two for the files that
  // were sent.
  EXPECT_EQ(not_available, WATCHED_FILE_COUNT - 1 - 2);
  EXPECT_EQ(log.count("quarzel.log"), 0);
}

TEST_F(DaemonFileTransfer, ImagesListsAndLogFiles) {
  Put("bg_dlg/a.png", "A");
  Put("controls/b.png", "B");
  Put("quarzel_users.ini", "U");
  Put("quarzel.log", "L");
  Put("quarzel.log.ini", "I");

  // The pictures of bg_dlg come before those of controls, each named with its subfolder.
  ASSERT_TRUE(Send(MSG_IMAGES_GET, std::vector<char>(), a));
  for (const char* image : {"bg_dlg/a.png", "controls/b.png"}) {
    const LinkMessage m = Next(a);
    ASSERT_EQ(m.id, MSG_FILE);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.payload.data()) + 64, image);
  }
  EXPECT_EQ(Next(a).id, MSG_IMAGES_DONE);

  ASSERT_TRUE(Send(MSG_FILE_LIST_GET, std::vector<char>(), a));
  std::vector<std::string> listed;
  // Seven reads for two pictures and five entries of the configuration folder itself. The number
  // has to be known here because nothing marks the end of this list.
  for (int i = 0; i < 7; ++i) listed.push_back(Next(a).text());
  EXPECT_EQ(listed[0], "bg_dlg/a.png");
  EXPECT_EQ(listed[1], "controls/b.png");
  // The direct entries, subfolders included, are compared as a set since a directory listing has
  // no fixed order.
  EXPECT_EQ(std::set<std::string>(listed.begin() + 2, listed.end()),
            (std::set<std::string>{"bg_dlg", "controls", "quarzel_users.ini", "quarzel.log",
                                   "quarzel.log.ini"}));
  EXPECT_TRUE(Quiet(a));  // no end message

  ASSERT_TRUE(Send(MSG_LOG_FILES_GET, std::vector<char>(), a));
  std::set<std::string> logs;
  for (int i = 0; i < 2; ++i) {
    const LinkMessage m = Next(a);
    ASSERT_EQ(m.id, MSG_FILE);
    logs.insert(std::string(m.payload.begin() + 64, m.payload.end()).c_str());
  }
  // quarzel.log.ini is delivered as a log file despite its ending, while quarzel_users.ini is not.
  EXPECT_EQ(logs, (std::set<std::string>{"quarzel.log", "quarzel.log.ini"}));
  EXPECT_EQ(Next(a).id, MSG_LOG_FILES_DONE);
}

TEST_F(DaemonFileTransfer, RemoveStaysInsideTheConfiguration) {
  Put("bg_dlg/alt.png", "x");
  // One level above the configuration, where "../quarzel.ini" leads.
  std::ofstream(base + "quarzel.ini") << "[Global]\n";
  ASSERT_TRUE(Send(MSG_FILE_REMOVE, std::string("bg_dlg/alt.png"), a));
  EXPECT_FALSE(fs::exists(cfg + "bg_dlg/alt.png"));
  ASSERT_TRUE(Send(MSG_FILE_REMOVE, std::string("../quarzel.ini"), a));
  EXPECT_TRUE(fs::exists(base + "quarzel.ini"));
  EXPECT_EQ(log.count("remove refused"), 1);
  // Neither the removal nor the refusal is answered; the log is where they can be told apart.
  EXPECT_TRUE(Quiet(a));
}

// A removal named by the file header of a save removes the file of the
// configuration it names, and only there, after the save's checks; the
// name alone (the online page's list of the running configuration) is the
// running configuration's file.
TEST_F(DaemonFileTransfer, ARemovalLandsInTheConfigurationItNames) {
  fs::create_directories(base + "secretdir");
  std::ofstream(base + "secretdir/secret.txt") << "geheim";
  // One removal request with its expected effect on two configurations that hold the same files,
  // so a removal in the wrong one shows up.
  struct Case {
    std::string dir;  // empty: the name alone
    std::string name;
    bool cfg2_removed;
    bool running_removed;
    const char* refusal;  // the log line's start, or null
  };
  // The same name in the first, third and fourth rows removes a different copy depending on the
  // directory, and an empty directory means the running configuration. In the sixth row the name
  // leads from cfg2/ into the running configuration and is refused, although that target is itself
  // a configuration.
  const Case cases[] = {
      {"cfg2/", "controls/pic.png", true, false, nullptr},
      {"cfg2/", "bg_dlg/bg_dlg_0.png", true, false, nullptr},
      {"config_default/", "controls/pic.png", false, true, nullptr},
      {"", "controls/pic.png", false, true, nullptr},
      {"secretdir/", "secret.txt", false, false,
       "remove refused, secretdir/ is not a configuration: secret.txt"},
      {"cfg2/", "../config_default/controls/pic.png", false, false,
       "remove refused, name outside the configuration"},
      {"../", "config_default/controls/pic.png", false, false,
       "remove refused, name outside the configuration"},
      {"cfg3/", "controls/pic.png", false, false, "remove refused, cfg3/ is not a configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + c.name);
    log.clear();
    // Both folders are filled again for each case, as earlier cases have removed files.
    // quarzel_dlg_0.ini is a page, which makes cfg2/ count as a configuration; cfg3/ is never
    // made.
    for (const std::string& folder : {cfg, base + "cfg2/"}) {
      for (const char* file : {"controls/pic.png", "bg_dlg/bg_dlg_0.png", "quarzel_dlg_0.ini"}) {
        fs::create_directories(fs::path(folder + file).parent_path());
        std::ofstream(folder + file) << "x";
      }
    }
    // The two forms of the request: a bare name as text, or the 128-byte header without content.
    ASSERT_TRUE(c.dir.empty() ? Send(MSG_FILE_REMOVE, c.name, a)
                              : Send(MSG_FILE_REMOVE, FileHeader(c.dir, c.name), a));
    // After a successful removal the named file is checked in both folders. For the refused rows
    // controls/pic.png is checked instead, the file two of these names were aiming at, which must
    // be present in both.
    const std::string file = c.cfg2_removed || c.running_removed ? c.name : "controls/pic.png";
    EXPECT_EQ(fs::exists(base + "cfg2/" + file), !c.cfg2_removed);
    EXPECT_EQ(fs::exists(cfg + file), !c.running_removed);
    if (c.refusal) {
      EXPECT_EQ(log.count(c.refusal), 1) << log.text();
    }
    EXPECT_EQ(Read(base + "secretdir/secret.txt"), "geheim");
  }
  EXPECT_TRUE(Quiet(a));
}

TEST_F(DaemonFileTransfer, FilesReachOnlyConfigurations) {
  fs::create_directories(base + "secretdir");
  std::ofstream(base + "secretdir/secret.txt") << "geheim";
  fs::create_directories(base + "pages_only");
  // A single page and nothing else, to show that this is enough for a configuration.
  std::ofstream(base + "pages_only/quarzel_dlg_3.ini") << "[Global]\n";

  // Hidden names and folders that are no configuration are refused.
  const std::pair<std::string, std::string> refused_puts[] = {{".hidden/", "x"},
                                                              {"config_default/", ".x"},
                                                              {"config_default/", "bg_dlg/.x"},
                                                              {"secretdir/", "x"}};
  // Hidden means a leading dot in any part: the directory, the name, or the last part of a name
  // with a subfolder.
  for (const auto& n : refused_puts) {
    log.clear();
    ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader(n.first, n.second, "evil"), a));
    const LinkMessage m = Next(a);
    EXPECT_EQ(m.id, MSG_FILE_NOT_STORED) << n.first << n.second;
    EXPECT_EQ(m.payload, NotAvailable(n.first, n.second, FileUnavailable(FILE_NOT_STORED_REFUSED)))
        << "names the file and why";
    EXPECT_EQ(log.count("file refused"), 1) << n.first << n.second;
  }
  // A missing folder is normally made by a save; here the refusal comes before that.
  EXPECT_FALSE(fs::exists(base + ".hidden"));
  EXPECT_FALSE(fs::exists(base + "secretdir/x"));
  EXPECT_FALSE(fs::exists(cfg + ".x"));
  // The log was last cleared for the secretdir/ pair, the final one of the list, so its line is
  // still there.
  EXPECT_EQ(log.count("secretdir/ is not a configuration: x\n"), 1);

  log.clear();
  ASSERT_TRUE(Send(MSG_FILE, FileHeader("secretdir/", "secret.txt"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_NOT_AVAILABLE);
  EXPECT_EQ(log.count("file refused, secretdir/ is not a configuration: secret.txt\n"), 1);
  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("secretdir/"), a));
  EXPECT_EQ(Next(a).id, MSG_CONFIG_SELECT_ERROR);
  EXPECT_EQ(log.count("configuration refused, secretdir/ is not a configuration\n"), 1);
  // None of the requests so far, the refused select included, has led to a re-initialisation.
  EXPECT_EQ(init_calls, 0);

  // A new folder made by a transfer is a configuration from then on; so
  // is one holding a page.
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_neu/", "bg_dlg/bild.png", "PNG"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
  // Unlike the save before it, this one meets an existing folder. It holds just a picture in a
  // subfolder, and still has to be accepted.
  ASSERT_TRUE(Send(MSG_FILE_PUT, FileHeader("config_neu/", "quarzel_users.ini", "U"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE_PUT_ACK);
  EXPECT_EQ(Read(base + "config_neu/quarzel_users.ini"), "U");
  ASSERT_TRUE(Send(MSG_FILE, FileHeader("pages_only/", "quarzel_dlg_3.ini"), a));
  EXPECT_EQ(Next(a).id, MSG_FILE);
  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_neu/"), a));
  EXPECT_EQ(Next(a).id, MSG_CONFIG_SELECT_OK);
}

TEST_F(DaemonFileTransfer, LeftoversOfKilledWritesAreRemovedAndNeverListed) {
  Put("quarzel_users.ini", "U");
  // The ending .tmp, a number, an underscore and another number mark a write that was cut off
  // before it was completed.
  Put("quarzel_users.ini.tmp812_3", "cut");
  Put("bg_dlg/a.png.tmp812_4", "cut");
  // The base directory is tidied too, not just the configuration.
  std::ofstream(base + "quarzel.ini.tmp9_0") << "cut";
  ASSERT_TRUE(Send(MSG_FILE_LIST_GET, std::vector<char>(), a));
  std::set<std::string> listed;
  // Two entries are left to list: the half-written files are missing both among the pictures and
  // among the folder's entries.
  for (int i = 0; i < 2; ++i) listed.insert(Next(a).text());
  EXPECT_EQ(listed, (std::set<std::string>{"bg_dlg", "quarzel_users.ini"}));
  EXPECT_TRUE(Quiet(a));

  // A page readable by all (written before the rules for secrets).
  Put("quarzel_dlg_2.ini", "[Global]\n");
  // Set explicitly, so the starting mode does not depend on the umask of the test run.
  fs::permissions(cfg + "quarzel_dlg_2.ini", fs::perms(0644));
  files.TidyAtStart();
  for (const char* secret : {"quarzel_dlg_2.ini", "quarzel_users.ini"}) {
    EXPECT_EQ(fs::status(cfg + secret).permissions(), fs::perms(0600)) << secret;
    EXPECT_EQ(log.count(std::string("tightened to 0600, it can hold a password: ") + cfg + secret),
              1);
  }
  // One line for each of the two files and none for anything else.
  EXPECT_EQ(log.count("tightened to 0600"), 2);
  EXPECT_FALSE(fs::exists(cfg + "quarzel_users.ini.tmp812_3"));
  EXPECT_FALSE(fs::exists(cfg + "bg_dlg/a.png.tmp812_4"));
  EXPECT_FALSE(fs::exists(base + "quarzel.ini.tmp9_0"));
  EXPECT_TRUE(fs::exists(cfg + "quarzel_users.ini"));
  // One from the configuration folder, one from its picture folder and one from the base
  // directory.
  EXPECT_EQ(log.count("removed unfinished file: "), 3);
}

TEST_F(DaemonFileTransfer, ConfigurationSelect) {
  LoadMainIni();
  fs::create_directories(base + "config_b");
  // A settings file makes the folder a configuration; leer/ below has none.
  std::ofstream(base + "config_b/quarzel_eibd.ini") << "[EIBAddr]\n";
  fs::create_directories(base + "leer");  // a folder but no configuration
  // Each refusal tells the panel why.
  struct {
    const char* name;
    ConfigSelectRefusal reason;
  } refused[] = {{"x", CONFIG_SELECT_REFUSED_NAME},
                 {"fehlt/", CONFIG_SELECT_REFUSED_MISSING},
                 {"../", CONFIG_SELECT_REFUSED_PLACE},
                 {"/etc/", CONFIG_SELECT_REFUSED_PLACE},
                 {"leer/", CONFIG_SELECT_REFUSED_NO_CONFIG}};
  // The reasons follow from the form of the name as well as from the disk. "x" has no closing
  // slash and is turned down for its name, although there is no such folder either, while "fehlt/"
  // is well formed and merely missing.
  for (const auto& r : refused) {
    ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string(r.name), a));
    const LinkMessage answer = Next(a);
    EXPECT_EQ(answer.id, MSG_CONFIG_SELECT_ERROR) << r.name;
    ASSERT_EQ(answer.payload.size(), CONFIG_SELECT_REASON_SIZE) << r.name;
    EXPECT_EQ(_msg_header::get32(answer.payload.data()), static_cast<uint32_t>(r.reason)) << r.name;
  }
  EXPECT_EQ(init_calls, 0);
  EXPECT_EQ(log.count("configuration refused, leer/ is not a configuration\n"), 1);
  EXPECT_STREQ(config.PathConfig, "config_default/");
  // A refused choice is not stored, so the main settings file has still not been written.
  EXPECT_FALSE(fs::exists(base + "quarzel.ini"));

  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_b/"), a));
  EXPECT_EQ(Next(a).id, MSG_CONFIG_SELECT_OK);
  LinkMessage name = Next(a);
  // After the OK the panel is told the chosen configuration in a message of its own: 9 characters
  // of "config_b/" and the terminating zero make the 10 bytes below.
  EXPECT_EQ(name.id, 105);
  EXPECT_EQ(name.payload.size(), 10u);
  EXPECT_EQ(name.text(), "config_b/");
  EXPECT_EQ(init_calls, 1);
  // Written to the main settings file, so the choice holds for the next start.
  EXPECT_NE(Read(base + "quarzel.ini").find("PathConfig=config_b/\n"), std::string::npos);
  EXPECT_EQ(log.count("config changed, reloading...\n"), 1);

  // The directory in use: answered and re-initialised, the file not rewritten.
  fs::remove(base + "quarzel.ini");
  // Removing the file first makes a rewrite visible: had the service stored the unchanged choice,
  // the file would be back.
  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_b/"), a));
  EXPECT_EQ(Next(a).id, MSG_CONFIG_SELECT_OK);
  EXPECT_EQ(Next(a).id, 105);
  EXPECT_EQ(init_calls, 2);
  EXPECT_FALSE(fs::exists(base + "quarzel.ini"));
}

TEST_F(DaemonFileTransfer, NetworkSettingsAreSentAndSet) {
  LoadMainIni();
  // A reference into the live configuration, so the checks further down see what the requests have
  // changed.
  _network_config& net = config.m_network_config;
  CopyText(net.LocalIpAdress, sizeof(net.LocalIpAdress), "10.0.0.5");
  CopyText(net.LocalIpAdress_Mask, sizeof(net.LocalIpAdress_Mask), "255.0.0.0");
  CopyText(net.BroadcastIpAdress, sizeof(net.BroadcastIpAdress), "10.255.255.255");
  CopyText(net.Gateway, sizeof(net.Gateway), "10.0.0.1");
  CopyText(net.DNS1, sizeof(net.DNS1), "10.0.0.2");

  ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_GET, std::vector<char>(), a));
  LinkMessage m = Next(a);
  ASSERT_EQ(m.id, MSG_NETWORK_CONFIG);
  std::vector<char> expect =
      NetworkRecord({"10.0.0.5", "255.0.0.0", "10.255.255.255", "10.0.0.1", "10.0.0.2"});
  // Compared byte for byte, padding included. The fields stand in the order address, mask,
  // broadcast, gateway, name server.
  EXPECT_EQ(std::vector<char>(m.payload.begin(), m.payload.end()), expect);

  config.FileChanged(nullptr, false);
  ASSERT_TRUE(
      Send(MSG_NETWORK_CONFIG_SET,
           NetworkRecord({"192.168.1.20", "255.255.255.0", "", "192.168.1.1", "192.168.1.2"}), a));
  EXPECT_EQ(Next(a).id, MSG_RESTART_REQUIRED);
  EXPECT_EQ(Read(root + "/etc/resolv.conf"), "nameserver 192.168.1.2\n");
  // The complete text is compared, so a missing or an additional line fails the test.
  EXPECT_EQ(Read(root + "/etc/network/interfaces"),
            "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
            "address 192.168.1.20\nnetmask 255.255.255.0\ngateway 192.168.1.1\n");
  EXPECT_STREQ(net.BroadcastIpAdress, "10.255.255.255");  // empty field keeps it
  // Stored for a restart, without the watcher restarting everything now.
  const std::string stored = Read(cfg + "quarzel_network.ini");
  EXPECT_NE(stored.find("LocalIpAdress=192.168.1.20\n"), std::string::npos);
  EXPECT_NE(stored.find("DNS1=192.168.1.2\n"), std::string::npos);
  // The daemon's own write does not count as a change from outside.
  EXPECT_FALSE(config.FileChanged("quarzel_network.ini", false));
  EXPECT_TRUE(fs::exists(base + "quarzel.ini"));

  // Empty gateway and name server clear them; address and mask stay.
  ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_SET, NetworkRecord({"", "", "", "", ""}), a));
  EXPECT_EQ(Next(a).id, MSG_RESTART_REQUIRED);
  EXPECT_STREQ(net.LocalIpAdress, "192.168.1.20");
  EXPECT_STREQ(net.Gateway, "");
  EXPECT_STREQ(net.DNS1, "");
  // An empty gateway leaves its line out altogether, rather than writing one without an address.
  EXPECT_EQ(Read(root + "/etc/network/interfaces").find("gateway"), std::string::npos);

  // The panel sends the fields as typed: blanks at their ends are dropped,
  // not taken for a wrong address.
  ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_SET,
                   NetworkRecord({" 192.168.1.30 ", "255.255.255.0\t", "", " 192.168.1.1", "  "}),
                   a));
  EXPECT_EQ(Next(a).id, MSG_RESTART_REQUIRED);
  // Trimming comes before the address check, which on its own refuses a leading blank. The last
  // field holds nothing but blanks and ends up as an empty one.
  EXPECT_STREQ(net.LocalIpAdress, "192.168.1.30");
  EXPECT_STREQ(net.LocalIpAdress_Mask, "255.255.255.0");
  EXPECT_STREQ(net.Gateway, "192.168.1.1");
  EXPECT_STREQ(net.DNS1, "");
}

// A thread that reads the settings and does not leave its turn while the
// configuration or the network settings would be rewritten: nothing is
// rewritten, and a configuration choice is answered with why.
TEST_F(DaemonFileTransfer, SettingsAreNotRewrittenWhileAThreadStillReadsThem) {
  LoadMainIni();
  fs::create_directories(base + "config_b");
  std::ofstream(base + "config_b/quarzel_eibd.ini") << "[EIBAddr]\n";
  // Inside its turn until done; it leaves and ends however the test ends.
  struct Reader {
    // Both flags stand before the thread because members are initialised in order and the thread
    // uses them from its first moment.
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    std::thread thread{[this] {
      // Holds the turn for as long as the object lives, here until done is set.
      CSettingsTurn turn;
      // Tells whether the turn was really obtained; the test must not go on before that.
      inside = static_cast<bool>(turn);
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }};
    // May be called twice, once by the test and again by the destructor: a joined thread is no
    // longer joinable.
    void leave() {
      done = true;
      if (thread.joinable()) thread.join();
    }
    // A failed ASSERT returns from the test early, and destroying a thread that is still joinable
    // would end the whole program.
    ~Reader() { leave(); }
  } reader;
  ASSERT_TRUE(wait_until([&] { return reader.inside.load(); }));

  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_b/"), a));
  const LinkMessage answer = Next(a);
  EXPECT_EQ(answer.id, MSG_CONFIG_SELECT_ERROR);
  ASSERT_EQ(answer.payload.size(), CONFIG_SELECT_REASON_SIZE);
  EXPECT_EQ(_msg_header::get32(answer.payload.data()),
            static_cast<uint32_t>(CONFIG_SELECT_REFUSED_BUSY));
  EXPECT_STREQ(config.PathConfig, "config_default/");
  // Refused before the leave hook, so the daemon is not half taken down for a choice that does not
  // happen.
  EXPECT_EQ(leave_calls, 0);
  EXPECT_EQ(init_calls, 0);

  ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_SET,
                   NetworkRecord({"192.168.1.20", "255.255.255.0", "", "192.168.1.1"}), a));
  EXPECT_TRUE(Quiet(a));  // no restart question: nothing was set
  EXPECT_STREQ(config.m_network_config.LocalIpAdress, "");
  EXPECT_FALSE(fs::exists(cfg + "quarzel_network.ini"));
  EXPECT_FALSE(fs::exists(root + "/etc/network/interfaces"));
  EXPECT_FALSE(fs::exists(base + "quarzel.ini"));
  // One for the configuration choice and one for the network settings.
  EXPECT_EQ(log.count("a thread still reads the settings"), 2);

  reader.leave();
  // The reader gone, the same choice is taken.
  ASSERT_TRUE(Send(MSG_CONFIG_SELECT, std::string("config_b/"), a));
  // The earlier refusal leaves nothing behind that would block a second attempt.
  EXPECT_EQ(Next(a).id, MSG_CONFIG_SELECT_OK);
  EXPECT_STREQ(config.PathConfig, "config_b/");
}

TEST_F(DaemonFileTransfer, NetworkSettingsWithANonAddressChangeNothing) {
  // A single wrong field makes the whole record fail, as in the second and third, where address
  // and mask are good. The line break in the first would turn the rest of the field into a line of
  // its own in the interfaces file.
  const std::vector<char> bad[] = {
      NetworkRecord({"192.168.1.20\nup rm -rf /", "255.255.255.0"}),
      NetworkRecord({"192.168.1.20", "255.255.255.0", "", "1.2.3"}),
      NetworkRecord({"192.168.1.20", "255.255.255.0", "", "", "dns.example"}),
      NetworkRecord({std::string(32, '1')}),
  };
  for (const auto& r : bad) {
    log.clear();
    ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_SET, r, a));
    EXPECT_EQ(log.count("refused, not an IPv4 address"), 1);
  }
  // One byte short of a record: dropped without an answer, yet still reported as taken.
  std::vector<char> short_record(NETWORK_RECORD_SIZE - 1, 0);
  ASSERT_TRUE(Send(MSG_NETWORK_CONFIG_SET, short_record, a));
  // Covers the refused records as well, since a restart question for any of them would be waiting
  // here.
  EXPECT_TRUE(Quiet(a));
  EXPECT_FALSE(fs::exists(root + "/etc/resolv.conf"));
  EXPECT_FALSE(fs::exists(root + "/etc/network/interfaces"));
  EXPECT_FALSE(fs::exists(cfg + "quarzel_network.ini"));
  EXPECT_STREQ(config.m_network_config.LocalIpAdress, "");
}

TEST_F(DaemonFileTransfer, OnlyTheTransferIdsAreTaken) {
  // Being part of the file transfer is not enough: 64 and 78 are messages the daemon itself sends,
  // so they are not taken when they come in. The false result leaves an id free for another
  // handler.
  for (int id : {1, 61, 63, 64, 67, 69, 73, 78, 600, 700, 701}) {
    EXPECT_FALSE(files.Msg(id, 0, nullptr, a.conn)) << id;
  }
  // Taken even with no payload and a null pointer, and answered with nothing.
  for (int id : {71, 75}) EXPECT_TRUE(files.Msg(id, 0, nullptr, a.conn)) << id;
  EXPECT_TRUE(Quiet(a));
}
