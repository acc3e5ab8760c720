#include "logic_services.h"

#include <cmath>
#include <cstring>

#include "clock.h"
#include "config.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "eis_codec.h"
#include "knx_time.h"
#include "log.h"
#include "logic/logic_files.h"
#include "msg_header.h"

namespace {

void CopyAddr(uint8_t* dest, const uint8_t* src) { memcpy(dest, src, 3); }

bool AddrSet(const uint8_t* addr) { return _eib_unit::is_addr_set(addr); }

// The group address the time or date telegram (of EIS type) goes to: the
// write address of unit, the data point key names, when its type is that
// type; else none (0/0/0), with a line, as a point of another type would
// read the telegram as a value of its own.
void ServerAddr(uint8_t* dest, const _eib_unit& unit, uint8_t type, const char* key) {
  memset(dest, 0, 3);
  if (!AddrSet(unit.Addr_Write)) return;
  if (unit.Eis_Typ != type) {
    write_log("%s %s: a data point of EIS type %d, not %d: nothing is sent to it\n", key, unit.Name,
              unit.Eis_Typ, type);
    return;
  }
  CopyAddr(dest, unit.Addr_Write);
}

}  // namespace

CQuarzel_LOGIC::CQuarzel_LOGIC(CConfig& config, bool run_thread)
    : m_config(config),
      m_run_thread(run_thread),
      m_router([](const _eib_telegram& tel, int channel) { ::SendNetvar(tel, channel); }),
      m_timers(new TimerTable()),
      m_spare_timers(new TimerTable()),
      m_tick(*this) {
  // Block outputs go to the router only; the manager calls this with its
  // lock held, and the router never calls back into the manager.
  m_gui.SetTelegramSink([this](const _eib_telegram& tel) { send_block_output(tel); });
}

CQuarzel_LOGIC::~CQuarzel_LOGIC() { m_tick.stop(); }

void CQuarzel_LOGIC::send_block_output(const _eib_telegram& tel) {
  if (g_reinit.load()) {
    const uint32_t addr = static_cast<uint32_t>(tel.dest[0]) << 16 |
                          static_cast<uint32_t>(tel.dest[1]) << 8 | tel.dest[2];
    std::lock_guard<std::mutex> guard(m_held_lock);
    const auto found = m_held_index.find(addr);
    if (found != m_held_index.end()) {
      m_held[found->second] = tel;
    } else if (m_held.size() < kHeldMax) {
      m_held_index.emplace(addr, m_held.size());
      m_held.push_back(tel);
    }
    m_has_held.store(true);
    return;
  }
  release_held_outputs();
  m_router(tel, CHANNEL_LOGIC);
}

void CQuarzel_LOGIC::release_held_outputs() {
  if (!m_has_held.load() || g_reinit.load()) return;
  std::vector<_eib_telegram> held;
  {
    std::lock_guard<std::mutex> guard(m_held_lock);
    held.swap(m_held);
    m_held_index.clear();
    m_has_held.store(false);
  }
  for (const _eib_telegram& tel : held) m_router(tel, CHANNEL_LOGIC);
}

void CQuarzel_LOGIC::SetRouter(Router router) { m_router = std::move(router); }

void CQuarzel_LOGIC::SetAddresses(const _eibd_config& eibd) {
  {
    std::lock_guard<std::mutex> guard(m_addr_lock);
    CopyAddr(m_addr.sender, eibd.Addr_Sender);
    ServerAddr(m_addr.time, eibd.TimeserverAddress, kTimeEis, "TimeserverAddress");
    ServerAddr(m_addr.date, eibd.DateserverAddress, kDateEis, "DateserverAddress");
  }
  m_gui.SetSenderAddress(eibd.Addr_Sender[0], eibd.Addr_Sender[1], eibd.Addr_Sender[2]);
}

CQuarzel_LOGIC::Addresses CQuarzel_LOGIC::addresses() const {
  std::lock_guard<std::mutex> guard(m_addr_lock);
  return m_addr;
}

// ---------------------------------------------------------------------------
// Start, stop, queue

int CQuarzel_LOGIC::start(const _eibd_config& eibd) {
  SetAddresses(eibd);
  stop();
  init_timers();
  // Counter, CSV, scene and summer/winter files of the blocks live in the
  // configuration directory: the old blocks save into the folder they were
  // loaded from before it changes.
  const std::string dir = m_config.GetConfigDir();
  if (dir != GetLogicFileDir()) unload();
  SetLogicFileDir(dir);
  // load, send_debug_all, start, propagate_outputs, after_start under one
  // hold of the logic lock.
  m_gui.load_and_start(m_config);
  if (!m_thread_started.load()) {
    if (m_run_thread) m_tick.start();
    m_thread_started.store(true);
  } else {
    // The new blocks may have 10 ms work: no sleep through quiet steps.
    m_tick.wake();
  }
  return 1;
}

void CQuarzel_LOGIC::unload() { m_gui.load_records({}); }

int CQuarzel_LOGIC::stop() {
  std::lock_guard<std::mutex> guard(m_queue_lock);
  m_queue.clear();
  return 1;
}

void CQuarzel_LOGIC::handle_queued() {
  size_t left = queue_size() + kQueueBound;
  _eib_telegram tel;
  while (left-- > 0 && take_telegram(tel)) on_telegram(tel);
}

void CQuarzel_LOGIC::OnNetvar(_eib_telegram tel) {
  if (g_reinit.load() || !m_thread_started.load()) return;
  {
    std::lock_guard<std::mutex> guard(m_queue_lock);
    if (m_queue.size() > kQueueBound) {
      m_queue.erase(m_queue.begin(), m_queue.begin() + kQueueDrop);
    }
    m_queue.push_back(tel);
  }
  // A telegram that no block hears waits for the next pass, which takes it
  // in its order and changes nothing with it.
  if (m_gui.may_hear(tel.dest)) m_tick.wake();
}

size_t CQuarzel_LOGIC::queue_size() const {
  std::lock_guard<std::mutex> guard(m_queue_lock);
  return m_queue.size();
}

void CQuarzel_LOGIC::send_and_queue(const _eib_telegram& tel) {
  m_router(tel, CHANNEL_LOGIC);
  std::lock_guard<std::mutex> guard(m_queue_lock);
  m_queue.push_back(tel);
}

void CQuarzel_LOGIC::Msg(int32_t id, uint32_t size, const void* payload, int /*conn*/) {
  m_gui.Msg(id, size, payload);
  // A panel that watches sees every step's states: no sleep through steps.
  if (id == MSG_LOGIC_DEBUG_ENABLE) m_tick.wake();
}

void CQuarzel_LOGIC::update_units() { m_gui.update_input_valid(m_config.EibUnits()); }

// ---------------------------------------------------------------------------
// Time programs

void CQuarzel_LOGIC::init_timers() {
  // Read into a copy (the reader keeps what the file does not say), evaluate
  // it once, then swap it in, so the tick thread never sees it half-read.
  std::unique_ptr<TimerTable>& fresh = m_spare_timers;
  {
    std::lock_guard<std::mutex> guard(m_timer_lock);
    *fresh = *m_timers;
  }
  const struct tm now = GetClock().local_now();
  for (int i = 0; i < TIMER_COUNT; ++i) {
    _timer& t = (*fresh)[i];
    memset(t.PrevUpdateOnRestart, 0, sizeof(t.PrevUpdateOnRestart));
    m_config.ReadTimer(i, t);
    TimerIsOn(t, now, m_config.EibUnits());
  }
  std::lock_guard<std::mutex> guard(m_timer_lock);
  m_timers.swap(fresh);
  for (int i = 0; i < TIMER_COUNT; ++i) {
    const _timer& t = (*m_timers)[i];
    // Channels with Update_On_Restart keep their previous state, so their
    // current state goes out at the next evaluation; the others take it
    // silently.
    for (int j = 0; j < TIMER_CHANNELS; ++j) {
      if (t.Update_On_Restart[j] == 0) m_prev[i][j] = t.ChannelOn[j];
    }
  }
}

void CQuarzel_LOGIC::evaluate_channel(int i, int j, const char* when,
                                      std::vector<_eib_telegram>& out) {
  _timer& t = (*m_timers)[i];
  const bool on = t.ChannelOn[j] == 1;
  bool trigger = false;

  // Cyclic re-send in the on and in the off state.
  if (t.Send_Zykl[j] > 0 && on) {
    if (t.SendCountdownOn[j] != 0) --t.SendCountdownOn[j];
    if (t.SendCountdownOn[j] == 0) {
      trigger = true;
      t.SendCountdownOn[j] = t.Send_Zykl[j];
    }
  }
  if (t.Send_Zykl_Off[j] > 0 && !on) {
    if (t.SendCountdownOff[j] != 0) --t.SendCountdownOff[j];
    if (t.SendCountdownOff[j] == 0) {
      trigger = true;
      t.SendCountdownOff[j] = t.Send_Zykl_Off[j];
    }
  }
  // Restart update.
  if (t.Update_On_Restart[j] != t.PrevUpdateOnRestart[j]) {
    if (t.Update_On_Restart[j] != 0) trigger = true;
    t.PrevUpdateOnRestart[j] = t.Update_On_Restart[j];
  }
  if (t.UseIt == 0 || t.On_Off_Enable[j] == 0 || t.LockState[j] == 1) trigger = false;

  const bool due = m_prev[i][j] != t.ChannelOn[j] || trigger || t.LockChanged[j] != 0;
  if (due) {
    write_log("%s: %d/%d(%s-%s) - %s\n", on ? "TIMER_ON" : "TIMER_OFF", i, j, t.Caption,
              t.Caption_On_Off[j], when);
    const _eib_unit& unit = t.EibUnit[j];
    const bool sends =
        unit.has_write_addr() && t.LockState[j] == 0 && (on || t.Use_Off_Value[j] != 0);
    const double value = on ? t.Eib_Value[j] : t.Eib_Value_Off[j];
    if (sends && !EisValueIsNumber(value)) {
      // A value the file holds as "nan" or "inf": encoded it would read 0
      // or a limit.
      write_log("%s: %d/%d(%s-%s) - value %s holds no number, not sent\n",
                on ? "TIMER_ON" : "TIMER_OFF", i, j, t.Caption, t.Caption_On_Off[j],
                std::isnan(value) ? "nan" : "inf");
    } else if (sends) {
      const Addresses addr = addresses();
      _eib_telegram tel;
      tel.init(CMD_WRITE, unit.Addr_Write, addr.sender, unit.Eis_Typ, value);
      out.push_back(tel);
    }
  }
  t.LockChanged[j] = 0;
  m_prev[i][j] = t.ChannelOn[j];
}

void CQuarzel_LOGIC::clock() {
  if (m_activation > 0) {
    if (--m_activation == 0) write_log("CQuarzel_LOGIC::clock aktivated...\n");
    return;
  }

  const struct tm now = GetClock().local_now();
  char when[64];
  if (asctime_r(&now, when) == nullptr) when[0] = '\0';

  // The telegrams leave after the table lock is released.
  std::vector<_eib_telegram> out;
  {
    std::lock_guard<std::mutex> guard(m_timer_lock);
    for (int i = 0; i < TIMER_COUNT; ++i) {
      TimerIsOn((*m_timers)[i], now, m_config.EibUnits());
      for (int j = 0; j < TIMER_CHANNELS; ++j) evaluate_channel(i, j, when, out);
    }
  }
  for (const _eib_telegram& tel : out) send_and_queue(tel);
}

// ---------------------------------------------------------------------------
// Time and date telegrams

void CQuarzel_LOGIC::send_time_messages() {
  const struct tm now = GetClock().local_now();
  const Addresses addr = addresses();

  if (AddrSet(addr.time)) {
    write_log("---------- send timeserver message ----------\n");
    uint8_t data[kTimeDateLength] = {};
    EncodeKnxTime(now, data);
    _eib_telegram tel(CMD_WRITE);
    tel.set_src_addr(addr.sender);
    tel.set_dest_addr(addr.time);
    tel.eis = kTimeEis;
    tel.set_data(data, kTimeDateLength);
    send_and_queue(tel);
  }

  if (AddrSet(addr.date)) {
    write_log("---------- send date message ---------- \n");
    uint8_t data[kTimeDateLength] = {};
    EncodeKnxDate(now, data);
    _eib_telegram tel(CMD_WRITE);
    tel.set_src_addr(addr.sender);
    tel.set_dest_addr(addr.date);
    tel.eis = kDateEis;
    tel.set_data(data, kTimeDateLength);
    send_and_queue(tel);
  }
}

// ---------------------------------------------------------------------------
// Tick thread

void CQuarzel_LOGIC::tick_10ms() { m_gui.tick_10ms(); }

void CQuarzel_LOGIC::tick_100ms() { m_gui.tick_100ms(); }

void CQuarzel_LOGIC::tick_1s() {
  m_gui.tick_1s();
  clock();
}

void CQuarzel_LOGIC::time_messages() { send_time_messages(); }

bool CQuarzel_LOGIC::take_telegram(_eib_telegram& tel) {
  release_held_outputs();
  std::lock_guard<std::mutex> guard(m_queue_lock);
  if (m_queue.empty()) return false;
  tel = m_queue.front();
  m_queue.pop_front();
  return true;
}

void CQuarzel_LOGIC::on_telegram(const _eib_telegram& tel) { m_gui.on_telegram(tel); }

bool CQuarzel_LOGIC::steps_quiet() { return m_gui.steps_quiet(); }

int CQuarzel_LOGIC::channel_on(int timer, int channel) const {
  if (timer < 0 || timer >= TIMER_COUNT || channel < 0 || channel >= TIMER_CHANNELS) return 0;
  std::lock_guard<std::mutex> guard(m_timer_lock);
  return (*m_timers)[timer].ChannelOn[channel] != 0 ? 1 : 0;
}
