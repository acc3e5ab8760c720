// Presence simulation: while recording, the WRITE telegrams of up to 64
// chosen data points (Unit_2 .. Unit_65 of quarzel_aw_sim.ini) are recorded
// with their time into quarzel_aw_sim.log; while replaying, each record is
// sent again at the same local weekday, hour and minute. Unit_0 switches
// recording and Unit_1 replay on and off. Router channel 39.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "log_record.h"
#include "msg_ids.h"
#include "netvar_receiver.h"
#include "service_links.h"

constexpr const char* AW_SIM_FILE_NAME = "quarzel_aw_sim.log";

class CQuarzel_AW_Sim : public CNetvarReceiver {
 public:
  static constexpr int kStopWaits = 2000;  // times 1 ms
  static constexpr int kPassesPerStep = 6;
  // The bounds of a minute of the recording (see record_write): the replay
  // sends one record a step, a step every kPassesPerStep passes of 100 ms.
  static constexpr size_t kRecordsPerAddressMinute = 4;
  static constexpr size_t kRecordsPerMinute = 60 * 10 / kPassesPerStep;

  CQuarzel_AW_Sim(CConfig& config, PanelSend panels, TelegramSend send = RouterSend());
  ~CQuarzel_AW_Sim();
  CQuarzel_AW_Sim(const CQuarzel_AW_Sim&) = delete;
  CQuarzel_AW_Sim& operator=(const CQuarzel_AW_Sim&) = delete;

  // 1 when m_enable is set (thread created unless one runs), else 0.
  // with_thread false: tests drive ThreadEnter / Pass / ThreadLeave.
  int start(bool with_thread = true);
  int stop();
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  // Message 150: stop both, delete the recording, answer 151.
  void Msg(int id, uint32_t size, const void* data, int conn);

  int read_recording();
  int write_recording();
  // A recording in progress is written to the file it belongs to (before
  // the configuration folder changes).
  void save();
  void trim_recording();
  void replay_seek();
  // About every 0.6 s while replaying: the record at the position goes out
  // when its weekday, hour and minute are now's, once in that minute.
  void replay_step();

  // The part's thread in three pieces: start (read the recording, resume
  // from the saved switch values), one 100-ms pass, and the way out.
  void ThreadEnter();
  // The recording of the current folder and the saved states of the record
  // and replay switches taken up (at the thread's start and when another
  // configuration is selected).
  void Resume();
  void Pass();
  void ThreadLeave();

  bool running() const { return m_running.load(); }
  bool recording() const { return m_recording.load(); }
  bool replaying() const { return m_replay.load(); }
  std::vector<_log_record> Recording() const;
  size_t replay_position() const;
  std::string recording_path() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_path;
  }

 private:
  void thread_aw_sim_write();
  void SendSwitchOff(const _eib_unit& unit);
  void SendRecord(const _log_record& r);
  void Handle(const _eib_telegram& tel);
  // Adds a write to the recording (under m_lock), within the bounds of a
  // minute: an address keeps at most kRecordsPerAddressMinute records in it
  // (a further write replaces its last), and the minute no more than the
  // replay can send in it, one a step (a write of an address with no
  // record there yet is then left out, with one line). So a device that
  // floods an address cannot grow the recording without bound, and each
  // minute still ends on the value its addresses ended with.
  void record_write(const _log_record& r);
  int64_t m_full_minute = -1;  // the minute "left out" was logged for
  // Moves the position past the records whose minute of the week lies from
  // the minute from up to (not including) the minute to: their minute
  // passed before their turn (m_lock held).
  void skip_passed(int from, int to);
  // m_enable as of the last start (the settings are re-read on the main
  // thread, which then calls start).
  bool Enabled() const { return m_enabled.load(); }

  CConfig& m_config;
  PanelSend m_panels;
  TelegramSend m_send;
  std::string m_path;  // under m_lock

  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_replay{false};
  std::atomic<bool> m_recording{false};
  std::atomic<bool> m_quit{false};

  // The recording and the replay position (part thread and Msg).
  mutable std::recursive_mutex m_lock;
  std::vector<_log_record> m_records;
  size_t m_pos = 0;
  // The minute of the week of the last replay step (-1: none) and how many
  // records went out in it.
  int m_step_minute = -1;
  size_t m_sent_in_minute = 0;

  CTelegramQueue m_queue;

  std::thread m_thread;
  int m_pass = 0;
  int m_last_second = -1;
  int m_seconds = 0;
};
