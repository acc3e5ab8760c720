#include "lua_script_part.h"

#include "clock.h"
#include "log.h"

CLua_Script_Part::CLua_Script_Part(CConfig& config, CLua_Script::Links links)
    : m_config(config), m_links(std::move(links)), m_script(Fresh()) {
  m_session = m_script->session();
}

CLua_Script_Part::~CLua_Script_Part() {
  const std::shared_ptr<CLua_Script> script = current();
  // The daemon ends: no thread of it stays in the background, where its
  // share of the process's end would wait for an idle core. A thread left
  // inside the script does not stop the script at the next start: the
  // daemon ended in order.
  if (const std::shared_ptr<CLua_Script> left = m_left.lock()) {
    left->Foreground();
    left->ClearRunningMark();
  }
  script->Foreground();
  if (script->EndThread(kStopWaitMs)) return;
  write_log("CLua_Script::Watchdog: the script thread did not end within %d ms; it is left\n",
            static_cast<int>(kStopWaitMs));
  script->Abandon();
  script->ClearRunningMark();
}

std::shared_ptr<CLua_Script> CLua_Script_Part::Fresh() const {
  auto script = std::make_shared<CLua_Script>(m_config, m_links);
  if (m_session != 0) script->SetSession(m_session);
  return script;
}

std::shared_ptr<CLua_Script> CLua_Script_Part::current() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_script;
}

int CLua_Script_Part::start() {
  if (!m_held.load()) return current()->start();
  m_start_when_released = true;
  return 1;
}

int CLua_Script_Part::stop() {
  if (m_held.load()) m_start_when_released = false;
  return current()->stop();
}

void CLua_Script_Part::OnNetvar(_eib_telegram tel) { current()->OnNetvar(tel); }

std::string CLua_Script_Part::ScriptPath() const {
  return m_config.GetConfigDir() + LUA_SCRIPT_NAME;
}

bool CLua_Script_Part::Supervise() {
  const std::shared_ptr<CLua_Script> script = current();
  const int64_t since = script->inside_since();
  const bool stuck = since >= 0 && GetClock().monotonic_ms() - since > CLua_Script::kStuckAfterMs;
  if (m_held.load()) {
    if (!m_left.expired()) return false;
    // The left thread has ended: the held one takes its place, or ends
    // when its call came back meanwhile, and the script runs again.
    m_held.store(false);
    write_log("CLua_Script::Watchdog: the thread left earlier has ended; %s runs again\n",
              ScriptPath().c_str());
    Replace(script, m_start_when_released);
    return stuck;
  }
  if (!stuck) return false;
  if (!m_left.expired()) {
    m_held.store(true);
    m_start_when_released = true;
    script->stop();
    script->Background();
    write_log(
        "CLua_Script::Watchdog: %s did not come back within %d ms while the thread of an earlier "
        "call is still left; the script is stopped until that thread ends or the daemon "
        "restarts\n",
        ScriptPath().c_str(), static_cast<int>(CLua_Script::kStuckAfterMs));
    return false;
  }
  write_log(
      "CLua_Script::Watchdog: %s did not come back within %d ms; its thread is left and the "
      "script runs again when it is loaded anew\n",
      ScriptPath().c_str(), static_cast<int>(CLua_Script::kStuckAfterMs));
  // A start that waits for the same file would only get stuck again; an
  // upload made meanwhile runs at once.
  Replace(script, script->start_waiting() && script->FileChangedSinceLoad(ScriptPath()));
  return true;
}

void CLua_Script_Part::Replace(const std::shared_ptr<CLua_Script>& script, bool start) {
  // In the background before it is left: a left thread may end (and its
  // kernel id go) at any time after.
  script->Background();
  script->Abandon();
  m_left = script;
  const std::shared_ptr<CLua_Script> fresh = Fresh();
  if (start) {
    fresh->start();
  } else {
    fresh->StartStopped();
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_script = fresh;
}
