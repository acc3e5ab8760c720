#include "devices/fias.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "clock.h"
#include "daemon.h"
#include "descriptor.h"
#include "devices/host_lookup.h"
#include "link_path.h"
#include "log.h"
#include "parts.h"
#include "peer_wait.h"
#include "settings_gate.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// "DA%02d%02d%02d|TI%02d%02d%02d|" of the clock seam's local time.
std::string DateTimeFields() {
  const struct tm now = GetClock().local_now();
  char fields[64];
  snprintf(fields, sizeof(fields), "DA%02d%02d%02d|TI%02d%02d%02d|", now.tm_year % 100,
           now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return fields;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

namespace {

// A room number as it is compared: without the blanks around it, and
// without the leading zeros of a number of digits only.
std::string RoomKey(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  std::string key = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (key.find_first_not_of("0123456789") == std::string::npos) {
    const size_t digit = key.find_first_not_of('0');
    key = digit == std::string::npos ? "0" : key.substr(digit);
  }
  return key;
}

}  // namespace

bool FiasSameRoom(const std::string& record_room, const std::string& configured) {
  const std::string key = RoomKey(record_room);
  return !key.empty() && key == RoomKey(configured);
}

CQuarzel_FIAS::CQuarzel_FIAS(CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_FIAS), config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), GetPartDescriptor(PART_FIAS).channel) {}

CQuarzel_FIAS::~CQuarzel_FIAS() { drop_socket(true); }

std::string CQuarzel_FIAS::LinkDescription() {
  return std::string("LD|") + DateTimeFields() + "IFEM|V#Quarzel - " + FIAS_VERSION + "|";
}

std::string CQuarzel_FIAS::LinkAlive() { return std::string("LA|") + DateTimeFields(); }

// ------------------------------------------------------------ start, stop

// The link to the hotel system is connected by the part thread.
bool CQuarzel_FIAS::open_device() {
  // stop has waited for the thread: a socket it left behind (shut down by
  // stop) is closed here. A thread that did not leave keeps its own.
  if (thread_flag()) return true;
  drop_socket(true);
  m_connected.store(false);
  m_state.store(FIAS_CONNECT);
  m_step_counter = 0;
  m_entered = false;
  return true;
}

void CQuarzel_FIAS::close_device() {
  write_log("CQuarzel_FIAS::close()\n");
  m_connected.store(false);
  m_state.store(FIAS_CONNECT);
  // The thread may be reading or sending: it sees the shut-down socket
  // fail and closes it itself.
  drop_socket(!thread_flag());
}

void CQuarzel_FIAS::drop_socket(bool close_it) {
  std::lock_guard<std::mutex> lock(m_socket_lock);
  if (m_socket < 0) return;
  shutdown(m_socket, SHUT_RDWR);
  if (close_it) {
    ::close(m_socket);
    m_socket = -1;
  }
}

void CQuarzel_FIAS::turn() {
  if (!m_entered) {
    write_log("CQuarzel_FIAS::thread_fias_write - enter\n");
    m_entered = true;
  }
  step();
}

void CQuarzel_FIAS::thread_leaving() { write_log("CQuarzel_FIAS::thread_fias_write - leave\n"); }

// ------------------------------------------------------------------ link

int CQuarzel_FIAS::open() {
  if (m_socket < 0) {
    int fd = OpenSocket(AF_INET, SOCK_STREAM);
    if (fd < 0) {
      write_log("CQuarzel_FIAS::socket_open error\n");
      return 0;
    }
    write_log("CQuarzel_FIAS::socket open ok\n");
    std::lock_guard<std::mutex> lock(m_socket_lock);
    m_socket = fd;
  }
  if (m_connected.load()) return 1;

  const _fias_config& cfg = m_config.m_fias_config;
  char host[FIAS_TEXT_SIZE];
  CopyText(host, sizeof(host), cfg.m_str_ip_addr);
  const int port = cfg.m_port;
  char dotted[INET_ADDRSTRLEN + FIAS_TEXT_SIZE] = {0};
  std::string official;
  if (LookupHostIPv4(host, dotted, sizeof(dotted), official)) {
    write_log("%s = %s\n", official.c_str(), dotted);
  } else {
    write_log("CQuarzel_FIAS::error gethostbyname\n");
  }
  if (dotted[0] == 0) CopyText(dotted, sizeof(dotted), host);
  write_log("CQuarzel_FIAS::using server ip: %s\n", dotted);

  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, dotted, &addr.sin_addr) == 1 && port > 0 && port <= 65535 &&
      ConnectBounded(m_socket, addr, m_connect_wait_ms.load())) {
    m_partial.clear();  // nothing of an earlier connection's record
    m_in_record = false;
    m_connected.store(true);
    write_log("CQuarzel_FIAS::connect OK to %s:%d\n", dotted, port);
    return 1;
  }
  close();
  // Given way to a reload of the settings: connected again after it.
  if (!SettingsGate().TurnGivesWay()) {
    write_log("CQuarzel_FIAS::error connect to %s:%d\n", dotted, port);
  }
  return 0;
}

void CQuarzel_FIAS::close() {
  write_log("CQuarzel_FIAS::close()\n");
  m_connected.store(false);
  m_state.store(FIAS_CONNECT);
  drop_socket(true);
}

void CQuarzel_FIAS::lose_link() {
  close();
  device_silent(0);  // the front office, until it sets the link up again
  // Asked again after the wait turns, not at once: a front office that
  // takes one client and drops every further one is not hammered.
  m_step_counter = 0;
  m_state.store(FIAS_WAIT);
}

int CQuarzel_FIAS::send_msg(const std::string& text) {
  const int fd = m_socket;
  if (fd < 0 || !m_connected.load()) return 0;
  write_log("FIAS->: %s\n", text.c_str());
  std::string frame;
  frame.reserve(text.size() + 2);
  frame += static_cast<char>(FIAS_STX);
  frame += text;
  frame += static_cast<char>(FIAS_ETX);

  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = PeerPoll(&p, 1, m_send_wait_ms.load());
  } while (ready < 0 && ready != kPeerGaveWay && errno == EINTR);
  if (ready == kPeerGaveWay) {
    // A front office that takes nothing while a reload of the settings
    // waits: the link is set up again after the reload.
    lose_link();
    return 0;
  }
  if (ready == 0) {
    write_log("CQuarzel_FIAS::send_msg - send timeout\n");
    lose_link();
    return 0;
  }
  const ssize_t sent = ready > 0 ? send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) : -1;
  if (sent != static_cast<ssize_t>(frame.size())) {
    write_log("CQuarzel_FIAS::send_msg - error\n");
    lose_link();
  }
  return static_cast<int>(sent);
}

int CQuarzel_FIAS::read_record() { return read_record_until(SteadyMs() + m_read_wait_ms.load()); }

bool CQuarzel_FIAS::bytes_waiting() const {
  const int fd = m_socket;
  if (fd < 0 || !m_connected.load()) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

int CQuarzel_FIAS::read_record_until(int64_t end) {
  m_record.clear();
  const int fd = m_socket;
  if (fd < 0 || !m_connected.load()) {
    m_partial.clear();
    m_in_record = false;
    return 0;
  }
  for (;;) {
    const int64_t left = end - SteadyMs();
    // A record cut off by the wait is kept for the next call: the front
    // office sends a record in as many pieces as the network makes of it.
    if (left < 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int ready = PeerPoll(&p, 1, left);
    if (ready == 0 || ready == kPeerGaveWay) return 0;
    if (ready < 0 && errno == EINTR) continue;
    uint8_t byte = 0;
    const ssize_t rc = ready > 0 ? recv(fd, &byte, 1, 0) : -1;
    if (rc < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (rc <= 0) {
      // An error, or the peer closed the connection (no byte).
      write_log("CNetwork_Client::rc %d\n", static_cast<int>(rc));
      lose_link();
      return 0;
    }
    if (!m_in_record) {
      m_in_record = byte == FIAS_STX;
      continue;
    }
    if (byte == FIAS_STX) {
      // A record starts before the last one ended: the front office gave up
      // on the cut one, so its part read is no record and the new one begins.
      write_log("FIAS::record cut short, dropped: %s\n",
                PrintableName(m_partial.c_str(), m_partial.size()).c_str());
      m_partial.clear();
      continue;
    }
    if (byte == FIAS_ETX) {
      m_in_record = false;
      m_record.swap(m_partial);
      m_partial.clear();
      // The front office's bytes: no control character reaches the log.
      write_log("<-FIAS: %s\n", PrintableName(m_record.c_str(), m_record.size()).c_str());
      return static_cast<int>(m_record.size());
    }
    m_partial += static_cast<char>(byte);
    if (m_partial.size() > FIAS_MAX_RECORD) {
      // No end within the bound: no record. Its bytes up to the next start
      // are passed over.
      write_log("FIAS::record longer than %zu bytes, dropped: %s\n", FIAS_MAX_RECORD,
                PrintableName(m_partial.c_str(), m_partial.size()).c_str());
      m_in_record = false;
      m_partial.clear();
    }
  }
}

void CQuarzel_FIAS::step() {
  if (!m_connected.load() && m_state.load() > FIAS_WAIT) m_state.store(FIAS_CONNECT);
  const int wait_turns = m_wait_turns.load();
  switch (m_state.load()) {
    case FIAS_CONNECT:
      m_step_counter = 0;
      if (!m_connected.load() && open() == 0) device_silent(0);
      m_state.store(m_connected.load() ? FIAS_WAIT_LINK_START : FIAS_WAIT);
      break;
    case FIAS_WAIT:
      if (m_step_counter++ > wait_turns) {
        m_step_counter = 0;
        m_state.store(FIAS_CONNECT);
      }
      break;
    case FIAS_WAIT_LINK_START:
      if (read_record() > 0 && StartsWith(m_record, "LS")) {
        device_answered(0);
        m_state.store(FIAS_LINK_SETUP);
      }
      if (m_step_counter++ > wait_turns) {
        close();
        device_silent(0);  // connected, yet no link start came
        m_step_counter = 0;
      }
      break;
    case FIAS_LINK_SETUP:
      send_msg(LinkDescription());
      send_msg("LR|RIGI|FLRN|");
      send_msg("LR|RIGO|FLRN|");
      send_msg(LinkAlive());
      if (m_connected.load()) m_state.store(FIAS_LINK_UP);  // else the wait of a lost link
      break;
    case FIAS_LINK_UP: {
      // Every record already here is handled in this turn, within one read
      // wait: records that came in one write wait no turn each.
      const int64_t end = SteadyMs() + m_read_wait_ms.load();
      bool more = true;
      while (more && read_record_until(end) > 0) {
        device_answered(0);
        if (StartsWith(m_record, "GI")) {
          check_in(m_record);
        } else if (StartsWith(m_record, "GO")) {
          check_out(m_record);
        } else if (StartsWith(m_record, "LA")) {
          m_step_counter = 0;
        } else if (StartsWith(m_record, "LE")) {
          lose_link();
          return;
        }
        more = bytes_waiting();
      }
      if (m_step_counter++ > m_alive_turns.load()) {
        send_msg(LinkAlive());
        m_step_counter = 0;
      }
      break;
    }
    default:
      m_state.store(FIAS_CONNECT);
      break;
  }
}

// ------------------------------------------------------------- records

void CQuarzel_FIAS::rooms_from_record(const std::string& record, double value) {
  const _fias_config& cfg = m_config.m_fias_config;
  size_t at = 3;  // after the record type and its "|"
  while (at < record.size()) {
    const size_t bar = record.find('|', at);
    if (bar == std::string::npos) break;  // a last field without "|"
    const std::string field = record.substr(at, bar - at);
    if (field.size() <= 1) break;
    if (StartsWith(field, "RN")) {
      const std::string number = field.substr(2);
      for (int room = 0; room < FIAS_ROOM_COUNT; room++) {
        const char* configured = cfg.RoomNr[room];
        if (FiasSameRoom(number, std::string(configured, strnlen(configured, FIAS_ROOM_NR_SIZE)))) {
          send_room_value(room, value);
          break;
        }
      }
    }
    at = bar + 1;
  }
}

void CQuarzel_FIAS::send_room_value(int room, double value) {
  if (room < 0 || room >= FIAS_ROOM_COUNT) return;
  const _eib_unit& unit = m_config.m_fias_config.EIB_Unit[room];
  // The guest's state in the room as the hotel system told it, as the
  // reading gate makes it for the room's data point.
  CGatedTelegram tel;
  if (!readings().telegram(room, unit, DeviceValue::Number(value), CMD_WRITE,
                           m_config.m_eibd_config.Addr_Sender, &tel)) {
    return;
  }
  m_publish.send(tel);
}
