#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <thread>

#include "descriptor.h"
#include "log.h"
#include "peer_wait.h"

namespace {

// The step of the line set-up that failed.
enum class SetupStep : uint8_t {
  Ok,
  GetAttributes,  // tcgetattr
  OutputSpeed,    // cfsetospeed
  InputSpeed,     // cfsetispeed
  SetAttributes,  // tcsetattr
  Flush,          // tcflush
};

// The lines logged when a step of the line set-up fails.
struct SetupFailure {
  SetupStep step;
  const char* step_line;  // nullptr: none
  const char* problem_line;
};

const SetupFailure kSetupFailures[] = {
    {SetupStep::GetAttributes, "tcgetattr\n",
     "Problem with device: Could not get terminal attributes.\n"},
    {SetupStep::OutputSpeed, "cfsetospeed\n",
     "Problem with output device: Could not set Baudrate.\n"},
    {SetupStep::InputSpeed, "cfsetispeed\n",
     "Problem with input device: Could not set Baudrate.\n"},
    {SetupStep::SetAttributes, nullptr,
     "Problem with device: Could not set terminal attributes.\n"},
    {SetupStep::Flush, "tcflush\n", "Problem with device: Could not flush.\n"},
};

// Logs the lines of a failed step; true (nothing logged) for Ok.
bool log_setup_step(SetupStep step) {
  for (const SetupFailure& f : kSetupFailures) {
    if (f.step != step) continue;
    if (f.step_line != nullptr) write_log("%s", f.step_line);
    write_log("%s", f.problem_line);
  }
  return step == SetupStep::Ok;
}

// Opens path for reading and writing, without becoming the controlling
// terminal, with synchronous writes, then switches the descriptor to
// blocking reads. -1 on failure (errno set).
int open_device(const char* path) {
  if (path == nullptr || path[0] == 0) {
    errno = ENOENT;
    return -1;
  }
  int fd = OpenFile(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_SYNC);
  if (fd < 0) return -1;
  // Asynchronous notification stays off: a terminal raises SIGIO on every
  // received byte, which ends a process that does not catch it; readers
  // wait with poll instead.
  (void)fcntl(fd, F_SETFL, 0);
  return fd;
}

// True for the slave side of a pseudo-terminal.
bool is_pseudo_terminal(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // Unix98 pseudo-terminal slaves use the majors 136 to 143.
  unsigned int dev_major = major(st.st_rdev);
  return dev_major >= 136 && dev_major <= 143;
}

// Whether a device that went away may be opened again by its path: not a
// pseudo-terminal named by its own node, whose number goes to the next
// terminal opened anywhere once it has gone (a link to one is followed).
bool reopens_by_path(const char* path, int fd) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return true;
  return !is_pseudo_terminal(fd);
}

// Raw line set-up: parity checking and break ignoring on input, no input or
// output processing, receiver on, hang-up on close, modem lines ignored, no
// flow control, no echo or signals; the line's character size, parity,
// stop bits, speed and read minimum/time; applied at once, then both queues
// flushed.
SetupStep setup_line(int fd, const SerialLine& line) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return SetupStep::GetAttributes;

  tio.c_iflag |= IGNBRK | INPCK;
  tio.c_iflag &= ~(BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
  tio.c_iflag &= ~IUCLC;
#endif
  tio.c_oflag = 0;

  tcflag_t size = CS8;
  switch (line.data_bits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    default:
      size = CS8;
      break;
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
  if (cfsetospeed(&tio, speed) != 0) return SetupStep::OutputSpeed;
  if (cfsetispeed(&tio, speed) != 0) return SetupStep::InputSpeed;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // A pseudo-terminal has no parity generator and no character size and
    // may refuse them; it takes the rest of the line settings.
    if (!is_pseudo_terminal(fd)) return SetupStep::SetAttributes;
    tio.c_cflag &= ~(PARENB | PARODD | CSIZE);
    tio.c_cflag |= CS8;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return SetupStep::SetAttributes;
  }
  if (tcflush(fd, TCIOFLUSH) != 0) return SetupStep::Flush;
  return SetupStep::Ok;
}

// What read_some gives besides a count: the wait ended early without data
// (a close woke it, a signal came); the time that passed counts.
constexpr int kWaitCut = -2;
// The read's thread is inside a turn that a reload of the settings waits
// for: the read ends with what it has.
constexpr int kGaveWay = -3;
// The device went away: end of file, or an error of a vanished device.
constexpr int kGone = -4;

bool device_vanished(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// Waits up to wait_ms for fd to become readable, or for wake, and reads
// what is there, at most count bytes. The number read, 0 when nothing came
// within the wait, kWaitCut, kGaveWay, kGone, or -1 on another error.
int read_some(int fd, int wake_fd, uint8_t* buf, int count, int64_t wait_ms) {
  pollfd pfd[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int timeout = static_cast<int>(std::min<int64_t>(wait_ms, INT_MAX));
  int ready = PeerPoll(pfd, wake_fd >= 0 ? 2 : 1, timeout);
  if (ready == kPeerGaveWay) return kGaveWay;
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? kWaitCut : -1;
  if (pfd[0].revents == 0) return kWaitCut;  // woken: the port is closing
  if ((pfd[0].revents & POLLIN) == 0) {
    // A hang-up: the device went away.
    return (pfd[0].revents & (POLLHUP | POLLERR)) != 0 ? kGone : -1;
  }
  ssize_t n = ::read(fd, buf, static_cast<size_t>(count));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return kWaitCut;
  if (n < 0) return device_vanished(errno) ? kGone : -1;
  if (n == 0) return kGone;  // end of file: the device went away
  return static_cast<int>(n);
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

speed_t SerialSpeed(int baud) {
  struct Rate {
    int baud;
    speed_t speed;
  };
  static const Rate kRates[] = {
      {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
      {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
      {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
  };
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) return rate.speed;
  }
  return B0;
}

// ---------------------------------------------------------------- CSerialPort

CSerialPort::CSerialPort(const char* name, bool names_device, SerialCloseLog close_log)
    : m_name(name), m_names_device(names_device), m_close_log(close_log) {}

CSerialPort::~CSerialPort() {
  if (is_open()) close();
}

int CSerialPort::open(const char* device, const SerialLine& line) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (m_fd.load() >= 0) return 1;
  const char* name = device != nullptr ? device : "";
  bool gone;  // this device went earlier and has not come back
  {
    std::lock_guard<std::mutex> g(m_lost_lock);
    gone = m_lost.load() && m_lost_device == name;
  }
  if (!gone) write_log("%s::open %s\n", m_name, name);
  const int fd = open_device(device);
  if (fd < 0) {
    if (gone) {
      close_locked(true);
      return 0;
    }
    if (m_names_device) {
      write_log("Error while opening serial device: ");
      write_log("%s", name);
      write_log("\n");
    } else {
      write_log("Error while opening serial device\n");
    }
    close_locked();
    std::lock_guard<std::mutex> g(m_lost_lock);
    m_lost_device = name;
    m_lost.store(true);
    return 0;
  }
  // Back (or another device): its lines are written again.
  if (gone) write_log("%s::open %s\n", m_name, name);
  m_lost.store(false);
  m_gone.store(false);
  m_device = name;
  m_line = line;
  m_reopens = reopens_by_path(name, fd);
  // Wake-ups of closes before this open are done with.
  if (m_closers.load() == 0) m_close_wake.Drain();
  m_fd.store(fd);
  if (!log_setup_step(setup_line(fd, line))) {
    close_locked();
    return -1;
  }
  write_log("%s::open - OK\n", m_name);
  return 1;
}

bool CSerialPort::close() {
  m_closers.fetch_add(1);  // a running read takes no further attempt
  m_close_wake.Signal();   // and ends its wait
  std::unique_lock<std::shared_mutex> lock(m_lock);
  const bool was_open = close_locked();
  m_closers.fetch_sub(1);
  return was_open;
}

void CSerialPort::open_memory(const uint8_t* bytes, size_t count) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  close_locked();
  m_memory.assign(bytes, bytes + count);
  m_memory_pos = 0;
  m_in_memory.store(true);
}

bool CSerialPort::close_locked(bool quiet) {
  const bool was_gone = m_gone.exchange(false);
  const bool was_memory = m_in_memory.exchange(false);
  m_memory.clear();
  m_memory_pos = 0;
  const int fd = m_fd.exchange(-1);
  if (!quiet && m_close_log == SerialCloseLog::Always) {
    write_log("%s::close\n", m_name);
  } else if (!quiet && m_close_log == SerialCloseLog::Descriptors && fd >= 0) {
    write_log("%s::close m_fd_read\n", m_name);
    write_log("%s::close m_fd_write\n", m_name);
  }
  if (fd >= 0) ::close(fd);
  return fd >= 0 || was_memory || was_gone;
}

void CSerialPort::lose_device(int fd) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (m_fd.load() != fd) return;  // closed or opened again meanwhile
  m_fd.store(-1);
  ::close(fd);
  m_gone.store(true);
  m_reopen_at.store(steady_ms() + kReopenPaceMs);
  {
    // Lost as well: opens of the link while it is gone are quiet too.
    std::lock_guard<std::mutex> g(m_lost_lock);
    m_lost_device = m_device;
    m_lost.store(true);
  }
  write_log("%s::%s is gone, opened again when it is back\n", m_name, m_device.c_str());
}

bool CSerialPort::check_gone() {
  int fd;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    fd = m_fd.load();
    if (fd < 0) return m_gone.load();
    // No events asked: only a hang-up or an error is reported.
    pollfd p{fd, 0, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
  }
  lose_device(fd);
  return true;
}

bool CSerialPort::reopen() {
  if (!m_gone.load() || steady_ms() < m_reopen_at.load()) return false;
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (!m_gone.load() || !m_reopens || m_fd.load() >= 0 || m_closers.load() > 0) return false;
  m_reopen_at.store(steady_ms() + kReopenPaceMs);
  const int fd = open_device(m_device.c_str());
  if (fd < 0) return false;
  if (setup_line(fd, m_line) != SetupStep::Ok) {
    ::close(fd);
    return false;
  }
  m_close_wake.Drain();
  m_fd.store(fd);
  m_gone.store(false);
  m_lost.store(false);
  write_log("%s::%s is back\n", m_name, m_device.c_str());
  return true;
}

int CSerialPort::write(const uint8_t* data, int count) {
  std::lock_guard<std::mutex> writer(m_write_lock);
  std::shared_lock<std::shared_mutex> lock(m_lock);
  if (m_in_memory.load()) return count;
  if (m_gone.load()) {
    lock.unlock();
    // A device that went away takes nothing until it is back.
    if (!reopen()) return -1;
    lock.lock();
  }
  const int fd = m_fd.load();
  if (fd < 0) {
    write_log("%s::write - INVALID_HANDLE_VALUE\n", m_name);
    return 0;
  }
  const ssize_t n = ::write(fd, data, static_cast<size_t>(count));
  if (n < 0 && device_vanished(errno)) {
    lock.unlock();
    lose_device(fd);
    return -1;
  }
  if (n != count) {
    // The device went: one line until a write goes through again.
    std::lock_guard<std::mutex> g(m_lost_lock);
    if (!m_lost.exchange(true)) write_log("%s::write - error\n", m_name);
    m_lost_device = m_device;
    return -1;
  }
  if (m_lost.exchange(false)) write_log("%s::write - OK again\n", m_name);
  return count;
}

int CSerialPort::read(uint8_t* buf, int count, const SerialReadBudget& budget) {
  if (!is_open()) {
    write_log("%s::read - invalid_handle_value\n", m_name);
    return 0;
  }
  if (m_in_memory.load()) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (!m_in_memory.load()) return 0;  // closed meanwhile
    const size_t n = std::min(static_cast<size_t>(count), m_memory.size() - m_memory_pos);
    if (n == 0) {
      close_locked();  // used up: the far end has gone
      return 0;
    }
    std::memcpy(buf, m_memory.data() + m_memory_pos, n);
    m_memory_pos += n;
    return static_cast<int>(n);
  }
  const int pause_ms = budget.error_pause_ms >= 0 ? budget.error_pause_ms : budget.attempt_ms;
  const int64_t attempt_ms = budget.attempt_ms > 0 ? budget.attempt_ms : 0;
  int total = 0;
  int64_t attempt = 0;
  while (total < count) {
    const int64_t limit = budget.per_missing_byte ? int64_t{budget.attempts} * (count - total)
                                                  : int64_t{budget.attempts};
    if (attempt >= limit || m_closers.load() > 0) break;
    if (m_gone.load() && !reopen()) {
      // Gone: each attempt fails at once and pauses (a close ends the
      // pause); the device is tried at its own pace.
      ++attempt;
      pollfd wake{m_close_wake.fd(), POLLIN, 0};
      if (PeerPoll(&wake, 1, pause_ms) == kPeerGaveWay || budget.stop_when_empty) break;
      continue;
    }
    // The attempts left are waited for in one wait (one attempt when the
    // first empty one ends the read): nothing to look at in between. Data
    // ends the wait and uses up the attempts whose time passed and the one
    // it came in, as attempts one after the other would.
    const int64_t waits = budget.stop_when_empty ? 1 : limit - attempt;
    const int64_t began = steady_ms();
    int n;
    int fd_used = -1;
    {
      std::shared_lock<std::shared_mutex> lock(m_lock);
      fd_used = m_fd.load();
      if (fd_used < 0) break;  // closed meanwhile
      n = read_some(fd_used, m_close_wake.fd(), buf + total, count - total, waits * attempt_ms);
    }
    if (n == kGaveWay) break;
    if (n == kGone) {
      lose_device(fd_used);
      continue;
    }
    const int64_t passed = attempt_ms > 0 ? (steady_ms() - began) / attempt_ms : 0;
    if (n == kWaitCut) {
      attempt += std::min(passed, waits - 1);
      continue;
    }
    if (n < 0) {
      // Failed at once: this attempt still takes its time.
      ++attempt;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      if (budget.stop_when_empty) break;
      continue;
    }
    if (n == 0) {
      attempt += waits;  // the wait ran out
      if (budget.stop_when_empty) break;
      continue;
    }
    attempt += std::min(passed, waits - 1) + 1;
    total += n;
  }
  return total;
}
