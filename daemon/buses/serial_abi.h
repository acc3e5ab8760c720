// The serial port of the ABI alarm panel: raw 8N1 line at a configured
// speed; reads give up after a bounded number of short waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "buses/serial_port.h"

class CSerial_Abi {
 public:
  static constexpr int kReadAttempts = 25;  // of 10 ms each
  static constexpr int kAttemptMs = 10;

  CSerial_Abi() = default;
  CSerial_Abi(const CSerial_Abi&) = delete;
  CSerial_Abi& operator=(const CSerial_Abi&) = delete;

  // Opens device at baud (110 .. 115200; other rates: 9600). 1 when open
  // (also when it already was), 0 on failure (logged).
  int open(const char* device, int baud);
  int close();
  // The count written; 0 when the port is closed, -1 when fewer bytes than
  // asked were written.
  int write(const uint8_t* data, int length);
  // Reads up to length bytes within the read attempts; the count read.
  int read(uint8_t* buf, int length);
  bool is_open() const { return m_port.is_open(); }

  // Number of 10 ms attempts of one read (default kReadAttempts).
  void set_read_attempts(int attempts) { m_attempts.store(attempts > 0 ? attempts : 1); }

 private:
  CSerialPort m_port{"CSerial_Abi", true, SerialCloseLog::Always};
  std::atomic<int> m_attempts{kReadAttempts};
};
