// The TP-UART link: the serial port of the bus coupler (CSerial_Eib), one
// KNX TP1 standard frame with its codec (CEibMessage_Uart) and the frame
// object with the reader thread that receives frames and confirmations and
// sends frames with a confirmation wait (CEibMessage_Uart_Local).
//
// Two line formats exist (the EIB part's UartMode):
// - mode 0, host side of the TP-UART: frames go out as index/byte pairs and
//   wait for a confirmation byte; frames come in as plain octets, service
//   bytes (confirmations, state indications) as single bytes;
// - mode 1, the opposite direction: frames go out as plain octets; frames
//   come in as index/byte pairs and are echoed back unchanged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "buses/knx_frame.h"
#include "buses/serial_port.h"
#include "buses/tpuart_cutter.h"
#include "eib_telegram.h"
#include "log_limit.h"
#include "thread.h"

constexpr int UART_MODE_TPUART = 0;
constexpr int UART_MODE_PEER = 1;

// TP-UART service bytes (the confirmations and the control fields: the
// frame cutter's).
constexpr uint8_t TPUART_RESET_REQUEST = 0x01;
constexpr uint8_t TPUART_DATA_START = 0x80;  // OR octet index
constexpr uint8_t TPUART_DATA_END = 0x40;    // OR octet count, checksum follows
// Control field bit of a frame sent the first time (clear in a repetition).
constexpr uint8_t TPUART_REPEAT_FLAG = 0x20;
// The low four bits of an extended frame's extended control field: its
// format, 0 for a frame addressed as a standard frame is.
constexpr uint8_t TPUART_EXTENDED_FORMAT_MASK = 0x0F;

// The coupler passes a frame's octets on as the bus brings them, one every
// 13 bit times at 9600 bit/s (about 1.4 ms); a frame on the bus is followed
// by at least 50 bit times of silence (about 5.2 ms) before the next may
// start. A reader that waits this long for a byte in vain has seen a pause:
// a hint of a frame edge (a USB adapter makes such pauses inside frames).
constexpr int TPUART_PAUSE_MS = 5;
// A frame that had no octet for this long never comes whole: the line
// brings the next octet within 1.4 ms, a USB adapter within its latency
// (16 ms as delivered).
constexpr int TPUART_CUT_MS = 100;

struct TpUartTimings {
  // The wait without a byte that counts as a pause seen.
  int pause_ms = TPUART_PAUSE_MS;
  // The time without a byte after which an incomplete frame is dropped
  // (at least pause_ms).
  int cut_ms = TPUART_CUT_MS;
};

// The serial port of the bus coupler. One thread reads while another
// writes.
class CSerial_Eib {
 public:
  CSerial_Eib() = default;
  virtual ~CSerial_Eib() = default;
  CSerial_Eib(const CSerial_Eib&) = delete;
  CSerial_Eib& operator=(const CSerial_Eib&) = delete;

  // 1 when open (also when it already was), 0 on failure. 8 data bits, even
  // parity, 1 stop bit; 9600 baud when baud is 9600, otherwise 19200.
  int open(const char* path, int baud);
  // Closes the port; returns 1.
  int close();
  bool is_open() const { return m_port.is_open(); }
  // The open descriptor, -1 when closed.
  int fd() const { return m_port.fd(); }
  // count when all bytes were written; 0 when closed; -1 on a short or
  // failed write.
  int write(const uint8_t* bytes, int count);
  // The number of bytes read, up to count: up to 10 bounded waits for the
  // remaining bytes (about 200 ms in all). 0 when closed.
  int read(uint8_t* buf, int count);
  // The bytes there are, up to count, as soon as there are any: one wait
  // of at most wait_ms for the first. 0 when none came (or closed).
  int read_available(uint8_t* buf, int count, int wait_ms);

  // The transport itself (the fuzzing harnesses open it on bytes in memory).
  CSerialPort& port() { return m_port; }

 private:
  CSerialPort m_port{"CSerial_Eib", false, SerialCloseLog::Descriptors};
};

// One KNX TP1 standard frame (octet 0 first) and its mode-0 transmit
// encoding. L is the KNX length field: octets 7 .. 6+L carry command and
// data, octet 7+L the checksum; the frame is L + 8 octets long.
class CEibMessage_Uart {
 public:
  static constexpr int kBufferSize = 255;
  static constexpr int kHeaderSize = 6;  // octets 0..5
  static constexpr int kMaxLength = 15;  // the 4-bit length field

  CEibMessage_Uart();
  virtual ~CEibMessage_Uart();

  // Clears both buffers: control field 0xBC, addresses 0, octet 5 0xE1
  // (group destination, routing counter 6, length 1), command in octet 7.
  void init(uint8_t command);

  void set_routing_counter(uint8_t counter);
  void set_source(uint8_t area, uint8_t line, uint8_t device);
  // Group address (main, middle, sub: main in five bits, middle in three)
  // or, with individual, an individual address (area, line, device), with
  // the address type in octet 5. False (frame unchanged) for an address
  // the frame cannot carry: it is never sent as another one.
  bool set_destination(uint8_t a, uint8_t b, uint8_t c, bool individual = false);
  void set_command(uint8_t command);
  // n is the KNX length field: n-1 data bytes from octet 8 on, or for n of
  // 1 or less the low six bits of bytes[0] in octet 7. False (frame
  // unchanged) for n above 15 or negative.
  bool set_data(const uint8_t* bytes, int n);

  void get_source(uint8_t& area, uint8_t& line, uint8_t& device) const;
  // Always read as a group address; the main group has five bits (0-31).
  void get_destination(uint8_t& main, uint8_t& middle, uint8_t& sub) const;
  uint8_t get_command() const;
  // Copies the data into buf (at most room bytes) and returns L.
  int get_data(uint8_t* buf, int room) const;
  bool verify_checksum() const;
  // Sets the checksum octet after the 7 + L octets (after a change through
  // frame()).
  void update_checksum();

  int length_field() const { return m_frame[5] & 0x0F; }
  // L + 8.
  int frame_size() const { return length_field() + 8; }
  bool repeat_flag() const { return (m_frame[0] & TPUART_REPEAT_FLAG) != 0; }

  // Fills the transmit buffer with the index/byte pairs of the 7 + L octets
  // and the end pair with the checksum; returns its length 2n + 2.
  int encode_transmit();
  const uint8_t* transmit() const { return m_transmit; }

  uint8_t* frame() { return m_frame; }
  const uint8_t* frame() const { return m_frame; }

  // The checksum of n octets: 0xFF exclusive-or each of them.
  static uint8_t checksum(const uint8_t* octets, int n);

  // The frame of a telegram: command, group address and data of t with the
  // length field of its type (KnxBusLength), the given source, routing
  // counter 7 instead of 6 when routing7. False when
  // the bus cannot carry t's group address (set_destination).
  bool from_telegram(const _eib_telegram& t, const uint8_t source[3], bool routing7);
  // A telegram of a received frame: source, destination as a group
  // address, command, data and data length L; EIS type and origin 0. The
  // result tells whether the frame is a group value telegram (GroupValue)
  // or why not.
  KnxFrameInfo to_telegram(_eib_telegram& t) const;

  // One trace line: tag, addresses, "NO_EIS", the frame octets, command.
  void trace(const char* tag) const;
  // The multi-line decode of the frame.
  void dump() const;

 private:
  uint8_t m_frame[kBufferSize];
  uint8_t m_transmit[kBufferSize];
};

// The name line of a TP1 service code ((octet 6 AND 0xC3) << 8 | octet 7),
// "Unknown code\n" when no row matches.
const char* EibServiceName(uint16_t code);

// A frame object with the reader thread. The reader hands every single
// service byte (count 1) and every accepted frame to the handler.
class CEibMessage_Uart_Local : public CEibMessage_Uart {
 public:
  // message, byte count, accept flag.
  typedef std::function<void(const CEibMessage_Uart&, int, int)> Handler;

  static constexpr int kConfirmPolls = 100;  // times
  static constexpr int kConfirmPollMs = 2;

  explicit CEibMessage_Uart_Local(CSerial_Eib& port);
  ~CEibMessage_Uart_Local() override;

  // Set before the reader starts.
  void set_mode(int mode) { m_mode.store(mode); }
  void set_timings(const TpUartTimings& timings) { m_timings = timings; }
  int mode() const { return m_mode.load(); }
  void set_handler(Handler handler);

  // Stops a running reader and starts a new one.
  void start_reader();
  void stop_reader();
  // True while the reader thread is inside its loop (it leaves by itself
  // when the port is closed).
  bool reader_running() const { return m_reader_alive.load(); }
  // True on the reader thread once stop_reader asked it to leave: a
  // handler that waits gives up then.
  bool reader_asked_to_leave() const { return !m_thread.IsRunning(); }

  // Sends frame: mode 1 as plain octets, mode 0 as the transmit encoding
  // with a wait of up to about 200 ms for a confirmation or state
  // indication. True when written (mode 1) or answered (mode 0).
  bool send(CEibMessage_Uart& frame);
  // Writes the reset request; true when it was written.
  bool send_reset();

  // The limiter of the reader's lines (tests shorten its period).
  CLogLimit& log_limit() { return m_log_limit; }

  // The service byte that ended the last confirmation wait (0: none).
  uint8_t last_confirmation() const { return m_last_confirmation.load(); }
  // Called on the reader thread with the coupler's confirmation (positive
  // or negative) of the frame send wrote last, once, before send learns of
  // it: the frame is on the bus then, behind every frame the reader has
  // handed on before and ahead of every frame it hands on after. A
  // confirmation that comes when no frame waits for one (after its wait
  // ended without it) is none. Set before the reader starts.
  void set_confirmation_handler(std::function<void(uint8_t)> handler) {
    m_on_confirmed = std::move(handler);
  }

  // One message of the mode's reader into msg: the byte count (0 none or
  // dropped, 1 a single byte, L + 8 a frame) and the accept flag.
  int read_message(CEibMessage_Uart& msg, int& accept);

  static void* static_reader(void* cthread);

 private:
  // Mode 0: the frame cutter takes frames by their structure from what the
  // port brings, with the pauses seen as hints; this reads the port for it
  // and hands on what it cuts. It never waits while the cutter can tell
  // the next piece.
  int read_tpuart(CEibMessage_Uart& msg, int& accept);
  // One piece of the cutter: a frame or a single byte into msg; returns the
  // reader's count (0, logged, for what was dropped).
  int take_piece(const TpUartPiece& piece, CEibMessage_Uart& msg, int& accept);
  // Logs a frame cut short after got of its octets (claimed: the size its
  // header gave, 0 when the header was cut).
  void log_cut(const uint8_t* octets, int got, int claimed);
  // An extended frame in the form of a standard one, when its data fit a
  // telegram (otherwise skipped: 0). Returns the reader's count.
  int take_extended(CEibMessage_Uart& msg, const uint8_t* e, int& accept);
  // The frame in msg taken from the line: accepted unless it repeats the
  // last frame taken; returns its size.
  int take_frame(CEibMessage_Uart& msg, int& accept);
  int read_peer(CEibMessage_Uart& msg, int& accept);
  // Whether a frame of size octets is a repetition of the last frame taken.
  bool repeats_last_frame(const uint8_t* frame, int size) const;
  void on_service_byte(uint8_t b);
  std::function<void(uint8_t)> m_on_confirmed;

  // The reader's lines about what the line brought, each kind once a
  // period (the rest counted).
  static constexpr const char* kLogKeyNoise = "TP-UART: bytes that start no frame";
  static constexpr const char* kLogKeyReset = "TP-UART: reset indications";
  static constexpr const char* kLogKeyShortHeader = "TP-UART: frame headers cut short";
  static constexpr const char* kLogKeyShortFrame = "TP-UART: frames cut short";
  static constexpr const char* kLogKeyChecksum = "TP-UART: frames with a wrong checksum";
  static constexpr const char* kLogKeyPeerDropped = "TP-UART: peer frames dropped";
  static constexpr const char* kLogKeyExtendedSkipped = "TP-UART: extended frames skipped";
  static int64_t log_now();

  CSerial_Eib& m_port;
  std::atomic<int> m_mode{UART_MODE_TPUART};
  Handler m_handler;
  CThread m_thread;
  std::atomic<bool> m_reader_alive{false};
  CLogLimit m_log_limit;
  // Reader thread only: the last frame taken from the bus (frame_size
  // octets), to tell a sender's repetition of it from a frame whose first
  // sending never arrived here.
  uint8_t m_last_frame[CEibMessage_Uart::kBufferSize] = {};
  int m_last_size = 0;
  // Reader thread only: the octets read and not yet handed on.
  TpUartTimings m_timings;
  TpUartFrameCutter m_cutter;
  // The last read that brought octets: whether it waited for them, when it
  // ended and how long it took.
  bool m_read_waited = false;
  std::chrono::steady_clock::time_point m_read_ended;
  std::chrono::steady_clock::duration m_read_elapsed{};

  CCriticalSection m_confirm_lock;
  std::atomic<bool> m_confirm_positive{false};
  std::atomic<bool> m_confirm_negative{false};
  std::atomic<uint8_t> m_last_confirmation{0};
  // Under m_confirm_lock: a frame written waits for its confirmation.
  bool m_awaiting = false;
};
