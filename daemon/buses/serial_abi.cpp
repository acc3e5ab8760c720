#include "buses/serial_abi.h"

namespace {

// The line of a configured baud rate.
SerialLine abi_line(int baud) {
  // The rates the panel link knows; any other selects 9600.
  static const int kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  int rate = 9600;
  for (int r : kRates) {
    if (r == baud) rate = r;
  }
  return SerialLine{rate, 8, SerialParity::None, 1};
}

}  // namespace

int CSerial_Abi::open(const char* device, int baud) {
  return m_port.open(device, abi_line(baud)) == 1 ? 1 : 0;
}

int CSerial_Abi::close() {
  m_port.close();
  return 1;
}

int CSerial_Abi::write(const uint8_t* data, int length) { return m_port.write(data, length); }

int CSerial_Abi::read(uint8_t* buf, int length) {
  return m_port.read(buf, length, SerialReadAttempts(kAttemptMs, m_attempts.load()));
}
