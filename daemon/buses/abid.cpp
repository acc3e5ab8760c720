#include "buses/abid.h"

#include "clock.h"
#include "log.h"
#include "parts.h"

CQuarzel_ABID::CQuarzel_ABID(const CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_ABID), config),
      m_config(config),
      m_comm(config, std::move(outlets.send_netvar)) {
  m_comm.set_on_drained([this] { wake(); });
}

CQuarzel_ABID::~CQuarzel_ABID() { m_comm.close(); }

bool CQuarzel_ABID::open_device() {
  const _abi_config& c = m_config.m_abi_config;
  m_comm.init(c.m_baudrate, c.CommPort);
  m_comm.init_vars();
  m_comm.queue_poll(0x80, 0, 0, nullptr);  // the null message
  // The MC-1100 is not polled: nothing tells whether it answers.
  if (c.m_typ == 2) forget_device(0);
  return m_comm.port_open();
}

void CQuarzel_ABID::turn() {
  if (!m_entered) {
    m_entered = true;
    m_poll_state.store(0);
    m_last_refresh = GetClock().now();
  }
  if (!m_comm.port_open()) return;
  switch (m_config.m_abi_config.m_typ) {
    case 1:
      poll_mc1200();
      break;
    case 2:
      poll_mc1100();
      break;
    default:
      poll_mc1500();
      break;
  }
  const time_t now = GetClock().now();
  if (now - m_last_refresh > kRefreshSeconds) {
    m_comm.publish_all(true);
    m_last_refresh = now;
  }
}

bool CQuarzel_ABID::poll_step_ready() const {
  const int state = m_poll_state.load();
  switch (m_config.m_abi_config.m_typ) {
    case 1:
      return (state != 0 && state != 1) || m_comm.poll_slot_free();
    case 2:
      return false;  // nothing is polled
    default:
      return state < 0 || state >= kMc1500PollSteps || m_comm.poll_slot_free();
  }
}

int CQuarzel_ABID::turns_until_turn_work() {
  if (!m_entered || (m_comm.port_open() && poll_step_ready())) return 1;
  const int64_t turn_ms = descriptor().turn_ms;
  const int64_t into_second = ((GetClock().now_ms() % 1000) + 1000) % 1000;
  return static_cast<int>((1000 - into_second + turn_ms - 1) / turn_ms);
}

void CQuarzel_ABID::work(const _eib_telegram& tel) {
  // While the port is closed the telegrams are not mapped: the next start,
  // which reopens it, empties the queue anyway.
  if (!m_comm.port_open()) return;
  m_comm.OnTelegram(tel);
}

void CQuarzel_ABID::poll_mc1500() {
  const int state = m_poll_state.load();
  if (state >= 0 && state < kMc1500PollSteps) {
    if (m_comm.poll_slot_free()) {
      m_comm.queue_poll(static_cast<uint8_t>(0x90 + state), 0, 0, nullptr);
      m_poll_state.store(state + 1);
    }
    return;
  }
  end_poll_round();
}

void CQuarzel_ABID::end_poll_round() {
  // A panel that sent nothing during a poll round does not answer: its lamp
  // goes off, and it is logged once per outage, not at every round.
  const bool silent = m_comm.take_rx_count() == 0;
  if (device_heard(0, silent ? DeviceHeard::Silent : DeviceHeard::Answered) && silent) {
    write_log("ABI::error communication\n");
  }
  m_poll_state.store(0);
}

void CQuarzel_ABID::poll_mc1200() {
  const int state = m_poll_state.load();
  if (state == 0 || state == 1) {
    if (m_comm.poll_slot_free()) {
      m_comm.queue_poll(state == 0 ? 0xAE : 0x9E, 0, 0, nullptr);
      m_poll_state.store(state + 1);
    }
    return;
  }
  end_poll_round();
}
