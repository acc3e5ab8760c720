#include "settings_gate.h"

#include <chrono>

#include "daemon_flags.h"

namespace {
// The turns the calling thread is inside.
thread_local int t_turns = 0;
}  // namespace

CSettingsGate& SettingsGate() {
  // Never destroyed: when the daemon ends itself with exit(), its worker
  // threads still run and may take a turn while static objects go away.
  static CSettingsGate* gate = new CSettingsGate;
  return *gate;
}

bool CSettingsGate::Enter() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The flag is set before a reload holds the gate; tests also set it
  // alone to pause the threads.
  if (m_holds > 0 || g_reinit.load()) return false;
  ++m_inside;
  ++t_turns;
  return true;
}

void CSettingsGate::Leave() {
  --t_turns;
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    last = --m_inside == 0;
  }
  if (last) m_left.notify_all();
}

bool CSettingsGate::Hold(int64_t limit_ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  ++m_holds;
  if (m_left.wait_for(guard, std::chrono::milliseconds(limit_ms), [this] { return m_inside == 0; }))
    return true;
  --m_holds;
  return false;
}

bool CSettingsGate::Waiting() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_holds > 0 || g_reinit.load();
}

bool CSettingsGate::TurnGivesWay() { return t_turns > 0 && Waiting(); }

bool CSettingsGate::InTurn() const { return t_turns > 0; }

void CSettingsGate::Release() {
  std::lock_guard<std::mutex> guard(m_lock);
  --m_holds;
}
