#include "buses/eibd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "parts.h"
#include "settings_gate.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

CEibPartDevices::CEibPartDevices() : m_uart(m_port) {}

CQuarzel_EIBD::CQuarzel_EIBD(CConfig& config, EibPartOutlets outlets)
    : CEibPartDevices(),
      CDaemonPart(GetPartDescriptor(PART_EIBD), config),
      m_config(config),
      m_out(std::move(outlets)) {
  if (!m_out.send_netvar) {
    m_out.send_netvar = [](const _eib_telegram& t, int channel) { SendNetvar(t, channel); };
  }
  m_uart.set_handler([this](const CEibMessage_Uart& msg, int count, int accept) {
    on_uart_message(msg, count, accept);
  });
  m_uart.set_confirmation_handler([this](uint8_t answer) { on_uart_confirmation(answer); });
  static_assert(EIBD_TUNNEL_COUNT <= 8, "one bit per tunnel in PendingEcho::tunnels");
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    CKnxNetIp_Network& tunnel = m_tunnels[i];
    tunnel.set_handlers([this](const _eib_telegram& t,
                               const KnxFrameInfo& received) { on_knx_telegram(t, received); },
                        [this](uint8_t state) { set_link_state(state); });
    tunnel.set_confirmation_handler(
        [this, i](const _eib_telegram& t) { on_knx_confirmation(i, t); });
    // Tunnels are numbered as the settings number them, from 1.
    tunnel.set_name("tunnel " + std::to_string(i + 1));
    tunnel.set_lost_handler([this, i](const _eib_telegram& t) {
      return take_pending_echo(i, t, false) != EchoTaken::Carried;
    });
    tunnel.set_ack_handler([this] {
      int left = m_unacknowledged.load();
      while (left > 0 && !m_unacknowledged.compare_exchange_weak(left, left - 1)) {
      }
      finish_soon();
    });
    tunnel.set_step_handler([this] { wake(); });
  }
}

void CQuarzel_EIBD::set_tunnel_timings(const KnxTunnelTimings& timings) {
  m_tunnel_timings = timings;
  for (CKnxNetIp_Network& tunnel : m_tunnels) tunnel.set_timings(timings);
}

CQuarzel_EIBD::~CQuarzel_EIBD() {
  // The part thread has ended (PartDeleter); the readers call into this
  // object, so they end before any member goes.
  m_uart.stop_reader();
  for (CKnxNetIp_Network& tunnel : m_tunnels) tunnel.socket_close();
  m_route_log.flush_all();
}

void CQuarzel_EIBD::interrupt_device() {
  // Sends in progress and the tunnels' handlers give up.
  m_closing.store(true);
}

bool CQuarzel_EIBD::usable() const {
  return !g_reinit.load() && settings().UseEibd != 0 && !m_closing.load();
}

void CQuarzel_EIBD::send_state_message(const uint8_t bytes[4]) {
  if (m_out.send_to_panels) m_out.send_to_panels(MSG_EIB_STATE, 4, bytes);
}

// ------------------------------------------------------------ start, stop

void CQuarzel_EIBD::close_device() {
  // The part's queue is emptied too: what waited for a tunnel goes, and
  // with it what waited for a confirmation.
  for (CKnxNetIp_Network& tunnel : m_tunnels) {
    tunnel.socket_close();
    tunnel.drop_waiting();
  }
  {
    std::lock_guard<std::mutex> lock(m_echo_lock);
    m_pending_echoes.clear();
    m_uart_owed = false;
  }
  m_route_log.flush_all();
}

bool CQuarzel_EIBD::open_device() {
  const _eibd_config& cfg = settings();
  {
    std::lock_guard<std::mutex> guard(m_link_lock);
    m_poll_index.store(0);
    m_poll_counter.store(0);
  }
  write_log("Init_EIB_Communication\n");
  const uint8_t zero[4] = {0, 0, 0, 0};
  send_state_message(zero);
  {
    std::lock_guard<std::mutex> guard(m_link_lock);
    m_first_connect.store(1);
    m_link_state.store(0);
  }
  m_bus_state.store(0);

  // What is known of devices the mode does not use goes; the ones it uses
  // are judged again.
  const bool tunnels = cfg.UartMode == 2;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (!tunnels || cfg.KnxNetIp_Use_It[i] == 0) forget_device(i);
    m_judged_requests[i] = m_tunnels[i].connect_requests();
  }
  if (tunnels) forget_device(kCouplerDevice);

  bool opened = false;
  if (cfg.UartMode == UART_MODE_TPUART || cfg.UartMode == UART_MODE_PEER) {
    close_device();
    // A re-initialisation that leaves the link's own settings as they were
    // keeps the port open and its reader running: what the bus brings
    // meanwhile (in the cutter, in the port) is routed once the settings
    // may be read again, and the coupler is not reset.
    const bool same_link = m_port.is_open() && m_uart.reader_running() &&
                           m_link_mode == cfg.UartMode && m_link_port == cfg.CommPort;
    if (!same_link) {
      // The reader is stopped before its port closes, so it never reads a
      // descriptor number that is handed out again.
      m_uart.stop_reader();
      m_port.close();
      sleep_ms(kReopenDelayMs);
      if (!m_port.is_open() && m_port.open(cfg.CommPort, EIB_TP_UART_BAUD)) {
        m_uart.set_mode(cfg.UartMode);
        m_uart.send_reset();
        m_uart.start_reader();
        m_link_mode = cfg.UartMode;
        m_link_port = cfg.CommPort;
      }
    }
    opened = m_port.is_open();
    std::lock_guard<std::mutex> guard(m_link_lock);
    m_link_state.store(1);
    m_initial_read.store(1);
  } else if (cfg.UartMode == 2) {
    // The tunnels connect in the part thread, the first step one step
    // time after the start; their states are the detail state message.
    opened = true;
    m_last_step_ms.store(GetClock().monotonic_ms());
    m_uart.stop_reader();
    m_port.close();
    for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
      m_tunnels[i].socket_close();
      if (cfg.KnxNetIp_Remote_Ip[i][0] != 0 && cfg.KnxNetIp_Port[i] != 0 &&
          cfg.KnxNetIp_Use_It[i] != 0) {
        m_tunnels[i].set_ignore_errors(cfg.IPGatwayIgnoreErrors != 0);
        m_tunnels[i].configure(cfg.IPAddrLocal, cfg.KnxNetIp_Remote_Ip[i], cfg.KnxNetIp_Port[i]);
      }
    }
  } else {
    write_log("unknown tp_uart mode: %d\n", cfg.UartMode);
  }
  return opened;
}

void CQuarzel_EIBD::set_link_state(uint8_t state) {
  {
    std::lock_guard<std::mutex> guard(m_link_lock);
    if (m_first_connect.load() == 1 && state != 0) {
      m_poll_index.store(0);
      m_poll_counter.store(0);
      m_initial_read.store(1);
      m_first_connect.store(0);
    }
    m_link_state.store(state);
  }
  // The read poller may have work now.
  wake();
}

// ---------------------------------------------------------- part thread

void CQuarzel_EIBD::turn_for(int turns) {
  if (m_closing.load()) return;
  m_route_log.flush(GetClock().monotonic_ms());
  // The read poller every 11th turn, the clock test every 101st; a step due
  // more than once in the turns runs once.
  m_poll_turns += turns;
  if (m_poll_turns > kPollTurns - 1) {
    m_poll_turns %= kPollTurns;
    poll_read_units();
  }
  m_clock_turns += turns;
  bool regular = false;
  if (m_clock_turns > kClockTurns - 1) {
    m_clock_turns %= kClockTurns;
    const int64_t now = GetClock().monotonic_ms();
    if (now - m_last_step_ms.load() >= m_tunnel_timings.step_ms) {
      m_last_step_ms.store(now);
      regular = true;
    }
  }
  if (settings().UartMode == 2) step_tunnels(regular);
  // The counts of the tunnels' bounded lines, once their period ended.
  for (CKnxNetIp_Network& tunnel : m_tunnels) tunnel.flush_log();
}

int CQuarzel_EIBD::turns_until_log_flush() const {
  int64_t next = -1;
  for (const CKnxNetIp_Network& tunnel : m_tunnels) {
    const int64_t due = tunnel.next_log_flush_ms();
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  if (next < 0) return 0;
  // A turn is a millisecond; the count is written in the turn after.
  return static_cast<int>(std::min<int64_t>(next + 1, kClockTurns));
}

void CQuarzel_EIBD::judge_tunnels() {
  const _eibd_config& cfg = settings();
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (cfg.KnxNetIp_Use_It[i] == 0) continue;
    const uint32_t requests = m_tunnels[i].connect_requests();
    if (m_tunnels[i].connected()) {
      device_answered(i);
    } else if (requests != m_judged_requests[i]) {
      device_silent(i);
    }
    m_judged_requests[i] = requests;
  }
}

void CQuarzel_EIBD::step_tunnels(bool regular) {
  const _eibd_config& cfg = settings();
  if (regular) judge_tunnels();
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (cfg.KnxNetIp_Use_It[i] != 0 && (regular || m_tunnels[i].step_wanted())) {
      m_tunnels[i].check_connection();
    }
  }
  // Every tunnel's request goes out before any acknowledgement is waited
  // for, as in put_tunnels.
  bool put = false;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (cfg.KnxNetIp_Use_It[i] != 0 && m_tunnels[i].put_waiting()) put = true;
  }
  if (put) await_tunnels();
}

bool CQuarzel_EIBD::tunnels_have_work() const {
  const _eibd_config& cfg = settings();
  if (cfg.UartMode != 2) return false;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (cfg.KnxNetIp_Use_It[i] == 0) continue;
    const CKnxNetIp_Network& tunnel = m_tunnels[i];
    if (tunnel.step_wanted() || (tunnel.connected() && tunnel.waiting_count() > 0)) return true;
  }
  return false;
}

bool CQuarzel_EIBD::poll_has_work() const {
  if (!usable()) return false;
  if (m_link_state.load() != 1) return m_poll_index.load() != 0 || m_poll_counter.load() != 0;
  return settings().TpUartReadTime > 0 || m_initial_read.load() != 0;
}

int CQuarzel_EIBD::turns_until_turn_work() {
  // The clock test always; the read poller only while a call can change
  // anything (a change of the link state wakes the thread).
  int clock = kClockTurns - m_clock_turns;
  if (tunnels_have_work()) return 1;
  const int flush = turns_until_log_flush();
  if (flush > 0) clock = std::min(clock, flush);
  if (!poll_has_work()) return clock;
  return std::min(kPollTurns - m_poll_turns, clock);
}

void CQuarzel_EIBD::work(const _eib_telegram& tel) {
  // The send gap (TpUartSleeptime) has been waited by the part frame.
  if (m_closing.load()) return;
  if (goes_to_bus(tel)) send_telegram(tel);
}

// -------------------------------------------------------------- sending

bool CQuarzel_EIBD::shows_when_carried(const _eib_telegram& t) const {
  // What the part owes the panels of what OnNetvar queues and send_telegram
  // sends.
  if (!goes_to_bus(t) || !owed_to_panels(t) || !enabled() || !thread_flag() ||
      !IsBusAddress(t.dest)) {
    return false;
  }
  CSettingsTurn turn;
  if (!turn || !usable()) return false;
  const _eibd_config& cfg = settings();
  // The loop back routes it as a bus telegram.
  if (cfg.UseLoopBackTest != 0) return true;
  if (cfg.UartMode == UART_MODE_TPUART || cfg.UartMode == UART_MODE_PEER) return m_port.is_open();
  if (cfg.UartMode != 2) return false;
  // A configured tunnel sends it, at once or once connected.
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (cfg.KnxNetIp_Use_It[i] != 0 && m_tunnels[i].configured()) return true;
  }
  return false;
}

void CQuarzel_EIBD::send_telegram(const _eib_telegram& t) {
  if (!usable() || !can_reach_bus(t.dest)) return;
  const _eibd_config& cfg = settings();
  if (cfg.UseLoopBackTest != 0) {
    m_out.send_netvar(t, CHANNEL_EIB);
    return;
  }
  if (cfg.UartMode == UART_MODE_TPUART || cfg.UartMode == UART_MODE_PEER) {
    send_uart(t);
  } else if (cfg.UartMode == 2) {
    put_tunnels(t);
    await_tunnels();
  }
}

bool CQuarzel_EIBD::can_reach_bus(const uint8_t* dest) {
  if (IsBusAddress(dest)) return true;
  // Internal addresses live inside the daemon and stay off the bus
  // silently; any other address the bus cannot carry (a middle group above
  // 7) is a data point's mistake, logged once per address.
  if (!IsInternalAddress(dest)) {
    const uint32_t key = (uint32_t{dest[0]} << 16) | (uint32_t{dest[1]} << 8) | dest[2];
    std::lock_guard<std::mutex> guard(m_unsendable_lock);
    if (m_unsendable_logged.insert(key).second) {
      write_log(
          "CQuarzel_EIBD::group address %u/%u/%u cannot reach the bus (middle group above %u), "
          "not sent\n",
          dest[0], dest[1], dest[2], kKnxMaxMiddleGroup);
    }
  }
  return false;
}

bool CQuarzel_EIBD::start_work(const _eib_telegram& tel) {
  // Only the tunnels' requests leave here, and only what send_telegram
  // would send through them.
  const _eibd_config& cfg = settings();
  if (m_closing.load() || !goes_to_bus(tel) || !usable() || !IsBusAddress(tel.dest) ||
      cfg.UseLoopBackTest != 0 || cfg.UartMode != 2) {
    return false;
  }
  put_tunnels(tel);
  return true;
}

void CQuarzel_EIBD::finish_work(const _eib_telegram& tel) {
  (void)tel;
  await_tunnels();
}

void CQuarzel_EIBD::put_tunnels(const _eib_telegram& t) {
  if (owed_to_panels(t)) expect_echo(t);
  // Every tunnel's request goes out before any acknowledgement is waited
  // for; counted before it goes, as its acknowledgement may come at once.
  // A silent gateway's acknowledgement is not waited for.
  bool awaited[EIBD_TUNNEL_COUNT] = {};
  int count = 0;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    awaited[i] = settings().KnxNetIp_Use_It[i] != 0 && !m_tunnels[i].ack_silent();
    count += awaited[i];
  }
  m_unacknowledged.store(count);
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (settings().KnxNetIp_Use_It[i] == 0) continue;
    if (!m_tunnels[i].put(t) && awaited[i]) m_unacknowledged.fetch_sub(1);
  }
}

void CQuarzel_EIBD::await_tunnels() {
  // A telegram no tunnel acknowledged was not taken: a full part then
  // holds no panel back for it.
  // A tunnel that did not get it acknowledged has lost it only when no
  // other tunnel carried it.
  bool written = false;
  bool taken = false;
  for (CKnxNetIp_Network& tunnel : m_tunnels) {
    if (!tunnel.request_written()) continue;
    written = true;
    if (tunnel.await_ack_kept()) taken = true;
  }
  for (CKnxNetIp_Network& tunnel : m_tunnels) tunnel.settle_unacknowledged(taken);
  if (written && !taken) telegram_not_delivered();
}

void CQuarzel_EIBD::send_uart(const _eib_telegram& t) {
  if (!m_port.is_open()) return;
  const _eibd_config& cfg = settings();
  CEibMessage_Uart frame;
  // send_telegram has refused what the bus cannot carry.
  if (!frame.from_telegram(t, cfg.Addr_Sender, cfg.TpUartRoutingType == 1)) return;

  if (m_temp_warning.exchange(0) != 0) {
    write_log("WAIT 1 SECOND BECAUSE TEMP. WARNING\n");
    sleep_ms(1000);
  }
  if (m_reset_request.load() != 0) {
    if (m_uart_failures <= 1) write_log("RESETTING TP-UART\n");
    m_uart.send_reset();
    sleep_ms(100);
    m_reset_request.store(0);
  }
  // The coupler does not hand a frame it sent back as received: the
  // reader shows the panels what they are owed on its confirmation (a
  // negative one too: a write to an address no device on the line
  // acknowledges, one only the panels show, is confirmed negatively every
  // time, though the bus carried it), a serial peer, which confirms
  // nothing, once it is written.
  const bool owed = owed_to_panels(t);
  for (int attempt = 0; attempt < kSendAttempts; attempt++) {
    if (m_config.m_daemon_config.LogSerialWrite != 0) frame.trace("->EIB: ");
    if (owed && cfg.UartMode == UART_MODE_TPUART) {
      std::lock_guard<std::mutex> lock(m_echo_lock);
      m_uart_sent = t;
      m_uart_owed = true;
    }
    if (m_uart.send(frame)) {
      m_uart_failures = 0;
      device_answered(kCouplerDevice);
      if (owed && cfg.UartMode == UART_MODE_PEER && m_out.echo_to_panels) m_out.echo_to_panels(t);
      return;
    }
    if (attempt == 2) {
      m_uart.send_reset();
      sleep_ms(100);
    }
  }
  // A coupler that stays silent is logged once, not at every telegram,
  // until it takes one again.
  {
    std::lock_guard<std::mutex> lock(m_echo_lock);
    m_uart_owed = false;
  }
  if (++m_uart_failures == 1) write_log("CEibMessage_Uart_Local::send() -> ERROR TIMEOUT\n");
  device_silent(kCouplerDevice);
  m_reset_request.store(1);
  m_bus_state.store(0);
  telegram_not_delivered();
}

// ------------------------------------------------------------- read-out

void CQuarzel_EIBD::poll_read_units() {
  if (!usable()) return;
  // Held for the whole step, so a first connection that restarts the
  // read-out is not overwritten by the step's own progress.
  std::lock_guard<std::mutex> guard(m_link_lock);
  if (m_link_state.load() != 1) {
    m_poll_index.store(0);
    m_poll_counter.store(0);
    return;
  }
  const _eibd_config& cfg = settings();
  const bool initial = m_initial_read.load() != 0;
  if (cfg.TpUartReadTime <= 0 && !initial) return;
  int counter = ++m_poll_counter;
  if (counter < int64_t{100} * cfg.TpUartReadTime && !initial) return;
  counter = ++m_poll_counter;
  if (counter <= 99 && initial) return;
  m_poll_counter.store(0);

  const std::vector<_eib_unit> units = m_config.EibUnits().Snapshot();
  for (size_t i = static_cast<size_t>(m_poll_index.load()); i < units.size(); i++) {
    const _eib_unit& unit = units[i];
    // A readable point with a write address up to 14/14, which the bus can
    // carry (a middle group above 7 it cannot).
    if (!unit.has_write_addr() || !unit.Read || unit.Addr_Write[0] > 14 ||
        unit.Addr_Write[1] > 14 || !IsBusAddress(unit.Addr_Write)) {
      continue;
    }
    _eib_telegram t(CMD_READ);
    t.set_src_addr(cfg.Addr_Sender);
    t.set_dest_addr(unit.Addr_Write);
    t.len = 1;
    t.data[0] = 0;
    t.eis = unit.Eis_Typ;
    if (!initial) {
      size_t at = 0;
      m_config.EibUnits().Update([&](_eib_unit& u) {
        bool hit = at++ == i && strcmp(u.Name, unit.Name) == 0 && u.ReadCountdown == 0;
        if (hit) u.ReadCountdown = EIB_UNIT_READ_COUNTDOWN;
        return hit;
      });
    }
    OnNetvar(t);
    if (m_out.send_to_panels) m_out.send_to_panels(MSG_NETVAR, sizeof(t), &t);
    if (m_config.m_network_config.BroadcastSend != 0 && m_out.broadcast) m_out.broadcast(t);
    m_poll_index.store(static_cast<int>(i) + 1);
    return;
  }
  m_initial_read.store(0);
  m_poll_index.store(0);
}

// ------------------------------------------------------------ receiving

void CQuarzel_EIBD::decode_uart_state(uint8_t b) {
  const bool indication = IsTpUartStateIndication(b);
  if (b != TPUART_CONFIRM_NEGATIVE && !indication) return;
  if (indication) m_temp_warning.store((b & 0x10) != 0 && (b & 0x40) == 0 ? 1 : 0);
  // A coupler repeating the byte (or a noisy line) writes it once a period,
  // each value under its own key; the others are counted.
  char key[32];
  snprintf(key, sizeof(key), "GOT RESPONSE ERROR: 0x%x", b);
  if (!m_route_log.admit(key, GetClock().monotonic_ms())) return;
  write_log("%s\n", key);
  if (!indication) return;
  write_log("SC SLAVE COLLISION   = %d\n", (b >> 7) & 1);
  write_log("RE RECEIVE ERROR     = %d\n", (b >> 6) & 1);
  write_log("TE TRANSMIT ERROR    = %d\n", (b >> 5) & 1);
  write_log("TW TEMPERATURE WARN. = %d\n", (b >> 4) & 1);
}

void CQuarzel_EIBD::on_uart_message(const CEibMessage_Uart& msg, int count, int accept) {
  if (count >= 1) device_answered(kCouplerDevice);  // the coupler speaks
  if (count == 1) decode_uart_state(msg.frame()[0]);
  if (count == 0 || accept != 1) return;
  // A frame that comes while the settings are reloaded waits here for the
  // reload's end, and what follows it waits in the port: the port stays
  // open through a re-initialisation, and nothing it carried is lost.
  std::optional<CSettingsTurn> settings(std::in_place);
  while (!*settings && !m_closing.load() && !m_uart.reader_asked_to_leave()) {
    settings.reset();
    sleep_ms(kReloadPollMs);
    settings.emplace();
  }
  if (!*settings || !usable()) return;
  _eib_telegram t;
  const KnxFrameInfo received = msg.to_telegram(t);
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_link_lock);
    changed = m_link_state.exchange(1) != 1;
  }
  if (changed) wake();
  m_bus_state.store(1);
  route_from_bus(t, received);
}

void CQuarzel_EIBD::on_knx_telegram(const _eib_telegram& t, const KnxFrameInfo& received) {
  if (m_closing.load()) return;
  route_from_bus(t, received);
}

void CQuarzel_EIBD::route_from_bus(const _eib_telegram& t, const KnxFrameInfo& received) {
  const char* key = nullptr;
  char what[128];
  switch (received.kind) {
    case KnxFrameKind::GroupValue:
      if (!IsInternalAddress(t.dest)) {
        m_out.send_netvar(t, CHANNEL_EIB);
        return;
      }
      key = kLogKeyInternal;
      snprintf(what, sizeof(what), "telegram from the bus to internal address %u/%u/%u", t.dest[0],
               t.dest[1], t.dest[2]);
      break;
    case KnxFrameKind::MessageCode:
    case KnxFrameKind::IndividualDestination:
    case KnxFrameKind::TransportService:
    case KnxFrameKind::ApplicationService:
      key = received.kind == KnxFrameKind::MessageCode             ? kLogKeyMessageCode
            : received.kind == KnxFrameKind::IndividualDestination ? kLogKeyIndividual
            : received.kind == KnxFrameKind::TransportService      ? kLogKeyTransport
                                                                   : kLogKeyApplication;
      KnxFrameText(t, received, what, sizeof(what));
      break;
    case KnxFrameKind::Confirmation:  // the tunnel hands it on as the confirmation it is
    case KnxFrameKind::Undecodable:
      return;
  }
  m_route_log.log(key, GetClock().monotonic_ms(), "CQuarzel_EIBD::%s not routed\n", what);
}

void CQuarzel_EIBD::expect_echo(const _eib_telegram& t) {
  uint8_t tunnels = 0;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
    if (settings().KnxNetIp_Use_It[i] != 0 && m_tunnels[i].configured()) tunnels |= 1u << i;
  }
  if (tunnels == 0) return;
  std::lock_guard<std::mutex> lock(m_echo_lock);
  if (m_pending_echoes.size() >= kPendingEchoes) m_pending_echoes.pop_front();
  m_pending_echoes.push_back({t, tunnels, false});
}

CQuarzel_EIBD::EchoTaken CQuarzel_EIBD::take_pending_echo(int tunnel, const _eib_telegram& t,
                                                          bool confirmed) {
  const uint8_t bit = static_cast<uint8_t>(1u << tunnel);
  // The oldest telegram the tunnel still owes that is t, by its bytes and
  // its origin: the tunnel hands on each telegram as it was put.
  std::lock_guard<std::mutex> lock(m_echo_lock);
  auto it =
      std::find_if(m_pending_echoes.begin(), m_pending_echoes.end(), [&](const PendingEcho& p) {
        return (p.tunnels & bit) != 0 && p.tel.from == t.from &&
               memcmp(p.tel.dest, t.dest, sizeof(t.dest)) == 0 && p.tel.cmd == t.cmd &&
               p.tel.len == t.len &&
               memcmp(p.tel.data, t.data, std::min<size_t>(t.len, EIS_DATA_SIZE)) == 0;
      });
  if (it == m_pending_echoes.end()) return EchoTaken::None;
  it->tunnels &= static_cast<uint8_t>(~bit);
  const bool shown = it->shown;
  it->shown = it->shown || confirmed;
  if (it->tunnels == 0) m_pending_echoes.erase(it);
  return shown ? EchoTaken::Carried : confirmed ? EchoTaken::Shows : EchoTaken::Owed;
}

void CQuarzel_EIBD::on_knx_confirmation(int tunnel, const _eib_telegram& t) {
  if (m_closing.load()) return;
  // The first tunnel's confirmation of a telegram the panels are owed
  // shows it; a confirmation of a telegram nobody waits for (a read of the
  // poller) finds none.
  if (take_pending_echo(tunnel, t, true) == EchoTaken::Shows && m_out.echo_to_panels) {
    m_out.echo_to_panels(t);
  }
}

void CQuarzel_EIBD::on_uart_confirmation(uint8_t answer) {
  (void)answer;
  _eib_telegram sent;
  {
    std::lock_guard<std::mutex> lock(m_echo_lock);
    if (!m_uart_owed) return;
    m_uart_owed = false;
    sent = m_uart_sent;
  }
  if (!m_closing.load() && m_out.echo_to_panels) m_out.echo_to_panels(sent);
}

// --------------------------------------------------------------- status

void CQuarzel_EIBD::send_status() {
  if (settings().UartMode == 2) {
    for (int i = 0; i < EIBD_TUNNEL_COUNT; i++) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(i),
                                static_cast<uint8_t>(m_tunnels[i].connection_state()),
                                m_tunnels[i].connect_channel(), m_tunnels[i].connect_status()};
      send_state_message(bytes);
    }
    return;
  }
  const uint8_t bytes[4] = {m_link_state.load(), m_bus_state.load(), 0, 0};
  send_state_message(bytes);
}
