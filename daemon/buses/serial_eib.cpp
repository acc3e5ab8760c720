/*
 * Carries KNX/EIB telegrams over a serial line: it builds and parses standard frames, sends them
 * through a TP-UART coupler or plainly to a peer, and runs a reader thread that hands on frames
 * and service bytes. In TP-UART mode the octets read go into a cutter, and its pieces end as a
 * service byte, a frame or a log line. Sender and reader meet in the confirmation state under
 * m_confirm_lock: send() arms it and polls, on_service_byte() settles it. The handler must be set
 * before start_reader(), since the thread uses it without a lock.
 */
#include "serial_eib.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "clock.h"
#include "log.h"

namespace {

// A read that took this long waited for its octets: they had not come
// before.
constexpr std::chrono::microseconds kFreshRead{300};

// One bounded wait of CSerial_Eib::read; ten of them make one read call.
const int kReadAttempts = 10;
// Together with the attempts this bounds a read at 10 * 20 = 200 ms, which read_tpuart() also
// takes as its idle wait.
const int kReadWaitMs = 20;

// Numbers the decodes of dump() across all frames, from 0; atomic because frames on different
// threads share it.
std::atomic<int> g_dump_counter{0};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The leading blanks part the name from the last octet that trace() puts before it.
const char* command_text(uint8_t command) {
  switch (command) {
    case CMD_READ:
      return "  CMD_READ";
    case CMD_RESPONSE:
      return "  CMD_RESPONSE";
    case CMD_WRITE:
      return "  CMD_WRITE";
    default:
      return "  CMD_UNKNOWN";
  }
}

}  // namespace

// ---------------------------------------------------------------- CSerial_Eib

int CSerial_Eib::open(const char* path, int baud) {
  // Only 9600 is taken as given; any other rate, say 38400, opens the line at 19200.
  const SerialLine line{baud == 9600 ? 9600 : 19200, 8, SerialParity::Even, 1};
  return m_port.open(path, line) == 1 ? 1 : 0;
}

// The result is 1 even if the port was not open, so it carries no information.
int CSerial_Eib::close() {
  m_port.close();
  return 1;
}

int CSerial_Eib::write(const uint8_t* bytes, int count) { return m_port.write(bytes, count); }

int CSerial_Eib::read(uint8_t* buf, int count) {
  SerialReadBudget budget = SerialReadAttempts(kReadWaitMs, kReadAttempts);
  budget.error_pause_ms = 1;
  return m_port.read(buf, count, budget);
}

// One wait instead of ten, so the caller can tell how long the line stayed silent; the pause
// detection of read_tpuart() rests on that.
int CSerial_Eib::read_available(uint8_t* buf, int count, int wait_ms) {
  return m_port.read(buf, count, SerialReadAttempts(wait_ms, 1));
}

// ----------------------------------------------------------- CEibMessage_Uart

CEibMessage_Uart::CEibMessage_Uart() { init(CMD_READ); }

CEibMessage_Uart::~CEibMessage_Uart() = default;

// Wipes both buffers, so it has to come before the setters. Octet 5 starts as 0xE1: group
// destination, routing counter 6, length 1. The command's two low bits go to the top of octet 7,
// so command 2 gives 0x80.
void CEibMessage_Uart::init(uint8_t command) {
  memset(m_frame, 0, sizeof(m_frame));
  memset(m_transmit, 0, sizeof(m_transmit));
  // A standard frame in its first sending, with low priority.
  m_frame[0] = 0xBC;
  m_frame[5] = 0xE1;
  m_frame[7] = static_cast<uint8_t>((command & 0x03) << 6);
  update_checksum();
}

// Inverted XOR over the octets: the start value 0xFF does the inverting. The single octet 0xBC
// gives 0x43, no octets give 0xFF.
uint8_t CEibMessage_Uart::checksum(const uint8_t* octets, int n) {
  uint8_t sum = 0xFF;
  for (int i = 0; i < n; i++) sum ^= octets[i];
  return sum;
}

// The checksum lies right behind the data, so its place moves with the length: octet 8 for length
// 1, octet 10 for length 3. Whoever changes a field has to call this afterwards, and after the
// length is set, or the old place is written.
void CEibMessage_Uart::update_checksum() {
  int n = 7 + length_field();
  m_frame[n] = checksum(m_frame, n);
}

// 0x8F keeps the address type and the length around the counter in bits 4 to 6: 0xE1 with counter
// 7 becomes 0xF1. Higher bits of counter are dropped.
void CEibMessage_Uart::set_routing_counter(uint8_t counter) {
  m_frame[5] = static_cast<uint8_t>((m_frame[5] & 0x8F) | ((counter & 0x07) << 4));
  update_checksum();
}

// Source 1.1.5 becomes the octets 0x11 0x05. Area and line keep just their low four bits; larger
// values are cut, not refused.
void CEibMessage_Uart::set_source(uint8_t area, uint8_t line, uint8_t device) {
  m_frame[1] = static_cast<uint8_t>((area << 4) | (line & 0x0F));
  m_frame[2] = device;
  update_checksum();
}

// An individual address has 4 + 4 + 8 bits, so 1.2.3 becomes 0x12 0x03. The range checks come
// before the first write: on false the frame still has its old destination and address type.
bool CEibMessage_Uart::set_destination(uint8_t a, uint8_t b, uint8_t c, bool individual) {
  uint8_t high = 0;
  if (individual) {
    if (a > 15 || b > 15) return false;
    high = static_cast<uint8_t>((a << 4) | b);
    m_frame[5] &= static_cast<uint8_t>(~KNX_DEST_GROUP_FLAG);
  } else {
    if (!KnxGroupHighOctet(a, b, high)) return false;
    m_frame[5] |= KNX_DEST_GROUP_FLAG;
  }
  m_frame[3] = high;
  m_frame[4] = c;
  update_checksum();
  return true;
}

// The low six bits stay, since they hold the value of a one-octet frame: 0x05 with command 2
// becomes 0x85.
void CEibMessage_Uart::set_command(uint8_t command) {
  m_frame[7] = static_cast<uint8_t>((m_frame[7] & 0x3F) | ((command & 0x03) << 6));
  update_checksum();
}

// n is the value of the length field, not a count of bytes to copy: the command octet counts as
// one. So n = 3 copies two bytes to octets 8 and 9. With n of 1 or 0 the low six bits of bytes[0]
// join the command in octet 7, so bytes must point to at least one octet even then.
bool CEibMessage_Uart::set_data(const uint8_t* bytes, int n) {
  if (n < 0 || n > kMaxLength) return false;
  if (n > 1) {
    memcpy(m_frame + 8, bytes, static_cast<size_t>(n - 1));
  } else {
    m_frame[7] = static_cast<uint8_t>((m_frame[7] & 0xC0) | (bytes[0] & 0x3F));
  }
  m_frame[5] = static_cast<uint8_t>((m_frame[5] & 0xF0) | n);
  update_checksum();
  return true;
}

void CEibMessage_Uart::get_source(uint8_t& area, uint8_t& line, uint8_t& device) const {
  area = m_frame[1] >> 4;
  line = m_frame[1] & 0x0F;
  device = m_frame[2];
}

// Splits the address as a three-level group address, whatever the address type flag says: 0x0A
// 0x03 gives 1/2/3.
void CEibMessage_Uart::get_destination(uint8_t& main, uint8_t& middle, uint8_t& sub) const {
  main = m_frame[3] >> 3;  // five bits: main groups 0 to 31
  middle = m_frame[3] & 0x07;
  sub = m_frame[4];
}

uint8_t CEibMessage_Uart::get_command() const { return m_frame[7] >> 6; }

// Returns the length field, not the number of bytes copied: length 5 with room 2 copies two bytes
// and returns 5. A caller must bound its own use of buf by room.
int CEibMessage_Uart::get_data(uint8_t* buf, int room) const {
  int length = length_field();
  if (length > 1) {
    int n = length - 1 < room ? length - 1 : room;
    memcpy(buf, m_frame + 8, static_cast<size_t>(n));
  } else if (room > 0) {
    buf[0] = m_frame[7] & 0x3F;
  }
  return length;
}

// Length 0 passes without a look at the checksum; dump() reports such a frame as having none.
bool CEibMessage_Uart::verify_checksum() const {
  int length = length_field();
  if (length == 0) return true;
  return m_frame[7 + length] == checksum(m_frame, 7 + length);
}

// Puts a service octet with the running index before each frame octet; the checksum goes with the
// end service, which tells the coupler to send. A frame of length 1 has n = 8 and takes 18 octets.
// The checksum is computed anew here, not taken from the frame.
int CEibMessage_Uart::encode_transmit() {
  int n = 7 + length_field();
  int pos = 0;
  for (int i = 0; i < n; i++) {
    m_transmit[pos++] = static_cast<uint8_t>(TPUART_DATA_START | i);
    m_transmit[pos++] = m_frame[i];
  }
  m_transmit[pos++] = static_cast<uint8_t>(TPUART_DATA_END | n);
  m_transmit[pos++] = checksum(m_frame, n);
  return pos;
}

// On false the frame is only half built, without its source and data, and must not be sent. init()
// leaves the routing counter at 6; routing7 raises it to 7, which KNX couplers pass on without
// counting down.
bool CEibMessage_Uart::from_telegram(const _eib_telegram& t, const uint8_t source[3],
                                     bool routing7) {
  init(t.cmd);
  if (!set_destination(t.dest[0], t.dest[1], t.dest[2])) return false;
  if (routing7) set_routing_counter(7);
  set_source(source[0], source[1], source[2]);
  const int length = KnxBusLength(t);
  // A read request has no value, so a zero goes in instead of whatever t.data holds.
  if (t.cmd == CMD_READ) {
    const uint8_t none = 0;
    set_data(&none, length);
    return true;
  }
  // The telegram holds 14 data bytes: a longer length is cut to the 4-bit
  // length field (14 data bytes).
  set_data(t.data, length > kMaxLength ? kMaxLength : length);
  return true;
}

// Overwrites t completely. The destination is split as a group address even for an individual one,
// so the classification returned works on the raw address and octet 5 instead.
KnxFrameInfo CEibMessage_Uart::to_telegram(_eib_telegram& t) const {
  t = _eib_telegram(get_command());
  get_source(t.src[0], t.src[1], t.src[2]);
  get_destination(t.dest[0], t.dest[1], t.dest[2]);
  t.len = static_cast<uint8_t>(get_data(t.data, EIS_DATA_SIZE));
  return KnxClassifyLData(m_frame[5], static_cast<uint16_t>((m_frame[3] << 8) | m_frame[4]),
                          m_frame + 6, length_field());
}

void CEibMessage_Uart::trace(const char* tag) const {
  char line[512];
  char addr[64];
  uint8_t area, ln, device, main, middle, sub;
  get_source(area, ln, device);
  get_destination(main, middle, sub);
  snprintf(addr, sizeof(addr), " %d.%d.%d->%d/%d/%d ", area, ln, device, main, middle, sub);
  int pos = snprintf(line, sizeof(line), "%-12s%-20sNO_EIS  ", tag ? tag : "", addr);
  int size = frame_size();
  // Stops 32 characters before the end of the buffer, which leaves room for the command name and
  // the line end.
  for (int i = 0; i < size && pos < static_cast<int>(sizeof(line)) - 32; i++) {
    pos += snprintf(line + pos, sizeof(line) - pos, i ? " %02X" : "%02X", m_frame[i]);
  }
  snprintf(line + pos, sizeof(line) - pos, "%s\n", command_text(get_command()));
  write_log("%s", line);
}

void CEibMessage_Uart::dump() const {
  int length = length_field();
  uint8_t area, ln, device, main, middle, sub;
  get_source(area, ln, device);
  get_destination(main, middle, sub);
  // 0xC3 removes the sequence number from the transport control octet, so numbered frames find the
  // same row of the table. Octets 0x00 0x81 give 0x0081, a VALUE_WRITE.
  uint16_t code = static_cast<uint16_t>(((m_frame[6] & 0xC3) << 8) | m_frame[7]);

  write_log("\n");
  write_log("------------- Decode EIB Message: %d -----------\n", g_dump_counter.fetch_add(1));
  write_log("\n");
  write_log("Control Byte       ");
  LogBinDump(m_frame[0]);
  write_log("\n");
  write_log("Address:           ");
  write_log("%d.%d.%d -> %d/%d/%d\n", area, ln, device, main, middle, sub);
  write_log("Routing + Length:  ");
  LogBinDump(m_frame[5]);
  write_log("\n");
  write_log("Data Length:       ");
  write_log("%d\n", length);
  write_log("Message Code %x:    ", code);
  write_log("%s", EibServiceName(code));
  write_log("Command (DATA 0):  ");
  LogBinDump(m_frame[6]);
  write_log("\n");
  write_log("Command (DATA 1):  ");
  LogBinDump(m_frame[7]);
  write_log("\n");
  if (length < 2) {
    write_log("User Data:         %d\n", m_frame[7] & 0x3F);
  } else {
    write_log("User Data:         ");
    LogHexDump(m_frame + 8, length - 1);
    write_log("\n");
  }
  if (length == 0) {
    write_log("Checksum:          No Checksum (length==0)\n");
  } else {
    write_log("Checksum:          0x%x\n", m_frame[7 + length]);
  }
  write_log("------------------------------------------------\n");
  write_log("\n");
}

// The first matching row wins, and a code without a row still gets a text, never null. The names
// bring their own line end, because dump() prints none behind them.
const char* EibServiceName(uint16_t code) {
  struct Row {
    const char* name;
    uint16_t mask;
    uint16_t value;
  };
  // A mask clears the bits that carry an argument: under 0xFFC0 the code 0x0085 becomes 0x0080,
  // VALUE_WRITE. Services that differ in their low bits, such as 0x43D5 and 0x43D6, need the full
  // 0xFFFF.
  static const Row kRows[] = {
      {"VALUE_READ\n", 0xFFC0, 0x0000},
      {"VALUE_RSP\n", 0xFFC0, 0x0040},
      {"VALUE_WRITE\n", 0xFFC0, 0x0080},
      {"WRITE_PHYSADDR\n", 0xFFFF, 0x00C0},
      {"READ_PHYSADDR_REQ\n", 0xFFFF, 0x0100},
      {"READ_PHYSADDR_RSP\n", 0xFFFF, 0x0140},
      {"READ_SERNO_REQ\n", 0xFFFF, 0x03DC},
      {"READ_SERNO_RSP\n", 0xFFFF, 0x03DD},
      {"SET_SERNO_REQ \n", 0xFFFF, 0x03DE},
      {"SERVICE_INFO_REQ \n", 0xFFFF, 0x03DF},
      {"READ_ADC_REQ\n", 0xFFC0, 0x4180},
      {"READ_ADC_RSP\n", 0xFFC0, 0x41C0},
      {"READ_MEM_REQ\n", 0xFFF0, 0x4200},
      {"READ_MEM_RSP\n", 0xFFF0, 0x4240},
      {"WRITE_MEM_REQ \n", 0xFFF0, 0x4280},
      {"USR_READ_MEM_REQ \n", 0xFFFF, 0x42C0},
      {"USR_READ_MEM_RSP \n", 0xFFFF, 0x42C1},
      {"USR_WRITE_MEM_REQ\n", 0xFFFF, 0x42C2},
      {"USR_WRITE_MEMBIT_REQ \n", 0xFFFF, 0x42C4},
      {"USR_READ_MFACT_REQ \n", 0xFFFF, 0x42C5},
      {"USR_READ_MFACT_RSP \n", 0xFFFF, 0x42C6},
      {"READ_MASKVERSION_REQ \n", 0xFFC0, 0x4300},
      {"READ_MASKVERSION_RSP \n", 0xFFC0, 0x4340},
      {"RESTART_REQ\n", 0xFFC0, 0x4380},
      {"WRITE_MEMBIT_REQ \n", 0xFFFF, 0x43D0},
      {"AUTHORIZE_REQ \n", 0xFFFF, 0x43D1},
      {"AUTHORIZE_RSP\n", 0xFFFF, 0x43D2},
      {"SETKEY_REQ\n", 0xFFFF, 0x43D3},
      {"SETKEY_RSP\n", 0xFFFF, 0x43D4},
      {"PROPERTY_VALUE_READ\n", 0xFFFF, 0x43D5},
      {"PROPERTY_VALUE_RSP \n", 0xFFFF, 0x43D6},
      {"PROPERTY_VALUE_WRITE \n", 0xFFFF, 0x43D7},
      {"PROPERTY_DESCR_READ\n", 0xFFFF, 0x43D8},
      {"PROPERTY_DESCR_RSP \n", 0xFFFF, 0x43D9},
      {"OPEN\n", 0xFF00, 0x8000},
      {"CLOSE \n", 0xFF00, 0x8001},
      {"OPEN_CONF \n", 0xFF00, 0x8002},
      {"reserved\n", 0xFF00, 0x8003},
      {"reserved\n", 0xFF00, 0xC000},
      {"CLOSE_CONF\n", 0xFF00, 0xC001},
      {"TL_ACK\n", 0xFF00, 0xC002},
      {"TL_NACK \n", 0xFF00, 0xC003},
  };
  for (const Row& row : kRows) {
    if ((code & row.mask) == row.value) return row.name;
  }
  return "Unknown code\n";
}

// ----------------------------------------------------- CEibMessage_Uart_Local

CEibMessage_Uart_Local::CEibMessage_Uart_Local(CSerial_Eib& port) : m_port(port) {}

// The reader works on this object through a plain pointer, so it has to end before the members go.
CEibMessage_Uart_Local::~CEibMessage_Uart_Local() { m_thread.Stop(); }

void CEibMessage_Uart_Local::set_handler(Handler handler) { m_handler = std::move(handler); }

// The stop comes first because the cutter and the read times have no lock of their own. They are
// reset so that octets left from an earlier run cannot join the first ones of the new run.
void CEibMessage_Uart_Local::start_reader() {
  m_thread.Stop();
  m_cutter.clear();
  m_read_waited = false;
  m_thread.Start(&CEibMessage_Uart_Local::static_reader, this);
}

int64_t CEibMessage_Uart_Local::log_now() { return GetClock().monotonic_ms(); }

void CEibMessage_Uart_Local::stop_reader() { m_thread.Stop(); }

// True says only that the octet was written; the coupler's answer comes later, to the reader, as a
// reset indication.
bool CEibMessage_Uart_Local::send_reset() {
  uint8_t reset = TPUART_RESET_REQUEST;
  return m_port.write(&reset, 1) == 1;
}

// In TP-UART mode true means that the coupler answered, even negatively; in peer mode, that all
// octets were written. The answer arrives through the reader thread, so a call from the handler
// would wait for what its own thread should read. Calls must not overlap, as they share one set of
// flags.
bool CEibMessage_Uart_Local::send(CEibMessage_Uart& frame) {
  if (!m_port.is_open()) {
    write_log("CEibMessage_Uart_Local::send - serial port not open\n");
    return false;
  }
  if (m_mode.load() == UART_MODE_PEER) {
    int size = frame.frame_size();
    return m_port.write(frame.frame(), size) == size;
  }
  int size = frame.encode_transmit();
  int written;
  {
    // Held across the write, so that a very quick answer waits in on_service_byte() until
    // m_awaiting is set. Otherwise it would count as unasked and m_on_confirmed would not be told.
    std::lock_guard<std::mutex> guard(m_confirm_lock);
    m_confirm_positive.store(false);
    m_confirm_negative.store(false);
    written = m_port.write(frame.transmit(), size);
    m_awaiting = written == size;
  }
  if (written != size) return false;  // nothing to wait for
  for (int i = 0; i < kConfirmPolls; i++) {
    if (m_confirm_positive.load() || m_confirm_negative.load()) return true;
    sleep_ms(kConfirmPollMs);
  }
  // The answer may have come after the last poll. Looking once more and giving up the wait under
  // one lock leaves no gap between the two.
  std::lock_guard<std::mutex> guard(m_confirm_lock);
  const bool answered = m_confirm_positive.load() || m_confirm_negative.load();
  // A confirmation that comes later is no confirmation of a frame.
  if (!answered) m_awaiting = false;
  return answered;
}

// Runs on the reader thread. The lock is released around m_on_confirmed, so the callback does not
// run with it held.
void CEibMessage_Uart_Local::on_service_byte(uint8_t b) {
  bool confirms = false;
  if (b == TPUART_CONFIRM_POSITIVE || b == TPUART_CONFIRM_NEGATIVE) {
    // Testing and clearing in one step lets a written frame be confirmed once; a second
    // confirmation is not reported.
    std::lock_guard<std::mutex> guard(m_confirm_lock);
    confirms = m_awaiting;
    m_awaiting = false;
  }
  // Told before the sender learns of it, so its next frame is not written
  // before the confirmation of this one has been handed on.
  if (confirms && m_on_confirmed) m_on_confirmed(b);
  std::lock_guard<std::mutex> guard(m_confirm_lock);
  if (b == TPUART_CONFIRM_POSITIVE) {
    m_last_confirmation.store(b);
    m_confirm_positive.store(true);
  } else if (b == TPUART_CONFIRM_NEGATIVE || IsTpUartStateIndication(b)) {
    // A state indication ends the sender's wait as a negative answer, but leaves m_awaiting alone
    // and does not reach m_on_confirmed.
    m_last_confirmation.store(b);
    m_confirm_negative.store(true);
  }
}

// Returns 0 for nothing to hand on, 1 for a service byte in octet 0, else the size of the frame;
// accept is 1 only for a frame to be routed. The mode is looked up per call, so a change takes
// effect with the next message.
int CEibMessage_Uart_Local::read_message(CEibMessage_Uart& msg, int& accept) {
  return m_mode.load() == UART_MODE_PEER ? read_peer(msg, accept) : read_tpuart(msg, accept);
}

int CEibMessage_Uart_Local::read_tpuart(CEibMessage_Uart& msg, int& accept) {
  accept = 0;
  memset(msg.frame(), 0, kBufferSize);
  uint8_t bytes[kBufferSize];
  for (;;) {
    TpUartPiece piece;
    {
      std::lock_guard<std::mutex> guard(m_confirm_lock);
      // Told anew on each pass, since send() may have armed or given up the wait on another
      // thread.
      m_cutter.await_confirmation(m_awaiting);
    }
    // What was dropped counts 0, as an idle read does: the caller looks at
    // its run flag however long a flood of it lasts.
    if (m_cutter.next(piece)) return take_piece(piece, msg, accept);
    if (!m_port.is_open()) return 0;
    // First the wait for the pause; then, with octets held, the rest of the
    // cut time, else the idle wait, as long as a read of the port (the
    // reader looks at its run flag between two).
    const bool held = !m_cutter.empty();
    // At least 1 ms, so that a setting of 0 does not turn the loop into a busy one.
    const int pause_ms = std::max(1, m_timings.pause_ms);
    // With a pause of 3 ms and a cut time of 10 ms the first wait is 3 ms, the next 7 ms if octets
    // are held and 200 ms if not.
    const int wait_ms = !m_cutter.silent() ? pause_ms
                        : held             ? std::max(1, m_timings.cut_ms - pause_ms)
                                           : kReadAttempts * kReadWaitMs;
    const int room = std::min(m_cutter.room(), static_cast<int>(sizeof(bytes)));
    const auto began = std::chrono::steady_clock::now();
    const int got = m_port.read_available(bytes, room, wait_ms);
    const auto ended = std::chrono::steady_clock::now();
    if (got > 0) {
      // The reader saw the line go on where it waited for these octets, as
      // it had for the ones before, and the two waits together were
      // shorter than the pause: no pause fits between the octet before and
      // the first of these.
      const auto elapsed = ended - began;
      const bool waited = elapsed >= kFreshRead;
      // The sum runs from the start of the previous read to the end of this one. With a pause of 3
      // ms, a previous read of 1 ms and an end 1.5 ms after it, 2.5 ms is below 3 and the octets
      // belong together.
      const bool soon = waited && m_read_waited &&
                        ended - m_read_ended + m_read_elapsed < std::chrono::milliseconds(pause_ms);
      // A read that returned at once clears this: its octets were already lying there, so their
      // time of arrival is unknown and the next read cannot count as soon.
      m_read_waited = waited;
      m_read_ended = ended;
      m_read_elapsed = elapsed;
      m_cutter.push(bytes, got, soon);
    } else if (!m_cutter.silent()) {
      // The first empty wait only marks the pause; octets still held get the second wait before
      // expire() gives them up.
      m_cutter.pause();
    } else if (held) {
      m_cutter.expire();
    } else {
      return 0;
    }
  }
}

int CEibMessage_Uart_Local::take_piece(const TpUartPiece& piece, CEibMessage_Uart& msg,
                                       int& accept) {
  const uint8_t* b = piece.octets;
  switch (piece.kind) {
    case TpUartPieceKind::Byte:
      msg.frame()[0] = b[0];
      if (b[0] == TPUART_RESET_INDICATION) {
        m_log_limit.log(kLogKeyReset, log_now(),
                        "TP-UART reset indication: the coupler was reset\n");
      } else if (b[0] != TPUART_CONFIRM_NEGATIVE && b[0] != TPUART_CONFIRM_POSITIVE &&
                 !IsTpUartStateIndication(b[0])) {
        // Noise: a wrong speed, another device on the port.
        m_log_limit.log(kLogKeyNoise, log_now(), "WRONG CONTROL BYTE: 0x%x\n", b[0]);
      }
      // Noise is returned like a service byte, so the handler sees it too.
      return 1;
    case TpUartPieceKind::Frame:
      if ((b[0] & TPUART_STANDARD_FRAME_FLAG) == 0) {
        return take_extended(msg, b, accept);
      }
      memcpy(msg.frame(), b, static_cast<size_t>(piece.size));
      return take_frame(msg, accept);
    case TpUartPieceKind::Cut:
      log_cut(b, piece.size, piece.claimed);
      return 0;
    case TpUartPieceKind::Checksum:
      // The frame's decode comes with the first of a period only.
      if (m_log_limit.log(kLogKeyChecksum, log_now(), "check_eib_message - wrong checksum\n") &&
          (b[0] & TPUART_STANDARD_FRAME_FLAG) != 0) {
        // The caller's message is borrowed for the decode, which knows only the standard layout,
        // and wiped again because 0 means that it holds no frame.
        memcpy(msg.frame(), b, static_cast<size_t>(piece.size));
        msg.dump();
        memset(msg.frame(), 0, kBufferSize);
      }
      return 0;
  }
  return 0;
}

// claimed is the full size the octets announced, 0 if they did not get that far. The second text
// counts without the header: 8 of 11 octets of a standard frame are logged as 2 != 5.
void CEibMessage_Uart_Local::log_cut(const uint8_t* b, int got, int claimed) {
  const bool extended = (b[0] & TPUART_STANDARD_FRAME_FLAG) == 0;
  const int header = extended ? TpUartFrameCutter::kExtendedHeaderSize : kHeaderSize;
  const bool logged =
      got < header || claimed == 0
          ? m_log_limit.log(kLogKeyShortHeader, log_now(),
                            "BYTES_READ_COMPLETE: %d != EIB_HEADER_SIZE: %d\n", got, header)
          : m_log_limit.log(kLogKeyShortFrame, log_now(), "bytes_read: %d != bytes_to_read: %d\n",
                            got - header, claimed - header);
  if (logged && !extended) {
    LogHexDump(b, got);
    write_log("\n");
  }
}

// Rewrites the frame in the standard layout, so that the rest of the code needs to know only one.
// That works just for format 0 and a length the 4-bit field can hold; others are logged and
// skipped.
int CEibMessage_Uart_Local::take_extended(CEibMessage_Uart& msg, const uint8_t* e, int& accept) {
  // Taken whole. A telegram holds what a standard frame's fields hold.
  const uint8_t control = e[0];
  const uint8_t extended_control = e[1];
  const uint8_t format = extended_control & TPUART_EXTENDED_FORMAT_MASK;
  // The length counts the octets behind the transport control octet.
  constexpr int kExtendedHeaderSize = TpUartFrameCutter::kExtendedHeaderSize;
  const int length = e[kExtendedHeaderSize - 1];
  if (format != 0 || length > kMaxLength) {
    m_log_limit.log(kLogKeyExtendedSkipped, log_now(),
                    "CEibMessage_Uart_Local::extended frame from %u.%u.%u, format %u, length %d "
                    "skipped\n",
                    e[2] >> 4, e[2] & 0x0F, e[3], format, length);
    return 0;
  }
  // As the standard frame of the same telegram: address type and routing
  // counter share octet 5 with the length.
  uint8_t* f = msg.frame();
  f[0] = static_cast<uint8_t>(control | TPUART_STANDARD_FRAME_FLAG);
  memcpy(f + 1, e + 2, 4);
  // Extended control 0xE0 with length 5 becomes 0xE5.
  f[5] = static_cast<uint8_t>((extended_control & 0xF0) | length);
  // One more than length, for the transport control octet it does not count. The received checksum
  // is left behind: it covers the extended header, so a new one is computed before the frame is
  // compared or handed on.
  memcpy(f + kHeaderSize, e + kExtendedHeaderSize, static_cast<size_t>(length + 1));
  msg.update_checksum();
  return take_frame(msg, accept);
}

// The size is returned for a dropped repetition as well; static_reader() keeps it from the handler
// because accept is 0.
int CEibMessage_Uart_Local::take_frame(CEibMessage_Uart& msg, int& accept) {
  // A sender repeats a frame no receiver acknowledged (repeat flag 0). The
  // repetition of the frame just taken is not routed twice; one whose first
  // sending was lost on the line (a wrong checksum, a reset coupler) is the
  // only copy and is taken.
  const uint8_t* f = msg.frame();
  const int size = msg.frame_size();
  // A first sending is taken even if it equals the last frame, since the same telegram may be sent
  // twice on purpose.
  accept = msg.repeat_flag() || !repeats_last_frame(f, size) ? 1 : 0;
  if (accept != 0) {
    memcpy(m_last_frame, f, static_cast<size_t>(size));
    m_last_size = size;
  }
  return size;
}

bool CEibMessage_Uart_Local::repeats_last_frame(const uint8_t* frame, int size) const {
  // Alike but for the repeat flag and so the checksum.
  if (size != m_last_size || size < 2) return false;
  if ((frame[0] | TPUART_REPEAT_FLAG) != (m_last_frame[0] | TPUART_REPEAT_FLAG)) return false;
  // Leaves out the first octet, compared above, and the checksum at the end: of 9 octets, 1 to 7
  // are compared. The size check above keeps size - 2 from going below zero.
  return memcmp(frame + 1, m_last_frame + 1, static_cast<size_t>(size - 2)) == 0;
}

// Plays the coupler's part towards the peer: each frame octet arrives as the second of a pair, as
// encode_transmit() builds them.
int CEibMessage_Uart_Local::read_peer(CEibMessage_Uart& msg, int& accept) {
  accept = 0;
  uint8_t* f = msg.frame();
  memset(f, 0, kBufferSize);
  uint8_t pair[2];
  // Only the header is certain at first; once octet 5 has brought the length, the bound grows to
  // the whole frame, 9 octets for length 1.
  int octets = kHeaderSize;
  for (int i = 0; i < octets; i++) {
    int got = m_port.read(pair, 2);
    if (got == 0 && i == 0) return 0;  // idle line
    uint8_t limit = i < kHeaderSize ? 0x86 : 0xA3;
    if (got < 2 || pair[0] > limit) {
      m_log_limit.log(kLogKeyPeerDropped, log_now(),
                      "CEibMessage_Uart_Local::read_peer - frame dropped at octet %d\n", i);
      return 0;
    }
    f[i] = pair[1];
    if (i == kHeaderSize - 1) octets = msg.frame_size();
  }
  int size = msg.frame_size();
  // The bare frame goes back to the peer, as a TP-UART echoes to its host what it sends on the
  // bus.
  m_port.write(f, size);
  accept = 1;
  return size;
}

// A closed port ends the thread, so start_reader() has to be called again after the port is
// reopened.
void* CEibMessage_Uart_Local::static_reader(void* cthread) {
  CThread* thread = static_cast<CThread*>(cthread);
  CEibMessage_Uart_Local* self = static_cast<CEibMessage_Uart_Local*>(thread->GetOwner());
  write_log("CEibMessage_Uart_Local::static_reader - enter\n");
  self->m_reader_alive.store(true);
  // One object serves all rounds and is overwritten by the next read.
  CEibMessage_Uart msg;
  while (thread->IsRunning()) {
    int accept = 0;
    int count = self->read_message(msg, accept);
    // Looked at again because the read may have waited long; what it brought during a stop is
    // dropped.
    if (!self->m_port.is_open() || !thread->IsRunning()) break;
    // Settles the confirmation before the handler runs, so a slow handler does not hold up the
    // waiting sender.
    if (count == 1) self->on_service_byte(msg.frame()[0]);
    if ((count == 1 || accept) && self->m_handler) self->m_handler(msg, count, accept);
    // Runs on idle rounds too, so messages held back by the limiter do not depend on new traffic
    // to come out.
    self->m_log_limit.flush(log_now());
  }
  self->m_log_limit.flush_all();
  self->m_reader_alive.store(false);
  write_log("CEibMessage_Uart_Local::static_reader - leave\n");
  return nullptr;
}
