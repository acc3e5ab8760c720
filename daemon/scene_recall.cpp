/*
 * Recalls and stores scenes when a write arrives at the configured scene address. A recall runs on
 * a thread of its own, which passes over the scene's entries about once a second and sends each
 * value when its timer runs out. A store copies the data points' present values into the scene at
 * once, on the caller's thread. Recalls of different scenes may overlap, so they share a table of
 * claims in which the newest recall owns an address and an older one skips it.
 */
#include "scene_recall.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "clock.h"
#include "log.h"
#include "parts.h"

CLogic_Scene::CLogic_Scene(CConfig& config, TelegramSend send, std::function<void()> stored)
    : m_config(config), m_send(std::move(send)), m_stored(std::move(stored)) {
  for (auto& r : m_running) r.store(false);
}

CLogic_Scene::~CLogic_Scene() {
  // Set before the join, so that a recall ends after its current pass and sleep instead of waiting
  // out its remaining timers.
  m_quit.store(true);
  m_recalls.JoinAll();
  m_refusals.flush_all();
}

void CLogic_Scene::log_refused(int n) {
  m_refusals.log("error scene: " + std::to_string(n + 1) + " allready running",
                 GetClock().monotonic_ms(), "error scene: %d allready running\n", n + 1);
}

bool CLogic_Scene::running(int n) const { return n >= 0 && n < SCENE_COUNT && m_running[n].load(); }

int CLogic_Scene::active_recalls() const { return m_recalls.Running(); }

int CLogic_Scene::OnNetvar(_eib_telegram tel) {
  const _eib_unit& scene_addr = m_config.m_eibd_config.SceneAddress;
  if (tel.cmd != CMD_WRITE || !scene_addr.has_write_addr()) return 1;
  if (memcmp(tel.dest, scene_addr.Addr_Write, 3) != 0) return 1;
  const double decoded = DecodeEisValue(tel.eis, tel.data);
  // Written as a negation so that NaN is refused too. Values 1 to 128 recall scenes 0 to 127, and
  // 129 to 255 store scenes 0 to 126; 0 does nothing.
  if (!(decoded > -1.0 && decoded < 256.0)) return 1;
  const int v = static_cast<int>(std::trunc(decoded));
  if (v >= 1 && v <= 128) {
    LoadScene(v - 1);
  } else if (v >= 129 && v <= 255) {
    m_save_countdown.store(5);
    m_save_value.store(v);
    SaveScene(v - 129);
  }
  return 1;
}

void CLogic_Scene::LoadScene(int n) {
  if (n < 0 || n >= SCENE_COUNT) {
    write_log("error load scene: %d > MAX_SCENE\n", n + 1);
    return;
  }
  // Test and set in one step: two recalls started at once cannot both pass.
  bool expected = false;
  if (!m_running[n].compare_exchange_strong(expected, true)) {
    log_refused(n);
    return;
  }
  if (!m_recalls.Start([this, n] { thread_load_scene(n); })) {
    // Without this the scene would count as running for good and refuse every later recall.
    m_running[n].store(false);
    write_log("error scene: %d no thread\n", n + 1);
  }
}

void CLogic_Scene::thread_load_scene(int n) {
  write_log("load scene: %d...\n", n + 1);
  std::unique_ptr<_scene> scene(new _scene());
  m_config.ReadScene(n, scene.get(), 1);
  for (_scene_unit& e : scene->Entries) e.Sent = 0;
  const uint64_t recall = claim(*scene);
  const _eibd_config& eibd = m_config.m_eibd_config;

  for (;;) {
    bool all_sent = true;
    for (_scene_unit& e : scene->Entries) {
      if (e.Sent) continue;
      all_sent = false;
      // Timers 0 and 1 both fall due in the first pass; 3 falls due in the third, about two
      // seconds later.
      if (e.Timer != 0) --e.Timer;
      if (e.Timer > 0) continue;
      if (e.EibUnit.has_write_addr() && still_ours(e.EibUnit.Addr_Write, recall)) {
        _eib_telegram tel;
        if (!tel.init_number(CMD_WRITE, e.EibUnit.Addr_Write, eibd.Addr_Sender, e.EibUnit.Eis_Typ,
                             e.Value)) {
          write_log("scene %d: value of \"%.*s\" is no number, not sent\n", n + 1,
                    static_cast<int>(sizeof(e.EibUnit.Name)), e.EibUnit.Name);
        } else if (m_send) {
          m_send(tel, CHANNEL_LOGIC);
        }
      }
      // Also set when the address was lost or the value refused, as the loop ends only once no
      // entry is left.
      e.Sent = 1;
    }
    if (all_sent || m_quit.load()) break;
    GetClock().sleep_ms(1000);
  }

  release(*scene, recall);
  m_running[n].store(false);
  write_log("load scene: %d finished\n", n + 1);
}

namespace {
// Packs the three bytes into one map key: 1/2/3 becomes 0x010203.
uint32_t AddrKey(const uint8_t* addr) {
  return static_cast<uint32_t>(addr[0]) << 16 | static_cast<uint32_t>(addr[1]) << 8 | addr[2];
}
}  // namespace

uint64_t CLogic_Scene::claim(const _scene& scene) {
  std::lock_guard<std::mutex> guard(m_claims_lock);
  const uint64_t recall = ++m_last_recall;
  for (const _scene_unit& e : scene.Entries)
    if (e.EibUnit.has_write_addr()) m_claims[AddrKey(e.EibUnit.Addr_Write)] = recall;
  return recall;
}

bool CLogic_Scene::still_ours(const uint8_t* addr, uint64_t recall) {
  std::lock_guard<std::mutex> guard(m_claims_lock);
  const auto it = m_claims.find(AddrKey(addr));
  return it != m_claims.end() && it->second == recall;
}

void CLogic_Scene::release(const _scene& scene, uint64_t recall) {
  std::lock_guard<std::mutex> guard(m_claims_lock);
  for (const _scene_unit& e : scene.Entries) {
    if (!e.EibUnit.has_write_addr()) continue;
    const auto it = m_claims.find(AddrKey(e.EibUnit.Addr_Write));
    // A newer recall's claim stays: if recall 8 took an address from recall 7, the end of 7 leaves
    // it alone.
    if (it != m_claims.end() && it->second == recall) m_claims.erase(it);
  }
}

void CLogic_Scene::SaveScene(int n) {
  write_log("CLogic_Scene::SaveScene: %d\n", n);
  if (n < 0 || n >= SCENE_COUNT) return;
  std::unique_ptr<_scene> scene(new _scene());
  m_config.ReadScene(n, scene.get(), 1);
  for (_scene_unit& e : scene->Entries) {
    if (!e.EibUnit.has_write_addr()) continue;
    bool found = false;
    double value = 0;
    m_config.EibUnits().ForEach([&](const _eib_unit& u) {
      if (found || !u.is_write_addr(e.EibUnit.Addr_Write)) return;
      found = true;
      value = u.get_value();
    });
    // An entry with no matching data point keeps its stored value.
    if (found) e.Value = value;
  }
  if (m_config.WriteScene(n, scene.get(), 1) && m_stored) m_stored();
}

void CLogic_Scene::tick_1s() {
  m_refusals.flush(GetClock().monotonic_ms());
  // fetch_sub gives the count before the step, so 1 marks the tick that reaches zero.
  if (m_save_countdown.load() > 0 && m_save_countdown.fetch_sub(1) == 1) m_save_value.store(0);
}
