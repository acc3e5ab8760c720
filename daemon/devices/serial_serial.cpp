#include "devices/serial_serial.h"

#include <cstdio>

#include "log.h"

namespace {

// Per baud-rate code: the rate the settings name and the rate the line runs
// at (the line has no 14400, 56000, 128000 or 256000).
struct BaudCode {
  int set;
  int line;
};
const BaudCode kBaudCodes[] = {
    {110, 110},     {300, 300},     {600, 600},       {1200, 1200},     {2400, 2400},
    {4800, 4800},   {9600, 9600},   {14400, 9600},    {19200, 19200},   {38400, 38400},
    {56000, 57600}, {57600, 57600}, {115200, 115200}, {128000, 115200}, {256000, 115200},
};
constexpr int kBaudCodeCount = static_cast<int>(sizeof(kBaudCodes) / sizeof(kBaudCodes[0]));

}  // namespace

int CSerial_Serial::setting_speed(int baud_code) {
  return baud_code >= 0 && baud_code < kBaudCodeCount ? kBaudCodes[baud_code].set : 0;
}

int CSerial_Serial::line_speed(int baud_code) {
  return baud_code >= 0 && baud_code < kBaudCodeCount ? kBaudCodes[baud_code].line : 9600;
}

SerialLine CSerial_Serial::line(int baud_code, int databit_code, int stopbit_code,
                                int parity_code) {
  (void)stopbit_code;  // the line always runs with one stop bit
  SerialParity parity = SerialParity::None;
  if (parity_code == 1) parity = SerialParity::Even;
  if (parity_code == 2) parity = SerialParity::Odd;
  return SerialLine{line_speed(baud_code), databit_code == 0 ? 7 : 8, parity, 1};
}

int CSerial_Serial::open(const char* path, int baud_code, int databit_code, int stopbit_code,
                         int parity_code) {
  const SerialLine l = line(baud_code, databit_code, stopbit_code, parity_code);
  const bool was_open = m_port.is_open();
  if (m_port.open(path, l) != 1) return 0;
  // The settings offer rates and two stop bits this line cannot run at:
  // what it runs at instead is logged once an opening.
  const int set_baud = setting_speed(baud_code);
  const int set_stop_bits = stopbit_code == 1 ? 2 : 1;
  if (!was_open && (set_baud != l.baud || set_stop_bits != l.stop_bits)) {
    char set_text[32];
    if (set_baud != 0) {
      snprintf(set_text, sizeof(set_text), "%d baud", set_baud);
    } else {
      snprintf(set_text, sizeof(set_text), "baud-rate code %d", baud_code);
    }
    write_log("CSerial_Serial::open %s runs at %d baud, %d stop bit; set are %s, %d stop bits\n",
              path, l.baud, l.stop_bits, set_text, set_stop_bits);
  }
  return 1;
}

int CSerial_Serial::read(uint8_t* buf, int count) {
  return m_port.read(buf, count, SerialReadPerMissingByte(kAttemptMs, m_attempts_per_byte.load()));
}

int CSerial_Serial::write(const uint8_t* data, int count) { return m_port.write(data, count); }

int CSerial_Serial::close() {
  m_port.close();
  return 1;
}
