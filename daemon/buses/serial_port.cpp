#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "log.h"

speed_t SerialSpeed(int baud) {
  struct Rate {
    int baud;
    speed_t speed;
  };
  static const Rate kRates[] = {
      {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400},
  };
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) return rate.speed;
  }
  return B0;
}

int SerialOpenDevice(const char* path) {
  if (path == nullptr || path[0] == 0) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_SYNC);
  if (fd < 0) return -1;
  // Reads block from here on. Asynchronous notification stays off: a
  // terminal raises SIGIO on every received byte, which ends a process
  // that does not catch it; readers wait with poll instead.
  (void)fcntl(fd, F_SETFL, 0);
  return fd;
}

bool SerialIsPseudoTerminal(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // Unix98 pseudo-terminal slaves use the majors 136 to 143.
  unsigned int dev_major = major(st.st_rdev);
  return dev_major >= 136 && dev_major <= 143;
}

SerialSetupStep SerialSetupLine(int fd, const SerialLine& line) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return SerialSetupStep::GetAttributes;

  tio.c_iflag |= IGNBRK | INPCK;
  tio.c_iflag &= ~(BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
  tio.c_iflag &= ~IUCLC;
#endif
  tio.c_oflag = 0;

  tcflag_t size = CS8;
  switch (line.data_bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    default: size = CS8; break;
  }
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= size | CREAD | HUPCL | CLOCAL;
  if (line.parity != SerialParity::None) tio.c_cflag |= PARENB;
  if (line.parity == SerialParity::Odd) tio.c_cflag |= PARODD;
  if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;

  tio.c_lflag = 0;
  tio.c_cc[VMIN] = line.vmin;
  tio.c_cc[VTIME] = line.vtime;

  speed_t speed = SerialSpeed(line.baud);
  if (speed == B0) speed = B9600;
  if (cfsetospeed(&tio, speed) != 0) return SerialSetupStep::OutputSpeed;
  if (cfsetispeed(&tio, speed) != 0) return SerialSetupStep::InputSpeed;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // A pseudo-terminal has no parity generator and may refuse the parity
    // bits; it takes the rest of the line settings.
    if (!SerialIsPseudoTerminal(fd)) return SerialSetupStep::SetAttributes;
    tio.c_cflag &= ~(PARENB | PARODD);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return SerialSetupStep::SetAttributes;
  }
  if (tcflush(fd, TCIOFLUSH) != 0) return SerialSetupStep::Flush;
  return SerialSetupStep::Ok;
}

int SerialReadSome(int fd, uint8_t* buf, int count, int wait_ms) {
  if (fd < 0 || count <= 0) return -1;
  struct pollfd pfd;
  pfd.fd = fd;
  pfd.events = POLLIN;
  pfd.revents = 0;
  int ready = poll(&pfd, 1, wait_ms);
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if ((pfd.revents & POLLIN) == 0) return -1;  // hang-up, error or closed
  ssize_t n = ::read(fd, buf, static_cast<size_t>(count));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  if (n == 0) return -1;  // end of file: the other end is gone
  return static_cast<int>(n);
}

bool SerialLogSetupStep(SerialSetupStep step) {
  switch (step) {
    case SerialSetupStep::Ok:
      return true;
    case SerialSetupStep::GetAttributes:
      write_log("tcgetattr\n");
      write_log("Problem with device: Could not get terminal attributes.\n");
      break;
    case SerialSetupStep::OutputSpeed:
      write_log("cfsetospeed\n");
      write_log("Problem with output device: Could not set Baudrate.\n");
      break;
    case SerialSetupStep::InputSpeed:
      write_log("cfsetispeed\n");
      write_log("Problem with input device: Could not set Baudrate.\n");
      break;
    case SerialSetupStep::SetAttributes:
      write_log("Problem with device: Could not set terminal attributes.\n");
      break;
    case SerialSetupStep::Flush:
      write_log("tcflush\n");
      write_log("Problem with device: Could not flush.\n");
      break;
  }
  return false;
}
