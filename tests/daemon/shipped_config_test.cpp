// The shipped configuration folder config_default/, in a daemon in-process:
// it loads without an error line, every data-point name that its pages,
// logic, time program and scene use is in its data-point table, and the
// logic and the scene work on those data points over the message link.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "daemon.h"
#include "daemon_test_util.h"
#include "eib_control.h"
#include "ini_file.h"
#include "logic/logic_gui.h"
#include "msg_header.h"
#include "scene.h"
#include "system_command.h"
#include "timer_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(QUARZEL_SOURCE_DIR) / "config_default";

// A line that reports a fault. The telegram log finds no log file of its
// own on a first start and says so ("ERROR READ LOG: ..."): that is no
// fault of the configuration.
bool IsErrorLine(const std::string& line) {
  if (line.rfind("ERROR READ LOG: ", 0) == 0) return false;
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"error", "unknown", "cannot", "can't", "refused", "not found", "failed",
                           "invalid", "missing"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

class NoSystemCommands : public CSystemCommand {
 public:
  int Run(const std::vector<std::string>&, bool) override { return 0; }
};

class ShippedConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TempWorkDir>(0);
    for (const fs::directory_entry& entry : fs::directory_iterator(kShipped)) {
      fs::copy_file(entry.path(), fs::path(dir->cfg()) / entry.path().filename());
    }
    {
      // Ports of the test's own instead of the shipped ones.
      CIniFile network(dir->cfg(), "", "quarzel_network.ini");
      network.PutInt("Network", "ServerPort", 0);
      network.PutInt("Network", "PortBroadcast", FreeUdpPort());
      ASSERT_EQ(network.Write(), 1);
    }
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir->path().c_str()), 0);
    SetSystemCommand(&no_commands);
    daemon = std::make_unique<CDaemon>(DaemonOptions{});
    daemon->SetLogObserver([this](const char* line) {
      std::lock_guard<std::mutex> guard(lines_lock);
      lines.push_back(line);
    });
    ASSERT_EQ(daemon->Start("127.0.0.1"), 1);
    loop = std::thread([this] { daemon->Run(); });
    ASSERT_TRUE(client.Connect(daemon->server().listen_port()));
    ASSERT_EQ(client.Logon(), 109);
  }
  void TearDown() override {
    if (daemon) daemon->Quit();
    if (loop.joinable()) loop.join();
    daemon.reset();
    SetSystemCommand(nullptr);
    if (!old_cwd.empty()) (void)chdir(old_cwd.c_str());
  }

  CConfig& config() { return daemon->config(); }

  // The table's record of a data-point name; fails when it is not there.
  ::testing::AssertionResult Known(const char* name) {
    _eib_unit unit;
    if (!config().FindEibUnit(name, unit) || !unit.has_write_addr()) {
      return ::testing::AssertionFailure() << "\"" << name << "\" is not in the data-point table";
    }
    return ::testing::AssertionSuccess();
  }

  void Write(uint8_t main, uint8_t middle, uint8_t sub, uint8_t eis, double value) {
    _eib_telegram t;
    const uint8_t group[3] = {main, middle, sub};
    const uint8_t source[3] = {1, 1, 250};
    t.init(CMD_WRITE, group, source, eis, value);
    t.from = FROM_QZL;
    ASSERT_TRUE(client.Send(MSG_NETVAR, &t, sizeof(t)));
  }

  // Waits for a telegram to main/middle/sub carrying value.
  bool Receives(uint8_t main, uint8_t middle, uint8_t sub, double value) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    Message m;
    while (std::chrono::steady_clock::now() < end) {
      if (!client.ReceiveId(MSG_NETVAR, m, 500) || m.payload.size() != sizeof(_eib_telegram)) {
        continue;
      }
      _eib_telegram t;
      memcpy(&t, m.payload.data(), sizeof(t));
      if (t.dest[0] == main && t.dest[1] == middle && t.dest[2] == sub &&
          DecodeEisValue(t.eis, t.data) == value) {
        return true;
      }
    }
    return false;
  }

  NoSystemCommands no_commands;
  std::unique_ptr<TempWorkDir> dir;
  std::string old_cwd;
  std::unique_ptr<CDaemon> daemon;
  std::thread loop;
  TestClient client;
  std::mutex lines_lock;
  std::vector<std::string> lines;
};

TEST_F(ShippedConfig, LoadsWithoutAnErrorLineAndEveryNameIsADataPoint) {
  {
    std::lock_guard<std::mutex> guard(lines_lock);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Read Controls ok\n"), lines.end());
    for (const std::string& line : lines) EXPECT_FALSE(IsErrorLine(line)) << line;
  }

  // Pages: every control's data points.
  int pages = 0;
  for (int page = 0; fs::exists(fs::path(dir->cfg()) / PageFileName(page)); ++page, ++pages) {
    CIniFile file(dir->cfg(), "", PageFileName(page));
    std::vector<_eib_control> controls;
    ASSERT_GT(ReadPageControls(file, page, controls, nullptr), 0) << PageFileName(page);
    for (const _eib_control& c : controls) {
      for (const auto& name : c.Eib_Unit_Name) {
        if (name[0] != '\0') {
          EXPECT_TRUE(Known(name)) << "page " << page << ", " << c.Name;
        }
      }
    }
  }
  EXPECT_EQ(pages, 2);

  // Logic: an AND and a timer, wired over data points and a constant.
  CLogic_GUI logic;
  logic.load(config());
  ASSERT_EQ(logic.block_count(), 2u);
  EXPECT_EQ(logic.block_record(0).Typ, LOGIC_TYP_AND);
  EXPECT_EQ(logic.block_record(1).Typ, LOGIC_TYP_TIMER);
  for (size_t i = 0; i < logic.block_count(); ++i) {
    const _logic_gui_control& rec = logic.block_record(i);
    for (const _eib_unit* slots : {rec.EibUnitIn, rec.EibUnitOut}) {
      for (int s = 0; s < LOGIC_SLOT_COUNT; ++s) {
        if (logic_slot_is_wire(slots[s])) {
          EXPECT_TRUE(Known(slots[s].Name)) << rec.Name;
        }
      }
    }
  }

  // Time program 0: the light from 18:00 to 23:00 on every day.
  _timer timer;
  config().ReadTimer(0, timer);
  EXPECT_EQ(timer.UseIt, 1);
  EXPECT_TRUE(Known(timer.Eib_Unit[0]));
  struct tm at = {};
  at.tm_year = 126;
  at.tm_mon = 11;
  at.tm_mday = 13;
  at.tm_wday = 0;  // a Sunday
  at.tm_hour = 18;
  at.tm_min = 30;
  EXPECT_TRUE(TimerIsOn(timer, at, config().EibUnits()));
  at.tm_hour = 12;
  EXPECT_FALSE(TimerIsOn(timer, at, config().EibUnits()));

  // Scene 0, recalled through the scene data point.
  EXPECT_TRUE(config().m_eibd_config.SceneAddress.has_write_addr());
  _scene scene;
  config().ReadScene(0, &scene, 1);
  int entries = 0;
  for (const _scene_unit& entry : scene.Entries) {
    if (!entry.UseIt) continue;
    ++entries;
    EXPECT_TRUE(Known(entry.EibUnit.Name));
  }
  EXPECT_EQ(entries, 3);
}

TEST_F(ShippedConfig, LogicAndSceneWorkOnTheShippedDataPoints) {
  // Light on and somebody present: the AND and the off delay switch on.
  Write(20, 1, 3, 1, 1);
  Write(20, 1, 1, 1, 1);
  EXPECT_TRUE(Receives(20, 2, 1, 1)) << "Licht und Anwesend";
  EXPECT_TRUE(Receives(20, 2, 2, 1)) << "Nachlauf";
  // Scene 1 on the scene data point recalls "Abend": the set point goes to
  // 21.5 at once, the shutter height to 80 % a second later.
  Write(20, 4, 1, 14, 1);
  EXPECT_TRUE(Receives(20, 1, 2, 21.5)) << "Sollwert Wohnzimmer";
  EXPECT_TRUE(Receives(20, 3, 3, 80)) << "Rollo Höhe";
}

}  // namespace
