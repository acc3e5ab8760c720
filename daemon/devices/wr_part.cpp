#include "devices/wr_part.h"

#include <cstring>

#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "settings_gate.h"

static_assert(WR_SMA_UNIT_COUNT == WR_KOSTAL_UNIT_COUNT,
              "the SMA and Kostal parts share one instantiation");

uint8_t NextConnectCount(uint8_t count) {
  if (count == 0) return 2;
  if (count == 255) return 0;
  return static_cast<uint8_t>(count + 1);
}

template <int N>
CWrPart<N>::CWrPart(PartId id, CConfig& config, Devices& devices, PartOutlets outlets,
                    int32_t state_msg_id)
    : CDaemonPart(GetPartDescriptor(id), config),
      m_config(config),
      m_devices(devices),
      m_publish(std::move(outlets.send_netvar), GetPartDescriptor(id).channel),
      m_send_to_panels(std::move(outlets.send_to_panels)),
      m_state_msg_id(state_msg_id) {}

template <int N>
CWrPart<N>::~CWrPart() = default;

template <int N>
void CWrPart<N>::interrupt_device() {
  // Device work in progress gives up at its next wait.
  m_closing.store(true);
}

template <int N>
bool CWrPart<N>::may_continue(int i) const {
  // A reload of the settings that waits for the turn ends the poll too:
  // the inverter is asked again after it.
  return !m_closing.load() && !g_reinit.load() && !g_stop.load() &&
         !SettingsGate().TurnGivesWay() && inverter_enabled(i);
}

template <int N>
void CWrPart<N>::note_answer(int i, bool answered) {
  if (!answered) {
    m_connected[i].store(0);
    return;
  }
  if (m_closing.load()) return;  // stop has cleared the state already
  m_connected[i].store(1);
  m_connect_count[i].store(NextConnectCount(m_connect_count[i].load()));
}

// The inverters are connected by the part thread.
template <int N>
bool CWrPart<N>::open_device() {
  for (int i = 0; i < WR_DEVICE_COUNT; i++) {
    if (inverter_enabled(i)) m_countdown[i].store(0);
  }
  m_last_second.store(GetClock().now());
  m_closing.store(false);
  return true;
}

template <int N>
void CWrPart<N>::close_device() {
  m_closing.store(true);
  for (int i = 0; i < WR_DEVICE_COUNT; i++) {
    m_connected[i].store(0);
    m_connect_count[i].store(0);
  }
}

template <int N>
void CWrPart<N>::turn() {
  const time_t now = GetClock().now();
  const time_t last = m_last_second.exchange(now);
  if (now == last) return;
  // The seconds a slow poll took count as well, so an inverter stays at its
  // interval while another one keeps the thread busy; a clock set back
  // counts as one second.
  const time_t passed = now > last ? now - last : 1;
  for (int i = 0; i < WR_DEVICE_COUNT && !m_closing.load(); i++) {
    if (!inverter_enabled(i)) {
      forget_device(i);  // an inverter switched off is not waited for
      continue;
    }
    int left = m_countdown[i].load();
    left = left > passed ? static_cast<int>(left - passed) : 0;
    if (left == 0) {
      left = m_devices[i].m_intervall;
      m_countdown[i].store(left);
      poll(i);
    } else {
      m_countdown[i].store(left);
    }
  }
  ++m_second_steps;
}

template <int N>
void CWrPart<N>::state_bytes(uint8_t out[WR_STATE_SIZE]) const {
  memset(out, 0, WR_STATE_SIZE);
  for (int i = 0; i < WR_DEVICE_COUNT; i++) {
    out[2 * i] = m_connected[i].load();
    out[2 * i + 1] = m_connect_count[i].load();
  }
}

template <int N>
void CWrPart<N>::send_status() {
  uint8_t bytes[WR_STATE_SIZE];
  state_bytes(bytes);
  if (m_send_to_panels) m_send_to_panels(m_state_msg_id, WR_STATE_SIZE, bytes);
}

template class CWrPart<WR_KOSTAL_UNIT_COUNT>;
template class CWrPart<WR_FRONIUS_UNIT_COUNT>;
