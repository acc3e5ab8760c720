#include "devices/serial_serial.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "buses/serial_port.h"
#include "log.h"

namespace {

speed_t speed_constant(int baud) { return baud == 110 ? B110 : SerialSpeed(baud); }

// The name line (when the call has one) and the problem line of a failed
// set-up step.
void log_failure(const char* call, const char* problem) {
  if (call != nullptr) write_log("%s\n", call);
  write_log("%s", problem);
}

}  // namespace

CSerial_Serial::CSerial_Serial() : m_fd_read(-1), m_fd_write(-1) {}

CSerial_Serial::~CSerial_Serial() { close(); }

int CSerial_Serial::line_speed(int baud_code) {
  static const int kSpeeds[] = {110,   300,   600,   1200,  2400,   4800,   9600,  9600,
                                19200, 38400, 57600, 57600, 115200, 115200, 115200};
  const int count = static_cast<int>(sizeof(kSpeeds) / sizeof(kSpeeds[0]));
  if (baud_code < 0 || baud_code >= count) return 9600;
  return kSpeeds[baud_code];
}

int CSerial_Serial::configure(int fd, int baud_code, int databit_code, int stopbit_code,
                              int parity_code) {
  (void)stopbit_code;  // the line always runs with one stop bit
  if (fd < 0) return 0;
  const speed_t speed = speed_constant(line_speed(baud_code));
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) {
    log_failure("tcgetattr", "Problem with device: Could not get terminal attributes.\n");
    return 0;
  }
  (void)cfsetospeed(&tio, speed);
  (void)cfsetispeed(&tio, speed);

  tio.c_iflag |= IGNBRK | INPCK;
  tio.c_iflag &= ~(BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
#ifdef IUCLC
  tio.c_iflag &= ~IUCLC;
#endif
  tio.c_oflag &= ~(OPOST | ONLCR | OCRNL | ONLRET);
#ifdef OLCUC
  tio.c_oflag &= ~OLCUC;
#endif
#ifdef CR2
  tio.c_oflag &= ~CR2;
#endif
  tio.c_oflag |= ONOCR;

  tio.c_cflag &= ~(CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD);
  tio.c_cflag |= CLOCAL | HUPCL | CREAD | CS8;
  if (parity_code == 1) tio.c_cflag |= PARENB;
  if (parity_code == 2) tio.c_cflag |= PARENB | PARODD;
  tio.c_cflag &= ~CSIZE;
  tio.c_cflag |= databit_code == 0 ? CS7 : CS8;

  tio.c_lflag = 0;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;

  int result = 1;
  if (cfsetospeed(&tio, speed) != 0) {
    log_failure("cfsetospeed", "Problem with output device: Could not set Baudrate.\n");
    result = 0;
  }
  if (cfsetispeed(&tio, speed) != 0) {
    log_failure("cfsetispeed", "Problem with input device: Could not set Baudrate.\n");
    result = 0;
  }
  bool applied = tcsetattr(fd, TCSANOW, &tio) == 0;
  if (!applied && SerialIsPseudoTerminal(fd)) {
    // A pseudo-terminal has no parity generator and no character size: it
    // may refuse parity and 7 data bits.
    tio.c_cflag &= ~(PARENB | PARODD | CSIZE);
    tio.c_cflag |= CS8;
    applied = tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  if (!applied) {
    log_failure(nullptr, "Problem with device: Could not set terminal attributes.\n");
    result = 0;
  }
  if (tcflush(fd, TCIOFLUSH) != 0) {
    log_failure("tcflush", "Problem with device: Could not flush.\n");
    result = 0;
  }
  return result;
}

int CSerial_Serial::open(const char* path, int baud_code, int databit_code, int stopbit_code,
                         int parity_code) {
  if (is_open()) return 1;
  const char* name = path != nullptr ? path : "";
  write_log("CSerial_Serial::open %s\n", name);
  int fd = SerialOpenDevice(name);
  if (fd < 0) {
    write_log("Error while opening serial device: ");
    write_log("%s", name);
    write_log("\n");
    close();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_io);
    m_fd_read.store(fd);
    m_fd_write.store(fd);
  }
  // Once for each of the two fields; both hold the same descriptor.
  if (configure(m_fd_read.load(), baud_code, databit_code, stopbit_code, parity_code) == 0 ||
      configure(m_fd_write.load(), baud_code, databit_code, stopbit_code, parity_code) == 0) {
    close();
    return 0;
  }
  write_log("CSerial_Serial::open - OK\n");
  return 1;
}

int CSerial_Serial::read(uint8_t* buf, int count) {
  if (m_fd_read.load() < 0) {
    write_log("CSerial_Serial::read - invalid_handle_value\n");
    return 0;
  }
  int total = 0;
  int attempts = 0;
  while (total < count && attempts < kAttemptsPerByte * (count - total)) {
    ++attempts;
    int n;
    {
      std::lock_guard<std::mutex> lock(m_io);
      const int fd = m_fd_read.load();
      if (fd < 0) break;  // closed meanwhile
      n = SerialReadSome(fd, buf + total, count - total, kAttemptMs);
    }
    if (n > 0) {
      total += n;
    } else if (n < 0) {
      // Hang-up or error: the poll returned at once, wait the attempt out.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAttemptMs));
    }
  }
  return total;
}

int CSerial_Serial::write(const uint8_t* data, int count) {
  std::lock_guard<std::mutex> lock(m_io);
  const int fd = m_fd_write.load();
  if (fd < 0) {
    write_log("CSerial_Serial::write - INVALID_HANDLE_VALUE\n");
    return 0;
  }
  ssize_t n = ::write(fd, data, static_cast<size_t>(count));
  if (n != count) {
    write_log("CSerial_Serial::write - error\n");
    return -1;
  }
  return count;
}

int CSerial_Serial::close() {
  std::lock_guard<std::mutex> lock(m_io);
  const int fd_read = m_fd_read.exchange(-1);
  const int fd_write = m_fd_write.exchange(-1);
  if (fd_read >= 0) write_log("CSerial_Serial::close m_fd_read\n");
  if (fd_write >= 0) write_log("CSerial_Serial::close m_fd_write\n");
  if (fd_read >= 0) ::close(fd_read);
  if (fd_write >= 0 && fd_write != fd_read) ::close(fd_write);
  return 1;
}
