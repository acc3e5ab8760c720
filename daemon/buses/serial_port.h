// Small termios helpers shared by the serial links of the daemon: open a
// device in raw form, set up the line, wait for bytes with a bounded wait.
// Each link keeps its own log lines; these helpers only report which step
// failed.
#pragma once

#include <termios.h>

#include <cstdint>

enum class SerialParity : uint8_t { None, Even, Odd };

struct SerialLine {
  int baud = 19200;
  int data_bits = 8;  // 5..8
  SerialParity parity = SerialParity::None;
  int stop_bits = 1;  // 1 or 2
  uint8_t vmin = 1;   // termios VMIN
  uint8_t vtime = 0;  // termios VTIME, tenths of a second
};

// The step of SerialSetupLine that failed.
enum class SerialSetupStep : uint8_t {
  Ok,
  GetAttributes,  // tcgetattr
  OutputSpeed,    // cfsetospeed
  InputSpeed,     // cfsetispeed
  SetAttributes,  // tcsetattr
  Flush,          // tcflush
};

// The termios speed constant of a baud rate; B0 when the rate is not one of
// the standard rates.
speed_t SerialSpeed(int baud);

// Opens path for reading and writing, without becoming the controlling
// terminal, with synchronous writes, then switches the descriptor to
// blocking reads (no asynchronous notification: no SIGIO). -1 on failure
// (errno set).
int SerialOpenDevice(const char* path);

// True for the slave side of a pseudo-terminal.
bool SerialIsPseudoTerminal(int fd);

// Raw line set-up: parity checking and break ignoring on input, no input or
// output processing, receiver on, hang-up on close, modem lines ignored, no
// flow control, no echo or signals; the given character size, parity, stop
// bits, speed and read minimum/time; applied at once, then both queues
// flushed. A pseudo-terminal that refuses the parity bits is set up
// without them; that is no failure.
SerialSetupStep SerialSetupLine(int fd, const SerialLine& line);
// Logs the two lines of a failed set-up step; true (nothing logged) for Ok.
bool SerialLogSetupStep(SerialSetupStep step);

// Waits up to wait_ms for fd to become readable and reads what is there,
// at most count bytes. Returns the number read, 0 when nothing came within
// the wait, -1 on an error or a hang-up of the other end.
int SerialReadSome(int fd, uint8_t* buf, int count, int wait_ms);
