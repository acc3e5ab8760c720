#include "devices/mbus_serial.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "buses/serial_port.h"
#include "log.h"

int MbusBaudRate(int index) {
  static const int kRates[] = {300, 600, 1200, 2400, 4800, 9600};
  if (index < 0 || index >= static_cast<int>(sizeof(kRates) / sizeof(kRates[0]))) return 2400;
  return kRates[index];
}

CSerial_Mbus::~CSerial_Mbus() { close(); }

bool CSerial_Mbus::is_open() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_fd >= 0;
}

int CSerial_Mbus::open(const char* device, int baud_index) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) return 1;
  write_log("CSerial_Mbus::open %s\n", device);
  const int fd = SerialOpenDevice(device);
  if (fd < 0) {
    write_log("Error while opening serial device: ");
    write_log("%s", device);
    write_log("\n");
    return 0;
  }
  SerialLine line;
  line.baud = MbusBaudRate(baud_index);
  line.data_bits = 8;
  line.parity = SerialParity::Even;
  line.stop_bits = 1;
  line.vmin = 1;
  line.vtime = 5;
  if (SerialLogSetupStep(SerialSetupLine(fd, line))) {
    m_fd = fd;
    write_log("CSerial_Mbus::open - OK\n");
    return 1;
  }
  ::close(fd);
  return 0;
}

int CSerial_Mbus::read(uint8_t* buffer, int n) {
  if (!is_open()) {
    write_log("CSerial_Mbus::read - invalid_handle_value\n");
    return 0;
  }
  int got = 0;
  for (int attempt = 0; got < n && attempt < kAttemptsPerByte * (n - got); ++attempt) {
    const int wait_ms = m_attempt_ms.load();
    int r;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_fd < 0) break;  // closed meanwhile
      r = SerialReadSome(m_fd, buffer + got, n - got, wait_ms);
    }
    if (r > 0) {
      got += r;
    } else if (r < 0) {
      // An error returns at once: wait like an empty read would.
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
  }
  return got;
}

int CSerial_Mbus::write(const uint8_t* buffer, int n) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd < 0) {
    write_log("CSerial_Mbus::write - INVALID_HANDLE_VALUE\n");
    return 0;
  }
  const ssize_t w = ::write(m_fd, buffer, static_cast<size_t>(n));
  if (w != n) {
    write_log("CSerial_Mbus::write - error\n");
    return -1;
  }
  return n;
}

void CSerial_Mbus::close() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}
