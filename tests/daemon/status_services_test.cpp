// Network files, saved values, status replay, start telegram and M-Bus
// frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/net_test_util.h"
#include "common/settings_test_dir.h"
#include "config.h"
#include "daemon_flags.h"
#include "network_svr.h"
#include "status_services.h"
#include "system_command.h"
#include "test_support/units.h"

using namespace nettest;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file is missing, so tests that must tell missing from empty ask
// fs::exists as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

_eib_unit Unit(const char* name, uint8_t main, uint8_t middle, uint8_t sub, uint8_t eis,
               double value, bool valid) {
  _eib_unit u = test_support::Unit(name, main, middle, sub, eis);
  // The value goes in first and the flag after it, so the valid argument decides the flag whatever
  // set_value does to it. A unit can thus hold a value and still count as not valid.
  u.set_value(value);
  u.Valid = valid ? 1 : 0;
  return u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host network files

class DaemonStatusNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path + "root";
    // The folder has to exist beforehand: ReinitNetwork does not create it, as the test that
    // removes it shows.
    fs::create_directories(root + "/etc/network");
    // With this root the files land in the temporary folder and the host's own /etc stays
    // untouched.
    system.SetSystemRoot(root);
    SetSystemCommand(&system);
  }
  // Drops the global pointer before the member it points to is destroyed.
  void TearDown() override { SetSystemCommand(nullptr); }

  _network_config Net(const char* ip, const char* mask, const char* gw, const char* dns) {
    _network_config n;
    CopyText(n.LocalIpAdress, sizeof(n.LocalIpAdress), ip);
    CopyText(n.LocalIpAdress_Mask, sizeof(n.LocalIpAdress_Mask), mask);
    CopyText(n.Gateway, sizeof(n.Gateway), gw);
    CopyText(n.DNS1, sizeof(n.DNS1), dns);
    return n;
  }
  std::string Resolv() { return ReadFile(root + "/etc/resolv.conf"); }
  std::string Interfaces() { return ReadFile(root + "/etc/network/interfaces"); }

  LogCapture log;
  SettingsTestDir tmp;
  std::string root;
  CSystemCommand system;
};

// The DNS server goes to resolv.conf alone; address, mask and gateway go to interfaces. Both files
// are compared whole, so a changed order of lines fails too.
TEST_F(DaemonStatusNetwork, WritesBothFilesBelowTheSystemRoot) {
  EXPECT_TRUE(ReinitNetwork(Net("192.168.0.10", "255.255.255.0", "192.168.0.1", "8.8.8.8")));
  EXPECT_EQ(Resolv(), "nameserver 8.8.8.8\n");
  EXPECT_EQ(Interfaces(),
            "auto lo\n"
            "iface lo inet loopback\n"
            "\n"
            "auto eth0\n"
            "iface eth0 inet static\n"
            "address 192.168.0.10\n"
            "netmask 255.255.255.0\n"
            "gateway 192.168.0.1\n");
  EXPECT_EQ(log.count("reinit network...\n"), 1);
  EXPECT_EQ(log.count("write /etc/resolv.conf ok \n"), 1);
  EXPECT_EQ(log.count("write /etc/network/interfaces ok \n"), 1);
}

TEST_F(DaemonStatusNetwork, EmptySettingsLeaveTheirFileOrLineAlone) {
  std::ofstream(root + "/etc/resolv.conf") << "nameserver 1.1.1.1\n";
  // An empty gateway only leaves out its line, while an empty DNS1 leaves the whole of resolv.conf
  // as it was. Neither counts as a failure.
  EXPECT_TRUE(ReinitNetwork(Net("10.0.0.2", "255.0.0.0", "", "")));
  EXPECT_EQ(Resolv(), "nameserver 1.1.1.1\n");
  EXPECT_EQ(Interfaces().find("gateway"), std::string::npos);
  EXPECT_NE(Interfaces().find("address 10.0.0.2\n"), std::string::npos);

  std::ofstream(root + "/etc/network/interfaces") << "old\n";
  // Without a mask the interfaces file is not touched at all, even though address and gateway are
  // given. The DNS server is still written, so the two files are decided separately.
  EXPECT_TRUE(ReinitNetwork(Net("10.0.0.2", "", "10.0.0.1", "10.0.0.3")));
  EXPECT_EQ(Interfaces(), "old\n");
  EXPECT_EQ(Resolv(), "nameserver 10.0.0.3\n");
}

TEST_F(DaemonStatusNetwork, NonAddressesAndMissingFoldersWriteNothing) {
  // The settings are checked before the first write: the bad DNS1 also keeps the interfaces file
  // from being written, although its own three values are fine.
  EXPECT_FALSE(ReinitNetwork(Net("10.0.0.2", "255.0.0.0", "10.0.0.1", "8.8.8.8 ; x")));
  EXPECT_FALSE(fs::exists(root + "/etc/resolv.conf"));
  EXPECT_FALSE(fs::exists(root + "/etc/network/interfaces"));
  EXPECT_EQ(log.count("DNS1 is not an IPv4 address"), 1);

  fs::remove_all(root + "/etc/network");
  // A failed open is different from a bad setting: the result is false, but resolv.conf is written
  // all the same and is not rolled back.
  EXPECT_FALSE(ReinitNetwork(Net("10.0.0.2", "255.0.0.0", "", "8.8.8.8")));
  EXPECT_EQ(log.count("error open interfaces\n"), 1);
  EXPECT_EQ(Resolv(), "nameserver 8.8.8.8\n");
}

// ---------------------------------------------------------------------------
// Saved values

TEST(DaemonStatusSave, SavesNamedTypedDataPointsAndDropsTheOldContent) {
  LogCapture log;
  SettingsTestDir tmp;
  fs::create_directories(tmp.path + "cfg");
  CConfig config;
  CopyText(config.BaseDir, sizeof(config.BaseDir), tmp.path.c_str());
  config.SetPathConfig("cfg/");
  // Old content with a name that is no longer in the table and a second section. Both must be gone
  // after saving, which shows that the file is written anew and not merged.
  std::ofstream(tmp.path + "cfg/" + DEBIT_VALUES_FILE) << "[Value]\nAlt=1.000000\n[Other]\nx=1\n";

  config.EibUnits().Replace({
      Unit("Licht", 1, 1, 1, 1, 1, true),
      Unit("Temp", 20, 1, 2, 5, 21.5, false),           // never valid: saved all the same
      Unit("#7", 1, 1, 3, 6, 0, true),                  // constant
      Unit("Ohne", 0, 0, 0, 6, 5, true),                // no write address
      Unit("Typlos", 1, 1, 4, 0, 0, true),              // no EIS type
      Unit("", 1, 1, 5, 6, 9, true),                    // no name
      Unit("Meldung", 1, 1, 6, EIS_TEXT, 18.12, true),  // a text: no number to keep
  });
  EXPECT_TRUE(SaveDebitValues(config));
  // Only Licht and Temp pass the filter, in table order and with six decimals, so 21.5 becomes
  // 21.500000.
  EXPECT_EQ(ReadFile(tmp.path + "cfg/" + DEBIT_VALUES_FILE),
            "[Value]\nLicht=1.000000\nTemp=21.500000\n\n");
  EXPECT_EQ(log.count("saving debid values...\n"), 1);
  EXPECT_DOUBLE_EQ(config.ReadDebitValue("Temp"), 21.5);

  // A file that cannot be replaced is reported.
  fs::remove(tmp.path + "cfg/" + DEBIT_VALUES_FILE);
  // A folder under the file's name makes the replacement fail even when the test runs as root,
  // which a write-protected file would not do.
  fs::create_directories(tmp.path + "cfg/" + DEBIT_VALUES_FILE);
  EXPECT_FALSE(SaveDebitValues(config));
  EXPECT_EQ(log.count("SaveDebitValues - cannot write"), 1);
}

// ---------------------------------------------------------------------------
// Status replay, start telegram and M-Bus frames over a real server

class DaemonStatusLink : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkSvrHandlers h;
    h.network_svr_connected = [this](int c) {
      // The handler may run on a thread of the server, so conn is set and polled under the mutex.
      std::lock_guard<std::mutex> g(mutex);
      conn = c;
    };
    svr.set_handlers(h);
    // Port 0 lets the system pick a free port; listen_port() is read only once the server listens.
    ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
    ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
    panel.reset(tcp_connect(svr.listen_port()));
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard<std::mutex> g(mutex);
      return conn != 0;
    }));
    // Marks the connection as logged on directly, without a logon exchange that would put further
    // messages on the socket.
    svr.set_logged_on(conn, true);

    // Two of the four are replayed: the valid one and 20/1/1, which is sent although it is not
    // valid. The one with an unknown value and the one without an address are left out.
    units.Replace({
        Unit("Bus gueltig", 1, 2, 3, 5, 21.5, true),
        Unit("Bus unbekannt", 1, 2, 4, 1, 1, false),
        Unit("Intern", 20, 1, 1, 1, 1, false),
        Unit("Ohne Adresse", 0, 0, 0, 1, 1, true),
    });
    receivers.logic = [this](const _eib_telegram& t) { got.push_back({'L', t}); };
    receivers.script = [this](const _eib_telegram& t) { got.push_back({'S', t}); };
  }
  void TearDown() override {
    // The flag and the frame server are global: a flag left set would silence the next test's
    // replay, and the server pointer must not outlive svr.
    g_reinit.store(false);
    SetMbusFrameServer(nullptr);
    svr.stop();
  }
  // True when nothing more was sent: a keep-alive sent now is the next
  // message the panel gets.
  bool NothingMore() {
    // TCP keeps the order, so a message still waiting would be read before this keep-alive and
    // make the comparison fail.
    svr.send_cmd(MSG_KEEP_ALIVE, conn);
    return NextId() == MSG_KEEP_ALIVE;
  }
  // Takes exactly one message off the panel's socket and returns its id, or -1 when the read
  // fails. Messages not read here stay queued for the next call.
  int NextId(std::vector<uint8_t>* payload = nullptr) {
    _msg_header h;
    std::vector<uint8_t> p;
    if (!recv_msg_raw(panel.fd, &h, &p)) return -1;
    if (payload) *payload = p;
    return h.id;
  }

  struct Got {
    char to;
    _eib_telegram tel;
  };
  LogCapture log;
  std::mutex mutex;
  int conn = 0;
  // Declared after mutex and conn, so it is destroyed before them; its connect handler uses both.
  CNetwork_Svr svr;
  Fd panel;
  CEibUnitTable units;
  StatusReceivers receivers;
  std::vector<Got> got;
  const uint8_t own[3] = {1, 1, 250};
};

TEST_F(DaemonStatusLink, ReplaysKnownAndInternalValuesToLogicScriptAndPanel) {
  UpdateStatus(units, own, svr, receivers, true, true, conn);
  // Two replayed units times two receivers. The order is unit by unit, logic before script, and
  // not all units for one receiver first.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].to, 'L');
  EXPECT_EQ(got[1].to, 'S');
  EXPECT_EQ(got[2].to, 'L');
  EXPECT_EQ(got[3].to, 'S');
  const _eib_telegram& t = got[0].tel;
  EXPECT_EQ(t.cmd, CMD_RESPONSE);
  EXPECT_EQ(t.from, FROM_UPDATE_INTERN);
  EXPECT_EQ(t.src[2], 250);
  EXPECT_EQ(t.dest[2], 3);
  EXPECT_EQ(t.eis, 5);
  EXPECT_EQ(t.len, GetEisLength(5));
  _eib_unit first;
  units.GetAt(0, first);
  EXPECT_EQ(memcmp(t.data, first.Value, t.len), 0);
  // The bytes behind the value must be zero, so no leftover data goes out with a telegram.
  for (int i = t.len; i < EIS_DATA_SIZE; ++i) EXPECT_EQ(t.data[i], 0);
  EXPECT_EQ(got[2].tel.dest[0], 20);

  std::vector<uint8_t> p;
  ASSERT_EQ(NextId(&p), MSG_NETVAR);
  ASSERT_EQ(p.size(), sizeof(_eib_telegram));
  // The panel gets the same bytes as the logic did, not a telegram built separately.
  EXPECT_EQ(memcmp(p.data(), &t, sizeof(t)), 0);
  EXPECT_EQ(NextId(), MSG_NETVAR);
  EXPECT_EQ(NextId(), MSG_STATUS_UPDATE_DONE);
  EXPECT_TRUE(NothingMore());
  EXPECT_EQ(log.count("Update status intern: Ja, extern: Ja ...\n"), 1);
}

TEST_F(DaemonStatusLink, InternalOnlySendsNoValuesButTheEndToAllPanels) {
  // Connection 0 addresses all panels. The end message comes even though no value was sent to
  // them.
  UpdateStatus(units, own, svr, receivers, true, false, 0);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(NextId(), MSG_STATUS_UPDATE_DONE);
  EXPECT_EQ(log.count("Update status intern: Ja, extern: Nein ...\n"), 1);

  got.clear();
  UpdateStatus(units, own, svr, receivers, false, true, conn);
  EXPECT_TRUE(got.empty());
  // This replay sends two values and the end message. Only the first is read here; the other two
  // stay queued on purpose.
  EXPECT_EQ(NextId(), MSG_NETVAR);

  // While re-initialising: nothing at all, not even the end message.
  g_reinit.store(true);
  UpdateStatus(units, own, svr, receivers, true, true, 0);
  EXPECT_TRUE(got.empty());
  // These two reads take what the replay before g_reinit left over. Only after them does
  // NothingMore() prove that the blocked call sent nothing.
  EXPECT_EQ(NextId(), MSG_NETVAR);
  EXPECT_EQ(NextId(), MSG_STATUS_UPDATE_DONE);
  EXPECT_TRUE(NothingMore());
}

TEST_F(DaemonStatusLink, StartTelegramGoesToCsysAndOnlyThroughAPassingUdpTest) {
  const _eib_telegram t = MakeStartTelegram(own);
  // Twelve bytes are listed and the other twelve are zero by initialisation, so the comparison
  // also covers the empty rest. The first three are the sender's own address.
  const uint8_t expect[24] = {1, 1, 250, 14, 255, 255, 255, 0, CMD_WRITE, 0, 10, 0};
  EXPECT_EQ(memcmp(&t, expect, sizeof(expect)), 0);

  // The csys target gets the telegram in both rounds; the UDP test decides about the UDP target
  // alone.
  for (bool allowed : {false, true}) {
    std::vector<_eib_telegram> csys, udp;
    StartTelegramTargets targets;
    targets.csys = [&](const _eib_telegram& x) { csys.push_back(x); };
    targets.udp_allowed = [&](const _eib_telegram&) { return allowed; };
    targets.udp_send = [&](const _eib_telegram& x) { udp.push_back(x); };
    SendStartTelegram(own, targets);
    EXPECT_EQ(csys.size(), 1u);
    EXPECT_EQ(udp.size(), allowed ? 1u : 0u);
  }
  EXPECT_TRUE(NothingMore());
}

TEST_F(DaemonStatusLink, MbusFramesReachAllPanels) {
  char frame[MBUS_FRAME_SIZE];
  // The first byte is 0, so a copy that treated the frame as a string would stop at once and fail
  // the comparison.
  for (size_t i = 0; i < sizeof(frame); ++i) frame[i] = static_cast<char>(i);
  // Dropped also means not kept for later: the panel below gets one written and one read frame,
  // and nothing more.
  SendMbusFrameWrite(frame);  // no server yet: dropped
  SetMbusFrameServer(&svr);
  SendMbusFrameWrite(frame);
  SendMbusFrameRead(frame);
  std::vector<uint8_t> p;
  EXPECT_EQ(NextId(&p), MSG_MBUS_FRAME_OUT);
  ASSERT_EQ(p.size(), MBUS_FRAME_SIZE);
  EXPECT_EQ(memcmp(p.data(), frame, MBUS_FRAME_SIZE), 0);
  EXPECT_EQ(NextId(), MSG_MBUS_FRAME_IN);
  EXPECT_TRUE(NothingMore());
}
