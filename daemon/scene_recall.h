// Scene recall and store from the bus: a WRITE telegram to the scene data
// point (SceneAddress of quarzel_eibd.ini) with a value of 1 to 128 recalls
// scene value - 1; a value of 129 to 255 stores the current values of the
// scene's data points as scene value - 129. A recall sends every entry of
// the scene after its own delay on a thread of its own (router channel 13).
// A store rewrites quarzel_scene.ini and tells its owner, who hands the
// file on to the logged-on panels: their scene editors take it as another
// panel's save and do not store their older copy over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "config.h"
#include "log_limit.h"
#include "netvar_receiver.h"
#include "service_links.h"
#include "thread.h"

class CLogic_Scene : public CNetvarReceiver {
 public:
  // stored: called on the storing thread once a store rewrote the scene
  // file (empty: nobody is told).
  CLogic_Scene(CConfig& config, TelegramSend send = RouterSend(),
               std::function<void()> stored = {});
  // Ends the running recalls early and joins their threads.
  ~CLogic_Scene();
  CLogic_Scene(const CLogic_Scene&) = delete;
  CLogic_Scene& operator=(const CLogic_Scene&) = delete;

  // Router entry (channel 43), also for message 1 and other daemons. 1.
  int OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  // Starts a recall of scene index n (0..127) unless one is running.
  void LoadScene(int n);
  // Stores the current values of scene n's data points, on this thread,
  // and calls stored once the file is written.
  void SaveScene(int n);
  // Main loop steps: the save indication counts down once per second, and
  // the counts of refused recalls are written once their period ended.
  void tick_1s();
  void tick_100ms() {}

  bool running(int n) const;
  // Recalls still running.
  int active_recalls() const;
  int save_countdown() const { return m_save_countdown.load(); }
  int save_value() const { return m_save_value.load(); }

 private:
  void thread_load_scene(int n);
  // The latest recall takes the data points of its scene over: a delayed
  // entry of an earlier recall, still running, no longer goes out to them.
  uint64_t claim(const _scene& scene);
  bool still_ours(const uint8_t* addr, uint64_t recall);
  void release(const _scene& scene, uint64_t recall);
  // A recall refused because the scene still runs: a device may repeat its
  // telegram as often as it likes, so the line is written once a period.
  void log_refused(int n);

  CConfig& m_config;
  TelegramSend m_send;
  std::function<void()> m_stored;
  std::atomic<bool> m_running[SCENE_COUNT];
  std::atomic<int> m_save_countdown{0};
  std::atomic<int> m_save_value{0};

  std::mutex m_claims_lock;
  std::map<uint32_t, uint64_t> m_claims;  // write address -> latest recall sending to it
  uint64_t m_last_recall = 0;

  CLogLimit m_refusals;
  std::atomic<bool> m_quit{false};
  CThreadGroup m_recalls;  // last: joined before the members above go
};
