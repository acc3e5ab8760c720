// The serial port of the listening device parts and the weather station
// part, against a scripted station on a pseudo-terminal pair.
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "daemon/devices/serial_part_test_util.h"
#include "devices/elsnerd.h"
#include "eis_codec.h"
#include "settings_gate.h"

using devtest::data_point;
using devtest::LogCapture;
using devtest::PtyPair;
using devtest::wait_until;

namespace {

// The sixteen fields of a station frame in frame order.
struct Weather {
  std::string temp = "+21.5", south = "05", west = "00", east = "12", twilight = "N",
              daylight = "999", wind = "03.4", rain = "N", weekday = "3", day = "15", month = "05",
              year = "24", hour = "12", minute = "30", second = "45", summer = "J";
};

// "W", the fields, the decimal sum of the bytes so far and ETX.
std::string frame(const Weather& w, int sum_delta = 0) {
  std::string f = "W" + w.temp + w.south + w.west + w.east + w.twilight + w.daylight + w.wind +
                  w.rain + w.weekday + w.day + w.month + w.year + w.hour + w.minute + w.second +
                  w.summer;
  int sum = 0;
  for (unsigned char c : f) sum += c;
  char digits[16];
  snprintf(digits, sizeof(digits), "%04d", sum + sum_delta);
  return f + digits + "\x03";
}

double float_value(const _eib_telegram& t) { return ReadFloat32BE(t.data); }

}  // namespace

// ------------------------------------------------------------ the port

TEST(SerialDevicePort, BaudCodesMapToLineSpeeds) {
  const struct {
    int code;
    int baud;
  } cases[] = {{0, 110},     {1, 300},     {6, 9600},    {7, 9600},  {8, 19200}, {10, 57600},
               {12, 115200}, {13, 115200}, {14, 115200}, {15, 9600}, {20, 9600}, {-1, 9600}};
  for (const auto& c : cases) EXPECT_EQ(CSerial_Serial::line_speed(c.code), c.baud) << c.code;
}

// The settings offer rates and two stop bits the line cannot run at: each
// opening says once what it runs at instead; a line that runs as set says
// nothing.
TEST(SerialDevicePort, OpeningSaysOnceWhatTheLineRunsAtWhenItDiffersFromTheSetting) {
  const struct {
    int baud_code, stopbit;
    const char* line;  // what follows the path; empty: no line
  } cases[] = {
      {7, 0, " runs at 9600 baud, 1 stop bit; set are 14400 baud, 1 stop bits\n"},
      {10, 0, " runs at 57600 baud, 1 stop bit; set are 56000 baud, 1 stop bits\n"},
      {13, 0, " runs at 115200 baud, 1 stop bit; set are 128000 baud, 1 stop bits\n"},
      {14, 1, " runs at 115200 baud, 1 stop bit; set are 256000 baud, 2 stop bits\n"},
      {6, 1, " runs at 9600 baud, 1 stop bit; set are 9600 baud, 2 stop bits\n"},
      {20, 0, " runs at 9600 baud, 1 stop bit; set are baud-rate code 20, 1 stop bits\n"},
      {6, 0, ""},
      {12, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud_code);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LogCapture log;
    CSerial_Serial port;
    ASSERT_EQ(port.open(pty.slave_path.c_str(), c.baud_code, 1, c.stopbit, 0), 1);
    ASSERT_EQ(port.open(pty.slave_path.c_str(), c.baud_code, 1, c.stopbit, 0), 1);  // already open
    EXPECT_EQ(LogCapture::count(" runs at "), c.line[0] != 0 ? 1 : 0) << LogCapture::text();
    if (c.line[0] != 0) {
      EXPECT_EQ(LogCapture::count_line("CSerial_Serial::open " + pty.slave_path + c.line), 1)
          << LogCapture::text();
    }
  }
}

TEST(SerialDevicePort, OpenSetsTheLineFromTheCodes) {
  const struct {
    int baud_code, databit, stopbit, parity;
    speed_t speed;
    tcflag_t size;
  } cases[] = {
      {7, 1, 1, 0, B9600, CS8},     // 14400 is not a line speed; 2 stop bits are not used
      {13, 0, 0, 1, B115200, CS8},  // 128000 runs at 115200; a pty keeps 8 data bits
      {20, 1, 0, 2, B9600, CS8},    // unknown code
      {0, 1, 0, 0, B110, CS8},
  };
  for (const auto& c : cases) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSerial_Serial port;
    ASSERT_EQ(port.open(pty.slave_path.c_str(), c.baud_code, c.databit, c.stopbit, c.parity), 1);
    struct termios tio;
    ASSERT_EQ(tcgetattr(port.fd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.baud_code;
    EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.baud_code;
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.baud_code;
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u) << c.baud_code;
    EXPECT_EQ(tio.c_lflag, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 5);
  }
}

TEST(SerialDevicePort, ReadsWritesAndClosesOnce) {
  LogCapture log;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerial_Serial port;
  ASSERT_EQ(port.open(pty.slave_path.c_str(), 6, 1, 0, 0), 1);
  EXPECT_EQ(port.open(pty.slave_path.c_str(), 6, 1, 0, 0), 1);  // already open
  EXPECT_EQ(LogCapture::count("CSerial_Serial::open - OK"), 1);

  ASSERT_TRUE(pty.write({1, 2, 3}));
  uint8_t buf[3] = {};
  EXPECT_EQ(port.read(buf, 3), 3);
  EXPECT_EQ(buf[2], 3);
  const uint8_t out[] = {9, 8};
  EXPECT_EQ(port.write(out, 2), 2);
  EXPECT_EQ(pty.read(2), std::vector<uint8_t>({9, 8}));

  const int fd = port.fd();
  EXPECT_EQ(port.close(), 1);
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(LogCapture::count("CSerial_Serial::close m_fd_read"), 1);
  EXPECT_EQ(LogCapture::count("CSerial_Serial::close m_fd_write"), 1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed, and only the one descriptor

  EXPECT_EQ(port.read(buf, 1), 0);
  EXPECT_EQ(port.write(out, 2), 0);
  EXPECT_EQ(LogCapture::count("CSerial_Serial::read - invalid_handle_value"), 1);
  EXPECT_EQ(LogCapture::count("CSerial_Serial::write - INVALID_HANDLE_VALUE"), 1);
}

TEST(SerialDevicePort, MissingDeviceFailsAndStaysClosed) {
  LogCapture log;
  CSerial_Serial port;
  EXPECT_EQ(port.open("/nonexistent/tty-x", 6, 1, 0, 0), 0);
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(LogCapture::count("Error while opening serial device: "), 1);
  EXPECT_EQ(LogCapture::count("/nonexistent/tty-x"), 2);  // the open line and the path alone
}

// ------------------------------------------------------------ the station part

class SerialDevicePart : public devtest::SerialPartFixture<CQuarzel_ELSNERD> {
 protected:
  void SetUp() override {
    SerialPartFixture::SetUp();
    enable(config.m_serial_config);
    _eib_unit* u = config.m_serial_config.Unit;
    u[0] = data_point(9, 0, 0);     // temperature, 4-byte float
    u[1] = data_point(14, 0, 1);    // sun south
    u[4] = data_point(1, 0, 4);     // twilight
    u[6] = data_point(9, 0, 6);     // wind
    u[7] = data_point(1, 0, 7);     // rain
    u[13] = data_point(15, 0, 13);  // minute as text
    u[15] = data_point(1, 0, 15);   // summer time
  }
};

TEST_F(SerialDevicePart, FrameFieldsBecomeWriteTelegramsOnChannel46) {
  Weather w;
  w.temp = "-05.2";
  w.rain = "?";
  w.twilight = "J";
  ASSERT_EQ(start(), 1);
  send(frame(w));
  ASSERT_TRUE(recorder.wait_size(6));
  ASSERT_TRUE(quiet(200));

  // Slots without a data point are skipped; twilight 1 and summer time 1
  // changed, rain "?" is no value: the slot keeps its 0.
  const std::vector<devtest::Routed> all = recorder.all();
  EXPECT_EQ(all.size(), 6u);
  for (const devtest::Routed& r : all) {
    EXPECT_EQ(r.channel, 46);
    EXPECT_EQ(r.t.cmd, CMD_WRITE);
    EXPECT_EQ(std::vector<uint8_t>(r.t.src, r.t.src + 3),
              std::vector<uint8_t>(devtest::kOwnAddr, devtest::kOwnAddr + 3));
  }
  ASSERT_EQ(recorder.to(1, 0, 0).size(), 1u);
  EXPECT_FLOAT_EQ(float_value(recorder.to(1, 0, 0)[0]), -5.2f);
  EXPECT_EQ(recorder.to(1, 0, 1)[0].data[0], 5);
  EXPECT_EQ(recorder.to(1, 0, 4)[0].data[0], 1);
  EXPECT_FLOAT_EQ(float_value(recorder.to(1, 0, 6)[0]), 3.4f);
  EXPECT_TRUE(recorder.to(1, 0, 7).empty());
  EXPECT_EQ(part->slot(7).get_value(), 0);
  const _eib_telegram minute = recorder.to(1, 0, 13).at(0);
  EXPECT_EQ(minute.len, 14);
  EXPECT_STREQ(reinterpret_cast<const char*>(minute.data), "30");
  EXPECT_EQ(recorder.to(1, 0, 15)[0].data[0], 1);

  // Rain "J" is 1.
  w.rain = "J";
  send(frame(w));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 7).size() == 1; }));
  EXPECT_EQ(recorder.to(1, 0, 7)[0].data[0], 1);
}

// A station that cannot measure a number or tell a yes/no sends "?" in its
// field: that is no value (a wind of 0 would call off the wind protection,
// a rain of 0 reads "no rain").
TEST_F(SerialDevicePart, UnknownFieldsGiveNoValue) {
  config.m_serial_config.Unit[5] = data_point(9, 0, 5);  // daylight
  ASSERT_EQ(start(), 1);
  Weather known;
  known.rain = "J";
  send(frame(known));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 15).size() == 1; }));
  Weather unknown;
  unknown.temp = "?????";
  unknown.wind = "??.?";
  unknown.daylight = "???";
  unknown.rain = "?";
  unknown.summer = "?";
  unknown.minute = "31";  // a field that changed: the frame was taken
  send(frame(unknown));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 13).size() == 2; }));
  ASSERT_TRUE(quiet(200));
  EXPECT_EQ(recorder.to(1, 0, 0).size(), 1u);
  EXPECT_EQ(recorder.to(1, 0, 5).size(), 1u);
  EXPECT_EQ(recorder.to(1, 0, 6).size(), 1u);
  EXPECT_EQ(recorder.to(1, 0, 7).size(), 1u);
  EXPECT_EQ(recorder.to(1, 0, 15).size(), 1u);
  EXPECT_EQ(part->slot(7).get_value(), 1);
  EXPECT_EQ(part->slot(15).get_value(), 1);
  EXPECT_DOUBLE_EQ(part->slot(0).get_value(), 21.5);
  EXPECT_DOUBLE_EQ(part->slot(5).get_value(), 999);
  EXPECT_FLOAT_EQ(static_cast<float>(part->slot(6).get_value()), 3.4f);
}

TEST_F(SerialDevicePart, GarbageBeforeTheStartAndZeroBytesDoNotShiftTheFrame) {
  ASSERT_EQ(start(), 1);
  std::string f = frame(Weather());
  std::vector<uint8_t> bytes = devtest::bytes_of("xx12\r\n" + f.substr(0, 8));
  bytes.push_back(0);
  bytes.push_back(0);
  for (char c : f.substr(8)) bytes.push_back(static_cast<uint8_t>(c));
  send_bytes(bytes);
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 6).size() == 1; }));
  EXPECT_FLOAT_EQ(float_value(recorder.to(1, 0, 0).at(0)), 21.5f);
  EXPECT_FLOAT_EQ(float_value(recorder.to(1, 0, 6).at(0)), 3.4f);
}

TEST_F(SerialDevicePart, BadFramesAreDroppedWithTheirLogLine) {
  LogCapture log;
  ASSERT_EQ(start(), 1);
  send(frame(Weather(), 1));  // wrong sum
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_ELSNERD::parse_elsner() - wrong checksum", 1));
  EXPECT_EQ(recorder.size(), 0u);
  EXPECT_EQ(part->slot(0).get_value(), 0);
  send(frame(Weather()));  // a good frame in between
  ASSERT_TRUE(wait_until([&] { return recorder.size() > 0; }));
  send("\x03");  // ETX before any "W"
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_ELSNERD::parse_elsner() - wrong checksum", 2));
}

TEST_F(SerialDevicePart, AStationSendingOnlyBadFramesIsLoggedOnce) {
  LogCapture log;
  ASSERT_EQ(start(), 1);
  Weather w;
  for (int k = 0; k < 5; k++) {
    send(frame(w, 1));  // wrong sum, once a second on a real line
  }
  w.temp = "+22.5";
  send(frame(w));
  ASSERT_TRUE(wait_until([&] { return part->slot(0).get_value() == 22.5; }));
  EXPECT_EQ(LogCapture::count("CQuarzel_ELSNERD::parse_elsner() - wrong checksum"), 1);
}

TEST_F(SerialDevicePart, UnchangedWeatherIsSentAgainOnlyAfterAMinute) {
  SetClock(&clock);
  ASSERT_EQ(start(), 1);
  const std::string f = frame(Weather());
  send(f);
  ASSERT_TRUE(recorder.wait_size(5));
  ASSERT_TRUE(quiet(200));
  const size_t first = recorder.size();

  send(f);
  send(f);
  EXPECT_TRUE(quiet(700));

  // The send-all flag sends every field with a data point once more, also
  // those that never changed from 0 (twilight, rain).
  const size_t kFieldsWithDataPoints = 7;
  clock.advance_ms(60000);
  ASSERT_TRUE(send_until(f, [&] { return recorder.size() >= first + kFieldsWithDataPoints; }));
  EXPECT_TRUE(quiet(300));
  EXPECT_EQ(recorder.size(), first + kFieldsWithDataPoints);
  EXPECT_EQ(recorder.to(1, 0, 7).size(), 1u);
}

// A reload of the settings (a file saved from a panel) waits for the part's
// turn: a silent line (a station unplugged, or on another interface than
// the one just saved) does not keep it waiting, and the line is read again
// after it.
TEST_F(SerialDevicePart, ASilentLineDoesNotKeepAReloadWaiting) {
  LogCapture log;
  ASSERT_EQ(start(), 1);
  // From this line on the thread waits for the line inside its turn.
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_ELSNERD::thread_seriald_write - enter"));
  {
    CSettingsReload reload(10000);  // the turn would take 22 silent reads
    EXPECT_TRUE(reload);
  }
  send(frame(Weather()));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 6).size() == 1; }));
}

// A station whose adapter is unplugged (the device goes away under the
// open port) and plugged in again under the same name: the port is closed
// with one line, opened again once the device is back (one line), and the
// station's frames reach the data points again.
TEST_F(SerialDevicePart, AnUnpluggedAdapterIsOpenedAgainWhenItIsBack) {
  const char* const link = "station-tty";  // the name the adapter gets
  ::unlink(link);
  ASSERT_EQ(::symlink(pty.slave_path.c_str(), link), 0);
  CopyText(config.m_serial_config.m_comm_port, sizeof(config.m_serial_config.m_comm_port), link);
  LogCapture log;
  ASSERT_EQ(start(), 1);
  send(frame(Weather()));
  ASSERT_TRUE(wait_until([&] { return recorder.to(1, 0, 0).size() == 1; }));

  pty.master.reset();  // unplugged
  ASSERT_TRUE(
      LogCapture::wait_for("CSerial_Serial::station-tty is gone, opened again when it is back\n"));
  bustest::PtyPair back;  // plugged in again
  ASSERT_TRUE(back.ok());
  ::unlink(link);
  ASSERT_EQ(::symlink(back.slave_path.c_str(), link), 0);
  ASSERT_TRUE(LogCapture::wait_for("CSerial_Serial::station-tty is back\n"));

  Weather w;
  w.temp = "+18.0";
  bool flows = false;
  for (int i = 0; i < 20 && !flows; ++i) {
    ASSERT_TRUE(back.write(devtest::bytes_of(frame(w))));
    flows = wait_until([&] { return recorder.to(1, 0, 0).size() == 2; }, 500);
  }
  ASSERT_TRUE(flows);
  EXPECT_FLOAT_EQ(float_value(recorder.to(1, 0, 0)[1]), 18.0f);
  EXPECT_EQ(LogCapture::count("is gone, opened again"), 1);
  EXPECT_EQ(LogCapture::count("station-tty is back"), 1);
  EXPECT_TRUE(part->thread_flag());
}

TEST_F(SerialDevicePart, RoutedTelegramsAreNeverTaken) {
  ASSERT_EQ(start(), 1);
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 0, 0);
  part->OnNetvar(t);
  EXPECT_EQ(part->queue_size(), 0u);
}

TEST_F(SerialDevicePart, StartStopAndAPortThatDoesNotOpen) {
  LogCapture log;
  config.m_serial_config.m_fuse_it = 0;
  EXPECT_EQ(start(), 0);
  EXPECT_FALSE(part->reports_running());

  // A missing device: started, but the thread ends its work at once.
  config.m_serial_config.m_fuse_it = 1;
  CopyText(config.m_serial_config.m_comm_port, SERIAL_DEVICE_PORT_SIZE, "/nonexistent/tty-x");
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(LogCapture::wait_for("CQuarzel_ELSNERD::thread_seriald_write - leave"));
  EXPECT_EQ(LogCapture::count("CQuarzel_ELSNERD::thread_seriald_write - enter"), 1);
  EXPECT_TRUE(wait_until([&] { return !part->reports_running(); }));

  // On the station's line it runs until stop, which does not wait for the
  // silent line.
  CopyText(config.m_serial_config.m_comm_port, SERIAL_DEVICE_PORT_SIZE, pty.slave_path.c_str());
  EXPECT_EQ(part->start(), 1);
  EXPECT_TRUE(part->port().is_open());
  EXPECT_TRUE(LogCapture::wait_for("CQuarzel_ELSNERD::thread_seriald_write - enter", 2));
  send(frame(Weather()));  // read: the thread works on the line
  ASSERT_TRUE(wait_until([&] { return !recorder.to(1, 0, 0).empty(); }));
  EXPECT_TRUE(part->reports_running());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(part->stop(), 1);
  // Below the 2 s stop gives a thread that does not leave (generous: loaded
  // machines).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_FALSE(part->thread_flag());
  EXPECT_FALSE(part->reports_running());
  EXPECT_FALSE(part->port().is_open());
}
