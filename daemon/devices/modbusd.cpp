#include "devices/modbusd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "clock.h"
#include "daemon.h"
#include "devices/serial_serial.h"
#include "log.h"
#include "parts.h"
#include "settings_gate.h"

namespace {

// An entry of this function writes its data point's value to the slave.
bool writes_value(int function_code) {
  return function_code == MODBUS_FC_WRITE_SINGLE_COIL ||
         function_code == MODBUS_FC_WRITE_SINGLE_REGISTER;
}

// The number truncated toward zero; false for NaN and values outside int32.
bool truncate_to_int32(double value, int32_t& out) {
  if (!std::isfinite(value)) return false;
  const double t = std::trunc(value);
  if (t < -2147483648.0 || t > 2147483647.0) return false;
  out = static_cast<int32_t>(t);
  return true;
}

uint32_t float_bits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

float bits_float(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// The head of the refusal lines of CModbusLink::Read, which are logged as
// they are.
const std::string kRefusalHead = "CQuarzel_MODBUSD::Read ";

// What a failed library call's error number tells of the slave: an
// exception answer or a bad frame is an answer; a time-out, a line error
// and the answer of another slave are none; a request the library refused
// to send tells nothing.
DeviceHeard heard_of(int error) {
  if (error == EMBMDATA) return DeviceHeard::Nothing;
  if (error < MODBUS_ENOBASE || error == EMBBADSLAVE) return DeviceHeard::Silent;
  return DeviceHeard::Answered;
}

bool two_registers(const _eib_unit& unit) {
  return unit.Eis_Typ == EIS_COUNTER32 || unit.Eis_Typ == EIS_ACCESS;
}

}  // namespace

int ModbusBaudRate(int32_t code) {
  const int rate = CSerial_Serial::setting_speed(code);
  return rate != 0 ? rate : 115200;
}

// ------------------------------------------------------------- CModbusLink

void CModbusLink::adopt(modbus_t* ctx) {
  close();
  m_ctx = ctx;
  m_quiet_ms = 0;
  if (m_ctx != nullptr) {
    modbus_set_response_timeout(m_ctx, 0, kResponseTimeoutMs * 1000);
  }
}

void CModbusLink::settle_line() {
  const int fd = modbus_get_socket(m_ctx);
  if (fd < 0) return;
  // A line that never falls quiet is given up on after a few waits: the
  // request goes out, and its answer is checked as any other.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up =
      Clock::now() + std::chrono::milliseconds(4 * std::max(m_quiet_ms, kResponseTimeoutMs));
  size_t dropped = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, m_quiet_ms) <= 0) break;
    uint8_t junk[256];
    const ssize_t n = ::read(fd, junk, sizeof(junk));
    if (n <= 0) break;
    dropped += static_cast<size_t>(n);
    if (Clock::now() >= give_up) break;
  }
  modbus_flush(m_ctx);
  if (dropped > 0) {
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    m_dropped_lines.log("late", now_ms.count(),
                        "CQuarzel_MODBUSD::Read dropped %zu bytes that answered no request\n",
                        dropped);
  }
}

bool CModbusLink::open_rtu(const char* device, const SerialLine& line, bool debug) {
  close();
  if (m_port.open(device, line) != 1) return false;
  const char parity = line.parity == SerialParity::Even  ? 'E'
                      : line.parity == SerialParity::Odd ? 'O'
                                                         : 'N';
  modbus_t* ctx = modbus_new_rtu(device, line.baud, parity, line.data_bits, line.stop_bits);
  if (ctx == nullptr) {
    m_port.close();
    return false;
  }
  if (debug) modbus_set_debug(ctx, 1);
  // The port set the line up; libmodbus frames the transfers on it.
  modbus_set_socket(ctx, m_port.fd());
  adopt(ctx);
  m_on_port = true;
  return true;
}

bool CModbusLink::line_back() {
  if (!m_on_port || !m_port.gone()) return true;
  if (!m_port.reopen_if_gone()) return false;
  modbus_set_socket(m_ctx, m_port.fd());
  m_quiet_ms = 0;
  return true;
}

void CModbusLink::close() {
  if (m_ctx == nullptr) return;
  // The port's descriptor is closed by the port, not by libmodbus.
  if (m_on_port) modbus_set_socket(m_ctx, -1);
  modbus_close(m_ctx);
  modbus_free(m_ctx);
  m_ctx = nullptr;
  if (m_on_port) m_port.close();
  m_on_port = false;
}

int CModbusLink::Read(int slave, int function_code, int register_addr, _eib_unit& unit,
                      std::string* why) {
  // A refusal is logged here, or handed to the caller to log.
  auto refuse = [why](const std::string& text) {
    if (why != nullptr) {
      *why = text;
    } else {
      write_log("%s\n", text.c_str());
    }
    return 0;
  };
  if (why != nullptr) why->clear();
  m_heard = DeviceHeard::Nothing;
  m_reading_refused = false;
  if (m_ctx == nullptr) return 0;
  if (!line_back()) {
    if (why != nullptr) *why = "the line's device is gone";
    return 0;
  }
  if (slave < MODBUS_MIN_SLAVE || slave > MODBUS_MAX_SLAVE) {
    return refuse("CQuarzel_MODBUSD::Read wrong slave addr: " + std::to_string(slave));
  }
  // The request carries 16 bits of address: a larger one would reach
  // another register of the slave.
  const int registers = (function_code == MODBUS_FC_READ_HOLDING_REGISTERS ||
                         function_code == MODBUS_FC_READ_INPUT_REGISTERS ||
                         function_code == MODBUS_FC_WRITE_SINGLE_REGISTER) &&
                                two_registers(unit)
                            ? 2
                            : 1;
  if (function_code >= MODBUS_FC_READ_COILS && function_code <= MODBUS_FC_WRITE_SINGLE_REGISTER &&
      (register_addr < 0 || register_addr > MODBUS_MAX_REGISTER - (registers - 1))) {
    return refuse("CQuarzel_MODBUSD::Read wrong register addr: " + std::to_string(register_addr));
  }
  settle_line();
  m_quiet_ms = kQuietAfterAnswerMs;
  modbus_set_slave(m_ctx, slave);
  int rc = -1;
  switch (function_code) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS: {
      uint8_t bit = 0;
      rc = function_code == MODBUS_FC_READ_COILS
               ? modbus_read_bits(m_ctx, register_addr, 1, &bit)
               : modbus_read_input_bits(m_ctx, register_addr, 1, &bit);
      if (rc != 1) break;
      m_heard = DeviceHeard::Answered;
      if (!m_readings.pass(reading_point(slave, register_addr), unit, bit ? 1.0 : 0.0)) {
        m_reading_refused = true;
        return 0;
      }
      m_last_reading = bit ? 1.0 : 0.0;
      unit.set_value(m_last_reading);
      break;
    }
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS: {
      uint16_t regs[2] = {0, 0};
      const int count = two_registers(unit) ? 2 : 1;
      rc = function_code == MODBUS_FC_READ_HOLDING_REGISTERS
               ? modbus_read_registers(m_ctx, register_addr, count, regs)
               : modbus_read_input_registers(m_ctx, register_addr, count, regs);
      if (rc != count) break;
      // Two registers: the one at the address holds the low half.
      const uint32_t bits = (static_cast<uint32_t>(regs[1]) << 16) | regs[0];
      double value = regs[0];
      if (unit.Eis_Typ == EIS_COUNTER32) {
        value = static_cast<int32_t>(bits);
      } else if (unit.Eis_Typ == EIS_ACCESS) {
        value = bits_float(bits);
      }
      // A float register that holds no number is not a reading: the data
      // point keeps its value (the gate logs it).
      m_heard = DeviceHeard::Answered;
      if (!m_readings.pass(reading_point(slave, register_addr), unit, value)) {
        m_reading_refused = true;
        return 0;
      }
      m_last_reading = value;
      unit.set_value(value);
      break;
    }
    case MODBUS_FC_WRITE_SINGLE_COIL: {
      int32_t v = 0;
      if (!truncate_to_int32(unit.get_value(), v)) {
        return refuse(std::string("CQuarzel_MODBUSD::Read value of ") + unit.Name +
                      " out of range");
      }
      rc = modbus_write_bit(m_ctx, register_addr, v != 0 ? 1 : 0);
      break;
    }
    case MODBUS_FC_WRITE_SINGLE_REGISTER: {
      const double value = unit.get_value();
      uint32_t bits = 0;
      if (unit.Eis_Typ == EIS_ACCESS) {
        bits = float_bits(static_cast<float>(value));
      } else {
        int32_t v = 0;
        if (!truncate_to_int32(value, v)) {
          return refuse(std::string("CQuarzel_MODBUSD::Read value of ") + unit.Name +
                        " out of range");
        }
        bits = static_cast<uint32_t>(v);
      }
      if (!two_registers(unit)) {
        // One register holds 16 bits, signed or not; more would be cut.
        if (static_cast<int32_t>(bits) < INT16_MIN || static_cast<int32_t>(bits) > UINT16_MAX) {
          return refuse(std::string("CQuarzel_MODBUSD::Read value of ") + unit.Name +
                        " out of range");
        }
        rc = modbus_write_register(m_ctx, register_addr, static_cast<uint16_t>(bits & 0xFFFF));
        break;
      }
      // Two registers in the order they are read: the low half at the
      // address, so a value written reads back the same. Both must be
      // written.
      rc = modbus_write_register(m_ctx, register_addr, static_cast<uint16_t>(bits & 0xFFFF));
      if (rc > 0) {
        rc = modbus_write_register(m_ctx, register_addr + 1, static_cast<uint16_t>(bits >> 16));
      }
      break;
    }
    default:
      return 0;
  }
  if (rc > 0) {
    m_heard = DeviceHeard::Answered;
    return 1;
  }
  const int error = errno;
  m_heard = heard_of(error);
  // An adapter unplugged: its port is closed with a line and opened again
  // once it is back; libmodbus keeps no number of a closed descriptor.
  if (m_on_port && m_port.check_gone()) modbus_set_socket(m_ctx, -1);
  // An answer may still come: it must not count for the next request.
  if (error == ETIMEDOUT) m_quiet_ms = kResponseTimeoutMs;
  if (why != nullptr) *why = modbus_strerror(error);
  return 0;
}

// -------------------------------------------------------- CQuarzel_MODBUSD

CQuarzel_MODBUSD::CQuarzel_MODBUSD(CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_MODBUSD), config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), GetPartDescriptor(PART_MODBUSD).channel) {}

void CQuarzel_MODBUSD::close_device() {
  std::lock_guard<std::mutex> lock(m_state);
  m_link.close();
}

bool CQuarzel_MODBUSD::open_device() {
  const _modbus_config& cfg = m_config.m_modbus_config;
  SerialLine line;
  line.baud = ModbusBaudRate(cfg.m_baudrate);
  line.data_bits = cfg.m_databit == 0 ? 7 : 8;
  line.parity = cfg.m_parity == 1   ? SerialParity::Even
                : cfg.m_parity == 2 ? SerialParity::Odd
                                    : SerialParity::None;
  line.stop_bits = cfg.stopbit == 1 ? 2 : 1;

  std::lock_guard<std::mutex> lock(m_state);
  bool known[FIELDBUS_UNIT_COUNT] = {};
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; i++) {
    // A data point keeps the value it was given while the part ran (at a
    // reload, whichever entry holds it now); else it has the value it was
    // saved with, or none.
    const char* name = cfg.Unit[i].eib_name.Name;
    for (int k = 0; k < FIELDBUS_UNIT_COUNT && !known[i]; k++) {
      known[i] = m_known[k] && strcmp(m_units[k].eib_name.Name, name) == 0;
    }
    // Only a write entry asks (the saved values are read from disk).
    if (!known[i] && writes_value(cfg.Unit[i].function_code)) {
      known[i] = m_config.HasDebitValue(name);
    }
  }
  memcpy(m_known, known, sizeof(m_known));
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; i++) {
    m_units[i] = cfg.Unit[i];
    // An entry that is never served has no slave to wait for.
    if (m_units[i].eib_name.Eis_Typ == EIS_NONE) forget_device(i);
  }
  memset(m_failing, 0, sizeof(m_failing));
  memcpy(m_own_addr, m_config.m_eibd_config.Addr_Sender, sizeof(m_own_addr));

  const bool open =
      m_link.open_rtu(cfg.m_comm_port, line, m_config.m_daemon_config.LogSerialRead != 0);
  write_log(open ? "CQuarzel_MODBUSD::open() - OK\n" : "CQuarzel_MODBUSD::open() - ERROR\n");
  return open;
}

int CQuarzel_MODBUSD::Read(int slave, int function_code, int register_addr, _eib_unit& unit) {
  std::lock_guard<std::mutex> lock(m_state);
  return m_link.Read(slave, function_code, register_addr, unit);
}

void CQuarzel_MODBUSD::adopt_connection(modbus_t* ctx) {
  std::lock_guard<std::mutex> lock(m_state);
  m_link.adopt(ctx);
}

bool CQuarzel_MODBUSD::connected() const {
  std::lock_guard<std::mutex> lock(m_state);
  return m_link.is_open();
}

_modbus_unit CQuarzel_MODBUSD::entry(int i) const {
  std::lock_guard<std::mutex> lock(m_state);
  if (i < 0 || i >= FIELDBUS_UNIT_COUNT) return _modbus_unit();
  return m_units[i];
}

// ------------------------------------------------------------ part thread

void CQuarzel_MODBUSD::turn() {
  const time_t now = GetClock().now();
  if (now == m_last_second) return;
  m_last_second = now;
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; i++) {
    // A reload of the settings waits for this turn: the entries left are
    // served in the next second (a slave that does not answer costs each
    // of them its time-out).
    if (SettingsGate().TurnGivesWay()) return;
    serve_entry(i);
  }
}

void CQuarzel_MODBUSD::serve_entry(int i) {
  CGatedTelegram tel;
  bool publish = false;
  {
    std::lock_guard<std::mutex> lock(m_state);
    _modbus_unit& u = m_units[i];
    if (u.eib_name.Eis_Typ == EIS_NONE) return;
    const int32_t before = u.interval_counter--;
    if (before > 0) return;
    // Due, but its slave did not answer: it is asked again at a slow pace,
    // and its entries wait without a request (no time-out each).
    const time_t now = GetClock().now();
    if (m_silent.waiting(u.modbus_addr, now)) return;
    // A write entry whose data point holds no value yet has nothing to
    // write (a 0 would be none the installer gave).
    if (writes_value(u.function_code) && !m_known[i]) {
      u.interval_counter = 0;  // due again once it holds one
      return;
    }
    std::string why;
    const int ok = m_link.Read(u.modbus_addr, u.function_code, u.register_addr, u.eib_name, &why);
    // A slave that does not answer keeps the part's lamp off until it
    // answers again (an exception answer is an answer).
    device_heard(i, m_link.last_heard());
    if (m_link.last_heard() == DeviceHeard::Silent) {
      m_silent.not_answered(u.modbus_addr, now);
    } else if (m_link.last_heard() == DeviceHeard::Answered) {
      m_silent.answered(u.modbus_addr);
    }
    // A failing entry (an exception answer, a silent slave, a refused
    // value) is logged once, and again once it works again; a reading that
    // is no number has its line from the gate of the readings.
    if (ok) {
      if (m_failing[i]) {
        write_log("CQuarzel_MODBUSD::entry %d (slave %d, register %d) works again\n", i,
                  u.modbus_addr, u.register_addr);
      }
      m_failing[i] = false;
    } else if (!m_failing[i] && m_link.is_open()) {
      m_failing[i] = true;
      if (m_link.reading_refused()) {
        // Told by the gate.
      } else if (why.compare(0, kRefusalHead.size(), kRefusalHead) == 0) {
        write_log("%s\n", why.c_str());
      } else {
        write_log("CQuarzel_MODBUSD::entry %d (slave %d, function %d, register %d) failed: %s\n", i,
                  u.modbus_addr, u.function_code, u.register_addr,
                  why.empty() ? "no transfer" : why.c_str());
      }
    }
    if (ok && u.function_code >= MODBUS_FC_READ_COILS &&
        u.function_code <= MODBUS_FC_READ_INPUT_REGISTERS) {
      publish = m_link.readings().telegram(
          CModbusLink::reading_point(u.modbus_addr, u.register_addr), u.eib_name,
          DeviceValue::Number(m_link.last_reading()), CMD_WRITE, m_own_addr, &tel);
    }
    // This second is the first of the interval: served again interval
    // seconds on (0 and 1: every second).
    u.interval_counter = u.interval > 0 ? u.interval - 1 : 0;
  }
  if (publish) m_publish.send(tel);
}

void CQuarzel_MODBUSD::work(const _eib_telegram& tel) {
  std::lock_guard<std::mutex> lock(m_state);
  // A write entry writes what a write or response gave its data point; a
  // read request to it writes nothing.
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; i++) {
    if (TakeRoutedValue(tel, m_units[i].eib_name)) m_known[i] = true;
  }
}
