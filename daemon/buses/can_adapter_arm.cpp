#include "buses/can_adapter_arm.h"

#include <cstdio>
#include <cstring>

#include "clock.h"
#include "log.h"

namespace {

constexpr int kSerialBaud = 115200;
constexpr uint8_t kBel = 7;
constexpr uint8_t kCr = 13;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits hex digits of line from pos; false when the line is too short or
// a character is no hex digit.
bool read_hex(const char* line, int size, int pos, int digits, uint32_t& out) {
  if (pos < 0 || pos + digits > size) return false;
  uint32_t v = 0;
  for (int i = 0; i < digits; i++) {
    int d = hex_digit(line[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

bool log_enabled(const std::function<bool()>& on) { return on && on(); }

}  // namespace

// --------------------------------------------------------------- CSerial_Can

int CSerial_Can::open(const char* device) {
  return m_port.open(device, SerialLine{kSerialBaud, 8, SerialParity::None, 1}) == 1 ? 1 : 0;
}

int CSerial_Can::close() {
  m_port.close();
  return 1;
}

int CSerial_Can::write(const uint8_t* bytes, int count) {
  const int n = m_port.write(bytes, count);
  if (n == count && m_port.is_open() && log_enabled(m_log_write)) {
    write_log("CSerial_Can::write - ");
    LogHexDump(bytes, count);
    write_log("\n");
  }
  return n;
}

int CSerial_Can::read(uint8_t* buf, int count) {
  // The first byte may take any time; the rest of what is there comes
  // with it. A line that fails at once (the far end gone) pauses.
  const int first = m_port.read(buf, 1, SerialReadUntilData(kReadWaitMs));
  if (first <= 0 || count == 1) return first;
  return first + m_port.read(buf + 1, count - 1, SerialReadWhileData(kReadWaitMs));
}

// ------------------------------------------------------------ line protocol

namespace {

// The adapter's bit-rate command for each index of the CAN settings; the
// indices of rates it does not offer get a neighbouring rate.
struct ArmBitrate {
  const char* command;
  const char* rate;  // what the adapter runs at
  bool offered;      // the index's own rate
};

const ArmBitrate kArmBitrates[] = {
    {"S8\r", "1000 kbit/s", true},  // 0
    {"S6\r", "500 kbit/s", false},  // 1: 666.6 kbit/s
    {"S6\r", "500 kbit/s", true},   // 2
    {"S5\r", "250 kbit/s", false},  // 3: 333.3 kbit/s
    {"S5\r", "250 kbit/s", true},   // 4
    {"S4\r", "125 kbit/s", false},  // 5: 166 kbit/s
    {"S4\r", "125 kbit/s", true},   // 6
    {"S3\r", "100 kbit/s", true},   // 7
    {"S2\r", "50 kbit/s", false},   // 8: 66.6 kbit/s
    {"S2\r", "50 kbit/s", true},    // 9
    {"S1\r", "20 kbit/s", false},   // 10: 33.3 kbit/s
    {"S1\r", "20 kbit/s", true},    // 11
    {"S0\r", "10 kbit/s", false},   // 12: 12.5 kbit/s
    {"S0\r", "10 kbit/s", true},    // 13
    {"S7\r", "800 kbit/s", true},   // 14
};

const ArmBitrate* arm_bitrate(int bitrate) {
  const int count = static_cast<int>(sizeof(kArmBitrates) / sizeof(kArmBitrates[0]));
  return bitrate >= 0 && bitrate < count ? &kArmBitrates[bitrate] : nullptr;
}

}  // namespace

const char* CanArmBitrateCommand(int bitrate) {
  const ArmBitrate* rate = arm_bitrate(bitrate);
  return rate != nullptr ? rate->command : nullptr;
}

int CanArmParseLine(const char* line, int size, _can_frame& frame, CLogLimit* log) {
  if (line == nullptr || size < 1) return 0;
  int id_digits = 0;
  switch (line[0]) {
    case 't':
    case 'r':
      id_digits = 3;
      break;
    case 'T':
    case 'R':
      id_digits = 8;
      break;
    default:
      return 0;  // answers and acknowledgements of the adapter
  }
  const bool remote = line[0] == 'r' || line[0] == 'R';
  _can_frame f;
  uint32_t id = 0;
  const int len_pos = 1 + id_digits;
  bool ok = read_hex(line, size, 1, id_digits, id) && len_pos < size && line[len_pos] >= '0' &&
            line[len_pos] <= '9';
  int pos = len_pos + 1;
  if (ok) {
    f.id = id_digits == 8 ? (id | CAN_ID_EXTENDED) : id;
    const int digit = line[len_pos] - '0';
    // A remote request carries no data: its length is what it asks for.
    f.len = static_cast<uint8_t>(remote ? (digit | CAN_LEN_REMOTE) : digit);
    const int count = remote ? 0 : (digit > CAN_DATA_SIZE ? CAN_DATA_SIZE : digit);
    for (int i = 0; ok && i < count; i++) {
      uint32_t byte = 0;
      ok = read_hex(line, size, pos, 2, byte);
      f.data[i] = static_cast<uint8_t>(byte);
      pos += 2;
    }
  }
  // A time stamp of four hex digits may follow the data.
  uint32_t stamp = 0;
  if (ok) ok = pos < size && (line[pos] == '\r' || read_hex(line, size, pos, 4, stamp));
  if (!ok) {
    const char* text = "CCan_Comm_Arm::parse_line - malformed line dropped\n";
    if (log != nullptr) {
      log->log("CCan_Comm_Arm::parse_line - malformed line dropped", GetClock().monotonic_ms(),
               "%s", text);
    } else {
      write_log("%s", text);
    }
    return 0;
  }
  frame = f;
  return 1;
}

int CanArmFormatLine(const _can_frame& frame, char* out, int room) {
  const bool extended = (frame.id & CAN_ID_EXTENDED) != 0;
  const bool remote = (frame.len & CAN_LEN_REMOTE) != 0;
  const unsigned long id = frame.id & ~CAN_ID_EXTENDED;
  const int len = frame.len & ~CAN_LEN_REMOTE;
  const char* form =
      extended ? (remote ? "R%08lX%i" : "T%08lX%i") : (remote ? "r%03lX%i" : "t%03lX%i");
  int n = snprintf(out, static_cast<size_t>(room), form, id, len);
  const int count = remote ? 0 : (len > CAN_DATA_SIZE ? CAN_DATA_SIZE : len);
  for (int i = 0; i < count && n > 0 && n < room; i++) {
    n += snprintf(out + n, static_cast<size_t>(room - n), "%02X", frame.data[i]);
  }
  if (n > 0 && n < room - 1) {
    out[n++] = '\r';
    out[n] = 0;
  }
  return n < room ? n : room - 1;
}

// ------------------------------------------------------------ CCan_Comm_Arm

CCan_Comm_Arm::CCan_Comm_Arm(CanAdapterOptions options) : m_options(std::move(options)) {
  m_port.set_write_log(m_options.log_serial_write);
}

CCan_Comm_Arm::~CCan_Comm_Arm() {
  if (m_port.is_open()) m_port.close();
  stop_reader();
}

void CCan_Comm_Arm::write_text(const char* text) {
  m_port.write(reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)));
}

int CCan_Comm_Arm::socket_open(int bitrate, const char* device) {
  if (m_port.is_open()) {
    m_port.close();
    stop_reader();
  }
  m_port.open(device);
  write_log("init device \"%s\", baudrate: %d\n", device != nullptr ? device : "", bitrate);
  start_reader();
  GetClock().sleep_ms(kSettleMs);
  write_text("\r\r\r\r");
  write_text("C\r");
  const ArmBitrate* rate = arm_bitrate(bitrate);
  if (rate != nullptr && !rate->offered) {
    // The bus only works when every node runs at the same rate: say so.
    write_log("CCan_Comm_Arm - bit rate index %d is not offered by the adapter, it runs at %s\n",
              bitrate, rate->rate);
  }
  if (rate != nullptr) write_text(rate->command);
  write_text("O\r");
  GetClock().sleep_ms(kSettleMs);
  return m_port.is_open() ? 1 : 0;
}

int CCan_Comm_Arm::socket_close() {
  write_text("C\r");
  // The reader waits for a byte without a time limit: the close ends its
  // wait (the port's lock keeps the descriptor until the wait is over), and
  // it leaves as it finds the port closed.
  m_port.close();
  stop_reader();
  return 1;
}

void CCan_Comm_Arm::stop_reader() { m_reader.Stop(); }

int CCan_Comm_Arm::add_can_id(uint32_t id) {
  (void)id;
  return 1;
}

int CCan_Comm_Arm::add_node(int node) {
  (void)node;
  return 1;
}

int CCan_Comm_Arm::start_reader() {
  if (!m_port.is_open()) {
    write_log("Invalid CAN Handle\n");
    return 0;
  }
  if (m_reader_alive.load()) return 0;
  m_reader.Stop();  // collects a reader that left on its own
  m_reader_alive.store(true);
  int started = m_reader.Start(&CCan_Comm_Arm::thread_can_reader, this);
  if (started == 0) m_reader_alive.store(false);
  return started;
}

int CCan_Comm_Arm::PutData(const _can_frame* frame) {
  if (!m_port.is_open()) {
    write_log("Invalid CAN Handle\n");
    return 0;
  }
  char line[64];
  int n = CanArmFormatLine(*frame, line, sizeof(line));
  m_port.write(reinterpret_cast<const uint8_t*>(line), n);
  return 1;
}

void* CCan_Comm_Arm::thread_can_reader(void* cthread) {
  CThread* thread = static_cast<CThread*>(cthread);
  static_cast<CCan_Comm_Arm*>(thread->GetOwner())->read_lines();
  return nullptr;
}

void CCan_Comm_Arm::read_lines() {
  write_log("CCan_Comm_Arm::thread_can_reader - enter\n");
  write_log("start can reader\n");
  char line[kLineSize];
  int used = 0;
  while (m_port.is_open() && m_reader.IsRunning()) {
    uint8_t byte = 0;
    // The read waits until a byte comes, the port closes or the line
    // fails (it then pauses): look again.
    if (m_port.read(&byte, 1) != 1) continue;
    m_line_log.flush(GetClock().monotonic_ms());
    line[used++] = static_cast<char>(byte);
    if (used < kLineSize && byte != kBel && byte != kCr) continue;
    if (log_enabled(m_options.log_serial_read)) {
      LogHexDump(reinterpret_cast<const uint8_t*>(line), used);
      write_log("\n");
    }
    _can_frame frame;
    if (byte == kCr && CanArmParseLine(line, used, frame, &m_line_log) == 1 && m_options.on_frame) {
      m_options.on_frame(frame);
    }
    used = 0;
  }
  m_line_log.flush_all();
  m_reader_alive.store(false);
  write_log("CCan_Comm_Arm::thread_can_reader - leave\n");
}
