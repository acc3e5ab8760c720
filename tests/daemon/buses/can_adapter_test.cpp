// CAN adapters: the frame builders and readers, the ASCII serial adapter
// against a scripted adapter on a pseudo-terminal, CAN over UDP against a
// scripted gateway on 127.0.0.1, and the ESD card without a driver.
#include <gtest/gtest.h>

#include <mutex>

#include "buses/can_adapter.h"
#include "buses/can_adapter_arm.h"
#include "buses/can_adapter_udp.h"
#include "clock.h"
#include "daemon/buses/bus_test_util.h"

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::UdpPeer;
using bustest::wait_until;

namespace {

// Copies the full CAN_DATA_SIZE bytes whatever len says, so comparisons also cover the bytes past
// the frame's length.
std::vector<uint8_t> bytes_of(const _can_frame& f) {
  return std::vector<uint8_t>(f.data, f.data + CAN_DATA_SIZE);
}

// Adds no terminating zero: the vector holds just the characters of s, carriage returns and BEL
// included, so its size is the number of bytes on the line.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Records what the builders hand to PutData.
class RecordingComm : public CCan_Comm {
 public:
  int socket_open(int, const char*) override { return 1; }
  int socket_close() override { return 1; }
  int add_can_id(uint32_t) override { return 1; }
  int add_node(int) override { return 1; }
  int start_reader() override { return 1; }
  // The frame is copied because the pointer need only be valid during the call. It is stored
  // before result is returned, so a test can set result to 0 and still inspect what would have
  // gone out.
  int PutData(const _can_frame* frame) override {
    sent.push_back(*frame);
    return result;
  }
  std::vector<_can_frame> sent;
  int result = 1;
};

// Frames delivered by an adapter's reader.
struct Delivered {
  // Guards frames: the handler runs on the adapter's reader thread while the test thread polls
  // count() and at().
  std::mutex mutex;
  std::vector<_can_frame> frames;

  CanFrameHandler handler() {
    // The lambda captures this, so the Delivered object must outlive the adapter that holds the
    // handler. The fixtures ensure it by keeping Delivered as a member, while the adapters are
    // locals of the test body and are destroyed first.
    return [this](const _can_frame& f) {
      std::lock_guard<std::mutex> g(mutex);
      frames.push_back(f);
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mutex);
    return frames.size();
  }
  _can_frame at(size_t i) {
    std::lock_guard<std::mutex> g(mutex);
    // Returns a copy made under the lock; a reference could dangle once a later push_back
    // reallocates the vector. An index past the end throws.
    return frames.at(i);
  }
};

}  // namespace

// ------------------------------------------------------------- frames

TEST(CanFrame, BuildersFillTheFramesTheModulesExpect) {
  RecordingComm comm;
  // The SDO request id is 0x600 plus the node, here 0x605. The index goes low byte first, so
  // 0x1000 becomes 0x00, 0x10.
  EXPECT_EQ(1, comm.sdo_read(5, 0x1000, 0));
  // The builder adds the extended-id mark 0x20000000 to the id: 0x04001234 goes out as 0x24001234,
  // with the new node number as the single data byte.
  EXPECT_EQ(1, comm.assign_node_id(7, 0x04001234));
  EXPECT_EQ(1, comm.nmt_start(3));
  EXPECT_EQ(1, comm.nmt_reset(0));
  EXPECT_EQ(1, comm.nmt_preoperational(4));
  // Has to be an ASSERT, as the checks below index sent directly.
  ASSERT_EQ(5u, comm.sent.size());

  EXPECT_EQ(0x605u, comm.sent[0].id);
  EXPECT_EQ(8, comm.sent[0].len);
  EXPECT_EQ((std::vector<uint8_t>{0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}), bytes_of(comm.sent[0]));

  EXPECT_EQ(0x24001234u, comm.sent[1].id);
  EXPECT_EQ(1, comm.sent[1].len);
  EXPECT_EQ(7, comm.sent[1].data[0]);

  // Each pair is command byte and node. NMT frames use id 0, and node 0 in the reset addresses
  // every node on the bus.
  const uint8_t nmt[3][2] = {{0x01, 3}, {0x81, 0}, {0x80, 4}};
  for (int i = 0; i < 3; i++) {
    const _can_frame& f = comm.sent[2 + i];
    EXPECT_EQ(0u, f.id);
    EXPECT_EQ(2, f.len);
    EXPECT_EQ(nmt[i][0], f.data[0]);
    EXPECT_EQ(nmt[i][1], f.data[1]);
  }

  // send_frame reports success even when the adapter did not send.
  comm.result = 0;
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The id is the base plus the node, 0x300 + 9 = 0x309. Length 2 does not limit the copy: data[7]
  // is still expected to be 8.
  EXPECT_EQ(1, comm.send_frame(9, 0x300, 2, data));
  EXPECT_EQ(0x309u, comm.sent.back().id);
  EXPECT_EQ(2, comm.sent.back().len);
  EXPECT_EQ(8, comm.sent.back().data[7]);
}

// The value goes low byte first and is cut to its size: with size 2, 0xAABBCCDD leaves DD CC and
// two zero bytes. Bits 2 and 3 of the command byte count the unused value bytes, hence 0x2F for
// one byte, with three unused, and 0x23 for four.
TEST(CanFrame, SdoWriteMasksTheValueToItsSize) {
  struct Case {
    int size;
    uint8_t command;
    std::vector<uint8_t> value;
  };
  const Case cases[] = {
      {1, 0x2F, {0xDD, 0, 0, 0}},
      {2, 0x2B, {0xDD, 0xCC, 0, 0}},
      {3, 0x27, {0xDD, 0xCC, 0xBB, 0}},
      {4, 0x23, {0xDD, 0xCC, 0xBB, 0xAA}},
  };
  for (const Case& c : cases) {
    RecordingComm comm;
    EXPECT_EQ(1, comm.sdo_write(2, 0x6431, 3, c.size, 0xAABBCCDD));
    ASSERT_EQ(1u, comm.sent.size()) << c.size;
    const _can_frame& f = comm.sent[0];
    EXPECT_EQ(0x602u, f.id);
    EXPECT_EQ(8, f.len);
    EXPECT_EQ((std::vector<uint8_t>{c.command, 0x31, 0x64, 3}),
              std::vector<uint8_t>(f.data, f.data + 4));
    EXPECT_EQ(c.value, std::vector<uint8_t>(f.data + 4, f.data + 8)) << c.size;
  }
  // Sizes just outside 1 to 4 are refused with 0, and no frame reaches PutData.
  for (int size : {0, 5}) {
    RecordingComm comm;
    EXPECT_EQ(0, comm.sdo_write(2, 0x6431, 3, size, 1));
    EXPECT_TRUE(comm.sent.empty());
  }
}

TEST(CanFrame, SdoReadersTakeIndexAndUploadValue) {
  struct Case {
    uint8_t command;
    int count;
    uint32_t value;
  };
  // The first four commands are upload answers whose unused-byte count gives the size: 0x47 has
  // one unused byte, so 11 22 33 reads as 0x332211. The last two are no upload answers and yield
  // count 0 and value 0.
  const Case cases[] = {
      {0x43, 4, 0x44332211}, {0x47, 3, 0x332211}, {0x4B, 2, 0x2211},
      {0x4F, 1, 0x11},       {0x23, 0, 0},        {0x60, 0, 0},
  };
  for (const Case& c : cases) {
    _can_frame f;
    const uint8_t data[8] = {c.command, 0x10, 0x25, 0x02, 0x11, 0x22, 0x33, 0x44};
    memcpy(f.data, data, 8);
    // Preset to all ones so the rows expecting 0 prove that the parser writes the value even when
    // it finds none.
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(c.count, CCan_Comm::parse_sdo_upload(f, &value)) << std::hex << int(c.command);
    EXPECT_EQ(c.value, value) << std::hex << int(c.command);
    uint16_t index = 0;
    uint16_t sub = 0;
    // Index and subindex are read whatever the command is, also in the rows where the upload
    // parser returns 0. Bytes 0x10, 0x25 give 0x2510.
    CCan_Comm::parse_sdo_index(f, &index, &sub);
    EXPECT_EQ(0x2510, index);
    EXPECT_EQ(2, sub);
  }
}

// The 16-byte record is the id in four bytes, low byte first, then the length, three zero bytes
// and eight data bytes; data[7] therefore lands in b[15].
TEST(CanFrame, RecordIsLittleEndianOnTheWire) {
  _can_frame f;
  f.id = 0x20000123;
  f.len = 3;
  f.data[0] = 0xAB;
  f.data[7] = 0xCD;
  uint8_t b[CAN_FRAME_SIZE];
  CanFrameToBytes(f, b);
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0x00, 0x20, 3, 0, 0, 0, 0xAB}),
            std::vector<uint8_t>(b, b + 9));
  EXPECT_EQ(0xCD, b[15]);
  _can_frame back = CanFrameFromBytes(b);
  // Compares the whole struct, so bytes the test did not set must survive the round trip too.
  EXPECT_EQ(0, memcmp(&f, &back, sizeof(f)));
}

// ------------------------------------------------------- ASCII adapter

TEST(CanArmLine, ParsesReceivedLines) {
  struct Case {
    const char* line;
    int result;
    uint32_t id;
    uint8_t len;
    std::vector<uint8_t> data;
  };
  // A lower-case type letter is followed by three id digits, an upper-case one by eight, and the
  // latter sets 0x20000000 in the id. Then come one length digit and two hex digits per data byte:
  // "t18110F" is id 0x181, length 1, data 0F.
  const Case cases[] = {
      {"t18110F\r", 1, 0x181, 1, {0x0F}},
      {"T000001230\r", 1, 0x20000123, 0, {}},
      {"t28041122334412AB\r", 1, 0x280, 4, {0x11, 0x22, 0x33, 0x44}},
      {"t1FF2aBcD\r", 1, 0x1FF, 2, {0xAB, 0xCD}},
      // Remote requests carry the remote mark and no data.
      {"r1232\r", 1, 0x123, CAN_LEN_REMOTE | 2, {}},
      {"R1FFFFFFF81234\r", 1, 0x3FFFFFFF, CAN_LEN_REMOTE | 8, {}},
      // A length above 8 is kept; only 8 data bytes follow.
      {"t18190102030405060708\r", 1, 0x181, 9, {1, 2, 3, 4, 5, 6, 7, 8}},
      // The adapter's own answers.
      {"\r", 0, 0, 0, {}},
      {"z\r", 0, 0, 0, {}},
      {"Z\r", 0, 0, 0, {}},
      // Cut or garbled lines.
      {"t18\r", 0, 0, 0, {}},
      {"t1811\r", 0, 0, 0, {}},
      {"t1G110F\r", 0, 0, 0, {}},
      {"t181X0F\r", 0, 0, 0, {}},
      {"t18110FQQ\r", 0, 0, 0, {}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    _can_frame f;
    // A marker value: a line that yields no frame must leave the caller's id untouched.
    f.id = 0xDEAD;
    int size = static_cast<int>(strlen(c.line));
    ASSERT_EQ(c.result, CCan_Comm_Arm::parse_line(c.line, size, f)) << c.line;
    if (c.result == 0) {
      EXPECT_EQ(0xDEADu, f.id) << c.line;
      continue;
    }
    EXPECT_EQ(c.id, f.id) << c.line;
    EXPECT_EQ(c.len, f.len) << c.line;
    std::vector<uint8_t> want = c.data;
    want.resize(CAN_DATA_SIZE, 0);
    EXPECT_EQ(want, bytes_of(f)) << c.line;
  }
  // One log line for each of the five cut or garbled rows; the three adapter answers also return 0
  // but are not logged.
  EXPECT_EQ(5, LogCapture::count("malformed line dropped"));
}

// The reverse direction: 0x20000000 in the id selects the eight-digit form and is itself left out
// of the digits. A remote frame keeps its length digit but drops its data, so the 0xAA of the
// fourth row does not appear.
TEST(CanArmLine, FormatsFramesAsLines) {
  struct Case {
    uint32_t id;
    uint8_t len;
    std::vector<uint8_t> data;
    const char* line;
  };
  const Case cases[] = {
      {0x205, 3, {0x0F, 0xF0, 0x00}, "t20530FF000\r"},
      {0x000, 2, {0x81, 0x00}, "t00028100\r"},
      {0x20000123, 1, {0x09}, "T00000123109\r"},
      {0x123, CAN_LEN_REMOTE | 2, {0xAA}, "r1232\r"},
      {0x20000123, CAN_LEN_REMOTE | 0, {}, "R000001230\r"},
  };
  for (const Case& c : cases) {
    _can_frame f;
    f.id = c.id;
    f.len = c.len;
    for (size_t i = 0; i < c.data.size(); i++) f.data[i] = c.data[i];
    char line[64];
    int n = CanArmFormatLine(f, line, sizeof(line));
    // Builds the string from the returned length, so a wrong count fails the test even if the
    // buffer holds the right text.
    EXPECT_EQ(std::string(c.line), std::string(line, static_cast<size_t>(n)));
  }
}

class CanArm : public ::testing::Test {
 protected:
  // Installs the manual clock before the test body creates an adapter. No test here advances it,
  // so periods measured on it do not run out.
  void SetUp() override { SetClock(&clock); }
  // Takes the clock back before the fixture, which owns it, is destroyed.
  void TearDown() override { SetClock(nullptr); }

  std::unique_ptr<CCan_Comm_Arm> make() {
    CanAdapterOptions o;
    o.on_frame = delivered.handler();
    return std::unique_ptr<CCan_Comm_Arm>(new CCan_Comm_Arm(o));
  }
  // An adapter opened at 500 kbit/s on the slave side of pty, its opening
  // commands read.
  std::unique_ptr<CCan_Comm_Arm> open_on(PtyPair& pty) {
    auto arm = make();
    arm->socket_open(6, pty.slave_path.c_str());
    // Four carriage returns, "C\r", a three-byte rate command and "O\r" make 11 bytes. Reading
    // them here lets the next read of the test start at the first frame sent.
    EXPECT_EQ(11u, pty.read(11).size());
    return arm;
  }

  CManualClock clock{1700000000000};
  Delivered delivered;
  LogCapture log;
};

TEST_F(CanArm, OpensTheChannelAtTheBitRateAndClosesIt) {
  struct Case {
    int index;
    const char* rate;
  };
  // The bit rate index does not follow the order of the adapter's S digits. Index 15 expects no S
  // command, so its channel is opened straight after the close.
  const Case cases[] = {{0, "S8\r"},  {2, "S6\r"}, {4, "S5\r"}, {9, "S2\r"},
                        {14, "S7\r"}, {15, ""},    {5, "S4\r"}};
  for (const Case& c : cases) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto arm = make();
    EXPECT_EQ(1, arm->socket_open(c.index, pty.slave_path.c_str()));
    const std::string want = std::string("\r\r\r\rC\r") + c.rate + "O\r";
    EXPECT_EQ(text(want), pty.read(want.size())) << c.index;
    // Catches extra bytes after the expected commands, which the read above would leave unread.
    EXPECT_TRUE(pty.silent(20)) << c.index;
    EXPECT_TRUE(arm->reader_running());
    EXPECT_EQ(1, arm->socket_close());
    EXPECT_EQ(text("C\r"), pty.read(2));
    EXPECT_FALSE(arm->reader_running());
    EXPECT_FALSE(arm->port().is_open());
  }
  // The log capture of the fixture spans the whole loop, so there is at least one entry for each
  // of the seven rows.
  EXPECT_TRUE(LogCapture::count("init device \"/dev/pts/") >= 7);
  // 166 kbit/s (index 5) is not among the adapter's rates: it runs at 125
  // kbit/s, and the log says so; the offered rates log nothing.
  EXPECT_EQ(1, LogCapture::count("not offered by the adapter"));
  EXPECT_EQ(1, LogCapture::count(
                   "CCan_Comm_Arm - bit rate index 5 is not offered by the adapter, it runs at "
                   "125 kbit/s\n"));
}

TEST_F(CanArm, ReaderDeliversFramesAndDropsErrorAnswers) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto arm = open_on(pty);

  // A line cut by BEL, the adapter's acknowledgements, then two frames, one
  // of them in two pieces.
  ASSERT_TRUE(pty.write(text("t18\x07z\r\rt18110F\rT0000")));
  // Completes "T0000" to "T000001230\r", id 0x20000123 with length 0. The reader has to keep the
  // partial line between reads.
  ASSERT_TRUE(pty.write(text("01230\r")));
  ASSERT_TRUE(wait_until([&] { return delivered.count() >= 2; }));
  // Nothing may come back to the device: neither a reply from the reader nor a terminal echo of
  // the bytes just written.
  EXPECT_TRUE(pty.silent(30));
  ASSERT_EQ(2u, delivered.count());
  EXPECT_EQ(0x181u, delivered.at(0).id);
  EXPECT_EQ(1, delivered.at(0).len);
  EXPECT_EQ(0x0F, delivered.at(0).data[0]);
  EXPECT_EQ(0x20000123u, delivered.at(1).id);

  // An overlong line restarts the buffer without a frame.
  ASSERT_TRUE(pty.write(std::vector<uint8_t>(CCan_Comm_Arm::kLineSize, 'x')));
  // The overlong run had no carriage return. If any of it stayed in the buffer, this line would
  // not parse as id 0x200.
  ASSERT_TRUE(pty.write(text("t2000\r")));
  ASSERT_TRUE(wait_until([&] { return delivered.count() >= 3; }));
  EXPECT_EQ(0x200u, delivered.at(2).id);

  _can_frame f;
  f.id = 0x205;
  f.len = 3;
  f.data[0] = 0x0F;
  f.data[1] = 0xF0;
  // data[2] is not set above, so the last 00 of the expected line relies on a new frame starting
  // zeroed.
  EXPECT_EQ(1, arm->PutData(&f));
  EXPECT_EQ(text("t20530FF000\r"), pty.read(12));
  arm->socket_close();
  EXPECT_TRUE(LogCapture::wait_for("CCan_Comm_Arm::thread_can_reader - leave"));
}

// A noisy line writes one line per period for its garbled lines, and their
// count once the reader stops; the frames between them still arrive.
TEST_F(CanArm, GarbledLinesAreLoggedOncePerPeriod) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto arm = open_on(pty);
  std::string noise;
  for (int i = 0; i < 50; i++) noise += "t1G110F\r";
  // The valid frame goes last as a marker: lines are handled in order, so once it is delivered all
  // 50 garbled ones have been processed.
  ASSERT_TRUE(pty.write(text(noise + "t18110F\r")));
  ASSERT_TRUE(wait_until([&] { return delivered.count() >= 1; }));
  EXPECT_EQ(1, LogCapture::count("malformed line dropped"));
  arm->socket_close();
  EXPECT_TRUE(LogCapture::wait_for("CCan_Comm_Arm::thread_can_reader - leave"));
  // The first of the 50 was logged at once, the other 49 are reported when the reader stops. The
  // standing clock keeps the period from ending earlier.
  EXPECT_EQ(1, LogCapture::count("malformed line dropped ... and 49 more"));
}

TEST_F(CanArm, WithoutAPortNothingIsSent) {
  auto arm = make();
  EXPECT_EQ(0, arm->socket_open(2, "/nonexistent/can-tty")) << "the adapter is not open";
  EXPECT_EQ(1, LogCapture::count("Error while opening serial device"));
  EXPECT_FALSE(arm->reader_running());
  _can_frame f;
  EXPECT_EQ(0, arm->PutData(&f));
  EXPECT_EQ(0, arm->start_reader());
  // socket_open's start_reader, PutData and the last start_reader.
  EXPECT_EQ(3, LogCapture::count("Invalid CAN Handle"));
  EXPECT_EQ(4, LogCapture::count("CSerial_Can::write - INVALID_HANDLE_VALUE"));
}

// ----------------------------------------------------------- CAN over UDP

class CanUdp : public ::testing::Test {
 protected:
  // Read port 0 lets the system pick a free port, which read_port() then tells. The gateway is
  // bound in its constructor, so datagrams sent before receive() wait in its socket.
  std::unique_ptr<CCan_Comm_Udp> make() {
    CanAdapterOptions o;
    o.on_frame = delivered.handler();
    o.udp_destination = "127.0.0.1";
    o.udp_bind_address = "127.0.0.1";
    o.udp_read_port = 0;
    o.udp_write_port = gateway.port();
    return std::unique_ptr<CCan_Comm_Udp>(new CCan_Comm_Udp(o));
  }

  // A datagram of the gateway to the adapter's read port.
  void send_to(const CCan_Comm_Udp& udp, const std::vector<uint8_t>& bytes) {
    // Needs an opened adapter, since with read port 0 the real number is known only after binding.
    sockaddr_in to = nettest::loopback(udp.read_port());
    ::sendto(gateway.sock.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
  }
  // Builds a datagram the reader accepts if type and sender fit; the header fields not set here
  // keep their defaults. The tests for bad input then spoil one property of it.
  static std::vector<uint8_t> datagram(uint32_t sender, uint16_t type, uint32_t id) {
    CanUdpHeader h;
    h.sender = sender;
    h.type = type;
    _can_frame f;
    f.id = id;
    f.len = 1;
    f.data[0] = 0x5A;
    std::vector<uint8_t> d(CAN_UDP_DATAGRAM_SIZE);
    CanUdpEncode(h, f, d.data());
    return d;
  }

  UdpPeer gateway;
  Delivered delivered;
  LogCapture log;
};

TEST_F(CanUdp, SendsEachFrameAsOneDatagram) {
  auto udp = make();
  ASSERT_EQ(1, udp->socket_open(0, ""));
  _can_frame f;
  f.id = 0x605;
  f.len = 8;
  f.data[0] = 0x40;
  ASSERT_EQ(1, udp->PutData(&f));
  ASSERT_EQ(1, udp->PutData(&f));
  std::vector<uint8_t> a = gateway.receive();
  std::vector<uint8_t> b = gateway.receive();
  ASSERT_EQ(36u, a.size());
  ASSERT_EQ(36u, b.size());
  // The sender id on the wire is the process id, low byte first in bytes 4 to 7.
  const uint32_t pid = static_cast<uint32_t>(getpid());
  EXPECT_EQ(
      (std::vector<uint8_t>{0x00, 'C', 'A', 'N', uint8_t(pid), uint8_t(pid >> 8),
                            uint8_t(pid >> 16), uint8_t(pid >> 24), 0x6F, 0x07, 0, 0, 1, 0, 36, 0}),
      std::vector<uint8_t>(a.begin(), a.begin() + 16));
  EXPECT_EQ(0, a[18]);
  EXPECT_EQ(0, a[19]);
  // The sequence number sits in bytes 16 and 17, low byte first. The cast in the comparison lets
  // 0xFFFF be followed by 0.
  const uint16_t seq_a = static_cast<uint16_t>(a[16] | (a[17] << 8));
  const uint16_t seq_b = static_cast<uint16_t>(b[16] | (b[17] << 8));
  EXPECT_EQ(static_cast<uint16_t>(seq_a + 1), seq_b);
  // The frame record starts at byte 20, after the header: id 0x605, length 8, three zero bytes,
  // then the data.
  EXPECT_EQ((std::vector<uint8_t>{0x05, 0x06, 0, 0, 8, 0, 0, 0, 0x40}),
            std::vector<uint8_t>(a.begin() + 20, a.begin() + 29));
}

TEST_F(CanUdp, AFailingSendIsLoggedOnceNotAtEveryFrame) {
  CanAdapterOptions o;
  o.udp_destination = "127.0.0.1";
  o.udp_bind_address = "127.0.0.1";
  o.udp_read_port = 0;
  o.udp_write_port = 0;  // no datagram can go to port 0
  CCan_Comm_Udp udp(o);
  ASSERT_EQ(1, udp.socket_open(0, ""));
  _can_frame f;
  f.id = 0x605;
  // PutData still returns 1 although sendto fails, so the log is the only sign of the failure.
  for (int i = 0; i < 5; i++) EXPECT_EQ(1, udp.PutData(&f));
  EXPECT_EQ(1, LogCapture::count("CCan_Comm_Udp::PutData sendto - Error"));

  // A sending adapter logs nothing.
  auto good = make();
  ASSERT_EQ(1, good->socket_open(0, ""));
  EXPECT_EQ(1, good->PutData(&f));
  EXPECT_EQ(36u, gateway.receive().size());
  // Still the one entry of the failing adapter, as the capture covers both.
  EXPECT_EQ(1, LogCapture::count("CCan_Comm_Udp::PutData sendto - Error"));
}

TEST_F(CanUdp, ReaderTakesOnlyForeignGatewayFrames) {
  auto udp = make();
  udp->socket_open(0, "");
  ASSERT_TRUE(wait_until([&] { return udp->reader_running(); }));
  const uint32_t self = udp->sender_id();
  std::vector<uint8_t> short_one = datagram(self + 1, CAN_UDP_TYPE_ACCEPT, 0x101);
  // Cut to 30 bytes while its length field still says 36.
  short_one.resize(30);
  std::vector<uint8_t> long_one = datagram(self + 1, CAN_UDP_TYPE_ACCEPT, 0x102);
  long_one.push_back(0);
  // The length field is raised to the real size of 37, so the datagram is consistent in itself and
  // must be dropped for its size.
  long_one[14] = 37;
  std::vector<uint8_t> bad_magic = datagram(self + 1, CAN_UDP_TYPE_ACCEPT, 0x103);
  bad_magic[1] = 'X';
  std::vector<uint8_t> wrong_length = datagram(self + 1, CAN_UDP_TYPE_ACCEPT, 0x104);
  // The opposite case: 36 bytes arrive, but the field claims 35.
  wrong_length[14] = 35;

  send_to(*udp, datagram(self + 1, CAN_UDP_TYPE_SEND, 0x105));  // a daemon's own type
  send_to(*udp, datagram(self, CAN_UDP_TYPE_ACCEPT, 0x106));    // this daemon
  send_to(*udp, short_one);
  send_to(*udp, long_one);
  send_to(*udp, bad_magic);
  send_to(*udp, wrong_length);
  send_to(*udp, datagram(self + 1, CAN_UDP_TYPE_ACCEPT, 0x181));
  // The reader takes the datagrams in order: once the last one is there,
  // every one before it was dropped.
  ASSERT_TRUE(wait_until([&] { return delivered.count() >= 1; }));
  // A wrongly accepted datagram would have arrived before the good one, raising this count and
  // putting its own id, 0x101 to 0x106, at the front.
  EXPECT_EQ(1u, delivered.count());
  EXPECT_EQ(0x181u, delivered.at(0).id);
  EXPECT_EQ(0x5A, delivered.at(0).data[0]);
}

TEST_F(CanUdp, CloseEndsTheReaderAndPutDataReopens) {
  auto udp = make();
  // The count is shared by all adapters of the process, so the test compares against this starting
  // value instead of 0.
  const int readers = CCan_Comm_Udp::reader_count();
  udp->socket_open(0, "");
  ASSERT_TRUE(wait_until([&] { return udp->reader_running(); }));
  EXPECT_EQ(readers + 1, CCan_Comm_Udp::reader_count());
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(1, udp->socket_close());
  // Well below the 2 s close would wait for a reader that did not wake.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1900));
  EXPECT_FALSE(udp->reader_running());
  EXPECT_FALSE(udp->is_opened());
  EXPECT_EQ(readers, CCan_Comm_Udp::reader_count());
  EXPECT_EQ(0, LogCapture::count("still running"));

  _can_frame f;
  f.id = 0x77;
  // No socket_open comes before this call: PutData opens the closed adapter itself and sends the
  // frame.
  EXPECT_EQ(1, udp->PutData(&f));
  EXPECT_TRUE(udp->is_opened());
  std::vector<uint8_t> d = gateway.receive();
  ASSERT_EQ(36u, d.size());
  EXPECT_EQ(0x77, d[20]);
}

// ------------------------------------------------------------- ESD card

TEST(CanEsd, CardWithoutDriverSendsAndReadsNothing) {
  LogCapture log;
  CCan_Comm_Esd esd;
  EXPECT_EQ(CCan_Comm_Esd::kInvalidHandle, esd.handle());
  // Opening and registering ids or nodes report 1 even without a handle; only starting the reader
  // and sending show that the card is missing.
  EXPECT_EQ(1, esd.socket_open(2, ""));
  EXPECT_EQ(1, esd.add_can_id(0x181));
  EXPECT_EQ(1, esd.add_node(4));
  EXPECT_EQ(0, esd.start_reader());
  _can_frame f;
  EXPECT_EQ(0, esd.PutData(&f));
  // Unlike send_frame, nmt_start passes on the result of the failed send.
  EXPECT_EQ(0, esd.nmt_start(4));
  EXPECT_EQ(1, esd.socket_close());
  // One entry each from start_reader, PutData and nmt_start.
  EXPECT_EQ(3, LogCapture::count("Invalid CAN Handle"));
}
