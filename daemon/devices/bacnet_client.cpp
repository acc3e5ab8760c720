/*
 * Speaks BACnet/IP over one UDP socket: as a client that reads or writes one property at a time,
 * and as a small device that answers Who-Is and ReadProperty itself. A request runs through
 * transact(), which finds the device's address by Who-Is, sends the frame and pumps receive_once()
 * until an answer, a time-out or a stop ends it. Datagrams go from receive_once() through handle()
 * to the handler of their kind, and the handlers report back through m_tsm, m_cache and m_error.
 * Between requests the owner has to call poll(), which keeps the BBMD registration alive and takes
 * what has arrived. Without a successful open() nothing is sent or received.
 */
#include "devices/bacnet_client.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "clock.h"
#include "descriptor.h"
#include "devices/bacnet_text.h"
#include "ipv4_text.h"
#include "log.h"

using namespace bacnet;

namespace {

// A numeric environment setting: its range and where it goes.
struct EnvNumber {
  const char* name;
  long min, max;
  void (*set)(BacnetLinkSettings& s, long v);
};
// Each row's range keeps its narrowing cast lossless. The invoke id starts at 1 because 0 stands
// for "no request sent yet" in m_pending_invoke_id. Port 0 is accepted and leaves the choice of
// port to the system.
const EnvNumber kEnvNumbers[] = {
    {"BACNET_IP_PORT", 0, 65535,
     [](BacnetLinkSettings& s, long v) { s.port = static_cast<uint16_t>(v); }},
    {"BACNET_APDU_TIMEOUT", 1, 3600000,
     [](BacnetLinkSettings& s, long v) { s.apdu_timeout_ms = static_cast<int>(v); }},
    {"BACNET_INVOKE_ID", 1, 255,
     [](BacnetLinkSettings& s, long v) { s.first_invoke_id = static_cast<uint8_t>(v); }},
    {"BACNET_BBMD_PORT", 1, 65535,
     [](BacnetLinkSettings& s, long v) { s.bbmd_port = static_cast<uint16_t>(v); }},
    {"BACNET_BBMD_TIMETOLIVE", 1, 65535,
     [](BacnetLinkSettings& s, long v) { s.bbmd_ttl_s = static_cast<uint16_t>(v); }},
};

// Leaves out untouched unless the whole text is a number within min and max, so the caller's
// default survives a bad setting. "300x" is refused because the parse stops before the end, and a
// value out of range is refused rather than clamped.
bool env_int(const char* name, long min, long max, long& out) {
  const char* text = getenv(name);
  if (text == nullptr || *text == 0) return false;
  long v = 0;
  const char* end = text + strlen(text);
  auto r = std::from_chars(text, end, v);
  if (r.ec != std::errc() || r.ptr != end || v < min || v > max) {
    write_log("BACnet: %s=%s ignored\n", name, text);
    return false;
  }
  out = v;
  return true;
}

// The IPv4 address of a host name or dotted address; false when unknown.
bool ipv4_of(const char* host, std::string& out) {
  char text[INET_ADDRSTRLEN] = {0};
  std::string official;
  if (!LookupHostIPv4(host, text, sizeof(text), official)) return false;
  out = text;
  return true;
}

// Address and port are copied in network byte order, so send() can copy them back without
// conversion and two addresses compare byte by byte. Port 47808, for example, ends the six bytes
// as BA C0.
void mac_of(const sockaddr_in& a, uint8_t mac[6]) {
  memcpy(mac, &a.sin_addr.s_addr, 4);
  memcpy(mac + 4, &a.sin_port, 2);
}

// The protocol's data type for a value written to an object of the type.
// Analog objects take the number as it is; the others hold whole numbers
// and get it truncated toward zero. False for a value the type cannot hold.
bool encode_write_value(uint32_t object_type, double value, std::vector<uint8_t>& out) {
  Writer w;
  const bool analog = object_type <= 2;  // analog input, output, value
  const bool large_analog = object_type == 46;
  const double t = std::trunc(value);
  if (!std::isfinite(value)) return false;
  if (analog && std::fabs(value) > std::numeric_limits<float>::max()) return false;
  // The range is tested on the truncated number: 2147483647.9 still fits, 2147483648.0 does not.
  // NaN and infinity are already gone here.
  if (!analog && !large_analog && (t < -2147483648.0 || t > 2147483647.0)) return false;
  // Analog values may lie far outside 32 bits, where the cast would be undefined, so they cast a
  // plain 0 and v stays unused for them.
  const int32_t v = static_cast<int32_t>(analog || large_analog ? 0 : t);
  switch (object_type) {
    case 0:
    case 1:
    case 2:
      w.app_real(static_cast<float>(value));
      break;
    case 46:  // large analog value
      w.app_double(value);
      break;
    case 3:
    case 4:
    case 5:  // binary: inactive / active
      // An enumerated value has no sign, so the sign picks the encoding: 1.9 goes out as
      // enumerated 1, -1.2 as signed -1.
      if (v >= 0)
        w.app_enumerated(static_cast<uint32_t>(v));
      else
        w.app_signed(v);
      break;
    case 45:  // integer value
      w.app_signed(v);
      break;
    default:  // multi-state and the other counting objects
      if (v >= 0)
        w.app_unsigned(static_cast<uint32_t>(v));
      else
        w.app_signed(v);
      break;
  }
  out = std::move(w.bytes);
  return true;
}

}  // namespace

// Settings that are unset or refused keep the defaults of BacnetLinkSettings. The result is plain
// data; no socket is opened here.
BacnetLinkSettings BacnetLinkSettingsFromEnv() {
  BacnetLinkSettings s;
  s.port_from_file = true;
  for (const EnvNumber& e : kEnvNumbers) {
    long v = 0;
    if (!env_int(e.name, e.min, e.max, v)) continue;
    e.set(s, v);
    // Reached only for an accepted number, so a BACNET_IP_PORT that was ignored still leaves the
    // port to the settings file, while a valid one, 0 included, overrules it.
    if (std::strcmp(e.name, "BACNET_IP_PORT") == 0) s.port_from_file = false;
  }
  const char* bbmd = getenv("BACNET_BBMD_ADDRESS");
  if (bbmd != nullptr && *bbmd != 0 && !ipv4_of(bbmd, s.bbmd_address)) {
    write_log("BACnet: BACNET_BBMD_ADDRESS=%s ignored\n", bbmd);
  }
  const char* iface = getenv("BACNET_IFACE");
  if (iface != nullptr && *iface != 0) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      // The first IPv4 entry with the interface's name gives the bind address and, if it has one,
      // the broadcast address. When no entry matches, both keep their defaults.
      for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if (strcmp(i->ifa_name, iface) != 0) continue;
        char text[INET_ADDRSTRLEN] = {0};
        const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        s.bind_addr = text;
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr != nullptr) {
          const sockaddr_in* b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
          inet_ntop(AF_INET, &b->sin_addr, text, sizeof(text));
          s.broadcast = text;
        }
        break;
      }
      freeifaddrs(list);
    }
  }
  return s;
}

// ------------------------------------------------------------ socket

bool CBacnetClient::open(const BacnetLinkSettings& settings) {
  // Opening again first drops the former socket, so a caller can change the port without leaking a
  // descriptor.
  close();
  m_settings = settings;
  // next_invoke_id() counts up before it returns, so one less is stored here: a first id of 1 is
  // kept as 0, and the first request goes out with 1.
  m_last_invoke_id = static_cast<uint8_t>(settings.first_invoke_id - 1);
  int fd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    write_log("BACnet: no UDP socket\n");
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  // Without this option the system refuses to send to a broadcast address, and Who-Is and I-Am
  // would not leave the host.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(settings.port);
  if (inet_pton(AF_INET, settings.bind_addr.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    write_log("BACnet: cannot bind %s:%u\n", settings.bind_addr.c_str(),
              static_cast<unsigned>(settings.port));
    ::close(fd);
    return false;
  }
  // Set only after the bind succeeded, and before keep_registration() below, because send() does
  // nothing while m_sock is negative. After a failed open the client stays closed and open() can
  // be called again.
  m_sock = fd;
  m_device = bacnet::LocalDevice();
  m_device.apdu_timeout_ms = settings.apdu_timeout_ms;
  m_device.apdu_retries = settings.apdu_retries;
  m_reg = Registration();
  if (!settings.bbmd_address.empty()) {
    sockaddr_in b{};
    b.sin_port = htons(settings.bbmd_port);
    if (inet_pton(AF_INET, settings.bbmd_address.c_str(), &b.sin_addr) == 1) {
      m_reg.active = true;
      m_reg.bbmd.mac_len = 6;
      mac_of(b, m_reg.bbmd.mac);
      m_reg.renew_at_ms = GetClock().monotonic_ms();  // at once
      keep_registration();
    } else {
      write_log("BACnet: BBMD address %s unusable\n", settings.bbmd_address.c_str());
    }
  }
  return true;
}

void CBacnetClient::close() {
  if (m_sock >= 0) ::close(m_sock);
  m_sock = -1;
  m_log_limit.flush_all();
}

// Asks the system instead of the settings, since with port 0 only the system knows which port was
// bound. Returns 0 while closed.
uint16_t CBacnetClient::local_port() const {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (m_sock < 0 || getsockname(m_sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// True only when the whole frame was handed to the system, which says nothing of its arrival. A
// broadcast without a port of its own goes to the port this socket is bound to, on the usual
// premise that a site's devices share one port. A unicast needs the six-byte address that mac_of()
// builds.
bool CBacnetClient::send(const std::vector<uint8_t>& frame, const Address& dest, bool broadcast) {
  if (m_sock < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (broadcast) {
    const uint16_t port = m_settings.broadcast_port ? m_settings.broadcast_port : local_port();
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, m_settings.broadcast.c_str(), &a.sin_addr) != 1) return false;
  } else {
    if (dest.mac_len != 6) return false;
    memcpy(&a.sin_addr.s_addr, dest.mac, 4);
    memcpy(&a.sin_port, dest.mac + 4, 2);
  }
  return ::sendto(m_sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&a),
                  sizeof(a)) == static_cast<ssize_t>(frame.size());
}

void CBacnetClient::send_apdu(const Address& dest, bool expecting_reply,
                              const std::vector<uint8_t>& apdu) {
  send(Frame(BVLC_ORIGINAL_UNICAST, dest, expecting_reply, apdu), dest, false);
}

void CBacnetClient::broadcast_apdu(const std::vector<uint8_t>& apdu) {
  Address global;
  global.net = kBroadcastNet;
  if (m_reg.active) {
    // A foreign device has the BBMD distribute its broadcasts.
    send(Frame(BVLC_DISTRIBUTE_BROADCAST, global, false, apdu), m_reg.bbmd, false);
  } else {
    send(Frame(BVLC_ORIGINAL_BROADCAST, global, false, apdu), global, true);
  }
}

// ------------------------------------------------------------ foreign device

void CBacnetClient::send_registration(int64_t now_ms) {
  // Sets both deadlines anew: the resend after one APDU time-out, the renewal after half the time
  // to live. With 60 seconds to live the renewal is due after 30000 ms. The multiplication is done
  // in 64 bits.
  send(RegisterForeignDeviceFrame(m_settings.bbmd_ttl_s), m_reg.bbmd, false);
  m_reg.answered = false;
  m_reg.resend_at_ms = now_ms + m_settings.apdu_timeout_ms;
  // Renewed when half the time to live has passed, well before the BBMD
  // drops the entry.
  m_reg.renew_at_ms = now_ms + static_cast<int64_t>(m_settings.bbmd_ttl_s) * 1000 / 2;
}

// Runs at the start of each receive_once(), so the registration is also kept up while transact()
// waits for a device. A due renewal goes first and refills the resends; once these are used up,
// nothing is sent until the next renewal is due.
void CBacnetClient::keep_registration() {
  if (!m_reg.active) return;
  const int64_t now = GetClock().monotonic_ms();
  if (now >= m_reg.renew_at_ms) {
    m_reg.resends_left = m_settings.apdu_retries;
    send_registration(now);
  } else if (!m_reg.answered && m_reg.resends_left > 0 && now >= m_reg.resend_at_ms) {
    // An unanswered registration is repeated like a request.
    m_reg.resends_left--;
    send_registration(now);
  }
}

void CBacnetClient::on_bvlc_result(uint16_t code, const uint8_t from_mac[6]) {
  // Only the BBMD's results count.
  if (!m_reg.active || memcmp(from_mac, m_reg.bbmd.mac, 6) != 0) return;
  // A refusal counts as an answer too: it stops the resends, and the next attempt comes with the
  // renewal, unless the code below brings that forward.
  m_reg.answered = true;  // no repeat before the renewal
  m_reg.registered = code == BVLC_RESULT_SUCCESS;
  if (m_reg.registered) return;
  write_log("BACnet BVLC-Result: %s\r\n", BvlcResultText(code));
  // A BBMD that lost the registration (restarted) refuses to distribute:
  // register again at once.
  if (code == BVLC_RESULT_DISTRIBUTE_NAK) m_reg.renew_at_ms = GetClock().monotonic_ms();
}

void CBacnetClient::poll() {
  // At most 64 datagrams are taken in one call, so a busy network cannot hold the part thread here
  // and keep it from its due reads. What is left waits in the socket's buffer for the next call.
  for (int i = 0; i < 64 && receive_once(0); i++) {
  }
  m_log_limit.flush(GetClock().monotonic_ms());
}

// Waits at most timeout_ms for one datagram and handles it. True means that one was taken, even if
// handle() dropped it as malformed; false ends the loop in poll().
bool CBacnetClient::receive_once(int timeout_ms) {
  if (m_sock < 0) return false;
  keep_registration();
  pollfd p{m_sock, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  sockaddr_in from{};
  socklen_t len = sizeof(from);
  ssize_t n = ::recvfrom(m_sock, m_rx, sizeof(m_rx), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return false;
  uint8_t mac[6];
  mac_of(from, mac);
  handle(m_rx, static_cast<size_t>(n), mac);
  return true;
}

// ------------------------------------------------------------ transactions

uint8_t CBacnetClient::next_invoke_id() {
  // The eight-bit counter wraps from 255 to 0, and 0 is skipped because transact() reads it as
  // "not sent yet".
  if (++m_last_invoke_id == 0) m_last_invoke_id = 1;
  return m_last_invoke_id;
}

// Clears the transaction but leaves m_pending_invoke_id as it is. That pair, an id without an
// active transaction, is how transact() learns that the answer was handled.
void CBacnetClient::free_invoke_id() { m_tsm = Transaction(); }

// Repeats the stored frame unchanged, so the invoke id stays the same and an answer to an earlier
// copy still counts. With a time-out of 3000 ms and 2 retries, the request goes out at 0, 3 and 6
// seconds and is marked failed at 9. Nothing is freed here; transact() acts on the failed mark.
void CBacnetClient::tsm_tick(int elapsed_ms) {
  if (!m_tsm.active || m_tsm.failed) return;
  m_tsm.timer_ms -= elapsed_ms;
  if (m_tsm.timer_ms > 0) return;
  if (m_tsm.retries_left > 0) {
    m_tsm.retries_left--;
    m_tsm.timer_ms = m_settings.apdu_timeout_ms;
    send(m_tsm.frame, m_tsm.dest, false);
  } else {
    m_tsm.failed = true;
  }
}

void CBacnetClient::forget_binding(uint32_t device) {
  m_cache.erase(std::remove_if(m_cache.begin(), m_cache.end(),
                               [device](const Binding& e) { return e.instance == device; }),
                m_cache.end());
}

bool CBacnetClient::find_binding(uint32_t device, Address& out) const {
  for (const Binding& e : m_cache) {
    if (e.instance == device) {
      out = e.addr;
      return true;
    }
  }
  return false;
}

// Carries one request from address lookup to its end and blocks the part thread meanwhile. The
// caller has to reset m_error, m_acknowledged and m_pending_invoke_id first, as ReadValue() and
// WriteValue() do. Returns 1 for a refusal, time-out or stop and 0 otherwise; 0 alone does not
// mean success, since an Error answer also ends with 0 while m_acknowledged stays false.
int CBacnetClient::transact(uint32_t device, uint8_t service, const PropertyRef& ref,
                            const ApduBuilder& build, const char* tsm_timeout_line) {
  // An I-Am is awaited for one APDU time-out (whole seconds of the clock).
  const int timeout_s = std::max(1, m_settings.apdu_timeout_ms / 1000);
  CClock& clock = GetClock();
  bool bound = find_binding(device, m_target);
  if (m_silent.silent(device)) {
    // A device that does not answer is not waited for, also while its I-Am
    // binds it: an I-Am tells nothing of its answers.
    ask_silent(device, bound, build);
    m_heard = DeviceHeard::Silent;
    m_error = true;
    return 1;
  }
  if (!bound) broadcast_apdu(WhoIsApdu(device, device));
  time_t last = clock.now();
  int unbound_s = 0;
  m_heard = DeviceHeard::Silent;  // unless an answer ends the transaction
  // Marks the device silent; true when this begins its outage.
  const auto fall_silent = [&] { return m_silent.not_answered(device, clock.monotonic_ms()); };
  for (;;) {
    if (m_abort && m_abort()) {  // the part stops: no more waiting
      free_invoke_id();
      m_heard = DeviceHeard::Nothing;
      m_error = true;
      break;
    }
    const time_t now = clock.now();
    if (now != last) {
      // A clock that was set back counts as no time passed, so it neither runs down the timers nor
      // adds to them.
      const int elapsed = now > last ? static_cast<int>(now - last) : 0;
      tsm_tick(elapsed * 1000);
      if (!bound) unbound_s += elapsed;
      last = now;
    }
    if (m_error) {
      m_silent.answered(device);
      m_heard = DeviceHeard::Answered;  // a reject or an abort
      break;
    }
    // The I-Am that answers the Who-Is arrives through receive_once() below and lands in m_cache.
    // Once found, m_target stays fixed for this transaction, even if a later I-Am moves the
    // device.
    if (!bound) bound = find_binding(device, m_target);
    if (bound) {
      // The frame is built only now because its invoke id and target were not known before. From
      // here on the id and m_tsm tell the state: id 0 is not sent, an inactive transaction is
      // answered, a failed one has used up its retries.
      if (m_pending_invoke_id == 0) {
        m_pending_invoke_id = next_invoke_id();
        m_tsm = Transaction();
        m_tsm.active = true;
        m_tsm.invoke_id = m_pending_invoke_id;
        m_tsm.service = service;
        m_tsm.ref = ref;
        m_tsm.dest = m_target;
        m_tsm.frame = Frame(BVLC_ORIGINAL_UNICAST, m_target, true, build(m_pending_invoke_id));
        m_tsm.timer_ms = m_settings.apdu_timeout_ms;
        m_tsm.retries_left = m_settings.apdu_retries;
        send(m_tsm.frame, m_target, false);
      } else if (!m_tsm.active) {
        m_silent.answered(device);  // the answer was handled
        m_heard = DeviceHeard::Answered;
        break;
      } else if (m_tsm.failed) {
        if (fall_silent()) write_log("%s", tsm_timeout_line);
        // With the transaction cleared, an answer that comes too late no longer matches in
        // handle_answer() and cannot be taken for the reply to a later request.
        free_invoke_id();
        // The device may have moved to another address: it is asked for
        // again by Who-Is.
        forget_binding(device);
        m_error = true;
        break;
      }
    } else if (unbound_s > timeout_s) {
      if (fall_silent()) write_log("\rBACnet::Error: APDU Timeout!\r\n");
      // Its Who-Is went unanswered: its I-Am lets the next request out.
      m_sought.insert(device);
      m_error = true;
      break;
    }
    // The short wait bounds how long a stop request or a change of second goes unnoticed when no
    // datagram arrives.
    receive_once(100);
  }
  return m_error ? 1 : 0;
}

// Sends at most one datagram for a silent device and returns without waiting. While the device's
// pause lasts nothing goes out, unless a Who-Is sent from here or from transact() has since led to
// a binding. m_target must already hold the address when bound is true.
void CBacnetClient::ask_silent(uint32_t device, bool bound, const ApduBuilder& build) {
  const int64_t now_ms = GetClock().monotonic_ms();
  // A device that our Who-Is found again is asked at once.
  const bool found = bound && m_sought.count(device) != 0;
  if (m_silent.waiting(device, now_ms) && !found) return;
  // Removed before the probe goes out, so a found device skips the pause once and not at each
  // request.
  m_sought.erase(device);
  if (bound) {
    // The request goes out once and is not waited for: an answer, taken
    // between requests, ends the silence, and the entry's next request is
    // waited for again.
    Probe probe;
    probe.invoke_id = next_invoke_id();
    probe.dest = m_target;
    send(Frame(BVLC_ORIGINAL_UNICAST, m_target, true, build(probe.invoke_id)), m_target, false);
    // One probe is kept per device, and a newer one replaces the older, whose late answer then no
    // longer counts. m_pending_invoke_id stays 0, so the answer reaches answers_probe() and not
    // the read handler.
    m_probes[device] = probe;
  } else {
    broadcast_apdu(WhoIsApdu(device, device));
    m_sought.insert(device);
  }
  m_silent.not_answered(device, now_ms);
}

// Both the invoke id and the sender have to match, since other devices may use the same id. The
// map entry is erased last because its key is needed for the two calls before.
bool CBacnetClient::answers_probe(const Packet& p, const ApduHeader& h) {
  for (auto it = m_probes.begin(); it != m_probes.end(); ++it) {
    if (it->second.invoke_id != h.invoke_id || it->second.dest != p.src) continue;
    // Whatever it says (an acknowledgement, an error, a reject): the device
    // answers again. What it holds is taken at the entry's next read.
    m_silent.answered(it->first);
    m_sought.erase(it->first);
    m_probes.erase(it);
    return true;
  }
  return false;
}

int CBacnetClient::ReadValue(uint32_t device, uint32_t object_type, uint32_t instance,
                             uint32_t property, uint32_t array_index) {
  if (m_debug) {
    write_log("BACnet::ReadValue: ID %u,Object Type: %u,Index: %u,Property: %u\n", device,
              object_type, instance, property);
  }
  m_error = false;
  m_acknowledged = false;
  // Stays so when a check below refuses the request: nothing was sent, so the caller must not
  // conclude anything about the device.
  m_heard = DeviceHeard::Nothing;
  if (m_pending_invoke_id != 0) free_invoke_id();
  m_pending_invoke_id = 0;
  if (device > kMaxInstance) {
    write_log("device-instance=%u - it must be less than %u\r\n", device, kMaxInstance);
    return 1;
  }
  if (object_type > BACNET_MAX_OBJECT_TYPE) {
    write_log("object-type=%u - it must be less than %u\r\n", object_type,
              BACNET_MAX_OBJECT_TYPE + 1u);
    return 1;
  }
  if (instance > kMaxInstance) {
    write_log("object-instance=%u - it must be less than %u\r\n", instance, kMaxInstance + 1);
    return 1;
  }
  if (property > kMaxInstance) {
    write_log("property=%u - it must be less than %u\r\n", property, kMaxInstance + 1);
    return 1;
  }
  PropertyRef ref;
  ref.object_type = static_cast<uint16_t>(object_type);
  ref.instance = instance;
  ref.property = property;
  ref.array_index = array_index;
  // The builder refers to this call's arguments. That holds because transact() runs it before it
  // returns and does not store it; the resends use the finished frame.
  return transact(
      device, SERVICE_READ_PROPERTY, ref,
      [&](uint8_t id) {
        return ReadPropertyApdu(id, static_cast<uint16_t>(object_type), instance, property,
                                array_index);
      },
      "\rBACnet::Error: TSM Timeout!\r\n");
}

int CBacnetClient::WriteValue(uint32_t device, uint32_t object_type, uint32_t instance,
                              uint32_t property, uint32_t array_index, double value) {
  if (m_debug) {
    write_log("BACnet::WriteValue: Value: %.2f, ID %u,Object Type: %u,Index: %u,Property: %u\n",
              value, device, object_type, instance, property);
  }
  m_error = false;
  m_acknowledged = false;
  m_heard = DeviceHeard::Nothing;
  if (m_pending_invoke_id != 0) free_invoke_id();
  m_pending_invoke_id = 0;
  std::vector<uint8_t> encoded;
  if (!encode_write_value(object_type, value, encoded)) {
    write_log("BACnet::WriteValue: value out of range\n");
    return 1;
  }
  PropertyRef ref;
  ref.object_type = static_cast<uint16_t>(object_type & 0x3FF);
  ref.instance = instance;
  ref.property = property;
  ref.array_index = array_index;
  return transact(
      device, SERVICE_WRITE_PROPERTY, ref,
      [&](uint8_t id) {
        return WritePropertyApdu(id, static_cast<uint16_t>(object_type & 0x3FF), instance, property,
                                 array_index, encoded);
      },
      "\rError: TSM Timeout!\r\n");
}

// ------------------------------------------------------------ receiving

void CBacnetClient::handle(const uint8_t* data, size_t len, const uint8_t from_mac[6]) {
  Packet p;
  ApduHeader h;
  uint16_t result = 0;
  // Results of the BVLC layer carry no APDU, so they are taken out before the packet is parsed.
  if (ParseBvlcResult(data, len, result)) {
    on_bvlc_result(result, from_mac);
    return;
  }
  const int64_t now_ms = GetClock().monotonic_ms();
  if (!ParsePacket(data, len, from_mac, p)) {
    m_log_limit.log("BACnet: malformed datagram", now_ms,
                    "BACnet: malformed datagram of %u bytes dropped\n", static_cast<unsigned>(len));
    return;
  }
  if (p.network_message) return;
  if (!ParseApdu(p.apdu, p.apdu_len, h)) {
    m_log_limit.log("BACnet: malformed APDU", now_ms, "BACnet: malformed APDU dropped\n");
    return;
  }
  switch (h.type) {
    case PDU_UNCONFIRMED:
      if (h.service == SERVICE_I_AM) {
        on_i_am(p, h);
      } else if (h.service == SERVICE_WHO_IS) {
        uint32_t low = 0, high = 0;
        if (DecodeWhoIs(h.data, h.len, low, high) && low <= m_device.instance &&
            m_device.instance <= high) {
          broadcast_apdu(
              IAmApdu(m_device.instance, kMaxApdu, SEGMENTATION_NONE, m_device.vendor_id));
        }
      }
      break;
    case PDU_CONFIRMED:
      handle_confirmed(p, h);
      break;
    default:
      // The remaining types are acknowledgements, errors, rejects and aborts, which all refer to
      // an invoke id.
      handle_answer(p, h);
      break;
  }
}

// ReadProperty is the one confirmed service offered. Any other gets a Reject, so the sender need
// not wait for its time-out; a segmented request is dropped without a reply.
void CBacnetClient::handle_confirmed(const Packet& p, const ApduHeader& h) {
  if (h.flags & 0x08) return;  // segmented requests are not taken
  if (h.service == SERVICE_READ_PROPERTY) {
    serve_read_property(p, h);
  } else {
    send_apdu(p.src, false, RejectApdu(h.invoke_id, REJECT_UNRECOGNIZED_SERVICE));
  }
}

void CBacnetClient::serve_read_property(const Packet& p, const ApduHeader& h) {
  PropertyRef ref;
  if (!DecodeReadPropertyRequest(h.data, h.len, ref)) {
    send_apdu(p.src, false, RejectApdu(h.invoke_id, REJECT_MISSING_REQUIRED_PARAMETER));
    return;
  }
  std::vector<uint8_t> value;
  PropertyError err;
  if (!ReadDeviceProperty(m_device, m_cache, ref, value, err)) {
    send_apdu(p.src, false,
              ErrorApdu(h.invoke_id, SERVICE_READ_PROPERTY, err.error_class, err.error_code));
    return;
  }
  Writer ack;
  ack.bytes = ComplexAckHeader(h.invoke_id, SERVICE_READ_PROPERTY);
  ack.ctx_object_id(0, OBJECT_DEVICE, m_device.instance);
  ack.ctx_unsigned(1, ref.property);
  if (ref.array_index != kArrayAll) ack.ctx_unsigned(2, ref.array_index);
  ack.opening(3);
  ack.bytes.insert(ack.bytes.end(), value.begin(), value.end());
  ack.closing(3);
  // The answer has to fit both what the requester says it can take and this side's own limit. The
  // size is known only after encoding, so the finished answer is discarded and an Abort goes out
  // instead.
  if (ack.bytes.size() > h.max_apdu || ack.bytes.size() > kMaxApdu) {
    // An answer that would need segments (a long address list).
    send_apdu(p.src, false, AbortApdu(h.invoke_id, ABORT_SEGMENTATION_NOT_SUPPORTED));
    return;
  }
  send_apdu(p.src, false, ack.bytes);
}

// Keeps one binding per device instance: a known device is updated in place, and only an unknown
// one is added. transact() looks into this cache on each turn of its loop, so a binding made here
// lets a waiting request go out.
void CBacnetClient::on_i_am(const Packet& p, const ApduHeader& h) {
  IAm iam;
  if (!DecodeIAm(h.data, h.len, iam)) {
    m_log_limit.log("BACnet: malformed I-Am", GetClock().monotonic_ms(),
                    "BACnet: malformed I-Am dropped\n");
    return;
  }
  const bool configured = m_configured.count(iam.instance) != 0;
  for (Binding& e : m_cache) {
    if (e.instance != iam.instance) continue;
    // Every device of a site answers each Who-Is that some workstation
    // sends: a binding is logged when it is new or moved, not at every I-Am.
    const bool moved = e.addr != p.src || e.max_apdu != iam.max_apdu;
    e.addr = p.src;
    e.max_apdu = iam.max_apdu;
    if (moved) log_binding(e, configured);
    return;
  }
  // A full cache keeps its devices; only a device the part reads or writes
  // takes the place of another.
  if (m_cache.size() >= kMaxCacheEntries && (!configured || !make_room())) {
    m_log_limit.log("BACnet: address cache full", GetClock().monotonic_ms(),
                    "BACnet: address cache full, device %u not kept\n", iam.instance);
    return;
  }
  Binding b;
  b.instance = iam.instance;
  b.max_apdu = iam.max_apdu;
  b.addr = p.src;
  m_cache.push_back(b);
  log_binding(b, configured);
}

// New bindings are appended and updates stay in place, so the first match is the device that was
// added longest ago among those no entry uses.
bool CBacnetClient::make_room() {
  for (auto e = m_cache.begin(); e != m_cache.end(); ++e) {
    if (m_configured.count(e->instance) == 0) {
      m_cache.erase(e);
      return true;
    }
  }
  return false;
}

void CBacnetClient::log_binding(const Binding& b, bool configured) {
  std::string where;
  char x[8];
  for (uint8_t i = 0; i < b.addr.mac_len; i++) {
    snprintf_c(x, sizeof(x), i == 0 ? "%02X" : ":%02X", b.addr.mac[i]);
    where += x;
  }
  // The devices of the entries have a kind of their own, so that a flood of
  // other devices hides none of them.
  m_log_limit.log(configured ? "BACnet: configured device bound" : "BACnet: device bound",
                  GetClock().monotonic_ms(), "BACnet: device %u at %s, net %u (%u known)\n",
                  b.instance, where.c_str(), static_cast<unsigned>(b.addr.net),
                  static_cast<unsigned>(m_cache.size()));
}

// A null ref compares the service alone, for answers from which no property was decoded. With a
// ref, the object, property and array index must be the ones asked for, so a value cannot land in
// the wrong entry.
bool CBacnetClient::answers_request(const ApduHeader& h, const PropertyRef* ref) {
  const PropertyRef& asked = m_tsm.ref;
  const bool same = h.service == m_tsm.service &&
                    (ref == nullptr ||
                     (ref->object_type == asked.object_type && ref->instance == asked.instance &&
                      ref->property == asked.property && ref->array_index == asked.array_index));
  if (!same) {
    // The device answered the invoke id with something it was not asked:
    // no value of it is taken, the request ends.
    m_log_limit.log("BACnet: answer to another request", GetClock().monotonic_ms(),
                    "BACnet: answer for another request dropped (invoke id %u)\n",
                    static_cast<unsigned>(h.invoke_id));
  }
  return same;
}

void CBacnetClient::handle_answer(const Packet& p, const ApduHeader& h) {
  // Only the answer to the pending request from its target counts, or one
  // to a silent device's probe.
  if (!m_tsm.active || m_tsm.failed || h.invoke_id != m_pending_invoke_id || p.src != m_target) {
    answers_probe(p, h);
    return;
  }
  switch (h.type) {
    case PDU_COMPLEX_ACK: {
      // No value is taken from a segmented answer or from another service. A segmented
      // ReadProperty answer ends the request without m_error but also without m_acknowledged; a
      // wrong service sets m_error.
      if ((h.flags & 0x08) != 0 || h.service != SERVICE_READ_PROPERTY) {
        m_error = !answers_request(h, nullptr);
        break;
      }
      PropertyRef ref;
      std::vector<Value> values;
      if (!DecodeReadPropertyAck(h.data, h.len, ref, values)) {
        m_log_limit.log("BACnet: malformed ReadProperty answer", GetClock().monotonic_ms(),
                        "BACnet: malformed ReadProperty answer dropped\n");
      } else if (!answers_request(h, &ref)) {
        m_error = true;
      } else {
        m_acknowledged = true;
        // Runs on the part thread, inside the ReadValue() call that asked. The part's handler
        // locks m_state, so that mutex must not be held around ReadValue(), and m_pending_entry
        // has to be set before the call.
        if (m_read_handler) m_read_handler(ref, values);
      }
      break;
    }
    case PDU_SIMPLE_ACK:
      if (!answers_request(h, nullptr)) {
        m_error = true;
        break;
      }
      // The part keeps a written value as the entry's current one only when this is set, so it is
      // set after the service was checked.
      m_acknowledged = true;
      if (h.service == SERVICE_WRITE_PROPERTY) {
        write_log("\r\nBACnet::WriteProperty Acknowledged!\r\n");
      }
      break;
    case PDU_REJECT:
      // In a Reject or an Abort the byte after the invoke id is the reason, not a service, and the
      // parsed header carries it in the same field.
      write_log("BACnet Reject: %s\r\n", RejectReasonText(h.service));
      m_error = true;
      break;
    case PDU_ABORT:
      write_log("BACnet Abort: %s\r\n", AbortReasonText(h.service));
      m_error = true;
      break;
    // m_error stays false here, so transact() returns 0. m_acknowledged, still false, is what
    // tells the caller that a write was not taken.
    case PDU_ERROR:  // the transaction ends, no value is taken
    default:
      break;
  }
  // Every case above ends here, malformed answers included: the device has answered this id, so
  // repeating the request is pointless and transact() stops waiting.
  free_invoke_id();
}
