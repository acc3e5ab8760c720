#include "buses/serial_abi.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "buses/serial_port.h"
#include "log.h"

CSerial_Abi::~CSerial_Abi() {
  if (is_open()) close();
}

int CSerial_Abi::open(const char* device, int baud) {
  if (is_open()) return 1;
  write_log("CSerial_Abi::open %s\n", device ? device : "");
  int fd = SerialOpenDevice(device);
  if (fd < 0) {
    write_log("Error while opening serial device: ");
    write_log("%s", device ? device : "");
    write_log("\n");
    close();
    return 0;
  }
  m_read_fd.store(fd);
  m_write_fd.store(fd);
  if (!set_termios(fd, baud)) {
    close();
    return 0;
  }
  write_log("CSerial_Abi::open - OK\n");
  return 1;
}

int CSerial_Abi::close() {
  write_log("CSerial_Abi::close\n");
  int fd = m_read_fd.exchange(-1);
  m_write_fd.store(-1);
  if (fd >= 0) ::close(fd);
  return 1;
}

int CSerial_Abi::write(const uint8_t* data, int length) {
  int fd = m_write_fd.load();
  if (fd < 0) {
    write_log("CSerial_Abi::write - INVALID_HANDLE_VALUE\n");
    return 0;
  }
  ssize_t n = ::write(fd, data, static_cast<size_t>(length));
  if (n != length) {
    write_log("CSerial_Abi::write - error\n");
    return -1;
  }
  return static_cast<int>(n);
}

int CSerial_Abi::read(uint8_t* buf, int length) {
  int fd = m_read_fd.load();
  if (fd < 0) {
    write_log("CSerial_Abi::read - invalid_handle_value\n");
    return 0;
  }
  int got = 0;
  const int attempts = m_attempts.load();
  for (int i = 0; i < attempts && got < length; i++) {
    int n = SerialReadSome(fd, buf + got, length - got, kAttemptMs);
    if (n > 0) {
      got += n;
    } else if (n < 0) {
      // Error or hang-up of the other end: the attempt still takes its time.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAttemptMs));
    }
  }
  return got;
}

namespace {


// 110 baud, which the shared line set-up does not know.
SerialSetupStep set_110_baud(int fd) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return SerialSetupStep::GetAttributes;
  if (cfsetospeed(&tio, B110) != 0) return SerialSetupStep::OutputSpeed;
  if (cfsetispeed(&tio, B110) != 0) return SerialSetupStep::InputSpeed;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return SerialSetupStep::SetAttributes;
  return SerialSetupStep::Ok;
}

}  // namespace

int CSerial_Abi::set_termios(int fd, int baud) {
  if (fd < 0) return 0;
  // The rates the panel link knows; any other selects 9600.
  static const int kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  int rate = 9600;
  for (int r : kRates) {
    if (r == baud) rate = r;
  }
  SerialLine line;
  line.baud = rate == 110 ? 9600 : rate;
  line.data_bits = 8;
  line.parity = SerialParity::None;
  line.stop_bits = 1;
  line.vmin = 1;
  line.vtime = 5;
  SerialSetupStep step = SerialSetupLine(fd, line);
  if (step == SerialSetupStep::Ok && rate == 110) step = set_110_baud(fd);
  SerialLogSetupStep(step);
  return step == SerialSetupStep::Ok ? 1 : 0;
}
