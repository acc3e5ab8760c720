#include "logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clock.h"
#include "daemon_flags.h"
#include "settings_gate.h"
#include "eis_codec.h"
#include "ini_file.h"
#include "log.h"
#include "thread.h"

namespace {

constexpr const char* kIniSection = "Global";
constexpr const char* kBufferSuffix = ".cbuf.log";
// Seconds a new buffer file's stamp may move on to find a free name.
constexpr int kNameTries = 86400;
// "%Y_%m_%d_%H_%M_%S": digits per field, fields joined by "_".
constexpr int kStampDigits[] = {4, 2, 2, 2, 2, 2};

bool IsStamp(const std::string& s) {
  size_t pos = 0;
  for (size_t f = 0; f < sizeof(kStampDigits) / sizeof(kStampDigits[0]); ++f) {
    if (f > 0) {
      if (pos >= s.size() || s[pos] != '_') return false;
      ++pos;
    }
    for (int d = 0; d < kStampDigits[f]; ++d, ++pos) {
      if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    }
  }
  return pos == s.size();
}

std::string HistoryKey(int k) { return "Buffer_History_" + std::to_string(k); }

}  // namespace

// ---------------------------------------------------------------------------
// CLogBuffer

CLogBuffer::CLogBuffer(CConfig& config) : m_config(config) {}

std::string CLogBuffer::NewBufferFileName() const {
  // A name already taken (two rotations within one second, a clock set back,
  // the hour repeated when summer time ends) moves on by a second: no buffer
  // file is ever written over by the next one.
  struct tm now = GetClock().local_now();
  const time_t base = mktime(&now);
  std::string path;
  for (int k = 0; k < kNameTries; ++k) {
    const time_t t = base + k;
    struct tm at;
    localtime_r(&t, &at);
    char stamp[128];
    strftime(stamp, sizeof(stamp), "%Y_%m_%d_%H_%M_%S", &at);
    path = m_config.GetConfigDir() + stamp + kBufferSuffix;
    if (path != m_active_path && !FileExists(path)) break;
  }
  return path;
}

bool CLogBuffer::IsBufferFileName(const std::string& path) const {
  const std::string dir = m_config.GetConfigDir();
  const size_t suffix = strlen(kBufferSuffix);
  if (path.size() <= dir.size() + suffix || path.compare(0, dir.size(), dir) != 0) return false;
  if (path.compare(path.size() - suffix, suffix, kBufferSuffix) != 0) return false;
  return IsStamp(path.substr(dir.size(), path.size() - dir.size() - suffix));
}

void CLogBuffer::Init() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_enabled.store(false);
  const _logging_config& cfg = m_config.m_logging_config;
  CAddrIndex logged;
  for (int i = 0; i < LOG_WINDOW_COUNT; ++i) {
    for (int j = 0; j < LOG_CHANNEL_COUNT; ++j) {
      m_latest[i][j] = _log_record();
      m_new_value[i][j] = 0;
      m_countdown[i][j] = 0;
      m_units[i][j] = _eib_unit();
      const _log_channel& ch = cfg.channels[i][j];
      if (ch.EibUnitName[0] == '\0') continue;
      m_countdown[i][j] = ch.Filter;
      m_config.FindEibUnit(ch.EibUnitName, m_units[i][j]);
      const uint32_t pos = static_cast<uint32_t>(i * LOG_CHANNEL_COUNT + j);
      logged.Add(m_units[i][j].Addr_Write, pos);
      for (const uint8_t* listen : m_units[i][j].Addr_Listen) logged.Add(listen, pos);
    }
  }
  m_logged.Replace(logged);
  const std::string dir = m_config.GetConfigDir();
  m_log_path = dir + LOG_FILE_NAME;

  // The ini may have been uploaded by a panel: only a name of the form the
  // logger creates, inside the configuration folder, is taken over.
  CIniFile ini;
  ini.Read(dir, LOG_INI_NAME);
  m_active_path = ini.GetString(kIniSection, "BufferFilename_Act", "");
  if (!IsBufferFileName(m_active_path)) {
    m_active_path = NewBufferFileName();
    ini.PutString(kIniSection, "BufferFilename_Act", m_active_path);
    if (!ini.Write()) write_log("ERROR WRITE LOG: %s\n", ini.GetPath().c_str());
  }

  m_history = cfg.History;
  if (m_history > 365 || m_history < 0) m_history = 8;

  // Both files first, then one maintenance: records it moves out of the
  // recent log must land in the loaded overflow buffer, not in the one the
  // second read replaces.
  ReadFile(m_log_path, m_recent, false);
  ReadFile(m_active_path, m_overflow, false);
  MaintainLocked();
  m_enabled.store(true);
}

void CLogBuffer::Append(const _log_record& rec) {
  if (m_activation.load() > 0) return;
  m_recent.push_back(rec);
}

void CLogBuffer::AddTelegram(const _eib_telegram& tel) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_enabled.load() || m_disk_low.load() || tel.cmd == CMD_READ) return;
  const _logging_config& cfg = m_config.m_logging_config;
  _log_record rec;
  memcpy(rec.src, tel.src, 3);
  memcpy(rec.dest, tel.dest, 3);
  rec.cmd = tel.cmd;

  int hit_i = -1;
  int hit_j = -1;
  for (int i = 0; i < LOG_WINDOW_COUNT && hit_i < 0; ++i) {
    for (int j = 0; j < LOG_CHANNEL_COUNT; ++j) {
      const _log_channel& ch = cfg.channels[i][j];
      const _eib_unit& unit = m_units[i][j];
      if (ch.Activ == 0 || !unit.has_addr(tel.dest)) continue;
      uint8_t data[EIS_DATA_SIZE];
      memcpy(data, tel.data, sizeof(data));
      rec.value = DecodeEisValue(unit.Eis_Typ, data);
      rec.eis = unit.Eis_Typ;
      rec.time = static_cast<int64_t>(GetClock().now());
      if (ch.Filter != 0) {
        m_latest[i][j] = rec;
        m_new_value[i][j] = 1;
        continue;
      }
      hit_i = i;
      hit_j = j;
      break;
    }
  }
  if (hit_i < 0) return;
  if (cfg.ChangesOnly != 0) {
    if (rec.value == m_latest[hit_i][hit_j].value) return;
    m_latest[hit_i][hit_j] = rec;
  }
  Append(rec);
}

void CLogBuffer::SampleChannels() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const _logging_config& cfg = m_config.m_logging_config;
  for (int i = 0; i < LOG_WINDOW_COUNT; ++i) {
    for (int j = 0; j < LOG_CHANNEL_COUNT; ++j) {
      const _log_channel& ch = cfg.channels[i][j];
      if (ch.EibUnitName[0] == '\0' || ch.Filter <= 0) continue;
      if (m_countdown[i][j] > 0) --m_countdown[i][j];
      if (m_countdown[i][j] == 0 && m_new_value[i][j]) {
        Append(m_latest[i][j]);
        m_countdown[i][j] = ch.Filter;
        m_new_value[i][j] = 0;
      }
    }
  }
}

bool CLogBuffer::CountActivation() {
  int left = m_activation.load();
  if (left <= 0) return false;
  m_activation.store(--left);
  if (left == 0) write_log("Logger activated\n");
  return left == 0;
}

int64_t CLogBuffer::WindowSeconds() const {
  const _logging_config& cfg = m_config.m_logging_config;
  static const int64_t kUnit[] = {3600, 86400, 604800};
  int suffix = cfg.MaxInternalLogSuffix;
  if (suffix < 0) suffix = 0;
  if (suffix > 2) suffix = 2;
  return static_cast<int64_t>(cfg.MaxInternalLog) * kUnit[suffix];
}

void CLogBuffer::Maintain() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  MaintainLocked();
}

void CLogBuffer::MaintainLocked() {
  const uint32_t max_count = m_config.LogMaxRecordCount;
  if (m_recent.size() > 2) {
    const int64_t window = WindowSeconds();
    const int64_t newest = m_recent.back().time;
    size_t k = 0;
    while (k < m_recent.size() && newest - m_recent[k].time > window) ++k;
    m_overflow.insert(m_overflow.end(), m_recent.begin(), m_recent.begin() + k);
    m_recent.erase(m_recent.begin(), m_recent.begin() + k);
    if (max_count != 0 && m_recent.size() > max_count) {
      const size_t n = std::min(kTrimBlock, m_recent.size());
      m_overflow.insert(m_overflow.end(), m_recent.begin(), m_recent.begin() + n);
      m_recent.erase(m_recent.begin(), m_recent.begin() + n);
    }
    if (m_overflow.size() > 2 && (m_overflow.back().time - m_overflow.front().time > window ||
                                  (max_count != 0 && m_overflow.size() > max_count))) {
      RotateBufferLocked();
    }
  }
  if (++m_disk_check >= kDiskCheckEvery) {
    m_disk_check = 0;
    const uint32_t min_mb = m_config.LogMinimumFreeDiskSpaceMB;
    if (m_enabled.load() && min_mb != 0) {
      const int64_t free_mb = static_cast<int64_t>(GetDiskFreeMB("/"));
      m_disk_low.store(free_mb != 0 && free_mb < static_cast<int64_t>(min_mb));
    }
  }
}

void CLogBuffer::RotateBuffer() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  RotateBufferLocked();
}

void CLogBuffer::RotateBufferLocked() {
  if (m_history == 0) return;
  CIniFile ini;
  ini.Read(m_config.GetConfigDir(), LOG_INI_NAME);
  WriteFile(m_active_path, m_overflow);
  m_overflow.clear();
  m_active_path = NewBufferFileName();
  ini.PutString(kIniSection, "BufferFilename_Act", m_active_path);

  std::vector<std::string> ring;
  for (int k = 0; k < m_history; ++k) {
    std::string name = ini.GetString(kIniSection, HistoryKey(k), "");
    // A name the logger did not make is never deleted.
    if (!name.empty() && !IsBufferFileName(name)) name.clear();
    ring.push_back(name);
  }
  int count = ini.GetInt(kIniSection, "Buffer_Count_Max", 0) + 1;
  if (count > m_history) {
    count = m_history;
    if (!ring.front().empty() && ring.front() != m_active_path) remove(ring.front().c_str());
  }
  ini.PutInt(kIniSection, "Buffer_Count_Max", count);
  ring.erase(ring.begin());
  ring.push_back(m_active_path);
  for (int k = 0; k < m_history; ++k) ini.PutString(kIniSection, HistoryKey(k), ring[k]);
  if (!ini.Write()) write_log("ERROR WRITE LOG: %s\n", ini.GetPath().c_str());
}

void CLogBuffer::SaveAll() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  WriteFile(m_log_path, m_recent);
  WriteFile(m_active_path, m_overflow);
}

void CLogBuffer::Clear() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_enabled.store(false);
  m_recent.clear();
  WriteFile(m_log_path, m_recent);
  m_enabled.store(true);
}

int CLogBuffer::WriteFile(const std::string& path, const std::vector<_log_record>& list) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (path.empty()) return 0;
  const bool was_enabled = m_enabled.exchange(false);
  write_log("Write: %s\n", path.c_str());
  const bool ok = WriteRecordFile(path, list);
  m_enabled.store(was_enabled);
  if (!ok) {
    write_log("ERROR WRITE LOG: %s\n", path.c_str());
    return 0;
  }
  write_log("finished %d records\n", static_cast<int>(list.size()));
  return 1;
}

int CLogBuffer::ReadFile(const std::string& path, std::vector<_log_record>& list, bool maintain) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const bool was_enabled = m_enabled.exchange(false);
  const bool ok = ReadRecordFile(path, list);
  if (!ok) {
    write_log("ERROR READ LOG: %s\n", path.c_str());
    m_enabled.store(was_enabled);
    return 0;
  }
  write_log("Read: %s\n", path.c_str());
  if (maintain) MaintainLocked();
  write_log("Read OK: %d records\n", static_cast<int>(list.size()));
  m_enabled.store(was_enabled);
  return 1;
}

std::vector<_log_record> CLogBuffer::RecentLog() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_recent;
}

std::vector<_log_record> CLogBuffer::OverflowBuffer() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_overflow;
}

size_t CLogBuffer::RecentCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_recent.size();
}

std::string CLogBuffer::LogFilePath() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_log_path;
}

std::string CLogBuffer::ActiveBufferPath() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_active_path;
}

// ---------------------------------------------------------------------------
// CQuarzel_LOGD

CQuarzel_LOGD::CQuarzel_LOGD(CConfig& config, PanelSend send)
    : m_buffer(config), m_send(std::move(send)) {}

CQuarzel_LOGD::~CQuarzel_LOGD() {
  m_quit.store(true);
  m_wake.Wake();
  if (m_thread.joinable()) m_thread.join();
}

int CQuarzel_LOGD::start(bool with_thread) {
  m_buffer.SetActivation(CLogBuffer::kActivationSeconds);
  stop();
  m_buffer.Init();
  m_started.store(true);
  if (with_thread && !m_thread_created) {
    m_thread_created = true;
    m_thread = StartThread(&CQuarzel_LOGD::thread_logd, this);
  }
  return 1;
}

int CQuarzel_LOGD::stop() {
  m_queue.Clear();
  m_buffer.SaveAll();
  return 1;
}

void CQuarzel_LOGD::OnNetvar(_eib_telegram tel) {
  if (g_reinit.load() || !m_started.load()) return;
  m_queue.Push(tel);
  // A telegram that no channel logs waits for the next pass, which takes
  // it in its order and changes nothing with it.
  if (m_buffer.MayLog(tel)) m_wake.Wake();
}

size_t CQuarzel_LOGD::queue_size() const { return m_queue.Size(); }

int64_t CQuarzel_LOGD::SleepBeforeNextSecond() const { return 1000 - GetClock().now_ms() % 1000; }

void CQuarzel_LOGD::thread_logd() {
  while (!m_quit.load()) {
    bool passed = false;
    {
      // Sampling reads the logging settings: not while a reload runs.
      CSettingsTurn settings;
      if (settings && !g_reinit.load()) {
        Pass();
        passed = true;
        m_thread_passes.fetch_add(1);
      }
    }
    m_wake.WaitFor(passed ? SleepBeforeNextSecond() : kReinitPauseMs);
  }
}

void CQuarzel_LOGD::Pass() {
  if (g_reinit.load()) return;
  const struct tm now = GetClock().local_now();
  if (now.tm_sec != m_last_second) {
    m_last_second = now.tm_sec;
    ++m_pending_seconds;
    ++m_five_seconds;
    ++m_hour_seconds;
  }
  if (m_pending_seconds > 0) {
    m_buffer.CountActivation();
    m_buffer.SampleChannels();
    // Once per low spell: a line every second would fill the disk further.
    const bool low = m_buffer.disk_low();
    if (low && !m_disk_low_logged) write_log("logger: too less disk space, logger disabled!\n");
    if (!low && m_disk_low_logged) write_log("logger: disk space enough again, logger enabled\n");
    m_disk_low_logged = low;
    m_pending_seconds = 0;
  }
  if (m_five_seconds > 4) {
    m_buffer.Maintain();
    m_five_seconds = 0;
  }
  if (m_hour_seconds > 3599) {
    m_buffer.SaveAll();
    m_hour_seconds = 0;
  }
  ServeRequests();
  DrainQueue();
}

void CQuarzel_LOGD::DrainQueue() {
  _eib_telegram tel;
  while (m_queue.Take(tel)) m_buffer.AddTelegram(tel);
}
