/*
 * Asks M-Bus meters for their data, over a serial port or a TCP gateway, and sends the decoded
 * values on as telegrams. read_all goes through the units in turn: request_data opens the port for
 * one exchange and closes it, while tcp_request_data keeps a socket for a select and up to three
 * requests. Checked answers from both meet in OnMessageRead, which decodes into m_values under
 * m_values_lock and calls send_values. Waits are cut into short slices that test cut(), so an
 * abort or a reload of the settings ends a round early without counting the meter as silent.
 */
#include "devices/mbus_comm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

#include "config.h"
#include "daemon.h"
#include "descriptor.h"
#include "ipv4_text.h"
#include "log.h"
#include "msg_ids.h"
#include "parts.h"
#include "settings_gate.h"
#include "status_services.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest single wait inside an exchange, so an abort is seen quickly.
constexpr int kSliceMs = 10;

// Never negative, since poll takes a negative time-out as no limit; a rest below one millisecond
// counts as 0.
int ms_left(SteadyClock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Milliseconds of the steady clock.
int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

}  // namespace

CMBus_Comm::CMBus_Comm(const CConfig& config, MbusCommOutlets outlets)
    : m_config(config),
      m_publish(std::move(outlets.send_netvar), GetPartDescriptor(PART_MBUSD).channel),
      m_out(std::move(outlets)),
      m_readings(GetPartDescriptor(PART_MBUSD).name) {
  m_out.send_netvar = nullptr;  // readings go only through m_publish
}

void CMBus_Comm::set_timing(const MbusTiming& timing) {
  m_timing = timing;
  m_port.set_attempt_ms(timing.read_attempt_ms);
  m_silent.set_period(timing.silent_retry_ms);
}

void CMBus_Comm::abort() {
  // Set before the port closes: a read that fails because of the close then finds cut() true, and
  // the meter is not reported silent.
  m_abort.store(true);
  m_port.close();
  m_port_open.store(false);
}

bool CMBus_Comm::cut() const { return m_abort.load() || SettingsGate().TurnGivesWay(); }

// Sleeps in slices, 25 ms as about 10, 10 and 5, and returns false as soon as cut() holds, even
// for a wait of 0.
bool CMBus_Comm::wait_ms(int ms) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!cut()) {
    const int left = ms_left(end);
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs)));
  }
  return false;
}

double CMBus_Comm::value(int unit, int def) const {
  // Out of range gives 0, which a caller cannot tell from a reading of 0.
  if (unit < 0 || unit >= MBUS_METER_COUNT || def < 0 || def >= MBUS_DEF_COUNT) return 0;
  std::lock_guard<std::mutex> guard(m_values_lock);
  return m_values[unit][def].number;
}

bool CMBus_Comm::is_gateway(int unit) const {
  return m_config.m_mbus_config.IPAddress[unit][0] != '\0';
}

void CMBus_Comm::report(int32_t id, const _mbus_frame& frame) {
  if (m_out.report_frame) {
    m_out.report_frame(id, frame);
  } else if (id == MSG_MBUS_FRAME_OUT) {
    SendMbusFrameWrite(reinterpret_cast<const char*>(&frame));
  } else {
    SendMbusFrameRead(reinterpret_cast<const char*>(&frame));
  }
}

void CMBus_Comm::trace_frame(const _mbus_frame& rec, const char* prefix) {
  const _daemon_config& logging = m_config.m_daemon_config;
  if (logging.LogSerialRead == 0 && logging.LogSerialWrite == 0) return;
  write_log("%s\n", format_frame(rec, prefix).c_str());
}

// ------------------------------------------------------------- serial side

int CMBus_Comm::init_device() {
  m_port_open.store(false);
  m_port.close();
  const _mbus_config& cfg = m_config.m_mbus_config;
  const bool gone = m_port.lost();
  if (m_port.open(cfg.m_comm_port, cfg.m_baudrate) == 0) {
    // A meter line that is gone is told when it goes, not at every request.
    if (!gone) write_log("init device \"%s\" - ERROR\n", cfg.m_comm_port);
    if (m_out.port_opened) m_out.port_opened(false);
    return 0;
  }
  write_log("init device \"%s\" - OK\n", cfg.m_comm_port);
  m_port_open.store(true);
  if (m_out.port_opened) m_out.port_opened(true);
  return 1;
}

void CMBus_Comm::close_device() {
  m_port.close();
  m_port_open.store(false);
}

// Returns 1 when rec holds a frame to show, and accepted tells whether its values may be used. The
// two differ only for a long frame, which is shown even when it fails its checks; the shorter
// kinds return 0 then.
int CMBus_Comm::read_message(_mbus_frame& rec, bool& accepted) {
  accepted = false;
  uint8_t buf[MBUS_RX_BUFFER] = {};
  if (m_port.read(buf, 1) < 1) return 0;
  write_log("<-read message:\n");
  int got;
  switch (buf[0]) {
    case MBUS_SINGLE_CHAR:
      write_log("got ACK\n");
      accepted = from_message(rec, buf, 1);
      return accepted ? 1 : 0;
    case MBUS_SHORT_START:
      got = m_port.read(buf + 1, 4);
      if (got < 4) {
        write_log("error read, estimate 4, got %d\n", got);
        return 0;
      }
      accepted = from_message(rec, buf, 5);
      return accepted ? 1 : 0;
    case MBUS_LONG_START: {
      got = m_port.read(buf + 1, 2);
      if (got < 2) {
        write_log("error read, estimate 2, got %d\n", got);
        return 0;
      }
      if (buf[1] != buf[2]) {
        write_log("error read, l1: %d != l2 %d\n", buf[1], buf[2]);
        return 0;
      }
      const int l = buf[1];
      // A control frame without data: after the three bytes read, 0x68, C, A, CI, checksum and
      // 0x16 follow, nine in all.
      if (l == 3) {
        got = m_port.read(buf + 3, 6);
        if (got < 6) {
          write_log("error read, estimate 6, got %d\n", got);
          return 0;
        }
        accepted = from_message(rec, buf, 9);
        return accepted ? 1 : 0;
      }
      // A length of 15 leaves 18 bytes to read, 21 in all. The largest length, 255, makes 3 + 258
      // = 261, which buf has to hold.
      const int want = l + 3;  // 0x68 C A CI data CS 0x16
      got = m_port.read(buf + 3, want);
      if (got < want) write_log("error read, estimate %d, got %d\n", l + 5, got);
      // A frame shorter than announced is still shown to the panels; the
      // missing bytes read as zeros and fail its checks.
      accepted = from_message(rec, buf, static_cast<size_t>(3 + got));
      trace_frame(rec, "<-MBUS: ");
      return 1;
    }
    default:
      write_log("error unknown command: %x\n", buf[0]);
      return 0;
  }
}

DeviceHeard CMBus_Comm::serial_exchange(const _mbus_frame& out, const MbusUnits& polled) {
  m_port.write(out.m_raw, out.m_raw_len);  // a failed write still waits and reads
  trace_frame(out, "MBUS->: ");
  report(MSG_MBUS_FRAME_OUT, out);
  // The result is not looked at: the read follows even after a cut, and if it brings nothing,
  // cut() below tells a stop from a silent meter.
  wait_ms(m_timing.answer_wait_ms);
  _mbus_frame in;
  bool accepted = false;
  // Stays Answered for a damaged long frame or one from another address: something replied, though
  // no values are taken.
  DeviceHeard heard = DeviceHeard::Answered;
  if (read_message(in, accepted) != 0) {
    report(MSG_MBUS_FRAME_IN, in);
    if (accepted) OnMessageRead(in, polled);
  } else if (cut()) {
    // The stop closed the port under the read, or a reload of the settings
    // waits for the turn: the meter was not asked.
    heard = DeviceHeard::Nothing;
  } else {
    if (!m_quiet) write_log("error no answer from meter\n");
    heard = DeviceHeard::Silent;
  }
  close_device();
  return heard;
}

void CMBus_Comm::init_node(uint8_t address) {
  if (init_device() == 0) return;
  write_log("init node: %d - \n", address);
  // No unit is named as polled, so OnMessageRead takes no values from the answer; the same holds
  // for the two set functions below.
  serial_exchange(init_frame(address), MbusUnits());
}

DeviceHeard CMBus_Comm::request_data(uint8_t address, uint8_t c) {
  if (init_device() == 0) return DeviceHeard::Nothing;
  write_log("request data from: %d: \n", address);
  return serial_exchange(request_frame(address, c), serial_units(address));
}

void CMBus_Comm::set_baudrate(uint8_t address, uint8_t baud_code) {
  if (init_device() == 0) return;
  write_log("init baudrate: %d - \n", address);
  serial_exchange(baudrate_frame(address, baud_code), MbusUnits());
}

void CMBus_Comm::set_node_addr(uint8_t old_address, uint8_t new_address) {
  if (init_device() == 0) return;
  write_log("set node addr: %d to %d - ", old_address, new_address);
  serial_exchange(set_address_frame(old_address, new_address), MbusUnits());
}

bool CMBus_Comm::read_all(uint8_t c) {
  const _mbus_config& cfg = m_config.m_mbus_config;
  for (int unit = 0; unit < MBUS_METER_COUNT && !cut(); ++unit) {
    if (cfg.Id[unit] <= 0) continue;
    // A unit that did not answer is left out until its retry period is over, so a dead meter does
    // not cost its time-out in each round.
    if (m_silent.waiting(unit, steady_ms())) continue;
    m_quiet = m_out.meter_in_outage && m_out.meter_in_outage(unit);
    DeviceHeard heard;
    if (is_gateway(unit)) {
      heard = tcp_request_data(unit, c);
    } else {
      heard = request_data(static_cast<uint8_t>(cfg.Id[unit] & 0xFF), c);
    }
    m_quiet = false;
    // After a cut even an answer is set to Nothing, which leaves the unit's entry in m_silent as
    // it was.
    if (cut()) heard = DeviceHeard::Nothing;
    if (heard == DeviceHeard::Silent) {
      m_silent.not_answered(unit, steady_ms());
    } else if (heard == DeviceHeard::Answered) {
      m_silent.answered(unit);
    }
    if (m_out.meter_heard) m_out.meter_heard(unit, heard);
    if (!is_gateway(unit)) wait_ms(m_timing.poll_pause_ms);
  }
  return !cut();
}

// ----------------------------------------------------------- answers

MbusUnits CMBus_Comm::serial_units(uint8_t address) const {
  MbusUnits units;
  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    // Meters on the line sharing an address are all set: with Id 5 in units 2 and 7, one answer
    // serves both. Gateway units are left out, as the same Id there is another meter.
    if (m_config.m_mbus_config.Id[m] == address && !is_gateway(m))
      units.set(static_cast<size_t>(m));
  }
  return units;
}

void CMBus_Comm::OnMessageRead(const _mbus_frame& frame, const MbusUnits& polled) {
  if (frame.m_a == 0) return;  // a single character or an answer without address
  bool asked = false;
  // Address and polled unit must both fit: with meter 5 asked, a late answer from meter 4 is
  // dropped, although 4 is configured too.
  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    asked =
        asked || (polled.test(static_cast<size_t>(m)) && m_config.m_mbus_config.Id[m] == frame.m_a);
  }
  if (!asked) {
    write_log("CMBus_Comm::OnMessageRead - answer from address %d, not from the meter asked\n",
              frame.m_a);
    return;
  }
  MbusReadSet read = {};
  {
    // The lock ends with this block because send_values takes the same std::mutex, which a thread
    // must not lock twice.
    std::lock_guard<std::mutex> guard(m_values_lock);
    if (!decode_frame(m_config.m_mbus_config, frame, polled, m_values, &read)) return;
  }
  send_values(read);
}

void CMBus_Comm::send_values(const MbusReadSet& read) {
  // One table, held on the heap (512 values).
  const auto table = std::make_unique<MbusValueTable[]>(1);
  MbusValueTable& values = table[0];
  {
    // Copies under the lock so that the telegrams go out without it; a receiver may then call
    // value() without a deadlock.
    std::lock_guard<std::mutex> guard(m_values_lock);
    for (int m = 0; m < MBUS_METER_COUNT; ++m)
      std::copy(std::begin(m_values[m]), std::end(m_values[m]), std::begin(values[m]));
  }
  value_telegrams(m_config.m_mbus_config, m_config.m_eibd_config.Addr_Sender, values, read,
                  m_readings, [this](const CGatedTelegram& t) { m_publish.send(t); });
}

// ------------------------------------------------------------ gateways

int CMBus_Comm::socket_open(const std::string& host, int port) {
  const int sock = OpenSocket(AF_INET, SOCK_STREAM);
  if (sock < 0) {
    write_log("CMBus_Comm::socket_open error\n");
    return -1;
  }
  std::string ip;
  char text[INET_ADDRSTRLEN] = {};
  std::string official;
  if (!LookupHostIPv4(host.c_str(), text, sizeof(text), official)) {
    write_log("CMBus_Comm::error gethostbyname\n");
  } else {
    ip = text;
  }
  // A failed look-up is not the end: the host text itself is tried, and inet_pton below accepts it
  // only if it is a dotted address.
  if (ip.empty()) {
    ip = host;
    write_log("CMBus_Comm::using ip: %s\n", ip.c_str());
  }

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The port is checked as an int, as the cast above would turn 65537 into 1.
  bool ok = port > 0 && port <= 65535 && inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) == 1;
  // Connect without blocking, so the wait is bounded and an abort ends it.
  if (ok) ok = fcntl(sock, F_SETFL, fcntl(sock, F_GETFL, 0) | O_NONBLOCK) == 0;
  if (ok && ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ok = errno == EINPROGRESS;
    const auto end = SteadyClock::now() + std::chrono::milliseconds(m_timing.tcp_connect_ms);
    bool done = false;
    while (ok && !done) {
      const int left = ms_left(end);
      if (left <= 0 || cut()) {
        ok = false;
        break;
      }
      pollfd p{sock, POLLOUT, 0};
      // Writable means only that the attempt is over; SO_ERROR tells whether it succeeded. An
      // interrupted poll just goes round again until the deadline.
      if (::poll(&p, 1, std::min(left, kSliceMs)) > 0) {
        int err = 0;
        socklen_t len = sizeof(err);
        ok = getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        done = true;
      }
    }
  }
  if (!ok) {
    ::close(sock);
    return -1;
  }
  return sock;
}

int CMBus_Comm::socket_read_data(int sock, uint8_t* buffer, int size, bool* whole) {
  // A gateway passes the meter's answer on as the bytes come off the bus, so
  // a long frame can arrive in several pieces: receive until the frame its
  // first bytes announce is whole. The answer as a whole has the receive
  // time-out, so a gateway that trickles its bytes holds the poll no longer.
  const auto end = SteadyClock::now() + std::chrono::milliseconds(m_timing.tcp_receive_ms);
  int got = 0;
  bool complete = false;
  while (!cut() && got < size) {
    // A size of 0 is taken as not known yet. For a 21-byte frame coming as 8 and 13 bytes, the
    // test after 8 reads on and the one after 21 ends the loop.
    const size_t frame = frame_size(buffer, static_cast<size_t>(got));
    if (got > 0 && frame != 0 && static_cast<size_t>(got) >= frame) {
      complete = true;
      break;
    }
    // With no time left poll still gets one turn without waiting, so bytes already there are
    // taken; only an empty poll ends the loop then.
    const int left = ms_left(end);
    pollfd p{sock, POLLIN, 0};
    const int ready = ::poll(&p, 1, std::min(left, kSliceMs));
    if (ready > 0) {
      const ssize_t n = ::recv(sock, buffer + got, static_cast<size_t>(size - got), 0);
      if (n <= 0) break;
      got += static_cast<int>(n);
      continue;
    }
    if (ready < 0 && errno != EINTR) break;
    if (left <= 0) break;
  }
  // A full buffer counts as whole; a closed connection, an error or the deadline before that does
  // not, though the bytes received so far are still returned.
  if (whole != nullptr) *whole = complete || got >= size;
  if (got <= 0) {
    if (!m_quiet && !cut()) write_log("CMBus_Comm::socket read data - Error\n");
    return 0;
  }
  return got;
}

bool CMBus_Comm::socket_send(int sock, const _mbus_frame& frame) {
  // With MSG_NOSIGNAL a connection closed by the gateway gives an error here instead of a SIGPIPE,
  // which by default ends the process.
  const ssize_t n = ::send(sock, frame.m_raw, frame.m_raw_len, MSG_NOSIGNAL);
  if (n != frame.m_raw_len) {
    write_log("CMBus_Comm::socket sendto - Error\n");
    return false;
  }
  return true;
}

int CMBus_Comm::open_unit_socket(int unit) {
  std::string host;
  int port = 0;
  MbusSplitGateway(m_config.m_mbus_config.IPAddress[unit], host, port);
  return socket_open(host, port);
}

void CMBus_Comm::handle_answer(const uint8_t* bytes, int count, const MbusUnits& polled) {
  // Only the first frame of an answer is looked at.
  _mbus_frame rec;
  const bool accepted = from_message(rec, bytes, static_cast<size_t>(count));
  trace_frame(rec, "<-MBUS: ");
  report(MSG_MBUS_FRAME_IN, rec);
  if (accepted) OnMessageRead(rec, polled);
}

void CMBus_Comm::tcp_single(int unit, const _mbus_frame& out, bool trace_out) {
  const int sock = open_unit_socket(unit);
  if (sock < 0) return;
  if (trace_out) trace_frame(out, "MBUS->: ");
  report(MSG_MBUS_FRAME_OUT, out);
  // Unlike in serial_exchange, a cut during the wait skips the read. An answer cut short by the
  // deadline is still handed on and left to the checks of from_message.
  if (socket_send(sock, out) && wait_ms(m_timing.answer_wait_ms)) {
    uint8_t buf[MBUS_TCP_READ] = {};
    const int n = socket_read_data(sock, buf, MBUS_TCP_READ);
    if (n > 0) handle_answer(buf, n, MbusUnits());
  }
  ::close(sock);
}

void CMBus_Comm::tcp_init_node(int unit) {
  if (unit < 0 || unit >= MBUS_METER_COUNT) return;
  const uint8_t id = static_cast<uint8_t>(m_config.m_mbus_config.Id[unit] & 0xFF);
  write_log("init node: %d - \n", m_config.m_mbus_config.Id[unit]);
  tcp_single(unit, init_frame(id), true);
}

void CMBus_Comm::tcp_set_node_addr(int unit, uint8_t old_address, uint8_t new_address) {
  if (unit < 0 || unit >= MBUS_METER_COUNT) return;
  write_log("set node addr: %d to %d - ", old_address, new_address);
  tcp_single(unit, set_address_frame(old_address, new_address), false);
}

DeviceHeard CMBus_Comm::tcp_request_data(int unit, uint8_t c) {
  if (unit < 0 || unit >= MBUS_METER_COUNT) return DeviceHeard::Nothing;
  const uint8_t id = static_cast<uint8_t>(m_config.m_mbus_config.Id[unit] & 0xFF);
  const int sock = open_unit_socket(unit);
  // A connect ended by cut() gives Silent as well; read_all turns that into Nothing.
  if (sock < 0) return DeviceHeard::Silent;  // the gateway takes no connection
  uint8_t buf[MBUS_TCP_READ];
  // Only this unit is asked: another unit with the same Id is another meter
  // behind another gateway.
  const MbusUnits polled = MbusUnits().set(static_cast<size_t>(unit));

  // The select exchange; the request rounds follow only when it was answered.
  const _mbus_frame select = select_frame(id);
  report(MSG_MBUS_FRAME_OUT, select);
  trace_frame(select, "MBUS->: ");
  // An answer that is not whole by its deadline ends the read-out: the
  // meter or gateway is too slow, and its late bytes would be taken for the
  // next answer.
  bool whole = false;
  bool selected = false;
  if (socket_send(sock, select)) {
    memset(buf, 0, sizeof(buf));
    const int n = socket_read_data(sock, buf, MBUS_TCP_READ, &whole);
    selected = n > 0;
    if (selected) handle_answer(buf, n, polled);
  }
  // The meter answers when a data request is answered: a gateway may
  // confirm the select itself, for a meter that never answers behind it.
  DeviceHeard heard = DeviceHeard::Silent;
  for (int round = 0; selected && whole && round < 3 && !cut(); ++round) {
    const _mbus_frame request = request_frame(id, c);
    report(MSG_MBUS_FRAME_OUT, request);
    trace_frame(request, "MBUS->: ");
    if (!socket_send(sock, request)) break;
    memset(buf, 0, sizeof(buf));
    const int n = socket_read_data(sock, buf, MBUS_TCP_READ, &whole);
    // A meter that stops after its first data answer ends the loop here by the time-out and still
    // counts as answered.
    if (n <= 0) break;
    heard = DeviceHeard::Answered;
    handle_answer(buf, n, polled);
    // Each answered round swaps the request code: starting from MBUS_C_REQUEST, the rounds send
    // it, then MBUS_C_REQUEST_ALT, then it again. c is a local copy, so the next read-out starts
    // afresh.
    c = c == MBUS_C_REQUEST ? MBUS_C_REQUEST_ALT : MBUS_C_REQUEST;
  }
  ::close(sock);
  return heard;
}
