/*
 * Turns a baud-rate index into fixed M-Bus line settings and forwards opening, reads and writes to
 * m_port.
 */
#include "devices/mbus_serial.h"

int MbusBaudRate(int index) {
  static const int kRates[] = {300, 600, 1200, 2400, 4800, 9600};
  if (index < 0 || index >= static_cast<int>(sizeof(kRates) / sizeof(kRates[0]))) return 2400;
  return kRates[index];
}

int CSerial_Mbus::open(const char* device, int baud_index) {
  const SerialLine line{MbusBaudRate(baud_index), 8, SerialParity::Even, 1};
  return m_port.open(device, line) == 1 ? 1 : 0;
}

int CSerial_Mbus::read(uint8_t* buffer, int n) {
  // The atomic wait is loaded once per call, so a change made meanwhile applies from the next
  // read.
  return m_port.read(buffer, n, SerialReadPerMissingByte(m_attempt_ms.load(), kAttemptsPerByte));
}

int CSerial_Mbus::write(const uint8_t* buffer, int n) { return m_port.write(buffer, n); }
