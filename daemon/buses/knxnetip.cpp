#include "knxnetip.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "descriptor.h"
#include "eib_unit.h"
#include "ipv4_text.h"
#include "log.h"
#include "thread.h"

namespace {

// How often a waiting reader looks at its flags; closing the socket ends
// its wait at once.
const int kReaderLookMs = 1000;

// Why a telegram the gateway acknowledged is lost: the bus never carried it.
const char* const kNotConfirmed = "not confirmed";

void put16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>((in[0] << 8) | in[1]); }

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void log_ip(const char* format, uint32_t address) {
  write_log(format, (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
            address & 0xFF);
}

}  // namespace

// ------------------------------------------------------------------ frames

void KnxSetHeader(_knx_header& header, uint16_t service, uint16_t total_length) {
  header.header_length = KNX_HEADER_SIZE;
  header.version = KNX_PROTOCOL_VERSION;
  put16(header.service, service);
  put16(header.total_length, total_length);
}

uint16_t KnxService(const _knx_header& header) { return get16(header.service); }

uint16_t KnxTotalLength(const _knx_header& header) { return get16(header.total_length); }

int KnxEncodeCemi(const _eib_telegram& t, uint8_t* out, int room) {
  const int length = KnxBusLength(t);
  uint8_t group_high = 0;
  if (length > KNX_MAX_DATA_LENGTH || room < 10 + length ||
      !KnxGroupHighOctet(t.dest[0], t.dest[1], group_high)) {
    return 0;
  }
  out[0] = CEMI_L_DATA_REQ;
  out[1] = 0x00;
  out[2] = 0x8C;
  out[3] = 0xE0;
  out[4] = static_cast<uint8_t>(((t.src[0] & 0x0F) << 4) | (t.src[1] & 0x0F));
  out[5] = t.src[2];
  out[6] = group_high;
  out[7] = t.dest[2];
  out[8] = static_cast<uint8_t>(length);
  out[9] = 0x00;
  if (length >= 1) {
    out[10] = static_cast<uint8_t>((t.cmd & 0x03) << 6);
    if (length == 1 && t.cmd != CMD_READ) out[10] |= t.data[0] & 0x3F;
  }
  for (int i = 1; i < length; i++) out[10 + i] = t.data[i - 1];
  return 10 + length;
}

int KnxBuildTunnellingRequest(uint8_t channel, uint8_t sequence, const _eib_telegram& t,
                              uint8_t* out, int room) {
  const int head = static_cast<int>(sizeof(_knx_header) + sizeof(_knx_connection_header));
  if (room < head) return 0;
  int cemi = KnxEncodeCemi(t, out + head, room - head);
  if (cemi == 0) return 0;
  _knx_header header;
  KnxSetHeader(header, KNX_TUNNELLING_REQUEST, static_cast<uint16_t>(head + cemi));
  _knx_connection_header connection = {0x04, channel, sequence, 0x00};
  memcpy(out, &header, sizeof(header));
  memcpy(out + sizeof(header), &connection, sizeof(connection));
  return head + cemi;
}

KnxFrameInfo KnxDecodeCemi(const uint8_t* cemi, int size, _eib_telegram& t) {
  if (size < 2) return {};
  const uint8_t code = cemi[0];
  const int info = cemi[1];
  // Offsets behind the additional information.
  const int at_ctrl2 = 3 + info, at_src = 4 + info, at_dest = 6 + info, at_len = 8 + info,
            at_tpci = 9 + info, at_apci = 10 + info;
  const int length = size > at_len ? cemi[at_len] : 0;
  const bool fields = size >= at_tpci + 1 + length && length <= KNX_MAX_DATA_LENGTH;
  if (fields) {
    _eib_telegram out(static_cast<uint8_t>(length >= 1 ? cemi[at_apci] >> 6 : 0));
    out.src[0] = cemi[at_src] >> 4;
    out.src[1] = cemi[at_src] & 0x0F;
    out.src[2] = cemi[at_src + 1];
    out.dest[0] = cemi[at_dest] >> 3;  // five bits: main groups 0 to 31
    out.dest[1] = cemi[at_dest] & 0x07;
    out.dest[2] = cemi[at_dest + 1];
    out.len = static_cast<uint8_t>(length);
    if (length == 1) {
      out.data[0] = cemi[at_apci] & 0x3F;
    } else if (length > 1) {
      memcpy(out.data, cemi + at_apci + 1, static_cast<size_t>(length - 1));
    }
    t = out;
  }
  // Only an L_Data.ind is a telegram from the bus; what else a gateway
  // sends (a request, a raw or bus monitor frame, a property service) is
  // told by its code alone.
  if (code != CEMI_L_DATA_IND && code != CEMI_L_DATA_CON) {
    return {KnxFrameKind::MessageCode, code};
  }
  if (!fields) return {};
  if (code == CEMI_L_DATA_CON) return {KnxFrameKind::Confirmation, code};
  return KnxClassifyLData(cemi[at_ctrl2],
                          static_cast<uint16_t>((cemi[at_dest] << 8) | cemi[at_dest + 1]),
                          cemi + at_tpci, length);
}

// ------------------------------------------------------- CKnxNetIp_Network

CKnxNetIp_Network::CKnxNetIp_Network() = default;

CKnxNetIp_Network::~CKnxNetIp_Network() {
  m_stop.store(true);
  socket_close();
  if (m_reader.joinable()) m_reader.join();
}

void CKnxNetIp_Network::set_handlers(FrameHandler on_telegram, LinkStateHandler on_link_state) {
  m_on_telegram = std::move(on_telegram);
  m_on_link_state = std::move(on_link_state);
}

void CKnxNetIp_Network::set_timings(const KnxTunnelTimings& timings) {
  m_timings = timings;
  m_log_limit.set_period_ms(timings.log_period_ms);
}

int64_t CKnxNetIp_Network::now_ms() { return GetClock().monotonic_ms(); }

void CKnxNetIp_Network::flush_log(bool all) {
  if (all) {
    m_log_limit.flush_all();
  } else {
    m_log_limit.flush(now_ms());
  }
}

int64_t CKnxNetIp_Network::next_log_flush_ms() const { return m_log_limit.next_flush_ms(now_ms()); }

void CKnxNetIp_Network::link_state(uint8_t state) {
  if (m_on_link_state) m_on_link_state(state);
}

void CKnxNetIp_Network::remote_address(char* out, size_t size) const {
  std::lock_guard<std::mutex> lock(m_remote_lock);
  CopyText(out, size, m_remote_text);
}

void CKnxNetIp_Network::resolve_remote() {
  std::lock_guard<std::mutex> lock(m_remote_lock);
  m_remote_text[0] = 0;
  char dotted[INET_ADDRSTRLEN] = {0};
  std::string official;
  if (LookupHostIPv4(m_remote_host, dotted, sizeof(dotted), official)) {
    if (!quiet()) write_log("CKnxNetIp_Network::%s = %s\n", official.c_str(), dotted);
    CopyText(m_remote_text, sizeof(m_remote_text), dotted);
  } else {
    if (!quiet()) write_log("CKnxNetIp_Network::error gethostbyname\n");
  }
  if (m_remote_text[0] == 0) {
    CopyText(m_remote_text, sizeof(m_remote_text), m_remote_host);
    if (!quiet()) write_log("CKnxNetIp_Network::using ip: %s\n", m_remote_text);
  }
}

bool CKnxNetIp_Network::remote_sockaddr(sockaddr_in& addr) const {
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(m_remote_port.load());
  std::lock_guard<std::mutex> lock(m_remote_lock);
  return ParseIpv4Address(m_remote_text, &addr.sin_addr);
}

int CKnxNetIp_Network::configure(const char* local_address, const char* remote_host, int port) {
  CopyText(m_local_text, sizeof(m_local_text), local_address);
  {
    std::lock_guard<std::mutex> lock(m_remote_lock);
    CopyText(m_remote_host, sizeof(m_remote_host), remote_host);
  }
  resolve_remote();
  m_remote_port.store(static_cast<uint16_t>(port));
  m_connection_state.store(0);
  m_configured.store(true);
  m_connected.store(false);
  m_outage.store(false);
  // A new configuration connects at once.
  m_reconnect_pause_ms = 0;
  m_next_connect_ms = INT64_MIN;
  m_connected_since_ms = -1;
  m_flapping.store(false);
  return 1;
}

int CKnxNetIp_Network::socket_open() {
  std::lock_guard<std::mutex> open_guard(m_open_lock);
  close_locked();
  resolve_remote();
  if (!quiet()) write_log("CKnxNetIp_Network::socket_open\n");
  m_open.store(false);

  int fd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    write_log("CKnxNetIp_Network::socket_open error\n");
    return 0;
  }
  // Any local address, a port of the system's choosing; a gateway on the
  // loopback network is only answered on loopback.
  sockaddr_in remote;
  bool loopback_peer = remote_sockaddr(remote) && (ntohl(remote.sin_addr.s_addr) >> 24) == 127;
  sockaddr_in local;
  memset(&local, 0, sizeof(local));
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(loopback_peer ? INADDR_LOOPBACK : INADDR_ANY);
  local.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    write_log("CKnxNetIp_Network::- error bind on port\n");
    ::close(fd);
    return 0;
  }
  socklen_t length = sizeof(local);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    write_log("CKnxNetIp_Network::err getsockname\n");
    ::close(fd);
    return 0;
  }
  m_local_port.store(local.sin_port);
  // The reader waits in its receive and looks at its flags at least every
  // kReaderLookMs (without it the reader still leaves: closing shuts the
  // socket down, which ends a waiting receive).
  const timeval look = {kReaderLookMs / 1000, (kReaderLookMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &look, sizeof(look));

  in_addr address;
  m_local_address.store(ParseIpv4Address(m_local_text, &address) ? ntohl(address.s_addr) : 0);
  if (!quiet()) {
    log_ip("CKnxNetIp_Network::using local ip: %d.%d.%d.%d\n", m_local_address.load());
  }

  if (m_reader.joinable()) m_reader.join();
  m_closing.store(false);
  {
    std::lock_guard<std::mutex> guard(m_socket_lock);
    m_socket.store(fd);
  }
  m_reader_running.store(true);
  m_reader = StartThread(&CKnxNetIp_Network::thread_sock_reader, this);
  m_open.store(true);
  if (!quiet()) write_log("CKnxNetIp_Network::socket_open- OK\n");
  return 1;
}

int CKnxNetIp_Network::socket_close() {
  std::lock_guard<std::mutex> open_guard(m_open_lock);
  close_locked();
  return 1;
}

void CKnxNetIp_Network::close_locked() {
  if (!m_open.load()) return;
  // Only a connection there is is ended (the gateway may have ended it).
  if (m_connect_channel.load() != 0) Send_DisConnectRequest();
  if (!quiet()) write_log("CKnxNetIp_Network::socket_close\n");
  m_open.store(false);
  m_connection_state.store(0);
  m_connect_channel.store(0);
  m_connect_status.store(0);
  m_closing.store(true);
  int fd = m_socket.load();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  for (int i = 0; i < kReaderWaits && m_reader_running.load(); i++) sleep_ms(1);
  if (m_reader_running.load()) {
    write_log("CKnxNetIp_Network::wait_thread_leave ERROR still running\n");
  }
  // Joined all the same: the reader calls into its owner, so it must not
  // outlive this object; it leaves at its next look once m_closing is set.
  if (m_reader.joinable()) m_reader.join();
  // Closed only after the reader has left, so it never reads a descriptor
  // number that was handed out again.
  {
    std::lock_guard<std::mutex> guard(m_socket_lock);
    fd = m_socket.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
  m_local_port.store(0);
}

bool CKnxNetIp_Network::PutData(const uint8_t* bytes, int count) {
  sockaddr_in remote;
  return put_to(bytes, count, remote_sockaddr(remote) ? &remote : nullptr);
}

bool CKnxNetIp_Network::put_request(const uint8_t* bytes, int count) {
  const uint64_t packed = m_request_endpoint.load();
  if ((packed & 0xFFFF) == 0) return PutData(bytes, count);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = static_cast<uint32_t>(packed >> 16);
  to.sin_port = static_cast<uint16_t>(packed & 0xFFFF);
  return put_to(bytes, count, &to);
}

bool CKnxNetIp_Network::put_to(const uint8_t* bytes, int count, const sockaddr_in* to) {
  bool sent = false;
  {
    std::lock_guard<std::mutex> guard(m_socket_lock);
    int fd = m_socket.load();
    if (!m_open.load() || fd < 0) return false;
    sent = to != nullptr && sendto(fd, bytes, static_cast<size_t>(count), 0,
                                   reinterpret_cast<const sockaddr*>(to), sizeof(*to)) == count;
  }
  // A gateway that is gone refuses every datagram: one line a period.
  if (!sent && !quiet()) {
    m_log_limit.log("CKnxNetIp_Network::PutData sendto - Error", now_ms(),
                    "CKnxNetIp_Network::PutData sendto - Error\n");
  }
  return sent;
}

void CKnxNetIp_Network::fill_hpai(_knx_hpai& hpai) const {
  hpai.length = 0x08;
  hpai.protocol = 0x01;
  uint32_t address = m_local_address.load();
  hpai.address[0] = static_cast<uint8_t>(address >> 24);
  hpai.address[1] = static_cast<uint8_t>(address >> 16);
  hpai.address[2] = static_cast<uint8_t>(address >> 8);
  hpai.address[3] = static_cast<uint8_t>(address);
  uint16_t port = m_local_port.load();  // network byte order already
  memcpy(hpai.port, &port, 2);
}

void CKnxNetIp_Network::Send_ConnectRequest() {
  if (!m_open.load()) return;
  if (!quiet()) write_log("CKnxNetIp_Network::Send_ConnectRequest\n");
  m_connect_answered.store(false);
  m_connect_requests.fetch_add(1);
  _knx_connect_request frame;
  KnxSetHeader(frame.header, KNX_CONNECT_REQUEST, sizeof(frame));
  fill_hpai(frame.control);
  fill_hpai(frame.data);
  frame.cri[0] = 0x04;
  frame.cri[1] = KNX_TUNNEL_CONNECTION;
  frame.cri[2] = 0x02;
  frame.cri[3] = 0x00;
  PutData(reinterpret_cast<const uint8_t*>(&frame), sizeof(frame));
}

void CKnxNetIp_Network::send_channel_request(uint16_t service, uint8_t channel) {
  _knx_channel_request frame;
  KnxSetHeader(frame.header, service, sizeof(frame));
  frame.channel = channel;
  frame.reserved = 0;
  fill_hpai(frame.control);
  PutData(reinterpret_cast<const uint8_t*>(&frame), sizeof(frame));
}

void CKnxNetIp_Network::Send_DisConnectRequest() {
  // Only a connection there is is ended: channel 0 names none.
  if (!m_open.load() || m_connect_channel.load() == 0) return;
  if (!quiet()) write_log("CKnxNetIp_Network::Send_DisConnectRequest\n");
  send_channel_request(KNX_DISCONNECT_REQUEST, m_connect_channel.load());
}

void CKnxNetIp_Network::Send_ConnectionStateRequest() {
  if (!m_open.load()) return;
  send_channel_request(KNX_CONNECTIONSTATE_REQUEST, m_connect_channel.load());
}

void CKnxNetIp_Network::Send_DisConnectResponse(uint8_t channel, uint8_t status) {
  _knx_channel_response frame;
  KnxSetHeader(frame.header, KNX_DISCONNECT_RESPONSE, sizeof(frame));
  frame.channel = channel;
  frame.status = status;
  PutData(reinterpret_cast<const uint8_t*>(&frame), sizeof(frame));
}

void CKnxNetIp_Network::want_step() {
  m_step_wanted.store(true);
  if (m_on_step) m_on_step();
}

void CKnxNetIp_Network::request_connection() {
  if (m_configured.load() && !m_connected.load()) {
    const int64_t now = now_ms();
    if (now < m_next_connect_ms) {
      // The pause after connections that ended at once or failed: asked
      // for at a later step.
      m_connection_state.store(0);
      return;
    }
    if (m_outage.load()) m_outage_attempts++;
    if (!quiet()) {
      write_log("CKnxNetIp_Network::m_connection_state: %d\n", 0);
      log_ip("CKnxNetIp_Network::using local ip: %d.%d.%d.%d\n", m_local_address.load());
    }
    m_connect_request_ms = now;
    m_connect_channel.store(0);
    m_connect_status.store(0);
    socket_open();
    m_sequence.store(0);
    // Before the request: the answer may arrive at once and report 1.
    link_state(0);
    Send_ConnectRequest();
  }
  m_connection_state.store(1);
}

void CKnxNetIp_Network::request_state(int64_t now) {
  m_state_channel.store(0);
  m_state_request_ms = now;
  m_state_requests++;
  Send_ConnectionStateRequest();
  m_connection_state.store(3);
}

void CKnxNetIp_Network::connection_lost() {
  Send_DisConnectRequest();
  m_connect_channel.store(0);
  m_connected.store(false);
  m_connection_state.store(0);
  connection_ended(now_ms());
  // A connection that lasted is asked for again at once.
  if (m_configured.load()) request_connection();
}

void CKnxNetIp_Network::connection_ended(int64_t now) {
  const bool was_connected = m_connected_since_ms >= 0;
  const bool lasted =
      was_connected && (now - m_connected_since_ms >= m_timings.connection_held_ms || m_carried);
  if (lasted) {
    m_reconnect_pause_ms = 0;
    m_flapping.store(false);
  } else {
    m_reconnect_pause_ms = m_reconnect_pause_ms == 0
                               ? m_timings.reconnect_min_ms
                               : std::min(2 * m_reconnect_pause_ms, m_timings.reconnect_max_ms);
    if (was_connected) {
      char remote[sizeof(m_remote_text)];
      remote_address(remote, sizeof(remote));
      m_log_limit.log("CKnxNetIp_Network::connections ended at once", now,
                      "CKnxNetIp_Network::gateway %s:%d ended the connection at once, next "
                      "connect request in %d ms at the earliest\n",
                      remote, m_remote_port.load(), m_reconnect_pause_ms);
      m_flapping.store(true);
    }
  }
  // The pause counts from the last request: a connection that was held
  // for longer than it is connected again at once.
  m_next_connect_ms = m_connect_request_ms + m_reconnect_pause_ms;
  m_connected_since_ms = -1;
  m_carried.store(false);
}

void CKnxNetIp_Network::connect_failed() {
  if (m_outage.load()) return;
  char remote[sizeof(m_remote_text)];
  remote_address(remote, sizeof(remote));
  if (m_connect_answered.load() && m_connect_status.load() == KNX_E_NO_MORE_CONNECTIONS) {
    write_log(
        "CKnxNetIp_Network::gateway %s:%d refused the connection (0x%x, no more connections), "
        "asked again every %d ms without further log lines until it connects\n",
        remote, m_remote_port.load(), m_connect_status.load(), m_timings.connect_answer_ms);
  } else if (m_connect_answered.load()) {
    write_log(
        "CKnxNetIp_Network::gateway %s:%d refused the connection (0x%x), asked again after a "
        "growing pause (up to %d ms) without further log lines until it connects\n",
        remote, m_remote_port.load(), m_connect_status.load(), m_timings.reconnect_max_ms);
  } else {
    write_log(
        "CKnxNetIp_Network::gateway %s:%d does not answer the connect request, asked again "
        "every %d ms without further log lines until it connects\n",
        remote, m_remote_port.load(), m_timings.connect_answer_ms);
  }
  m_outage_attempts = 1;
  m_outage.store(true);
}

void CKnxNetIp_Network::check_connection() {
  m_step_wanted.store(false);
  const int64_t now = GetClock().monotonic_ms();
  {
    // What waited too long is lost while the gateway is still away, not
    // only when the next telegram comes.
    std::lock_guard<std::mutex> lock(m_waiting_lock);
    drop_stale_locked(now);
  }
  expire_unconfirmed(now);
  expire_late(false);
  if (m_gateway_left.exchange(false)) {
    // The reader has answered the gateway's DISCONNECT_REQUEST: a new
    // connection at once.
    m_connected.store(false);
    m_connection_state.store(0);
    connection_ended(now);
    request_connection();
    return;
  }
  int state = m_connection_state.load();
  switch (state) {
    case 0:
      request_connection();
      break;
    case 1:
      if (m_connect_channel.load() != 0) {
        if (m_outage.exchange(false)) {
          char remote[sizeof(m_remote_text)];
          remote_address(remote, sizeof(remote));
          write_log("CKnxNetIp_Network::gateway %s:%d connected again after %d attempts\n", remote,
                    m_remote_port.load(), m_outage_attempts);
        }
        m_connected.store(true);
        m_connected_since_ms = now;
        m_carried.store(false);
        m_state_requests = 0;
        m_connection_state.store(2);
      } else {
        // The answer is waited for; a refusal ends the wait at once.
        if (m_configured.load() && !m_connect_answered.load() &&
            now - m_connect_request_ms < m_timings.connect_answer_ms) {
          break;
        }
        if (!quiet()) write_log("CKnxNetIp_Network::m_connection_state: %d\n", state);
        if (m_configured.load()) connect_failed();
        // No connection, so no DISCONNECT_REQUEST.
        m_connected.store(false);
        m_connection_state.store(0);
        // Unanswered within the connect timeout: asked for again at once,
        // so a gateway that was away is connected within that timeout of
        // its return. Refused for want of a free connection: asked for
        // again at the connect timeout as well, so a gateway that has room
        // again is connected within it. Refused for another reason: asked
        // for again after the growing pause.
        if (m_configured.load()) {
          if (!m_connect_answered.load()) {
            m_next_connect_ms = now;
          } else if (m_connect_status.load() == KNX_E_NO_MORE_CONNECTIONS) {
            m_next_connect_ms = m_connect_request_ms + m_timings.connect_answer_ms;
          } else {
            connection_ended(now);
          }
          request_connection();
        }
      }
      break;
    case 2:
      request_state(now);
      break;
    case 3: {
      uint8_t channel = m_state_channel.load();
      uint8_t status = m_state_status.load();
      // Errors may be ignored, but not the gateway's word that it knows no
      // such connection: that one is made again whatever the setting.
      const bool accepted =
          status == KNX_E_NO_ERROR || (m_ignore_errors.load() && status != KNX_E_CONNECTION_ID);
      if (channel != 0 && accepted) {
        link_state(1);
        if (status != KNX_E_NO_ERROR) {
          write_log("CKnxNetIp_Network::m_connection_state: %d, Channel: %d, State: %d\n", state,
                    channel, status);
        }
        m_state_requests = 0;
        m_connection_state.store(4);
        break;
      }
      if (channel != 0) {
        // The gateway says the connection is not well: it ends at once and
        // is made again.
        if (!quiet()) {
          write_log(
              "CKnxNetIp_Network::connection state request answered with 0x%x%s, connecting "
              "again\n",
              status, status == KNX_E_CONNECTION_ID ? " (no such connection)" : "");
        }
        m_state_requests = 0;
        connection_lost();
        break;
      }
      // No answer yet: it is waited for. Only a missing answer is asked
      // again.
      if (now - m_state_request_ms < m_timings.state_answer_ms) break;
      if (m_state_requests < m_timings.state_requests) {
        write_log("CKnxNetIp_Network::connection state request %d of %d unanswered\n",
                  m_state_requests, m_timings.state_requests);
        request_state(now);
        break;
      }
      write_log("CKnxNetIp_Network::m_connection_state: %d, Channel: %d, Status: %d\n", state,
                channel, status);
      m_state_requests = 0;
      connection_lost();
      break;
    }
    case 4:
      if (m_reconnect_pause_ms != 0 && m_connected_since_ms >= 0 &&
          (now - m_connected_since_ms >= m_timings.connection_held_ms || m_carried)) {
        // The connection has lasted: the pause starts again from nothing.
        m_reconnect_pause_ms = 0;
        m_flapping.store(false);
      }
      if (now - m_state_request_ms >= m_timings.heartbeat_ms) request_state(now);
      break;
    default:
      m_connection_state.store(0);
      break;
  }
}

bool CKnxNetIp_Network::send(const _eib_telegram& t) { return put(t) && await_ack(); }

void CKnxNetIp_Network::log_lost(const _eib_telegram& t, const char* why) {
  // Another tunnel carried it: nobody's loss, no line.
  if (m_on_lost && !m_on_lost(t)) return;
  // One line a period for each reason, the rest counted; a part of several
  // tunnels names the one that lost it.
  const std::string tunnel = m_name.empty() ? std::string() : m_name + ": ";
  m_log_limit.log(std::string("CKnxNetIp_Network::") + tunnel + "telegrams lost: " + why, now_ms(),
                  "CKnxNetIp_Network::%stelegram to %u/%u/%u lost: %s\n", tunnel.c_str(), t.dest[0],
                  t.dest[1], t.dest[2], why);
}

void CKnxNetIp_Network::await_confirmation(const _eib_telegram& t) {
  const int64_t now = now_ms();
  expire_unconfirmed(now);
  // The form a confirmation has: the request's cEMI frame read back.
  uint8_t cemi[32];
  const int size = KnxEncodeCemi(t, cemi, sizeof(cemi));
  _eib_telegram bus = t;
  if (size == 0 || KnxDecodeCemi(cemi, size, bus).kind == KnxFrameKind::Undecodable) return;
  _eib_telegram dropped;
  bool bounded = false;
  {
    std::lock_guard<std::mutex> lock(m_confirm_lock);
    // A gateway that acknowledges and never confirms holds no more than the
    // tunnel may have waiting: the oldest was never confirmed.
    if (m_unconfirmed.size() >= kWaitingBound) {
      dropped = m_unconfirmed.front().t;
      bounded = true;
      m_unconfirmed.pop_front();
    }
    m_unconfirmed.push_back({t, bus, now, kNotPassed});
  }
  if (bounded) log_lost(dropped, kNotConfirmed);
}

bool CKnxNetIp_Network::take_confirmed(const _eib_telegram& t, _eib_telegram& confirmed) {
  const int64_t now = now_ms();
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_confirm_lock);
    // The oldest waiting telegram with the confirmation's bytes: two that
    // are alike are confirmed oldest first, whatever order the gateway
    // confirms different ones in.
    auto it = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(), [&](const Unconfirmed& u) {
      return memcmp(u.bus.dest, t.dest, sizeof(t.dest)) == 0 && u.bus.cmd == t.cmd &&
             u.bus.len == t.len &&
             memcmp(u.bus.data, t.data, std::min<size_t>(t.len, EIS_DATA_SIZE)) == 0;
    });
    if (it != m_unconfirmed.end()) {
      // The confirmation of a waiting telegram is the gateway's progress:
      // the bus carries what it acknowledged, however slowly. One of other
      // bytes confirms none of them and holds none of their waits.
      m_last_confirmation_ms = now;
      found = true;
      confirmed = it->t;
      // A gateway may carry what it acknowledged in another order: one
      // acknowledged earlier and not confirmed yet still waits, but from
      // now on no later confirmation holds its wait.
      for (auto p = m_unconfirmed.begin(); p != it; ++p) {
        if (p->passed_ms == kNotPassed) p->passed_ms = now;
      }
      m_unconfirmed.erase(it);
    }
  }
  expire_unconfirmed(now);
  return found;
}

void CKnxNetIp_Network::expire_unconfirmed(int64_t now) {
  std::vector<_eib_telegram> lost;
  {
    std::lock_guard<std::mutex> lock(m_confirm_lock);
    // Each waits from its acknowledgement or from the last confirmation,
    // whichever came later: a gateway that queues telegrams for the bus
    // and confirms them in order loses none, one that stops confirming
    // loses them after the wait. One a later telegram's confirmation
    // passed over waits from that confirmation only.
    for (auto it = m_unconfirmed.begin(); it != m_unconfirmed.end();) {
      const int64_t since = it->passed_ms != kNotPassed
                                ? it->passed_ms
                                : std::max(it->acked_ms, m_last_confirmation_ms);
      if (now - since > m_timings.confirm_wait_ms) {
        lost.push_back(it->t);
        it = m_unconfirmed.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const _eib_telegram& t : lost) log_lost(t, kNotConfirmed);
}

void CKnxNetIp_Network::hold_locked(const Waiting& w, bool front) {
  if (m_waiting.size() >= kWaitingBound) {
    // The oldest goes: with the new one at the front, that is the new one.
    if (front) {
      log_lost(w.t, "too many waiting for the connection");
      return;
    }
    log_lost(m_waiting.front().t, "too many waiting for the connection");
    m_waiting.pop_front();
  }
  if (front) {
    m_waiting.push_front(w);
  } else {
    m_waiting.push_back(w);
  }
}

void CKnxNetIp_Network::drop_stale_locked(int64_t now) {
  // Oldest first: the one a cut-short request put back at the front was
  // put before all the others.
  while (!m_waiting.empty() && now - m_waiting.front().put_ms >= m_timings.waiting_hold_ms) {
    log_lost(m_waiting.front().t, "not sent while the gateway was away");
    m_waiting.pop_front();
  }
}

size_t CKnxNetIp_Network::waiting_count() const {
  std::lock_guard<std::mutex> lock(m_waiting_lock);
  return m_waiting.size();
}

void CKnxNetIp_Network::drop_waiting() {
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(m_waiting_lock);
    dropped = m_waiting.size();
    m_waiting.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_confirm_lock);
    m_unconfirmed.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_ack_lock);
    m_has_late = false;
  }
  if (dropped > 0) {
    write_log("CKnxNetIp_Network::%s%s%zu waiting telegrams lost: the bus link stopped\n",
              m_name.c_str(), m_name.empty() ? "" : ": ", dropped);
  }
  // The link stops: every count still open is written now.
  flush_log(true);
}

bool CKnxNetIp_Network::put(const _eib_telegram& t) {
  m_request_size = 0;
  if (!m_configured.load()) return false;
  if (t.len > KNX_MAX_DATA_LENGTH) {
    write_log("CKnxNetIp_Network::send - data length %d too long, dropped\n", t.len);
    return false;
  }
  const int64_t now = now_ms();
  Waiting next = {t, false, now};
  {
    std::lock_guard<std::mutex> lock(m_waiting_lock);
    drop_stale_locked(now);
    if (!m_connected.load() || !m_waiting.empty()) {
      // Behind the older ones; the oldest goes out instead.
      hold_locked(next, false);
      if (!m_connected.load()) return false;
      next = m_waiting.front();
      m_waiting.pop_front();
    }
  }
  return write_request(next);
}

bool CKnxNetIp_Network::put_waiting() {
  m_request_size = 0;
  Waiting next;
  {
    std::lock_guard<std::mutex> lock(m_waiting_lock);
    drop_stale_locked(now_ms());
    if (!m_connected.load() || m_waiting.empty()) return false;
    next = m_waiting.front();
    m_waiting.pop_front();
  }
  return write_request(next);
}

bool CKnxNetIp_Network::write_request(const Waiting& w) {
  uint8_t sequence = m_sequence.fetch_add(1);
  // A tunnel's telegrams come from the connection's own individual address,
  // whatever source the telegram was made with: a source another tunnel of
  // the gateway holds is confirmed and never put on the bus.
  _eib_telegram t = w.t;
  const uint16_t own = m_individual_address.load();
  t.set_src_addr(static_cast<uint8_t>(own >> 12), static_cast<uint8_t>((own >> 8) & 0x0F),
                 static_cast<uint8_t>(own & 0xFF));
  int size = KnxBuildTunnellingRequest(m_connect_channel.load(), sequence, t, m_request,
                                       sizeof(m_request));
  if (size == 0) {
    write_log("CKnxNetIp_Network::send - data length %d too long, dropped\n", w.t.len);
    return false;
  }
  // The one sent without waiting before it can no longer be acknowledged:
  // the gateway's next acknowledgement is this request's.
  expire_late(true);
  {
    // The reader takes the telegram of the request it has the
    // acknowledgement of.
    std::lock_guard<std::mutex> lock(m_ack_lock);
    m_in_flight = w;
    m_ack_sequence.store(sequence);
    m_ack_channel.store(0);
  }
  m_request_time = std::chrono::steady_clock::now();
  put_request(m_request, size);
  m_request_size = size;
  // Traced once the request is on its way.
  DumpEibMsg("->KnxNetIp: ", t, nullptr);
  return true;
}

bool CKnxNetIp_Network::await_ack() {
  const bool acknowledged = await_ack_kept();
  settle_unacknowledged(false);
  return acknowledged;
}

void CKnxNetIp_Network::settle_unacknowledged(bool carried_elsewhere) {
  if (!m_has_unacknowledged) return;
  m_has_unacknowledged = false;
  if (!carried_elsewhere && m_unacknowledged_unwaited) {
    // Sent to a silent gateway without waiting: it is lost only when its
    // acknowledgement has not come by the end of the wait a sender would
    // have given it (or the next request replaces it). One the gateway
    // acknowledges late is confirmed and shown as any other.
    std::lock_guard<std::mutex> lock(m_ack_lock);
    if (m_ack_channel.load() != 0) return;
    m_late = m_unacknowledged;
    m_late_until_ms = now_ms() + m_timings.ack_wait_ms;
    m_has_late = true;
    return;
  }
  if (!carried_elsewhere) {
    log_lost(m_unacknowledged, "not acknowledged");
  } else if (m_on_lost) {
    // Not this tunnel's either, but nobody's loss: no line.
    m_on_lost(m_unacknowledged);
  }
}

bool CKnxNetIp_Network::await_ack_kept() {
  const int size = m_request_size;
  if (size == 0) return false;
  m_request_size = 0;
  if (m_ack_silent.load()) {
    // A silent gateway is not waited for: an acknowledgement already here
    // counts (the reader has then ended the silence).
    if (wait_for_ack(std::chrono::steady_clock::now())) {
      m_carried.store(true);
      return true;
    }
    if (!m_gateway_left.load()) {
      m_unacknowledged = m_in_flight.t;
      m_has_unacknowledged = true;
      m_unacknowledged_unwaited = true;
      return false;
    }
  }
  const auto wait = std::chrono::milliseconds(m_timings.ack_wait_ms);
  auto deadline = m_request_time + wait;
  for (int sends = 1;; sends++) {
    if (wait_for_ack(deadline)) {
      m_carried.store(true);
      return true;
    }
    // The gateway ended the connection: the request waits for the next.
    if (m_gateway_left.load()) break;
    if (sends >= kSends) {
      // Unacknowledged twice: the connection is closed and the telegram
      // lost. Sent again on the next connection, the bus might get it twice
      // (the gateway may have sent it and only its acknowledgement be lost).
      m_log_limit.log("CKnxNetIp_Network::Error Send Timeout", now_ms(),
                      "CKnxNetIp_Network::Error Send Timeout!!!!!!!!!\n");
      if (!m_ack_silent.exchange(true)) {
        char remote[sizeof(m_remote_text)];
        remote_address(remote, sizeof(remote));
        write_log(
            "CKnxNetIp_Network::gateway %s:%d does not acknowledge, its telegrams are sent "
            "without waiting for it until it acknowledges again\n",
            remote, m_remote_port.load());
      }
      m_unacknowledged = m_in_flight.t;
      m_has_unacknowledged = true;
      m_unacknowledged_unwaited = false;
      if (m_connection_state.load() >= 2 && m_connected.load()) {
        Send_DisConnectRequest();
        m_connect_channel.store(0);
        m_connection_state.store(0);
        m_connected.store(false);
        connection_ended(now_ms());
        // Connected again at the next turn (after the pause, if any).
        want_step();
      }
      return false;
    }
    m_log_limit.log("tunnel_request timeout", now_ms(),
                    "tunnel_request timeout, try again %d from %d\n", sends - 1, kSends - 1);
    put_request(m_request, size);
    deadline = std::chrono::steady_clock::now() + wait;
  }
  if (m_in_flight.interrupted) {
    log_lost(m_in_flight.t, "the gateway ended two connections during its wait");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_waiting_lock);
  // Its hold counts from its first put: it is lost when the gateway is not
  // connected again in time.
  hold_locked({m_in_flight.t, true, m_in_flight.put_ms}, true);
  return false;
}

void CKnxNetIp_Network::expire_late(bool replaced) {
  _eib_telegram lost;
  {
    std::lock_guard<std::mutex> lock(m_ack_lock);
    if (!m_has_late || (!replaced && now_ms() < m_late_until_ms)) return;
    m_has_late = false;
    lost = m_late;
  }
  log_lost(lost, "not acknowledged");
}

bool CKnxNetIp_Network::wait_for_ack(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_ack_lock);
  return m_ack_arrived.wait_until(lock, deadline, [this] {
    return m_ack_channel.load() != 0 || m_gateway_left.load();
  }) && m_ack_channel.load() != 0;
}

namespace {

// The kinds of the log lines a peer can cause on the receive side; each is
// the start of its "... and N more" line.
const char* const kLogOtherSender =
    "CKnxNetIp_Network::thread_sock_reader - datagrams from other senders ignored";
const char* const kLogMalformed =
    "CKnxNetIp_Network::thread_sock_reader - malformed frames dropped";
const char* const kLogShort = "CKnxNetIp_Network::thread_sock_reader - short frames dropped";
const char* const kLogUnknown = "CKnxNetIp_Network::unknown SID";
const char* const kLogUnasked = "CKnxNetIp_Network::ConnectResponse to no request ignored";
const char* const kLogDisconnected = "CKnxNetIp_Network::DisConnectResponse";
const char* const kLogOtherChannel = "CKnxNetIp_Network::frames for another channel ignored";
const char* const kLogOutOfSequence =
    "CKnxNetIp_Network::tunnelling requests out of sequence dropped";
const char* const kLogUndecodable =
    "CKnxNetIp_Network::thread_sock_reader - undecodable tunnelling requests";
const char* const kLogNegative = "CKnxNetIp_Network::negative confirmations";
const char* const kLogAckError = "CKnxNetIp_Network::tunnelling requests acknowledged with error";

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The endpoint a host address block names; an address or port left 0 (a
// gateway behind NAT answers 0.0.0.0:0) is that of the frame's sender.
sockaddr_in hpai_endpoint(const _knx_hpai& hpai, const sockaddr_in& sender) {
  sockaddr_in endpoint = sender;
  uint32_t address;
  uint16_t port;
  memcpy(&address, hpai.address, sizeof(address));  // network byte order, as sin_addr
  memcpy(&port, hpai.port, sizeof(port));
  if (address != 0) endpoint.sin_addr.s_addr = address;
  if (port != 0) endpoint.sin_port = port;
  return endpoint;
}

}  // namespace

void CKnxNetIp_Network::thread_sock_reader() {
  if (!quiet()) write_log("CKnxNetIp_Network::thread_sock_reader - enter\n");
  m_reader_running.store(true);
  uint8_t buffer[KNX_MAX_DATAGRAM + 1];
  while (!m_stop.load() && !m_closing.load()) {
    // Each pass, at least every kReaderLookMs: the counts of the lines held
    // back whose period has ended.
    m_peer_log.flush(GetClock().monotonic_ms());
    int fd = m_socket.load();
    if (fd < 0) break;
    // One call per datagram: the receive itself waits (SO_RCVTIMEO).
    sockaddr_in from;
    socklen_t from_length = sizeof(from);
    memset(&from, 0, sizeof(from));
    ssize_t got = recvfrom(fd, buffer, sizeof(buffer), MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    if (m_closing.load()) break;
    if (got < static_cast<ssize_t>(sizeof(_knx_header)) || got > KNX_MAX_DATAGRAM) continue;
    handle_datagram(buffer, static_cast<int>(got), from);
  }
  m_peer_log.flush_all();
  m_reader_running.store(false);
  if (!quiet()) write_log("CKnxNetIp_Network::thread_sock_reader - leave\n");
}

bool CKnxNetIp_Network::from_control(const sockaddr_in& from) const {
  sockaddr_in control;
  return remote_sockaddr(control) && same_endpoint(from, control);
}

bool CKnxNetIp_Network::from_data(const sockaddr_in& from) const {
  return m_data_endpoint.sin_port != 0 && same_endpoint(from, m_data_endpoint);
}

void CKnxNetIp_Network::log_sender(const sockaddr_in& from, uint16_t service, int64_t now) {
  char dotted[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof(dotted));
  if (service == 0) {
    m_peer_log.log(kLogOtherSender, now,
                   "CKnxNetIp_Network::thread_sock_reader - datagram from %s:%d ignored\n", dotted,
                   ntohs(from.sin_port));
    return;
  }
  const bool data = service == KNX_TUNNELLING_REQUEST || service == KNX_TUNNELLING_ACK;
  m_peer_log.log(kLogOtherSender, now,
                 "CKnxNetIp_Network::thread_sock_reader - service 0x%04x from %s:%d ignored, not "
                 "the gateway's %s endpoint\n",
                 service, dotted, ntohs(from.sin_port), data ? "data" : "control");
}

void CKnxNetIp_Network::handle_datagram(const uint8_t* frame, int size, const sockaddr_in& from) {
  const int64_t now = GetClock().monotonic_ms();
  // Only the gateway is listened to: its control endpoint (the one the
  // tunnel connects to) and the data endpoint of the connection.
  const bool control = from_control(from);
  const bool data = from_data(from);
  if (!control && !data) {
    log_sender(from, 0, now);
    return;
  }
  if (size < static_cast<int>(sizeof(_knx_header))) return;  // not even a header
  _knx_header header;
  memcpy(&header, frame, sizeof(header));
  const int total = KnxTotalLength(header);
  if (header.header_length != KNX_HEADER_SIZE || total < KNX_HEADER_SIZE || total > size) {
    m_peer_log.log(kLogMalformed, now,
                   "CKnxNetIp_Network::thread_sock_reader - malformed frame (%d bytes), dropped\n",
                   size);
    return;
  }
  size = total;  // bytes behind the announced length are not part of the frame
  const uint16_t service = KnxService(header);
  switch (service) {
    case KNX_CONNECT_RESPONSE:
    case KNX_CONNECTIONSTATE_RESPONSE:
    case KNX_DISCONNECT_REQUEST:
    case KNX_DISCONNECT_RESPONSE:
      if (!control) {
        log_sender(from, service, now);
        return;
      }
      break;
    case KNX_TUNNELLING_REQUEST:
      if (!data) {
        log_sender(from, service, now);
        return;
      }
      break;
    case KNX_TUNNELLING_ACK:
      // The acknowledgement of a request of the tunnel's comes from the
      // endpoint the request went to.
      break;
    default:
      m_peer_log.log(kLogUnknown, now, "CKnxNetIp_Network::unknown SID\n");
      return;
  }
  switch (service) {
    case KNX_CONNECT_RESPONSE: {
      if (size < static_cast<int>(sizeof(_knx_channel_response))) break;
      // Only the answer to the tunnel's last CONNECT_REQUEST counts.
      if (m_connect_answered.load()) {
        m_peer_log.log(kLogUnasked, now,
                       "CKnxNetIp_Network::ConnectResponse to no request, channel_id: 0x%x, "
                       "ignored\n",
                       frame[sizeof(_knx_header)]);
        return;
      }
      _knx_connect_response response = {};
      memcpy(
          &response, frame,
          size < static_cast<int>(sizeof(response)) ? static_cast<size_t>(size) : sizeof(response));
      const bool hpai = size >= static_cast<int>(sizeof(response));
      if (hpai) {
        m_gateway_data = response.data;
        memcpy(m_gateway_crd, response.crd, sizeof(m_gateway_crd));
      }
      // The individual address the gateway gave the connection (its
      // connection response data block), the source of the telegrams sent
      // through it; 0.0.0 (the gateway puts it in) when none came.
      const bool own_address = hpai && response.channel != 0 &&
                               response.crd[0] == sizeof(response.crd) &&
                               response.crd[1] == KNX_TUNNEL_CONNECTION;
      m_individual_address.store(
          own_address ? static_cast<uint16_t>((response.crd[2] << 8) | response.crd[3]) : 0);
      // The gateway's requests of the new connection come from its data
      // endpoint, numbered from 0.
      m_data_endpoint = {};
      if (response.channel != 0) m_data_endpoint = hpai ? hpai_endpoint(response.data, from) : from;
      m_request_endpoint.store(static_cast<uint64_t>(m_data_endpoint.sin_addr.s_addr) << 16 |
                               m_data_endpoint.sin_port);
      m_expected_sequence = 0;
      // In the log before it is acted on: the step that takes the answer up
      // logs after it.
      if (response.channel != 0 || !quiet()) {
        write_log("CKnxNetIp_Network::ConnectResponse, channel_id: 0x%x, state: 0x%x\n",
                  response.channel, response.status);
      }
      m_connect_status.store(response.status);
      m_connect_channel.store(response.channel);
      m_connect_answered.store(true);
      link_state(response.channel != 0 ? 1 : 0);
      // A connection is judged at once: telegrams waiting for it go out. A
      // refusal (no free connection) waits for the next regular step, so a
      // full gateway is not asked again and again without a pause.
      if (response.channel != 0) want_step();
      return;
    }
    case KNX_CONNECTIONSTATE_RESPONSE: {
      if (size < static_cast<int>(sizeof(_knx_channel_response))) break;
      _knx_channel_response response;
      memcpy(&response, frame, sizeof(response));
      // Only an answer about this connection counts, not a late one about
      // an earlier connection.
      if (response.channel == 0 || response.channel != m_connect_channel.load()) return;
      m_state_status.store(response.status);
      m_state_channel.store(response.channel);
      // An error ends the connection: judged at once, not at the next
      // regular step, so that telegrams wait for the new connection instead
      // of going into the one the gateway no longer has.
      if (response.status != KNX_E_NO_ERROR) want_step();
      return;
    }
    case KNX_DISCONNECT_REQUEST:
      if (size < static_cast<int>(sizeof(_knx_channel_response))) break;
      on_disconnect_request(frame);
      return;
    case KNX_DISCONNECT_RESPONSE:
      m_peer_log.log(kLogDisconnected, now, "CKnxNetIp_Network::DisConnectResponse\n");
      return;
    case KNX_TUNNELLING_REQUEST:
      if (size < static_cast<int>(sizeof(_knx_tunnel_ack))) break;
      on_tunnelling_request(frame, size, from);
      return;
    case KNX_TUNNELLING_ACK: {
      if (size < static_cast<int>(sizeof(_knx_tunnel_ack))) break;
      _knx_tunnel_ack ack;
      memcpy(&ack, frame, sizeof(ack));
      // Only the acknowledgement of the request in flight counts: a late one
      // of an earlier request or one of another connection ends no wait,
      // and one with an error status has the request sent again.
      const uint8_t channel = m_connect_channel.load();
      if (channel == 0 || ack.connection.channel != channel ||
          ack.connection.sequence != m_ack_sequence.load()) {
        return;
      }
      if (ack.connection.status != KNX_E_NO_ERROR) {
        m_peer_log.log(kLogAckError, now,
                       "CKnxNetIp_Network::tunnelling request %d acknowledged with error 0x%x\n",
                       ack.connection.sequence, ack.connection.status);
        return;
      }
      bool first = false;
      _eib_telegram acked;
      {
        std::lock_guard<std::mutex> lock(m_ack_lock);
        first = m_ack_channel.exchange(ack.connection.channel) == 0;
        acked = m_in_flight.t;
        // Sent without waiting and acknowledged late: carried, not lost.
        m_has_late = false;
      }
      // The telegram waits for its confirmation from its acknowledgement on,
      // before its sender goes on.
      if (first) await_confirmation(acked);
      m_ack_arrived.notify_all();
      if (m_ack_silent.exchange(false)) {
        char remote[sizeof(m_remote_text)];
        remote_address(remote, sizeof(remote));
        write_log("CKnxNetIp_Network::gateway %s:%d acknowledges again\n", remote,
                  m_remote_port.load());
      }
      if (m_on_ack) m_on_ack();
      return;
    }
    default:
      return;
  }
  m_peer_log.log(kLogShort, now,
                 "CKnxNetIp_Network::thread_sock_reader - short frame 0x%04x (%d bytes), dropped\n",
                 service, size);
}

void CKnxNetIp_Network::on_disconnect_request(const uint8_t* frame) {
  const uint8_t channel = frame[sizeof(_knx_header)];
  // Only the request for this connection is answered and ends it.
  const uint8_t ours = m_connect_channel.load();
  if (channel == 0 || channel != ours) {
    m_peer_log.log(kLogOtherChannel, GetClock().monotonic_ms(),
                   "CKnxNetIp_Network::DisConnectRequest, channel_id: 0x%x, not this connection "
                   "(0x%x), ignored\n",
                   channel, ours);
    return;
  }
  Send_DisConnectResponse(channel, KNX_E_NO_ERROR);
  write_log("CKnxNetIp_Network::DisConnectRequest, channel_id: 0x%x, connecting again\n", channel);
  m_connect_channel.store(0);
  m_connected.store(false);
  {
    // A send waiting for its acknowledgement gives up at once.
    std::lock_guard<std::mutex> lock(m_ack_lock);
    m_gateway_left.store(true);
  }
  m_ack_arrived.notify_all();
  want_step();
}

void CKnxNetIp_Network::on_tunnelling_request(const uint8_t* frame, int size,
                                              const sockaddr_in& from) {
  const int64_t now = GetClock().monotonic_ms();
  _knx_connection_header connection;
  memcpy(&connection, frame + sizeof(_knx_header), sizeof(connection));
  const uint8_t channel = m_connect_channel.load();
  if (channel == 0 || connection.channel != channel) {
    // Not this connection's (an earlier one's, or another client's):
    // neither acknowledged nor delivered.
    m_peer_log.log(
        kLogOtherChannel, now,
        "CKnxNetIp_Network::tunnelling request for channel 0x%x ignored (connection 0x%x)\n",
        connection.channel, channel);
    return;
  }
  // The expected request is acknowledged and taken; the one before it is a
  // repeat of a request whose acknowledgement the gateway missed:
  // acknowledged again, not taken twice. Any other is dropped without an
  // acknowledgement.
  const uint8_t sequence = connection.sequence;
  const bool repeat = sequence == static_cast<uint8_t>(m_expected_sequence - 1);
  if (sequence != m_expected_sequence && !repeat) {
    m_peer_log.log(kLogOutOfSequence, now,
                   "CKnxNetIp_Network::tunnelling request %d out of sequence (expected %d), "
                   "dropped\n",
                   sequence, m_expected_sequence);
    return;
  }
  _eib_telegram t;
  const int cemi_size = size - static_cast<int>(sizeof(_knx_tunnel_ack));
  const KnxFrameInfo received = cemi_size >= 1 && cemi_size <= 254
                                    ? KnxDecodeCemi(frame + sizeof(_knx_tunnel_ack), cemi_size, t)
                                    : KnxFrameInfo{};
  const bool decoded = received.kind != KnxFrameKind::Undecodable;
  // Acknowledged first (the gateway sends its next request only then), to
  // the endpoint the request came from, and also when it cannot be decoded,
  // so it is not repeated.
  _knx_tunnel_ack ack;
  KnxSetHeader(ack.header, KNX_TUNNELLING_ACK, sizeof(ack));
  ack.connection = {0x04, channel, sequence, 0x00};
  put_to(reinterpret_cast<const uint8_t*>(&ack), sizeof(ack), &from);
  if (repeat) return;
  m_expected_sequence++;
  // The gateway's confirmation of a telegram this tunnel sent is that same
  // telegram again: it was routed when it was sent and is not routed twice
  // (the EIB part shows it to the panels that have not seen it).
  const uint8_t* cemi = frame + sizeof(_knx_tunnel_ack);
  if (decoded && cemi[0] == CEMI_L_DATA_CON) {
    m_confirmations.fetch_add(1);
    const int ctrl1 = 2 + cemi[1];
    if (ctrl1 < cemi_size && (cemi[ctrl1] & CEMI_CTRL1_CONFIRM_ERROR) != 0) {
      m_failed_confirmations.fetch_add(1);
      m_peer_log.log(kLogNegative, now, "CKnxNetIp_Network::negative confirmation for %u/%u/%u\n",
                     t.dest[0], t.dest[1], t.dest[2]);
    }
    // A negative one too, as the coupler's: a write to an address no device
    // on the line acknowledges (one only the panels show) is confirmed
    // negatively every time, though the bus carried it.
    _eib_telegram confirmed;
    if (take_confirmed(t, confirmed) && m_on_confirmed) m_on_confirmed(confirmed);
    return;
  }
  char what[128];
  if (received.kind == KnxFrameKind::GroupValue) {
    DumpEibMsg("<-KnxNetIp: ", t, &from);
  } else if (KnxFrameText(t, received, what, sizeof(what))) {
    // Traced by what it is: its bits read as a group telegram would tell
    // of a write that is no write to a group that is none.
    if (GetTelegramTrace()) {
      write_log("%-12s%u.%u.%u: %s, not routed\n", "<-KnxNetIp: ", t.src[0], t.src[1], t.src[2],
                what);
    }
  } else {
    m_peer_log.log(kLogUndecodable, now,
                   "CKnxNetIp_Network::thread_sock_reader - undecodable tunnelling request\n");
  }
  if (decoded && m_on_telegram) m_on_telegram(t, received);
}
