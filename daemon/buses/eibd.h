// The EIB part: connects the telegram router to a KNX/EIB bus through a
// TP-UART on a serial port (UartMode 0), a serial peer speaking the byte
// pair format the other way round (UartMode 1) or up to eight KNXnet/IP
// tunnels (UartMode 2). It sends every READ and WRITE telegram routed to
// it, hands every bus telegram to the router on channel 11, reads the data
// points out at start-up (and periodically when configured) and reports
// its link state with MSG_EIB_STATE.
//
// A created-once part of the part frame: start is Init_EIB_Communication,
// stop closes the tunnels and empties the queue.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "buses/knxnetip.h"
#include "buses/serial_eib.h"
#include "config.h"
#include "log_limit.h"
#include "msg_ids.h"
#include "part_frame.h"

constexpr int EIB_TP_UART_BAUD = 19200;

using EibPartOutlets = PartOutlets;

// The devices and state bytes of the part, a base of CQuarzel_EIBD.
struct CEibPartDevices {
  CEibPartDevices();

  // The link and read-out state: the tunnels' readers, the TP-UART reader,
  // the part thread and start change it together, under m_link_lock; the
  // atomics let the status and the tests read single bytes without it.
  std::mutex m_link_lock;
  std::atomic<uint8_t> m_link_state{0};
  std::atomic<uint8_t> m_first_connect{1};
  std::atomic<uint8_t> m_initial_read{1};
  std::atomic<int> m_poll_index{0};
  std::atomic<int> m_poll_counter{0};

  // Single bytes, each written by one store.
  std::atomic<uint8_t> m_bus_state{0};
  std::atomic<uint8_t> m_temp_warning{0};
  std::atomic<uint8_t> m_reset_request{0};
  // Part thread only: telegrams in a row the coupler did not take; its
  // outage is logged for the first of them only.
  int m_uart_failures = 0;
  std::atomic<bool> m_closing{false};
  // The lines about what came from the bus and was not routed, and the
  // coupler's negative confirmations and state indications, each kind once
  // a period (the rest counted); the readers write, the part thread writes
  // the counts.
  CLogLimit m_route_log;
  // The addresses the bus cannot carry that a telegram was refused for
  // (main, middle, sub in one number), each logged once.
  std::mutex m_unsendable_lock;
  std::set<uint32_t> m_unsendable_logged;

  // Part thread only: the turns counted towards the read poller and the
  // clock test.
  int m_poll_turns = 0;
  int m_clock_turns = 0;
  // When the tunnels took their last regular step (monotonic ms of the
  // clock seam; set by start, then by the part thread).
  std::atomic<int64_t> m_last_step_ms{0};

  CSerial_Eib m_port;
  CEibMessage_Uart_Local m_uart;
  // The link settings the port was opened with (mode, port name): a start
  // with the same keeps it open. Start only.
  int m_link_mode = -1;
  std::string m_link_port;
  CKnxNetIp_Network m_tunnels[EIBD_TUNNEL_COUNT];
};

class CQuarzel_EIBD : private CEibPartDevices, public CDaemonPart {
 public:
  // A bus link: a panel that writes faster than the bus takes waits.
  bool holds_senders() const override { return true; }

  static constexpr int kReopenDelayMs = 500;
  // How often a frame read during a reload of the settings looks whether
  // the reload has ended.
  static constexpr int kReloadPollMs = 2;
  static constexpr int kSendAttempts = 4;
  // The read poller runs every 11th turn of the part thread, the clock
  // test (the tunnels' regular step every two seconds) every 101st.
  static constexpr int kPollTurns = 11;
  static constexpr int kClockTurns = 101;
  // Telegrams sent through the tunnels whose confirmation the panels wait
  // for, at most: as many as wait in the part's queue and in a tunnel.
  static constexpr size_t kPendingEchoes = 2 * CKnxNetIp_Network::kWaitingBound;

  // config: the daemon's configuration (quarzel_eibd.ini record, data-point
  // table, logging and network settings). Outlets left empty default to
  // the process router and to nothing.
  CQuarzel_EIBD(CConfig& config, EibPartOutlets outlets = {});
  ~CQuarzel_EIBD() override;

  // The part's start: 1, or 0 when UseEibd is 0.
  int Init_EIB_Communication() { return start(); }
  // The timings of the tunnels' connection upkeep (KNXnet/IP's by
  // default); set before the first start.
  void set_tunnel_timings(const KnxTunnelTimings& timings);

  void send_status() override;
  // A telegram the part owes the panels (owed_to_panels: a write, or a
  // panel's read) to a bus address that the part carries to its bus now
  // (through the coupler, a tunnel the part may use, or the loop back): the
  // panels are shown it once the bus has carried it, in the order the bus
  // carried it, and not when it is routed. Any thread.
  bool shows_when_carried(const _eib_telegram& t) const override;
  bool shows_carried_telegrams() const override { return true; }

  // One telegram onto the bus in the configured mode.
  void send_telegram(const _eib_telegram& t);
  // One step of the read-out of the data points.
  void poll_read_units();
  // From the TP-UART reader: single service bytes (count 1) and accepted
  // frames.
  void on_uart_message(const CEibMessage_Uart& msg, int count, int accept);
  // From a tunnel's reader: a frame received from a gateway, decoded, and
  // what it holds.
  void on_knx_telegram(const _eib_telegram& t, const KnxFrameInfo& received);
  // The one place that decides what goes from the bus (either path) to
  // the router: a group value telegram (read, response, write) to a group
  // address. Not routed, each kind logged once a period with a count of
  // the rest: any other frame (another cEMI message, an individual
  // destination, another transport or application service) and a
  // telegram to an internal address (main group above 15), which exists
  // only inside the daemon. A confirmation is no new telegram.
  void route_from_bus(const _eib_telegram& t, const KnxFrameInfo& received);
  // From the tunnels: the link state; the first connection after each
  // start begins a read-out of all data points.
  void set_link_state(uint8_t state);
  // Logs a single service byte of the TP-UART.
  void decode_uart_state(uint8_t b);

  // State, for tests and the status message.
  uint8_t link_state() const { return m_link_state.load(); }
  uint8_t bus_state() const { return m_bus_state.load(); }
  bool initial_read() const { return m_initial_read.load() != 0; }
  bool temp_warning() const { return m_temp_warning.load() != 0; }
  bool reset_request() const { return m_reset_request.load() != 0; }
  int poll_index() const { return m_poll_index.load(); }
  const CSerial_Eib& port() const { return m_port; }
  const CKnxNetIp_Network& tunnel(int i) const { return m_tunnels[i]; }
  // When the tunnels took their last regular step (monotonic ms of the clock
  // seam), and how far apart such steps are.
  int64_t last_step_ms() const { return m_last_step_ms.load(); }
  int step_ms() const { return m_tunnel_timings.step_ms; }

 protected:
  bool open_device() override;
  void close_device() override;
  void interrupt_device() override;
  void turn_for(int turns) override;
  int turns_until_turn_work() override;
  int send_gap_turns() const override { return settings().TpUartSleeptime; }
  void work(const _eib_telegram& tel) override;
  // A tunnel's request leaves on the routing thread; the part thread
  // waits for its acknowledgements.
  bool starts_on_arrival() const override { return true; }
  bool start_work(const _eib_telegram& tel) override;
  void finish_work(const _eib_telegram& tel) override;
  // The thread wakes when the acknowledgement has come (finish_soon), or
  // when the first wait for it would have ended.
  int finish_after_ms() const override { return m_tunnel_timings.ack_wait_ms; }
  // Every tunnel that took the request begun on arrival has acknowledged
  // it: finishing it waits for nothing.
  bool begun_work_answered() const override { return m_unacknowledged.load() == 0; }

 private:
  const _eibd_config& settings() const { return m_config.m_eibd_config; }
  bool usable() const;
  // Whether the bus can carry the telegram's group address
  // (IsBusAddress); a refused address that is not internal is logged once.
  bool can_reach_bus(const uint8_t* dest);

  static constexpr const char* kLogKeyInternal =
      "CQuarzel_EIBD::telegrams from the bus to internal addresses not routed";
  static constexpr const char* kLogKeyMessageCode =
      "CQuarzel_EIBD::frames from the gateway with another message code not routed";
  static constexpr const char* kLogKeyIndividual =
      "CQuarzel_EIBD::frames from the bus to individual addresses not routed";
  static constexpr const char* kLogKeyTransport =
      "CQuarzel_EIBD::frames from the bus with another transport control not routed";
  static constexpr const char* kLogKeyApplication =
      "CQuarzel_EIBD::frames from the bus with another application service not routed";
  // Whether a call of poll_read_units would change anything now.
  bool poll_has_work() const;
  void send_uart(const _eib_telegram& t);
  // Mode 2, part thread: the tunnels' steps (all used ones when regular,
  // else those that asked for one), then one telegram of each connected
  // tunnel that waited for its connection.
  void step_tunnels(bool regular);
  // Whether step_tunnels has work before the next regular step.
  bool tunnels_have_work() const;
  // Mode 2, part thread, at a regular step before the tunnels' own: a
  // connected tunnel's gateway answers; one that has had a CONNECT_REQUEST
  // out since the last regular step and is still not connected does not.
  void judge_tunnels();
  // Tunnel send side: the turns until a tunnel's bounded log lines have a
  // count to write (0: none waits).
  int turns_until_log_flush() const;
  // The two halves of a send through the tunnels in use.
  void put_tunnels(const _eib_telegram& t);
  void await_tunnels();
  void send_state_message(const uint8_t bytes[4]);
  // A response that goes the way a write goes: one a panel (the bus
  // monitor answers for a data point) or another daemon sends, as the
  // router leaves their writes to the bus (origins FROM_QZL and
  // FROM_BROADCAST). The daemon's own responses (a device's reading) are
  // values inside it, not the bus's.
  static bool bus_response(const _eib_telegram& t) {
    return t.cmd == CMD_RESPONSE && (t.from == FROM_QZL || t.from == FROM_BROADCAST);
  }
  // What reaches the panels as the bus carries it: every write the part
  // sends (the router left it to the part, shows_when_carried), such a
  // response, and whatever else a panel sent (the router gives a panel's
  // telegram to a bus address to no panel); a panel's telegram is told by
  // its origin FROM_QZL, which the router gives every telegram of a panel.
  static bool owed_to_panels(const _eib_telegram& t) {
    return t.cmd == CMD_WRITE || t.from == FROM_QZL || bus_response(t);
  }
  // What the part puts on the bus: every write and read, and such a
  // response.
  static bool goes_to_bus(const _eib_telegram& t) {
    return t.cmd == CMD_WRITE || t.cmd == CMD_READ || bus_response(t);
  }
  // Through the tunnels, each owed telegram waits for the confirmation of
  // a tunnel it was given to (kPendingEchoes at most, oldest first); the
  // first confirmation of it, which the tunnel hands on as the telegram
  // was put, its origin too, shows it to the panels, the others of the
  // further tunnels show nothing. A tunnel that loses it (not acknowledged,
  // not confirmed in its time) takes it off too, so it is never matched to
  // another telegram.
  void expect_echo(const _eib_telegram& t);
  void on_knx_confirmation(int tunnel, const _eib_telegram& t);
  // The pending echo of tunnel that is t taken off for it, as confirmed or
  // lost: None when the tunnel owed no such echo; Carried when another
  // tunnel confirmed t before (a loss of this tunnel is then nobody's);
  // Shows when this confirmation is the first of t and shows it; Owed
  // when t is lost here and no tunnel has carried it yet.
  enum class EchoTaken { None, Owed, Shows, Carried };
  EchoTaken take_pending_echo(int tunnel, const _eib_telegram& t, bool confirmed);
  // The TP-UART: the owed telegram whose frame waits for the coupler's
  // confirmation, shown by the reader when it comes.
  void on_uart_confirmation(uint8_t answer);

  // The devices whose answers the part frame keeps: the tunnels by their
  // number, the coupler of the serial modes after them.
  static constexpr int kCouplerDevice = EIBD_TUNNEL_COUNT;
  // Each tunnel's CONNECT_REQUESTs at its last judgement (part thread,
  // and start).
  uint32_t m_judged_requests[EIBD_TUNNEL_COUNT] = {};

  CConfig& m_config;
  EibPartOutlets m_out;
  KnxTunnelTimings m_tunnel_timings;
  // Tunnels whose acknowledgement of the request begun on arrival is
  // still to come.
  std::atomic<int> m_unacknowledged{0};
  struct PendingEcho {
    _eib_telegram tel;  // as the tunnels were given it
    uint8_t tunnels;    // bit i: tunnel i is still to confirm it
    bool shown;
  };
  std::mutex m_echo_lock;
  std::deque<PendingEcho> m_pending_echoes;
  bool m_uart_owed = false;  // m_uart_sent waits for the coupler's confirmation
  _eib_telegram m_uart_sent;
};
