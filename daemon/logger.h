// The telegram logger: records the values of the data points named by the
// logging configuration's 32 windows of 8 channels, keeps the recent records
// in quarzel.log and moves older ones into a ring of time-stamped buffer
// files listed in quarzel.log.ini. Panels fetch the files or ask for records
// of a time range over the message link (messages 30 to 39).
//
// CLogBuffer is the store; CQuarzel_LOGD is the daemon part around it (router
// channel 16): telegram queue, logger thread and the panel requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addr_index.h"
#include "config.h"
#include "log_record.h"
#include "msg_ids.h"
#include "netvar_receiver.h"
#include "service_links.h"
#include "thread.h"

constexpr const char* LOG_FILE_NAME = "quarzel.log";
constexpr const char* LOG_INI_NAME = "quarzel.log.ini";

// The store of the logger. Every public operation takes the store lock, so
// the main thread (Init, saves on stop) and the logger thread never work on
// the lists at the same time.
class CLogBuffer {
 public:
  static constexpr int kActivationSeconds = 60;
  static constexpr int kDiskCheckEvery = 362;  // Maintain calls between disk checks
  static constexpr size_t kTrimBlock = 500;

  explicit CLogBuffer(CConfig& config);

  // Resolves the channels, reads quarzel.log.ini, quarzel.log and the active
  // buffer file.
  void Init();
  void AddTelegram(const _eib_telegram& tel);
  // Whether AddTelegram may act on the telegram: any thread, without the
  // store's lock (a channel's address always answers true, another address
  // seldom).
  bool MayLog(const _eib_telegram& tel) const {
    return tel.cmd != CMD_READ && m_logged.MayHear(tel.dest);
  }
  // Once per second: logs the sampled channels that are due.
  void SampleChannels();
  // Every 5 seconds: ages the recent log into the overflow buffer, rotates
  // the buffer files, checks the free disk space.
  void Maintain();
  void RotateBuffer();
  // Saves the recent log to quarzel.log and the overflow buffer to the
  // active buffer file.
  void SaveAll();
  // Empties the recent log and quarzel.log.
  void Clear();
  // One second of the activation countdown; true when it just ended.
  bool CountActivation();
  void SetActivation(int seconds) { m_activation.store(seconds); }

  // Writes / reads one record list with the logger's log lines.
  int WriteFile(const std::string& path, const std::vector<_log_record>& list);
  // maintain false: no maintenance after the read (Init runs one after both reads).
  int ReadFile(const std::string& path, std::vector<_log_record>& list, bool maintain = true);
  // <config dir><local time %Y_%m_%d_%H_%M_%S>.cbuf.log
  std::string NewBufferFileName() const;
  // True for a name of the form NewBufferFileName makes, in the config dir.
  bool IsBufferFileName(const std::string& path) const;

  // Copies for the transfer and for tests.
  std::vector<_log_record> RecentLog() const;
  std::vector<_log_record> OverflowBuffer() const;
  size_t RecentCount() const;
  std::string LogFilePath() const;
  std::string ActiveBufferPath() const;
  bool disk_low() const { return m_disk_low.load(); }
  int history() const { return m_history; }

 private:
  void MaintainLocked();
  void RotateBufferLocked();
  void Append(const _log_record& rec);
  int64_t WindowSeconds() const;

  CConfig& m_config;
  mutable std::recursive_mutex m_lock;

  std::vector<_log_record> m_recent;
  std::vector<_log_record> m_overflow;
  _eib_unit m_units[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT];
  // The addresses of m_units for MayLog.
  CAddrFilter m_logged;
  _log_record m_latest[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT];
  uint8_t m_new_value[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT] = {};
  int32_t m_countdown[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT] = {};
  std::atomic<bool> m_enabled{false};
  std::string m_log_path;
  std::string m_active_path;
  int32_t m_history = 0;
  int32_t m_disk_check = 0;
  std::atomic<bool> m_disk_low{false};
  std::atomic<int> m_activation{kActivationSeconds};
};

// The logger part.
class CQuarzel_LOGD : public CNetvarReceiver {
 public:
  static constexpr size_t kBlockRecords = 1000;

  // send: the message link to the panels (answers of messages 30 to 38).
  CQuarzel_LOGD(CConfig& config, PanelSend send);
  // Ends the logger thread (the daemon's thread runs until the process
  // ends; tests and an orderly exit join it here).
  ~CQuarzel_LOGD();
  CQuarzel_LOGD(const CQuarzel_LOGD&) = delete;
  CQuarzel_LOGD& operator=(const CQuarzel_LOGD&) = delete;

  // Saves and reloads the store, restarts the activation countdown and
  // creates the logger thread once (with_thread false: tests drive Pass).
  int start(bool with_thread = true);
  // Empties the queue and saves the store.
  int stop();
  // The router's entry for channel 16.
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  // The panel message hook: records requests 30, 32, 33, 37 and 38.
  void Msg(int id, uint32_t size, const void* data, int conn);

  // One pass of the logger thread: the second's work when the wall-clock
  // second has changed since the last pass, the panels' requests, the
  // queued telegrams.
  void Pass();
  // Real milliseconds the logger thread waits after a pass unless a
  // telegram or a request wakes it: until the next wall-clock second, its
  // only step of its own.
  int64_t SleepBeforeNextSecond() const;
  static constexpr int kReinitPauseMs = 100;
  // Passes the logger thread made (they follow work and seconds, not a
  // fixed period).
  int thread_passes() const { return m_thread_passes.load(); }
  // Pause of the transfer before message 34 is answered and before 36
  // (100 ms; the clock seam sleeps it).
  void SetTransferPause(int ms) { m_transfer_pause_ms = ms; }

  // Logs the queued telegrams on the calling thread: the logger thread's
  // last step of a pass, and before a switch to another configuration
  // (while the logger thread is kept out), so what came before it is in
  // the log of the configuration it came under.
  void DrainQueue();

  CLogBuffer& buffer() { return m_buffer; }
  size_t queue_size() const;
  bool started() const { return m_started.load(); }

 private:
  void thread_logd();
  // A transfer asked for (33 or 38) by the panel of connection conn.
  struct TransferRequest {
    int conn = 0;
    int64_t from = 0;
    int64_t to = 0;
    bool blocks = false;
    bool cancelled = false;  // cancelled (37) before it runs
  };
  void ServeRequests();
  void Transfer(const TransferRequest& request);
  void SendRecordBlock(int id, const std::vector<_log_record>& block, int conn);

  CLogBuffer m_buffer;
  PanelSend m_send;

  CTelegramQueue m_queue;

  std::thread m_thread;
  std::atomic<bool> m_started{false};
  bool m_thread_created = false;
  std::atomic<bool> m_quit{false};
  CWakeSignal m_wake;
  std::atomic<int> m_thread_passes{0};

  // Logger thread state.
  int m_last_second = -1;
  int m_pending_seconds = 0;
  int m_five_seconds = 0;
  int m_hour_seconds = 0;
  bool m_disk_low_logged = false;  // the low-disk line is written once per low spell

  // Panel requests (written by Msg on the main loop, served by the logger
  // thread), each answered to the connection that asked: the panels that
  // asked for the files (30) and for a clear (32), the transfers asked for
  // in order, the connection whose transfer runs (0: none). Guarded by
  // m_request_lock, which also orders a cancel against a transfer's start
  // and end.
  std::mutex m_request_lock;
  std::vector<int> m_write_requesters;
  std::vector<int> m_clear_requesters;
  std::deque<TransferRequest> m_transfers;
  int m_running_conn = 0;
  // The running transfer is cancelled.
  std::atomic<bool> m_cancel_running{false};
  int m_transfer_pause_ms = 100;
};
