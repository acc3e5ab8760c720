// The serial transport every serial link uses, over a pseudo-terminal pair
// (the test plays the device on the master side): the line set-up, bounded
// reads, whole writes, close from another thread during a read, and the
// link's own log lines.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "buses/serial_port.h"
#include "daemon/buses/bus_test_util.h"

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::wait_until;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Milliseconds one call of f takes.
template <typename F>
long long ElapsedMs(F f) {
  const auto begin = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               begin)
      .count();
}

// Times the calling thread went to sleep so far.
long Sleeps() {
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  return use.ru_nvcsw;
}

// Bytes received on the port's side and not read yet.
int Unread(const CSerialPort& port) {
  int n = 0;
  return ioctl(port.fd(), FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace

TEST(SerialPort, OpenSetsTheRawLine) {
  struct Case {
    SerialLine line;
    speed_t speed;
  };
  const Case cases[] = {
      {SerialLine{19200, 8, SerialParity::Even, 1}, B19200},
      {SerialLine{115200, 8, SerialParity::None, 1}, B115200},
      {SerialLine{110, 7, SerialParity::Odd, 2}, B110},
      {SerialLine{14400, 8, SerialParity::None, 1}, B9600},  // no standard rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.baud);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerialPort port("CSerial_Test", true, SerialCloseLog::None);
    ASSERT_EQ(1, port.open(pty.slave_path.c_str(), c.line));
    struct termios tio;
    ASSERT_EQ(0, tcgetattr(port.fd(), &tio));
    EXPECT_EQ(c.speed, cfgetospeed(&tio));
    EXPECT_EQ(c.speed, cfgetispeed(&tio));
    EXPECT_EQ(c.line.stop_bits == 2, (tio.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(static_cast<tcflag_t>(CREAD | CLOCAL), tio.c_cflag & (CREAD | CLOCAL | CRTSCTS));
    // A pseudo-terminal keeps 8 data bits and may drop the parity bits.
    EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
    if (tio.c_cflag & PARENB) {
      EXPECT_EQ(c.line.parity == SerialParity::Odd, (tio.c_cflag & PARODD) != 0);
    }
    EXPECT_EQ(0u, tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_EQ(0u, tio.c_oflag & OPOST);
    EXPECT_EQ(0u, tio.c_lflag);
    EXPECT_EQ(1, tio.c_cc[VMIN]);
    EXPECT_EQ(5, tio.c_cc[VTIME]);
    // Raw both ways: CR and LF pass unchanged.
    const std::vector<uint8_t> crlf = {'\r', '\n', 0x00, 0xFF};
    EXPECT_EQ(4, port.write(crlf.data(), 4));
    EXPECT_EQ(crlf, pty.read(4));
    ASSERT_TRUE(pty.write(crlf));
    uint8_t in[4] = {};
    EXPECT_EQ(4, port.read(in, 4, SerialReadAttempts(20, 250)));
    EXPECT_EQ(crlf, std::vector<uint8_t>(in, in + 4));
  }
}

TEST(SerialPort, AReadGathersPiecesUntilCountIsIn) {
  LogCapture log;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port("CSerial_Test", true, SerialCloseLog::None);
  ASSERT_EQ(1, port.open(pty.slave_path.c_str(), SerialLine{}));
  // Open again: nothing new.
  EXPECT_EQ(1, port.open(pty.slave_path.c_str(), SerialLine{}));
  EXPECT_EQ(1, LogCapture::count_line("CSerial_Test::open " + pty.slave_path + "\n"));

  ASSERT_TRUE(pty.write(Bytes("12")));
  ASSERT_TRUE(wait_until([&] { return Unread(port) == 2; }));
  std::atomic<int> got{-1};
  uint8_t buf[8] = {};
  std::thread reader([&] { got.store(port.read(buf, 4, SerialReadAttempts(20, 250))); });
  // The second piece comes once the reader has taken the first.
  ASSERT_TRUE(wait_until([&] { return Unread(port) == 0; }));
  ASSERT_TRUE(pty.write(Bytes("345")));
  ASSERT_TRUE(wait_until([&] { return got.load() >= 0; }));
  reader.join();
  EXPECT_EQ(4, got.load());
  EXPECT_EQ("1234", std::string(reinterpret_cast<char*>(buf), 4));
  // The rest, then nothing: a read while data comes ends at the first
  // empty wait.
  EXPECT_EQ(1, port.read(buf, 4, SerialReadWhileData(20)));
  EXPECT_EQ('5', buf[0]);
}

TEST(SerialPort, ReadsGiveUpWithinTheirBudget) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port("CSerial_Test", true, SerialCloseLog::None);
  ASSERT_EQ(1, port.open(pty.slave_path.c_str(), SerialLine{}));
  // Budget, bytes asked, the least time it takes.
  struct Case {
    SerialReadBudget budget;
    int count;
    int min_ms;
  };
  const Case cases[] = {
      {SerialReadAttempts(10, 5), 4, 45},          // five attempts in all
      {SerialReadPerMissingByte(10, 2), 3, 55},    // two attempts per missing byte
      {SerialReadWhileData(10), 4, 9},             // the first empty wait ends it
      {SerialReadAttempts(10, 25), 1, 245},        // the alarm panel's byte
      {SerialReadPerMissingByte(10, 20), 2, 395},  // a meter's two bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_ms);
    uint8_t buf[8];
    int got = -1;
    const long sleeps = Sleeps();
    const long long ms = ElapsedMs([&] { got = port.read(buf, c.count, c.budget); });
    EXPECT_EQ(0, got);
    EXPECT_GE(ms, c.min_ms);
    EXPECT_LT(ms, 5000);
    // The attempts are one wait on the port, not one wake-up each.
    EXPECT_LE(Sleeps() - sleeps, 3);
  }

  // The far end gone: each failed attempt still takes its time (no busy
  // loop), or the pause asked for.
  pty.master.reset(-1);
  uint8_t buf[2];
  EXPECT_GE(ElapsedMs([&] { EXPECT_EQ(0, port.read(buf, 2, SerialReadAttempts(10, 5))); }), 45);
  SerialReadBudget short_pause = SerialReadAttempts(1000, 3);
  short_pause.error_pause_ms = 1;
  EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(0, port.read(buf, 2, short_pause)); }), 1000);
}

TEST(SerialPort, AByteDuringALongWaitEndsIt) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port("CSerial_Test", true, SerialCloseLog::None);
  ASSERT_EQ(1, port.open(pty.slave_path.c_str(), SerialLine{}));
  std::atomic<int> got{-1};
  uint8_t buf[1] = {};
  // Its budget is longer than the test waits.
  std::thread reader([&] { got.store(port.read(buf, 1, SerialReadAttempts(10, 3000))); });
  ASSERT_TRUE(pty.write(Bytes("x")));
  ASSERT_TRUE(wait_until([&] { return got.load() >= 0; }));
  reader.join();
  EXPECT_EQ(1, got.load());
  EXPECT_EQ('x', buf[0]);
}

TEST(SerialPort, CloseFromAnotherThreadEndsARead) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port("CSerial_Test", true, SerialCloseLog::None);
  ASSERT_EQ(1, port.open(pty.slave_path.c_str(), SerialLine{}));
  const int fd = port.fd();
  std::atomic<bool> started{false};
  std::atomic<int> got{-1};
  std::thread reader([&] {
    uint8_t buf[4];
    started.store(true);
    // Without the close this read would wait for hours.
    got.store(port.read(buf, 4, SerialReadAttempts(10, 1000000)));
  });
  ASSERT_TRUE(wait_until([&] { return started.load(); }));
  EXPECT_TRUE(port.close());
  EXPECT_TRUE(wait_until([&] { return got.load() >= 0; }));
  reader.join();
  EXPECT_EQ(0, got.load());
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(-1, fcntl(fd, F_GETFD));
  EXPECT_FALSE(port.close());
}

TEST(SerialPort, LogLinesCarryTheLinkNameAndItsCloseStyle) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string tty = pty.slave_path;
  using Lines = std::vector<std::string>;
  const Lines setup_failed = {"tcgetattr\n",
                              "Problem with device: Could not get terminal attributes.\n"};
  struct Case {
    bool names_device;
    SerialCloseLog close_log;
    Lines missing;    // after "CSerial_X::open /nonexistent/tty\n"
    Lines not_a_tty;  // after "CSerial_X::open /dev/null\n" and the set-up lines
    Lines closes;     // close of an open port, then of a closed one
  };
  const Case cases[] = {
      {true,
       SerialCloseLog::None,
       {"Error while opening serial device: ", "/nonexistent/tty", "\n"},
       {},
       {}},
      {false,
       SerialCloseLog::Always,
       {"Error while opening serial device\n", "CSerial_X::close\n"},
       {"CSerial_X::close\n"},
       {"CSerial_X::close\n", "CSerial_X::close\n"}},
      {false,
       SerialCloseLog::Descriptors,
       {"Error while opening serial device\n"},
       {"CSerial_X::close m_fd_read\n", "CSerial_X::close m_fd_write\n"},
       {"CSerial_X::close m_fd_read\n", "CSerial_X::close m_fd_write\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.close_log));
    LogCapture log;
    CSerialPort port("CSerial_X", c.names_device, c.close_log);

    EXPECT_EQ(0, port.open("/nonexistent/tty", SerialLine{}));
    Lines want = {"CSerial_X::open /nonexistent/tty\n"};
    want.insert(want.end(), c.missing.begin(), c.missing.end());
    EXPECT_EQ(want, LogCapture::lines());

    LogCapture::clear();
    EXPECT_EQ(-1, port.open("/dev/null", SerialLine{}));
    EXPECT_FALSE(port.is_open());
    want = {"CSerial_X::open /dev/null\n"};
    want.insert(want.end(), setup_failed.begin(), setup_failed.end());
    want.insert(want.end(), c.not_a_tty.begin(), c.not_a_tty.end());
    EXPECT_EQ(want, LogCapture::lines());

    LogCapture::clear();
    uint8_t b[2] = {1, 2};
    EXPECT_EQ(0, port.write(b, 2));
    EXPECT_EQ(0, port.read(b, 2, SerialReadWhileData(10)));
    EXPECT_EQ(Lines({"CSerial_X::write - INVALID_HANDLE_VALUE\n",
                     "CSerial_X::read - invalid_handle_value\n"}),
              LogCapture::lines());

    LogCapture::clear();
    ASSERT_EQ(1, port.open(tty.c_str(), SerialLine{}));
    EXPECT_EQ(Lines({"CSerial_X::open " + tty + "\n", "CSerial_X::open - OK\n"}),
              LogCapture::lines());

    LogCapture::clear();
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.close());
    EXPECT_EQ(c.closes, LogCapture::lines());
  }
}

// A device that goes (unplugged: its writes fail, it cannot be opened) is
// one line when it goes and one when it comes back, however often its link
// tries in between; a device missing from the start the same.
TEST(SerialPort, ADeviceThatIsGoneIsLoggedWhenItGoesAndWhenItComesBack) {
  using Lines = std::vector<std::string>;
  auto plug = std::make_unique<PtyPair>();
  ASSERT_TRUE(plug->ok());
  const std::string link = "tty_link";  // in the test's own folder
  ASSERT_EQ(symlink(plug->slave_path.c_str(), link.c_str()), 0);
  LogCapture log;
  CSerialPort port("CSerial_X", true, SerialCloseLog::Always);
  ASSERT_EQ(1, port.open(link.c_str(), SerialLine{}));
  EXPECT_FALSE(port.lost());

  plug.reset();  // unplugged
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink("no_such_device", link.c_str()), 0);
  uint8_t b[2] = {1, 2};
  for (int i = 0; i < 50; ++i) EXPECT_EQ(-1, port.write(b, 2));
  EXPECT_TRUE(port.lost());
  EXPECT_TRUE(port.close());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(0, port.open(link.c_str(), SerialLine{}));

  PtyPair again;  // plugged in again
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(again.slave_path.c_str(), link.c_str()), 0);
  ASSERT_EQ(1, port.open(link.c_str(), SerialLine{}));
  EXPECT_FALSE(port.lost());
  EXPECT_EQ(2, port.write(b, 2));
  EXPECT_EQ(Lines({"CSerial_X::open tty_link\n", "CSerial_X::open - OK\n",
                   "CSerial_X::tty_link is gone, opened again when it is back\n",
                   "CSerial_X::close\n", "CSerial_X::open tty_link\n", "CSerial_X::open - OK\n"}),
            LogCapture::lines());

  LogCapture::clear();
  CSerialPort missing("CSerial_X", true, SerialCloseLog::Always);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(0, missing.open("no_such_device", SerialLine{}));
  EXPECT_EQ(Lines({"CSerial_X::open no_such_device\n", "Error while opening serial device: ",
                   "no_such_device", "\n", "CSerial_X::close\n"}),
            LogCapture::lines());
}

TEST(SerialPort, APortOnBytesInMemoryReadsThemInOrderThenCloses) {
  CSerialPort port("CSerial_X", false, SerialCloseLog::None);
  const std::vector<uint8_t> bytes = Bytes("abcde");
  port.open_memory(bytes.data(), bytes.size());
  EXPECT_TRUE(port.is_open());
  uint8_t buf[8] = {};
  EXPECT_EQ(3, port.read(buf, 3, SerialReadAttempts(10, 1)));
  EXPECT_EQ(2, port.write(buf, 2));
  EXPECT_EQ(2, port.read(buf + 3, 8, SerialReadAttempts(10, 1)));
  EXPECT_EQ(Bytes("abcde"), std::vector<uint8_t>(buf, buf + 5));
  EXPECT_TRUE(port.is_open());
  // Used up: the next read brings nothing at once and closes the port.
  EXPECT_EQ(
      0, ElapsedMs([&] { EXPECT_EQ(0, port.read(buf, 1, SerialReadAttempts(1000, 5))); }) / 1000);
  EXPECT_FALSE(port.is_open());
  EXPECT_FALSE(port.close());
}
