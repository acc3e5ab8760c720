// The script part: runs the user's script quarzel_lua.lua in an embedded
// Lua 5.1 interpreter with its standard libraries and the qzl_* functions.
// The script defines OnNetvar (called for every WRITE or RESPONSE telegram
// to the write address of a data point) and OnTimer (every 100 ms, 1 s,
// 10 s and 60 s). Router channel 19.
//
// The Lua state belongs to the script thread: start and stop (main thread)
// only post a request that the thread carries out between two calls, and a
// running call is interrupted at the next instruction count check when such
// a request is waiting. os.exit and the panic path of the library do not end
// the daemon: they leave the running call and the script thread then runs
// ExitHook (log, wait, reload).
//
// The script never holds up the rest of the daemon. The thread copies what
// it reads of the settings inside a short settings turn and runs the
// script's calls outside it, so a reload of the settings never waits for a
// call. A call (or the file's top level) that runs longer than one period
// of the script watchdog is interrupted and logged; the script is then
// loaded again, and after the third such call within the watchdog window
// stopped until it is started anew. The script cannot take the interruption
// away nor crash the daemon: its environment is an allow-list of the
// standard libraries without ways to set hooks, to reach the registry,
// upvalues or the metatables of strings and file handles, to load C code
// (package.loadlib, the C loaders of require) or byte code, or to run code
// of its own while the library runs none (message handlers of xpcall see
// no interruption, finalisers cannot be written); the pattern functions
// refuse patterns deep enough to overflow the thread's stack. A call that
// does not come back at all (stuck inside a function of a C library) is
// left by
// CLua_Script_Part: its thread is abandoned and a fresh one waits for the
// next start. The state allocates from a budget of its own
// (ScriptMaxMemoryMB of quarzel_daemon.ini): an allocation beyond it is the
// Lua error "not enough memory", logged with the limit. The same error is
// logged once per load; its repeats are counted and summed up once a period.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <thread>

#include "config.h"
#include "msg_ids.h"
#include "netvar_receiver.h"
#include "service_links.h"
#include "thread.h"
#include "settings_files.h"

struct lua_State;

constexpr uint32_t SCRIPT_PRINT_SIZE = 256;
constexpr const char* LUA_SCRIPT_NAME = SettingsFileName(SETTINGS_FILE_LUA);

class CLua_Script : public CNetvarReceiver, public std::enable_shared_from_this<CLua_Script> {
 public:
  // What the script part needs of the rest of the daemon.
  struct Links {
    PanelSend panels;                                             // message 20 to all panels
    TelegramSend send = RouterSend();                             // telegrams of the script
    std::function<bool()> logic_debug;                            // the logic debug flag
    std::function<int(int timer, int channel)> timer_channel_on;  // ChannelOn, 1 or 0
    std::atomic<int32_t>* tick_counter = nullptr;                 // script tick counter (watchdog)
  };

  CLua_Script(CConfig& config, Links links);
  // Ends the script thread and closes the state.
  ~CLua_Script();
  CLua_Script(const CLua_Script&) = delete;
  CLua_Script& operator=(const CLua_Script&) = delete;

  // Empties the queue and asks the script thread to load the script anew;
  // creates the thread once (with_thread false: tests drive Pass). 1.
  // An object owned by a shared_ptr lends its thread a share, so that a
  // thread left by Abandon keeps what it uses.
  int start(bool with_thread = true);
  // Creates the thread without loading the script: it runs once start()
  // is called.
  void StartStopped();
  // Asks the thread to end and waits up to wait_ms of real time for it:
  // true when it ended (it is joined), false when it is still inside the
  // script.
  bool EndThread(int64_t wait_ms);
  // Leaves the thread to itself: it ends on its own, touching nothing but
  // its own object, whenever the script gives it back. The caller keeps no
  // other use of the object.
  void Abandon();
  bool abandoned() const { return m_abandoned.load(); }
  // The daemon ends in order while the thread, left by Abandon, is inside
  // the script: its marker no longer says so, and the next start runs the
  // script.
  void ClearRunningMark();
  // Puts the thread, given up on while it is stuck inside the script, in
  // the background: the lowest priority (nice 19, SCHED_IDLE) on one core,
  // the same one for every thread given up on, so that together they take
  // at most that core and only what the rest of the machine leaves.
  void Background();
  // Brings a thread put in the background back to the daemon's own
  // priority and cores. The process's end is carried out by its last
  // thread, and a thread at the lowest priority on a busy machine would
  // hold that end (and the daemon's port) for as long as the machine stays
  // busy.
  void Foreground();
  // The kernel's id of the script thread, 0 before it runs.
  pid_t thread_id() const { return m_tid.load(); }
  // True while a start waits for the thread or the thread serves one (it
  // may be closing the old state).
  bool start_waiting() const { return m_request.load() == kReload || m_serving_start.load(); }
  // The daemon run this object belongs to: a load that the marker (see
  // LoadScript) shows was begun by an earlier run and never came through
  // is not made again. Each object starts a run of its own.
  void SetSession(uint64_t session) { m_session = session; }
  uint64_t session() const { return m_session; }
  // The marker of the script in dir ("" for the folder the script was
  // loaded from last).
  std::string MarkerPath(const std::string& dir = "") const;
  // Whether the file at path is not the one the script was last loaded
  // from (by its modification time and size).
  bool FileChangedSinceLoad(const std::string& path) const;
  // Monotonic ms (the clock seam) since the thread is inside the script (a
  // call, the top level, the closing of its state); -1 while it is not.
  int64_t inside_since() const { return m_inside_since.load(); }
  // Empties the queue and asks the script thread to close the script. 1.
  int stop();
  // The router's entry for channel 19.
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  void Msg(int, uint32_t, const void*, int) {}

  // --- script thread ---
  // One pass of the script thread: ReadSettings, then RunPass.
  void Pass();
  // Copies what the script reads of the settings (the configuration
  // folder, the sender address, the memory limit) and takes the waiting
  // start or stop request. The thread calls it inside a settings turn.
  void ReadSettings();
  // One pass with the settings read last: the request, the steps the
  // thread slept over (see PlanSleep), at most one 10 ms step, the second's
  // work, the queued telegrams. Reads no settings of the configuration.
  void RunPass();
  // Real milliseconds to the next pass at the pace of the passes: until the
  // next step is due (at most one step); one step per kCatchUpPassMs while
  // steps are overdue.
  int64_t SleepBeforeNextPass() const;
  // Real milliseconds the thread sleeps after a pass unless woken by a
  // telegram or a request. Nine 10 ms steps of ten do nothing but count:
  // the script's OnTimer(100) and the look at the wall-clock second come on
  // tenth steps. So the thread sleeps over the coming steps that only count
  // until the next tenth step is due, and the next pass makes the steps
  // slept over first, with their counts, before anything else. The
  // watchdog counter thus lags at most nine steps.
  int64_t PlanSleep();
  static constexpr int64_t kStepMs = 10;
  static constexpr int64_t kCatchUpPassMs = 3;
  static constexpr int64_t kReinitPassMs = 10;
  // A backlog above this is cut to one second by the next step.
  static constexpr int64_t kMaxBacklogMs = 2000;
  // A call may run this long (one period of the script watchdog, which
  // sees no step of the thread while a call runs); then it is interrupted.
  static constexpr int64_t kCallBudgetMs = 10000;
  // Interrupted calls within kOverrunWindowMs that stop the script,
  // however many calls returned in between.
  static constexpr int kOverrunsToStop = 3;
  static constexpr int64_t kOverrunWindowMs = 10 * 60 * 1000;
  // A call still inside the script this long after it began is out of the
  // hook's reach (a C function that does not return): CLua_Script_Part
  // abandons its thread.
  static constexpr int64_t kStuckAfterMs = kCallBudgetMs + 2000;
  // Repeats of one error are summed up once in this period.
  static constexpr int64_t kErrorPeriodMs = 60 * 1000;
  // Distinct error texts counted per load; further ones share one count.
  static constexpr size_t kMaxErrorTexts = 32;
  // Loads the script. Before the state is made, a marker beside the script
  // names the file and the run, and says whether the script's code runs:
  // its top level or one of its calls (see MarkRunning), and whether the
  // daemon crashed there (script_crash_mark.h); it goes when the thread
  // closes the script in order. A marker of an earlier run for the same
  // file with the crash mark means that run died of the script's code: the
  // script stays stopped, with a log line, until a changed file is loaded.
  // A run killed while the script's code ran stops nothing. A file of
  // Lua byte code is not run: a log line, and the script stays stopped
  // until it is uploaded again.
  int LoadScript();
  void CloseScript();
  // Calls the global function with the arguments in protected mode and
  // reports a failure with a text message: 1 when the call succeeded or
  // failed without a text, 0 when an error was reported or nothing called.
  struct Arg {
    const char* text;  // nullptr: the number
    double number;
  };
  int Call(const char* function, const Arg* args, int nargs);
  void Tick10ms();
  void Tick1s();
  void CallOnNetvar(const _eib_telegram& tel);
  void ExitHook(int code);

  // Delay of ExitHook before the reload (5000 ms; slept through the clock seam).
  void SetExitDelay(int ms) { m_exit_delay_ms = ms; }

  // --- for the script functions ---
  // The configuration: a call of the script uses only its data-point
  // table (which has its own lock); the settings come from the copies.
  CConfig& config() { return m_config; }
  // The settings copied by ReadSettings.
  const std::string& config_dir() const { return m_config_dir; }
  const uint8_t* sender() const { return m_sender; }
  const Links& links() const { return m_links; }
  // Whether a write of value to a data point (by its write address) that
  // holds table_value changes nothing: the table takes a write at an
  // address a bus link carries only once the bus carried it, so the
  // script's own last write there counts as well (script thread).
  bool writes_nothing_new(const uint8_t addr[3], double table_value, double value) const;
  void note_written(const uint8_t addr[3], double value);
  // The script's own last write to a data point (by its write address),
  // as long as no other source's write there has reached the script since:
  // the value the script reads back, whether the bus has carried it yet or
  // not, as a store at once would give it (script thread). False when
  // there is none.
  bool own_last_write(const uint8_t addr[3], double& value) const;
  bool script_ok() const { return m_script_ok.load() && !m_quit.load(); }
  bool logic_debug() const { return m_links.logic_debug && m_links.logic_debug(); }
  // The error lines of the script functions, bounded as the script's own
  // errors are (a failing call in OnTimer repeats ten times a second).
  void LogScriptError(const std::string& line) { LogOnce(line); }
  // Sends text (cut to 255 characters, NUL-padded to 256 bytes) to all
  // panels as message 20.
  void SendPrint(const std::string& text);
  // Called by the replaced os.exit: the running call is left, ExitHook runs
  // after it.
  void RequestExit(int code);
  // True while a start or stop waits or the thread is to end: the running
  // call is to be left.
  bool AbortRequested() const { return m_request.load() != kNone || m_quit.load(); }
  // Called by the instruction count hook on the script thread: true once
  // the running call has exceeded kCallBudgetMs (it is then left).
  bool CallOverBudget();
  // Bytes the script's state holds now.
  size_t memory_used() const { return m_memory.used; }

  bool loaded() const { return m_loaded.load(); }
  bool thread_started() const { return m_thread_started.load(); }
  size_t queue_size() const;
  // The state, for tests on the thread that drives Pass.
  lua_State* state() const { return m_L; }

 private:
  enum Request { kNone = 0, kClose = 1, kReload = 2 };

  void thread_lua();
  void ServeRequest();
  // A telegram or a request for the thread: it passes now.
  void Wake();
  // Whether the 10 ms step made with the step counter step and the step
  // count count would only count: no OnTimer call, no look at the second.
  bool StepOnlyCounts(int32_t step, int count) const;
  // One step that only counts (Pass has tested it).
  void CountStep();
  // Runs fn(L) with ud under lua_cpcall, guarded against the panic path;
  // the call budget starts anew.
  int Protected(int (*fn)(lua_State*), void* ud);
  // After a protected call of the script: the memory limit line; an
  // interrupted call (true) is logged and counted, and the script loaded
  // again or stopped.
  bool AfterCall(const char* what);
  // The marker of the script being loaded: written, removed; whether the
  // file with stamp crashed an earlier run.
  void WriteMarker(int64_t stamp);
  void RemoveMarker();
  // Says in the marker whether the script's code runs now (one write into
  // the file, no sync: what is written outlives a crash of the process),
  // and hands the mark to the crash handler while it does.
  void MarkRunning(bool running);
  bool LeftByEarlierRun(int64_t stamp) const;
  void ReportError(int status, const char* message);
  // Logs line unless the same line was logged since the script was loaded;
  // a repeat is counted and the count logged once per kErrorPeriodMs.
  void LogOnce(const std::string& line);
  // Logs the counts of repeats once their period is over (all: now).
  void LogRepeats(bool all);
  // Starts the thread; see start.
  void LaunchThread();
  // The allocator of the state (ud: its Memory).
  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);

  CConfig& m_config;
  Links m_links;

  // The allocation budget of the state (its allocator's user data).
  struct Memory {
    size_t used = 0;
    size_t limit = 0;
    bool hit = false;  // an allocation was refused
  };

  lua_State* m_L = nullptr;
  std::string m_path;
  // Settings copied by ReadSettings.
  std::string m_config_dir;
  uint8_t m_sender[3] = {};
  // The value the script last wrote to each write address (script thread).
  std::unordered_map<uint32_t, double> m_last_written;
  int32_t m_memory_mb = kDefaultScriptMaxMemoryMB;
  int m_taken_request = kNone;
  Memory m_memory;
  // The running call: its start (monotonic ms) and whether it overran.
  int64_t m_call_start_ms = 0;
  bool m_overrun = false;
  std::deque<int64_t> m_overruns;  // monotonic ms of the interrupted calls in the window
  bool m_reload_pending = false;   // after an interrupted call
  int32_t m_step = 0;
  int32_t m_ten_seconds = 0;
  int32_t m_minute = 0;
  std::atomic<bool> m_script_ok{false};
  std::atomic<bool> m_loaded{false};
  std::atomic<bool> m_thread_started{false};
  std::atomic<int> m_request{kNone};
  std::atomic<bool> m_serving_start{false};
  uint64_t m_session;
  bool m_proving = false;  // the marker stands for the state now loaded
  std::string m_marker;    // where it was written (the folder may change)
  // The open marker and the offset of its mark (script_crash_mark.h); the
  // lock keeps ClearRunningMark off a descriptor being closed.
  std::mutex m_marker_lock;
  int m_marker_fd = -1;
  off_t m_running_at = 0;

  std::atomic<bool> m_exit_pending{false};
  std::atomic<int> m_exit_code{0};
  int m_exit_delay_ms = 5000;

  CTelegramQueue m_queue;

  // Pass state.
  int64_t m_step_time = -1;
  int m_step_count = 0;
  int m_last_second = -1;
  int m_pending_seconds = 0;
  // Due time of the last step PlanSleep let the thread sleep over, -1: none.
  int64_t m_slept_until = -1;

  // Errors logged since the load: text -> repeats not logged yet.
  std::map<std::string, int> m_errors;
  int m_other_errors = 0;
  int64_t m_errors_logged_at = 0;

  std::thread m_thread;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_abandoned{false};
  std::atomic<bool> m_thread_ended{false};
  std::atomic<bool> m_in_background{false};
  std::atomic<pid_t> m_tid{0};
  // Modification time and size of the file last loaded, -1: none.
  std::atomic<int64_t> m_loaded_stamp{-1};
  std::atomic<int64_t> m_inside_since{-1};
  CWakeSignal m_wake;
};
