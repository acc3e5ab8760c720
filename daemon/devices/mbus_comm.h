// The M-Bus master: serial exchanges through an M-Bus master on a serial
// port (one frame out, a fixed wait, one answer in) and exchanges through
// TCP gateways, one gateway per meter. Every frame sent is reported with
// message 202 and every frame received with 201; accepted answers are
// decoded into the values table, which then goes to the router as
// telegrams on the M-Bus channel.
//
// All exchanges run on the M-Bus part's thread. abort() (the part's stop,
// any thread) closes the serial port and makes every wait of a running
// exchange end at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "mbus_frame.h"
#include "devices/mbus_records.h"
#include "devices/mbus_serial.h"
#include "devices/silent_devices.h"
#include "eib_telegram.h"
#include "part_frame.h"

class CConfig;

// Receive buffer of one serial answer.
constexpr int MBUS_RX_BUFFER = 4132;
// Bytes asked for by one receive from a gateway.
constexpr int MBUS_TCP_READ = 1024;

// Waits of the exchanges, settable so tests run fast.
struct MbusTiming {
  int answer_wait_ms = 2500;                       // after a frame, before its answer is read
  int poll_pause_ms = 5000;                        // after each serial meter of a poll
  int tcp_connect_ms = 7000;                       // connecting to a gateway
  int tcp_receive_ms = 3000;                       // one whole answer from a gateway
  int read_attempt_ms = CSerial_Mbus::kAttemptMs;  // serial read attempt
  // A meter or gateway that did not answer is left out of the polls until
  // this much later (it is then asked again).
  int silent_retry_ms = 60000;
};

struct MbusCommOutlets {
  // A telegram to the router with the channel (empty: the process router).
  std::function<void(const _eib_telegram&, int channel)> send_netvar;
  // A frame to all panels: MSG_MBUS_FRAME_OUT (202) or MSG_MBUS_FRAME_IN
  // (201) (empty: SendMbusFrameWrite / SendMbusFrameRead).
  std::function<void(int32_t id, const _mbus_frame& frame)> report_frame;
  // Whether the serial port opened, after each try (empty: not told).
  std::function<void(bool opened)> port_opened;
  // What the poll of meter unit 0..31 learned of it (empty: not told).
  std::function<void(int unit, DeviceHeard heard)> meter_heard;
  // Whether meter unit 0..31 is known not to answer: its poll then leaves
  // out the lines about the missing answer (empty: never).
  std::function<bool(int unit)> meter_in_outage;
};

class CMBus_Comm : public CMBus_Frames, public CMBus_Records {
 public:
  // config: the M-Bus settings (m_mbus_config), the daemon's own address
  // (m_eibd_config) and the trace switches (m_daemon_config).
  explicit CMBus_Comm(const CConfig& config, MbusCommOutlets outlets = {});

  // Before the part starts.
  void set_timing(const MbusTiming& timing);
  const MbusTiming& timing() const { return m_timing; }

  // Opens the configured port (closing it first); 0 on failure.
  int init_device();
  void close_device();
  bool port_open() const { return m_port_open.load(); }

  // Serial exchanges. request_data tells what it learned of the meter.
  void init_node(uint8_t address);
  DeviceHeard request_data(uint8_t address, uint8_t c);
  void set_baudrate(uint8_t address, uint8_t baud_code);
  void set_node_addr(uint8_t old_address, uint8_t new_address);

  // Gateway exchanges of unit 0..31.
  void tcp_init_node(int unit);
  void tcp_set_node_addr(int unit, uint8_t old_address, uint8_t new_address);
  // The read-out of unit 0..31 through its gateway; what it learned of the
  // meter: it answers when a data request after the select is answered
  // within the receive time-out; a confirmed select alone is no answer.
  DeviceHeard tcp_request_data(int unit, uint8_t c);

  // Polls every unit with an Id above 0, in index order: gateway units by
  // their TCP read-out, the others by a serial data request followed by
  // the poll pause. Ends early when cut (false then; true when the poll
  // went through). Each meter's answer or silence
  // goes to meter_heard; the poll of a meter known not to answer logs no
  // line about the missing answer. A meter (or its gateway) that did not
  // answer is silent: the polls leave it out, without its time-out and
  // pause, until silent_retry_ms after its last request.
  bool read_all(uint8_t c);

  // Reads one answer from the serial port into rec. 1 when a frame was
  // read (accepted or not: a long frame is always returned for the panels
  // to see); accepted tells whether it passed its checks.
  int read_message(_mbus_frame& rec, bool& accepted);

  // Decodes one received frame into the values table of the units polled
  // and sends the values it carried. A frame whose A-field is no polled
  // unit's Id (another meter answered) fills nothing and is logged.
  void OnMessageRead(const _mbus_frame& frame, const MbusUnits& polled);
  // The units a serial request to address polls: those not behind a
  // gateway whose Id is address.
  MbusUnits serial_units(uint8_t address) const;
  // The entries of read from the values table as telegrams on channel 18.
  void send_values(const MbusReadSet& read);
  // Logs the frame's text when serial tracing is on.
  void trace_frame(const _mbus_frame& rec, const char* prefix);

  // A TCP connection to host:port; -1 on failure (logged).
  int socket_open(const std::string& host, int port);
  // Receives one answer of at most size bytes: until the frame its first
  // bytes announce is whole, the whole answer within the receive time-out.
  // The count received; 0 when nothing came (logged). whole, when given,
  // tells whether the answer was complete in time.
  int socket_read_data(int sock, uint8_t* buffer, int size, bool* whole = nullptr);

  // Stop support: raise (any thread) and clear the abort flag.
  void abort();
  void clear_abort() { m_abort.store(false); }
  bool aborted() const { return m_abort.load(); }

  // Unit 0..31 is reached through a TCP gateway (its IPAddress is set).
  bool is_gateway(int unit) const;
  double value(int unit, int def) const;
  CSerial_Mbus& port() { return m_port; }

 private:
  // Serial exchange of one frame: open, send, wait, read, report, close.
  // polled: the units its answer may fill.
  DeviceHeard serial_exchange(const _mbus_frame& out, const MbusUnits& polled);
  // Sends a frame to a gateway: false (logged) when not all bytes went.
  bool socket_send(int sock, const _mbus_frame& frame);
  // A gateway answer: check, trace, report and (when accepted) decode.
  // polled: the units it may fill.
  void handle_answer(const uint8_t* bytes, int count, const MbusUnits& polled);
  // A gateway exchange with a fixed answer wait (initialise, set address).
  void tcp_single(int unit, const _mbus_frame& out, bool trace_out);
  int open_unit_socket(int unit);
  void report(int32_t id, const _mbus_frame& frame);
  // The exchange in progress ends: the part stops (abort), or a reload of
  // the settings waits for the turn this runs in (the meters are asked
  // again after it).
  bool cut() const;
  // Sleeps ms, or less when cut; false when cut.
  bool wait_ms(int ms);

  const CConfig& m_config;
  CReadingOutlet m_publish;  // the way to the router, for readings only
  MbusCommOutlets m_out;     // its send_netvar is taken into m_publish
  MbusTiming m_timing;
  CSerial_Mbus m_port;
  std::atomic<bool> m_port_open{false};
  std::atomic<bool> m_abort{false};
  // The meter polled now is known not to answer: no line about its missing
  // answer (part thread only).
  bool m_quiet = false;

  // Meters that did not answer a poll, by unit (steady milliseconds; part
  // thread only).
  CSilentDevices<int> m_silent{MbusTiming{}.silent_retry_ms};

  mutable std::mutex m_values_lock;
  MbusValueTable m_values = {};
  // The gate of the values read (part thread only).
  CReadingGate m_readings;
};
