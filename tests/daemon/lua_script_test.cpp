// The script part on a real Lua state: callbacks and their timing, error
// reports, exit handling and reloads, and the qzl_* script functions.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "daemon_flags.h"
#include "descriptor.h"
#include "lua_script.h"
#include "lua_script_part.h"
#include "settings_gate.h"
#include "system_command.h"
#include "service_test_util.h"
#include "test_support/command_recorder.h"

namespace {

using service_test::LogCapture;
using service_test::ServiceTest;
using test_support::Unit;

class LuaScriptTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_clock.set_local(2024, 3, 4, 18, 30, 0);
    _eib_unit lamp = Unit("Lamp", 1, 1, 1, EIS_SWITCH);
    lamp.Addr_Listen[0][0] = 1;
    lamp.Addr_Listen[0][1] = 1;
    lamp.Addr_Listen[0][2] = 9;
    lamp.set_value(1);
    m_config.EibUnits().Replace({lamp, Unit("Dup", 3, 0, 1, EIS_SWITCH),
                                 Unit("Dup", 3, 0, 2, EIS_SWITCH), Unit("Text", 3, 0, 3, EIS_TEXT),
                                 Unit("NoAddr", 0, 0, 0, EIS_SWITCH)});
    m_config.m_eibd_config.Addr_Sender[2] = 200;
    MakeScript();
  }
  // A fresh script part (its thread state starts anew). With routed, its
  // writes are taken into the table as the router takes a write no bus
  // link carries.
  void MakeScript(bool routed = false) {
    m_script.reset();
    CLua_Script::Links links;
    links.panels = MessageRecorder();
    links.send = TelegramRecorder();
    if (routed) {
      links.send = [this, record = links.send](const _eib_telegram& tel, int channel) {
        record(tel, channel);
        m_config.EibUnits().Update([&](_eib_unit& u) {
          if (!u.has_addr(tel.dest)) return false;
          memcpy(u.Value, tel.data, EIS_DATA_SIZE);
          return true;
        });
      };
    }
    links.logic_debug = [this] { return m_debug.load(); };
    links.timer_channel_on = [](int timer, int channel) { return timer == 2 && channel == 3; };
    links.tick_counter = &m_ticks;
    m_script.reset(new CLua_Script(m_config, links));
  }
  // The script part as the daemon holds it, with the tick counter.
  std::unique_ptr<CLua_Script_Part> MakePart() {
    CLua_Script::Links links;
    links.tick_counter = &m_ticks;
    return std::make_unique<CLua_Script_Part>(m_config, links);
  }
  void TearDown() override {
    m_script.reset();
    ServiceTest::TearDown();
  }
  void Script(const std::string& text) { Put(LUA_SCRIPT_NAME, text); }
  // A script that notes each load in runs.txt and, given a telegram, notes
  // in inside.txt that its call began, then runs loop for ever.
  void EndlessOnNetvar(const std::string& loop) {
    Script("local f = io.open('" + Runs() + "', 'a'); f:write('run\\n'); f:close()\n" +
           "function OnNetvar()\n  local g = io.open('" + Inside() +
           "', 'w'); g:write('in'); g:close()\n  " + loop + "\nend\n");
  }
  std::string Runs() const { return m_base + "runs.txt"; }
  std::string Inside() const { return m_base + "inside.txt"; }
  bool WaitText(const std::string& path, const std::string& text) {
    return test_support::wait_until([&] { return Text(path) == text; });
  }
  // Loads the script (start, then the pass that serves the request).
  void Load() {
    m_script->start(false);
    m_script->Pass();
    ASSERT_TRUE(m_script->loaded());
  }
  // steps 10-ms steps of the script thread.
  void Steps(int steps) {
    for (int i = 0; i < steps; ++i) {
      m_clock.advance_ms(10);
      m_script->Pass();
    }
  }
  double Global(const char* expression) {
    lua_State* L = m_script->state();
    const std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(L, chunk.c_str()) != 0) return -9999;
    const double v = lua_tonumber(L, -1);
    lua_settop(L, 0);
    return v;
  }
  std::vector<std::string> Prints() {
    std::vector<std::string> out;
    for (const auto& m : Messages()) {
      if (m.id == MSG_SCRIPT_PRINT) {
        EXPECT_EQ(m.payload.size(), SCRIPT_PRINT_SIZE);
        EXPECT_EQ(m.conn, 0);
        out.push_back(reinterpret_cast<const char*>(m.payload.data()));
      }
    }
    return out;
  }

  std::unique_ptr<CLua_Script> m_script;
  std::atomic<bool> m_debug{true};
  std::atomic<int32_t> m_ticks{0};
};

TEST_F(LuaScriptTest, TimerCallsOverOneMinute) {
  Script("counts = {}\nfunction OnTimer(ms) counts[ms] = (counts[ms] or 0) + 1 end\n");
  Load();
  Steps(10);  // the first second is seen at the first test of the clock
  ASSERT_EQ(Global("counts[1000]"), 1);
  luaL_dostring(m_script->state(), "counts = {}");
  m_ticks = 0;
  Steps(6000);
  EXPECT_EQ(Global("counts[100]"), 600);
  EXPECT_EQ(Global("counts[1000]"), 60);
  EXPECT_EQ(Global("counts[10000]"), 6);
  EXPECT_EQ(Global("counts[60000]"), 1);
  EXPECT_EQ(m_ticks.load(), 6000);
}

// The script thread sleeps until its next 10 ms step is due; while steps
// are overdue it catches up one step per pass at the pace of 3 ms.
TEST_F(LuaScriptTest, SleepsUntilTheNextStepAndCatchesUpOneStepPerPass) {
  Script("function OnTimer(ms) end\n");
  Load();
  EXPECT_EQ(m_script->SleepBeforeNextPass(), 10);
  m_clock.advance_ms(4);
  m_script->Pass();
  EXPECT_EQ(m_script->SleepBeforeNextPass(), 6);
  m_ticks = 0;
  m_clock.advance_ms(36);  // four steps due: one per pass
  m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 1);
  EXPECT_EQ(m_script->SleepBeforeNextPass(), CLua_Script::kCatchUpPassMs);
  m_script->Pass();
  m_script->Pass();
  m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 4);
  EXPECT_EQ(m_script->SleepBeforeNextPass(), 10);
  g_reinit.store(true);
  EXPECT_EQ(m_script->SleepBeforeNextPass(), CLua_Script::kReinitPassMs);
  g_reinit.store(false);
}

// Between passes the script thread sleeps over the steps that only count,
// to the next tenth step (the look at the second; OnTimer(100) of a loaded
// script). The next pass makes the steps slept over first, with their
// counts, before the telegrams; a thread woken late catches up at the pace
// of the passes.
TEST_F(LuaScriptTest, SleepsOverTheStepsThatOnlyCount) {
  m_script->start(false);
  m_script->Pass();  // anchors the steps at a full second; no script yet
  for (int look = 0; look < 10; ++look) {
    ASSERT_EQ(m_script->PlanSleep(), 100) << look;
    m_clock.advance_ms(100);
    m_script->Pass();
    EXPECT_EQ(m_ticks.load(), 10 * (look + 1));
    // The first look sees a second and finds no script; the next second
    // comes with the tenth look.
    EXPECT_EQ(m_script->loaded(), look == 9) << look;
    if (look == 0) {
      Script(
          "counts = {}\nfunction OnTimer(ms) counts[ms] = (counts[ms] or 0) + 1 end\n"
          "seen = {}\nfunction OnNetvar() seen[#seen + 1] = counts[100] or 0 end\n");
    }
  }

  EXPECT_EQ(m_script->PlanSleep(), 100) << "OnTimer(100) on the tenth step";
  m_clock.advance_ms(45);
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));  // wakes the thread
  m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 104);
  EXPECT_EQ(Global("#seen"), 1);
  EXPECT_EQ(Global("seen[1]"), 0);
  EXPECT_EQ(m_script->PlanSleep(), 55);
  m_clock.advance_ms(60);
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 110);
  EXPECT_EQ(Global("seen[2]"), 1) << "the tenth step came before the telegram";

  EXPECT_EQ(m_script->PlanSleep(), 95);
  m_clock.advance_ms(345);  // woken 250 ms late
  m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 120);
  EXPECT_EQ(Global("counts[100]"), 2);
  EXPECT_EQ(m_script->PlanSleep(), CLua_Script::kCatchUpPassMs);
  for (int i = 0; i < 25; ++i) m_script->Pass();
  EXPECT_EQ(m_ticks.load(), 145);
  EXPECT_EQ(Global("counts[100]"), 4);
  EXPECT_GT(m_script->PlanSleep(), CLua_Script::kStepMs);
}

TEST_F(LuaScriptTest, ErrorsAreReportedAndTheScriptStaysLoaded) {
  struct Case {
    const char* script;
    const char* line;  // message 20 while the debug flag is set
  };
  const Case cases[] = {
      {"OnTimer = 1\n", "Error: Num: 2,\tattempt to call a number value\n"},
      {"function OnTimer(ms) error('boom') end\n", "SOURCE\t1\t boom\n"},
      {"function OnTimer(ms) error('plain', 0) end\n", "Error: Num: 2,\tplain\n"},
  };
  for (const Case& c : cases) {
    MakeScript();
    Script(c.script);
    ClearSent();
    LogCapture log;
    Load();
    Steps(20);
    // Three failed calls (100, 100, 1000): the log has the error once, the
    // debug prints each time.
    EXPECT_EQ(log.count("CLua_Script::Error:(ErrNum: 2) "), 1) << c.script;
    const auto prints = Prints();
    ASSERT_EQ(prints.size(), 3u) << c.script;
    EXPECT_EQ(prints[0], c.line);
    // A period later the repeats are summed up in one line; a new load
    // logs the error anew.
    Steps(static_cast<int>(CLua_Script::kErrorPeriodMs / 10));
    EXPECT_EQ(log.count("CLua_Script::Error:(ErrNum: 2) "), 2) << c.script;
    EXPECT_EQ(log.count(" ... and "), 1) << c.script;
    EXPECT_EQ(log.lines().size(), 2u) << log.text();
    Load();
    Steps(10);
    EXPECT_EQ(log.count("CLua_Script::Error:(ErrNum: 2) ") - log.count(" more\n"), 2) << c.script;
  }
  m_debug = false;
  ClearSent();
  Steps(10);
  EXPECT_TRUE(Prints().empty());
}

// A script that asks for a data point that does not exist on every timer
// call logs each failing function's line once, then a count per period.
TEST_F(LuaScriptTest, RepeatedScriptFunctionErrorsAreCounted) {
  Script(
      "function OnTimer(ms) qzl_get_var('Gone'); qzl_write_var('Gone', 1, 0);"
      " qzl_write_var('Gone', 1) end\n");
  LogCapture log;
  Load();
  Steps(20);  // three calls: 100, 100, 1000
  const char* const lines[] = {
      "qzl_get_var: error knx variable not found: Gone\n",
      "qzl_write_var: error knx variable not found: Gone\n",
      "qzl_write_var: error too less parameters\n",
  };
  for (const char* line : lines) EXPECT_EQ(log.count(line), 1) << line;
  Steps(static_cast<int>(CLua_Script::kErrorPeriodMs / 10));
  for (const char* line : lines) {
    std::string text(line);
    text.pop_back();
    EXPECT_EQ(log.count(text + " ... and "), 1) << line;
  }
}

TEST_F(LuaScriptTest, OnNetvarOnlyForTheWriteAddress) {
  Script(
      "function OnNetvar(name, value, src, dst, cmd)\n"
      "  calls = (calls or 0) + 1\n"
      "  qzl_print(name, '|', value, '|', src, '|', dst, '|', cmd)\n"
      "end\n");
  Load();
  LogCapture log;
  m_script->OnNetvar(Tel(1, 1, 9, CMD_WRITE, EIS_SWITCH, 1));  // listen address only
  m_script->OnNetvar(Tel(1, 1, 1, CMD_READ, EIS_SWITCH, 0));
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  m_script->OnNetvar(Tel(1, 1, 1, CMD_RESPONSE, EIS_SWITCH, 1));
  m_script->OnNetvar(Tel(7, 7, 7, CMD_WRITE, EIS_SWITCH, 1));  // no data point
  m_script->Pass();
  EXPECT_EQ(Global("calls"), 2);
  EXPECT_TRUE(log.contains("CLua_Script::l_qzl_print: Lamp|1|1.1.7|1/1/1|CMD_WRITE\n"));
  EXPECT_TRUE(log.contains("Lamp|1|1.1.7|1/1/1|CMD_RESPONSE"));
}

// Telegrams wait in the queue while the router keeps storing the newest
// value in the table: each call gets its own telegram's value.
TEST_F(LuaScriptTest, EachOnNetvarGetsItsOwnTelegramsValue) {
  Script("seen = ''\nfunction OnNetvar(name, value) seen = seen .. value end\n");
  Load();
  const int values[] = {1, 0, 1, 0, 1, 0};
  for (int v : values) {
    m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, v));
    m_config.EibUnits().Update([&](_eib_unit& u) {
      if (strcmp(u.Name, "Lamp") != 0) return false;
      u.set_value(v);
      return true;
    });
  }
  m_script->Pass();
  lua_State* L = m_script->state();
  lua_getglobal(L, "seen");
  EXPECT_STREQ(lua_tostring(L, -1), "101010");
  lua_settop(L, 0);
}

TEST_F(LuaScriptTest, OsExitReloadsTheScriptInsteadOfEndingTheDaemon) {
  const std::string runs = m_base + "runs.txt";
  Script("local f = io.open('" + runs +
         "', 'a'); f:write('run\\n'); f:close()\n"
         "function OnTimer(ms) pcall(os.exit, 3) end\n");
  Load();
  EXPECT_EQ(Text(runs), "run\n");
  LogCapture log;
  const int64_t before = m_clock.now_ms();
  Steps(10);
  EXPECT_TRUE(log.contains("g_exit: 3\n"));
  EXPECT_EQ(Text(runs), "run\nrun\n") << "runs again from its top";
  EXPECT_GE(m_clock.now_ms() - before, 5000) << "after the exit delay";
  EXPECT_TRUE(m_script->loaded());
}

TEST_F(LuaScriptTest, MissingScriptIsLoadedOnceItAppears) {
  m_script->start(false);
  Steps(200);
  EXPECT_FALSE(m_script->loaded());
  EXPECT_EQ(m_script->state(), nullptr);
  Script("function OnTimer(ms) end\n");
  Steps(100);
  EXPECT_TRUE(m_script->loaded());
}

// A script whose file is removed ends within a second, and runs again once
// it is uploaded anew.
TEST_F(LuaScriptTest, ARemovedScriptEndsAndRunsAgainWhenUploaded) {
  Script("function OnTimer(ms) end\n");
  Load();
  LogCapture log;
  std::remove((cfg() + LUA_SCRIPT_NAME).c_str());
  Steps(200);
  EXPECT_FALSE(m_script->loaded());
  EXPECT_EQ(m_script->state(), nullptr);
  EXPECT_EQ(log.count("was removed, the script ends"), 1);
  Script("function OnTimer(ms) end\n");
  Steps(100);
  EXPECT_TRUE(m_script->loaded());
  EXPECT_NE(m_script->state(), nullptr);
}

TEST_F(LuaScriptTest, ReloadInterruptsARunningCallOnTheScriptThread) {
  const std::string runs = Runs();
  const std::string inside = Inside();
  EndlessOnNetvar("while true do end");
  m_script->start();
  auto wait_for = [&](const std::string& path, const std::string& text) {
    return WaitText(path, text);
  };
  ASSERT_TRUE(wait_for(runs, "run\n"));
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(wait_for(inside, "in"));  // inside the endless call
  m_script->start();
  EXPECT_TRUE(wait_for(runs, "run\nrun\n"));
}

TEST_F(LuaScriptTest, ScriptFunctionResults) {
  Script(
      "function OnTimer(ms)\n"
      "  if r then return end\n"
      "  r = { qzl_bit_set(0, 3, 1), qzl_bit_get(8, 3), qzl_bit_get(8, 40),\n"
      "        qzl_bit_and(12, 10), qzl_bit_or(12, 10), qzl_bit_xor(12, 10),\n"
      "        qzl_bit_and(1), qzl_bit_and(-5, 3), qzl_bit_set(1, 40, 1),\n"
      "        qzl_get_clock(32, 0), qzl_get_clock(0, 8), qzl_get_clock(2, 3),\n"
      "        qzl_get_var('Lamp'), qzl_get_var('Nothing') }\n"
      "  wdir = qzl_get_wdir()\n"
      "  qzl_print('A', 1, nil, 'B')\n"
      "  qzl_watch('w', 5)\n"
      "end\n");
  Load();
  LogCapture log;
  Steps(10);
  const double expected[] = {8, 1, 0, 8, 14, 6, 0, 0, 1, 0, 0, 1, 1, 0};
  for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
    EXPECT_EQ(Global(("r[" + std::to_string(i + 1) + "]").c_str()), expected[i]) << i + 1;
  }
  lua_State* L = m_script->state();
  luaL_dostring(L, "return wdir");
  EXPECT_EQ(std::string(lua_tostring(L, -1)), cfg());
  lua_settop(L, 0);
  EXPECT_TRUE(log.contains("CLua_Script::l_qzl_print: A1B\n"));
  EXPECT_EQ(Prints(), (std::vector<std::string>{"A1B", "WATCH\tw\t5"}));
}

TEST_F(LuaScriptTest, WriteVarSendsChangesOrWhenForced) {
  Script(
      "step = 0\n"
      "function OnTimer(ms)\n"
      "  if ms ~= 100 then return end\n"
      "  step = step + 1\n"
      "  if step == 1 then qzl_write_var('Lamp', 1, 0)\n"
      "  elseif step == 2 then qzl_write_var('Lamp', 1, 1)\n"
      "  elseif step == 3 then qzl_write_var('Lamp', 0)\n"
      "  elseif step == 4 then qzl_write_var('Dup', 1, 0)\n"
      "  elseif step == 5 then qzl_write_var('Lamp', 0, 0); after = qzl_get_var('Lamp')\n"
      "  elseif step == 6 then qzl_write_var('Text', 'hello', 1)\n"
      "  elseif step == 7 then qzl_write_var_ex(1, 2, 3, 1, 1)\n"
      "  elseif step == 8 then qzl_write_var('NoAddr', 1, 1); qzl_write_var('Gone', 1, 1)\n"
      "  end\n"
      "end\n");
  MakeScript(true);
  Load();
  LogCapture log;
  std::vector<size_t> counts;
  for (int k = 0; k < 8; ++k) {
    Steps(10);
    counts.push_back(Sent().size());
  }
  EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 3, 4, 5, 6, 6}));
  const auto sent = Sent();
  for (const auto& s : sent) {
    EXPECT_EQ(s.channel, 19);
    EXPECT_EQ(s.tel.cmd, CMD_WRITE);
    EXPECT_EQ(s.tel.src[2], 200);
  }
  EXPECT_EQ(sent[1].tel.dest[2], 1);
  EXPECT_EQ(sent[2].tel.dest[2], 2) << "both data points of the name, in table order";
  EXPECT_EQ(Global("after"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[4].tel.data), 5), "hello");
  EXPECT_EQ(sent[4].tel.len, GetEisLength(EIS_TEXT));
  const _eib_telegram& ex = sent[5].tel;
  EXPECT_EQ(ex.dest[0], 1);
  EXPECT_EQ(ex.dest[1], 2);
  EXPECT_EQ(ex.dest[2], 3);
  EXPECT_EQ(ex.len, 1);
  EXPECT_EQ(ex.data[0], 1);
  EXPECT_TRUE(log.contains("qzl_write_var: error too less parameters\n"));
  EXPECT_TRUE(log.contains("qzl_write_var: error no valid write address: NoAddr\n"));
  EXPECT_TRUE(log.contains("qzl_write_var: error knx variable not found: Gone\n"));
  _eib_unit text;
  ASSERT_TRUE(m_config.EibUnits().Find("Text", text));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Value), 5), "hello");
}

// A write at an address the bus carries reaches the table only once the
// bus carried it: the script's own writes still waiting count for what is
// unchanged, so "off, then on again" within one call sends both, and a
// repeat of the last write sends nothing.
TEST_F(LuaScriptTest, WritesStillWaitingForTheBusCountAsTheScriptsLast) {
  Script(
      "step = 0\n"
      "function OnTimer(ms)\n"
      "  if ms ~= 100 then return end\n"
      "  step = step + 1\n"
      "  if step == 1 then qzl_write_var('Lamp', 0, 0); qzl_write_var('Lamp', 1, 0)\n"
      "  elseif step == 2 then qzl_write_var('Lamp', 1, 0)\n"
      "  end\n"
      "end\n");
  MakeScript(false);  // the table not written: the writes wait for the bus
  Load();
  Steps(10);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tel.data[0], 0);
  EXPECT_EQ(sent[1].tel.data[0], 1);
  Steps(10);
  EXPECT_EQ(Sent().size(), 2u) << "the script's last write and the table agree";
}

// A script that counts with qzl_get_var + 1 reads its own writes still
// waiting for the bus back, as a store at once would give them: on a slow
// bus it counts 1, 2, 3, not 1, 1, 1. Another source's write is the value
// again: the count goes on from it.
TEST_F(LuaScriptTest, TheScriptReadsItsOwnWritesStillWaitingForTheBus) {
  m_config.EibUnits().Replace({Unit("Count", 5, 0, 8, EIS_COUNTER16)});
  Script(
      "function OnTimer(ms)\n"
      "  if ms ~= 100 then return end\n"
      "  qzl_write_var('Count', qzl_get_var('Count') + 1, 0)\n"
      "end\n"
      "function OnNetvar() end\n");
  MakeScript(false);  // the table not written: the writes wait for the bus
  Load();
  Steps(30);
  const auto counted = [&] {
    std::vector<int> values;
    for (const auto& s : Sent()) values.push_back(s.tel.data[0] << 8 | s.tel.data[1]);
    return values;
  };
  ASSERT_EQ(counted(), (std::vector<int>{1, 2, 3}));
  // A panel writes 10, which the table holds.
  m_config.EibUnits().Update([](_eib_unit& u) {
    u.set_value(10);
    return true;
  });
  m_script->OnNetvar(Tel(5, 0, 8, CMD_WRITE, EIS_COUNTER16, 10));
  Steps(10);
  EXPECT_EQ(counted(), (std::vector<int>{1, 2, 3, 11}));
}

// A script may define only one of its two handlers: the other is not
// called, and no error is logged for it; the one it defines still is.
TEST_F(LuaScriptTest, AHandlerTheScriptDoesNotDefineIsNotCalled) {
  for (const char* script : {"calls = 0\nfunction OnNetvar() calls = calls + 1 end\n",
                             "calls = 0\nfunction OnTimer(ms) calls = calls + 1 end\n"}) {
    SCOPED_TRACE(script);
    Script(script);
    MakeScript(false);
    Load();
    LogCapture log;
    Steps(100);
    m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
    m_script->Pass();
    EXPECT_GT(Global("calls"), 0);
    EXPECT_FALSE(log.contains("nil value")) << LogCapture::text();
  }
}

// A value the script gives that is no number (NaN, an infinity, by a
// division by zero or a text that spells one; nil, or a text Lua reads as
// no number) is written nowhere: nothing
// is sent for it, neither a 0 nor the largest value of the type, the data
// point keeps its value, and a line names the call and the value. A text
// point takes a text as it is; a number that is none is no text either.
TEST_F(LuaScriptTest, AValueThatIsNoNumberIsWrittenNowhere) {
  _eib_unit temp = Unit("Temp", 5, 0, 6, EIS_FLOAT2);
  temp.set_value(20);
  m_config.EibUnits().Replace({temp, Unit("Energy", 5, 0, 7, EIS_FLOAT4),
                               Unit("Count", 5, 0, 8, EIS_COUNTER32),
                               Unit("Text", 5, 0, 9, EIS_TEXT)});
  Script(
      "calls = {\n"
      "  function() qzl_write_var('Temp', 0/0, 1) end,\n"
      "  function() qzl_write_var('Temp', 1/0, 1) end,\n"
      "  function() qzl_write_var('Energy', -1/0, 1) end,\n"
      "  function() qzl_write_var('Count', 'inf', 1) end,\n"
      "  function() qzl_write_var('Text', 0/0, 1) end,\n"
      "  function() qzl_write_var_ex(5, 0, 6, 5, 0/0) end,\n"
      "  function() qzl_write_var_ex(5, 0, 7, 9, 1/0) end,\n"
      "  function() qzl_write_var('Text', 'inf', 1) end,\n"
      "  function() qzl_write_var('Temp', nil, 1) end,\n"
      "  function() qzl_write_var('Temp', 'abc', 1) end,\n"
      "  function() qzl_write_var_ex(5, 0, 6, 5, nil) end,\n"
      "  function() qzl_write_var_ex(261, 0, 6, 5, 1) end,\n"
      "  function() qzl_write_var_ex(5, 0, 6.5, 5, 1) end,\n"
      "  function() qzl_write_var_ex(5, 0, 6, 200, 1) end,\n"
      "  function() qzl_write_var('Temp', 21.5, 1) end,\n"
      "}\n"
      "step = 0\n"
      "function OnTimer(ms)\n"
      "  if ms ~= 100 then return end\n"
      "  step = step + 1\n"
      "  if calls[step] then calls[step]() end\n"
      "end\n");
  MakeScript(true);
  Load();
  LogCapture log;
  Steps(10 * 15);
  ASSERT_EQ(Global("step"), 15);
  for (const char* line : {
           "qzl_write_var: error value is no number (nan), nothing written to Temp\n",
           "qzl_write_var: error value is no number (inf), nothing written to Temp\n",
           "qzl_write_var: error value is no number (-inf), nothing written to Energy\n",
           "qzl_write_var: error value is no number (inf), nothing written to Count\n",
           "qzl_write_var: error value is no number (nan), nothing written to Text\n",
           "qzl_write_var_ex: error value is no number (nan), nothing written to 5/0/6\n",
           "qzl_write_var_ex: error value is no number (inf), nothing written to 5/0/7\n",
           "qzl_write_var: error value is no number (nil), nothing written to Temp\n",
           "qzl_write_var: error value is no number ('abc'), nothing written to Temp\n",
           "qzl_write_var_ex: error value is no number (nil), nothing written to 5/0/6\n",
           // A part beyond a byte or a type the codec does not know: not
           // wrapped onto 5/0/6 or another type.
           "qzl_write_var_ex: 261/0/6 with EIS type 5 is no address and type, not written\n",
           "qzl_write_var_ex: 5/0/6.5 with EIS type 5 is no address and type, not written\n",
           "qzl_write_var_ex: 5/0/6 with EIS type 200 is no address and type, not written\n",
       }) {
    EXPECT_EQ(log.count_line(line), 1) << line;
  }
  // Only the text and the number that are values went out.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].tel.dest[2], 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].tel.data), 4), std::string("inf", 4));
  EXPECT_EQ(sent[1].tel.dest[2], 6);
  _eib_telegram written = sent[1].tel;
  EXPECT_EQ(DecodeEisValue(EIS_FLOAT2, written.data), 21.5);
}

// A time beyond the last the script writes goes out as that last time,
// Sunday 23:59:59, as a number beyond any type's range goes out as its
// nearest end: never as bytes that are no time (FF FF FF).
TEST_F(LuaScriptTest, ATimeBeyondTheLastGoesOutAsTheLastTime) {
  m_config.EibUnits().Replace({Unit("TM3", 5, 0, 6, EIS_TIME)});
  Script(
      "done = 0\n"
      "function OnTimer(ms)\n"
      "  if ms == 100 and done == 0 then qzl_write_var('TM3', 1e9, 1); done = 1 end\n"
      "end\n");
  Load();
  Steps(10);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t last[3] = {0xF7, 0x3B, 0x3B};
  EXPECT_EQ(0, memcmp(sent[0].tel.data, last, sizeof(last)));
  EXPECT_TRUE(EisDataIsNumber(EIS_TIME, sent[0].tel.len, sent[0].tel.data));
}

// The script reads a 1-byte percentage as the whole percent nearest to its
// byte, by qzl_get_var and in OnNetvar: the byte 84 (32.94 %) is 33, and
// the 33 it writes goes out as a byte that reads back as 33.
TEST_F(LuaScriptTest, APercentByteReadsAsItsNearestPercent) {
  _eib_unit dimmer = Unit("Dimmer", 5, 0, 6, EIS_PERCENT);
  dimmer.Value[0] = 84;
  m_config.EibUnits().Replace({dimmer});
  Script(
      "got, seen = -1, -1\n"
      "function OnNetvar(name, value) seen = value end\n"
      "function OnTimer(ms)\n"
      "  if ms == 100 and got < 0 then got = qzl_get_var('Dimmer'); qzl_write_var('Dimmer', got, "
      "1) end\n"
      "end\n");
  Load();
  Steps(10);
  EXPECT_EQ(Global("got"), 33);
  _eib_telegram from_bus = Tel(5, 0, 6, CMD_WRITE, EIS_PERCENT, 0);
  from_bus.data[0] = 84;
  m_script->OnNetvar(from_bus);
  m_script->Pass();
  EXPECT_EQ(Global("seen"), 33);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  _eib_telegram written = sent[0].tel;
  EXPECT_EQ(DecodeEisValue(EIS_PERCENT, written.data), 33);
}

// A callback that runs longer than its budget is interrupted through the
// instruction hook, even when the script catches errors with pcall; the
// script is loaded again and goes on. A settings reload meanwhile does not
// wait for the running call.
TEST_F(LuaScriptTest, OverlongCallIsInterruptedAndTheScriptLoadedAgain) {
  const std::string runs = Runs();
  const std::string inside = Inside();
  EndlessOnNetvar("while true do pcall(function() while true do end end) end");
  m_script->start();
  auto wait_for = [&](const std::string& path, const std::string& text) {
    return WaitText(path, text);
  };
  ASSERT_TRUE(wait_for(runs, "run\n"));
  LogCapture log;
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(wait_for(inside, "in"));

  std::atomic<bool> reloaded{false};
  std::thread reload([&] {
    CSettingsReload hold;
    reloaded = true;
  });
  const bool reload_done = test_support::wait_until([&] { return reloaded.load(); });
  if (!reload_done) m_script->start();  // the old way: only a request ends the call
  reload.join();
  EXPECT_TRUE(reload_done) << "the reload waited for the running call";
  EXPECT_EQ(Text(runs), "run\n") << "the call still runs";

  m_clock.advance_ms(CLua_Script::kCallBudgetMs + 1);
  EXPECT_TRUE(wait_for(runs, "run\nrun\n"));
  EXPECT_TRUE(log.contains("CLua_Script::Watchdog: " + cfg() +
                           "quarzel_lua.lua: OnNetvar ran longer than 10000 ms and was "
                           "interrupted\n"));
  EXPECT_TRUE(
      log.contains("CLua_Script::Watchdog: " + cfg() + "quarzel_lua.lua is loaded again\n"));
  EXPECT_TRUE(test_support::wait_until([&] { return m_script->script_ok(); }));
}

// A script whose every call overruns (here its top level) is loaded again
// twice and then stopped; a new start loads it again.
TEST_F(LuaScriptTest, ThirdOverlongCallInARowStopsTheScript) {
  const std::string runs = m_base + "runs.txt";
  Script("local f = io.open('" + runs +
         "', 'a'); f:write('run\\n'); f:close()\n"
         "while true do end\n");
  LogCapture log;
  m_script->start();
  std::string expected;
  for (int run = 1; run <= 3; ++run) {
    expected += "run\n";
    ASSERT_TRUE(test_support::wait_until([&] { return Text(runs) == expected; })) << run;
    m_clock.advance_ms(CLua_Script::kCallBudgetMs + 1);
  }
  const std::string stopped = "CLua_Script::Watchdog: " + cfg() +
                              "quarzel_lua.lua stopped after 3 interrupted calls within 10 "
                              "minutes; it runs again when it is loaded anew\n";
  ASSERT_TRUE(test_support::wait_until([&] { return log.contains(stopped); }));
  EXPECT_EQ(log.count("the top level ran longer than 10000 ms and was interrupted\n"), 3);
  EXPECT_EQ(log.count("quarzel_lua.lua is loaded again\n"), 2);
  EXPECT_FALSE(m_script->script_ok());
  // Stopped for good: seconds pass without a new load.
  m_clock.advance_ms(3000);
  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  EXPECT_TRUE(test_support::wait_until([&] { return m_script->queue_size() == 0; }));
  EXPECT_EQ(Text(runs), expected);

  Script("function OnTimer(ms) end\n");
  m_script->start();
  EXPECT_TRUE(test_support::wait_until([&] { return m_script->script_ok(); }));
}

// The state allocates within the memory setting: beyond it a call fails
// with "not enough memory" and a log line; the script stays loaded and
// works again once it lets go of its memory.
TEST_F(LuaScriptTest, MemoryLimitIsALuaErrorAndTheScriptGoesOn) {
  m_config.m_daemon_config.ScriptMaxMemoryMB = 4;
  Script(
      "kept = {}\n"
      "function OnTimer(ms)\n"
      "  if ms == 100 then kept[#kept + 1] = string.rep('x', 1024 * 1024) .. #kept end\n"
      "end\n"
      "function OnNetvar() kept = {}; collectgarbage() end\n");
  Load();
  LogCapture log;
  Steps(100);
  EXPECT_TRUE(
      log.contains("CLua_Script: " + cfg() + "quarzel_lua.lua: memory limit of 4 MB reached\n"));
  EXPECT_TRUE(log.contains("CLua_Script::Error:(ErrNum: 4) not enough memory\n"));
  EXPECT_LE(m_script->memory_used(), 4u << 20);
  const double kept = Global("#kept");
  EXPECT_GE(kept, 1);
  EXPECT_LT(kept, 4);

  m_script->OnNetvar(Tel(1, 1, 1, CMD_WRITE, EIS_SWITCH, 1));
  m_script->Pass();
  EXPECT_EQ(Global("#kept"), 0);
  Steps(10);
  EXPECT_EQ(Global("#kept"), 1) << "calls work again";
  EXPECT_TRUE(m_script->script_ok());
}

// The shared object of the Lua library the daemon runs on: loaded into the
// script it would give the script a debug library of its own.
std::string LuaLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&lua_newstate), &info) == 0 || info.dli_fname == nullptr)
    return "";
  return info.dli_fname;
}

// None of the ways a script has to switch the watchdog off, to run code
// while the interruption has the hooks off, to crash the daemon or to keep
// it from closing its state works: the endless loop that follows, at the
// top level or in OnTimer, is interrupted after its budget, and the part
// ends at once. Each row is one way.
TEST_F(LuaScriptTest, TheScriptCannotTakeTheInterruptionAway) {
  const std::string library = LuaLibraryPath();
  ASSERT_FALSE(library.empty());
  test_support::CommandRecorder commands;
  SetSystemCommand(&commands);
  // The loops end once the test has its answer, also where the
  // interruption was switched off.
  const std::string release = cfg() + "release.txt";
  const std::string hold = "function Hold() while true do local r = io.open('" + release +
                           "'); if r then r:close(); break end end end\n";
  const std::string deep = "string.rep('a', 1000000), string.rep('a?', 1000000)";
  struct Row {
    const char* way;
    std::string body;
    bool in_on_timer;  // the loop runs in OnTimer, not at the top level
  };
  const Row rows[] = {
      {"package.loadlib",
       "pcall(function() package.loadlib('" + library + "', 'luaopen_debug')().sethook() end)\n",
       false},
      {"require along package.cpath",
       "pcall(function() package.loaded.debug = nil; package.cpath = '" + library +
           "'; require('debug').sethook() end)\n",
       false},
      {"the C loader",
       "pcall(function() package.cpath = '" + library +
           "'; package.loaders[3]('debug')().sethook() end)\n",
       false},
      {"sethook", "pcall(debug.sethook)\n", false},
      {"sethook in a coroutine",
       "local co = coroutine.create(function() pcall(debug.sethook); Hold() end)\n"
       "coroutine.resume(co)\n",
       false},
      // the interruption calls the message handler with the hooks off
      {"xpcall", "xpcall(function() while true do end end, function() Hold() end)\n", false},
      // the script's entry in the registry, which the hook looks up
      {"the registry", "pcall(function() debug.getregistry().qzl_script = nil end)\n", false},
      // finalisers run with the hooks off
      {"__gc",
       "pcall(function() getmetatable(io.stdout).__gc = function() Hold() end end)\n"
       "pcall(function() debug.setmetatable(io.stdout, {__gc = function() Hold() end}) end)\n"
       "pcall(function() local p = newproxy(true); getmetatable(p).__gc = function() Hold() "
       "end; error(p) end)\n"
       "collectgarbage()\n",
       false},
      {"the file handles' metatable",
       "pcall(function() io.stdout.__index.__gc = function() Hold() end end)\n"
       "for i = 1, 8 do io.open('" +
           release +
           "x', 'w') end\n"
           "collectgarbage()\n",
       false},
      // the matcher recursed once per item on the thread's stack
      {"patterns",
       "pcall(string.find, " + deep + ")\npcall(string.match, " + deep +
           ")\n"
           "pcall(string.gsub, " +
           deep +
           ", '')\n"
           "pcall(function() for _ in string.gmatch(" +
           deep + ") do end end)\n",
       false},
      {"os.execute", "os.execute('trap \"\" INT QUIT TERM')\n", false},
      {"a loop in OnTimer", "", true},
  };
  for (const Row& row : rows) {
    MakeScript();
    std::filesystem::remove(Inside());
    std::filesystem::remove(release);
    const std::string loop =
        row.in_on_timer ? "function OnTimer(ms) pcall(Hold) end\n" : "Hold()\n";
    Script(hold + "local g = io.open('" + Inside() + "', 'w'); g:write('in'); g:close()\n" +
           row.body + loop);
    LogCapture log;
    m_script->start();
    ASSERT_TRUE(WaitText(Inside(), "in")) << row.way << log.text();
    // A generous deadline: a sanitizer build on a busy machine runs some
    // rows' work for many seconds before the loop.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
          m_clock.advance_ms(CLua_Script::kCallBudgetMs + 1);
          return log.contains(std::string(row.in_on_timer ? "OnTimer" : "the top level") +
                              " ran longer than 10000 ms and was interrupted");
        },
        6 * test_support::kWaitMs))
        << row.way << log.text();
    Put("release.txt", "");
    const auto begin = std::chrono::steady_clock::now();
    m_script.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << row.way;
  }
  // Through the system-command layer, not the library's system().
  ASSERT_FALSE(commands.Runs().empty());
  EXPECT_EQ(commands.Runs()[0],
            (std::vector<std::string>{"/bin/sh", "-c", "trap \"\" INT QUIT TERM"}));
  SetSystemCommand(nullptr);
}

// The script's environment is the allow-list: no hook, registry, upvalue
// or metatable of a library object is reachable, and the pattern
// functions refuse a pattern deep enough to overflow the thread's stack
// with an error the script can catch; ordinary patterns work as before.
TEST_F(LuaScriptTest, TheEnvironmentOffersOnlyWhatIsSafe) {
  Script(
      "deep_ok, deep_error = pcall(string.find, string.rep('a', 1000000), "
      "string.rep('a?', 1000000))\n"
      "method_ok = pcall(function() return ('a'):rep(1000):match(('a?'):rep(1000)) end)\n"
      "found = string.find('hello world', 'o w')\n"
      "plain = string.find(string.rep('a', 10), string.rep('a?', 300), 1, true)\n"
      "items = select(2, string.gsub(string.rep('ab', 50), '(a)(b)', '%2%1'))\n"
      "upper = ('abc'):upper()\n"
      "n = 0; for w in string.gmatch('one two three', '%a+') do n = n + 1 end\n"
      "local closed = {debug.sethook, debug.getregistry, debug.getupvalue,\n"
      "    debug.setmetatable, debug.getmetatable, newproxy, string.dump, string.gfind,\n"
      "    os.setlocale, package.loadlib, io.stdout.__index, io.stdout.__gc}\n"
      "reachable = 0\n"
      "for i = 1, 12 do if closed[i] ~= nil then reachable = reachable + 1 end end\n"
      "local bc = string.char(27) .. 'LuaQ'\n"
      "local f = io.open('" +
      cfg() +
      "bc.lua', 'wb'); f:write(bc); f:close()\n"
      "f = io.open('" +
      cfg() +
      "text.lua', 'w'); f:write('#!/usr/bin/lua\\nreturn 7, 8\\n'); f:close()\n"
      "package.path = '" +
      cfg() +
      "?.lua'\n"
      "local given = false\n"
      "local r1, e1 = loadstring(bc)\n"
      "local r2 = load(function() if not given then given = true; return bc end end)\n"
      "local r3, e3 = loadfile('" +
      cfg() +
      "bc.lua')\n"
      "local r4 = pcall(dofile, '" +
      cfg() +
      "bc.lua')\n"
      "local r5 = pcall(require, 'bc')\n"
      "byte_code_refused = r1 == nil and r2 == nil and r3 == nil and r4 == false and r5 == false\n"
      "byte_code_error = e1 .. '|' .. e3\n"
      "local a, b = dofile('" +
      cfg() +
      "text.lua')\n"
      "local pieces = {'return ', '3'}\n"
      "text_loaded = loadstring('return 1 + 1')() + load(function() return table.remove(pieces, 1) "
      "end)() + loadfile('" +
      cfg() +
      "text.lua')() + a + b + require('text')\n"
      "string_mt = getmetatable('')\n"
      "file_mt = getmetatable(io.stdout)\n"
      "io.stdout:flush()\n");
  Load();
  lua_State* L = m_script->state();
  EXPECT_EQ(Global("deep_ok and 1 or 0"), 0);
  luaL_dostring(L, "return deep_error");
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("pattern too complex"), std::string::npos);
  lua_settop(L, 0);
  EXPECT_EQ(Global("method_ok and 1 or 0"), 0);
  EXPECT_EQ(Global("found"), 5);
  EXPECT_EQ(Global("plain or -1"), -1) << "a plain find matches no pattern";
  EXPECT_EQ(Global("items"), 50);
  EXPECT_EQ(Global("upper == 'ABC' and 1 or 0"), 1);
  EXPECT_EQ(Global("n"), 3);
  EXPECT_EQ(Global("reachable"), 0);
  EXPECT_EQ(Global("string_mt == false and 1 or 0"), 1);
  // Byte code is refused by every loader; text loads as before.
  EXPECT_EQ(Global("byte_code_refused and 1 or 0"), 1);
  luaL_dostring(L, "return byte_code_error");
  EXPECT_EQ(std::string(lua_tostring(L, -1)),
            "byte code is not loaded|" + cfg() + "bc.lua: byte code is not loaded");
  lua_settop(L, 0);
  EXPECT_EQ(Global("text_loaded"), 2 + 3 + 7 + 7 + 8 + 7);
  EXPECT_EQ(Global("file_mt == false and 1 or 0"), 1);
}

// require finds Lua modules along package.path as before; a C library is
// no module it finds, whatever package.cpath says.
TEST_F(LuaScriptTest, RequireLoadsLuaModulesButNoCLibraries) {
  Put("helper.lua", "return {answer = 42}\n");
  Script("package.path = '" + cfg() +
         "?.lua'\n"
         "answer = require('helper').answer\n"
         "package.cpath = '" +
         LuaLibraryPath() +
         "'\n"
         "package.loaded.string = nil\n"
         "c_loaded, c_error = pcall(require, 'string')\n"
         "loadlib = package.loadlib\n");
  Load();
  EXPECT_EQ(Global("answer"), 42);
  EXPECT_EQ(Global("c_loaded and 1 or 0"), 0);
  lua_State* L = m_script->state();
  luaL_dostring(L, "return c_error");
  const std::string error = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
  lua_settop(L, 0);
  EXPECT_NE(error.find("module 'string' not found"), std::string::npos) << error;
  EXPECT_EQ(Global("loadlib == nil and 1 or 0"), 1);
}

// One callback that overruns beside others that return: the calls that
// returned in between do not save it, the third interruption within the
// window stops the script.
TEST_F(LuaScriptTest, ACallThatKeepsOverrunningStopsAtTheThirdInterruption) {
  Script(
      "function OnTimer(ms)\n"
      "  if ms == 100 then calls = (calls or 0) + 1 end\n"
      "  if ms == 1000 then\n"
      "    local f = io.open('" +
      Runs() +
      "', 'a'); f:write('in\\n'); f:close()\n"
      "    while true do end\n"
      "  end\n"
      "end\n");
  LogCapture log;
  m_script->start();
  std::string expected;
  for (int run = 1; run <= 3; ++run) {
    expected += "in\n";
    // Steps up to the next second: OnTimer(100) returns, OnTimer(1000) loops.
    ASSERT_TRUE(test_support::wait_until([&] {
      if (Text(Runs()) == expected) return true;
      m_clock.advance_ms(100);
      return false;
    })) << run;
    m_clock.advance_ms(CLua_Script::kCallBudgetMs + 1);
    ASSERT_TRUE(log.wait_for("OnTimer ran longer than 10000 ms and was interrupted", run)) << run;
  }
  EXPECT_TRUE(log.wait_for("quarzel_lua.lua stopped after 3 interrupted calls within 10 minutes"))
      << log.text();
  EXPECT_EQ(log.count("is loaded again"), 2);
}

// A system-command layer whose command does not end until released: the
// script's call stays inside a C function, out of the hook's reach. At its
// end it releases every call and waits until each has left it: a left
// thread is only known to have ended through a weak pointer, whose look
// orders nothing, and the next command may be built where this one was.
class HangingCommand : public CSystemCommand {
 public:
  ~HangingCommand() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_inside == 0; });
  }
  int Run(const std::vector<std::string>& argv, bool) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_runs.push_back(argv);
    ++m_inside;
    m_cv.wait(lock, [this] { return m_released; });
    --m_inside;
    m_cv.notify_all();
    return 3;
  }
  std::vector<std::vector<std::string>> Runs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false;
  int m_inside = 0;
  std::vector<std::vector<std::string>> m_runs;
};

// A call stuck inside a C function (here a command that does not end) is
// out of the hook's reach: the part leaves its thread after the budget, a
// fresh thread runs the next upload, and the left thread ends by itself,
// touching nothing else, once the call comes back. os.execute runs the
// command through the system-command layer's shell.
TEST_F(LuaScriptTest, AThreadStuckInACFunctionIsLeftAndAFreshOneRunsTheNextUpload) {
  HangingCommand command;
  SetSystemCommand(&command);
  Script("x = os.execute('sleep 40')\n");
  auto part = MakePart();
  part->start();
  ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == 1; }));
  EXPECT_EQ(command.Runs()[0], (std::vector<std::string>{"/bin/sh", "-c", "sleep 40"}));
  const std::weak_ptr<CLua_Script> stuck = part->current();
  m_clock.advance_ms(CLua_Script::kCallBudgetMs + 1);
  EXPECT_FALSE(part->Supervise()) << "the hook's own interruption gets its chance first";
  LogCapture log;
  m_clock.advance_ms(CLua_Script::kStuckAfterMs - CLua_Script::kCallBudgetMs);
  ASSERT_TRUE(part->Supervise());
  EXPECT_TRUE(log.contains("CLua_Script::Watchdog: " + cfg() +
                           "quarzel_lua.lua did not come back within 12000 ms; its thread is "
                           "left and the script runs again when it is loaded anew\n"));
  EXPECT_NE(part->current(), stuck.lock());
  EXPECT_TRUE(part->current()->thread_started());
  EXPECT_FALSE(part->Supervise());

  Script("local f = io.open('" + Runs() + "', 'a'); f:write('good\\n'); f:close()\n");
  part->start();
  EXPECT_TRUE(WaitText(Runs(), "good\n"));

  command.Release();
  EXPECT_TRUE(test_support::wait_until([&] { return stuck.expired(); }))
      << "the left thread ended and let go of its script";
  EXPECT_EQ(Text(Runs()), "good\n") << "the left thread ran nothing more";
  const auto begin = std::chrono::steady_clock::now();
  part.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  SetSystemCommand(nullptr);
}

// Whether the kernel runs the thread tid at the lowest priority.
bool InTheBackground(pid_t tid) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return tid != 0 && errno == 0 && nice == 19 && sched_getscheduler(tid) == SCHED_IDLE;
}

// The one core the thread tid may run on, -1 when it may run on several.
int OnlyCore(pid_t tid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(tid, sizeof(set), &set) != 0 || CPU_COUNT(&set) != 1) return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return cpu;
  }
  return -1;
}

// Stuck calls do not add up, however often the panel uploads a script that
// gets stuck: one thread is left, in the background; a further stuck call
// while it is there stops the script (a line, the lamp off) and later
// uploads run nothing, until the left thread ends. Then the script runs
// again on a thread of normal priority.
TEST_F(LuaScriptTest, AtMostOneThreadIsLeftAndAFurtherStuckCallStopsTheScript) {
  HangingCommand command;
  SetSystemCommand(&command);
  Script("os.execute('stuck')\n");
  auto part = MakePart();
  LogCapture log;
  std::vector<std::weak_ptr<CLua_Script>> scripts;
  for (size_t upload = 1; upload <= 4; ++upload) {
    part->start();
    // The first two uploads get stuck; the later ones are not run.
    const size_t runs = std::min<size_t>(upload, 2);
    ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == runs; })) << upload;
    scripts.push_back(part->current());
    m_clock.advance_ms(CLua_Script::kStuckAfterMs + 1);
    part->Supervise();
    EXPECT_EQ(part->running(), upload == 1) << upload;
  }
  EXPECT_EQ(command.Runs().size(), 2u) << "uploads while the script is stopped run nothing";
  size_t left = 0;
  for (const auto& script : scripts) {
    const std::shared_ptr<CLua_Script> alive = script.lock();
    if (alive && alive->abandoned()) ++left;
  }
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(log.count("its thread is left"), 1);
  EXPECT_EQ(log.count("CLua_Script::Watchdog: " + cfg() +
                      "quarzel_lua.lua did not come back within 12000 ms while the thread of an "
                      "earlier call is still left; the script is stopped until that thread ends "
                      "or the daemon restarts\n"),
            1);
  pid_t held_tid = 0;
  {
    const std::shared_ptr<CLua_Script> first = scripts[0].lock();
    const std::shared_ptr<CLua_Script> held = scripts[1].lock();
    ASSERT_TRUE(first && held);
    EXPECT_TRUE(InTheBackground(first->thread_id()));
    EXPECT_TRUE(InTheBackground(held->thread_id()));
    EXPECT_NE(OnlyCore(first->thread_id()), -1);
    EXPECT_EQ(OnlyCore(first->thread_id()), OnlyCore(held->thread_id()));
    held_tid = held->thread_id();
  }

  // The calls return: the left thread ends, and the next look runs the
  // script uploaded last.
  Script("local f = io.open('" + Runs() + "', 'a'); f:write('good\\n'); f:close()\n");
  command.Release();
  EXPECT_TRUE(test_support::wait_until([&] { return scripts[0].expired(); }));
  EXPECT_FALSE(part->running()) << "until the next look";
  part->Supervise();
  EXPECT_TRUE(log.contains("CLua_Script::Watchdog: the thread left earlier has ended; " + cfg() +
                           "quarzel_lua.lua runs again\n"));
  EXPECT_TRUE(part->running());
  EXPECT_TRUE(WaitText(Runs(), "good\n"));
  const pid_t fresh_tid = part->current()->thread_id();
  EXPECT_NE(fresh_tid, held_tid);
  EXPECT_FALSE(InTheBackground(fresh_tid));
  EXPECT_TRUE(test_support::wait_until([&] { return scripts[1].expired(); }));
  part.reset();
  SetSystemCommand(nullptr);
}

// At the daemon's end no thread stays in the background: the last thread
// of a process carries out the process's end, and one at the lowest
// priority would hold that end (and the daemon's port) for as long as the
// machine stays busy. Both the left thread and the one held behind it run
// again at the daemon's own priority, on its cores.
TEST_F(LuaScriptTest, AtTheEndEveryThreadInTheBackgroundGetsTheDaemonsPriorityBack) {
  if (geteuid() != 0) GTEST_SKIP() << "taking a thread's priority up again needs root";
  LogCapture log;
  HangingCommand command;
  SetSystemCommand(&command);
  Script("os.execute('stuck')\n");
  auto part = MakePart();
  std::vector<std::weak_ptr<CLua_Script>> scripts;
  std::vector<pid_t> tids;
  for (size_t upload = 1; upload <= 2; ++upload) {
    part->start();
    ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == upload; }));
    scripts.push_back(part->current());
    tids.push_back(part->current()->thread_id());
    m_clock.advance_ms(CLua_Script::kStuckAfterMs + 1);
    part->Supervise();
    ASSERT_TRUE(InTheBackground(tids.back())) << upload;
  }
  part.reset();
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
  const int own_nice = getpriority(PRIO_PROCESS, 0);
  for (const pid_t tid : tids) {
    SCOPED_TRACE(tid);
    EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), own_nice);
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(tid, sizeof(set), &set), 0);
    EXPECT_TRUE(CPU_EQUAL(&set, &own));
  }
  EXPECT_FALSE(log.contains("CLua_Script::Foreground"));
  command.Release();
  for (const auto& script : scripts)
    EXPECT_TRUE(test_support::wait_until([&] { return script.expired(); }));
  SetSystemCommand(nullptr);
}

// A start that waited on the stuck thread runs on the fresh one at once
// when it is for a new upload; for the file that got stuck, which would
// only get stuck again, the fresh thread waits for the next upload.
TEST_F(LuaScriptTest, AWaitingStartRunsOnTheFreshThreadOnlyForAChangedFile) {
  const std::string good =
      "local f = io.open('" + Runs() + "', 'a'); f:write('good\\n'); f:close()\n";
  for (const bool changed : {false, true}) {
    HangingCommand command;
    SetSystemCommand(&command);
    std::filesystem::remove(Runs());
    Script("os.execute('stuck')\n");
    auto part = MakePart();
    part->start();
    ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == 1; }));
    if (changed) Script(good);
    part->start();  // waits for the stuck thread
    const std::weak_ptr<CLua_Script> stuck = part->current();
    m_clock.advance_ms(CLua_Script::kStuckAfterMs + 1);
    ASSERT_TRUE(part->Supervise());
    if (!changed) {
      // The fresh thread makes its steps: it did not load the stuck file.
      const int32_t before = m_ticks.load();
      EXPECT_TRUE(test_support::wait_until([&] {
        m_clock.advance_ms(CLua_Script::kStepMs);
        return m_ticks.load() > before;
      }));
      Script(good);
      part->start();
    }
    EXPECT_TRUE(WaitText(Runs(), "good\n")) << changed;
    EXPECT_EQ(command.Runs().size(), 1u) << changed;
    command.Release();
    EXPECT_TRUE(test_support::wait_until([&] { return stuck.expired(); })) << changed;
    part.reset();
    SetSystemCommand(nullptr);
  }
}

// What the script prints or writes to the daemon's output goes to the log
// through its writer, bounded as every place that logs: a flood writes its
// burst, then one line with the count once its period is over. A file the
// script opens is written as before, also as the default output.
TEST_F(LuaScriptTest, PrintAndIoWriteAreBoundedAsTheLog) {
  const std::string file = m_base + "out.txt";
  Script(
      "for i = 1, 10000 do\n"
      "  print('p', i, nil)\n"
      "  io.write('w', i, '\\n')\n"
      "  io.stdout:write('s', i, '\\n')\n"
      "end\n"
      "local f = io.open('" +
      file +
      "', 'w')\n"
      "f:write('a', 1, '\\n'); io.output(f); io.write('b\\n'); f:close()\n");
  LogCapture log;
  Load();
  const LogBound bound = GetLogBound();
  const auto starting = [&](const std::string& start) {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(start, 0) == 0 && line.find(" ... and ") == std::string::npos;
    });
  };
  EXPECT_EQ(log.count_line("p\t1\tnil\n"), 1) << log.text();
  EXPECT_EQ(log.count_line("w1\n"), 1);
  EXPECT_EQ(log.count_line("s1\n"), 1);
  EXPECT_EQ(starting("p\t"), bound.burst_lines);
  // io.write writes through the handle's own method.
  EXPECT_EQ(starting("w") + starting("s"), bound.burst_lines);
  m_clock.advance_ms(bound.period_ms + 1);
  FlushLogRepeats();
  // The first line left out, and the count of all left out.
  EXPECT_EQ(log.count_line("p\t" + std::to_string(bound.burst_lines + 1) + "\tnil ... and " +
                           std::to_string(10000 - bound.burst_lines) + " more\n"),
            1)
      << log.text();
  EXPECT_EQ(log.count_line("w" + std::to_string(bound.burst_lines / 2 + 1) + " ... and " +
                           std::to_string(2 * 10000 - bound.burst_lines) + " more\n"),
            1)
      << log.text();
  EXPECT_EQ(Text(file), "a1\nb\n");
}

// A line the script writes in pieces (io.write without a line end) is cut
// at the bound of a log line as print cuts a longer line: ended with its
// line break there, the rest of it left out, the next line whole. The
// pieces of one line may come from io.write and print both.
TEST_F(LuaScriptTest, ALineWrittenInPiecesIsCutAtTheBoundOfALogLine) {
  Script(
      "io.write(string.rep('a', 5000)); io.write('a\\n')\n"
      "for i = 1, 20 do io.write(string.rep('b', 1000)) end\n"
      "io.write('\\n')\n"
      "io.write('c'); print(string.rep('p', 5000))\n"
      "io.write('short'); io.stdout:write(' line\\n')\n"
      "print('after')\n");
  LogCapture log;
  Load();
  const size_t room = kMaxLogText - 1;  // the line break kept aside
  const std::string expected = std::string(room, 'a') + "\n" + std::string(room, 'b') + "\n" + "c" +
                               std::string(room - 1, 'p') + "\n" + "short line\n" + "after\n";
  const std::string text = log.text();
  const size_t at = text.find("aaaa");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(text.substr(at, expected.size()), expected);
}

// Pieces written with io.write are gathered into lines: the bound of the
// log counts the lines, so a burst of lines written in three pieces each
// comes whole; and a line of 300,000 pieces is cut at the bound of a log
// line, the print that ends it left out with the rest of it.
TEST_F(LuaScriptTest, PiecesWrittenAreGatheredIntoLinesTheBoundCounts) {
  const LogBound bound = GetLogBound();
  // The lines of the burst but one, then the long line.
  const int lines = bound.burst_lines - 1;
  Script("for i = 1, " + std::to_string(lines) +
         " do io.write('line ', i); io.write(' of'); io.write(' pieces\\n') end\n"
         "for i = 1, 300000 do io.write('0123456789') end\n"
         "print('end')\n"
         "print('after')\n");
  LogCapture log;
  Load();
  std::string expected;
  for (int i = 1; i <= lines; ++i) expected += "line " + std::to_string(i) + " of pieces\n";
  const std::string text = log.text();
  const size_t at = text.find("line 1 of");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(text.substr(at, expected.size()), expected);
  std::string digits;
  while (digits.size() < kMaxLogText - 1) digits += "0123456789";
  digits.resize(kMaxLogText - 1);
  EXPECT_NE(text.find("\n" + digits + "\nafter\n"), std::string::npos)
      << text.substr(0, 2000) << " ... " << text.size();
}

// A print of many lines counts each of them: every 100 ms a print of 800
// lines for 30 s writes the burst of the place, and one count of the lines
// left out once its period has ended.
TEST_F(LuaScriptTest, APrintOfManyLinesIsBoundedByItsLines) {
  Script("function OnTimer(ms) print(string.rep('ml\\n', 800)) end\n");
  LogCapture log;
  Load();
  const LogBound bound = GetLogBound();
  // The lines written, and those of them that are "ml".
  const auto lines = [&](const char* only = nullptr) {
    int64_t n = 0;
    std::istringstream text(log.text());
    for (std::string line; std::getline(text, line);) n += !only || line == only ? 1 : 0;
    return n;
  };
  Steps(3000);  // 30 s: 300 calls OnTimer(100) and 30 calls OnTimer(1000)
  EXPECT_EQ(lines("ml"), bound.burst_lines);
  EXPECT_LE(lines(), bound.burst_lines + 5) << log.text();
  m_clock.advance_ms(bound.period_ms);
  FlushLogRepeats();
  // The count of every line left out: of each call's print, its 800 lines
  // and the empty line print ends it with.
  const std::string text = log.text();
  const size_t at = text.find("ml ... and ");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
  const long long left_out = std::atoll(text.c_str() + at + strlen("ml ... and "));
  EXPECT_EQ((left_out + bound.burst_lines) % 801, 0) << left_out;
  EXPECT_GE(left_out + bound.burst_lines, 330 * 801) << left_out;
  EXPECT_EQ(lines(), bound.burst_lines + 1);
}

// What the programs a script starts print goes to the log through its
// bound, line by line: os.execute's command, and what io.popen's command
// writes besides its pipe; what it writes into the pipe is the script's.
TEST_F(LuaScriptTest, WhatTheScriptsCommandsPrintReachesTheLogLineByLine) {
  Script(
      "os.execute('echo exec_out; echo exec_err >&2')\n"
      "local p = io.popen('echo popen_out; echo popen_err >&2')\n"
      "piped = p:read('*a')\n"
      "closed = p:close()\n"
      "local w = io.popen('cat; echo written_err >&2', 'w')\n"
      "w:write('written_out\\n')\n"
      "io.close(w)\n");
  LogCapture log;
  Load();
  // Under the command line as the script wrote it.
  for (const char* line : {"echo exec_out; echo exec_err >&2: exec_out\n",
                           "echo exec_out; echo exec_err >&2: exec_err\n",
                           "echo popen_out; echo popen_err >&2: popen_err\n",
                           "cat; echo written_err >&2: written_out\n"})
    EXPECT_TRUE(log.wait_for(line)) << line << log.text();
  EXPECT_TRUE(log.wait_for("cat; echo written_err >&2: written_err\n")) << log.text();
  EXPECT_FALSE(log.contains(": popen_out")) << log.text();
  lua_State* L = m_script->state();
  lua_getglobal(L, "piped");
  EXPECT_STREQ(lua_tostring(L, -1), "popen_out\n");
  lua_getglobal(L, "closed");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
}

// An io.popen refused because the commands hold every place tells the
// script so, with EAGAIN: it may try again, and once a place is free the
// command runs.
TEST_F(LuaScriptTest, APopenRefusedForWantOfAPlaceTellsTheScriptWhy) {
  LogCapture log;
  CSystemCommand::ReapChildren();
  Script("");
  Load();
  int hold[2];
  ASSERT_TRUE(OpenPipe(hold));
  const std::string wait =
      "read x < /proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(hold[0]) + "; : ";
  for (int i = 0; i < CSystemCommand::kMaxChildren; ++i) {
    ASSERT_EQ(
        GetSystemCommand().RunShell(wait + std::to_string(i), CSystemCommand::Shell::Background),
        0);
  }
  lua_State* L = m_script->state();
  const char* chunk =
      "local p, message, code = io.popen('echo again')\n"
      "return p == nil, message, code\n";
  ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_EQ(std::string(lua_tostring(L, 2)), "echo again: not started, " +
                                                 std::to_string(CSystemCommand::kMaxChildren) +
                                                 " programs run already");
  EXPECT_EQ(lua_tointeger(L, 3), EAGAIN);
  lua_settop(L, 0);
  ::close(hold[1]);
  const auto runs_again = [&] {
    CSystemCommand::ReapChildren();
    if (luaL_dostring(L,
                      "local p = io.popen('echo again'); local got = p and p:read('*a'); "
                      "if p then p:close() end; return got") != 0)
      return false;
    const bool ran = lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "again\n";
    lua_settop(L, 0);
    return ran;
  };
  EXPECT_TRUE(test_support::wait_until(runs_again)) << log.text();
  ::close(hold[0]);
}

// A load the daemon did not come through because it was ended from outside
// while the script's code ran (killed while a command of the script hung)
// is made again by the next run of the daemon: only a crash in the
// script's code stops it (the real daemon's tests crash it). Out of its
// code, or ended in order, the marker stops nothing either.
TEST_F(LuaScriptTest, ALoadTheLastRunWasKilledInIsMadeAgain) {
  HangingCommand command;
  SetSystemCommand(&command);
  const std::string once = m_base + "hung_once.txt";
  // Only the first load hangs in its command.
  Script("local f = io.open('" + Runs() + "', 'a'); f:write('run\\n'); f:close()\n" +
         "if not io.open('" + once + "') then\n" + "  io.open('" + once + "', 'w'):close()\n" +
         "  os.execute('stuck')\n" + "end\n");
  auto killed = MakePart();  // the run that is killed inside the load
  killed->start();
  ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == 1; }));
  const std::string marker = Text(killed->current()->MarkerPath(cfg()));
  EXPECT_EQ(marker.substr(marker.size() - 2), "1\n") << marker;
  LogCapture log;
  auto next = MakePart();  // the next start of the daemon
  next->start();
  EXPECT_TRUE(WaitText(Runs(), "run\nrun\n"));
  EXPECT_EQ(command.Runs().size(), 1u);

  Script("local f = io.open('" + Runs() + "', 'a'); f:write('good\\n'); f:close()\n");
  next->start();
  EXPECT_TRUE(WaitText(Runs(), "run\nrun\ngood\n"));
  // Out of its code: the marker does not say that it runs.
  EXPECT_TRUE(test_support::wait_until([&] {
    m_clock.advance_ms(100);
    const std::string marker = Text(next->current()->MarkerPath(cfg()));
    return marker.size() > 2 && marker.compare(marker.size() - 2, 2, "0\n") == 0;
  }));
  command.Release();
  killed.reset();
  next.reset();
  // Ended in order within its first second: loaded again by the next run.
  auto quick = MakePart();
  quick->start();
  EXPECT_TRUE(WaitText(Runs(), "run\nrun\ngood\ngood\n"));
  quick.reset();
  EXPECT_FALSE(std::filesystem::exists(cfg() + ".quarzel_lua.lua.loading"));
  auto after = MakePart();
  after->start();
  EXPECT_TRUE(WaitText(Runs(), "run\nrun\ngood\ngood\ngood\n"));
  EXPECT_EQ(log.count("was running when the daemon ended last time"), 0);
  after.reset();
  SetSystemCommand(nullptr);
}

// An upload runs whatever the old state does while it is closed: here
// closing it waits for a command the script started with io.popen.
TEST_F(LuaScriptTest, AnUploadRunsWhileTheOldStateHangsInItsClose) {
  const std::string fifo = cfg() + "hold.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Script("held = io.popen('cat " + fifo + "')\n");
  auto part = MakePart();
  part->start();
  ASSERT_TRUE(test_support::wait_until([&] { return part->current()->script_ok(); }));
  const std::weak_ptr<CLua_Script> old = part->current();
  Script("local f = io.open('" + Runs() + "', 'a'); f:write('good\\n'); f:close()\n");
  part->start();
  ASSERT_TRUE(test_support::wait_until([&] { return part->current()->inside_since() >= 0; }));
  m_clock.advance_ms(CLua_Script::kStuckAfterMs + 1);
  EXPECT_TRUE(part->Supervise());
  EXPECT_TRUE(WaitText(Runs(), "good\n"));
  // The command ends: the old state closes and its thread ends.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  close(writer);
  EXPECT_TRUE(test_support::wait_until([&] { return old.expired(); }));
  EXPECT_EQ(Text(Runs()), "good\n");
  part.reset();
}

// Stopping the part waits a few seconds at most for a thread stuck inside
// the script; the thread is then left.
TEST_F(LuaScriptTest, StoppingThePartDoesNotWaitForAStuckCall) {
  HangingCommand command;
  SetSystemCommand(&command);
  Script("os.execute('sleep 40')\n");
  auto part = std::make_unique<CLua_Script_Part>(m_config, CLua_Script::Links{});
  part->start();
  ASSERT_TRUE(test_support::wait_until([&] { return command.Runs().size() == 1; }));
  const std::weak_ptr<CLua_Script> stuck = part->current();
  LogCapture log;
  const auto begin = std::chrono::steady_clock::now();
  part.reset();
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, std::chrono::milliseconds(CLua_Script_Part::kStopWaitMs));
  EXPECT_LT(took, std::chrono::milliseconds(CLua_Script_Part::kStopWaitMs + 3000));
  EXPECT_TRUE(log.contains("the script thread did not end within 2000 ms; it is left"));
  command.Release();
  EXPECT_TRUE(test_support::wait_until([&] { return stuck.expired(); }));
  SetSystemCommand(nullptr);
}

}  // namespace
