// The serial port of the M-Bus master: 8 data bits, even parity, one stop
// bit at one of six bit rates, raw mode. Reads count their attempts so the
// time allowed shrinks as bytes arrive (about 200 ms per missing byte).
//
// close may be called from another thread while the owner reads or writes
// (the part's stop): the port waits for the read attempt or write in
// progress, so a closed descriptor is never used again.
#pragma once

#include <atomic>
#include <cstdint>

#include "buses/serial_port.h"

// Bit rate of the baud-rate index of the settings: 0 300, 1 600, 2 1200,
// 3 2400, 4 4800, 5 9600; any other index 2400.
int MbusBaudRate(int index);

class CSerial_Mbus {
 public:
  // Wait of one read attempt (and the pause after a failed one).
  static constexpr int kAttemptMs = 10;
  static constexpr int kAttemptsPerByte = 20;

  CSerial_Mbus() = default;
  virtual ~CSerial_Mbus() = default;
  CSerial_Mbus(const CSerial_Mbus&) = delete;
  CSerial_Mbus& operator=(const CSerial_Mbus&) = delete;

  // Opens and sets up device at the rate of baud_index; 1 at once when the
  // port is already open. 0 on failure (logged).
  int open(const char* device, int baud_index);
  // Reads up to n bytes: returns as soon as n are in, else the number
  // received when 20 attempts per missing byte are used up.
  int read(uint8_t* buffer, int n);
  // n on success, 0 with a closed port, -1 when not all bytes were written.
  int write(const uint8_t* buffer, int n);
  // Closes the port (any thread).
  void close() { m_port.close(); }
  bool is_open() const { return m_port.is_open(); }
  // Whether the meter line is gone (CSerialPort::lost).
  bool lost() const { return m_port.lost(); }

  // Wait per read attempt in ms (tests shorten it).
  void set_attempt_ms(int ms) { m_attempt_ms.store(ms > 0 ? ms : 1); }

 private:
  CSerialPort m_port{"CSerial_Mbus", true, SerialCloseLog::None};
  std::atomic<int> m_attempt_ms{kAttemptMs};
};
