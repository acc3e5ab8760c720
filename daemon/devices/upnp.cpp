#include "devices/upnp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "clock.h"
#include "daemon_flags.h"
#include "descriptor.h"
#include "devices/host_lookup.h"
#include "log.h"
#include "parts.h"
#include "settings_gate.h"
#include "system_command.h"

namespace {

// Longest text an entry sends (without its terminating zero).
constexpr size_t kMaxText = UPNP_CONTENT_SIZE - 1;

void AppendInt(std::string& out, int value) {
  char digits[16];
  snprintf(digits, sizeof(digits), "%d", value);
  out += digits;
}

}  // namespace

bool UpnpEdgeFires(int edge, double old_value, double new_value) {
  switch (edge) {
    case UPNP_EDGE_RISING:
      return old_value == 0 && new_value != 0;
    case UPNP_EDGE_FALLING:
      return old_value != 0 && new_value == 0;
    case UPNP_EDGE_CHANGE:
      return new_value != old_value;
    case UPNP_EDGE_ALWAYS:
      return true;
    default:
      return false;
  }
}

bool UpnpBuildText(const char* content, double value, std::string& text) {
  text.clear();
  std::string plain;
  for (const char* p = content; *p != 0; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      plain += '\n';
      ++p;
    } else {
      plain += *p;
    }
  }
  if (plain.find("%d") == std::string::npos) {
    text = plain.substr(0, kMaxText);
    return true;
  }
  // A format with one integer argument: only "%d" (once) and "%%" are
  // accepted, so no other conversion ever reads an argument that is not
  // there.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  const int number = static_cast<int>(value);  // toward zero
  std::string out;
  int conversions = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] != '%') {
      out += plain[i];
      continue;
    }
    const char next = i + 1 < plain.size() ? plain[i + 1] : 0;
    if (next == '%') {
      out += '%';
    } else if (next == 'd' && conversions == 0) {
      ++conversions;
      AppendInt(out, number);
    } else {
      return false;
    }
    ++i;
  }
  text = out.substr(0, kMaxText);
  return true;
}

CQuarzel_UPNP::CQuarzel_UPNP(CConfig& config)
    : CDaemonPart(GetPartDescriptor(PART_UPNP), config), m_config(config) {}

bool CQuarzel_UPNP::prepare_start() {
  CAddrIndex used;
  uint32_t pos = 0;
  for (_upnp_config& entry : m_config.m_upnp_config) {
    if (entry.UseIt != 0) used.Add(entry.EIB_Unit.Addr_Write, pos);
    // An edge is taken from the value the data point holds (after a daemon
    // start its saved value), not from 0: the first telegram after a start
    // is no change when it repeats that value.
    if (entry.EIB_Unit.Valid != 0) entry.LastValue = entry.EIB_Unit.get_value();
    ++pos;
  }
  m_entry_addrs.Replace(used);
  return true;
}

void CQuarzel_UPNP::work(const _eib_telegram& tel) {
  // The thread ends its work with the daemon's shutdown.
  if (g_stop.load() || tel.cmd != CMD_WRITE) return;
  for (_upnp_config& entry : m_config.m_upnp_config) {
    if (entry.UseIt == 0 || !entry.EIB_Unit.is_write_addr(tel.dest)) continue;
    memcpy(entry.EIB_Unit.Value, tel.data, EIS_DATA_SIZE);
    send_entry(entry);
  }
}

void CQuarzel_UPNP::send_entry(_upnp_config& entry) {
  const double new_value = entry.EIB_Unit.get_value();
  const double old_value = entry.LastValue;
  entry.LastValue = new_value;
  if (!UpnpEdgeFires(entry.Edge, old_value, new_value)) return;
  if (entry.AsCmd != 0) {
    run_command(entry);
    return;
  }
  std::string text;
  if (!UpnpBuildText(entry.Content, new_value, text)) {
    write_log(
        "CQuarzel_UPNP::content not sent (conversion other than one %%d, or no integer "
        "value): %s\n",
        entry.Caption);
    return;
  }
  send_text(entry, text);
}

void CQuarzel_UPNP::run_command(const _upnp_config& entry) {
  // The installer's shell line as stored (no line-break or placeholder
  // processing), in the background. What it prints reaches the log through
  // the system-command layer, within the bound of one place; a start it
  // refuses or cannot make is its one line too.
  GetSystemCommand().RunShell(entry.Content, CSystemCommand::Shell::Background);
}

bool CQuarzel_UPNP::connect_device(int fd, const sockaddr_in& addr, const char* dotted, int port) {
  const std::string device = std::string(dotted) + ":" + std::to_string(port);
  const int64_t now = GetClock().monotonic_ms();
  // Its outage was logged once: the text goes without a line.
  if (m_silent.waiting(device, now)) return false;
  if (!ConnectBounded(fd, addr, m_connect_timeout_ms.load())) {
    // Given way to a reload of the settings: the device was not asked.
    if (SettingsGate().TurnGivesWay()) return false;
    write_log("CQuarzel_UPNP::Error connect to: %s\n", dotted);
    if (m_silent.not_answered(device, now)) {
      write_log(
          "CQuarzel_UPNP::%s takes no connection: its texts are dropped, tried again "
          "every %lld s\n",
          device.c_str(), static_cast<long long>(kSilentRetryMs / 1000));
    }
    return false;
  }
  if (m_silent.silent(device)) {
    write_log("CQuarzel_UPNP::%s takes connections again\n", device.c_str());
    m_silent.answered(device);
  }
  return true;
}

void CQuarzel_UPNP::send_text(const _upnp_config& entry, const std::string& text) {
  const bool udp = entry.Protokoll != 0;
  int fd = OpenSocket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM);
  if (fd < 0) {
    write_log("CQuarzel_UPNP::socket_open error\n");
    return;
  }
  char dotted[INET_ADDRSTRLEN + 64] = {0};
  std::string official;
  if (LookupHostIPv4(entry.IPAddr, dotted, sizeof(dotted), official)) {
    write_log("CQuarzel_UPNP::%s = %s\n", official.c_str(), dotted);
  } else {
    write_log("CQuarzel_UPNP::error gethostbyname\n");
  }
  if (dotted[0] == 0) {
    CopyText(dotted, sizeof(dotted), entry.IPAddr);
    write_log("CQuarzel_UPNP::using ip: %s\n", dotted);
  }

  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(entry.Port));
  const bool addr_ok =
      inet_pton(AF_INET, dotted, &addr.sin_addr) == 1 && entry.Port >= 0 && entry.Port <= 65535;
  const size_t size = text.size();  // the text alone, no terminating zero

  if (udp) {
    ssize_t sent = -1;
    if (addr_ok) {
      sent = sendto(fd, text.c_str(), size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                    sizeof(addr));
    }
    if (sent < 1) write_log("CQuarzel_UPNP::PutData sendto - Error\n");
  } else if (!addr_ok) {
    write_log("CQuarzel_UPNP::Error connect to: %s\n", dotted);
  } else if (!connect_device(fd, addr, dotted, entry.Port)) {
    // Dropped: a silent device holds no other entry.
  } else {
    // A peer that takes nothing must not hold the part thread for ever.
    timeval limit{m_connect_timeout_ms.load() / 1000, (m_connect_timeout_ms.load() % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (send(fd, text.c_str(), size, MSG_NOSIGNAL) < 1) {
      write_log("CQuarzel_UPNP::PutData sendto - Error\n");
    }
  }
  close(fd);
}
