// The plain serial port of the device parts that only listen to a line
// (boiler, VBus solar controller, weather station): opens a device in raw
// mode with the line codes of the part's settings, reads with a polling
// time-out and writes whole buffers.
//
// The line codes are the indexes the settings pages store:
// - baud-rate code (m_baudrate): see CSerial_Serial::line_speed;
// - data-bits code (m_databit): 0 gives 7 data bits, any other 8;
// - parity code (m_parity): 1 even, 2 odd, any other none;
// - stop-bits code (stopbit): 1 stands for two stop bits, any other for one;
//   the line always runs with one stop bit.
// Opening logs once what the line runs at when the settings ask for a rate
// or stop bits it cannot run at.
//
// One thread reads; close may come from another thread (a part's stop): the
// port waits for a read attempt in progress (at most one 10 ms poll) so a
// descriptor is never closed under a running read.
#pragma once

#include <atomic>
#include <cstdint>

#include "buses/serial_port.h"

class CSerial_Serial {
 public:
  // Wait of one read attempt.
  static constexpr int kAttemptMs = 10;
  // Read attempts allowed per byte still missing (about one second).
  static constexpr int kAttemptsPerByte = 100;

  CSerial_Serial() = default;
  virtual ~CSerial_Serial() = default;
  CSerial_Serial(const CSerial_Serial&) = delete;
  CSerial_Serial& operator=(const CSerial_Serial&) = delete;

  // Opens path read-write, not as controlling terminal, with synchronous
  // writes, and sets the line up. 1 when open (also when it already was),
  // 0 on failure (logged; the port stays closed).
  int open(const char* path, int baud_code, int databit_code, int stopbit_code, int parity_code);
  // The number of bytes read, 0 to count; 0 for a closed port. Each attempt
  // that brings nothing waits 10 ms; reading gives up when the attempts
  // reach 100 times the bytes still missing.
  int read(uint8_t* buf, int count);
  // count when written in full, -1 on a short or failed write, 0 for a
  // closed port.
  int write(const uint8_t* data, int count);
  // Read attempts per missing byte (tests shorten a silent line's wait).
  void set_attempts_per_byte(int attempts) { m_attempts_per_byte.store(attempts); }
  // Closes the port. Returns 1.
  int close();
  bool is_open() const { return m_port.is_open(); }
  // The open descriptor, -1 when closed.
  int fd() const { return m_port.fd(); }

  // The line of the four codes.
  static SerialLine line(int baud_code, int databit_code, int stopbit_code, int parity_code);
  // The line speed in baud of a baud-rate code: 0 110, 1 300, 2 600,
  // 3 1200, 4 2400, 5 4800, 6 9600, 7 (14400) 9600, 8 19200, 9 38400,
  // 10 (56000) 57600, 11 57600, 12 115200, 13 and 14 (128000, 256000)
  // 115200, any other 9600.
  static int line_speed(int baud_code);
  // The rate a baud-rate code stands for in the settings (110 .. 256000);
  // 0 for a code beyond them.
  static int setting_speed(int baud_code);

  // The transport itself (the fuzzing harnesses open it on bytes in memory).
  CSerialPort& port() { return m_port; }

 private:
  CSerialPort m_port{"CSerial_Serial", true, SerialCloseLog::Descriptors};
  std::atomic<int> m_attempts_per_byte{kAttemptsPerByte};
};
