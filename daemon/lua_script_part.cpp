#include "lua_script_part.h"

#include "clock.h"
#include "log.h"

CLua_Script_Part::CLua_Script_Part(CConfig& config, CLua_Script::Links links)
    : m_config(config), m_links(std::move(links)), m_script(Fresh()) {}

CLua_Script_Part::~CLua_Script_Part() {
  const std::shared_ptr<CLua_Script> script = current();
  if (script->EndThread(kStopWaitMs)) return;
  write_log("CLua_Script::Watchdog: the script thread did not end within %d ms; it is left\n",
            static_cast<int>(kStopWaitMs));
  script->Abandon();
}

std::shared_ptr<CLua_Script> CLua_Script_Part::Fresh() const {
  return std::make_shared<CLua_Script>(m_config, m_links);
}

std::shared_ptr<CLua_Script> CLua_Script_Part::current() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_script;
}

int CLua_Script_Part::start() { return current()->start(); }

int CLua_Script_Part::stop() { return current()->stop(); }

void CLua_Script_Part::OnNetvar(_eib_telegram tel) { current()->OnNetvar(tel); }

bool CLua_Script_Part::Supervise() {
  const std::shared_ptr<CLua_Script> stuck = current();
  const int64_t since = stuck->inside_since();
  if (since < 0 || GetClock().monotonic_ms() - since <= CLua_Script::kStuckAfterMs) return false;
  const bool start_waiting = stuck->start_waiting();
  write_log(
      "CLua_Script::Watchdog: %s%s did not come back within %d ms; its thread is left and the "
      "script runs again when it is loaded anew\n",
      m_config.GetConfigDir().c_str(), LUA_SCRIPT_NAME,
      static_cast<int>(CLua_Script::kStuckAfterMs));
  stuck->Abandon();
  const std::shared_ptr<CLua_Script> fresh = Fresh();
  if (start_waiting) {
    fresh->start();
  } else {
    fresh->StartStopped();
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_script = fresh;
  return true;
}
