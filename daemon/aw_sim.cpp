/*
 * Records writes to configured data points and plays them back a week or more later at the same
 * local weekday, hour and minute. OnNetvar only queues telegrams; the worker thread takes them in
 * Pass, where Handle either switches recording or replay through the first two units or stores a
 * record. Pass also sends due records and writes the file about once an hour. m_lock guards the
 * record list, the replay position and the path, and is recursive because the locked methods call
 * each other. Starting one mode ends the other. start must set the path before the thread runs,
 * since the thread begins by reading that file.
 */
#include "aw_sim.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "clock.h"
#include "daemon_flags.h"
#include "settings_gate.h"
#include "log.h"
#include "parts.h"
#include "thread.h"

namespace {

constexpr int kUnitRecord = 0;
constexpr int kUnitReplay = 1;

// Local time makes a record of 07:00 in winter go out at 07:00 in summer as well.
struct tm LocalOf(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm out;
  localtime_r(&tt, &out);
  return out;
}

constexpr int kWeekMinutes = 7 * 24 * 60;

// Sunday 00:00 is minute 0; Monday 07:30 is (1 * 24 + 7) * 60 + 30 = 1890.
int WeekMinute(const struct tm& t) { return (t.tm_wday * 24 + t.tm_hour) * 60 + t.tm_min; }

// Minutes from one minute of the week to another, 0 .. kWeekMinutes - 1.
int MinutesFrom(int from, int to) {
  // The remainder of a negative number is negative in C++: from Saturday 23:59 (10079) to Sunday
  // 00:00 (0) gives -10079, which becomes 1.
  const int d = (to - from) % kWeekMinutes;
  return d < 0 ? d + kWeekMinutes : d;
}

// Minutes from now until the record's weekday, hour and minute come round,
// 0 (now) .. kWeekMinutes - 1.
int MinutesAhead(int64_t record_time, const struct tm& now) {
  return MinutesFrom(WeekMinute(now), WeekMinute(LocalOf(record_time)));
}

std::string AscTime(int64_t t) {
  struct tm tm = LocalOf(t);
  char buf[64];
  // The text of asctime_r ends in a newline of its own and needs at least 26 bytes.
  if (asctime_r(&tm, buf) == nullptr) return "";
  return buf;
}

}  // namespace

CQuarzel_AW_Sim::CQuarzel_AW_Sim(CConfig& config, PanelSend panels, TelegramSend send)
    : m_config(config), m_panels(std::move(panels)), m_send(std::move(send)) {}

CQuarzel_AW_Sim::~CQuarzel_AW_Sim() {
  // Ends the loop even while the simulation is enabled. The join waits out the current sleep and
  // the last write in ThreadLeave.
  m_quit.store(true);
  if (m_thread.joinable()) m_thread.join();
}

int CQuarzel_AW_Sim::start(bool with_thread) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::string path = m_config.GetConfigDir() + AW_SIM_FILE_NAME;
    if (path != m_path && !m_path.empty() && m_running.load()) {
      // Another configuration: the recording in memory belongs to the old
      // folder; the new one's recording and switch states replace it.
      save();
      m_path = path;
      Resume();
    }
    m_path = path;
  }
  m_enabled.store(m_config.m_aw_sim_config.m_enable != 0);
  // With the simulation enabled this only empties the queue; disabled, it also waits for the
  // thread to leave.
  stop();
  if (!Enabled()) return 0;
  if (!m_running.load()) {
    // Assigning to a std::thread that is still joinable terminates the process.
    if (m_thread.joinable()) m_thread.join();  // a thread that left earlier
    // Set before the thread runs, so telegrams are queued at once and a second start makes no
    // second thread.
    m_running.store(true);
    if (with_thread) m_thread = StartThread(&CQuarzel_AW_Sim::thread_aw_sim_write, this);
  }
  return 1;
}

int CQuarzel_AW_Sim::stop() {
  m_queue.Clear();
  if (m_running.load() && !Enabled()) {
    // The wait is bounded: the result is 1 even if the thread is still running after kStopWaits
    // rounds.
    for (int i = 0; i < kStopWaits && m_running.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return 1;
}

void CQuarzel_AW_Sim::OnNetvar(_eib_telegram tel) {
  // Without a running worker nobody would empty the queue.
  if (g_reinit.load() || !Enabled() || !m_running.load()) return;
  m_queue.Push(tel);
}

void CQuarzel_AW_Sim::SendSwitchOff(const _eib_unit& unit) {
  if (unit.Eis_Typ == EIS_NONE) return;
  _eib_telegram tel;
  tel.init(CMD_WRITE, unit.Addr_Write, m_config.m_eibd_config.Addr_Sender, unit.Eis_Typ, 0.0);
  if (m_send) m_send(tel, CHANNEL_AW_SIM);
}

void CQuarzel_AW_Sim::SendRecord(const _log_record& r) {
  _eib_telegram tel;
  // The telegram carries the configured sender address, not the recorded source, and the value is
  // encoded by the recorded type.
  if (!tel.init_number(CMD_WRITE, r.dest, m_config.m_eibd_config.Addr_Sender, r.eis, r.value)) {
    write_log("CQuarzel_AW_Sim::record to %u/%u/%u holds no number, not replayed\n", r.dest[0],
              r.dest[1], r.dest[2]);
    return;
  }
  if (m_send) m_send(tel, CHANNEL_AW_SIM);
}

void CQuarzel_AW_Sim::Msg(int id, uint32_t, const void*, int conn) {
  if (id != MSG_AW_SIM_CLEAR) return;
  // Both modes end before the list is emptied, so recording does not simply carry on into the
  // cleared list.
  m_replay.store(false);
  m_recording.store(false);
  const _aw_sim_config& cfg = m_config.m_aw_sim_config;
  SendSwitchOff(cfg.EibUnit[kUnitRecord]);
  SendSwitchOff(cfg.EibUnit[kUnitReplay]);
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_records.clear();
    // The path is still empty when a clear comes before the first start.
    if (m_path.empty()) m_path = m_config.GetConfigDir() + AW_SIM_FILE_NAME;
    write_recording();
  }
  if (m_panels) m_panels(MSG_AW_SIM_CLEARED, 0, nullptr, conn);
}

void CQuarzel_AW_Sim::trim_recording() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // One or two records are kept whatever their age.
  if (m_records.size() <= 2) return;
  const int64_t keep = static_cast<int64_t>(m_config.m_aw_sim_config.m_record_days) * 86400;
  // Age counts from the newest record, not from the clock, so a recording left unused for months
  // stays whole. With m_record_days at 7, a record 604800 seconds older than the newest stays and
  // one a second older goes.
  const int64_t last = m_records.back().time;
  size_t k = 0;
  while (k < m_records.size() && last - m_records[k].time > keep) ++k;
  m_records.erase(m_records.begin(), m_records.begin() + k);
}

int CQuarzel_AW_Sim::write_recording() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  trim_recording();
  if (!WriteRecordFile(m_path, m_records)) {
    write_log("CQuarzel_AW_Sim::ERROR WRITE LOG: %s\n", m_path.c_str());
    return 0;
  }
  write_log("CQuarzel_AW_Sim::Write: %s\n", m_path.c_str());
  write_log("CQuarzel_AW_Sim::finished %d records\n", static_cast<int>(m_records.size()));
  return 1;
}

void CQuarzel_AW_Sim::save() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_running.load() && m_recording.load() && !m_path.empty()) write_recording();
}

int CQuarzel_AW_Sim::read_recording() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!ReadRecordFile(m_path, m_records)) {
    write_log("CQuarzel_AW_Sim::ERROR READ LOG: %s\n", m_path.c_str());
    return 0;
  }
  write_log("CQuarzel_AW_Sim::Read: %s\n", m_path.c_str());
  trim_recording();
  write_log("CQuarzel_AW_Sim::Read OK: %d records\n", static_cast<int>(m_records.size()));
  return 1;
}

void CQuarzel_AW_Sim::replay_seek() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A position at the end means no record is chosen; replay_step turns it into 0.
  m_pos = m_records.size();
  if (!m_replay.load() || m_recording.load() || m_records.empty()) return;
  // The first record of the current minute, else the one whose minute
  // comes next in the week: a replay started in a quiet minute goes on
  // with the week, not with the first record days away.
  const struct tm now = GetClock().local_now();
  m_pos = 0;
  // Above any possible distance, so the first record is always taken at first. The strict
  // comparison keeps the earliest of several records in one minute. At Monday 07:30 (1890), a
  // record of Sunday 08:00 (480) is 8670 minutes ahead and one of Monday 08:00 (1920) only 30, so
  // the latter wins.
  int best = kWeekMinutes;
  for (size_t i = 0; i < m_records.size() && best > 0; ++i) {
    const int ahead = MinutesAhead(m_records[i].time, now);
    if (ahead < best) {
      best = ahead;
      m_pos = i;
    }
  }
  // Without this the first step would take the time since an earlier replay as passed and skip
  // records.
  m_step_minute = WeekMinute(now);
  m_sent_in_minute = 0;
  write_log("CQuarzel_AW_Sim::Replay_Start: %s\n", AscTime(m_records[m_pos].time).c_str());
}

void CQuarzel_AW_Sim::skip_passed(int from, int to) {
  // The minutes from the last step's to now's; a clock put back has let no
  // minute pass.
  const int passed = MinutesFrom(from, to);
  // Going back from minute 600 to 595 gives 10075, more than half a week, and is taken as a clock
  // put back. A negative from means there was no step before.
  if (from < 0 || passed == 0 || passed > kWeekMinutes / 2) return;
  // At most one round, so the loop ends even when every record lies in the passed minutes.
  for (size_t k = 0; k < m_records.size(); ++k) {
    const int minute = WeekMinute(LocalOf(m_records[m_pos].time));
    // From 600 to 603, passed is 3: records of 600 to 602 are skipped, including those 600 had no
    // time for, and one of 603 (distance 3) stops the search.
    if (MinutesFrom(from, minute) >= passed) return;
    if (++m_pos >= m_records.size()) m_pos = 0;
  }
}

void CQuarzel_AW_Sim::replay_step() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_replay.load() || m_recording.load() || m_records.empty()) return;
  if (m_pos >= m_records.size()) m_pos = 0;
  // The test mode ignores the recorded times: each step sends the next record, round and round.
  if (m_config.m_aw_sim_config.m_record_test != 0) {
    const _log_record r = m_records[m_pos];
    write_log("CQuarzel_AW_Sim::Replay_Test: %s\n", AscTime(r.time).c_str());
    SendRecord(r);
    if (++m_pos >= m_records.size()) m_pos = 0;
    return;
  }
  // A record goes out once, in its own weekday, hour and minute: the ones
  // a minute had no time for (more than one a step goes out) are left for
  // the next week, and the records after them keep their minutes.
  const int now = WeekMinute(GetClock().local_now());
  if (now != m_step_minute) {
    skip_passed(m_step_minute, now);
    m_step_minute = now;
    m_sent_in_minute = 0;
  }
  const _log_record r = m_records[m_pos];
  if (WeekMinute(LocalOf(r.time)) != now) return;
  // A recording that all falls in this minute has gone out whole when the
  // position comes round to its first record again.
  if (m_sent_in_minute >= m_records.size()) return;
  write_log("CQuarzel_AW_Sim::Replay_Start: %s\n", AscTime(r.time).c_str());
  SendRecord(r);
  ++m_sent_in_minute;
  if (++m_pos >= m_records.size()) m_pos = 0;
}

void CQuarzel_AW_Sim::ThreadEnter() {
  write_log("CQuarzel_AW_Sim::thread_aw_sim_write - enter\n");
  m_running.store(true);
  Resume();
  m_pass = 0;
  // The first pass then only notes the second and does not count it.
  m_last_second = -1;
  m_seconds = 0;
}

void CQuarzel_AW_Sim::Resume() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_records.clear();
  read_recording();
  const _aw_sim_config& cfg = m_config.m_aw_sim_config;
  // The last known states of the two switches decide the mode, so recording or replay goes on
  // after a restart. If both are on, replay wins.
  const double record = m_config.ReadDebitValue(cfg.EibUnit[kUnitRecord].Name);
  const double replay = m_config.ReadDebitValue(cfg.EibUnit[kUnitReplay].Name);
  m_recording.store(record != 0);
  if (replay != 0) {
    m_replay.store(true);
    m_recording.store(false);
    replay_seek();
  } else {
    m_replay.store(false);
  }
}

void CQuarzel_AW_Sim::Handle(const _eib_telegram& tel) {
  if (tel.cmd == CMD_READ) return;
  _aw_sim_config& cfg = m_config.m_aw_sim_config;
  int k = 0;
  while (k < AW_SIM_UNIT_COUNT && !cfg.EibUnit[k].has_addr(tel.dest)) ++k;
  if (k == AW_SIM_UNIT_COUNT) return;
  _eib_unit& unit = cfg.EibUnit[k];
  // The unit's value follows every telegram that is not a read, but only a write switches a mode
  // or is recorded.
  memcpy(unit.Value, tel.data, EIS_DATA_SIZE);
  const double v = unit.get_value();
  if (tel.cmd != CMD_WRITE) return;
  if (k == kUnitRecord) {
    if (v != 0) {
      write_log("CQuarzel_AW_Sim::Record_Start\n");
      m_recording.store(true);
      m_replay.store(false);
      SendSwitchOff(cfg.EibUnit[kUnitReplay]);
    } else {
      // An off telegram while nothing is recorded must not write the file again.
      if (m_recording.load()) {
        write_recording();
        write_log("CQuarzel_AW_Sim::Record_Stop\n");
      }
      m_recording.store(false);
    }
  } else if (k == kUnitReplay) {
    if (v != 0) {
      write_log("CQuarzel_AW_Sim::Play_Start\n");
      m_recording.store(false);
      m_replay.store(true);
      // Needs both flags set first: replay_seek leaves the position at the end unless replay is on
      // and recording off.
      replay_seek();
      SendSwitchOff(cfg.EibUnit[kUnitRecord]);
    } else {
      if (m_replay.load()) write_log("CQuarzel_AW_Sim::Play_Stop\n");
      m_replay.store(false);
    }
  } else if (m_recording.load()) {
    _log_record r;
    memcpy(r.src, tel.src, 3);
    memcpy(r.dest, tel.dest, 3);
    r.eis = unit.Eis_Typ;
    r.cmd = CMD_WRITE;
    r.value = v;
    r.time = static_cast<int64_t>(GetClock().now());
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    record_write(r);
  }
}

// Takes no lock itself; the caller holds m_lock. The list is in time order, so walking back from
// the end finds all records of this minute.
void CQuarzel_AW_Sim::record_write(const _log_record& r) {
  const int64_t minute = r.time / 60;
  size_t in_minute = 0;
  size_t of_address = 0;
  size_t last_of_address = 0;
  for (size_t i = m_records.size(); i-- > 0 && m_records[i].time / 60 == minute;) {
    ++in_minute;
    if (memcmp(m_records[i].dest, r.dest, sizeof(r.dest)) != 0) continue;
    // The walk runs backwards, so the first hit is the newest record of the address.
    if (of_address++ == 0) last_of_address = i;
  }
  // At a limit the newest record of the address gives way to the new one, so the minute ends with
  // the latest value: with a limit of 2, the values 5, 6, 7 leave 5 and 7.
  if (of_address >= kRecordsPerAddressMinute ||
      (of_address > 0 && in_minute >= kRecordsPerMinute)) {
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(last_of_address));
  } else if (in_minute >= kRecordsPerMinute) {
    // An address new to a full minute is dropped, and logged once per minute only.
    if (m_full_minute != minute) {
      m_full_minute = minute;
      write_log("CQuarzel_AW_Sim::minute full, %d/%d/%d not recorded\n", r.dest[0], r.dest[1],
                r.dest[2]);
    }
    return;
  }
  m_records.push_back(r);
}

void CQuarzel_AW_Sim::Pass() {
  if (++m_pass >= kPassesPerStep) {
    m_pass = 0;
    replay_step();
  }
  const struct tm now = GetClock().local_now();
  if (now.tm_sec != m_last_second) {
    // Counts changes of the second, not elapsed time, so a clock that jumps by hours adds just
    // one.
    if (m_last_second >= 0) ++m_seconds;
    m_last_second = now.tm_sec;
    if (m_seconds >= 3600) {
      if (m_recording.load()) write_recording();
      m_seconds = 0;
    }
  }
  _eib_telegram tel;
  while (m_queue.Take(tel)) Handle(tel);
}

void CQuarzel_AW_Sim::ThreadLeave() {
  // Written before m_running goes false, because stop takes that flag as the sign that the thread
  // is done.
  if (m_recording.load()) write_recording();
  write_log("CQuarzel_AW_Sim::thread_aw_sim_write - leave\n");
  m_running.store(false);
}

void CQuarzel_AW_Sim::thread_aw_sim_write() {
  ThreadEnter();
  while (Enabled() && !g_stop.load() && !m_quit.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken anew in each round and given back before the next sleep. When it is not granted the
    // pass is left out and the telegrams stay queued.
    CSettingsTurn settings;
    if (!settings) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    Pass();
  }
  ThreadLeave();
}

std::vector<_log_record> CQuarzel_AW_Sim::Recording() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_records;
}

size_t CQuarzel_AW_Sim::replay_position() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_pos;
}
