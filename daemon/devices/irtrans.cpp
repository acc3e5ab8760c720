/*
 * Receives the codes of infrared receivers as UDP datagrams and turns them into telegrams for data
 * points. The reader thread started by socket_open waits for a datagram, cuts off the header in
 * handle_datagram and passes the code through the handler to on_code, which looks it up in the
 * remote-control table and ends in send_value. All of this runs on the reader thread; the main
 * loop shares with it the toggle lock, an atomic count that tick_10ms runs down. socket_close has
 * to end the reader before the objects it calls into are destroyed.
 */
#include "devices/irtrans.h"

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
#include "ipv4_text.h"
#include "log.h"
#include "parts.h"
#include "thread.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Broadcast and address reuse; false when either option fails.
bool allow_broadcast_and_reuse(int fd) {
  int one = 1;
  return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
}

}  // namespace

// ------------------------------------------------------- CIRTRansNetwork

CIRTRansNetwork::~CIRTRansNetwork() {
  // Destroying a std::thread that is still joinable terminates the process, so a reader left over
  // is dealt with even when the socket no longer counts as open.
  if (m_open.load() || m_reader.joinable()) socket_close();
}

int CIRTRansNetwork::local_port() const {
  // Asks the kernel, so after opening with port 0 this gives the port the system picked.
  int fd = m_recv_socket.load();
  if (fd < 0) return 0;
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

int CIRTRansNetwork::socket_open(const char* address, int port) {
  if (m_open.load()) return 1;
  write_log("CIRTRansNetwork::socket_open\n");
  m_recv_port = port;
  m_send_port = port;

  int fd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    write_log("CIRTRansNetwork::socket_open read- error socket\n");
  } else {
    if (!allow_broadcast_and_reuse(fd)) {
      write_log("CIRTRansNetwork::socket_open read- error setsockopt\n");
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_recv_port));
    if (inet_pton(AF_INET, m_bind_address.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      write_log("CIRTRansNetwork::socket_open read- error bind on port: %d\n", m_recv_port);
    }
  }
  m_recv_socket.store(fd);

  memset(&m_send_addr, 0, sizeof(m_send_addr));
  m_send_addr.sin_family = AF_INET;
  m_send_addr.sin_port = htons(static_cast<uint16_t>(m_send_port));
  if (!ParseIpv4Address(address, &m_send_addr.sin_addr)) {
    write_log("CIRTRansNetwork::socket_open write- error inet_aton\n");
  }

  fd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    write_log("CIRTRansNetwork::socket_open write- error socket\n");
  } else if (!allow_broadcast_and_reuse(fd)) {
    write_log("CIRTRansNetwork::socket_open write- error setsockopt\n");
  }
  m_send_socket.store(fd);

  if (m_reader.joinable()) m_reader.join();  // a reader that left before
  // Cleared before the thread starts, or the reader would take the last close for its own and
  // leave at once.
  m_closing.store(false);
  m_open.store(true);
  write_log("CIRTRansNetwork::socket_open- OK\n");
  // Set before the thread exists: a socket_close that follows at once would otherwise find no
  // reader running and go straight into a join without the time limit.
  m_reader_running.store(true);
  m_reader = StartThread(&CIRTRansNetwork::thread_sock_reader, this);
  return 1;
}

int CIRTRansNetwork::socket_close() {
  write_log("CIRTRansNetwork::socket_close\n");
  m_open.store(false);
  m_closing.store(true);
  // Shut down first and close only after the reader has left, so it never
  // reads a descriptor number that was handed out again.
  for (std::atomic<int>* s : {&m_recv_socket, &m_send_socket}) {
    if (s->load() >= 0) shutdown(s->load(), SHUT_RDWR);
  }
  // Waits about two seconds at most (2000 times 1 ms); a reader held up longer, perhaps in the
  // handler, is detached so that closing cannot hang.
  for (int i = 0; i < kReaderWaits && m_reader_running.load(); i++) sleep_ms(1);
  if (m_reader_running.load()) {
    write_log("CKnxNetIp_Network::wait_thread_leave ERROR still running\n");
    if (m_reader.joinable()) m_reader.detach();
  } else if (m_reader.joinable()) {
    m_reader.join();
  }
  for (std::atomic<int>* s : {&m_recv_socket, &m_send_socket}) {
    // Taking the descriptor out in one step leaves -1 behind, so a second close finds nothing to
    // close twice.
    int fd = s->exchange(-1);
    if (fd >= 0) ::close(fd);
  }
  return 1;
}

int CIRTRansNetwork::PutData(const void* data, int length) {
  int fd = m_send_socket.load();
  if (!m_open.load() || fd < 0 || length < 0 ||
      sendto(fd, data, static_cast<size_t>(length), 0,
             reinterpret_cast<const sockaddr*>(&m_send_addr),
             sizeof(m_send_addr)) != static_cast<ssize_t>(length)) {
    write_log("CIRTRansNetwork::PutData sendto - Error\n");
    return 0;
  }
  return 1;
}

void CIRTRansNetwork::thread_sock_reader() {
  write_log("CIRTRansNetwork::thread_sock_reader - enter\n");
  m_reader_running.store(true);
  uint8_t buffer[kMaxDatagram + 1];
  while (!m_closing.load()) {
    const int fd = m_recv_socket.load();
    if (fd < 0) break;
    // Waits for a datagram, or until the count of a limited line is due:
    // socket_close shuts the socket down, which ends this wait (and every
    // later one).
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, m_peer_log.poll_wait_ms(GetClock().monotonic_ms()));
    m_peer_log.flush(GetClock().monotonic_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (m_closing.load()) break;
    if (ready == 0) continue;
    memset(buffer, 0, sizeof(buffer));
    sockaddr_in from{};
    socklen_t from_length = sizeof(from);
    const ssize_t got =
        recvfrom(fd, buffer, kMaxDatagram, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (m_closing.load()) break;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    // A datagram without bytes is only logged like any other short one.
    handle_datagram(buffer, static_cast<int>(got), from);
  }
  m_peer_log.flush_all();
  m_reader_running.store(false);
  write_log("CIRTRansNetwork::thread_sock_reader - leave\n");
}

void CIRTRansNetwork::handle_datagram(const uint8_t* bytes, int count, const sockaddr_in& from) {
  const int64_t now = GetClock().monotonic_ms();
  if (count <= kHeaderSize) {
    std::string line = "HEX: ";
    // Each byte takes five characters, as in "0x1f,", and the terminator, so eight are enough.
    char one[8];
    for (int i = 0; i < count; i++) {
      snprintf(one, sizeof(one), "0x%02x,", bytes[i]);
      line += one;
    }
    m_peer_log.log("CIRTRansNetwork short datagram", now, "%s\n", line.c_str());
    return;
  }
  const char* code = reinterpret_cast<const char*>(bytes + kHeaderSize);
  const int length = count - kHeaderSize;
  // For the log only: one bit per character, set for anything but '0', with one shift after the
  // last. "101" gives binary 1010, shown as 0000000a; of a long code the last 31 characters
  // remain.
  uint32_t pattern = 0;
  for (int i = 0; i < length; i++) {
    if (code[i] != '0') pattern |= 1;
    pattern <<= 1;
  }
  char sender[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &from.sin_addr, sender, sizeof(sender));
  // The code as text: bytes that are no printable characters are shown as
  // '.', never written into the log as they came.
  std::string text(code, static_cast<size_t>(length));
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '.';
  }
  m_peer_log.log("CIRTRansNetwork code " + text + " from " + sender, now, "%s (%08x) from %s\n",
                 text.c_str(), pattern, sender);
  // The handler gets the bytes as received, not the masked text, and they are valid only during
  // the call.
  if (m_handler) m_handler(code, length, sender);
}

// ------------------------------------------------------ CQuarzel_IRTrans

CQuarzel_IRTrans::CQuarzel_IRTrans(CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_IRTRANS), config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), CHANNEL_LOGIC),
      m_out(std::move(outlets)) {
  m_net.set_handler(
      [this](const char* code, int length, const char* sender) { on_code(code, length, sender); });
}

CQuarzel_IRTrans::~CQuarzel_IRTrans() {
  // The reader calls into this object: it ends before any member goes.
  m_net.socket_close();
}

void CQuarzel_IRTrans::set_endpoint(const std::string& address, int port) {
  m_address = address;
  m_port = port;
}

void CQuarzel_IRTrans::open() {
  m_toggle_lock.store(0);
  m_net.socket_open(m_address.c_str(), m_port);
}

void CQuarzel_IRTrans::tick_10ms() {
  // The exchange succeeds only if the count is still the one read; when the reader stored 20 or 0
  // in between, value is reloaded and tested again, so neither store is lost and the count never
  // drops below 0.
  int value = m_toggle_lock.load();
  while (value > 0 && !m_toggle_lock.compare_exchange_weak(value, value - 1)) {
  }
}

void CQuarzel_IRTrans::on_code(const char* code, int length, const char* sender) {
  if (length < 0) return;
  if (m_out.send_to_panels) m_out.send_to_panels(MSG_IR_CODE, static_cast<uint32_t>(length), code);

  std::string text(code, strnlen(code, static_cast<size_t>(length)));
  if (text.size() > kMaxCode) text.resize(kMaxCode);

  // "S0" is a held key: every second one repeats the last code.
  bool repeat = false;
  // Example: for A, S0, S0, S0, S0 the first S0 finds m_fresh_code set and only clears it, the
  // second becomes A with repeat set and sets the flag again, the third is passed over, and the
  // fourth is A once more.
  if (text == "S0" && !m_last_code.empty() && !m_fresh_code) {
    text = m_last_code;
    repeat = true;
  }
  if (text != "S0") {
    // Another code frees the lock, so a different key may toggle at once; the same code has to
    // wait it out.
    if (text != m_last_code) m_toggle_lock.store(0);
    m_last_code = text;
    m_fresh_code = true;
  } else {
    m_fresh_code = false;
  }
  if (text.empty()) return;

  for (const _logic_remote_config& remote : m_config.m_logic_remote_config) {
    if (remote.IP[0] != 0 && strcmp(remote.IP, sender) != 0) continue;
    for (const _logic_remote_key& key : remote.Key) {
      if (key.Active == 0) continue;
      switch (key.Typ) {
        case 0:
          if (!repeat) key_toggle(key, text);
          break;
        case 1:
          if (!repeat) key_value(key, text);
          break;
        case 2:
          // Dimming takes repeats too, so a held key keeps stepping, while toggles and fixed
          // values act on a press alone.
          key_dim(key, text);
          break;
        default:
          break;  // blind control: no action settled
      }
    }
  }
}

void CQuarzel_IRTrans::key_value(const _logic_remote_key& key, const std::string& code) {
  for (int i = 0; i < REMOTE_SLOT_COUNT; i++) {
    if (key.Keycode[i][0] == 0 || key.EibUnit[i].Name[0] == 0 || code != key.Keycode[i]) continue;
    send_value(key.Value[i], key.EibUnit[i]);
  }
}

void CQuarzel_IRTrans::key_toggle(const _logic_remote_key& key, const std::string& code) {
  for (int i = 0; i < REMOTE_SLOT_COUNT; i++) {
    if (key.Keycode[i][0] == 0 || key.EibUnit[i].Name[0] == 0 || code != key.Keycode[i]) continue;
    // One lock serves the whole table: the first match sets it for 20 ticks of 10 ms, about 200
    // ms, and further slots or keys with the same code are passed over meanwhile.
    if (m_toggle_lock.load() != 0) continue;
    m_toggle_lock.store(kToggleLockTicks);
    if (m_countdown_hook) m_countdown_hook();
    _eib_unit unit;
    if (m_config.EibUnits().Find(key.EibUnit[i].Name, unit)) {
      // Inverts the value in the data-point table, not one kept with the key: 0 becomes 1, and any
      // other value, such as 55, becomes 0.
      send_value(unit.get_value() == 0 ? 1 : 0, unit);
    }
  }
}

void CQuarzel_IRTrans::key_dim(const _logic_remote_key& key, const std::string& code) {
  // Slot 0 dims down and slot 1 up; without a code and data point in slot 0 the key does nothing.
  if (key.Keycode[0][0] == 0 || key.EibUnit[0].Name[0] == 0) return;
  if (code == key.Keycode[0]) dim_slot(key, 0, false);
  if (key.Keycode[1][0] != 0 && code == key.Keycode[1]) dim_slot(key, 1, true);
}

void CQuarzel_IRTrans::dim_slot(const _logic_remote_key& key, int slot, bool up) {
  _eib_unit unit;
  if (!m_config.EibUnits().Find(key.EibUnit[slot].Name, unit)) return;
  double step = key.Value[slot];
  if (!(step > 0)) step = 1;  // also for a NaN step
  double value = unit.get_value();
  // Held within 0 to 100: 95 up by 10 ends at 100, and 5 down by 10 at 0.
  if (up) {
    value += step;
    if (value > 100) value = 100;
  } else {
    value -= step;
    if (value < 0) value = 0;
  }
  send_value(value, unit);
}

void CQuarzel_IRTrans::send_value(double value, const _eib_unit& unit) {
  if (!unit.has_write_addr()) return;
  // A value the data point's type does not carry (a key's value beyond a
  // counter, a number on a date) is sent to nobody.
  // The gate tells of each data point, by its write address, once an outage.
  const int point = unit.Addr_Write[0] << 16 | unit.Addr_Write[1] << 8 | unit.Addr_Write[2];
  CGatedTelegram tel;
  if (m_gate.command(point, unit, value, m_config.m_eibd_config.Addr_Sender, &tel))
    m_publish.send(tel);
}
