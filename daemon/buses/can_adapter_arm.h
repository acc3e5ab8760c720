// The ASCII serial CAN adapter: frames travel as text lines ("t"/"T" data
// frames, "r"/"R" remote requests, hex digits, CR) at 115200 baud; "S0" to
// "S8" set the bus bit rate, "O" opens and "C" closes the CAN channel.
#pragma once

#include <atomic>
#include <functional>

#include "buses/can_adapter.h"
#include "buses/serial_port.h"
#include "log_limit.h"
#include "thread.h"

// The adapter's serial port: raw 8N1 at 115200 baud.
class CSerial_Can {
 public:
  CSerial_Can() = default;
  CSerial_Can(const CSerial_Can&) = delete;
  CSerial_Can& operator=(const CSerial_Can&) = delete;

  // 1 when open (also when it already was), 0 when the device could not be
  // opened or set up.
  int open(const char* device);
  int close();
  // The count written, 0 when closed, -1 when fewer bytes went out. Writes
  // of several threads do not interleave.
  int write(const uint8_t* bytes, int count);
  // Waits for a first byte without a time limit (a close ends the wait),
  // then reads on until count bytes came or a bounded wait brought nothing;
  // the count read (0 when closed).
  int read(uint8_t* buf, int count);
  bool is_open() const { return m_port.is_open(); }

  // Per-byte send log (LogSerialWrite).
  void set_write_log(std::function<bool()> on) { m_log_write = std::move(on); }

  // Wait of one read attempt after the first byte; pause after a failed one.
  static constexpr int kReadWaitMs = 10;

 private:
  CSerialPort m_port{"CSerial_Can", false, SerialCloseLog::Always};
  std::function<bool()> m_log_write;
};

// Bit-rate command of a bit-rate index ("S8\r" for 1000 kbit/s ...);
// nullptr for an index the adapter has no rate for.
const char* CanArmBitrateCommand(int bitrate);

// Parses one received line (up to and including its CR; size bytes).
// Returns 1 and fills frame for a data frame or remote request, 0 for
// anything else. A garbled frame line is logged, through log when given
// (one line per period), else as it is.
int CanArmParseLine(const char* line, int size, _can_frame& frame, CLogLimit* log = nullptr);

// The line PutData writes for a frame (with its CR); returns its length.
int CanArmFormatLine(const _can_frame& frame, char* out, int room);

class CCan_Comm_Arm : public CCan_Comm {
 public:
  static constexpr int kLineSize = 255;
  static constexpr int kSettleMs = 100;

  explicit CCan_Comm_Arm(CanAdapterOptions options);
  ~CCan_Comm_Arm() override;

  // Opens the port, starts the reader, resets the adapter and opens the
  // channel at the bit rate. Every step is taken (and logged) also when the
  // port failed; the result then is 0, else 1.
  int socket_open(int bitrate, const char* device) override;
  // Closes the channel, stops the reader, closes the port.
  int socket_close() override;
  int add_can_id(uint32_t id) override;
  int add_node(int node) override;
  int start_reader() override;
  int PutData(const _can_frame* frame) override;

  static int parse_line(const char* line, int size, _can_frame& frame) {
    return CanArmParseLine(line, size, frame);
  }

  bool reader_running() const { return m_reader_alive.load(); }
  const CSerial_Can& port() const { return m_port; }

 private:
  static void* thread_can_reader(void* cthread);
  void read_lines();
  void write_text(const char* text);
  void stop_reader();

  CanAdapterOptions m_options;
  CSerial_Can m_port;
  CThread m_reader;
  std::atomic<bool> m_reader_alive{false};  // set by the reader while it runs
  // The garbled lines of a noisy line, one log line per period.
  CLogLimit m_line_log;
};
