// The telegram router's rules, one table row each, against a daemon in this
// process. A logged-on panel sees every routed telegram (message 1) and,
// with logic debugging on, the state of a logic block whose inputs listen
// to the addresses under test (message 12); a UDP socket on the broadcast
// port sees what leaves for other daemons; the data-point table shows what
// the linked page controls did.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/net_test_util.h"
#include "daemon.h"
#include "daemon_test_util.h"
#include "eis_codec.h"
#include "logic_record.h"
#include "parts.h"

namespace {

struct Addr3 {
  uint8_t a, b, c;
};

bool Same(Addr3 x, Addr3 y) { return x.a == y.a && x.b == y.b && x.c == y.c; }
Addr3 DestOf(const _eib_telegram& t) { return {t.dest[0], t.dest[1], t.dest[2]}; }

constexpr Addr3 kFeedbackInternal{20, 1, 1};  // logic block input 0
constexpr Addr3 kFeedbackBus{1, 1, 1};        // logic block input 1
constexpr Addr3 kProbe{20, 8, 8};             // logic block input 2
constexpr Addr3 kListenWrite{20, 2, 1};
constexpr Addr3 kListen{20, 2, 2};
constexpr Addr3 kLinkedA{5, 1, 1};
constexpr Addr3 kLinkedB{5, 1, 2};
constexpr Addr3 kLinkedSwitch{5, 1, 4};
constexpr Addr3 kBus{1, 2, 3};
constexpr Addr3 kSwitchHeard{20, 3, 1};
constexpr Addr3 kAll255{255, 255, 255};
constexpr Addr3 kPart255{255, 1, 255};
constexpr Addr3 kUdpMarker{30, 0, 0};

const char kUnits[] =
    "[FeedbackInternal]\nEis_Typ=9\nAddr_Write=20:1:1\n"
    "[FeedbackBus]\nEis_Typ=9\nAddr_Write=1:1:1\n"
    "[Probe]\nEis_Typ=9\nAddr_Write=20:8:8\n"
    "[Listening]\nEis_Typ=9\nAddr_Write=20:2:1\nAddr_Listen_0=20:2:2\n"
    "[Linked_A]\nEis_Typ=9\nAddr_Write=5:1:1\n"
    "[Linked_B]\nEis_Typ=9\nAddr_Write=5:1:2\n"
    "[Linked_C]\nEis_Typ=9\nAddr_Write=5:1:3\n"
    "[Linked_Switch]\nEis_Typ=1\nAddr_Write=5:1:4\n"
    "[Switch_Heard]\nEis_Typ=1\nAddr_Write=20:3:1\n"
    "[Float_Hearing_Switch]\nEis_Typ=5\nAddr_Write=20:3:2\nAddr_Listen_0=20:3:1\n";

const char kLogic[] =
    "[Control_0]\nUseIt=1\nTyp=1\nActive=1\nName=Inputs\n"
    "EibUnitIn_0=FeedbackInternal\nEibUnitIn_1=FeedbackBus\nEibUnitIn_2=Probe\n";

enum class Entry { Part, OtherDaemon };

// One routed telegram as a panel gets it.
struct Seen {
  Addr3 dest;
  uint8_t cmd;
  uint8_t from;
};

struct RouteCase {
  const char* what;
  // Settings: BroadcastSend, BroadcastReceive, Broadcast_Block_255_255_255,
  // TestLinkedAddress.
  int send, receive, block_255, linked;
  Entry entry;
  int channel;  // Entry::Part
  Addr3 dest;
  uint8_t cmd;
  double value;
  std::vector<Seen> panels;  // message 1 of this row, in order
  bool udp;                  // sent to the other daemons
  double logic_in0;          // logic block input on 20/1/1 afterwards
  double logic_in1;          // logic block input on 1/1/1 afterwards
  double linked_b;           // Linked_B (same control as Linked_A) afterwards
  double linked_c;           // Linked_C (a control type that links nothing)
};

const uint8_t kTestSender[3] = {1, 1, 77};

_eib_telegram MakeTelegram(Addr3 dest, uint8_t cmd, double value) {
  const uint8_t group[3] = {dest.a, dest.b, dest.c};
  _eib_telegram t;
  t.init(cmd, group, kTestSender, EIS_FLOAT4, value);
  return t;
}

double UnitValue(CDaemon& d, const char* name) {
  _eib_unit u;
  if (!d.config().EibUnits().Find(name, u)) return NAN;
  return DecodeEisValue(u.Eis_Typ, u.Value);
}

// A socket on the broadcast port that waits a while for each datagram.
int UdpObserver(int port) {
  const int fd = nettest::udp_socket_on(port);
  timeval tv{test_support::kWaitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  return fd;
}

// The group addresses of the telegrams the observer receives before the
// marker; false when the marker does not come.
bool UdpUntilMarker(int fd, std::vector<Addr3>& dests) {
  constexpr size_t kHeader = 20;
  uint8_t buf[512];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < kHeader + sizeof(_eib_telegram)) continue;
    _eib_telegram t;
    memcpy(&t, buf + kHeader, sizeof(t));
    if (Same(DestOf(t), kUdpMarker)) return true;
    dests.push_back(DestOf(t));
  }
}

class RouterRules : public ::testing::Test {
 protected:
  void StartDaemon(const RouteCase& c) {
    dir = std::make_unique<TempWorkDir>(0);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir->path().c_str()), 0);
    dir->WriteFile("cfg/quarzel_eib_units.ini", kUnits + more_units);
    dir->WriteFile("cfg/quarzel_logic_gui.ini", kLogic + more_logic);
    if (!csysd_ini.empty()) dir->WriteFile("cfg/quarzel_csysd.ini", csysd_ini);
    if (!scene_ini.empty()) dir->WriteFile("cfg/quarzel_scene.ini", scene_ini);
    dir->WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\nTestLinkedAddress=" +
                                               std::to_string(c.linked) + "\n" + more_eibd);
    dir->WriteFile("cfg/quarzel_network.ini",
                   "[Network]\nUpdate_Ok=1\nBroadcastSend=" + std::to_string(c.send) +
                       "\nBroadcastReceive=" + std::to_string(c.receive) +
                       "\nBroadcast_Block_255_255_255=" + std::to_string(c.block_255) + "\n");
    daemon = std::make_unique<CDaemon>(DaemonOptions{});
    ASSERT_EQ(daemon->Start("127.0.0.1"), 1);
    loop = std::thread([this] { daemon->Run(); });
    ASSERT_TRUE(panel.Connect(daemon->server().listen_port()));
    ASSERT_EQ(panel.Logon(), 109);
    ASSERT_TRUE(panel.Send(10));  // logic debugging on: message 12 per block input
    Message m;
    ASSERT_TRUE(panel.ReceiveId(10, m, test_support::kWaitMs));
    udp = UdpObserver(daemon->config().m_network_config.PortBroadcast);
    ASSERT_GE(udp, 0);

    // Linked_A, Linked_B and Linked_Switch (a switch) share a label;
    // Linked_A and Linked_C a control
    // type whose data points are not linked, and an alarm on Linked_A with
    // its reset address on Linked_C (a reset is no value of the alarm).
    _eib_control label, page_timer, alarm;
    label.UseIt = page_timer.UseIt = alarm.UseIt = 1;
    label.Typ = 0;
    page_timer.Typ = 14;
    alarm.Typ = CONTROL_TYP_ALARM;
    ASSERT_TRUE(daemon->config().EibUnits().Find("Linked_A", label.EibUnit[0]));
    ASSERT_TRUE(daemon->config().EibUnits().Find("Linked_B", label.EibUnit[1]));
    ASSERT_TRUE(daemon->config().EibUnits().Find("Linked_Switch", label.EibUnit[2]));
    page_timer.EibUnit[0] = alarm.EibUnit[0] = label.EibUnit[0];
    ASSERT_TRUE(daemon->config().EibUnits().Find("Linked_C", page_timer.EibUnit[1]));
    alarm.EibUnit[1] = page_timer.EibUnit[1];
    daemon->ReplaceControls({label, page_timer, alarm});
  }
  void TearDown() override {
    // The daemon outlives the lines: it stops telling them first.
    if (daemon) daemon->SetLogObserver(nullptr);
    if (udp >= 0) close(udp);
    udp = -1;
    if (daemon) daemon->Quit();
    if (loop.joinable()) loop.join();
    daemon.reset();
    if (!old_cwd.empty()) (void)chdir(old_cwd.c_str());
  }

  // A misfit telegram to each address a logic block listens to, from each
  // sender: the bus, another daemon, a controller of the CSYS part, a panel,
  // the script. Each is no value for anyone: the data point keeps its value,
  // no panel is sent it, the logic block listening to the address does not
  // take it, and one line names the address, why (refusal) and the data
  // point of EIS type 9; the line of a source, address and reason is written
  // once a period,
  // the later ones counted. misfit fills a write to the address in a row
  // (from_script: as the script gives it, with its EIS type).
  void ExpectNoSenderGivesAValue(
      const std::function<void(_eib_telegram& tel, size_t row, bool from_script)>& misfit,
      const char* refusal) {
    ObserveLog();
    enum class Sender { Bus, OtherDaemon, Controller, Panel, Script };
    struct Case {
      Sender sender;
      const char* source;  // as the line names it
      const char* unit;
      Addr3 dest;
    };
    const Case cases[] = {
        {Sender::Bus, "the bus", "FeedbackBus", kFeedbackBus},
        {Sender::OtherDaemon, "another daemon", "FeedbackInternal", kFeedbackInternal},
        {Sender::Controller, "CQuarzel_CSYSD", "FeedbackBus", kFeedbackBus},
        {Sender::Panel, "a panel", "FeedbackInternal", kFeedbackInternal},
        {Sender::Script, "CLua_Script", "FeedbackBus", kFeedbackBus},
    };
    double probe = 100;
    double value = 21.5;
    for (size_t row = 0; row < std::size(cases); ++row) {
      const Case& c = cases[row];
      // The value that stays: a 4-byte float from the bus.
      value += 1;
      daemon->SendNetvar(MakeTelegram(c.dest, CMD_WRITE, value), CHANNEL_EIB);
      ASSERT_EQ(PanelMessages().size(), 1u) << c.unit;
      ASSERT_EQ(UnitValue(*daemon, c.unit), value);

      _eib_telegram tel(CMD_WRITE);
      tel.set_src_addr(kTestSender);
      tel.set_dest_addr(c.dest.a, c.dest.b, c.dest.c);
      misfit(tel, row, c.sender == Sender::Script);
      switch (c.sender) {
        case Sender::Bus:
          daemon->SendNetvar(tel, CHANNEL_EIB);
          break;
        case Sender::OtherDaemon:
          daemon->ReceiveNetvar(tel);
          break;
        case Sender::Controller:
          daemon->SendNetvar(tel, CHANNEL_CSYS);
          break;
        case Sender::Panel:
          tel.from = FROM_QZL;
          ASSERT_TRUE(panel.Send(MSG_NETVAR, &tel, sizeof(tel)));
          break;
        case Sender::Script:
          daemon->SendNetvar(tel, CHANNEL_SCRIPT);
          break;
      }
      char text[200];
      snprintf(text, sizeof(text),
               "UpdateEibUnits - telegram from %s to %u/%u/%u %s EIS type 9 of \"%s\", not taken\n",
               c.source, c.dest.a, c.dest.b, c.dest.c, refusal, c.unit);
      ASSERT_TRUE(test_support::wait_until([&] { return Logged(text) == 1; })) << c.unit;
      EXPECT_TRUE(PanelMessages().empty()) << c.unit;
      EXPECT_EQ(UnitValue(*daemon, c.unit), value);
      double in0 = -1, in1 = -1;
      ASSERT_TRUE(LogicInputs(++probe, in0, in1));
      EXPECT_EQ(Same(c.dest, kFeedbackBus) ? in1 : in0, value) << c.unit << ": the logic took it";
      PanelMessages();  // the probe
      // Again within the period: counted, not written again.
      daemon->SendNetvar(tel, CHANNEL_EIB);
      EXPECT_TRUE(PanelMessages().empty()) << c.unit;
      EXPECT_EQ(Logged(text), 1) << c.unit;
    }
  }

  // Keeps every line the daemon logs from now on.
  void ObserveLog() {
    daemon->SetLogObserver([this](const char* text) {
      std::lock_guard<std::mutex> g(log_lock);
      log_lines.push_back(text);
    });
  }
  long Logged(const std::string& text) {
    std::lock_guard<std::mutex> g(log_lock);
    return std::count(log_lines.begin(), log_lines.end(), text);
  }

  // The routed telegrams (message 1) up to the answer of a keep-alive.
  std::vector<Seen> PanelMessages() {
    std::vector<Seen> seen;
    panel.Send(MSG_KEEP_ALIVE);
    Message m;
    while (panel.Receive(m, test_support::kWaitMs) && m.id != MSG_KEEP_ALIVE) {
      if (m.id != 1 || m.payload.size() != sizeof(_eib_telegram)) continue;
      _eib_telegram t;
      memcpy(&t, m.payload.data(), sizeof(t));
      seen.push_back({DestOf(t), t.cmd, t.from});
    }
    return seen;
  }

  // The routed telegrams are expected, in order.
  void ExpectPanelMessages(const std::vector<Seen>& expected) {
    const std::vector<Seen> seen = PanelMessages();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(Same(seen[i].dest, expected[i].dest)) << "message " << i;
      EXPECT_EQ(seen[i].cmd, expected[i].cmd) << "message " << i;
      EXPECT_EQ(seen[i].from, expected[i].from) << "message " << i;
    }
  }

  // The inputs of the logic block once it has taken a probe routed after
  // the row's telegram (the logic takes its telegrams in order).
  bool LogicInputs(double probe, double& in0, double& in1) {
    daemon->SendNetvar(MakeTelegram(kProbe, CMD_WRITE, probe), 0);
    Message m;
    while (panel.ReceiveId(MSG_LOGIC_DEBUG_BLOCK, m, test_support::kWaitMs)) {
      _logic_debug_state s;
      if (m.payload.size() != sizeof(s)) return false;
      memcpy(&s, m.payload.data(), sizeof(s));
      if (s.InputValue[2] != probe) continue;
      in0 = s.InputValue[0];
      in1 = s.InputValue[1];
      return true;
    }
    return false;
  }

  std::unique_ptr<TempWorkDir> dir;
  std::string old_cwd;
  std::string csysd_ini;  // written when not empty
  std::string scene_ini;  // written when not empty
  // Appended to the data points, the logic blocks and quarzel_eibd.ini.
  std::string more_units;
  std::string more_logic;
  std::string more_eibd;
  std::mutex log_lock;
  std::vector<std::string> log_lines;
  std::unique_ptr<CDaemon> daemon;
  std::thread loop;
  TestClient panel;
  int udp = -1;
};

constexpr uint8_t W = CMD_WRITE;
constexpr uint8_t R = CMD_READ;
constexpr uint8_t RESP = CMD_RESPONSE;

TEST_F(RouterRules, Table) {
  const RouteCase cases[] = {
      {"a logic write to an internal address reaches the logic again as a response",
       1,
       1,
       1,
       1,
       Entry::Part,
       CHANNEL_LOGIC,
       kFeedbackInternal,
       W,
       7,
       {{kFeedbackInternal, W, FROM_LOGIC_GUI}},
       true,
       7,
       0,
       0,
       0},
      {"a logic response to an internal address is fed back too",
       1,
       1,
       1,
       1,
       Entry::Part,
       CHANNEL_LOGIC,
       kFeedbackInternal,
       RESP,
       8,
       {{kFeedbackInternal, RESP, FROM_LOGIC_GUI}},
       true,
       8,
       0,
       0,
       0},
      {"a logic write to a bus address is not fed back",
       1,
       1,
       1,
       1,
       Entry::Part,
       CHANNEL_LOGIC,
       kFeedbackBus,
       W,
       7,
       {{kFeedbackBus, W, FROM_LOGIC_GUI}},
       true,
       0,
       0,
       0,
       0},
      {"another part's write reaches the logic once, as it is",
       1,
       1,
       1,
       1,
       Entry::Part,
       CHANNEL_EIB,
       kFeedbackBus,
       W,
       6,
       {{kFeedbackBus, W, FROM_EIB}},
       true,
       0,
       6,
       0,
       0},
      {"a changed value on an internal listen address: the copy to the write address first",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kListen,
       W,
       5,
       {{kListenWrite, W, FROM_LISTEN}, {kListen, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"an unchanged value on a listen address makes no copy",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kListen,
       W,
       0,
       {{kListen, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"a write to the write address itself makes no copy",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kListenWrite,
       W,
       5,
       {{kListenWrite, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"a write goes to the other daemons when BroadcastSend is on",
       1,
       1,
       1,
       1,
       Entry::Part,
       0,
       kBus,
       W,
       1,
       {{kBus, W, FROM_DAEMON}},
       true,
       0,
       0,
       0,
       0},
      {"a read goes to the other daemons too",
       1,
       1,
       1,
       1,
       Entry::Part,
       0,
       kBus,
       R,
       0,
       {{kBus, R, FROM_DAEMON}},
       true,
       0,
       0,
       0,
       0},
      {"nothing goes to the other daemons when BroadcastSend is off",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kBus,
       W,
       1,
       {{kBus, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"255/255/255 reaches the panels but not the other daemons while blocked",
       1,
       1,
       1,
       1,
       Entry::Part,
       0,
       kAll255,
       W,
       1,
       {{kAll255, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"255/255/255 goes out when not blocked",
       1,
       1,
       0,
       1,
       Entry::Part,
       0,
       kAll255,
       W,
       1,
       {{kAll255, W, FROM_DAEMON}},
       true,
       0,
       0,
       0,
       0},
      {"255/1/255 is not blocked",
       1,
       1,
       1,
       1,
       Entry::Part,
       0,
       kPart255,
       W,
       1,
       {{kPart255, W, FROM_DAEMON}},
       true,
       0,
       0,
       0,
       0},
      {"from another daemon: origin 5, to the logic and the panels, never sent back",
       1,
       1,
       1,
       1,
       Entry::OtherDaemon,
       0,
       kFeedbackInternal,
       W,
       4,
       {{kFeedbackInternal, W, FROM_BROADCAST}},
       false,
       4,
       0,
       0,
       0},
      {"from another daemon while BroadcastReceive is off: nothing",
       1,
       0,
       1,
       1,
       Entry::OtherDaemon,
       0,
       kFeedbackInternal,
       W,
       4,
       {},
       false,
       0,
       0,
       0,
       0},
      {"from another daemon to a blocked 255/255/255: nothing",
       1,
       1,
       1,
       1,
       Entry::OtherDaemon,
       0,
       kAll255,
       W,
       4,
       {},
       false,
       0,
       0,
       0,
       0},
      {"from another daemon with a command that is no read, response or write: nothing",
       1,
       1,
       1,
       1,
       Entry::OtherDaemon,
       0,
       kFeedbackInternal,
       3,
       4,
       {},
       false,
       0,
       0,
       0,
       0},
      {"a value on one data point of a label reaches the label's other data points",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kLinkedA,
       W,
       9,
       {{kLinkedB, W, FROM_LISTEN}, {kLinkedA, W, FROM_DAEMON}},
       false,
       0,
       0,
       9,
       0},
      {"linked data points stay apart while TestLinkedAddress is off",
       0,
       1,
       1,
       0,
       Entry::Part,
       0,
       kLinkedA,
       W,
       9,
       {{kLinkedA, W, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
      {"a read changes no linked data point",
       0,
       1,
       1,
       1,
       Entry::Part,
       0,
       kLinkedA,
       R,
       9,
       {{kLinkedA, R, FROM_DAEMON}},
       false,
       0,
       0,
       0,
       0},
  };
  double probe = 1000;
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    StartDaemon(c);
    if (HasFatalFailure()) return;

    _eib_telegram tel = MakeTelegram(c.dest, c.cmd, c.value);
    if (c.entry == Entry::Part) {
      daemon->SendNetvar(tel, c.channel);
    } else {
      daemon->ReceiveNetvar(tel);
    }
    daemon->udp().send_telegram(MakeTelegram(kUdpMarker, CMD_WRITE, 0));

    ASSERT_NO_FATAL_FAILURE(ExpectPanelMessages(c.panels));

    std::vector<Addr3> sent;
    ASSERT_TRUE(UdpUntilMarker(udp, sent));
    ASSERT_EQ(sent.size(), c.udp ? 1u : 0u);
    if (c.udp) {
      EXPECT_TRUE(Same(sent[0], c.dest));
    }

    double in0 = -1, in1 = -1;
    probe += 1;
    ASSERT_TRUE(LogicInputs(probe, in0, in1));
    EXPECT_EQ(in0, c.logic_in0);
    EXPECT_EQ(in1, c.logic_in1);

    EXPECT_EQ(UnitValue(*daemon, "Linked_B"), c.linked_b);
    EXPECT_EQ(UnitValue(*daemon, "Linked_C"), c.linked_c);
  }
}

// A label's data points share a value only where it is one of their type:
// the same bytes are another value (or none) in another EIS type. A data
// point that takes it is shown to the panels as changed.
TEST_F(RouterRules, ALinkedDataPointTakesOnlyAValueOfItsType) {
  RouteCase linked{};
  linked.linked = 1;
  StartDaemon(linked);
  if (HasFatalFailure()) return;
  struct Case {
    const char* what;
    Addr3 dest;
    uint8_t eis;
    double value;
    double linked_a, linked_b, linked_switch;  // afterwards
    std::vector<Seen> panels;
  };
  const Case cases[] = {
      {"a switch's 1 reaches no float data point",
       kLinkedSwitch,
       1,
       1,
       0,
       0,
       1,
       {{kLinkedSwitch, W, FROM_DAEMON}}},
      {"a float reaches the float data point, not the switch",
       kLinkedA,
       EIS_FLOAT4,
       21.5,
       21.5,
       21.5,
       1,
       {{kLinkedB, W, FROM_LISTEN}, {kLinkedA, W, FROM_DAEMON}}},
      {"the same float again changes and tells nothing more",
       kLinkedA,
       EIS_FLOAT4,
       21.5,
       21.5,
       21.5,
       1,
       {{kLinkedA, W, FROM_DAEMON}}},
      {"a switch's 0 leaves the floats",
       kLinkedSwitch,
       1,
       0,
       21.5,
       21.5,
       0,
       {{kLinkedSwitch, W, FROM_DAEMON}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t group[3] = {c.dest.a, c.dest.b, c.dest.c};
    _eib_telegram tel;
    tel.init(CMD_WRITE, group, kTestSender, c.eis, c.value);
    daemon->SendNetvar(tel, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelMessages(c.panels));
    EXPECT_EQ(UnitValue(*daemon, "Linked_A"), c.linked_a);
    EXPECT_EQ(UnitValue(*daemon, "Linked_B"), c.linked_b);
    EXPECT_EQ(UnitValue(*daemon, "Linked_Switch"), c.linked_switch);
  }
}

// A write whose length does not fit the EIS type of its address's data
// point (a 1-bit "on" to a 4-byte float) is no value for anyone, whoever
// sends it; one that fits is taken as before.
TEST_F(RouterRules, AWriteWhoseLengthDoesNotFitItsDataPointIsNoValue) {
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  ExpectNoSenderGivesAValue(
      [](_eib_telegram& on, size_t, bool from_script) {
        on.len = GetEisLength(EIS_SWITCH);
        on.data[0] = 1;
        if (from_script) on.eis = EIS_SWITCH;
      },
      "of length 1 does not fit");
}

// A 1-bit write to a switch's address that a 2-byte float point listens to
// as well is the switch's value: the float point keeps its own, and the
// switch, the panels and the logic get the bit.
TEST_F(RouterRules, AListenerOfAnotherTypeDoesNotStopTheValueForTheOthers) {
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  const uint8_t group[3] = {kSwitchHeard.a, kSwitchHeard.b, kSwitchHeard.c};
  _eib_telegram on;
  on.init(CMD_WRITE, group, kTestSender, EIS_SWITCH, 1);
  daemon->SendNetvar(on, 0);
  ASSERT_NO_FATAL_FAILURE(ExpectPanelMessages({{kSwitchHeard, W, FROM_DAEMON}}));
  EXPECT_EQ(UnitValue(*daemon, "Switch_Heard"), 1);
  EXPECT_EQ(UnitValue(*daemon, "Float_Hearing_Switch"), 0);
}

// A telegram whose command is no read, response or write (a controller's
// 99) is no group telegram: whichever part hands it on, no panel, data point
// or logic block gets it, and one line names it.
TEST_F(RouterRules, ATelegramOfAnotherCommandIsNoValueFromAnyPart) {
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  ObserveLog();
  daemon->SendNetvar(MakeTelegram(kFeedbackBus, W, 21.5), CHANNEL_EIB);
  ASSERT_EQ(PanelMessages().size(), 1u);
  const struct {
    int channel;
    const char* source;  // as the line names it
    uint8_t cmd;
  } cases[] = {{CHANNEL_CSYS, "CQuarzel_CSYSD", 99},
               {CHANNEL_EIB, "the bus", 3},
               {CHANNEL_SCRIPT, "CLua_Script", CMD_CSYS_ACK},
               {0, "the daemon", 255}};
  double probe = 100;
  for (const auto& c : cases) {
    daemon->SendNetvar(MakeTelegram(kFeedbackBus, c.cmd, 30), c.channel);
    char text[120];
    snprintf(text, sizeof(text),
             "SendNetvar - telegram from %s to 1/1/1 with command %u, not taken\n", c.source,
             c.cmd);
    ASSERT_TRUE(test_support::wait_until([&] { return Logged(text) == 1; })) << text;
    EXPECT_TRUE(PanelMessages().empty()) << text;
    EXPECT_EQ(UnitValue(*daemon, "FeedbackBus"), 21.5) << text;
    double in0 = -1, in1 = -1;
    ASSERT_TRUE(LogicInputs(++probe, in0, in1));
    EXPECT_EQ(in1, 21.5) << text;
    PanelMessages();  // the probe
  }
}

// What the gate refuses before it looks at the data points, from another
// daemon or a panel: a telegram to 0/0/0, one of another command, another
// daemon's to 255/255/255 while that is blocked or any while receiving from
// other daemons is off, a panel's message 1 that is no telegram. Each is
// no value for anyone and leaves one line naming its source, its address
// and why.
TEST_F(RouterRules, EveryRefusalBeforeTheDataPointsLeavesALine) {
  enum class Sender { OtherDaemon, Panel };
  struct Case {
    const char* what;
    int receive;  // BroadcastReceive
    Sender sender;
    Addr3 dest;
    uint8_t cmd;
    uint32_t size;  // of the panel's message
    const char* line;
    bool no_bytes = false;  // a value of length 0
  };
  constexpr uint32_t kWhole = sizeof(_eib_telegram);
  const Case cases[] = {
      {"another daemon's to 0/0/0",
       1,
       Sender::OtherDaemon,
       {0, 0, 0},
       W,
       kWhole,
       "SendNetvar - telegram from another daemon to 0/0/0, no group address, not taken\n"},
      {"another daemon's of command 99", 1, Sender::OtherDaemon, kFeedbackBus, 99, kWhole,
       "SendNetvar - telegram from another daemon to 1/1/1 with command 99, not taken\n"},
      {"another daemon's to 255/255/255, blocked", 1, Sender::OtherDaemon, kAll255, W, kWhole,
       "SendNetvar - telegram from another daemon to 255/255/255, which is blocked "
       "(Broadcast_Block_255_255_255), not taken\n"},
      {"another daemon's while receiving is off", 0, Sender::OtherDaemon, kFeedbackBus, W, kWhole,
       "SendNetvar - telegram from another daemon to 1/1/1, receiving from other daemons is off "
       "(BroadcastReceive), not taken\n"},
      {"a panel's of command 99", 1, Sender::Panel, kFeedbackBus, 99, kWhole,
       "SendNetvar - telegram from a panel to 1/1/1 with command 99, not taken\n"},
      {"a panel's message 1 of 10 bytes", 1, Sender::Panel, kFeedbackBus, W, 10,
       "CNetwork_Svr::Msg::NetVar - message from a panel of 10 bytes is no telegram, not "
       "taken\n"},
      {"a panel's write of no bytes", 1, Sender::Panel, kFeedbackBus, W, kWhole,
       "UpdateEibUnits - telegram from a panel to 1/1/1 of length 0 fits no EIS type, not taken\n",
       true},
      {"another daemon's response of no bytes", 1, Sender::OtherDaemon, kFeedbackBus, CMD_RESPONSE,
       kWhole,
       "UpdateEibUnits - telegram from another daemon to 1/1/1 of length 0 fits no EIS type, not "
       "taken\n",
       true},
  };
  double probe = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    const RouteCase settings = {"", 0, c.receive, 1,     1, Entry::Part, 0, kBus,
                                W,  0, {},        false, 0, 0,           0, 0};
    StartDaemon(settings);
    if (HasFatalFailure()) return;
    ObserveLog();
    daemon->SendNetvar(MakeTelegram(kFeedbackBus, W, 21.5), CHANNEL_EIB);
    ASSERT_EQ(PanelMessages().size(), 1u);

    _eib_telegram tel = MakeTelegram(c.dest, c.cmd, 30);
    if (c.no_bytes) tel.len = 0;
    if (c.sender == Sender::OtherDaemon) {
      daemon->ReceiveNetvar(tel);
    } else {
      ASSERT_TRUE(panel.Send(MSG_NETVAR, &tel, c.size));
    }
    ASSERT_TRUE(test_support::wait_until([&] { return Logged(c.line) == 1; }));
    EXPECT_TRUE(PanelMessages().empty());
    EXPECT_EQ(UnitValue(*daemon, "FeedbackBus"), 21.5);
    double in0 = -1, in1 = -1;
    ASSERT_TRUE(LogicInputs(++probe, in0, in1));
    EXPECT_EQ(in1, 21.5);
  }
}

// A CSYS controller on 127.0.0.1 sends a telegram whose command is 99: the
// daemon takes it from the datagram and routes it to no panel and no data
// point; the controller's write after it goes its way.
TEST_F(RouterRules, AControllersTelegramOfAnotherCommandReachesNoPanel) {
  const int port = nettest::free_udp_port();
  ASSERT_GT(port, 0);
  csysd_ini = "[Global]\nm_fuse_it=1\nUseAck=0\nPortCodeSys=" + std::to_string(port) +
              "\n[Filter]\nHG_0=1\nHG_IP_0=127.0.0.1\n";
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  ObserveLog();
  nettest::Fd controller(::socket(AF_INET, SOCK_DGRAM, 0));
  const auto send = [&](uint8_t cmd, double value) {
    // The datagram: its head (type 1231, telegram size 24, total 44), then
    // the telegram record.
    std::vector<uint8_t> d(44, 0);
    const uint8_t head[] = {0x00, 0x2D, 0x53, 0x33, 0, 0, 0, 0, 0xCF, 0x04, 0, 0, 24, 0, 44};
    memcpy(d.data(), head, sizeof(head));
    const _eib_telegram t = MakeTelegram(kFeedbackBus, cmd, value);
    memcpy(d.data() + 20, &t, sizeof(t));
    const sockaddr_in to = nettest::loopback(port);
    ASSERT_EQ(::sendto(controller.fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof(to)),
              static_cast<ssize_t>(d.size()));
  };
  send(99, 30);
  ASSERT_TRUE(test_support::wait_until([&] {
    return Logged(
               "SendNetvar - telegram from CQuarzel_CSYSD to 1/1/1 with command 99, not "
               "taken\n") == 1;
  }));
  EXPECT_TRUE(PanelMessages().empty());
  EXPECT_EQ(UnitValue(*daemon, "FeedbackBus"), 0);

  send(W, 31);
  // The panel's message may come after the table took the value.
  std::vector<Seen> seen;
  ASSERT_TRUE(test_support::wait_until([&] {
    for (const Seen& s : PanelMessages()) seen.push_back(s);
    return !seen.empty();
  }));
  EXPECT_EQ(UnitValue(*daemon, "FeedbackBus"), 31);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cmd, W);
}

// A 4-byte float whose bits are NaN or an infinity holds no number: on a
// 4-byte float point it is no value for anyone, whoever sends it.
TEST_F(RouterRules, AFloatThatIsNoNumberIsNoValue) {
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  const double kNoNumbers[] = {NAN, INFINITY, -INFINITY};
  ExpectNoSenderGivesAValue(
      [&](_eib_telegram& tel, size_t row, bool) {
        tel.eis = EIS_FLOAT4;
        tel.len = GetEisLength(EIS_FLOAT4);
        WriteFloat32BE(kNoNumbers[row % std::size(kNoNumbers)], tel.data);
      },
      "holds no number (NaN, infinity or invalid) for");
}

// A 14-byte text is 14 octets on the bus (length 15 with the application
// octet): a text of 13 octets from the bus is none, while the length of a
// text record (14), as the panels, the logic and the script give it, is
// taken from them.
TEST_F(RouterRules, ATextFromTheBusIsFourteenOctets) {
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  const auto text = [](const char* chars, int len) {
    _eib_telegram t(CMD_WRITE);
    t.set_src_addr(kTestSender);
    t.set_dest_addr(kProbe.a, kProbe.b, kProbe.c);
    t.len = static_cast<uint8_t>(len);
    memcpy(t.data, chars, strnlen(chars, EIS_DATA_SIZE));
    return t;
  };
  const auto held = [&] {
    _eib_unit u;
    EXPECT_TRUE(daemon->config().EibUnits().Find("Text", u));
    return std::string(reinterpret_cast<const char*>(u.Value),
                       strnlen(reinterpret_cast<const char*>(u.Value), EIS_DATA_SIZE));
  };
  ASSERT_TRUE(daemon->config().EibUnits().UpdateByName("Probe", [](_eib_unit& u) {
    u.set_name("Text");
    u.Eis_Typ = EIS_TEXT;
  }));
  daemon->SendNetvar(text("vierzehn Bytes", 15), CHANNEL_EIB);
  EXPECT_EQ(held(), "vierzehn Bytes");
  EXPECT_EQ(PanelMessages().size(), 1u);
  daemon->SendNetvar(text("dreizehn Byte", 14), CHANNEL_EIB);
  EXPECT_EQ(held(), "vierzehn Bytes") << "13 octets from the bus";
  EXPECT_TRUE(PanelMessages().empty());
  daemon->SendNetvar(text("vom Skript", 14), CHANNEL_SCRIPT);
  EXPECT_EQ(held(), "vom Skript");
  EXPECT_EQ(PanelMessages().size(), 1u);
}

// A block whose output reads back (a scene block on the bus data point) as
// the logic sees it once a probe routed after a telegram has reached it.
bool ReadBackOutput(TestClient& panel, CDaemon& daemon, double probe, double& out) {
  daemon.SendNetvar(MakeTelegram(kProbe, CMD_WRITE, probe), 0);
  Message m;
  bool probed = false;
  while (panel.ReceiveId(MSG_LOGIC_DEBUG_BLOCK, m, test_support::kWaitMs)) {
    _logic_debug_state s;
    if (m.payload.size() != sizeof(s)) return false;
    memcpy(&s, m.payload.data(), sizeof(s));
    if (s.ID == 0 && s.InputValue[2] == probe) probed = true;
    if (s.ID == 1) out = s.OutputValue[0];
    if (probed && s.ID == 1) return true;
  }
  return probed;
}

// The logic's own write to a bus data point: a block whose output reads it
// back holds the value, the input of the other block does not take it (the
// logic hears no bus write of its own). A recalled scene's value reaches the
// block inputs as a time program's does.
TEST_F(RouterRules, TheLogicSeesItsBusWritesReadBackAndRecalledScenesAsInputs) {
  more_units = "[Szene]\nEis_Typ=14\nAddr_Write=20:4:1\n";
  more_logic =
      "[Control_1]\nUseIt=1\nTyp=79\nActive=1\nName=scenes.ini\nEibUnitIn_0=Probe\n"
      "EibUnitOut_0=FeedbackBus\n";
  more_eibd = "[EIBAddr]\nSceneAddress=Szene\n";
  scene_ini = "[Scene_0]\nName=Abend\nUseIt_0=1\nEibUnitName_0=FeedbackBus\nValue_0=25\n";
  const RouteCase settings = {"", 0, 1, 1, 1, Entry::Part, 0, kBus, W, 0, {}, false, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(StartDaemon(settings));
  double probe = 1000;
  double in0 = -1, in1 = -1, out = -1;

  daemon->SendNetvar(MakeTelegram(kFeedbackBus, CMD_WRITE, 18), CHANNEL_LOGIC);
  ASSERT_TRUE(test_support::wait_until([&] {
    return ReadBackOutput(panel, *daemon, ++probe, out) && out == 18;
  })) << "read back: "
      << out;
  ASSERT_TRUE(LogicInputs(++probe, in0, in1));
  EXPECT_EQ(in1, 0) << "an input took the logic's own bus write";

  _eib_telegram recall;
  const uint8_t scene[3] = {20, 4, 1};
  recall.init(CMD_WRITE, scene, kTestSender, EIS_COUNTER8, 1);
  daemon->SendNetvar(recall, CHANNEL_EIB);
  EXPECT_TRUE(test_support::wait_until([&] { return LogicInputs(++probe, in0, in1) && in1 == 25; }))
      << "input after the recall: " << in1;
}

}  // namespace
