#include "devices/mbusd.h"

#include <algorithm>
#include <cstring>

#include "clock.h"
#include "config.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "parts.h"

// ---------------------------------------------------------- command queue

void CMbusCommandQueue::push(int32_t id, uint32_t size, const char* data, int conn) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_queue.size() > kBound) m_queue.erase(m_queue.begin(), m_queue.begin() + kDropBlock);
  if (size < 4 || data == nullptr) return;
  MbusCommand cmd;
  cmd.id = id;
  cmd.size = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  memcpy(cmd.payload, data, sizeof(cmd.payload));
  cmd.conn = conn;
  m_queue.push_back(cmd);
}

bool CMbusCommandQueue::take(MbusCommand& out) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_queue.empty()) return false;
  out = m_queue.front();
  m_queue.pop_front();
  return true;
}

void CMbusCommandQueue::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_queue.clear();
}

size_t CMbusCommandQueue::size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

std::deque<MbusCommand> CMbusCommandQueue::entries() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue;
}

// ------------------------------------------------------------------ part

namespace {

MbusCommOutlets comm_outlets_for(const PartOutlets& outlets, MbusCommOutlets comm,
                                 MbusCommOutlets part) {
  if (!comm.send_netvar && outlets.send_netvar) comm.send_netvar = outlets.send_netvar;
  comm.port_opened = std::move(part.port_opened);
  comm.meter_heard = std::move(part.meter_heard);
  comm.meter_in_outage = std::move(part.meter_in_outage);
  return comm;
}

}  // namespace

CQuarzel_MBUSD::CQuarzel_MBUSD(CConfig& config, PartOutlets outlets, MbusCommOutlets comm_outlets)
    : CDaemonPart(GetPartDescriptor(PART_MBUSD), config),
      m_config(config),
      m_out(std::move(outlets)),
      // The serial master opens for each exchange: the last try says
      // whether the part's device is up. A meter that does not answer its
      // poll keeps the lamp off until it answers again.
      m_comm(config,
             comm_outlets_for(m_out, std::move(comm_outlets),
                              {nullptr, nullptr, [this](bool opened) { set_device_up(opened); },
                               [this](int unit, DeviceHeard heard) { meter_heard(unit, heard); },
                               [this](int unit) { return device_in_outage(unit); }})) {}

void CQuarzel_MBUSD::meter_heard(int unit, DeviceHeard heard) {
  if (!device_heard(unit, heard)) return;
  // One line as a meter's outage begins and one as it ends, not one at
  // every poll.
  const int address = m_config.m_mbus_config.Id[unit];
  if (heard == DeviceHeard::Silent) {
    write_log("CQuarzel_MBUSD::meter %d (address %d) does not answer\n", unit, address);
  } else {
    write_log("CQuarzel_MBUSD::meter %d (address %d) answers again\n", unit, address);
  }
}

void CQuarzel_MBUSD::interrupt_device() { m_comm.abort(); }

void CQuarzel_MBUSD::set_reply(ReplyFn reply) {
  std::lock_guard<std::mutex> guard(m_reply_lock);
  m_reply = std::move(reply);
}

void CQuarzel_MBUSD::reply(int32_t id, int conn) {
  std::lock_guard<std::mutex> guard(m_reply_lock);
  if (m_reply) {
    m_reply(id, conn);
  } else if (m_out.send_to_panels) {
    m_out.send_to_panels(id, 0, nullptr);
  }
}

void CQuarzel_MBUSD::Msg(int id, uint32_t size, const char* data, int conn) {
  if (g_reinit.load() || m_config.m_mbus_config.m_fuse_it == 0 || !thread_flag()) return;
  m_commands.push(id, size, data, conn);
}

// The serial master and the gateways are opened for each exchange.
bool CQuarzel_MBUSD::open_device() {
  // A meter that is no longer polled has no answer to wait for.
  for (int unit = 0; unit < MBUS_METER_COUNT; ++unit) {
    if (m_config.m_mbus_config.Id[unit] <= 0) forget_device(unit);
  }
  m_comm.clear_abort();
  m_seconds.store(0);
  m_last_second.store(static_cast<int64_t>(GetClock().now()));
  return true;
}

void CQuarzel_MBUSD::close_device() {
  // Ends a running exchange's waits and closes the serial port.
  m_comm.abort();
  m_commands.clear();
}

void CQuarzel_MBUSD::work(const _eib_telegram& tel) {
  (void)tel;  // routed telegrams are not for the meters
}

void CQuarzel_MBUSD::thread_leaving() { write_log("CQuarzel_MBUSD::thread_mbusd_write - Leave\n"); }

void CQuarzel_MBUSD::turn() {
  if (m_thread_id != std::this_thread::get_id()) {
    m_thread_id = std::this_thread::get_id();
    write_log("CQuarzel_MBUSD::thread_mbusd_write - Enter\n");
  }
  const _mbus_config& cfg = m_config.m_mbus_config;
  if (cfg.m_fuse_it == 0) return;
  const int64_t now = static_cast<int64_t>(GetClock().now());
  if (now != m_last_second.load() && thread_flag()) {
    m_last_second.store(now);
    if (m_seconds.load() > cfg.m_intervall) {
      // A poll cut short by a reload of the settings runs again whole in
      // the next second.
      if (m_comm.read_all(MBUS_C_REQUEST)) m_seconds.store(0);
    } else {
      ++m_seconds;
    }
  }
  run_commands();
}

void CQuarzel_MBUSD::run_commands() {
  while (!g_reinit.load() && !g_stop.load() && !m_comm.aborted()) {
    MbusCommand cmd;
    if (!m_commands.take(cmd)) return;
    execute(cmd);
  }
}

void CQuarzel_MBUSD::execute(const MbusCommand& cmd) {
  if (cmd.size < 4) return;
  const _mbus_config& cfg = m_config.m_mbus_config;
  const uint8_t* p = cmd.payload;
  const int unit = static_cast<int8_t>(p[0]);
  const bool unit_ok = unit >= 0 && unit < MBUS_METER_COUNT;
  const uint8_t id = unit_ok ? static_cast<uint8_t>(cfg.Id[unit] & 0xFF) : 0;

  switch (cmd.id) {
    case MSG_MBUS_INIT_NODE:
      m_comm.init_node(p[0]);
      reply(MSG_MBUS_SERVICE_DONE, cmd.conn);
      break;
    case MSG_MBUS_REQUEST_DATA:
      if (!unit_ok) break;
      if (m_comm.is_gateway(unit)) {
        m_comm.tcp_request_data(unit, p[1]);
      } else {
        m_comm.request_data(id, p[1]);
      }
      break;
    case MSG_MBUS_SET_BAUDRATE:
      // Always over the serial master, also for a meter behind a gateway.
      if (unit_ok) m_comm.set_baudrate(id, p[1]);
      break;
    case MSG_MBUS_SET_ADDRESS:
      // Addressed to the old address of the payload, not to the unit's Id.
      if (!unit_ok) break;
      if (m_comm.is_gateway(unit)) {
        m_comm.tcp_set_node_addr(unit, p[1], p[2]);
      } else {
        m_comm.set_node_addr(p[1], p[2]);
      }
      break;
    case MSG_MBUS_INIT_UNIT:
      if (unit_ok) {
        if (m_comm.is_gateway(unit)) {
          m_comm.tcp_init_node(unit);
        } else {
          m_comm.init_node(id);
        }
      }
      reply(MSG_MBUS_SERVICE_DONE, cmd.conn);
      break;
    default:  // 214 and anything else: nothing to do here
      break;
  }
}
