#include "devices/wr_kostal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>

#include "clock.h"
#include "descriptor.h"
#include "devices/host_lookup.h"
#include "log.h"

const KostalRequest kKostalRequests[KOSTAL_REQUEST_COUNT] = {
    {0x45, 11},  // total energy
    {0x9D, 11},  // day energy
    {0x57, 15},  // state and fault
    {0x43, 73},  // string and phase values
};

namespace {

constexpr int kSliceMs = 50;
constexpr int kStringCount = 3;
constexpr int kPhaseCount = 3;

uint16_t u16_le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point after_ms(int ms) {
  return SteadyClock::now() + std::chrono::milliseconds(ms);
}

// Waits until end for events on fd in short slices, giving up as soon as
// go_on() turns false. True when the events came.
template <class GoOn>
bool wait_fd(int fd, short events, SteadyClock::time_point end, GoOn go_on) {
  for (;;) {
    if (!go_on()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// The address to connect to: the first IPv4 address host resolves to, or
// host itself as a dotted address when it does not resolve.
// quiet: nothing is logged.
void resolve(const char* host, char* addr_text, size_t size, bool quiet) {
  std::string official;
  if (LookupHostIPv4(host, addr_text, size, official)) {
    if (!quiet) write_log("CQuarzel_WR_Kostal::%s = %s\n", official.c_str(), addr_text);
    return;
  }
  if (!quiet) write_log("CQuarzel_WR_Kostal::error gethostbyname\n");
  CopyText(addr_text, size, host);
  if (!quiet) write_log("CQuarzel_WR_Kostal::using ip: %s\n", addr_text);
}

}  // namespace

CQuarzel_WR_Kostal::CQuarzel_WR_Kostal(CConfig& config, PartOutlets outlets)
    : CWrPart(PART_WR_KOSTAL, config, config.m_wr_kostal_config, std::move(outlets),
              MSG_WR_KOSTAL_STATE) {}

void CQuarzel_WR_Kostal::set_timeouts(int connect_ms, int answer_ms) {
  m_connect_ms.store(connect_ms);
  m_answer_ms.store(answer_ms);
}

void CQuarzel_WR_Kostal::BuildRequest(uint8_t id, uint8_t command,
                                      uint8_t out[KOSTAL_REQUEST_SIZE]) {
  out[0] = KOSTAL_START;
  out[1] = id;
  out[2] = 0x03;
  out[3] = id;
  out[4] = 0x00;
  out[5] = command;
  uint8_t sum = 0;
  for (int k = 0; k < 6; k++) sum = static_cast<uint8_t>(sum + out[k]);
  out[6] = static_cast<uint8_t>(0x100 - sum);
  out[7] = 0x00;
}

const char* CQuarzel_WR_Kostal::StateText(uint8_t state) {
  static const char* const kTexts[] = {"Aus",        "Leerlauf",   "Anfahren",
                                       "Einsp. MPP", "Abg.Einsp.", "Einspeisen"};
  if (state < sizeof(kTexts) / sizeof(kTexts[0])) return kTexts[state];
  return "------";
}

// ------------------------------------------------------------------ poll

// The socket connected to host and port, -1 when the connect failed, -2
// when no socket could be made.
int CQuarzel_WR_Kostal::connect_inverter(int i, const char* host, int port) {
  const int fd = OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) {
    write_log("CQuarzel_WR_Kostal::socket_open error\n");
    return -2;
  }
  char addr_text[NET_DEVICE_IP_SIZE];
  resolve(host, addr_text, sizeof(addr_text), m_failing[i]);

  bool ok = false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (port > 0 && port <= 0xFFFF && inet_pton(AF_INET, addr_text, &a.sin_addr) == 1 &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS && wait_fd(fd, POLLOUT, after_ms(m_connect_ms.load()),
                                               [&] { return may_continue(i); })) {
      int err = 0;
      socklen_t len = sizeof(err);
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  if (!ok) {
    if (!m_failing[i]) write_log("CQuarzel_WR_Kostal::Error connect to: %s\n", addr_text);
    m_failing[i] = true;
    ::close(fd);
    return -1;
  }
  m_failing[i] = false;
  return fd;
}

void CQuarzel_WR_Kostal::poll(int i) {
  // A copy, so a reload of the settings cannot change them half-way.
  char host[NET_DEVICE_IP_SIZE];
  CopyText(host, sizeof(host), m_devices[i].m_ip_addr);
  const int port = m_devices[i].m_port;
  const uint8_t id = static_cast<uint8_t>(m_devices[i].m_id);
  if (host[0] == 0 || port == 0) {
    forget_device(i);  // nothing to ask
    return;
  }

  const int fd = connect_inverter(i, host, port);
  if (fd == -2) return;
  // An inverter that refuses the connection or lets it time out does not
  // answer, nor one that lets a request's deadline pass; one whose poll
  // was cut short by a stop or reload was not asked.
  if (fd < 0) {
    note_answer(i, false);
    if (may_continue(i)) device_silent(i);
    return;
  }

  DeviceHeard heard = DeviceHeard::Nothing;
  bool valid = false;
  for (int r = 0; r < KOSTAL_REQUEST_COUNT && may_continue(i); r++) {
    const KostalRequest& req = kKostalRequests[r];
    uint8_t request[KOSTAL_REQUEST_SIZE];
    uint8_t answer[KOSTAL_MAX_ANSWER] = {};
    BuildRequest(id, req.command, request);
    // An answer that missed its deadline ends the poll: the inverter is
    // silent or too slow, and whatever it sends late would be taken for
    // the next answer.
    if (PutData(i, fd, request, answer, req.answer_length) != 1) {
      if (may_continue(i)) heard = DeviceHeard::Silent;
      break;
    }
    heard = DeviceHeard::Answered;
    if (AnswerValid(id, req.command, answer, req.answer_length)) {
      valid = true;
      publish(i, r, answer);
    } else {
      m_log.log("CQuarzel_WR_Kostal::invalid answer", GetClock().monotonic_ms(),
                "CQuarzel_WR_Kostal::invalid answer of %s to command 0x%02X\n", host, req.command);
    }
  }
  ::close(fd);
  // The connection alone says nothing: a converter or a shared port
  // accepts it for an inverter that is off.
  if (valid || may_continue(i)) note_answer(i, valid);
  if (device_heard(i, heard) && heard == DeviceHeard::Silent) {
    write_log("CQuarzel_WR_Kostal::no answer from %s\n", host);
  }
  m_log.flush(GetClock().monotonic_ms());
}

void CQuarzel_WR_Kostal::close_device() {
  CWrPart::close_device();
  m_log.flush_all();
}

bool CQuarzel_WR_Kostal::AnswerValid(uint8_t id, uint8_t command, const uint8_t* answer,
                                     int length) {
  if (length < KOSTAL_ANSWER_COMMAND + 3) return false;
  if (answer[0] != KOSTAL_START || answer[KOSTAL_ANSWER_ADDRESS] != id ||
      answer[KOSTAL_ANSWER_COMMAND] != command) {
    return false;
  }
  uint8_t sum = 0;
  for (int k = 0; k < length - 1; k++) sum = static_cast<uint8_t>(sum + answer[k]);
  return sum == 0;
}

int CQuarzel_WR_Kostal::PutData(int i, int sock, const uint8_t request[KOSTAL_REQUEST_SIZE],
                                uint8_t* answer, int length) {
  auto go_on = [&] { return may_continue(i); };
  // One deadline for the request and its whole answer: an inverter that
  // trickles its answer byte by byte holds the others back no longer.
  const SteadyClock::time_point end = after_ms(m_answer_ms.load());
  int sent = 0;
  while (sent < KOSTAL_REQUEST_SIZE) {
    ssize_t n = -1;
    if (wait_fd(sock, POLLOUT, end, go_on)) {
      n = ::send(sock, request + sent, KOSTAL_REQUEST_SIZE - sent, MSG_NOSIGNAL);
    }
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      write_log("CQuarzel_WR_Kostal::PutData sendto - Error\n");
      return 0;
    }
    sent += static_cast<int>(n);
  }
  int got = 0;
  while (got < length) {
    if (!wait_fd(sock, POLLIN, end, go_on)) return 0;
    const ssize_t n = ::recv(sock, answer + got, static_cast<size_t>(length - got), 0);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return 0;
    }
    got += static_cast<int>(n);
    if (!may_continue(i)) return 0;
  }
  return 1;
}

// --------------------------------------------------------------- publish

void CQuarzel_WR_Kostal::publish(int i, int request, const uint8_t* answer) {
  switch (request) {
    case 0:
      send_value(i, KOSTAL_SLOT_TOTAL_ENERGY, u32_le(answer + 5));
      break;
    case 1:
      send_value(i, KOSTAL_SLOT_DAY_ENERGY, u32_le(answer + 5));
      break;
    case 2:
      publish_state(i, answer);
      break;
    default:
      publish_values(i, answer);
      break;
  }
}

void CQuarzel_WR_Kostal::publish_state(int i, const uint8_t* answer) {
  const uint8_t state = answer[5];
  const uint8_t fault = answer[6];
  send_value(i, KOSTAL_SLOT_STATE, state);
  send_state_text(i, state);
  send_value(i, KOSTAL_SLOT_FAULT, fault);
  send_value(i, KOSTAL_SLOT_FAULT_CODE, fault == 0 ? 0 : u16_le(answer + 7));
}

void CQuarzel_WR_Kostal::publish_values(int i, const uint8_t* answer) {
  write_log("<-KOSTAL:\n");
  LogHexDump(answer, kKostalRequests[3].answer_length);
  write_log("\n");
  double string_power = 0;
  for (int s = 0; s < kStringCount; s++) {
    string_power += publish_triple(i, KOSTAL_SLOT_STRINGS + 3 * s, answer + 5 + 10 * s);
  }
  double phase_power = 0;
  for (int p = 0; p < kPhaseCount; p++) {
    phase_power += publish_triple(i, KOSTAL_SLOT_PHASES + 3 * p, answer + 35 + 8 * p);
  }
  send_value(i, KOSTAL_SLOT_STRING_POWER_SUM, string_power);
  send_value(i, KOSTAL_SLOT_PHASE_POWER_SUM, phase_power);
}

double CQuarzel_WR_Kostal::publish_triple(int i, int slot, const uint8_t* fields) {
  const uint16_t power = u16_le(fields + 4);
  send_value(i, slot, u16_le(fields));
  send_value(i, slot + 1, u16_le(fields + 2));
  send_value(i, slot + 2, power);
  return power;
}

void CQuarzel_WR_Kostal::send_value(int i, int slot, double value) {
  const _eib_unit& unit = m_devices[i].Unit[slot];
  if (unit.Eis_Typ == EIS_NONE || !unit.has_write_addr()) return;
  send_reading(i, slot, unit, DeviceValue::Number(value));
}

// The state text goes out whether or not the slot has a data point; the
// router refuses a telegram without a group address.
void CQuarzel_WR_Kostal::send_state_text(int i, uint8_t state) {
  // The state goes out as a text whatever type the slot's data point has;
  // the settings record shared with the other threads is left as it is.
  _eib_unit unit = m_devices[i].Unit[KOSTAL_SLOT_STATE_TEXT];
  unit.Eis_Typ = EIS_TEXT;
  send_reading(i, KOSTAL_SLOT_STATE_TEXT, unit, DeviceValue::Text(StateText(state)));
}

void CQuarzel_WR_Kostal::send_reading(int i, int slot, const _eib_unit& unit,
                                      const DeviceValue& value) {
  CGatedTelegram t;
  if (!readings().telegram(i * static_cast<int>(std::size(m_devices[i].Unit)) + slot, unit, value,
                           CMD_WRITE, m_config.m_eibd_config.Addr_Sender, &t)) {
    return;
  }
  m_publish.send(t);
}
