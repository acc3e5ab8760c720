// The Modbus master part: up to 128 entries, each tying one coil, discrete
// input or register of one slave to a data point. Read entries are read
// cyclically and their values published on router channel 41; write entries
// take their value from the telegrams that reach their data point and write
// it to the slave at each of their turns. The line is Modbus RTU on a serial
// port (libmodbus).
//
// A created-once part of the part frame: start is open, stop is close (which
// also releases the Modbus connection). An entry whose slave does not
// answer (the part's device numbered by the entry) keeps the part's lamp
// off until it answers again.
#pragma once

#include <modbus.h>

#include <ctime>
#include <mutex>
#include <string>

#include "buses/serial_port.h"
#include "config.h"
#include "devices/silent_devices.h"
#include "log_limit.h"
#include "part_frame.h"

// Line rate of a baud-rate code of quarzel_modbus.ini (115200 for codes
// outside the list).
int ModbusBaudRate(int32_t code);

// One Modbus connection and the transfers of one entry on it. The part owns
// one; the connection may be any libmodbus context (the part opens RTU).
class CModbusLink {
 public:
  CModbusLink() = default;
  ~CModbusLink() { close(); }
  CModbusLink(const CModbusLink&) = delete;
  CModbusLink& operator=(const CModbusLink&) = delete;

  // Takes ownership of a connected context (closes the one held before).
  void adopt(modbus_t* ctx);
  // Opens an RTU line on the serial device through the daemon's serial
  // port (closes the connection held before): a device that goes away (an
  // adapter unplugged) is opened again once it is back, as on every other
  // serial link. debug: libmodbus prints its frames. True when open.
  bool open_rtu(const char* device, const SerialLine& line, bool debug);
  // Closes and frees the connection; nothing without one.
  void close();
  bool is_open() const { return m_ctx != nullptr; }

  // One transfer of an entry: function code 1..4 read into unit's value,
  // 5 and 6 write unit's value (EIS types 11 and 12 over two registers, the
  // low half at the address both ways). 1 when every library call succeeded,
  // else 0 (also without a connection, for a slave address outside 0..247,
  // for an address (of the last register) outside 0..65535, for a value a
  // register cannot hold, for a float register that holds no
  // number (the unit keeps its value; the gate of the readings logs it)
  // and for other function codes). The other refusals are logged; with why given they are not, and
  // why holds the refusal's line or the library's reason for a failed transfer (an exception
  // answer, a time-out), empty for other failures.
  int Read(int slave, int function_code, int register_addr, _eib_unit& unit,
           std::string* why = nullptr);
  // What the last Read learned of its slave: nothing (no transfer: a
  // refused request, no connection), that it answered (a transfer that
  // worked, an exception answer, a bad frame) or that it did not (a
  // time-out, a line or connection error).
  DeviceHeard last_heard() const { return m_heard; }
  // Whether the last Read's register held no number: the gate of the
  // readings refused it and logged that.
  bool reading_refused() const { return m_reading_refused; }
  // The number the last Read that worked read (functions 1 to 4), and the
  // gate of the readings it passed, which makes its value telegram; the
  // gate knows a register as reading_point.
  double last_reading() const { return m_last_reading; }
  CReadingGate& readings() { return m_readings; }
  static int reading_point(int slave, int register_addr) {
    return slave * (MODBUS_MAX_REGISTER + 1) + register_addr;
  }

  // How long a slave has to begin its answer; an answer later than that
  // counts for no request.
  static constexpr int kResponseTimeoutMs = 500;
  // Quiet the line keeps after an answer before the next request: bytes
  // within it (a doubled answer) belong to no request (3.5 characters at
  // 4800 baud and more).
  static constexpr int kQuietAfterAnswerMs = 10;

 private:
  // Before a request: what is left on the line (a late or doubled answer)
  // is read until the line has been quiet for the time the last transfer
  // asks (the response time-out after one that timed out), then discarded,
  // so that no answer counts for a request it was not sent for.
  void settle_line();
  // An RTU line of the port whose device went away: opened again when it
  // is back; false while it is not.
  bool line_back();

  modbus_t* m_ctx = nullptr;
  // The serial port of an RTU line opened by open_rtu; libmodbus reads and
  // writes its descriptor.
  CSerialPort m_port{"CQuarzel_MODBUSD", true, SerialCloseLog::None};
  bool m_on_port = false;
  DeviceHeard m_heard = DeviceHeard::Nothing;
  int m_quiet_ms = 0;  // the quiet settle_line() waits for before the next request
  CLogLimit m_dropped_lines;
  bool m_reading_refused = false;
  double m_last_reading = 0;
  CReadingGate m_readings{"CQuarzel_MODBUSD"};
};

class CQuarzel_MODBUSD : public CDaemonPart {
 public:
  // How long a slave that did not answer waits before it is asked again.
  static constexpr int kSilentRetrySeconds = 10;

  // Outlets left empty default to the process router.
  explicit CQuarzel_MODBUSD(CConfig& config, PartOutlets outlets = {});

  // The part's start: 0 when m_use_it is 0, else 1 (also when the line
  // could not be opened).
  int open() { return start(); }
  // The part's stop: empties the queue and releases the connection; 1.
  int close() { return stop(); }

  // One transfer on the part's connection (see CModbusLink::Read).
  int Read(int slave, int function_code, int register_addr, _eib_unit& unit);

  // Replaces the part's connection (for a line opened elsewhere).
  void adopt_connection(modbus_t* ctx);
  bool connected() const;
  // A copy of entry i as the part holds it at run time.
  _modbus_unit entry(int i) const;

 protected:
  bool open_device() override;
  void close_device() override;
  void turn() override;
  void work(const _eib_telegram& tel) override;

 private:
  void serve_entry(int i);

  CConfig& m_config;
  CReadingOutlet m_publish;  // the part's only way to the router

  // The run-time entries (copied from the settings at each open, countdown
  // and values kept here), the own address and the connection. The lock is
  // held for one entry's transfer at most, so open never waits long.
  mutable std::mutex m_state;
  _modbus_unit m_units[FIELDBUS_UNIT_COUNT];
  uint8_t m_own_addr[3] = {};
  CModbusLink m_link;
  // Entries whose data point holds a value (one routed to it since the
  // part started, or one the daemon saved): a write entry writes nothing
  // before.
  bool m_known[FIELDBUS_UNIT_COUNT] = {};
  // Entries whose last transfer failed (logged once until one works).
  bool m_failing[FIELDBUS_UNIT_COUNT] = {};
  // Slaves that did not answer (clock seconds): their entries wait without
  // a request, so a silent slave costs one time-out every
  // kSilentRetrySeconds, not one per entry or turn, and the other slaves
  // keep their cycle.
  CSilentDevices<int> m_silent{kSilentRetrySeconds};  // part thread only

  time_t m_last_second = 0;  // part thread only
};
