// The one serial transport of the daemon's links (TP-UART coupler, alarm
// panel, CAN adapter, M-Bus master, listening device parts): CSerialPort
// opens a device in raw form, sets its line up (termios), reads with a
// bounded wait, writes whole buffers and closes. Each link owns one port
// and gives it its class name for the log lines ("CSerial_Abi::write -
// error"), its line settings and its read budget.
#pragma once

#include <termios.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "wake_fd.h"

enum class SerialParity : uint8_t { None, Even, Odd };

// Line settings of a link. Every link reads with VMIN 1 and VTIME 5.
struct SerialLine {
  int baud = 19200;   // one of the standard rates 110 .. 230400; others: 9600
  int data_bits = 8;  // 5..8
  SerialParity parity = SerialParity::None;
  int stop_bits = 1;  // 1 or 2
  uint8_t vmin = 1;   // termios VMIN
  uint8_t vtime = 5;  // termios VTIME, tenths of a second
};

// The termios speed constant of a baud rate; B0 when the rate is not one of
// the standard rates.
speed_t SerialSpeed(int baud);

// How long one CSerialPort::read may take: attempts of one bounded wait
// each. An attempt that fails at once (error, hang-up of the far end) still
// takes its time: it pauses before the next. Empty attempts in a row are
// one wait on the port: the read wakes when data comes or the time of all
// of them has passed.
struct SerialReadBudget {
  int attempt_ms = 10;  // wait of one attempt
  int attempts = 1;     // attempts of one read, or per byte still missing
  bool per_missing_byte = false;
  // The first attempt that brings nothing ends the read.
  bool stop_when_empty = false;
  // Pause after an attempt that failed at once; -1: as long as an attempt.
  int error_pause_ms = -1;
};

// A read of at most attempts waits of attempt_ms.
inline SerialReadBudget SerialReadAttempts(int attempt_ms, int attempts) {
  SerialReadBudget b;
  b.attempt_ms = attempt_ms;
  b.attempts = attempts;
  return b;
}

// A read of at most attempts waits of attempt_ms per byte still missing:
// the time allowed shrinks as bytes arrive.
inline SerialReadBudget SerialReadPerMissingByte(int attempt_ms, int attempts) {
  SerialReadBudget b = SerialReadAttempts(attempt_ms, attempts);
  b.per_missing_byte = true;
  return b;
}

// A read that goes on while bytes come and ends at the first empty wait.
inline SerialReadBudget SerialReadWhileData(int attempt_ms) {
  SerialReadBudget b = SerialReadAttempts(attempt_ms, INT_MAX);
  b.stop_when_empty = true;
  return b;
}

// A read that waits for data without a time limit (a close of the port
// ends the wait); an attempt that fails at once (the far end gone) pauses
// error_pause_ms and ends the read.
inline SerialReadBudget SerialReadUntilData(int error_pause_ms) {
  SerialReadBudget b = SerialReadAttempts(INT_MAX, 1);
  b.error_pause_ms = error_pause_ms;
  return b;
}

// What a port logs when it closes (links differ here).
enum class SerialCloseLog : uint8_t {
  None,
  // "<name>::close" on every close, also of a closed port and after a
  // failed open.
  Always,
  // "<name>::close m_fd_read" and "<name>::close m_fd_write" when a
  // descriptor was open (also after a failed line set-up).
  Descriptors,
};

// One serial port of a link. Every use of the descriptor holds the port's
// lock (shared for reads and writes, exclusive for open and close), so
// close, from any thread, waits for a read attempt (one bounded wait) or a
// write in progress, and a closed descriptor is never used again; a read
// takes no further attempt once a close is waiting. Writes of several
// threads do not interleave.
class CSerialPort {
 public:
  // name: the link's class name in the log lines; names_device: the line
  // of a failed open names the device.
  CSerialPort(const char* name, bool names_device, SerialCloseLog close_log);
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens device for reading and writing (not as controlling terminal,
  // synchronous writes, blocking reads, no SIGIO) and sets the line up: no
  // input or output processing, no flow control, no echo or signals, modem
  // lines ignored, then both queues flushed. 1 when open (also when it
  // already was), 0 when the device could not be opened, -1 when the set-up
  // failed (each logged; the port is closed again).
  // A device that is gone (it cannot be opened, or writes to it fail) is
  // logged when it goes and when it comes back (it opens, or a write goes
  // through again), not at every try in between.
  int open(const char* device, const SerialLine& line);
  // Whether the device is gone (see open): a link that logs its own line
  // for a failed open writes it when this turns true, not at every try.
  bool lost() const { return m_lost.load(); }
  // Closes the descriptor; true when one was open (or its device was gone
  // while the port stayed open).
  bool close();
  // Opens the port on bytes in memory instead of a device: reads take them
  // in order, writes are taken and dropped; the first read after the last
  // byte brings nothing and closes the port, as a device that went away.
  // This is how the fuzzing harnesses feed a link's reader.
  void open_memory(const uint8_t* bytes, size_t count);
  // Open also while its device is gone after it was opened (see read).
  bool is_open() const { return m_fd.load() >= 0 || m_in_memory.load() || m_gone.load(); }
  // The device went away after it was opened (a USB adapter unplugged):
  // its descriptor is closed and it is opened again when it is back.
  bool gone() const { return m_gone.load(); }
  // The open descriptor, -1 when closed.
  int fd() const { return m_fd.load(); }
  // count when all bytes were written, 0 when closed, -1 on a short or
  // failed write.
  int write(const uint8_t* data, int count);
  // Reads up to count bytes within the budget; the number read (0 when
  // closed). A device that went away (end of file, EIO, ENXIO, a hang-up)
  // is closed with one line and, while the port stays open, opened again
  // every kReopenPaceMs by the reads (and writes) until it is back, with
  // one line then (a pseudo-terminal named by its own node is not: its
  // number goes to another terminal); meanwhile a read pauses as for a
  // failed attempt and a write fails. A read inside a part's
  // turn ends with what it has when a reload of the settings waits for the turn (PeerPoll).
  int read(uint8_t* buf, int count, const SerialReadBudget& budget);

  // For a link whose protocol library reads and writes the descriptor
  // itself: after a transfer failed, whether the device went away (a
  // hang-up or an error on the descriptor, or gone before). It is then
  // closed with one line, as when a read finds it so.
  bool check_gone();
  // Opens a device that went away again when its pace allows (as reads and
  // writes do); true when the port has its descriptor.
  bool reopen_if_gone() { return !m_gone.load() || reopen(); }

  // The pace at which a device that went away is opened again.
  static constexpr int kReopenPaceMs = 1000;

 private:
  // quiet: without the close lines (a device that is gone closes quietly).
  bool close_locked(bool quiet = false);
  // A read of the descriptor fd found end of file, or a read or write a
  // vanished device: closed, the device gone (unless the port was closed or opened again
  // meanwhile).
  void lose_device(int fd);
  // A gone device is opened again when its pace allows; true when it is
  // back.
  bool reopen();

  const char* m_name;
  const bool m_names_device;
  const SerialCloseLog m_close_log;
  std::shared_mutex m_lock;       // the descriptor's life: shared while it is used
  std::mutex m_write_lock;        // one writer at a time
  std::atomic<int> m_fd{-1};      // changed only under the exclusive lock
  std::atomic<int> m_closers{0};  // closes waiting for the lock
  CWakeFd m_close_wake;           // ends the wait of a read when a close comes
  // open_memory: the bytes and the next to read (under the exclusive lock).
  std::atomic<bool> m_in_memory{false};
  std::vector<uint8_t> m_memory;
  size_t m_memory_pos = 0;
  // The device is gone: m_lost_device could not be opened, or writes to
  // the open device failed.
  std::atomic<bool> m_lost{false};
  std::mutex m_lost_lock;
  std::string m_lost_device;  // under m_lost_lock
  std::string m_device;       // the open device's path (exclusive lock)
  SerialLine m_line;          // its line settings (exclusive lock)
  bool m_reopens = true;      // it is opened again when gone (exclusive lock)
  // The open device went away; the next try to open it again (steady ms).
  std::atomic<bool> m_gone{false};
  std::atomic<int64_t> m_reopen_at{0};
};
