#include "settings_gate.h"

#include <time.h>

#include <chrono>

#include "daemon_flags.h"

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
  return true;
}

void CSettingsGate::Leave() {
  std::lock_guard<std::mutex> guard(m_lock);
  --m_inside;
}

bool CSettingsGate::Hold(int64_t limit_ms) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_holds;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_inside == 0) return true;
      if (std::chrono::steady_clock::now() >= end) {
        --m_holds;
        return false;
      }
    }
    timespec pause{0, 1000000L};
    nanosleep(&pause, nullptr);
  }
}

void CSettingsGate::Release() {
  std::lock_guard<std::mutex> guard(m_lock);
  --m_holds;
}
