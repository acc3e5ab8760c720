// The script part as the daemon holds it: the current script (CLua_Script
// with its state and thread) and the watch over that thread.
//
// A call of the script that does not come back long after its budget ran
// out is stuck where the instruction hook cannot reach it (inside a
// function of a C library: a pattern match that takes hours, a command
// that does not end, a read that waits). Supervise then leaves that thread
// to itself (it ends on its own whenever the call returns, touching only
// its own object) and puts a fresh script object with a fresh thread in
// its place, which loads the script at the next start (the next upload),
// or at once when a start for a changed file was already waiting. The thread left keeps its
// core and its Lua state until its call returns, so it goes to the
// background (CLua_Script::Background), and only one is left at a time: a
// further stuck call while it is there stops the script (a log line, the
// script's lamp off; uploads run nothing) until the left thread has ended,
// or the daemon restarts. The stuck thread then takes the left one's place
// and the script runs again. Stopping the part waits a few seconds at
// most, whatever the script does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "lua_script.h"

class CLua_Script_Part : public CNetvarReceiver {
 public:
  CLua_Script_Part(CConfig& config, CLua_Script::Links links);
  // Ends the script thread, waiting at most kStopWaitMs for it.
  ~CLua_Script_Part();
  CLua_Script_Part(const CLua_Script_Part&) = delete;
  CLua_Script_Part& operator=(const CLua_Script_Part&) = delete;

  // As CLua_Script's, on the current script.
  int start();
  int stop();
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  void Msg(int, uint32_t, const void*, int) {}
  bool thread_started() const { return current()->thread_started(); }
  // False while the script is stopped for a stuck call beside the left
  // thread: its lamp is off.
  bool running() const { return !m_held.load(); }

  // The main loop's look, once a second: a thread stuck inside the script
  // for longer than CLua_Script::kStuckAfterMs is left and replaced, or,
  // while an earlier left thread has not ended, holds the script stopped.
  // True when one was left.
  bool Supervise();

  // The current script object (tests).
  std::shared_ptr<CLua_Script> current() const;

  // Real milliseconds a stop waits for the script thread.
  static constexpr int64_t kStopWaitMs = 2000;

 private:
  std::shared_ptr<CLua_Script> Fresh() const;
  // Leaves the thread of script in the background and puts a fresh script
  // in its place, started when start is true.
  void Replace(const std::shared_ptr<CLua_Script>& script, bool start);
  // The script path for the log lines.
  std::string ScriptPath() const;

  CConfig& m_config;
  CLua_Script::Links m_links;
  // Replaced on the main thread, read by the router's threads.
  mutable std::mutex m_lock;
  // The daemon run: every script object of the part shares it (set once
  // the first one has made it).
  uint64_t m_session = 0;
  std::shared_ptr<CLua_Script> m_script;
  // The thread left last: expired once it has ended (main thread only).
  std::weak_ptr<CLua_Script> m_left;
  // Stopped for a further stuck call until the left thread has ended;
  // whether a start is to follow then (main thread only).
  std::atomic<bool> m_held{false};
  bool m_start_when_released = false;
};
