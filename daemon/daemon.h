// The daemon's process frame: the process-wide objects, the command line,
// InitAll and Shutdown, the 10 ms main loop with its countdowns and
// watchdogs, the telegram router (SendNetvar, ReceiveNetvar), the dispatcher
// of panel messages and the configuration watcher.
//
// One CDaemon is "the" daemon of the process while it exists (main creates
// one; tests create their own, one at a time). Parts and services reach it
// through the free functions SendNetvar and ReceiveNetvar.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "config.h"
#include "eib_control.h"
#include "aw_sim.h"
#include "burst_merge.h"
#include "file_services.h"
#include "log_limit.h"
#include "logger.h"
#include "logic_services.h"
#include "lua_script_part.h"
#include "mail_trigger.h"
#include "msg_ids.h"
#include "network_svr.h"
#include "network_udp.h"
#include "page_services.h"
#include "part_frame.h"
#include "parts.h"
#include "scene.h"
#include "scene_recall.h"
#include "status_services.h"
#include "system_command.h"
#include "thread.h"
#include "wake_fd.h"

class CQuarzel_IRTrans;

// Size of the password payload and of the text fields of 107, 121 and 123.
constexpr uint32_t PASSWORD_SIZE = 64;

// The daemon-core service a changed configuration file restarts.
enum class WatchService { None, Logger, AwSim, Logic, Script, Timers, Addresses };

struct DaemonOptions {
  bool debug = false;        // "-d"
  bool demo_server = false;  // "-demosvr"
  int start_delay_ms = 0;    // "-startdelay" MS
  std::string path_config;   // "--config" DIR (with "/"), empty: from quarzel.ini
  // "--system-root" DIR: the folder the host files the daemon writes (the
  // network settings) are placed below, absolute and without a trailing
  // "/"; empty: the host's own root "/".
  std::string system_root;
};

// Scans the arguments (argv[0] is skipped). Unknown arguments are ignored;
// a "--config" directory that does not exist is ignored, one that does not
// fit PathConfig is logged and ignored. A "--system-root" folder named
// relative is taken from the working directory; one that is not there is
// logged and still taken, so the host's files are never written instead.
DaemonOptions ParseCommandLine(int argc, const char* const* argv);
// The usage lines printed at every start.
void PrintUsage();

// True when the 64-byte password payload is accepted for the configured
// server password: an empty configured password or one equal to master
// accepts every payload; otherwise the texts (each up to its terminator
// within 64 bytes) must be equal. Compared in constant time.
bool PasswordAccepted(const char* configured, size_t configured_size, const char* master,
                      size_t master_size, const char* payload, uint32_t size);

class CDaemon {
 public:
  // Incoming queue bounds per connection: entries and payload bytes. A
  // connection whose queue is full is not read until half of it is free.
  static constexpr size_t kMaxIncoming = 2000;
  static constexpr size_t kMaxIncomingBytes = 64u * 1024 * 1024;
  // Entries of a connection that has not logged on (its keep-alives): it
  // is not read further until they are answered.
  static constexpr size_t kMaxIncomingBeforeLogon = 4;
  // Server-trace queue bound (lines); older lines are dropped.
  static constexpr size_t kMaxTraceLines = 1000;
  static constexpr int kMsgsPerTurn = 10;
  static constexpr int kTraceLinesPerTurn = 2;
  static constexpr int64_t kTurnMs = 10;
  // Turns between two hundred-millisecond steps (the step runs on the next).
  static constexpr int kTurnsPer100ms = 10;
  // A burst of MSG_RELOAD goes on to the panels once it has paused this
  // long, or this long after its first message while it goes on.
  static constexpr int64_t kReloadQuietMs = 250;
  static constexpr int64_t kReloadMaxWaitMs = 2000;

  explicit CDaemon(const DaemonOptions& options);
  ~CDaemon();
  CDaemon(const CDaemon&) = delete;
  CDaemon& operator=(const CDaemon&) = delete;

  // Start-up after the command line: start delay, usage text, (signal
  // handlers), server on bind_address and ServerPort, InitAll once the port
  // is bound (at once, or from the main loop when another program held it).
  // 0 when the server could not start.
  int Start(const std::string& bind_address = "0.0.0.0", bool install_signals = false);
  // Runs the main loop until the process ends (or Quit for tests). While
  // nothing is to be done it sleeps the turns up to the next
  // hundred-millisecond step in one go; a panel message, a server-trace line
  // or a signal wakes it and is handled at once.
  int Run();
  void Quit();
  // One turn of the main loop: messages, trace lines, the sleep of 10 ms
  // (during which what arrives is handled as it arrives), the steps.
  void RunTurn();
  // What one turn handles (up to kMsgsPerTurn panel messages and
  // kTraceLinesPerTurn trace lines), without its sleep and its steps.
  void HandleWaiting();
  // Turns Run sleeps in one go now: up to the next hundred-millisecond
  // step, one while the IR receiver's toggle lock counts down.
  int IdleTurns() const;

  void InitAll();
  // InitAll when Start is still waiting for its server port and the port is
  // now bound; false while it waits.
  bool StartOnceBound();
  // InitAll in the same configuration folder: the values the data points
  // hold now are saved first, so the table read again starts from them and
  // not from the last hourly save.
  void RestartAll();
  void Shutdown();

  // --- router ---
  void SendNetvar(_eib_telegram tel, int channel);
  void ReceiveNetvar(_eib_telegram& tel);
  void UpdateEibUnits(_eib_telegram& tel);
  void UpdateControlUnits(const _eib_telegram& tel);
  // The gate every telegram passes, from any source: whether the data
  // points of its address take its value. A read has none to take; a write
  // or a response is taken only when its length fits the EIS type of a
  // data point at its address (EisLengthFits, by where the length was
  // given: from the bus on channel 11, else from a record) and its bytes
  // hold a value of it (EisDataIsNumber), as a KNX device ignores a group
  // telegram that does not fit its object; a data point of another type at
  // the address (one listening there) keeps its value (UpdateEibUnits) but
  // does not stop the value for the others. One that fits none is no
  // value for anyone: no part, block, script, logger or panel is given it. It is logged, a line a
  // period for each source (its origin and channel, GateSourceName), address and reason, with the
  // type and the length. Costs one look-up of the address (CEibUnitTable::TypesAt). A telegram that
  // fits only 1-bit data points is given the bytes they read (EisNormaliseData): bit 0 alone. Tells
  // why one is refused: a length that does not fit, or bytes that hold no number (NaN, an infinity,
  // the invalid-data word), which is no value anywhere, the bus included.
  enum class Fit { Fits, WrongLength, NoNumber };
  Fit FitsDataPoints(_eib_telegram& tel, EisLengthFrom from, int channel);
  // The name of a telegram's source in the gate's lines: the bus (channel
  // 11), a panel (origin FROM_QZL), another daemon (origin FROM_BROADCAST),
  // else the part or service of channel (0: the daemon itself).
  std::string GateSourceName(uint8_t from, int channel) const;
  // The gate's first look, in front of every source (SendNetvar,
  // ReceiveNetvar, MsgNetvar): a telegram to 0/0/0, or of another command
  // than a read, a response or a write, is no group telegram; refused with
  // its line (LogRefusal) naming the source (from and channel, as
  // GateSourceName names them).
  bool IsGroupTelegram(const _eib_telegram& tel, uint8_t from, int channel);
  // A refusal at the gate, one line a period for each source, address and
  // reason (key), the others counted.
  void LogRefusal(const std::string& key, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  // The table takes the value of a telegram that passed the gate
  // (UpdateControlUnits, then UpdateEibUnits).
  void TakeValue(_eib_telegram& tel);
  // Whether a bus link shows the panels the telegram once its bus carried
  // it (CDaemonPart::shows_when_carried), so that routing it sends it to
  // no panel; the part of channel, which is not offered it, is not asked.
  // Only the bus links are asked (shows_carried_telegrams).
  bool LeftToBusLink(const _eib_telegram& tel, int channel);
  // A panel's telegram (message 1, origin FROM_QZL) or another daemon's
  // (origin FROM_BROADCAST) through the gate, and again once a bus link
  // carried it (carried). One that does not fit is nobody's value; a
  // panel's goes to the bus links alone (the bus monitor's raw bytes reach
  // the bus). A write, or a panel's read, that a bus link will show once
  // carried goes to the bus links alone and the rest of its way when
  // carried (EchoToPanels): a telegram the bus loses changes no data point,
  // block, script or panel. Any other is taken and goes to every part, the
  // mail trigger, the UDP link (a panel's) and every panel, the sender too:
  // without a bus link that shows it, the daemon shows it.
  void RouteOutsideTelegram(_eib_telegram tel, bool carried);
  // The UDP send test.
  bool UdpSendAllowed(const _eib_telegram& tel) const;

  // --- dispatcher of panel messages (data stays the caller's) ---
  void Msg(int id, uint32_t size, const char* data, int conn);

  // --- configuration watcher ---
  void CheckConfigChanged();
  // A panel stored a file: the watcher's next look waits seconds more, so
  // that the files of one transfer are read together, yet it comes at the
  // latest kWatchPutOffMaxS seconds after the first store it waited for,
  // however often stores follow.
  void PutOffWatch(int seconds);
  static constexpr int kWatchPutOffMaxS = 12;
  // A reload of file that found a thread still reading the settings: put
  // off, logged once until its reload runs; the watcher's next look that
  // finds the file changed tries again.
  void PutOffReload(const char* file);

  // --- hooks of the link and the log ---
  // A message of a panel, on its reader thread: queued for the main loop;
  // a telegram or a keep-alive that finds the main loop asleep and nothing
  // waiting is handled here at once, as the main loop would.
  void network_svr_received(int id, uint32_t size, char* data, int conn);
  void write_log_hook(const char* text);
  // Acts on a signal noted by SignalHandler (main loop).
  void HandleSignal(int sig);

  // --- seams for tests ---
  // Called instead of exit() when the daemon ends itself.
  void SetExitHook(std::function<void(int)> hook) { m_exit_hook = std::move(hook); }
  // Sees every log line (after the daemon's own hook).
  void SetLogObserver(std::function<void(const char*)> observer);
  // Tick counters of the logic tick thread and the script thread, and
  // whether those threads were started (the watchdogs test only those).
  std::atomic<int32_t>& LogicTicks() { return m_logic_ticks; }
  std::atomic<int32_t>& ScriptTicks() { return m_script_ticks; }
  void SetLogicThreadStarted(bool on) { m_logic_started.store(on); }
  void SetScriptThreadStarted(bool on) { m_script_started.store(on); }
  // Replaces one part object (before Start); the daemon owns it.
  void ReplacePart(PartId id, PartPtr<CDaemonPart> part);
  // Adds a part that the table does not hold, from its row alone (before
  // Start): its object comes from the row's factory; it is started after
  // the fixed start order, offered telegrams after the fixed router and
  // fan-out orders and reported after the fixed status order. Returns its
  // id.
  PartId AddPart(const PartRow& row);
  // Replaces the control list (the page controls linking data points).
  void ReplaceControls(std::vector<_eib_control> controls);

  CConfig& config() { return m_config; }
  CNetwork_Svr& server() { return m_server; }
  CEibNetwork& udp() { return m_udp; }
  CDaemonPart& part(PartId id);
  size_t incoming_count() const;
  size_t trace_count() const;
  int watcher_countdown() const { return m_watch_countdown; }
  int sync_countdown() const { return m_sync_countdown; }
  // The limit of the lines of restarts panels ask for (tests shorten its
  // period).
  CLogLimit& restart_lines() { return m_restart_lines; }
  int read_controls_countdown() const { return m_read_controls_countdown; }
  int init_count() const { return m_init_count.load(); }

 private:
  struct Incoming {
    int id;
    uint32_t size;
    char* data;
    int conn;
  };
  // The messages of one connection that wait for the main loop.
  struct IncomingQueue {
    std::deque<Incoming> messages;
    size_t bytes = 0;
    int overflows = 0;
  };

  void DispatchIncoming();
  // Whether a message of this id is handled by the connection's reader
  // itself when nothing waits before it (see BeginOnArrival).
  static bool HandledOnArrival(int id);
  // A reader may handle a message of its panel at once, in place of the
  // main loop: only while the main loop sleeps, no other reader does so and
  // no message of any panel waits in the queues (so nothing is overtaken).
  // True when the caller is to handle it and then call EndOnArrival.
  bool BeginOnArrival();
  void EndOnArrival();
  // The main loop's wait for work of up to ms: while it lasts the readers
  // may handle messages on arrival; it ends only once none does. True when
  // woken.
  bool WaitForWork(int64_t ms);
  static bool IncomingFull(const IncomingQueue& queue, uint32_t size);
  // Whether a panel's message is a telegram that a bus link holds back now
  // (CDaemonPart::holds): it waits at its connection, which is not read on
  // meanwhile. Other connections, other messages (keep-alives) and
  // telegrams the full link does not act on go on.
  bool HeldByBus(int id, uint32_t size, const char* data) const;
  // How long the links that hold such a telegram hold it at most (0: it is
  // not held).
  int64_t HeldForMs(int id, uint32_t size, const char* data) const;
  // The milliseconds until the first held telegram at a connection is no
  // longer held by time alone (its links' progress windows pass), at most
  // most: that wakes nobody, so the main loop sleeps no longer.
  int64_t HeldLeftMs(int64_t most) const;
  // Whether the first message of the queue can be handled now.
  bool Dispatchable(const IncomingQueue& queue) const;
  // A bus link has room again (its room hook).
  void BusRoomFreed();
  // Whether the queue of conn takes a message of size bytes now.
  bool IncomingRoom(int conn, uint32_t size) const;
  void SendTraceLines();
  // Turns of the main loop that share one sleep (steps 1 and 2 once, the
  // sleep of all of them, then steps 4 to 7 per turn).
  void RunTurns(int turns);
  // The sleep of turns turns; work that arrives meanwhile is handled. Less
  // than turns when the IR countdown began meanwhile. Returns the turns
  // slept.
  int SleepTurns(int turns);
  // Steps 4 to 7 of a turn.
  void AfterSleep();
  void HandleSignals();
  void Wake();
  bool WorkWaiting() const;
  void SetIrTrans();
  void HundredMsStep();
  void OneSecondStep();
  void WatchdogStep();
  void ResponseTimeouts();
  void ApplyRouteSettings();
  // Rebuilds the control list and the mobile-page list from the page files.
  void ReadControls();
  // Replays the known values (UpdateStatus) to the internal receivers
  // and/or the panels (conn 0: all).
  void SendStatus(bool internal, bool panels, int conn);
  void SendStart();
  // Message 65 accepted: the panel's directory (now in PathConfig) holds
  // over a "--config" directory for the rest of the run; then InitAll.
  // Before another configuration folder is selected: the parts that keep
  // state save it into the current folder and pause until ConfigSelected.
  void LeaveConfig();
  void ConfigSelected();
  void ClearIncomingLocked();
  void End(int code);
  // The plain fan-out; without bus_links, the bus links are left out (they
  // carried the telegram already).
  void PlainFanOut(const _eib_telegram& tel, bool bus_links);
  // Offers the telegram to the bus links alone.
  void OfferToBusLinks(const _eib_telegram& tel);
  bool IsBusLink(const CNetvarReceiver& receiver) const;
  // Collects the bus links of the parts (after a part was made, replaced
  // or added).
  void FindBusLinks();
  // The row, the receiver and the running state of a part or service.
  const PartRow& Row(PartId id) const;
  CNetvarReceiver& Receiver(PartId id);
  bool ReceiverRunning(PartId id);
  // Calls f for every id of a fixed order, then for every added part.
  template <class F>
  void ForEachIn(const PartId* order, size_t count, F f) {
    for (size_t i = 0; i < count; ++i) f(order[i]);
    for (size_t i = 0; i < m_added_parts.size(); ++i) f(static_cast<PartId>(RECEIVER_COUNT + i));
  }
  // Calls f for every part object: the table's, then the added ones.
  template <class F>
  void ForEachPart(F f) const {
    for (const auto& part : m_parts)
      if (part) f(*part);
    for (const auto& part : m_added_parts)
      if (part) f(*part);
  }
  PanelSend PanelSender();
  CLua_Script::Links ScriptLinks();
  // Starts the logic services part and the script part.
  void StartLogic();
  void StartScript();
  void RestartService(WatchService service);
  void SendToPanels(const _eib_telegram& tel);
  // A telegram the bus carried that the router left to the bus link to
  // show. A panel's or another daemon's (origin FROM_QZL, FROM_BROADCAST),
  // which only the bus links had, goes the rest of its way
  // (RouteOutsideTelegram). A write of the logic, the script, a scene, a
  // time program, the presence simulation or a controller that a bus link
  // carries went to the bus links alone, its sender's channel in its origin
  // (WaitingWriteOrigin), which the link keeps until its bus carried it: now
  // it is the data point's value and goes to every receiver but its sender,
  // as SendNetvar routes, and to the panels as a telegram of the EIB part.
  // One the bus never carries changes nothing; the link logs it lost. Any
  // other was routed when it was sent (a device's reading) and is not
  // routed again.
  void EchoToPanels(_eib_telegram tel);
  // The origin of a daemon's write waiting for the bus: kFromWaitingWrite
  // and the sender's router channel (every channel is below it).
  static constexpr uint8_t kFromWaitingWrite = 0x80;
  static uint8_t WaitingWriteOrigin(int channel);
  // The sender's channel of such an origin; false for any other origin.
  static bool SenderOfWaitingWrite(uint8_t from, int& channel);
  // The router's offer to every receiver but the sender's (channel), in
  // the router order; without bus_links, the bus links are left out.
  void RouteToParts(_eib_telegram& tel, int channel, bool bus_links);
  // One countdown step: true when it stepped from 1 to 0.
  static bool CountDown(int& countdown);

  void MsgNetvar(uint32_t size, const char* data);
  void MsgServiceStatus(int conn);
  void MsgPassword(uint32_t size, const char* data, int conn);
  // Decides a logon (108) of conn and answers it; any thread.
  void Logon(uint32_t size, const char* data, int conn);
  // The copy of the passwords that Logon reads (main thread, after the
  // settings were read).
  void PublishLogonPasswords();
  void MsgTimeSet(uint32_t size, const char* data, int conn);
  void MsgTimerChannel(uint32_t size, const char* data);
  void MsgMbusReload(int id, uint32_t size, const char* data, int conn);
  void SendTime(int id, int conn);
  void SendVersion(int conn);
  void SendDiskSpace(int conn);
  bool DemoRefuses(int id) const;

  DaemonOptions m_options;

  // Process-wide objects, in their order of construction.
  CConfig m_config;
  CEibNetwork m_udp;
  CNetwork_Svr m_server;
  PartPtr<CDaemonPart> m_parts[PART_COUNT];
  // Parts added by AddPart with their rows (ids from RECEIVER_COUNT on).
  std::deque<PartRow> m_added_rows;
  std::vector<PartPtr<CDaemonPart>> m_added_parts;
  // The parts that are bus links (FindBusLinks).
  std::vector<CDaemonPart*> m_bus_links;
  PartOutlets m_outlets;
  CQuarzel_IRTrans* m_irtrans = nullptr;  // the IR receiver's 10 ms step
  // Signalled when work for the main loop arrives (eventfd).
  CWakeFd m_wake;

  // One queue per connection, served in turn: one connection's backlog
  // never pushes out another's messages.
  mutable CCriticalSection m_incoming_lock;
  std::map<int, IncomingQueue> m_incoming;
  int m_last_served_conn = 0;

  // Who handles panel messages: the main loop, or while it sleeps one
  // reader at a time.
  std::mutex m_arrival_lock;
  std::condition_variable m_arrival_done;
  bool m_main_waits = false;      // under m_arrival_lock
  bool m_reader_handles = false;  // under m_arrival_lock

  mutable std::mutex m_logon_lock;
  char m_logon_password[NET_TEXT_SIZE] = {};
  char m_logon_master[NET_TEXT_SIZE] = {};

  mutable std::mutex m_trace_lock;
  std::deque<std::string> m_trace;

  mutable std::shared_mutex m_controls_lock;
  std::vector<_eib_control> m_controls;

  // File, page and status services of the panels.
  CPageServices m_pages;
  CFileServices m_files{
      m_config, m_server,
      FileServiceHooks{[this](int s) { PutOffWatch(s); }, [this](int s) { m_sync_countdown = s; },
                       [this] { ConfigSelected(); }, [this] { LeaveConfig(); }}};

  // Services of the daemon core, reached by their router channels.
  CQuarzel_LOGD m_logd{m_config, PanelSender()};
  CQuarzel_AW_Sim m_aw_sim{m_config, PanelSender()};
  CQuarzel_LOGIC m_logic{m_config};
  // A scene stored from the bus reaches every logged-on panel as a file.
  // A recalled scene's values reach the logic's blocks as a time program's
  // do: routed with the logic's channel, then queued for the blocks.
  CLogic_Scene m_scene{
      m_config,
      [this](const _eib_telegram& tel, int channel) {
        SendNetvar(tel, channel);
        m_logic.OnNetvar(tel);
      },
      [this] { m_files.SendFile(m_config.PathConfig, SCENE_FILE_NAME, 0, false); }};
  CLua_Script_Part m_lua{m_config, ScriptLinks()};
  CMailTrigger m_mail{m_config, [](const std::vector<std::string>& argv,
                                   const std::string& stdin_path, const std::atomic<bool>& stop) {
                        return GetSystemCommand().RunWithInput(argv, stdin_path, &stop,
                                                               MAIL_PROGRAM_LIMIT_MS);
                      }};

  // Settings the router reads on every thread, copied after each read.
  std::atomic<bool> m_broadcast_send{false};
  std::atomic<bool> m_broadcast_receive{false};
  std::atomic<bool> m_block_255{true};
  std::atomic<bool> m_test_linked{false};

  // Main loop state (main thread only).
  int m_turn_counter = 0;
  int m_last_second = -1;
  int m_pending_seconds = 0;
  int m_second_steps = 0;
  struct tm m_last_tm {};
  int m_watch_countdown = 4;
  int m_watch_put_off_s = -1;  // seconds since the first store put it off; -1: none
  int m_read_controls_countdown = 0;
  int m_sync_countdown = 0;
  int m_hour_counter = 0;
  // A panel can ask for a restart (re-initialisation, configuration select)
  // again and again: the lines of those restarts are written once a period,
  // the repeats counted.
  CLogLimit m_restart_lines;
  // A bus device that keeps writing values that do not fit a data point:
  // a line a period per address (FitsDataPoints).
  CLogLimit m_misfit_lines;
  // A panel may ask for the pages' reload (MSG_RELOAD) thousands of times
  // in a row: the other panels get a burst as one message (HundredMsStep),
  // and the files are looked at once per pass of the incoming messages.
  CBurstMerge m_reload_merge{kReloadQuietMs, kReloadMaxWaitMs};
  uint64_t m_dispatch_pass = 0;
  uint64_t m_reload_checked_pass = UINT64_MAX;
  int m_logic_failures = 0;
  int m_script_failures = 0;
  // What the parts sent while the daemon (re)initialised (SendNetvar): a
  // part that reports a value during its start believes it went out, so it
  // is routed once the daemon runs again, in the order sent (bounded: the
  // oldest go first); what the parts of a folder left behind is not.
  struct HeldTelegram {
    _eib_telegram tel;
    int channel;
  };
  static constexpr size_t kHeldDuringReinit = 4096;
  bool HoldDuringReinit(const _eib_telegram& tel, int channel);
  // Ends the re-initialisation (g_reinit) and hands out what was held; the
  // caller routes it (RouteHeld) once it holds no settings lock.
  std::vector<HeldTelegram> EndReinit();
  void RouteHeld(const std::vector<HeldTelegram>& held);
  std::mutex m_held_lock;  // also orders the end of a re-initialisation
  std::deque<HeldTelegram> m_held;
  std::atomic<int> m_init_count{0};  // read by tests while the main loop runs
  bool m_init_pending = false;       // InitAll was put off (a reader did not leave)
  // Settings files whose reload is put off (a reader did not leave): each
  // is logged once, and tried again at every look until it is read.
  std::vector<std::string> m_reloads_put_off;
  bool m_waiting_for_port = false;  // Start found the server port taken: nothing started yet

  std::atomic<int32_t> m_logic_ticks{0};
  std::atomic<int32_t> m_script_ticks{0};
  std::atomic<bool> m_logic_started{false};
  std::atomic<bool> m_script_started{false};
  std::atomic<bool> m_quit{false};

  std::function<void(int)> m_exit_hook;
  std::function<void(const char*)> m_log_observer;
  std::mutex m_observer_lock;
};

// The router for every thread of the process: forwards to the current
// daemon (nothing when there is none). A part that publishes what a device
// gave (QUARZEL_READING_PART) reaches it only through CReadingOutlet.
#ifndef QUARZEL_READING_PART
void SendNetvar(_eib_telegram tel, int channel);
#endif
void ReceiveNetvar(_eib_telegram& tel);

// The signal handler of SIGINT, SIGTTIN, SIGCHLD and signal 29: it only
// notes the signal; the main loop acts on it.
void SignalHandler(int sig);
// Installs SignalHandler and ignores SIGPIPE.
void InstallSignalHandlers();

// Entry of the program: parses the command line and runs the daemon.
int DaemonMain(int argc, char** argv);
