// The common frame of every daemon part (bus and device links): the part's
// telegram queue with its lock and bound, the thread flag, start and the two
// stop families, OnNetvar, and the part thread's loop. What differs between
// the parts is one descriptor per part (parts.h); a part with device code
// derives from CDaemonPart and fills in the device hooks.
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "device_reading.h"
#include "eib_telegram.h"
#include "netvar_receiver.h"
#include "part_pace.h"
#include "thread.h"

class CConfig;

// Where a part's output goes besides the router: the daemon core wires these
// to the process router, the panel server and the broadcast link.
struct PartOutlets {
  // The router (empty: the process router SendNetvar).
  std::function<void(const _eib_telegram&, int channel)> send_netvar;
  // A message to all panels.
  std::function<void(int32_t id, uint32_t size, const void* data)> send_to_panels;
  // A telegram to the other daemons (called only when BroadcastSend is on).
  std::function<void(const _eib_telegram&)> broadcast;
  // A bus link's report that its bus carried a telegram the router left to
  // the link to show (see CDaemonPart::shows_when_carried), with the origin
  // it was given: the router (CDaemon::EchoToPanels) routes a write that
  // waited for the bus the rest of its way and shows it to the panels.
  std::function<void(const _eib_telegram&)> echo_to_panels;
};

enum class PartFamily : uint8_t {
  CreatedOnce,  // thread created once and kept; stop only empties the queue
  StopFlag,     // stop makes the thread leave and waits for its running flag
  NoThread,     // no queue and no part thread (the IR receiver)
};

enum class NetvarGate : uint8_t {
  EnableAndThread,  // queue only while enabled and the thread flag is set
  ThreadOnly,       // queue while the thread flag is set
  Never,            // OnNetvar drops every telegram
};

// What one request learned of a device: nothing (it was not asked: a
// request refused, no port, the part stopping), that it answered (also
// with an error or a garbled frame), or that it did not (no answer in
// time, no connection).
enum class DeviceHeard : uint8_t { Nothing, Answered, Silent };

struct PartDescriptor {
  const char* name;         // "CQuarzel_EIBD"
  const char* thread_name;  // "thread_eibd_write"
  int channel;              // router channel of the part, 0: none
  size_t bound;             // queue entries above which the oldest goes
  PartFamily family;
  NetvarGate gate;
  // Length of a turn of the part thread; 1: a paced part, one telegram
  // per turn, whose thread sleeps until it has work (CPartPacer).
  int turn_ms;
  int disabled_result;        // what start returns for a disabled part
  bool leaves_when_disabled;  // created-once thread that ends when disabled
  // The part's enable key in the settings; nullptr: always enabled.
  int32_t (*enable_key)(const CConfig& config);
  // Pause of the part thread while the daemon re-initialises, the part is
  // disabled or its device is not there (device_ready).
  int pause_ms = 100;
};

// A routed telegram that carries a value for a part's data point: a write
// or a response to the point's write address or one of its listen
// addresses, the point having an EIS type. Copies the telegram's data into
// the point's value and answers true. A read request asks for the value and
// carries none: it, like any other telegram, leaves the point as it was.
bool TakeRoutedValue(const _eib_telegram& tel, _eib_unit& point);

class CDaemonPart;

// The owner of a part object. A part lives in a PartPtr; its deleter first
// makes the part's device work give up (interrupt_device), then ends and
// joins the part thread, and only then destroys the part. So no hook of a
// part runs while the part is being destroyed, and no derived part has to
// remember to stop the thread. A part with a running thread that is
// destroyed any other way ends the process with a log line.
struct PartDeleter {
  void operator()(CDaemonPart* part) const;
};
template <class T>
using PartPtr = std::unique_ptr<T, PartDeleter>;

template <class T, class... Args>
PartPtr<T> MakePart(Args&&... args) {
  return PartPtr<T>(new T(std::forward<Args>(args)...));
}

class CDaemonPart : public CNetvarReceiver {
 public:
  // A queue this close to its bound counts as full for a part that holds
  // its senders back (see holds_senders).
  static constexpr size_t kFullMargin = 100;
  static constexpr int kStopWaitMs = 2000;  // stop's longest wait for the thread to leave

  CDaemonPart(const PartDescriptor& descriptor, const CConfig& config);
  // The thread has ended already (PartDeleter).
  virtual ~CDaemonPart();
  CDaemonPart(const CDaemonPart&) = delete;
  CDaemonPart& operator=(const CDaemonPart&) = delete;

  // (Re)starts the part: stop, test the enable key, open the device, create
  // the thread when none runs. 1 when started, else the descriptor's result.
  int start();
  // Stops device work and empties the queue; the stop-flag family also
  // makes the thread leave and waits up to about 2 s for it. Returns 1.
  int stop();
  // Offers one routed telegram: queues a copy (see NetvarGate).
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }

  // Pre-dispatch hook of panel messages (empty in the frame).
  virtual void Msg(int id, uint32_t size, const char* data, int conn);
  // Sends the part's detail state to all panels (nothing in the frame).
  virtual void send_status() {}
  // Whether the part, a bus link, gives the panels this routed telegram
  // itself once its bus has carried it (in the bus's order), so that the
  // router does not send it to them as it routes it. Any thread, no lock
  // of the part.
  virtual bool shows_when_carried(const _eib_telegram& tel) const {
    (void)tel;
    return false;
  }
  // Whether the part is such a bus link at all (shows_when_carried may be
  // true); fixed for the part's life. The router asks only these parts, and
  // gives them alone a panel's telegram that one of them will show.
  virtual bool shows_carried_telegrams() const { return false; }
  // Whether the part runs: its thread runs and its device is up, that is,
  // the last start opened it and the part has not lost it since. While it
  // runs, its detail state (send_status) follows the answer to message 40,
  // so the panels learn device by device which of its devices answer.
  bool runs() const { return thread_flag() && m_device_up.load(); }
  // Whether the part reports itself running to message 40 (and so lights
  // its service lamp on the panels): it runs and every device of it
  // answers. The same rule for every part; test doubles may claim it
  // outright.
  virtual bool reports_running() const { return runs() && m_devices_answer.load(); }
  // Whether every device of the part answered its last request (see
  // device_silent), and how many devices a part can have.
  bool devices_answer() const { return m_devices_answer.load(); }
  static constexpr int kMaxDevices = 128;

  const PartDescriptor& descriptor() const { return m_desc; }
  // The gate every value the part's device sends passes before the part
  // publishes it (device_reading.h).
  CReadingGate& readings() { return m_readings; }
  bool enabled() const { return m_enabled.load(); }
  // The thread flag (created flag or running flag, by family).
  bool thread_flag() const { return m_thread_flag.load(); }
  size_t queue_size() const;
  // Number of start calls that passed the enable test and prepare_start.
  int started_count() const { return m_started_count.load(); }
  // Telegrams the thread took from the queue or finished after they were
  // begun on arrival.
  uint64_t taken_count() const { return m_taken.load(); }
  // Whether the part thread runs, or a telegram's work begun on arrival is
  // not finished yet (for tests).
  bool working() const;

  // A bus link holds its senders back instead of dropping telegrams while
  // its device takes them: when its queue is nearly full (kFullMargin below
  // its bound) it has no room, and a panel's telegram that the part acts on
  // waits at its connection until the queue is down to half (then the room
  // hook is called, on the part's thread or on the thread that stops the
  // part), as long as the part makes progress (makes_progress). A part
  // whose device takes nothing (no answer, link down) holds no one: its
  // queue drops the oldest at its bound, reported by one log line a period.
  virtual bool holds_senders() const { return false; }
  bool has_room() const { return !m_full.load(); }
  // Whether a panel's telegram waits for this part's room now: the part
  // holds senders, has no room, makes progress and acts on the telegram. A
  // telegram to an internal address never waits. Any thread, no lock.
  bool holds(const _eib_telegram& tel) const;
  // Whether the device took a telegram the part acts on within the last
  // progress window, or the part ran out of room within it.
  bool makes_progress() const;
  // While holds(tel) is true: the milliseconds (at least 1) until the
  // progress window passes, when it ends unless the device takes one more.
  int64_t hold_left_ms() const;
  // When the current progress window ends (pace clock, ms).
  int64_t progress_window_end_ms() const;
  // Set once, before the part's thread starts.
  void set_room_hook(std::function<void()> hook) { m_room_hook = std::move(hook); }
  static constexpr int64_t kProgressWindowMs = 1000;
  static constexpr int64_t kDropReportMs = 60000;
  // Timings (tests shorten them): the progress window, and the least time
  // between two log lines about telegrams dropped at the bound.
  void set_progress_window_ms(int64_t ms) { m_progress_window_ms.store(ms); }
  void set_drop_report_ms(int64_t ms) { m_drop_report_ms.store(ms); }
  // Telegrams dropped at the bound since the part was made.
  uint64_t dropped_count() const { return m_dropped.load(); }
  // Writes the line about the telegrams dropped at the bound whose period
  // has ended and that no line has counted yet. The daemon's main loop
  // calls it regularly for every part, so that every drop is reported with
  // its count within its period, also when no later drop comes.
  void report_due_drops();

 protected:
  // Device hooks, called on the thread named.
  // start, calling thread, once the part is enabled: false refuses the
  // start (it returns the disabled result and creates no thread).
  virtual bool prepare_start() { return true; }
  // start, calling thread: opens the part's device (port, socket, library
  // context). False when it could not be opened: the part then reports
  // itself not running until a later start opens it. A part with nothing
  // to open at start (it connects in its thread) answers true.
  virtual bool open_device() { return true; }
  virtual void close_device() {}                              // stop, calling thread
  virtual void turn() {}                                      // part thread, each turn
  virtual void work(const _eib_telegram& tel) { (void)tel; }  // part thread
  virtual void thread_leaving() {}                            // part thread, as it ends
  // Part thread, each turn: false keeps the thread idle for pause_ms
  // without touching the queue or the device.
  virtual bool device_ready() const { return true; }
  // Whether the part's turn hook has work of its own (polling, timers): a
  // part without it sleeps until a telegram is queued instead of turning.
  virtual bool has_turn_work() const { return true; }
  // Whether work may act on the telegram; asked by OnNetvar on the routing
  // thread, without the part's locks. A telegram it answers false for is
  // queued in its order without waking the thread, which takes it when it
  // next looks at the queue (a telegram that wakes it, its turn, its idle
  // look). False only where work certainly does nothing with it.
  virtual bool acts_on(const _eib_telegram& tel) const {
    (void)tel;
    return true;
  }

  // Starting a telegram's work on arrival: a paced part whose thread is
  // idle, with nothing in its queue and no send gap still to wait, may
  // begin the work of a telegram it acts on on the routing thread itself,
  // so the telegram leaves without waiting for the part thread to wake (a
  // bus link writes its request); the part thread then finishes it (waits
  // for the device's answer) before it takes anything else. Whether the
  // part ever does (asked first, on the routing thread).
  virtual bool starts_on_arrival() const { return false; }
  // Routing thread, inside a settings turn, the part enabled and its
  // device ready, while the part thread waits: true when the work was
  // begun (finish_work follows on the part thread), false when nothing
  // was done (the telegram is queued and taken by work as usual). Quick:
  // no waiting for the device.
  virtual bool start_work(const _eib_telegram& tel) {
    (void)tel;
    return false;
  }
  // Part thread: the rest of the work start_work began.
  virtual void finish_work(const _eib_telegram& tel) { (void)tel; }
  // Part thread, inside work or finish_work: the device did not take the
  // telegram (it did not answer). Every other telegram the part acts on
  // counts as progress (makes_progress).
  void telegram_not_delivered() { m_not_delivered = true; }
  // How long after start_work the part thread finishes the work at the
  // latest when the part does not call finish_soon before (0: at once): a
  // bus link finishes when its acknowledgement has come, so its thread
  // does not wake in between.
  virtual int finish_after_ms() const { return 0; }
  // Whether finish_work of the telegram begun on arrival would not wait
  // (every answer it waits for has come). Any thread; reads atomics only.
  virtual bool begun_work_answered() const { return false; }
  // Any thread: the work begun on arrival, if any, may be finished now
  // (the acknowledgement came). When the part says it is answered and
  // nothing is queued, the calling thread finishes it at once, so that the
  // next telegram finds the part idle and begins on arrival, not after the
  // part thread's wake-up; otherwise it wakes the part thread for it.
  void finish_soon();

  // The turn hook, once for the given number of turns that passed since
  // its previous call (at least the number turns_until_turn_work gave).
  // Paced parts (a turn of 1 ms, one telegram per turn: CPartPacer) run it
  // here, on the part thread under the settings gate; other parts run
  // turn() once per turn they turn.
  virtual void turn_for(int turns) {
    (void)turns;
    turn();
  }
  // How many turns after its previous call (or the thread's start) the
  // turn hook next has work; asked after each run of the hook, under the
  // settings gate. The part thread does not turn in between: it sleeps
  // until then, until a telegram is queued or until the part is woken
  // (wake), which asks again. 0 (CPartPacer::kNoTurnWork): none until woken.
  virtual int turns_until_turn_work() { return 1; }
  // Turns a waiting telegram waits before it is taken (see CPartPacer); 1:
  // one telegram per turn, 0: the next as soon as the previous is done.
  virtual int send_gap_turns() const { return 1; }
  // How often a thread without anything due looks at the daemon's stop
  // flag, which nobody signals.
  virtual int idle_look_ms() const { return kIdleLookMs; }
  // Wakes the part's thread to plan its turns again: something its
  // turns_until_turn_work depends on changed on another thread.
  void wake();
  // For a part whose device opens or closes after start (in its own
  // thread): whether the device is up now. A part whose device work has
  // ended (its device closed under it) says false; it then reports itself
  // not running until its device opens again. Any thread.
  void set_device_up(bool up) { m_device_up.store(up); }

  // The devices of a part that do not answer: a controller slot, a meter,
  // an entry, numbered 0 .. kMaxDevices - 1 by the part. While one of them
  // does not answer, the part reports itself not running (its service lamp
  // stays off) until that device answers again or the part no longer uses
  // it. The results tell an outage's begin and end, so that a part logs
  // its failure once per outage, not at every request. Any thread.
  // The device did not answer; true when this begins its outage.
  bool device_silent(int device);
  // The device answered; true when this ends its outage.
  bool device_answered(int device);
  // What a request learned of the device; true when this begins or ends
  // its outage.
  bool device_heard(int device, DeviceHeard heard);
  // Whether the device is in an outage now.
  bool device_in_outage(int device) const;
  // The part no longer uses the device (its settings changed): an outage
  // of it ends without a word.
  void forget_device(int device) { device_answered(device); }

  // Called by the owner before it joins the part thread: makes device work
  // in progress on that thread give up at once (close the port, abort a
  // wait). The part's own reader threads end in the derived destructor,
  // which runs after the part thread has been joined.
  virtual void interrupt_device() {}

 private:
  friend struct PartDeleter;
  // Makes the part thread leave for good and joins it.
  void end_thread();

  enum class Wake { Turn, Telegrams, Idle, Replan, Leave };
  static constexpr int kIdleLookMs = 1000;
  void thread_loop();
  void thread_left();  // the thread's last step: clears the flag, wakes a waiting stop
  // The loop of a paced part.
  void paced_loop();
  // One run of a paced part: the turn hook when due, one telegram when its
  // turn has come, the next plan. False when paused (re-initialisation,
  // disabled, no device).
  bool run_paced(CPartPacer& pacer);
  // Sleeps until the monotonic time due (microseconds), until the part is
  // woken, or, with telegram_wakes, until a telegram is queued. False when
  // the thread is told to leave.
  bool sleep_paced(int64_t due, bool telegram_wakes);
  // The oldest queued telegram, taken from the queue; false when empty or
  // the part is switched off.
  bool take(_eib_telegram& tel);
  // Part thread: the work of a taken telegram (finish: the rest of a
  // telegram begun on arrival), counted, and its progress noted.
  void work_taken(const _eib_telegram& tel, bool finish);
  struct Queued {
    bool wake;          // the thread is to be woken
    uint64_t reported;  // dropped telegrams to report now (outside m_lock)
  };
  // Queues a telegram (m_lock held), at the front when it is older than
  // every queued one.
  Queued queue_locked(const _eib_telegram& tel, bool acts, bool front);
  // The log line about telegrams dropped at the bound (no lock held).
  void report_drops(uint64_t dropped) const;
  // OnNetvar, after it claimed the part's work for a telegram the part
  // acts on (starts_on_arrival, the part thread idle, the queue empty):
  // begins its work on this thread (start_work) or, when it may not begin
  // now, queues it ahead of what was queued meanwhile. last_end: m_last_end
  // at the claim.
  void begin_on_arrival(const _eib_telegram& tel, int64_t last_end);
  // Part thread: claims the part's work for a run of the thread, after
  // finishing the telegram begun on arrival, if one is (waiting while it
  // is being begun); ready: the run may do device work. Returns when that
  // work ended (pace time), -1 when none was owed. Every claim is followed
  // by release_work with the end of the run's last work (-1: none).
  int64_t claim_work(CPartPacer& pacer, bool ready);
  void release_work(int64_t last_end);
  bool paced() const { return m_desc.turn_ms <= 1; }
  // Sleeps until the turn is due (never, without a planned turn), a
  // telegram is queued, the part is woken (Replan) or the thread is told to
  // leave.
  Wake sleep_until_turn(std::chrono::steady_clock::time_point due, bool turn_planned);
  // turns_until_turn_work of a part with turn work; kNoTurnWork: none.
  int planned_turns();
  // One turn: the turn hook (unless only telegrams are taken) and the
  // telegrams of the turn. False when the turn was skipped
  // (re-initialisation or disabled).
  bool run_turn(bool with_turn_hook);
  void ensure_thread();
  void clear_queue();
  // Sleeps ms or until the thread is told to leave; false then.
  bool sleep_turn(int ms);
  bool should_leave() const;

  const PartDescriptor& m_desc;
  const CConfig& m_config;
  CReadingGate m_readings;

  mutable CCriticalSection m_lock;  // m_queue and m_unwoken only
  std::deque<_eib_telegram> m_queue;
  // The queue holds telegrams that were queued without waking the thread
  // (acts_on false) and none since that woke it.
  bool m_unwoken = false;

  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_device_up{false};  // opened by the last start, not lost since
  // The devices in an outage (under m_silent_lock), and whether there is
  // none (read without the lock).
  mutable std::mutex m_silent_lock;
  std::bitset<kMaxDevices> m_silent;
  std::atomic<bool> m_devices_answer{true};
  // Sets a device's outage state; true when it changed.
  bool set_device_silent(int device, bool silent);
  std::atomic<bool> m_thread_flag{false};
  std::atomic<bool> m_stop_request{false};
  std::atomic<bool> m_quit{false};
  std::atomic<int> m_started_count{0};
  std::atomic<uint64_t> m_taken{0};
  // Who does the part's work (under m_lock): nobody, the part thread, a
  // routing thread beginning a telegram on arrival, nobody while the part
  // thread owes the finish of the telegram begun (m_arrived), or the thread
  // of finish_soon finishing it.
  enum class Work : uint8_t { Idle, Thread, Arriving, Arrived, Finishing };
  Work m_work = Work::Idle;
  _eib_telegram m_arrived;
  // When the last telegram's work ended (pace time, under m_lock): with a
  // send gap of one turn the next may begin on arrival one turn later.
  int64_t m_last_end = 0;
  // When the part thread finishes that telegram at the latest (pace time).
  int64_t m_finish_due = 0;
  // A telegram begun on arrival is not finished yet (from the claim until
  // the part thread takes it over; set under m_lock, read without it).
  std::atomic<bool> m_owed{false};
  // Routing threads that claimed the part's work in OnNetvar and have not
  // left begin_on_arrival; the owner waits for them before the part goes.
  std::atomic<int> m_arrivals{0};
  // When the work begun on arrival is to be finished (pace time), or
  // CPartPacer::kNever.
  int64_t finish_due() const;

  // No room for senders (holds_senders); set and cleared under m_lock.
  std::atomic<bool> m_full{false};
  // When the device last took a telegram the part acts on (ms of
  // pace time), kNeverMs: not yet.
  static constexpr int64_t kNeverMs = INT64_MIN / 2;
  std::atomic<int64_t> m_progress_ms{kNeverMs};
  // When the part last ran out of room (ms of pace time).
  std::atomic<int64_t> m_full_since_ms{kNeverMs};
  bool m_not_delivered = false;  // part thread
  std::atomic<int64_t> m_progress_window_ms{kProgressWindowMs};
  std::atomic<int64_t> m_drop_report_ms{kDropReportMs};
  std::atomic<uint64_t> m_dropped{0};
  // Dropped since the last log line, and when that was (under m_lock).
  uint64_t m_drops_unreported = 0;
  int64_t m_drop_reported_ms = kNeverMs;
  // The drops to report now (m_lock held): those not yet counted by a line
  // once the period since the last line has passed, else 0.
  uint64_t due_drops_locked(int64_t now_ms);
  std::function<void()> m_room_hook;
  // Clears m_full once the queue is down to half (m_lock held); true when
  // the room hook is to be called.
  bool room_again_locked();

  std::mutex m_wake_mutex;
  std::condition_variable m_wake;
  bool m_woken = false;  // under m_wake_mutex
  // Until when a paced part thread sleeps (pace time, 0: it does not;
  // under m_wake_mutex).
  int64_t m_sleeping_until = 0;
  // A telegram's start on arrival ended (the part thread may wait for it
  // in claim_work); with m_wake_mutex.
  std::condition_variable m_arrival_ended;
  std::thread m_thread;
};
