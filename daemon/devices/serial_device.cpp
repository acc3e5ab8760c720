#include "devices/serial_device.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "clock.h"
#include "daemon.h"
#include "log.h"
#include "settings_gate.h"

CSerialDevicePart::CSerialDevicePart(const PartDescriptor& descriptor, CConfig& config,
                                     PartOutlets outlets)
    : CDaemonPart(descriptor, config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), descriptor.channel) {}

CSerialDevicePart::~CSerialDevicePart() = default;

void CSerialDevicePart::interrupt_device() {
  // Closing the port makes a reader inside read_bytes return at once.
  m_port.close();
}

_eib_unit CSerialDevicePart::slot(int n) const {
  std::lock_guard<std::mutex> lock(m_slots_lock);
  if (n < 0 || n >= static_cast<int>(m_slots.size())) return _eib_unit();
  return m_slots[static_cast<size_t>(n)];
}

int CSerialDevicePart::slot_count() const {
  std::lock_guard<std::mutex> lock(m_slots_lock);
  return static_cast<int>(m_slots.size());
}

// ------------------------------------------------------------ start, stop

bool CSerialDevicePart::open_device() {
  load_settings();
  readings().forget_passed();
  memcpy(m_own_addr, m_config.m_eibd_config.Addr_Sender, sizeof(m_own_addr));
  m_log_read = m_config.m_daemon_config.LogSerialRead != 0;
  memset(m_buffer, 0, sizeof(m_buffer));
  m_entered = false;
  m_last_second = 0;
  m_seconds = 0;
  m_heard_at = 0;
  // The device may be in the middle of a line: the first one read is cut.
  m_at_start = false;
  m_began_whole = false;
  m_port.open(m_path.c_str(), m_baud_code, m_databit_code, m_stopbit_code, m_parity_code);
  m_device_up.store(true);
  return m_port.is_open();
}

void CSerialDevicePart::close_device() { m_port.close(); }

// ------------------------------------------------------------ thread

void CSerialDevicePart::count_seconds() {
  const time_t now = GetClock().now();
  if (m_last_second == 0 || now < m_last_second) {
    m_last_second = now;
    return;
  }
  m_seconds += static_cast<int>(now - m_last_second);
  m_last_second = now;
  if (m_seconds >= kSendAllSeconds) {
    m_send_all.store(true);
    m_seconds = 0;
  }
}

void CSerialDevicePart::turn() {
  if (!m_device_up.load()) return;  // the device work has ended until the next start
  if (!m_entered) {
    m_entered = true;
    on_enter();
  }
  count_seconds();
  // A device that sent nothing the part could read for kSilentSeconds
  // does not answer (the clock seam's seconds, counted from the first
  // turn after a start).
  const time_t now = GetClock().now();
  if (m_port.is_open() && receive()) {
    m_send_all.store(false);
    m_heard_at = now;
    device_answered(0);
  } else if (m_heard_at == 0 || now < m_heard_at) {
    m_heard_at = now;
  } else if (now - m_heard_at >= kSilentSeconds) {
    device_silent(0);
  }
  if (!m_port.is_open()) {
    m_device_up.store(false);
    set_device_up(false);
    on_leave();
  }
}

int CSerialDevicePart::read_bytes(const std::function<ByteStep(uint8_t byte)>& on_byte) {
  memset(m_buffer, 0, sizeof(m_buffer));
  int misses = 0;
  bool begun = false;  // a byte of this line or frame was handed on
  bool whole = false;  // and it began at the start of one
  while (m_port.is_open()) {
    // A reload of the settings waits for this turn: the line is read again
    // after it (a silent line would keep it waiting for 22 misses).
    if (SettingsGate().TurnGivesWay()) return 0;
    uint8_t byte = 0;
    if (m_port.read(&byte, 1) != 1) {
      if (!m_port.is_open()) return 0;  // closed meanwhile: no wait for more
      std::this_thread::sleep_for(std::chrono::milliseconds(kMissSleepMs));
      if (++misses >= kMaxMisses) return 0;
      continue;
    }
    misses = 0;
    if (!begun) {
      // A read that ends before the line or frame is done leaves the next
      // byte in its middle.
      begun = true;
      whole = m_at_start;
      m_at_start = false;
    }
    if (on_byte(byte) == ByteStep::Done) {
      m_at_start = true;
      m_began_whole = whole;
      return 1;
    }
  }
  return 0;
}

// ------------------------------------------------------------ values

bool CSerialDevicePart::take_reading(int n, const DeviceValue& value, bool always,
                                     std::string_view shown) {
  const _eib_unit point = slot(n);
  if (point.Eis_Typ == EIS_NONE) return false;
  CGatedTelegram gated;
  if (!readings().telegram(n, point, value, CMD_WRITE, m_own_addr, &gated, shown)) return false;
  // Changed is what the data point carries: a text for another text, a
  // number whose bytes differ.
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_slots_lock);
    if (n >= static_cast<int>(m_slots.size())) return false;
    _eib_unit& unit = m_slots[static_cast<size_t>(n)];
    changed = memcmp(unit.Value, gated.telegram().data, EIS_DATA_SIZE) != 0;
    memcpy(unit.Value, gated.telegram().data, EIS_DATA_SIZE);
  }
  if (changed || always || send_all()) m_publish.send(gated);
  return true;
}
