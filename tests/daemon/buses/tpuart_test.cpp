// TP-UART link: the TP1 frame codec, the serial port on a pseudo-terminal
// and the frame object with its reader, against a scripted coupler on the
// master side of the pair.
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "buses/serial_eib.h"
#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "test_support/tpuart_streams.h"

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::wait_until;

namespace {

std::vector<uint8_t> frame_bytes(const CEibMessage_Uart& m) {
  return std::vector<uint8_t>(m.frame(), m.frame() + m.frame_size());
}

// A frame as the coupler would put it on the line.
std::vector<uint8_t> bus_frame(uint8_t control, uint8_t cmd, const std::vector<uint8_t>& data,
                               int length) {
  CEibMessage_Uart m;
  m.init(cmd);
  m.set_source(1, 1, 20);
  m.set_destination(2, 3, 4);
  m.set_data(data.data(), length);
  m.frame()[0] = control;
  std::vector<uint8_t> f = frame_bytes(m);
  f.back() = CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size()) - 1);
  return f;
}

// An extended frame from 1.1.20 to 2/3/4 as the coupler passes it on:
// control field, extended control field (address type, routing counter,
// frame format), addresses, the 8-bit length of what follows the transport
// control octet, the transport control octet, the application octet and
// data (tpdu), the checksum.
std::vector<uint8_t> extended_frame(uint8_t control, uint8_t extended_control,
                                    const std::vector<uint8_t>& tpdu) {
  std::vector<uint8_t> f = {
      control, extended_control, 0x11, 20, (2 << 3) | 3, 4, static_cast<uint8_t>(tpdu.size() - 1)};
  f.insert(f.end(), tpdu.begin(), tpdu.end());
  f.push_back(CEibMessage_Uart::checksum(f.data(), static_cast<int>(f.size())));
  return f;
}

// Data that read as frame starts and as whole frames byte by byte: a
// standard group write to 2/3/4 and the starts of more.
std::vector<uint8_t> frame_like_data(size_t size) {
  std::vector<uint8_t> data;
  const std::vector<uint8_t> inner = bus_frame(0xBC, CMD_WRITE, {0x2A}, 2);
  while (data.size() < size) {
    data.insert(data.end(), inner.begin(), inner.end());
    data.insert(data.end(), {0xBC, 0xB0, 0x17, 0x8B});
  }
  data.resize(size);
  return data;
}

// A group write from 1.1.10 to 1/2/3: length field len, first data byte
// data0.
CEibMessage_Uart write_frame(uint8_t len = 1, uint8_t data0 = 1) {
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  t.len = len;
  t.data[0] = data0;
  const uint8_t source[3] = {1, 1, 10};
  CEibMessage_Uart m;
  m.from_telegram(t, source, false);
  return m;
}

}  // namespace

TEST(TpUartFrame, WriteOfOneByteValueEncodesAsIndexPairs) {
  CEibMessage_Uart m = write_frame(2, 0x5A);

  const uint8_t octets[9] = {0xBC, 0x11, 0x0A, 0x0A, 0x03, 0xE2, 0x00, 0x80, 0x5A};
  std::vector<uint8_t> expected;
  for (int i = 0; i < 9; i++) {
    expected.push_back(static_cast<uint8_t>(0x80 | i));
    expected.push_back(octets[i]);
  }
  expected.push_back(0x49);
  expected.push_back(CEibMessage_Uart::checksum(octets, 9));

  int size = m.encode_transmit();
  EXPECT_EQ(std::vector<uint8_t>(m.transmit(), m.transmit() + size), expected);
  EXPECT_TRUE(m.verify_checksum());
  EXPECT_EQ(m.frame()[9], CEibMessage_Uart::checksum(octets, 9));
}

TEST(TpUartFrame, FieldsRoundTripThroughTelegram) {
  struct Case {
    uint8_t cmd;
    uint8_t len;
    std::vector<uint8_t> data;
    bool routing7;
    uint8_t octet5;
  };
  const Case cases[] = {
      {CMD_WRITE, 1, {0x01}, false, 0xE1},           // switch: value in the command octet
      {CMD_READ, 1, {0x00}, true, 0xF1},             // routing counter 7
      {CMD_RESPONSE, 3, {0x0C, 0x1A}, false, 0xE3},  // two-byte float
      {CMD_WRITE, 15, std::vector<uint8_t>(14, 0x41), false, 0xEF},
  };
  for (const Case& c : cases) {
    _eib_telegram t(c.cmd);
    t.set_dest_addr(15, 7, 255);
    // The length counts the command octet: c.len - 1 data bytes follow it.
    t.set_data(c.data.data(), static_cast<uint8_t>(c.data.size()));
    t.len = c.len;
    const uint8_t source[3] = {15, 15, 250};
    CEibMessage_Uart m;
    m.from_telegram(t, source, c.routing7);
    EXPECT_EQ(m.frame()[5], c.octet5);
    EXPECT_TRUE(m.verify_checksum());

    _eib_telegram back;
    m.to_telegram(back);
    EXPECT_EQ(back.cmd, c.cmd);
    EXPECT_EQ(back.len, c.len);
    EXPECT_EQ(back.src[0], 15);
    EXPECT_EQ(back.src[1], 15);
    EXPECT_EQ(back.src[2], 250);
    EXPECT_EQ(back.dest[0], 15);
    EXPECT_EQ(back.dest[1], 7);
    EXPECT_EQ(back.dest[2], 255);
    size_t n = c.len > 1 ? c.len - 1u : 1u;
    EXPECT_EQ(std::vector<uint8_t>(back.data, back.data + n),
              std::vector<uint8_t>(c.data.begin(), c.data.begin() + n));
  }
  // A read request of a data point of any type is the service alone:
  // length 1, no value bits.
  for (uint8_t len : {1, 2, 3, 5}) {
    _eib_telegram t(CMD_READ);
    t.set_dest_addr(1, 2, 3);
    const uint8_t value[5] = {0x3F, 0x12, 0x34, 0x56, 0x78};
    t.set_data(value, len);
    const uint8_t source[3] = {1, 1, 10};
    CEibMessage_Uart m;
    ASSERT_TRUE(m.from_telegram(t, source, false));
    const std::vector<uint8_t> octets = {0xBC, 0x11, 0x0A, 0x0A, 0x03, 0xE1, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(m.frame(), m.frame() + 8), octets) << int{len};
    EXPECT_EQ(m.frame_size(), 9) << int{len};
    EXPECT_TRUE(m.verify_checksum());
  }
  // A received destination's main group has five bits: 20/1/1 stays 20/1/1.
  CEibMessage_Uart in;
  in.init(CMD_WRITE);
  in.frame()[3] = (20 << 3) | 1;
  in.frame()[4] = 1;
  _eib_telegram high;
  in.to_telegram(high);
  EXPECT_EQ(std::vector<uint8_t>(high.dest, high.dest + 3), (std::vector<uint8_t>{20, 1, 1}));
}

// A group address on the bus: main in five bits, middle in three. Every
// such address goes out and comes back as itself; one the frame cannot
// carry is refused rather than sent as another address.
TEST(TpUartFrame, GroupAddressesRoundTripAndOthersAreRefused) {
  const uint8_t source[3] = {1, 1, 10};
  for (int main = 0; main <= 31; main++) {
    for (int middle = 0; middle <= 7; middle++) {
      _eib_telegram t(CMD_READ);
      t.set_dest_addr(static_cast<uint8_t>(main), static_cast<uint8_t>(middle), 1);
      t.len = 1;
      CEibMessage_Uart m;
      ASSERT_TRUE(m.from_telegram(t, source, false)) << main << "/" << middle;
      _eib_telegram back;
      ASSERT_EQ(m.to_telegram(back).kind, KnxFrameKind::GroupValue);
      EXPECT_EQ(
          std::vector<uint8_t>(back.dest, back.dest + 3),
          (std::vector<uint8_t>{static_cast<uint8_t>(main), static_cast<uint8_t>(middle), 1}));
    }
  }
  const uint8_t refused[][3] = {{14, 14, 1}, {2, 8, 0}, {1, 9, 5}, {32, 0, 1}};
  for (const auto& dest : refused) {
    _eib_telegram t(CMD_READ);
    t.set_dest_addr(dest);
    t.len = 1;
    CEibMessage_Uart m;
    EXPECT_FALSE(m.from_telegram(t, source, false)) << int(dest[0]) << "/" << int(dest[1]);
  }
  // An individual destination is marked as one in octet 5.
  CEibMessage_Uart m;
  ASSERT_TRUE(m.set_destination(2, 1, 3, true));
  EXPECT_EQ(m.frame()[3], 0x21);
  EXPECT_EQ(m.frame()[5] & KNX_DEST_GROUP_FLAG, 0);
  EXPECT_FALSE(m.set_destination(16, 1, 3, true));
}

// Only a group value service in a T_Data_Group to a group address is a
// telegram for the data points.
TEST(TpUartFrame, TellsGroupValueTelegramsFromEverythingElse) {
  struct Case {
    const char* what;
    int octet;  // -1: none changed
    uint8_t value;
    KnxFrameKind kind;
    uint16_t detail;
  };
  const Case cases[] = {
      {"group write", -1, 0, KnxFrameKind::GroupValue, 0},
      {"individual destination 2.1.3", 5, 0x62, KnxFrameKind::IndividualDestination, 0x2103},
      {"memory write (connected data)", 6, 0x42, KnxFrameKind::TransportService, 0x42},
      {"restart", 6, 0x03, KnxFrameKind::ApplicationService, 0x380},
      {"individual address write", 7, 0xC0, KnxFrameKind::ApplicationService, 0x0C0},
  };
  for (const Case& c : cases) {
    CEibMessage_Uart m;
    m.init(CMD_WRITE);
    m.set_destination(4, 1, 3);  // the same 16 bits as 2.1.3
    const uint8_t value = 1;
    m.set_data(&value, 2);
    if (c.octet >= 0) m.frame()[c.octet] = c.value;
    _eib_telegram t;
    const KnxFrameInfo got = m.to_telegram(t);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    EXPECT_EQ(got.detail, c.detail) << c.what;
  }
  // The service 0x3C0: both octets of the application service.
  CEibMessage_Uart m;
  m.init(CMD_WRITE);
  m.set_destination(4, 1, 3);
  m.frame()[6] = 0x03;
  m.frame()[7] = 0xC0;
  _eib_telegram t;
  const KnxFrameInfo got = m.to_telegram(t);
  EXPECT_EQ(got.kind, KnxFrameKind::ApplicationService);
  EXPECT_EQ(got.detail, 0x3C0);
}

TEST(TpUartFrame, LengthAboveFieldIsRefusedAndZeroLengthHasNoChecksum) {
  CEibMessage_Uart m;
  uint8_t data[16] = {0};
  std::vector<uint8_t> before = frame_bytes(m);
  EXPECT_FALSE(m.set_data(data, 16));
  EXPECT_EQ(frame_bytes(m), before);

  m.set_data(data, 0);
  m.frame()[7] ^= 0xFF;  // whatever octet 7 holds, L = 0 is not tested
  EXPECT_TRUE(m.verify_checksum());

  LogCapture log;
  m.dump();
  EXPECT_EQ(LogCapture::count("Checksum:          No Checksum (length==0)\n"), 1);
  EXPECT_EQ(LogCapture::count("Decode EIB Message"), 1);
}

TEST(TpUartFrame, ServiceNamesAndTraceLine) {
  EXPECT_STREQ(EibServiceName(0x0081), "VALUE_WRITE\n");
  EXPECT_STREQ(EibServiceName(0x0040), "VALUE_RSP\n");
  EXPECT_STREQ(EibServiceName(0x03DE), "SET_SERNO_REQ \n");
  EXPECT_STREQ(EibServiceName(0x4285), "WRITE_MEM_REQ \n");
  EXPECT_STREQ(EibServiceName(0xC0FF), "reserved\n");
  EXPECT_STREQ(EibServiceName(0x03E0), "Unknown code\n");

  CEibMessage_Uart m = write_frame();
  LogCapture log;
  m.trace("->EIB: ");
  char expected[128];
  snprintf(expected, sizeof(expected),
           "%-12s%-20sNO_EIS  BC 11 0A 0A 03 E1 00 81 %02X  CMD_WRITE\n",
           "->EIB: ", " 1.1.10->1/2/3 ", m.frame()[8]);
  EXPECT_EQ(LogCapture::count(expected), 1) << expected;
}

// ------------------------------------------------------------ serial port

TEST(SerialEib, OpensPseudoTerminalWithEvenParityLine) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CSerial_Eib port;
  EXPECT_FALSE(port.is_open());
  ASSERT_EQ(port.open(pty.slave_path.c_str(), 19200), 1);
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.open(pty.slave_path.c_str(), 19200), 1);  // already open

  struct termios tio;
  ASSERT_EQ(tcgetattr(port.fd(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cc[VMIN], 1);
  EXPECT_EQ(tio.c_cc[VTIME], 5);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  // A pseudo-terminal may drop the parity bits it cannot act on.
  if (tio.c_cflag & PARENB) {
    EXPECT_EQ(tio.c_cflag & PARODD, 0u);
  }

  const uint8_t out[3] = {0x01, 0x80, 0xBC};
  EXPECT_EQ(port.write(out, 3), 3);
  EXPECT_EQ(pty.read(3), std::vector<uint8_t>(out, out + 3));

  pty.write({0x11, 0x22});
  uint8_t in[4] = {0};
  EXPECT_EQ(port.read(in, 4), 2);  // fewer than asked after the bounded waits
  EXPECT_EQ(in[0], 0x11);
  EXPECT_EQ(in[1], 0x22);

  LogCapture log;
  EXPECT_EQ(port.close(), 1);
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(LogCapture::count("CSerial_Eib::close m_fd_read\n"), 1);
  EXPECT_EQ(port.write(out, 1), 0);
  EXPECT_EQ(LogCapture::count("CSerial_Eib::write - INVALID_HANDLE_VALUE\n"), 1);
  EXPECT_EQ(port.read(in, 1), 0);
  EXPECT_EQ(LogCapture::count("CSerial_Eib::read - invalid_handle_value\n"), 1);
}

TEST(SerialEib, OpenFailuresAreLoggedAndLeaveThePortClosed) {
  LogCapture log;
  CSerial_Eib port;
  EXPECT_EQ(port.open("/nonexistent/ttyX", 19200), 0);
  EXPECT_EQ(LogCapture::count("Error while opening serial device\n"), 1);
  EXPECT_FALSE(port.is_open());

  // Not a terminal: the attributes cannot be read.
  EXPECT_EQ(port.open("/dev/null", 19200), 0);
  EXPECT_EQ(LogCapture::count("tcgetattr\n"), 1);
  EXPECT_EQ(LogCapture::count("Problem with device: Could not get terminal attributes.\n"), 1);
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(port.fd(), -1);
}

// ------------------------------------------------- frame object and reader

class TpUartLink : public ::testing::Test {
 protected:
  // A pause the tests' silences (tens of milliseconds) clearly exceed.
  static constexpr int kShortPauseMs = 3;

  struct Received {
    std::vector<uint8_t> frame;
    int count;
    int accept;
  };

  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(port.open(pty.slave_path.c_str(), 19200), 1);
    local.set_handler([this](const CEibMessage_Uart& m, int count, int accept) {
      std::lock_guard<std::mutex> g(mutex);
      int size = count > 1 ? count : 1;
      received.push_back({std::vector<uint8_t>(m.frame(), m.frame() + size), count, accept});
    });
  }
  void TearDown() override {
    local.stop_reader();
    port.close();
  }
  // The reader in TP-UART mode, with pause_ms as the silence that counts as
  // a pause seen.
  void start_tpuart_reader(int pause_ms) {
    TpUartTimings timings;
    timings.pause_ms = pause_ms;
    local.set_timings(timings);
    local.set_mode(UART_MODE_TPUART);
    local.start_reader();
  }
  size_t received_count() {
    std::lock_guard<std::mutex> g(mutex);
    return received.size();
  }
  Received received_at(size_t i) {
    std::lock_guard<std::mutex> g(mutex);
    return received.at(i);
  }

  PtyPair pty;
  CSerial_Eib port;
  CEibMessage_Uart_Local local{port};
  std::mutex mutex;
  std::vector<Received> received;
};

TEST_F(TpUartLink, SendWaitsForConfirmationOrStateIndication) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  CEibMessage_Uart m = write_frame();
  const size_t wire = 2 * (7 + 1) + 2;

  // Positive confirmation, a state indication (0x17) and the negative one
  // all end the wait; the reader reports each as a single service byte.
  const uint8_t answers[] = {TPUART_CONFIRM_POSITIVE, 0x17, TPUART_CONFIRM_NEGATIVE};
  for (uint8_t answer : answers) {
    auto sent = std::async(std::launch::async, [&] { return local.send(m); });
    std::vector<uint8_t> got = pty.read(wire);
    ASSERT_EQ(got.size(), wire);
    EXPECT_EQ(got[0], 0x80);
    EXPECT_EQ(got[wire - 2], 0x48);
    pty.write({answer});
    EXPECT_TRUE(sent.get()) << int(answer);
    EXPECT_EQ(local.last_confirmation(), answer);
  }
  ASSERT_TRUE(wait_until([&] { return received_count() == 3; }));
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(received_at(i).count, 1);
    EXPECT_EQ(received_at(i).accept, 0);
    EXPECT_EQ(received_at(i).frame[0], answers[i]);
  }

  // A silent coupler: false after about 200 ms.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(local.send(m));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(150));
  EXPECT_LT(took, std::chrono::milliseconds(3000));  // generous: loaded machines
  EXPECT_EQ(pty.read(wire).size(), wire);

  EXPECT_TRUE(local.send_reset());
  EXPECT_EQ(pty.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
}

TEST_F(TpUartLink, ReaderAcceptsFramesAndDropsBrokenOnes) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;

  std::vector<uint8_t> good = bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1A}, 3);
  std::vector<uint8_t> bad_sum = good;
  bad_sum.back() ^= 0x55;

  pty.write(bad_sum);  // dropped and dumped
  pty.write({0x42});   // no control field
  pty.write(good);     // reading realigns on the next frame
  ASSERT_TRUE(wait_until([&] { return received_count() == 2; }));
  EXPECT_EQ(received_at(0).count, 1);  // the wrong control byte
  EXPECT_EQ(received_at(0).accept, 0);
  EXPECT_EQ(received_at(1).count, 11);
  EXPECT_EQ(received_at(1).accept, 1);
  EXPECT_EQ(received_at(1).frame, good);
  EXPECT_EQ(LogCapture::count("check_eib_message - wrong checksum\n"), 1);
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: 0x42\n"), 1);

  // A header cut short, then the line stays silent.
  pty.write({0xBC, 0x11, 0x14});
  EXPECT_TRUE(LogCapture::wait_for("BYTES_READ_COMPLETE: 3 != EIB_HEADER_SIZE: 6\n"));
  // A full header announcing more octets than ever come.
  pty.write({0xBC, 0x11, 0x14, 0x11, 0x04, 0xE5, 0x00});
  EXPECT_TRUE(LogCapture::wait_for("bytes_read: 1 != bytes_to_read: 7\n"));
  EXPECT_EQ(received_count(), 2u);
}

// Extended frames (long or secured telegrams) between standard frames are
// each taken whole by their own length and checksum: a group value frame
// whose data fit a telegram goes on as the standard frame of the same
// telegram, any other is skipped whole, and no standard frame is lost or
// made up from their bytes.
TEST_F(TpUartLink, ExtendedFramesAreTakenWholeAndCostNoStandardFrame) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  std::vector<uint8_t> long_data = frame_like_data(60);
  long_data.insert(long_data.begin(), {0x00, 0x80});  // a write of 60 octets
  std::vector<uint8_t> secured = frame_like_data(30);
  secured.insert(secured.begin(), {0x03, 0xF1});  // a secured service, 30 octets
  std::vector<uint8_t> text = frame_like_data(14);
  text.insert(text.begin(), {0x00, 0x80});
  std::vector<uint8_t> text_standard = {0xBC, 0x11, 20, (2 << 3) | 3, 4, 0xE0 | 15};
  text_standard.insert(text_standard.end(), text.begin(), text.end());
  text_standard.push_back(
      CEibMessage_Uart::checksum(text_standard.data(), static_cast<int>(text_standard.size())));
  struct Row {
    std::vector<uint8_t> line;
    std::vector<uint8_t> handed_on;  // empty: skipped
  };
  const Row rows[] = {
      {bus_frame(0xBC, CMD_WRITE, {0x01}, 1), bus_frame(0xBC, CMD_WRITE, {0x01}, 1)},
      // A 2-byte value in an extended frame: as the standard frame.
      {extended_frame(0x3C, 0xE0, {0x00, 0x80, 0x0C, 0x1A}),
       bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1A}, 3)},
      {extended_frame(0x3C, 0xE0, long_data), {}},
      {bus_frame(0xB0, CMD_WRITE, {0x00}, 1), bus_frame(0xB0, CMD_WRITE, {0x00}, 1)},
      {extended_frame(0x34, 0xE0, secured), {}},
      // A frame of another format does not go on.
      {extended_frame(0x3C, 0xE4, {0x00, 0x80, 0x0C, 0x1A}), {}},
      {bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1B}, 3), bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1B}, 3)},
      // A 14-byte text fits a telegram.
      {extended_frame(0x3C, 0xE0, text), text_standard},
      {bus_frame(0xBC, CMD_RESPONSE, {0x05}, 2), bus_frame(0xBC, CMD_RESPONSE, {0x05}, 2)},
  };
  std::vector<std::vector<uint8_t>> expected;
  for (const Row& row : rows) {
    pty.write(row.line);
    if (!row.handed_on.empty()) expected.push_back(row.handed_on);
  }
  // The last standard frame says the line is read.
  ASSERT_TRUE(wait_until([&] { return received_count() >= expected.size(); }));
  ASSERT_EQ(received_count(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(received_at(i).accept, 1) << i;
    EXPECT_EQ(received_at(i).frame, expected[i]) << i;
  }
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE"), 0);
  EXPECT_EQ(LogCapture::count("wrong checksum"), 0);
  EXPECT_EQ(LogCapture::count("extended frame from 1.1.20, format 0, length 61 skipped\n"), 1);
}

// An extended frame cut off on the line. When the line falls silent after
// it, it is dropped whole and every standard frame behind it arrives. When
// the standard frames follow at once, its length reaches into them: every
// one of them still arrives, by its own right checksum, and none is made
// up.
TEST_F(TpUartLink, AnExtendedFrameCutOffCostsNoStandardFrameBehindIt) {
  CManualClock clock(1700000000000);  // one line about it per row
  SetClock(&clock);
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  std::vector<uint8_t> standards;
  std::vector<std::vector<uint8_t>> standard;
  for (uint8_t value = 0; value < 6; value++) {
    standard.push_back(bus_frame(0xBC, CMD_WRITE, {0x0C, value}, 3));
    standards.insert(standards.end(), standard.back().begin(), standard.back().end());
  }
  struct Row {
    int length;  // the extended frame's octets behind the transport control
    int cut;     // octets of it on the line
    bool pause;  // the line silent after it
  };
  const Row rows[] = {
      {20, 12, true}, {40, 9, true},   {200, 15, true},
      {30, 3, true},  {20, 12, false},  // its length reaches into the first two standard frames
      {40, 9, false},                   // over four of them
      {30, 3, false},  // cut within its header: the length is a standard frame's octet
  };
  size_t arrived = 0;
  for (const Row& row : rows) {
    std::vector<uint8_t> data(static_cast<size_t>(row.length) + 1, 0x41);
    data[0] = 0x00;
    data[1] = 0x80;
    std::vector<uint8_t> line = extended_frame(0x3C, 0xE0, data);
    line.resize(static_cast<size_t>(row.cut));
    if (row.pause) {
      const int cut_before = LogCapture::count("bytes_to_read") + LogCapture::count("HEADER_SIZE");
      pty.write(line);
      ASSERT_TRUE(wait_until([&] {
        return LogCapture::count("bytes_to_read") + LogCapture::count("HEADER_SIZE") > cut_before;
      }));
      pty.write(standards);
    } else {
      line.insert(line.end(), standards.begin(), standards.end());
      ASSERT_GT(7u + line[6] + 2u, static_cast<size_t>(row.cut) + standard[0].size());
      pty.write(line);
    }
    ASSERT_TRUE(wait_until([&] { return received_count() >= arrived + standard.size(); }))
        << row.length << "/" << row.cut << ": " << received_count() - arrived;
    for (size_t i = 0; i < standard.size(); i++) {
      EXPECT_EQ(received_at(arrived + i).frame, standard[i]) << row.length << "/" << row.cut;
    }
    arrived += standard.size();
    clock.advance_ms(local.log_limit().period_ms());
  }
  EXPECT_EQ(received_count(), arrived);
  local.stop_reader();
  SetClock(nullptr);
}

// The line falls silent after every frame. A frame cut short (its first 1
// to 8 octets, the rest lost) is dropped whole when the line falls silent,
// and the next byte starts a frame, a standard or an extended one; frames
// that follow each other without a silence are all taken, and no frame is
// made of a cut one's bytes.
TEST_F(TpUartLink, AFrameCutShortCostsNoFrameBehindItWhenTheLineFallsSilent) {
  start_tpuart_reader(kShortPauseMs);
  LogCapture log;
  constexpr int kWrites = 120;
  // Clearly longer than the gap; bytes without a silence between them go
  // in one write.
  constexpr int kPauseMs = 25;
  std::vector<std::vector<uint8_t>> expected;
  for (int i = 0; i < kWrites; i++) {
    std::vector<uint8_t> line;
    for (int k = 0; k <= i % 3; k++) {
      const uint8_t value = static_cast<uint8_t>(expected.size());
      const uint8_t high = static_cast<uint8_t>(expected.size() >> 8);
      if ((i + k) % 4 == 0) {
        const std::vector<uint8_t> e = extended_frame(0x3C, 0xE0, {0x00, 0x80, high, value});
        line.insert(line.end(), e.begin(), e.end());
      } else {
        const std::vector<uint8_t> f = bus_frame(0xBC, CMD_WRITE, {high, value}, 3);
        line.insert(line.end(), f.begin(), f.end());
      }
      expected.push_back(bus_frame(0xBC, CMD_WRITE, {high, value}, 3));
    }
    std::vector<uint8_t> cut = bus_frame(0xBC, CMD_WRITE, {0x0C, static_cast<uint8_t>(i)}, 3);
    cut.resize(static_cast<size_t>(1 + i % 8));
    line.insert(line.end(), cut.begin(), cut.end());
    pty.write(line);
    ASSERT_TRUE(wait_until([&] { return received_count() >= expected.size(); }))
        << i << ": " << received_count() << " of " << expected.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
  }
  ASSERT_EQ(received_count(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    ASSERT_EQ(received_at(i).frame, expected[i]) << i;
    EXPECT_EQ(received_at(i).accept, 1) << i;
  }
  // No count of "wrong checksum" lines: a reader that runs late reads the
  // cut frame and the next one in one piece, tries them as one frame and
  // logs its checksum, which is what it saw; the frames above are what
  // must hold.
}

// A port may pass a frame's bytes on late, after a silence as long as the
// one between frames: where no whole frame starts after the silence, the
// bytes before and after it that make one whole frame are that frame.
TEST_F(TpUartLink, AFrameThePortPassesOnInTwoPiecesIsTakenWhole) {
  start_tpuart_reader(kShortPauseMs);
  LogCapture log;
  const std::vector<uint8_t> frame = bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1A}, 3);
  for (size_t k = 1; k < frame.size(); k++) {
    pty.write(std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<long>(k)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.write(std::vector<uint8_t>(frame.begin() + static_cast<long>(k), frame.end()));
    ASSERT_TRUE(wait_until([&] { return received_count() == k; })) << k;
    EXPECT_EQ(received_at(k - 1).frame, frame) << k;
  }
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE"), 0);
  EXPECT_EQ(LogCapture::count("bytes_to_read"), 0);
}

// Streams as a USB adapter, a late reader and a noisy line bring them, on a
// pseudo-terminal: every whole frame arrives, in order, once, and nothing
// else is taken as a frame.
TEST_F(TpUartLink, WholeFramesArriveHoweverThePortAndTheReaderBringThem) {
  // The reader is stopped (its handler held) while the test writes.
  std::mutex hold_lock;
  std::condition_variable released;
  bool hold = false;
  auto set_hold = [&](bool on) {
    {
      std::lock_guard<std::mutex> g(hold_lock);
      hold = on;
    }
    released.notify_all();
  };
  local.set_handler([&](const CEibMessage_Uart& m, int count, int accept) {
    {
      std::unique_lock<std::mutex> g(hold_lock);
      released.wait(g, [&] { return !hold; });
    }
    if (count < 2 || accept == 0) return;
    std::lock_guard<std::mutex> g(mutex);
    received.push_back({std::vector<uint8_t>(m.frame(), m.frame() + count), count, accept});
  });
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  std::vector<std::vector<uint8_t>> expected;
  uint16_t number = 0;
  // A group write of length 15 (23 octets) or 3 telling its place.
  auto next_frame = [&](int length) {
    std::vector<uint8_t> data(static_cast<size_t>(length - 1), 0x41);
    data[0] = static_cast<uint8_t>(number >> 8);
    data[1] = static_cast<uint8_t>(number++);
    expected.push_back(bus_frame(0xBC, CMD_WRITE, data, length));
    return expected.back();
  };
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  auto piece = [](const std::vector<uint8_t>& f, size_t from, size_t to) {
    return std::vector<uint8_t>(f.begin() + static_cast<long>(from),
                                f.begin() + static_cast<long>(std::min(to, f.size())));
  };
  // A USB adapter with its latency timer of 16 ms: each frame in three
  // pieces.
  for (int i = 0; i < 15; i++) {
    const std::vector<uint8_t> f = next_frame(15);
    for (size_t at = 0; at < f.size(); at += 8) {
      pty.write(piece(f, at, at + 8));
      pause(16);
    }
  }
  // A frame cut short (1 to 8 octets) before each frame, the reader stopped
  // while five such pairs come: it finds them in one read.
  for (int round = 0; round < 4; round++) {
    set_hold(true);
    pty.write(next_frame(3));  // the reader holds at this one
    pause(10);
    for (int k = 0; k < 5; k++) {
      const std::vector<uint8_t> cut = bus_frame(0xBC, CMD_WRITE, {0x0C, 0x7F}, 3);
      pty.write(piece(cut, 0, static_cast<size_t>(1 + (round * 5 + k) % 8)));
      pause(7);
      pty.write(next_frame(3));
      pause(7);
    }
    set_hold(false);
    pause(10);
  }
  // 1 to 40 octets of noise before a frame.
  std::mt19937 random(102);
  for (int i = 0; i < 20; i++) {
    std::vector<uint8_t> line(1 + random() % 40);
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> f = next_frame(i % 2 == 0 ? 3 : 15);
    line.insert(line.end(), f.begin(), f.end());
    pty.write(line);
    pause(8);
  }
  ASSERT_TRUE(wait_until([&] { return received_count() >= expected.size(); }))
      << received_count() << " of " << expected.size();
  pause(150);  // what is left waits no longer than the cut time
  ASSERT_EQ(received_count(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(received_at(i).frame, expected[i]) << i;
}

// Frames whose octets from their group address on read as a frame with its
// checksum right, handed on by a USB adapter in pieces 4 to 30 ms apart that
// end inside them, and whole frames holding a frame followed by noise, by a
// frame with a wrong checksum or split right behind the frame inside: every
// whole frame arrives, in order, once, and no frame from inside one.
TEST_F(TpUartLink, AWholeFrameArrivesHoweverItsPiecesEndAndNothingFromInsideIt) {
  using tpuart_streams::Bytes;
  std::vector<Bytes> frames;
  local.set_handler([&](const CEibMessage_Uart& m, int count, int accept) {
    if (count < 2 || accept == 0) return;
    std::lock_guard<std::mutex> g(mutex);
    frames.push_back(Bytes(m.frame(), m.frame() + count));
  });
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  std::vector<Bytes> expected;
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  auto piece = [](const Bytes& f, size_t from, size_t to) {
    return Bytes(f.begin() + static_cast<long>(from),
                 f.begin() + static_cast<long>(std::min(to, f.size())));
  };
  int seq = 0;
  for (int ms : {4, 8, 16, 30}) {
    for (int i = 0; i < 3; i++, seq++) {
      // The group address' high octet 0x34 starts an extended frame that
      // ends where the port's second piece ends.
      const Bytes f1 = tpuart_streams::extended_from_its_group(seq, 3 + seq % 13);
      const Bytes f2 = tpuart_streams::numbered(5, seq, tpuart_streams::numbered_length(seq));
      Bytes middle = piece(f1, 3, f1.size());
      middle.insert(middle.end(), f2.begin(), f2.begin() + 3);
      pty.write(piece(f1, 0, 3));
      pause(ms);
      pty.write(middle);
      pause(ms);
      pty.write(piece(f2, 3, f2.size()));
      pause(ms);
      // Octets 4 to 12 a whole frame, the port's piece ending behind them.
      const Bytes f3 = tpuart_streams::standard_from_its_group(seq, 0xB0);
      const Bytes f4 = tpuart_streams::numbered(6, seq, tpuart_streams::numbered_length(seq));
      pty.write(piece(f3, 0, 13));
      pause(ms);
      pty.write(piece(f3, 13, f3.size()));
      pause(7);
      pty.write(f4);
      pause(ms);
      expected.insert(expected.end(), {f1, f2, f3, f4});
    }
  }
  Bytes noise = {0x55, 0x55, 0x55};
  Bytes wrong = tpuart_streams::numbered(9, 1, 3);
  wrong.back() ^= 0x5A;
  for (int i = 0; i < 3; i++) {
    for (const Bytes& after : {noise, wrong, Bytes{}}) {
      const Bytes inside = tpuart_streams::numbered(7, seq, 3);
      Bytes data(14, 0x00);
      std::copy(inside.begin(), inside.end(), data.begin() + i);
      const Bytes f = tpuart_streams::standard(static_cast<uint16_t>(0x1000 + seq++), data);
      if (after.empty()) {
        const size_t split = 8 + static_cast<size_t>(i) + inside.size();
        pty.write(piece(f, 0, split));
        pause(16);
        pty.write(piece(f, split, f.size()));
      } else {
        Bytes both = f;
        both.insert(both.end(), after.begin(), after.end());
        pty.write(both);
      }
      pause(20);
      expected.push_back(f);
    }
  }
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> g(mutex);
    return frames.size() >= expected.size();
  }));
  pause(150);  // what is left waits no longer than the cut time
  std::lock_guard<std::mutex> g(mutex);
  EXPECT_EQ(frames, expected);
}

// A frame with a wrong checksum whose data hold a whole frame, a standard
// and an extended one: the frame inside is taken by its own right checksum
// (a device may have sent it), the other octets go nowhere (none of them
// is handed on as a service byte), whether the line falls silent after it
// or the next frame follows at once.
TEST_F(TpUartLink, AFrameInsideOneWithAWrongChecksumIsTakenAndNothingElseOfIt) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  const std::vector<uint8_t> inner = bus_frame(0xBC, CMD_WRITE, {0x01}, 1);
  // The longest standard frame: length 15.
  std::vector<uint8_t> standard = {0xBC, 0x11, 20, (2 << 3) | 3, 4, 0xE0 | 15, 0x00, 0x80};
  standard.insert(standard.end(), inner.begin(), inner.end());
  standard.insert(standard.end(), {TPUART_CONFIRM_POSITIVE, 0x17});
  standard.resize(22, 0x41);
  standard.push_back(CEibMessage_Uart::checksum(standard.data(), 22) ^ 0x55);
  std::vector<uint8_t> extended_data = {0x00, 0x80};
  extended_data.insert(extended_data.end(), inner.begin(), inner.end());
  extended_data.resize(60, 0x41);
  std::vector<uint8_t> extended = extended_frame(0x3C, 0xE0, extended_data);
  extended.back() ^= 0x55;

  size_t taken = 0;
  for (const auto& broken : {standard, extended}) {
    for (bool follows_at_once : {false, true}) {
      const std::vector<uint8_t> next =
          bus_frame(0xBC, CMD_WRITE, {0x0C, static_cast<uint8_t>(taken)}, 3);
      std::vector<uint8_t> line = broken;
      if (follows_at_once) {
        line.insert(line.end(), next.begin(), next.end());
        pty.write(line);
      } else {
        pty.write(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.write(next);
      }
      ASSERT_TRUE(wait_until([&] { return received_count() >= taken + 2; }));
      ASSERT_EQ(received_count(), taken + 2);
      EXPECT_EQ(received_at(taken).frame, inner);
      EXPECT_EQ(received_at(taken + 1).frame, next);
      taken += 2;
    }
  }
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE"), 0);
}

// A sender repeats a frame no receiver acknowledged, with the repeat flag
// cleared: the repetitions of a frame taken are read completely but not
// routed again; a repetition whose first sending was lost on the line is the
// only copy and is routed.
TEST_F(TpUartLink, ARepetitionIsRoutedOnlyWhenItsFirstSendingWasLost) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  const std::vector<uint8_t> on = bus_frame(0xBC, CMD_WRITE, {0x01}, 1);
  const std::vector<uint8_t> on_again = bus_frame(0x9C, CMD_WRITE, {0x01}, 1);
  const std::vector<uint8_t> off = bus_frame(0xBC, CMD_WRITE, {0x00}, 1);
  const std::vector<uint8_t> off_again = bus_frame(0x9C, CMD_WRITE, {0x00}, 1);
  std::vector<uint8_t> off_broken = off;
  off_broken.back() ^= 0x55;
  const std::vector<uint8_t> last = bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1A}, 3);

  for (const auto& frame : {on, on_again, on_again, off_broken, off_again, off_again, on, last}) {
    pty.write(frame);
  }
  ASSERT_TRUE(wait_until([&] { return received_count() == 4; }));
  const std::vector<std::vector<uint8_t>> routed = {on, off_again, on, last};
  for (size_t i = 0; i < routed.size(); i++) {
    EXPECT_EQ(received_at(i).accept, 1) << i;
    EXPECT_EQ(received_at(i).frame, routed[i]) << i;
  }
  EXPECT_EQ(LogCapture::count("check_eib_message - wrong checksum\n"), 1);
}

// What a peer puts on the line is logged once per kind and period; the
// rest is counted and the count written once the period has ended.
TEST_F(TpUartLink, NoiseOnTheLineIsLoggedOncePerPeriodWithACount) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  std::vector<uint8_t> noise;
  for (int i = 0; i < 10; i++) noise.insert(noise.end(), {0x42, 0x55, 0x03});

  pty.write(noise);
  ASSERT_TRUE(wait_until([&] { return received_count() == noise.size(); }));
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: "), 1);
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: 0x42\n"), 1);
  // The coupler's reset indication is no noise: its own line.
  EXPECT_EQ(LogCapture::count("TP-UART reset indication: the coupler was reset\n"), 1);

  // A frame from the bus, then noise again in the same period: counted.
  pty.write(bus_frame(0xBC, CMD_WRITE, {0x01}, 1));
  pty.write({0x55, 0x42});
  ASSERT_TRUE(wait_until([&] { return received_count() == noise.size() + 3; }));
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: "), 1);

  // The period ends: the count of the rest, then a new line.
  clock.advance_ms(local.log_limit().period_ms());
  EXPECT_TRUE(LogCapture::wait_for("TP-UART: bytes that start no frame ... and 21 more\n"));
  EXPECT_TRUE(LogCapture::wait_for("TP-UART: reset indications ... and 9 more\n"));
  pty.write({0x55});
  ASSERT_TRUE(wait_until([&] { return received_count() == noise.size() + 4; }));
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: 0x55\n"), 1);
  EXPECT_EQ(LogCapture::count("WRONG CONTROL BYTE: 0x3\n"), 0);
  local.stop_reader();
  SetClock(nullptr);
}

// A flood of frames with a wrong checksum: one line with the frame's decode
// per period, not fifteen lines a frame.
TEST_F(TpUartLink, AFloodOfWrongChecksumsWritesABoundedNumberOfLines) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  LogCapture log;
  std::vector<uint8_t> bad = bus_frame(0xBC, CMD_WRITE, {0x0C, 0x1A}, 3);
  bad.back() ^= 0x55;
  const std::vector<uint8_t> good = bus_frame(0xBC, CMD_WRITE, {0x01}, 1);
  std::vector<uint8_t> flood;
  for (int i = 0; i < 200; i++) flood.insert(flood.end(), bad.begin(), bad.end());
  flood.insert(flood.end(), good.begin(), good.end());
  pty.write(flood);
  ASSERT_TRUE(wait_until([&] { return received_count() == 1; }));
  EXPECT_EQ(received_at(0).frame, good);
  EXPECT_EQ(LogCapture::count("check_eib_message - wrong checksum\n"), 1);
  EXPECT_EQ(LogCapture::count("Decode EIB Message"), 1);
  // More of them in the same period add nothing.
  const size_t logged = LogCapture::lines().size();
  pty.write(flood);
  ASSERT_TRUE(wait_until([&] { return received_count() == 2; }));
  EXPECT_EQ(LogCapture::lines().size(), logged);

  local.stop_reader();  // a reader that stops writes what it counted
  EXPECT_EQ(LogCapture::count("TP-UART: frames with a wrong checksum ... and 399 more\n"), 1);
  SetClock(nullptr);
}

TEST_F(TpUartLink, PeerModeEchoesPairFramesAndSendsPlainOctets) {
  local.set_mode(UART_MODE_PEER);
  local.start_reader();
  std::vector<uint8_t> frame = bus_frame(0xBC, CMD_WRITE, {0x7F}, 2);
  std::vector<uint8_t> pairs;
  for (size_t i = 0; i + 1 < frame.size(); i++) {
    pairs.push_back(static_cast<uint8_t>(0x80 | i));
    pairs.push_back(frame[i]);
  }
  pairs.push_back(static_cast<uint8_t>(0x40 | (frame.size() - 1)));
  pairs.push_back(frame.back());
  pty.write(pairs);

  EXPECT_EQ(pty.read(frame.size()), frame);  // echoed unchanged
  ASSERT_TRUE(wait_until([&] { return received_count() == 1; }));
  EXPECT_EQ(received_at(0).accept, 1);
  EXPECT_EQ(received_at(0).frame, frame);

  CEibMessage_Uart m = write_frame();
  EXPECT_TRUE(local.send(m));
  EXPECT_EQ(pty.read(m.frame_size()), frame_bytes(m));

  // An index byte out of range drops the frame.
  LogCapture log;
  pty.write({0x87, 0xBC});
  EXPECT_TRUE(LogCapture::wait_for("read_peer - frame dropped at octet 0\n"));
}

TEST_F(TpUartLink, ReaderLeavesWhenThePortCloses) {
  local.set_mode(UART_MODE_TPUART);
  local.start_reader();
  ASSERT_TRUE(wait_until([&] { return local.reader_running(); }));
  port.close();
  EXPECT_TRUE(wait_until([&] { return !local.reader_running(); }));
  LogCapture log;
  CEibMessage_Uart m = write_frame();
  EXPECT_FALSE(local.send(m));
  EXPECT_EQ(LogCapture::count("CEibMessage_Uart_Local::send - serial port not open\n"), 1);
}
