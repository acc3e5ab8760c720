// A KNXnet/IP tunnelling gateway on 127.0.0.1 for the tests and the bench,
// playing an IP interface towards the daemon's tunnel client: on its own
// thread it answers connect and connection-state requests, records and
// acknowledges the client's TUNNELLING_REQUESTs, and sends the bus
// telegrams queued for the client the way an interface does: as
// TUNNELLING_REQUESTs numbered by its own sequence counter (0 after each
// connect), one at a time, the next only once the client has acknowledged
// the previous one with its sequence number. A request left without an
// acknowledgement for kAckWaitMs is repeated once and then given up.
// Like a real interface it confirms each L_Data.req of the client once it
// has acknowledged it: an L_Data.con of the same frame, queued behind the
// telegrams already waiting for the client (a bus of no delay, or one that
// carries a telegram every set_bus_pace_ms).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "buses/knxnetip.h"

namespace test_support {

// A KNXnet/IP frame: header with service type and total length, then body.
inline std::vector<uint8_t> knx_frame(uint16_t service, const std::vector<uint8_t>& body) {
  const size_t total = 6 + body.size();
  std::vector<uint8_t> f;
  f.reserve(total);
  f.push_back(0x06);
  f.push_back(0x10);
  f.push_back(static_cast<uint8_t>(service >> 8));
  f.push_back(static_cast<uint8_t>(service & 0xFF));
  f.push_back(static_cast<uint8_t>(total >> 8));
  f.push_back(static_cast<uint8_t>(total & 0xFF));
  for (uint8_t b : body) f.push_back(b);
  return f;
}

// The cEMI L_Data.ind of a group telegram as a bus hands it on: source
// 1.1.20, group main/middle/sub, the APCI byte then the data bytes.
inline std::vector<uint8_t> knx_group_indication(uint8_t main, uint8_t middle, uint8_t sub,
                                                 const std::vector<uint8_t>& apci_and_data) {
  std::vector<uint8_t> cemi = {0x29,
                               0x00,
                               0xBC,
                               0xE0,
                               0x11,
                               20,
                               static_cast<uint8_t>((main << 3) | (middle & 0x07)),
                               sub,
                               static_cast<uint8_t>(apci_and_data.size()),
                               0x00};
  cemi.insert(cemi.end(), apci_and_data.begin(), apci_and_data.end());
  return cemi;
}

class TunnelGateway {
 public:
  static constexpr int kAckWaitMs = 1000;
  static constexpr int kSends = 2;  // the first send and one repeat

  explicit TunnelGateway(uint8_t channel) : m_channel(channel) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    m_thread = std::thread([this] { run(); });
  }
  ~TunnelGateway() {
    m_stop.store(true);
    m_thread.join();
    ::close(m_fd);
  }
  TunnelGateway(const TunnelGateway&) = delete;
  TunnelGateway& operator=(const TunnelGateway&) = delete;

  int port() const {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  // Whether a client has connected.
  bool connected() const { return m_connected.load(); }
  // The client's TUNNELLING_REQUESTs so far, whole frames.
  std::vector<std::vector<uint8_t>> requests() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
  }
  size_t request_count() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests.size();
  }
  // When the last of them arrived (the steady clock).
  std::chrono::steady_clock::time_point last_request_at() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_last_request_at;
  }
  // Called on the gateway's thread with each TUNNELLING_REQUEST of the
  // client (the whole frame) as it arrives. Set before the client connects.
  void set_request_observer(std::function<void(const std::vector<uint8_t>&)> observer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_observer = std::move(observer);
  }
  int disconnects() const { return m_disconnects.load(); }
  // The channels of the client's DISCONNECT_REQUESTs so far.
  std::vector<uint8_t> disconnect_channels() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_disconnect_channels;
  }
  // CONNECT_REQUESTs answered so far.
  int connects() const { return m_connects.load(); }
  // A gateway that accepts each connection and ends it at once with its
  // own DISCONNECT_REQUEST (off at first).
  void set_disconnect_at_once(bool on) { m_disconnect_at_once.store(on); }
  // Whether the client's requests are acknowledged (they are at first).
  void set_acknowledge(bool on) { m_acknowledge.store(on); }
  // A slow gateway: each tunnelling request is taken (and acknowledged)
  // only after this many milliseconds.
  void set_ack_delay_ms(int ms) { m_ack_delay_ms.store(ms); }
  // Whether the requests it acknowledges are confirmed (they are at
  // first): without, the bus never carried them.
  void set_confirm(bool on) { m_confirm.store(on); }
  // A slow bus (0 at first: none): the gateway still acknowledges each
  // request at once, but confirms it only once the bus carried it, one
  // telegram every pace_ms in the order acknowledged.
  void set_bus_pace_ms(int pace_ms) { m_bus_pace_ms.store(pace_ms); }
  // The gateway restarts and forgets its connection: until a client
  // connects again, a CONNECTIONSTATE_REQUEST is answered with "no such
  // connection" and a TUNNELLING_REQUEST is not taken.
  void restart() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_connected.store(false);
    m_forgotten = true;
    m_in_flight = false;
  }
  // Whether CONNECT_REQUESTs are refused for want of a free connection
  // (off at first), and how many were.
  void set_full(bool on) { m_full.store(on); }
  int refusals() const { return m_refusals.load(); }
  // CONNECTIONSTATE_REQUESTs answered with "no such connection".
  int unknown_connection_answers() const { return m_unknown_answers.load(); }
  // Telegrams queued for the client that it acknowledged (confirmations
  // not counted), and those given up without an acknowledgement.
  int acknowledged() const { return m_acknowledged.load(); }
  // L_Data.con frames queued for the client.
  int confirmations() const { return m_confirmations.load(); }
  int given_up() const { return m_given_up.load(); }
  // A bus telegram (its cEMI frame) for the client, sent after every one
  // queued before has been acknowledged or given up.
  void queue_to_client(const std::vector<uint8_t>& cemi) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_outgoing.push_back({cemi, false, Clock::time_point()});
    send_next_locked();
  }

 private:
  using Clock = std::chrono::steady_clock;

  static uint16_t service_of(const std::vector<uint8_t>& d) {
    return static_cast<uint16_t>((d[2] << 8) | d[3]);
  }

  void run() {
    std::vector<uint8_t> d(1024);
    while (!m_stop.load()) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, m_bus_pace_ms.load() > 0 ? 5 : 20) > 0) {
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n =
            ::recvfrom(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 6) handle(std::vector<uint8_t>(d.begin(), d.begin() + n), from);
      }
      std::lock_guard<std::mutex> g(m_mutex);
      send_next_locked();  // a confirmation the bus has carried by now
      if (m_in_flight && Clock::now() >= m_ack_due) {
        if (m_sends < kSends) {
          send_in_flight_locked();
        } else {
          m_in_flight = false;
          m_given_up++;
          send_next_locked();
        }
      }
    }
  }

  void handle(const std::vector<uint8_t>& d, const sockaddr_in& from) {
    const uint16_t service = service_of(d);
    if (service == KNX_TUNNELLING_REQUEST && m_ack_delay_ms.load() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(m_ack_delay_ms.load()));
    std::lock_guard<std::mutex> g(m_mutex);
    m_client = from;
    if (service == KNX_CONNECT_REQUEST && m_full.load()) {
      send_locked(knx_frame(KNX_CONNECT_RESPONSE,
                            {0, KNX_E_NO_MORE_CONNECTIONS, 8, 1, 127, 0, 0, 1, 0, 0, 4, 4, 0, 0}));
      m_refusals++;
    } else if (service == KNX_CONNECT_REQUEST) {
      m_forgotten = false;
      m_sequence = 0;
      m_in_flight = false;
      m_connected.store(true);
      send_locked(knx_frame(KNX_CONNECT_RESPONSE,
                            {m_channel, 0, 8, 1, 127, 0, 0, 1, 0, 0, 4, 4, 0x11, 0xF0}));
      m_connects++;
      if (m_disconnect_at_once.load()) {
        m_connected.store(false);
        send_locked(knx_frame(KNX_DISCONNECT_REQUEST, {m_channel, 0, 8, 1, 127, 0, 0, 1, 0, 0}));
        return;
      }
      send_next_locked();
    } else if (service == KNX_CONNECTIONSTATE_REQUEST && m_forgotten && d.size() > 6) {
      send_locked(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {d[6], KNX_E_CONNECTION_ID}));
      m_unknown_answers++;
    } else if (service == KNX_CONNECTIONSTATE_REQUEST) {
      send_locked(knx_frame(KNX_CONNECTIONSTATE_RESPONSE, {m_channel, 0}));
    } else if (service == KNX_TUNNELLING_REQUEST && m_forgotten) {
      return;
    } else if (service == KNX_TUNNELLING_REQUEST && d.size() >= 10) {
      m_requests.push_back(d);
      m_last_request_at = std::chrono::steady_clock::now();
      if (m_observer) m_observer(d);
      if (!m_acknowledge.load()) return;
      send_locked(knx_frame(KNX_TUNNELLING_ACK, {4, m_channel, d[8], 0}));
      // The cEMI frame after the connection header: an L_Data.req is
      // confirmed with the same frame as L_Data.con, sent without error.
      if (d[10] == CEMI_L_DATA_REQ && d.size() > 12 && m_confirm.load()) {
        std::vector<uint8_t> con(d.begin() + 10, d.end());
        con[0] = CEMI_L_DATA_CON;
        const size_t ctrl1 = 2 + con[1];
        if (ctrl1 < con.size()) con[ctrl1] &= static_cast<uint8_t>(~CEMI_CTRL1_CONFIRM_ERROR);
        // On the bus after those acknowledged before it.
        const Clock::time_point now = Clock::now();
        m_bus_free = std::max(m_bus_free, now) + std::chrono::milliseconds(m_bus_pace_ms.load());
        m_outgoing.push_back({con, true, m_bus_free});
        m_confirmations++;
        send_next_locked();
      }
    } else if (service == KNX_TUNNELLING_ACK && d.size() >= 10) {
      if (m_in_flight && d[7] == m_channel && d[8] == m_flight_sequence) {
        m_in_flight = false;
        if (!m_flight_is_confirmation) m_acknowledged++;
        send_next_locked();
      }
    } else if (service == KNX_DISCONNECT_REQUEST) {
      m_disconnects++;
      if (d.size() > 6) m_disconnect_channels.push_back(d[6]);
      m_connected.store(false);
    }
  }

  void send_locked(const std::vector<uint8_t>& frame) {
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&m_client),
             sizeof(m_client));
  }
  void send_next_locked() {
    if (m_in_flight || m_outgoing.empty() || !m_connected.load()) return;
    if (m_outgoing.front().not_before > Clock::now()) return;
    m_flight_sequence = m_sequence++;
    std::vector<uint8_t> body = {4, m_channel, m_flight_sequence, 0};
    const Outgoing& next = m_outgoing.front();
    body.insert(body.end(), next.cemi.begin(), next.cemi.end());
    m_flight_is_confirmation = next.confirmation;
    m_outgoing.pop_front();
    m_flight = knx_frame(KNX_TUNNELLING_REQUEST, body);
    m_in_flight = true;
    m_sends = 0;
    send_in_flight_locked();
  }
  void send_in_flight_locked() {
    m_sends++;
    m_ack_due = Clock::now() + std::chrono::milliseconds(kAckWaitMs);
    send_locked(m_flight);
  }

  const uint8_t m_channel;
  int m_fd = -1;
  std::atomic<bool> m_confirm{true};
  std::atomic<bool> m_acknowledge{true};
  std::atomic<int> m_ack_delay_ms{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_connected{false};
  std::atomic<int> m_disconnects{0};
  std::atomic<int> m_acknowledged{0};
  std::atomic<int> m_given_up{0};
  std::atomic<int> m_confirmations{0};
  std::atomic<int> m_connects{0};
  std::atomic<bool> m_disconnect_at_once{false};
  std::atomic<bool> m_full{false};
  std::atomic<int> m_refusals{0};
  std::atomic<int> m_unknown_answers{0};
  std::atomic<int> m_bus_pace_ms{0};

  struct Outgoing {
    std::vector<uint8_t> cemi;
    bool confirmation;
    Clock::time_point not_before;  // a confirmation: when the bus has carried it
  };

  std::mutex m_mutex;  // everything below
  sockaddr_in m_client{};
  std::vector<std::vector<uint8_t>> m_requests;
  std::vector<uint8_t> m_disconnect_channels;
  std::chrono::steady_clock::time_point m_last_request_at;
  std::function<void(const std::vector<uint8_t>&)> m_observer;
  std::deque<Outgoing> m_outgoing;
  uint8_t m_sequence = 0;
  bool m_in_flight = false;
  uint8_t m_flight_sequence = 0;
  bool m_flight_is_confirmation = false;
  std::vector<uint8_t> m_flight;
  int m_sends = 0;
  Clock::time_point m_ack_due;
  Clock::time_point m_bus_free;  // when the paced bus has carried the last confirmation
  bool m_forgotten = false;      // restarted, no client connected since

  std::thread m_thread;  // last: starts after every member above exists
};

}  // namespace test_support
