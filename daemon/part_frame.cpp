#include "part_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "daemon_flags.h"
#include "log.h"
#include "settings_gate.h"
#include "thread.h"

namespace {

int64_t pace_now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t pace_now_ms() { return pace_now() / 1000; }

}  // namespace

CDaemonPart::CDaemonPart(const PartDescriptor& descriptor, const CConfig& config)
    : m_desc(descriptor), m_config(config), m_readings(descriptor.name) {}

bool TakeRoutedValue(const _eib_telegram& tel, _eib_unit& point) {
  if (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE) return false;
  if (point.Eis_Typ == EIS_NONE || !point.has_addr(tel.dest)) return false;
  tel.get_data(point.Value);
  return true;
}

void PartDeleter::operator()(CDaemonPart* part) const {
  if (part == nullptr) return;
  {
    // Under the lock that claims the part's work: no routing thread begins
    // a telegram on arrival after this, and one that has begun leaves the
    // part before it goes.
    std::lock_guard<std::mutex> guard(part->m_lock);
    part->m_quit.store(true);
  }
  while (part->m_arrivals.load() > 0) std::this_thread::yield();
  part->interrupt_device();
  part->end_thread();
  delete part;
}

CDaemonPart::~CDaemonPart() {
  if (m_thread.joinable()) {
    // The derived part is gone already while its thread may still run one
    // of its hooks: a part must be held by a PartPtr.
    write_log("%s destroyed with its thread running\n", m_desc.name);
    fprintf(stderr, "%s destroyed with its thread running\n", m_desc.name);
    std::abort();
  }
}

void CDaemonPart::end_thread() {
  m_quit.store(true);
  { std::lock_guard<std::mutex> lock(m_wake_mutex); }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

int CDaemonPart::start() {
  stop();
  // Whatever was open went with stop (or goes with prepare_start); a part
  // switched off reports itself not running.
  m_device_up.store(false);
  const bool on = m_desc.enable_key == nullptr || m_desc.enable_key(m_config) != 0;
  m_enabled.store(on);
  if (!on) {
    if (m_desc.leaves_when_disabled) m_wake.notify_all();
    return m_desc.disabled_result;
  }
  if (!prepare_start()) return m_desc.disabled_result;
  ++m_started_count;
  m_device_up.store(open_device());
  if (m_desc.family == PartFamily::NoThread) return 1;
  m_stop_request.store(false);
  ensure_thread();
  // A running thread plans its turns again with the new settings.
  wake();
  return 1;
}

void CDaemonPart::ensure_thread() {
  if (m_thread_flag.load()) return;          // the running thread picks up the new settings
  if (m_thread.joinable()) m_thread.join();  // a thread that already left
  m_thread_flag.store(true);
  m_thread = StartThread(&CDaemonPart::thread_loop, this);
}

int CDaemonPart::stop() {
  if (m_desc.family != PartFamily::StopFlag) {
    close_device();
    clear_queue();
    return 1;
  }
  m_stop_request.store(true);
  { std::lock_guard<std::mutex> lock(m_wake_mutex); }
  m_wake.notify_all();
  close_device();
  clear_queue();
  std::unique_lock<std::mutex> lock(m_wake_mutex);
  m_wake.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                  [this] { return !m_thread_flag.load(); });
  return 1;
}

void CDaemonPart::clear_queue() {
  bool room = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.clear();
    room = room_again_locked();
  }
  if (room && m_room_hook) m_room_hook();
}

bool CDaemonPart::room_again_locked() {
  if (!m_full.load() || m_queue.size() > m_desc.bound / 2) return false;
  m_full.store(false);
  return true;
}

size_t CDaemonPart::queue_size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

int64_t CDaemonPart::progress_window_end_ms() const {
  return std::max(m_progress_ms.load(), m_full_since_ms.load()) + m_progress_window_ms.load();
}

bool CDaemonPart::makes_progress() const { return pace_now_ms() < progress_window_end_ms(); }

int64_t CDaemonPart::hold_left_ms() const {
  return std::max<int64_t>(1, progress_window_end_ms() - pace_now_ms());
}

bool CDaemonPart::holds(const _eib_telegram& tel) const {
  if (!m_full.load() || !holds_senders() || IsInternalAddress(tel.dest)) return false;
  return makes_progress() && acts_on(tel);
}

bool CDaemonPart::working() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_work != Work::Idle;
}

void CDaemonPart::OnNetvar(_eib_telegram tel) {
  if (g_reinit.load()) return;
  switch (m_desc.gate) {
    case NetvarGate::Never:
      return;
    case NetvarGate::EnableAndThread:
      if (!m_enabled.load()) return;
      // fall through
    case NetvarGate::ThreadOnly:
      if (!m_thread_flag.load()) return;
      break;
  }
  const bool acts = acts_on(tel);
  bool claimed = false;
  int64_t last_end = 0;
  Queued queued{false, 0};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (acts && starts_on_arrival() && paced() && !m_quit.load() && m_work == Work::Idle &&
        m_queue.empty()) {
      // The part thread is idle with nothing to take: this thread begins
      // the telegram's work.
      m_work = Work::Arriving;
      m_owed.store(true);
      m_finish_due = pace_now() + int64_t{finish_after_ms()} * 1000;
      last_end = m_last_end;
      m_arrivals.fetch_add(1);
      claimed = true;
    } else {
      queued = queue_locked(tel, acts, false);
    }
  }
  if (claimed) {
    begin_on_arrival(tel, last_end);
    return;
  }
  report_drops(queued.reported);
  if (queued.wake) {
    { std::lock_guard<std::mutex> lock(m_wake_mutex); }
    m_wake.notify_all();
  }
}

CDaemonPart::Queued CDaemonPart::queue_locked(const _eib_telegram& tel, bool acts, bool front) {
  Queued queued{false, 0};
  if (m_queue.size() > m_desc.bound) {
    // Only the oldest goes, so that the newest telegrams up to the bound
    // all stay: a link that comes back sends every one of them.
    m_queue.pop_front();
    m_dropped.fetch_add(1);
    // Reported at once, then at most once a period with what came since
    // (report_due_drops writes what is left when the period has ended).
    m_drops_unreported += 1;
    queued.reported = due_drops_locked(pace_now_ms());
  }
  const bool was_empty = m_queue.empty();
  if (front) {
    m_queue.push_front(tel);
  } else {
    m_queue.push_back(tel);
  }
  if (holds_senders() && m_queue.size() + kFullMargin >= m_desc.bound && !m_full.load()) {
    // A part that has just filled up gets one progress window to show that
    // its device takes telegrams.
    m_full_since_ms.store(pace_now_ms());
    m_full.store(true);
  }
  // The thread looks at the queue before it sleeps: only the first
  // telegram of a queue can find it asleep, or the first it acts on
  // after telegrams queued without a wake-up.
  if (was_empty) m_unwoken = false;
  if (acts) {
    queued.wake = was_empty || m_unwoken;
    m_unwoken = false;
  } else if (was_empty) {
    m_unwoken = true;
  } else if (m_unwoken && m_queue.size() * 2 >= m_desc.bound) {
    // Telegrams nobody woke the thread for never fill the queue to its
    // bound: at half of it the thread takes them.
    queued.wake = true;
    m_unwoken = false;
  }
  return queued;
}

uint64_t CDaemonPart::due_drops_locked(int64_t now_ms) {
  if (m_drops_unreported == 0 || now_ms - m_drop_reported_ms < m_drop_report_ms.load()) return 0;
  const uint64_t due = m_drops_unreported;
  m_drops_unreported = 0;
  m_drop_reported_ms = now_ms;
  return due;
}

void CDaemonPart::report_due_drops() {
  uint64_t due = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    due = due_drops_locked(pace_now_ms());
  }
  report_drops(due);
}

bool CDaemonPart::set_device_silent(int device, bool silent) {
  if (device < 0 || device >= kMaxDevices) return false;
  std::lock_guard<std::mutex> guard(m_silent_lock);
  if (m_silent.test(static_cast<size_t>(device)) == silent) return false;
  m_silent.set(static_cast<size_t>(device), silent);
  m_devices_answer.store(m_silent.none());
  return true;
}

bool CDaemonPart::device_silent(int device) { return set_device_silent(device, true); }

bool CDaemonPart::device_answered(int device) { return set_device_silent(device, false); }

bool CDaemonPart::device_heard(int device, DeviceHeard heard) {
  if (heard == DeviceHeard::Nothing) return false;
  return set_device_silent(device, heard == DeviceHeard::Silent);
}

bool CDaemonPart::device_in_outage(int device) const {
  if (device < 0 || device >= kMaxDevices) return false;
  std::lock_guard<std::mutex> guard(m_silent_lock);
  return m_silent.test(static_cast<size_t>(device));
}

void CDaemonPart::report_drops(uint64_t dropped) const {
  if (dropped == 0 || !m_enabled.load()) return;
  write_log("%s - queue full, %llu oldest telegrams dropped\n", m_desc.name,
            static_cast<unsigned long long>(dropped));
}

void CDaemonPart::work_taken(const _eib_telegram& tel, bool finish) {
  ++m_taken;
  m_not_delivered = false;
  if (finish) {
    finish_work(tel);
  } else {
    work(tel);
  }
  if (!m_not_delivered && holds_senders() && acts_on(tel)) m_progress_ms.store(pace_now_ms());
}

void CDaemonPart::wake() {
  {
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    m_woken = true;
  }
  m_wake.notify_all();
}

bool CDaemonPart::take(_eib_telegram& tel) {
  bool room = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A part switched off while its thread was on its way here (past the
    // check at the start of its turn) takes nothing: what is queued waits,
    // as for any part switched off. Seen after the telegram was queued, so
    // a switch-off before the queueing is seen.
    if (m_queue.empty() || !m_enabled.load()) return false;
    tel = m_queue.front();
    m_queue.pop_front();
    room = room_again_locked();
  }
  if (room && m_room_hook) m_room_hook();
  return true;
}

void CDaemonPart::Msg(int id, uint32_t size, const char* data, int conn) {
  (void)id;
  (void)size;
  (void)data;
  (void)conn;
}

bool CDaemonPart::should_leave() const {
  if (m_quit.load()) return true;
  if (m_desc.family == PartFamily::StopFlag && (m_stop_request.load() || g_stop.load())) {
    return true;
  }
  return m_desc.leaves_when_disabled && !m_enabled.load();
}

bool CDaemonPart::sleep_turn(int ms) {
  std::unique_lock<std::mutex> lock(m_wake_mutex);
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return should_leave(); });
  return !should_leave();
}

CDaemonPart::Wake CDaemonPart::sleep_until_turn(std::chrono::steady_clock::time_point due,
                                                bool turn_planned) {
  // Without a planned turn only telegrams and wake-ups matter; the daemon's
  // stop flag, which nobody signals, is looked at once a second.
  if (!turn_planned)
    due = std::chrono::steady_clock::now() + std::chrono::milliseconds(idle_look_ms());
  const auto woken = [this] { return should_leave() || m_woken || queue_size() > 0; };
  std::unique_lock<std::mutex> lock(m_wake_mutex);
  m_wake.wait_until(lock, due, woken);
  if (should_leave()) return Wake::Leave;
  if (queue_size() > 0) return Wake::Telegrams;
  if (m_woken) {
    m_woken = false;
    return Wake::Replan;
  }
  return turn_planned ? Wake::Turn : Wake::Idle;
}

int CDaemonPart::planned_turns() {
  if (!has_turn_work()) return CPartPacer::kNoTurnWork;
  // The plan may read the settings: not while a reload runs (the next turn
  // then comes as usual).
  CSettingsTurn settings;
  if (!settings || !m_enabled.load()) return 1;
  const int turns = turns_until_turn_work();
  return turns > 0 ? turns : CPartPacer::kNoTurnWork;
}

bool CDaemonPart::run_turn(bool with_turn_hook) {
  // The device hooks read the part's settings: not while a reload runs.
  CSettingsTurn settings;
  if (!settings || !m_enabled.load() || !device_ready()) return false;
  if (with_turn_hook) turn();
  _eib_telegram tel;
  while (take(tel)) work_taken(tel, false);
  return true;
}

void CDaemonPart::begin_on_arrival(const _eib_telegram& tel, int64_t last_end) {
  bool begun = false;
  {
    // The work reads the part's settings: not while a reload runs.
    CSettingsTurn settings;
    if (settings && m_enabled.load() && device_ready()) {
      // A gap of one turn: the pacer lets a telegram that finds the queue
      // empty go at once, yet never sooner than a turn after the last; a
      // longer gap makes every telegram wait.
      const int gap = send_gap_turns();
      const bool gap_passed =
          gap <= 0 || (gap == 1 && pace_now() >= last_end + int64_t{m_desc.turn_ms} * 1000);
      begun = gap_passed && start_work(tel);
    }
  }
  Queued queued{false, 0};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (begun) {
      m_work = Work::Arrived;
      m_arrived = tel;
    } else {
      m_work = Work::Idle;
      m_owed.store(false);
      // What was queued meanwhile came later.
      queued = queue_locked(tel, true, true);
    }
  }
  report_drops(queued.reported);
  {
    // The part thread finishes the work (at once, or by the time its part
    // calls finish_soon, which it sleeps until at the latest), or takes the
    // telegram.
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    if (!begun || finish_after_ms() == 0 || m_sleeping_until > m_finish_due) {
      m_woken = true;
      m_wake.notify_all();
    }
    m_arrival_ended.notify_all();
  }
  // An answer that came while the work was being begun.
  if (begun && begun_work_answered()) finish_soon();
  // The last touch of the part (PartDeleter waits for it).
  m_arrivals.fetch_sub(1);
}

int64_t CDaemonPart::claim_work(CPartPacer& pacer, bool ready) {
  bool owed = false;
  _eib_telegram tel;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_work != Work::Arriving && m_work != Work::Finishing) {
        owed = m_work == Work::Arrived;
        if (owed) tel = m_arrived;
        m_owed.store(false);
        m_work = Work::Thread;
        break;
      }
    }
    // A routing thread is beginning a telegram (or the thread of
    // finish_soon finishing one); it says when it has.
    std::unique_lock<std::mutex> lock(m_wake_mutex);
    m_arrival_ended.wait(lock, [this] {
      std::lock_guard<std::mutex> guard(m_lock);
      return m_work != Work::Arriving && m_work != Work::Finishing;
    });
  }
  if (!owed) return -1;
  // Paused (re-initialisation, disabled, no device): the device work that
  // is left goes.
  if (ready) {
    work_taken(tel, true);
  } else {
    ++m_taken;
  }
  const int64_t end = pace_now();
  pacer.taken(end, queue_size() > 0);
  return end;
}

void CDaemonPart::finish_soon() {
  if (!m_owed.load()) return;
  {
    // The work reads the part's settings: not while a reload runs. With a
    // send gap the part thread keeps the pace of what follows.
    CSettingsTurn settings;
    _eib_telegram tel;
    bool here = false;
    if (settings && begun_work_answered() && send_gap_turns() <= 0) {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_work == Work::Arrived && m_queue.empty()) {
        tel = m_arrived;
        m_work = Work::Finishing;
        m_owed.store(false);
        here = true;
      }
    }
    if (!here) {
      wake();
      return;
    }
    // As the part thread would: counted, and progress when delivered.
    if (m_enabled.load() && device_ready()) {
      work_taken(tel, true);
    } else {
      ++m_taken;
    }
  }
  release_work(pace_now());
  {
    // A part thread that waits to claim goes on; what was queued meanwhile
    // is its.
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    m_arrival_ended.notify_all();
  }
  if (queue_size() > 0) wake();
}

int64_t CDaemonPart::finish_due() const {
  if (!m_owed.load()) return CPartPacer::kNever;
  std::lock_guard<std::mutex> guard(m_lock);
  return m_finish_due;
}

void CDaemonPart::release_work(int64_t last_end) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_work = Work::Idle;
  if (last_end >= 0) m_last_end = last_end;
}

bool CDaemonPart::sleep_paced(int64_t due, bool telegram_wakes) {
  const auto woken = [this, telegram_wakes] {
    return should_leave() || m_woken || (telegram_wakes && queue_size() > 0);
  };
  std::unique_lock<std::mutex> lock(m_wake_mutex);
  for (;;) {
    // A telegram begun on arrival since the plan is finished in time: its
    // start sees until when the thread sleeps.
    due = std::min(due, finish_due());
    // The daemon's stop flag, which nobody signals, is looked at once a
    // second. A look while a telegram begun on arrival waits for its answer
    // sleeps on: that telegram is finished on its answer or when due.
    const int64_t look = pace_now() + int64_t{idle_look_ms()} * 1000;
    const int64_t until_us = std::min(due, look);
    m_sleeping_until = until_us;
    const auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(until_us));
    const bool was_woken = m_wake.wait_until(lock, until, woken);
    if (was_woken || pace_now() >= due || finish_due() == CPartPacer::kNever) break;
  }
  m_sleeping_until = 0;
  m_woken = false;
  return !should_leave();
}

bool CDaemonPart::run_paced(CPartPacer& pacer) {
  CSettingsTurn settings;
  const bool ready = settings && m_enabled.load() && device_ready();
  int64_t last_end = claim_work(pacer, ready);
  if (!ready) {
    release_work(last_end);
    return false;
  }
  pacer.set_gap(send_gap_turns());
  const int turns = pacer.turns_due(pace_now());
  if (turns > 0) {
    turn_for(turns);
    pacer.turns_run(turns);
  }
  if (queue_size() == 0) {
    pacer.queue_empty();
  } else {
    const int64_t now = pace_now();
    _eib_telegram tel;
    if (now >= pacer.take_due(now) && take(tel)) {
      work_taken(tel, false);
      last_end = pace_now();
      pacer.taken(last_end, queue_size() > 0);
    }
  }
  pacer.plan_turns(has_turn_work() ? turns_until_turn_work() : CPartPacer::kNoTurnWork);
  release_work(last_end);
  return true;
}

void CDaemonPart::paced_loop() {
  // No turn runs without work: the thread sleeps until the turn hook is
  // due, a telegram may be taken or the part is woken.
  CPartPacer pacer(int64_t{m_desc.turn_ms} * 1000, pace_now());
  pacer.plan_turns(1);
  for (;;) {
    int64_t due = std::min(pacer.turn_due(), finish_due());
    const bool waiting = queue_size() > 0;
    if (waiting) due = std::min(due, pacer.take_due(pace_now()));
    if (due > pace_now() && !sleep_paced(due, !waiting)) break;
    if (should_leave()) break;
    if (!run_paced(pacer)) {
      // Paused (re-initialisation), disabled or no device: no turn counts.
      if (!sleep_turn(m_desc.pause_ms)) break;
      pacer.restart(pace_now());
    }
  }
}

void CDaemonPart::thread_loop() {
  if (paced()) {
    paced_loop();
    {
      // A telegram begun on arrival is not finished any more.
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_work == Work::Arrived) m_work = Work::Idle;
      m_owed.store(false);
    }
    thread_leaving();
    thread_left();
    return;
  }
  // Each turn comes the part's turn time after the previous one, or as
  // many turns later as the turn hook says it has no work before (the part
  // wakes the thread when that changes); telegrams that arrive meanwhile
  // are taken at once, the turn's own work waits for the turn. A part
  // without turn work sleeps until a telegram comes.
  const auto turn = std::chrono::milliseconds(m_desc.turn_ms);
  auto last = std::chrono::steady_clock::now();
  int planned = planned_turns();
  for (;;) {
    const Wake wake = sleep_until_turn(last + turn * std::max(planned, 1), planned > 0);
    if (wake == Wake::Leave) break;
    if (wake == Wake::Idle) continue;
    if (wake == Wake::Replan) {
      planned = planned_turns();
      continue;
    }
    if (wake == Wake::Telegrams) {
      // Paused or disabled: the telegrams wait for a turn that may take them.
      if (!run_turn(false) && !sleep_turn(m_desc.pause_ms)) break;
      continue;
    }
    // Paused (re-initialisation), disabled or no device: one more sleep.
    const bool ran = run_turn(true);
    if (!ran && !sleep_turn(m_desc.pause_ms)) break;
    last = std::chrono::steady_clock::now();
    planned = ran ? planned_turns() : 1;
  }
  // A created-once thread only ends with the part object or, for a part
  // that leaves when disabled, so that the next enabled start creates one.
  thread_leaving();
  thread_left();
}

void CDaemonPart::thread_left() {
  {
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    m_thread_flag.store(false);
  }
  m_wake.notify_all();  // a stop waits for it
}
