// KNXnet/IP tunnelling client: one tunnelling connection to one IP gateway
// (CKnxNetIp_Network), with the frames it sends and receives and the cEMI
// L_Data codec. The EIB part keeps eight of them and drives their
// connection state machine every two seconds, and at once when a tunnel
// asks for a step.
//
// Frames carry their numbers in network byte order, as KNXnet/IP requires.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "buses/knx_frame.h"
#include "eib_telegram.h"
#include "log_limit.h"
#include "thread.h"

// Service types.
constexpr uint16_t KNX_CONNECT_REQUEST = 0x0205;
constexpr uint16_t KNX_CONNECT_RESPONSE = 0x0206;
constexpr uint16_t KNX_CONNECTIONSTATE_REQUEST = 0x0207;
constexpr uint16_t KNX_CONNECTIONSTATE_RESPONSE = 0x0208;
constexpr uint16_t KNX_DISCONNECT_REQUEST = 0x0209;
constexpr uint16_t KNX_DISCONNECT_RESPONSE = 0x020A;
constexpr uint16_t KNX_TUNNELLING_REQUEST = 0x0420;
constexpr uint16_t KNX_TUNNELLING_ACK = 0x0421;

constexpr uint8_t KNX_HEADER_SIZE = 0x06;
// Connection type of a tunnel in the connection request and response data
// blocks.
constexpr uint8_t KNX_TUNNEL_CONNECTION = 0x04;
constexpr uint8_t KNX_PROTOCOL_VERSION = 0x10;
// Status codes of the answers.
constexpr uint8_t KNX_E_NO_ERROR = 0x00;
constexpr uint8_t KNX_E_CONNECTION_ID = 0x21;        // no connection with that channel id
constexpr uint8_t KNX_E_NO_MORE_CONNECTIONS = 0x24;  // the gateway has no free connection
// cEMI message codes: the request the daemon sends, the gateway's
// confirmation of it, and a telegram from the bus.
constexpr uint8_t CEMI_L_DATA_REQ = 0x11;
constexpr uint8_t CEMI_L_DATA_CON = 0x2E;
constexpr uint8_t CEMI_L_DATA_IND = 0x29;
// Control field 1 of a confirmation: set when no device acknowledged the
// telegram (or it could not be sent).
constexpr uint8_t CEMI_CTRL1_CONFIRM_ERROR = 0x01;
constexpr int KNX_DEFAULT_PORT = 3671;
// Largest KNX length field (data bytes after the command) a telegram holds.
constexpr int KNX_MAX_DATA_LENGTH = 15;
// Largest datagram the reader takes.
constexpr int KNX_MAX_DATAGRAM = 256;

#pragma pack(push, 1)
struct _knx_header {
  uint8_t header_length;  // 0x06
  uint8_t version;        // 0x10
  uint8_t service[2];
  uint8_t total_length[2];
};
struct _knx_hpai {
  uint8_t length;    // 0x08
  uint8_t protocol;  // 0x01 IPv4 over UDP
  uint8_t address[4];
  uint8_t port[2];
};
struct _knx_connect_request {
  _knx_header header;
  _knx_hpai control;
  _knx_hpai data;
  uint8_t cri[4];  // 0x04 0x04 (tunnel connection) 0x02 (link layer) 0x00
};
struct _knx_connect_response {
  _knx_header header;
  uint8_t channel;
  uint8_t status;
  _knx_hpai data;
  uint8_t crd[4];
};
// CONNECTIONSTATE_REQUEST and DISCONNECT_REQUEST.
struct _knx_channel_request {
  _knx_header header;
  uint8_t channel;
  uint8_t reserved;
  _knx_hpai control;
};
// CONNECTIONSTATE_RESPONSE and DISCONNECT_RESPONSE.
struct _knx_channel_response {
  _knx_header header;
  uint8_t channel;
  uint8_t status;
};
struct _knx_connection_header {
  uint8_t length;  // 0x04
  uint8_t channel;
  uint8_t sequence;
  uint8_t status;
};
struct _knx_tunnel_ack {
  _knx_header header;
  _knx_connection_header connection;
};
#pragma pack(pop)

static_assert(sizeof(_knx_header) == 6, "KNXnet/IP header");
static_assert(sizeof(_knx_hpai) == 8, "KNXnet/IP host address block");
static_assert(sizeof(_knx_connect_request) == 26, "CONNECT_REQUEST");
static_assert(sizeof(_knx_connect_response) == 20, "CONNECT_RESPONSE");
static_assert(sizeof(_knx_channel_request) == 16, "CONNECTIONSTATE/DISCONNECT_REQUEST");
static_assert(sizeof(_knx_channel_response) == 8, "CONNECTIONSTATE/DISCONNECT_RESPONSE");
static_assert(sizeof(_knx_tunnel_ack) == 10, "TUNNELLING_ACK");

// Header fields.
void KnxSetHeader(_knx_header& header, uint16_t service, uint16_t total_length);
uint16_t KnxService(const _knx_header& header);
uint16_t KnxTotalLength(const _knx_header& header);

// The cEMI L_Data.req of a telegram (10 + L bytes, L = KnxBusLength of
// t): message code 0x11, no additional information, control fields 0x8C
// and 0xE0, source and group address of t (main five bits, middle three),
// L, transport control 0, command and data. 0 (nothing written) when L is
// above 15, room is too small or the bus cannot carry the group address
// (main above 31 or middle above 7): it is never sent as another one.
int KnxEncodeCemi(const _eib_telegram& t, uint8_t* out, int room);
// A TUNNELLING_REQUEST (20 + L bytes) with the telegram as cEMI frame;
// 0 when it does not fit or KnxEncodeCemi refuses it.
int KnxBuildTunnellingRequest(uint8_t channel, uint8_t sequence, const _eib_telegram& t,
                              uint8_t* out, int room);
// Decodes a received cEMI frame of size bytes (message code first) and
// tells what it holds. The L_Data fields, where the frame holds them, go
// into t: source, destination as a group address, command, data length L
// and data; EIS type 0 (the additional information is skipped by its
// length). The kind: GroupValue for an L_Data.ind of a group value
// telegram (the only one the bus routes), Confirmation for an L_Data.con,
// MessageCode for any other message (t decoded only when the frame holds
// the L_Data fields), the reason of an L_Data.ind that is no group value
// telegram, and Undecodable (t unchanged) for an L_Data frame shorter than
// its fields or with L above 15.
KnxFrameInfo KnxDecodeCemi(const uint8_t* cemi, int size, _eib_telegram& t);

// The timings of a tunnel's connection upkeep, in milliseconds of the clock
// seam's monotonic time (the acknowledgement wait in real milliseconds).
// The defaults are those of KNXnet/IP tunnelling: a gateway drops a
// connection it has had no CONNECTIONSTATE_REQUEST on for 120 s, so the
// client asks every 60 s, waits 10 s for each answer and gives the
// connection up when three requests in a row went unanswered, or at once
// when one is answered with an error; a CONNECT_REQUEST is answered within
// 10 s; a
// TUNNELLING_REQUEST is acknowledged within 1 s, else repeated once, and
// without an acknowledgement again the connection is closed.
// The default of KnxTunnelTimings::waiting_hold_ms.
constexpr int kKnxWaitingHoldMs = 5000;

struct KnxTunnelTimings {
  // How often the EIB part steps each tunnel's state machine.
  int step_ms = 2000;
  // From one CONNECTIONSTATE_REQUEST to the next while the connection is up.
  int heartbeat_ms = 60000;
  // How long the answer to one CONNECTIONSTATE_REQUEST is waited for.
  int state_answer_ms = 10000;
  // Requests per heartbeat before the connection counts as lost.
  int state_requests = 3;
  // How long the answer to a CONNECT_REQUEST is waited for.
  int connect_answer_ms = 10000;
  // How long the acknowledgement of a TUNNELLING_REQUEST is waited for
  // (real milliseconds), each of the two sends.
  int ack_wait_ms = 1000;
  // How long the gateway's confirmation (L_Data.con) of an acknowledged
  // TUNNELLING_REQUEST is waited for, from the acknowledgement or from the
  // last confirmation the tunnel received, whichever came later (the
  // gateway confirms in bus order); one that does not come by then is
  // lost.
  int confirm_wait_ms = 3000;
  // Pause between connect attempts while connections end at once or the
  // gateway refuses them for a reason other than a want of free
  // connections: the first, doubled after each such end up to the last. A
  // connect request that goes unanswered (connect_answer_ms) is sent again
  // at once, one refused for want of a free connection connect_answer_ms
  // after the last.
  int reconnect_min_ms = 1000;
  int reconnect_max_ms = 60000;
  // A connection held this long (or one that carried a telegram) has
  // lasted: the pause starts again from nothing.
  int connection_held_ms = 10000;
  // Period of the bounded log lines (lost telegrams, timeouts).
  int log_period_ms = static_cast<int>(CLogLimit::kDefaultPeriodMs);
  // How long a telegram waits for the connection at most (from its put):
  // the few seconds a gateway takes to be connected again. One that waited
  // longer is lost with a line: a write made minutes ago is a wrong value
  // now.
  int waiting_hold_ms = kKnxWaitingHoldMs;
};

// One tunnelling connection to one gateway.
class CKnxNetIp_Network {
 public:
  typedef std::function<void(const _eib_telegram&)> TelegramHandler;
  // A decoded frame from the gateway (no confirmation) and what it holds.
  typedef std::function<void(const _eib_telegram&, const KnxFrameInfo&)> FrameHandler;
  typedef std::function<void(uint8_t)> LinkStateHandler;

  // A TUNNELLING_REQUEST goes out twice at most: the first send and one
  // repeat with the same sequence number.
  static constexpr int kSends = 2;
  static constexpr int kReaderWaits = 2000;  // times 1 ms
  // Telegrams that wait for the connection, at most; beyond it the oldest
  // is dropped.
  static constexpr size_t kWaitingBound = 1000;

  CKnxNetIp_Network();
  // Sets the stop flag and closes the socket.
  ~CKnxNetIp_Network();
  CKnxNetIp_Network(const CKnxNetIp_Network&) = delete;
  CKnxNetIp_Network& operator=(const CKnxNetIp_Network&) = delete;

  // Where received telegrams and link-state changes go (the EIB part). Set
  // them before the first configure; they are called on the reader thread
  // and on the thread that drives check_connection.
  void set_handlers(FrameHandler on_telegram, LinkStateHandler on_link_state);
  // Where the gateway's confirmations of this tunnel's own telegrams go,
  // positive and negative (on the reader thread, in the order the bus
  // carried them), each as the telegram was put: a confirmation belongs to
  // the oldest acknowledged telegram that waits for one with its bytes,
  // whatever order the gateway confirms different telegrams in, and to no
  // telegram whose confirmation time (confirm_wait_ms, counted from its
  // acknowledgement or the last confirmation of a waiting telegram, the
  // later; for one acknowledged before a telegram confirmed already, from
  // that confirmation) has passed. One whose time passed is lost ("not
  // confirmed"), as is the oldest when more wait than the bound; a
  // confirmation of other bytes confirms none.
  // Set before the first configure.
  void set_confirmation_handler(TelegramHandler on_confirmed) {
    m_on_confirmed = std::move(on_confirmed);
  }
  // Where each telegram goes that the tunnel loses (not acknowledged, not
  // confirmed, too many waiting, ...), as it was put; on the thread that
  // lost it. It answers whether the loss is the telegram's: false when
  // another tunnel carried it, which leaves the "lost" line out (as for
  // one not acknowledged, see settle_unacknowledged). Without a handler
  // every loss is logged. Set before the first configure.
  typedef std::function<bool(const _eib_telegram&)> LostHandler;
  void set_lost_handler(LostHandler on_lost) { m_on_lost = std::move(on_lost); }
  // The name the tunnel's lines of lost telegrams begin with ("tunnel 2"),
  // for a part that has several; none at first. Set before the first
  // configure.
  void set_name(const std::string& name) { m_name = name; }
  // Called on the reader thread after each TUNNELLING_ACK (the sender
  // waiting in await_ack has been told); set before the first configure.
  void set_ack_handler(std::function<void()> on_ack) { m_on_ack = std::move(on_ack); }
  // Called on the reader thread when the state machine should take a step
  // now rather than at its next regular one (the gateway answered a connect
  // request, ended the connection or answered a connection-state request
  // with an error); set before the first configure.
  void set_step_handler(std::function<void()> on_step) { m_on_step = std::move(on_step); }
  // IPGatwayIgnoreErrors: accept a connection-state answer with an error,
  // except "no such connection", which always makes the connection again.
  void set_ignore_errors(bool ignore) { m_ignore_errors.store(ignore); }
  // The connection upkeep's timings; set before the first configure.
  void set_timings(const KnxTunnelTimings& timings);
  const KnxTunnelTimings& timings() const { return m_timings; }

  // Copies the texts, resolves the host, stores the port; state 0,
  // configured, not connected. Returns 1.
  int configure(const char* local_address, const char* remote_host, int port);
  // One step of the connection state machine (every two seconds, and at
  // once when step_wanted).
  void check_connection();
  // Whether the reader asked for a step since the last one.
  bool step_wanted() const { return m_step_wanted.load(); }
  // Sends one telegram as TUNNELLING_REQUEST and waits for its
  // acknowledgement (1 s, then one repeat and 1 s again); false when no
  // request went out now or it went unanswered: the connection is then
  // closed and the telegram lost (it is not sent again on the next
  // connection, where the bus might get it twice). A configured tunnel
  // loses no telegram to a connection that is down for less than
  // waiting_hold_ms: it waits (see put).
  bool send(const _eib_telegram& t);
  // The two halves of send, which may run on two threads one after the
  // other: put writes a request (false when none was written); await_ack
  // waits for its acknowledgement and repeats the request as send does,
  // the first wait counted from put (false at once when put wrote none).
  // Telegrams go out in the order they were put: while the connection is
  // down, or older telegrams still wait, put queues the telegram behind
  // them (kWaitingBound at most, the oldest dropped and counted) and, when
  // connected, writes the oldest waiting one instead. A request the
  // gateway's DISCONNECT_REQUEST cut short waits again at the front for
  // the next connection, once. A telegram still waiting waiting_hold_ms
  // after its put is lost, with the bounded line of a lost telegram.
  // A gateway that leaves a request unacknowledged twice is silent: one
  // line, and from then on its requests still go out but are not waited
  // for (await_ack takes an acknowledgement that is already there, else
  // none), until it acknowledges one again (one line).
  bool put(const _eib_telegram& t);
  bool await_ack();
  // await_ack for a telegram put to several tunnels: one this tunnel did
  // not get acknowledged is kept, not logged lost, until
  // settle_unacknowledged says whether another tunnel carried it (then it
  // is nobody's loss) or not (then it is lost as await_ack loses it).
  bool await_ack_kept();
  void settle_unacknowledged(bool carried_elsewhere);
  // Whether the gateway is silent to tunnelling requests (see put).
  bool ack_silent() const { return m_ack_silent.load(); }
  // Whether put wrote a request that await_ack has not waited for yet.
  bool request_written() const { return m_request_size != 0; }
  // Writes the oldest waiting telegram's request when connected (false
  // when none was written); await_ack follows as after put.
  bool put_waiting();
  // How many telegrams wait for the connection.
  size_t waiting_count() const;
  // Drops every waiting telegram, one log line with their count (the part
  // stops), and writes the counts of the bounded lines.
  void drop_waiting();
  // The bounded log lines (lost telegrams, timeouts): writes the counts of
  // the periods that ended (all of them when all is set); the thread that
  // drives the tunnel calls it every turn.
  void flush_log(bool all = false);
  // Milliseconds until flush_log has a count to write, -1: none waits.
  int64_t next_log_flush_ms() const;
  // CONNECT_REQUESTs sent so far (for tests).
  uint32_t connect_requests() const { return m_connect_requests.load(); }

  int socket_open();
  int socket_close();
  // One datagram to the gateway; false when closed or sending failed.
  bool PutData(const uint8_t* bytes, int count);
  void Send_ConnectRequest();
  void Send_DisConnectRequest();
  void Send_ConnectionStateRequest();
  // The answer to a gateway's DISCONNECT_REQUEST.
  void Send_DisConnectResponse(uint8_t channel, uint8_t status);

  // State, for the EIB part's status message and for tests.
  int connection_state() const { return m_connection_state.load(); }
  bool connected() const { return m_connected.load(); }
  bool configured() const { return m_configured.load(); }
  bool is_open() const { return m_open.load(); }
  bool reader_running() const { return m_reader_running.load(); }
  uint8_t connect_channel() const { return m_connect_channel.load(); }
  uint8_t connect_status() const { return m_connect_status.load(); }
  // The individual address the gateway gave the connection (area, line
  // and device in 16 bits), 0 when it gave none.
  uint16_t individual_address() const { return m_individual_address.load(); }
  // Channel and status of the last CONNECTIONSTATE_RESPONSE.
  uint8_t state_channel() const { return m_state_channel.load(); }
  uint8_t state_status() const { return m_state_status.load(); }
  // Confirmations (L_Data.con) of the daemon's own telegrams: how many came,
  // and how many of them said the telegram did not go out.
  uint32_t confirmations() const { return m_confirmations.load(); }
  uint32_t failed_confirmations() const { return m_failed_confirmations.load(); }
  // Bound local port in host byte order (0 when closed).
  uint16_t local_port() const { return ntohs(m_local_port.load()); }
  // The dotted address datagrams go to.
  void remote_address(char* out, size_t size) const;

  std::atomic<uint16_t> m_connection_state{0};

  // One received datagram of size bytes as the reader thread hands it on
  // (also the entry point of the fuzzing harness).
  void handle_datagram(const uint8_t* frame, int size, const sockaddr_in& from);

 private:
  void thread_sock_reader();
  void on_tunnelling_request(const uint8_t* frame, int size, const sockaddr_in& from);
  void send_channel_request(uint16_t service, uint8_t channel);
  void fill_hpai(_knx_hpai& hpai) const;
  void resolve_remote();
  void link_state(uint8_t state);
  bool remote_sockaddr(sockaddr_in& addr) const;
  void close_locked();
  // Waits until the deadline for a TUNNELLING_ACK; true when one came. It
  // also ends when the gateway ends the connection.
  bool wait_for_ack(std::chrono::steady_clock::time_point deadline);
  // The state machine's steps that (re)connect: a new socket and a
  // CONNECT_REQUEST (state 1, also when not configured), and a
  // CONNECTIONSTATE_REQUEST (state 3).
  void request_connection();
  void request_state(int64_t now);
  // The connection is lost: DISCONNECT_REQUEST, then a new connection (at
  // once, or after the pause when connections keep ending at once).
  void connection_lost();
  // The reader's part of a gateway's DISCONNECT_REQUEST (channel and
  // reserved byte there at least).
  void on_disconnect_request(const uint8_t* frame);
  void want_step();
  // A connect attempt that got no channel: the first of an outage is
  // logged with its reason, the further ones only counted.
  void connect_failed();
  // The routine lines of a reconnect (socket, requests, the reader) are
  // kept out of the log while an outage is already logged.
  bool quiet() const { return m_outage.load() || m_flapping.load(); }

  struct Waiting {
    _eib_telegram t;
    bool interrupted;  // the gateway ended an earlier connection during its wait
    int64_t put_ms;    // when it was put (clock seam), for waiting_hold_ms
  };
  // Writes one TUNNELLING_REQUEST for w (m_request, m_in_flight).
  bool write_request(const Waiting& w);
  // Queues w behind the waiting telegrams, or at their front (m_waiting_lock
  // held); the oldest goes when the list is full.
  void hold_locked(const Waiting& w, bool front);
  // Drops the waiting telegrams put waiting_hold_ms or longer before now,
  // each with the bounded line of a lost telegram (m_waiting_lock held).
  void drop_stale_locked(int64_t now);
  // Logs t lost (one line a period for each reason) and hands it to the
  // lost handler.
  void log_lost(const _eib_telegram& t, const char* why);
  // The acknowledged telegrams that wait for their confirmation, oldest
  // first, with when they were acknowledged (monotonic ms).
  struct Unconfirmed {
    _eib_telegram t;    // as it was put
    _eib_telegram bus;  // as the bus carries it: the form a confirmation has
    int64_t acked_ms;
    // When a confirmation of a telegram acknowledged after it came first
    // (kNotPassed: none did).
    int64_t passed_ms;
  };
  static constexpr int64_t kNotPassed = INT64_MIN;
  // The in-flight request was acknowledged (reader thread).
  void await_confirmation(const _eib_telegram& t);
  // The telegram a confirmation of t confirms, taken out; false when none
  // waits for it.
  bool take_confirmed(const _eib_telegram& t, _eib_telegram& confirmed);
  // Those whose confirmation time has passed are lost (any thread).
  void expire_unconfirmed(int64_t now);
  // The telegram sent to a silent gateway and not acknowledged is lost
  // once its wait has passed, or at once when replaced (the next request
  // is written).
  void expire_late(bool replaced);

  // ---- Send side: bounded log lines, connect timing and reconnect pause.
  // Clock seam's monotonic milliseconds.
  static int64_t now_ms();
  // A connection ended (or the gateway refused one) at now: the next
  // attempt waits for the pause, which grows while connections end at once
  // and starts again from nothing once one has lasted.
  void connection_ended(int64_t now);
  // The lines a peer can cause as often as it likes (lost telegrams,
  // timeouts, send errors), one per kind and period with a count of the
  // rest.
  CLogLimit m_log_limit;
  // Part thread (state machine): when the last CONNECT_REQUEST went out,
  // when the connection was made, and the earliest next attempt; the pause
  // before it (0: none).
  int64_t m_connect_request_ms = 0;
  int64_t m_connected_since_ms = -1;
  int64_t m_next_connect_ms = INT64_MIN;
  int m_reconnect_pause_ms = 0;
  // CONNECT_REQUESTs sent since the object was made.
  std::atomic<uint32_t> m_connect_requests{0};
  // The connection carried a telegram (an acknowledgement came).
  std::atomic<bool> m_carried{false};
  // Connections end at once one after another: the routine lines of a
  // reconnect are kept out of the log as during an outage.
  std::atomic<bool> m_flapping{false};
  // ---- end of the send side's block.

  // socket_open and socket_close one at a time (the part thread reopens,
  // a reload or the destructor closes): m_reader is started and joined
  // only under it.
  std::mutex m_open_lock;
  std::thread m_reader;
  // m_socket is set and closed under m_socket_lock, and every datagram is
  // sent under it, so no send uses a descriptor that is being closed.
  std::mutex m_socket_lock;
  std::atomic<int> m_socket{-1};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_reader_running{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closing{false};

  // Fields of the last frames received (written by the reader).
  std::atomic<uint8_t> m_connect_channel{0};
  std::atomic<uint8_t> m_connect_status{0};
  std::atomic<uint8_t> m_state_channel{0};
  std::atomic<uint8_t> m_state_status{0};
  // The channel of the last TUNNELLING_ACK; set under m_ack_lock, so that
  // a send waiting for it on m_ack_arrived wakes at once.
  std::atomic<uint8_t> m_ack_channel{0};
  // The sequence number of the request whose acknowledgement is awaited.
  std::atomic<uint8_t> m_ack_sequence{0};
  std::mutex m_ack_lock;
  std::condition_variable m_ack_arrived;
  std::atomic<uint16_t> m_individual_address{0};
  _knx_hpai m_gateway_data = {};
  uint8_t m_gateway_crd[4] = {};

  // The request put wrote last and its size, 0: none awaits its
  // acknowledgement (the sender's threads hand them over).
  uint8_t m_request[64] = {};
  int m_request_size = 0;
  std::chrono::steady_clock::time_point m_request_time;
  Waiting m_in_flight = {};
  std::function<void()> m_on_ack;
  std::function<void()> m_on_step;

  // Telegrams waiting for the connection, oldest first.
  mutable std::mutex m_waiting_lock;
  std::deque<Waiting> m_waiting;

  TelegramHandler m_on_confirmed;
  LostHandler m_on_lost;
  std::string m_name;
  std::mutex m_confirm_lock;
  std::deque<Unconfirmed> m_unconfirmed;  // under m_confirm_lock
  // The gateway left a request unacknowledged twice and has acknowledged
  // none since (see put).
  std::atomic<bool> m_ack_silent{false};
  // Sending thread: the telegram await_ack_kept did not get acknowledged,
  // until settle_unacknowledged.
  bool m_has_unacknowledged = false;
  _eib_telegram m_unacknowledged;
  // It was sent to a silent gateway and not waited for.
  bool m_unacknowledged_unwaited = false;
  // Under m_ack_lock: the telegram sent to a silent gateway whose
  // acknowledgement may still come until m_late_until_ms (clock seam);
  // the reader takes it as carried, expire_late as lost.
  bool m_has_late = false;
  _eib_telegram m_late;
  int64_t m_late_until_ms = 0;
  // When the last confirmation came (monotonic ms), under m_confirm_lock.
  int64_t m_last_confirmation_ms = INT64_MIN;
  std::atomic<uint32_t> m_confirmations{0};
  std::atomic<uint32_t> m_failed_confirmations{0};
  std::atomic<uint8_t> m_sequence{0};
  std::atomic<uint16_t> m_remote_port{0};
  char m_local_text[255] = {};
  char m_remote_host[255] = {};
  char m_remote_text[255] = {};
  mutable std::mutex m_remote_lock;          // m_remote_host, m_remote_text
  std::atomic<uint16_t> m_local_port{0};     // network byte order
  std::atomic<uint32_t> m_local_address{0};  // host byte order
  std::atomic<bool> m_configured{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_ignore_errors{false};
  // The gateway ended the connection (set by the reader, taken by the
  // next step), and the reader asks for a step.
  std::atomic<bool> m_gateway_left{false};
  std::atomic<bool> m_step_wanted{false};
  // State machine (the thread that steps it): when the last
  // CONNECTIONSTATE_REQUEST went out and how many of this heartbeat have.
  KnxTunnelTimings m_timings;
  int64_t m_state_request_ms = 0;
  int m_state_requests = 0;
  // An outage is logged once, with the connect attempts it took counted,
  // until a connection is made again; the reader sets m_connect_answered
  // when a CONNECT_RESPONSE came for the last request.
  std::atomic<bool> m_outage{false};
  int m_outage_attempts = 0;
  std::atomic<bool> m_connect_answered{false};

  FrameHandler m_on_telegram;
  LinkStateHandler m_on_link_state;

  // The receive side's own, all the reader's (handle_datagram runs on it
  // alone): what is taken from whom, the gateway's sequence numbers, and the
  // bound of the log lines a peer can cause.
  //
  // The gateway's data endpoint of this connection, from its CONNECT_RESPONSE
  // (port 0: no connection). Its TUNNELLING_REQUESTs are taken from there
  // only, TUNNELLING_ACKs from there or the control endpoint (the address and
  // port the tunnel connects to), everything else from the control endpoint
  // only.
  sockaddr_in m_data_endpoint = {};
  // The same endpoint for the send side, which writes the connection's
  // TUNNELLING_REQUESTs there: address and port as they stand in a
  // sockaddr_in, packed (0: none known, the control endpoint is used).
  std::atomic<uint64_t> m_request_endpoint{0};
  // One request datagram to the data endpoint (the control endpoint while
  // none is known).
  bool put_request(const uint8_t* bytes, int count);
  // The sequence number the gateway's next TUNNELLING_REQUEST carries: 0
  // after each CONNECT_RESPONSE, one up with each request taken.
  uint8_t m_expected_sequence = 0;
  // Junk, frames from other senders, for other channels or out of sequence:
  // one line per kind and period, the rest counted.
  CLogLimit m_peer_log;
  // Whether from is the control endpoint, or the data endpoint.
  bool from_control(const sockaddr_in& from) const;
  bool from_data(const sockaddr_in& from) const;
  // A datagram from a sender that may not send it: a bounded log line.
  void log_sender(const sockaddr_in& from, uint16_t service, int64_t now);
  // One datagram to the given endpoint (the remote one: PutData); false
  // when closed, to is null or sending failed.
  bool put_to(const uint8_t* bytes, int count, const sockaddr_in* to);
};
