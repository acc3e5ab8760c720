// The link half of CAbi_Comm: port, message queue and link thread.
#include "buses/abi_comm.h"

#include <algorithm>
#include <chrono>

#include "clock.h"
#include "config.h"
#include "log.h"
#include "parts.h"
#include "thread.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

CAbi_Comm::CAbi_Comm(const CConfig& config, std::function<void(const _eib_telegram&, int)> send)
    : m_config(config), m_publish(std::move(send), GetPartDescriptor(PART_ABID).channel) {}

CAbi_Comm::~CAbi_Comm() { close(); }

bool CAbi_Comm::log_read() const { return m_config.m_daemon_config.LogSerialRead != 0; }
bool CAbi_Comm::log_write() const { return m_config.m_daemon_config.LogSerialWrite != 0; }

int CAbi_Comm::init(int baud, const char* device) {
  close();
  m_port.open(device, baud);
  write_log("ABI::init device \"%s\", baudrate: %d\n", device ? device : "", baud);
  const int typ = m_config.m_abi_config.m_typ;
  m_address.store(typ == 1 ? 0x80 : typ == 2 ? 0x90 : 0x00);
  m_running.store(true);
  m_thread = StartThread(&CAbi_Comm::thread_abi_reader, this);
  return 1;
}

int CAbi_Comm::close() {
  // The thread leaves first (every wait of it is bounded and it watches the
  // stop flag); the port closes after it, so no read runs on a closed or
  // reused descriptor.
  m_stop.store(true);
  for (int i = 0; i < kCloseWaits && m_running.load(); i++) sleep_ms(1);
  if (m_thread.joinable()) m_thread.join();
  if (m_port.is_open()) m_port.close();
  m_stop.store(false);
  return 1;
}

void CAbi_Comm::enqueue(const _abi_msg& msg) {
  std::lock_guard<std::mutex> g(m_queue_lock);
  m_queue.push_back(msg);
}

int CAbi_Comm::queue_poll(uint8_t function, uint8_t number, int count, const uint8_t* data) {
  enqueue(_abi_msg::make(m_address.load(), function, number, data, count, true));
  return 0;
}

int CAbi_Comm::queue_command(uint8_t b0, uint8_t b1, uint8_t b2) {
  const uint8_t data[3] = {b0, b1, b2};
  {
    // A panel that stays silent holds every command given meanwhile: a
    // flood of them waits in a bounded queue.
    std::lock_guard<std::mutex> g(m_queue_lock);
    const size_t commands = static_cast<size_t>(std::count_if(
        m_queue.begin(), m_queue.end(), [](const _abi_msg& msg) { return !msg.poll; }));
    if (commands >= kMostCommands) {
      write_log("ABI::%zu commands wait for the panel, command %02X %02X %02X not taken\n",
                commands, b0, b1, b2);
      return 0;
    }
  }
  enqueue(_abi_msg::make(m_address.load(), 0x88, 0, data, 3, false));
  return 1;
}

bool CAbi_Comm::poll_slot_free() const {
  std::lock_guard<std::mutex> g(m_queue_lock);
  return m_queue.size() == m_held;
}

size_t CAbi_Comm::queue_size() const {
  std::lock_guard<std::mutex> g(m_queue_lock);
  return m_queue.size();
}

std::vector<_abi_msg> CAbi_Comm::queued() const {
  std::lock_guard<std::mutex> g(m_queue_lock);
  return std::vector<_abi_msg>(m_queue.begin(), m_queue.end());
}

bool CAbi_Comm::write_byte(uint8_t byte) { return m_port.write(&byte, 1) == 1; }

int CAbi_Comm::read_byte(uint8_t* byte) { return m_port.read(byte, 1); }

// ------------------------------------------------------------ link thread

void CAbi_Comm::thread_abi_reader() {
  write_log("CAbi_Comm::thread_abi_reader - enter\n");
  m_running.store(true);
  while (m_port.is_open() && !m_stop.load()) {
    m_peer_log.flush(GetClock().monotonic_ms());
    uint8_t byte = 0;
    if (read_byte(&byte) == 1) serve_enq(byte);

    _abi_msg msg;
    size_t at = 0;  // where msg stands in the queue
    {
      std::lock_guard<std::mutex> g(m_queue_lock);
      // Commands the silent panel did not take are held at the head; later
      // commands join them unsent, so all keep their order, while the polls
      // behind them go out to find the panel again. With nothing but held
      // commands queued, the first of them is tried again.
      if (m_held > 0) {
        while (m_held < m_queue.size() && !m_queue[m_held].poll) ++m_held;
      }
      at = m_held < m_queue.size() ? m_held : 0;
      if (m_queue.empty()) {
        msg.wire_count = 0;
      } else {
        msg = m_queue[at];
      }
    }
    if (msg.wire_count == 0) {
      sleep_ms(10);
      continue;
    }
    int tries = 0;
    const SendOutcome outcome = send_first_message(msg, &tries);
    bool drained = false;
    {
      std::lock_guard<std::mutex> g(m_queue_lock);  // only this thread removes
      if (outcome == SendOutcome::PanelFirst || outcome == SendOutcome::Sent) {
        m_held = 0;  // the panel answers: the held commands go next, in order
      }
      if (outcome == SendOutcome::Sent || (outcome == SendOutcome::Failed && msg.poll)) {
        if (at < m_queue.size()) m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (outcome == SendOutcome::Failed && m_held == 0) {
        m_held = 1;
      }
      drained = outcome != SendOutcome::PanelFirst && m_queue.size() == m_held;
    }
    if (outcome == SendOutcome::PanelFirst) {
      // The panel's message went first; this one stays queued and is sent
      // in the next turn.
      if (log_write()) write_log("ABI::panel sent first, message stays queued\n");
      continue;
    }
    if (drained && m_on_drained) m_on_drained();
    if (outcome == SendOutcome::Sent) {
      if (log_write()) write_log("ABI::OK, trys: %d\n", tries);
      m_send_failing = false;
    } else if (!m_send_failing) {
      // A panel that stays silent is logged once, not at every poll, until
      // a message goes through again.
      if (msg.poll) {
        write_log("\nerror write mesage, giving up after %d trys\n\n", kSendTries);
      } else {
        write_log("\nerror write mesage, command stays queued\n\n");
      }
      m_send_failing = true;
    }
  }
  m_peer_log.flush_all();
  m_running.store(false);
  write_log("CAbi_Comm::thread_abi_reader - leave\n");
}

// Up to three tries; tries: the number of the last try. Sent when the
// message counts as sent (or a stop request ended the tries), PanelFirst
// when the panel answered the ENQ with its own and its message was served
// instead, Failed after the last try.
CAbi_Comm::SendOutcome CAbi_Comm::send_first_message(const _abi_msg& msg, int* tries) {
  int t = 0;
  for (; t < kSendTries && !m_stop.load(); t++) {
    if (!msg.poll && log_write()) {
      write_log("ABI::->write message: %d, ", t);
      msg.dump();
    }
    write_byte(ABI_ENQ);
    uint8_t answer = 0;
    if (read_byte(&answer) != 1) continue;
    if (answer == ABI_ENQ) {
      // The panel wants to send at the same moment: it goes first. It never
      // saw this message, which is sent after it.
      serve_enq(answer);
      *tries = t;
      return SendOutcome::PanelFirst;
    }
    if (answer != ABI_ACK) continue;
    m_port.write(msg.wire, msg.wire_count);
    uint8_t confirm = 0;
    if (read_byte(&confirm) != 1) continue;
    if (confirm == ABI_ENQ) {
      serve_enq(confirm);
      *tries = t;
      return SendOutcome::Sent;
    }
    if (confirm == ABI_ACK) {
      *tries = t;
      return SendOutcome::Sent;
    }
  }
  *tries = t;
  return m_stop.load() ? SendOutcome::Sent : SendOutcome::Failed;
}

int CAbi_Comm::serve_enq(uint8_t byte) {
  if (byte != ABI_ENQ) return 0;
  uint8_t next = 0;
  do {
    if (log_read()) write_log("ABI::got CMD_ENQ, write CMD_ACK\n");
    write_byte(ABI_ACK);
    receive_message();
  } while (!m_stop.load() && read_byte(&next) == 1);
  return 1;
}

int CAbi_Comm::receive_message() {
  if (log_read()) write_log("ABI::<-read message:\n");
  uint8_t header[ABI_HEADER_SIZE] = {};
  int n = m_port.read(header, ABI_HEADER_SIZE);
  // A lone ENQ: the panel asks again; acknowledge and read the message.
  while (n == 1 && header[0] == ABI_ENQ && !m_stop.load()) {
    if (log_read()) write_log("ABI::got CMD_ENQ, write CMD_ACK\n");
    write_byte(ABI_ACK);
    if (log_read()) write_log("ABI::<-read message:\n");
    n = m_port.read(header, ABI_HEADER_SIZE);
  }
  if (n <= 0 || n < ABI_HEADER_SIZE) {
    AbiPeerError(&m_peer_log, "ABI::err hdr size", "ABI::err hdr size: %d\n", n < 0 ? 0 : n);
    return 0;
  }

  const int l = header[1];
  uint8_t data[ABI_MAX_READ_DATA];
  const int want = l > 3 ? std::min(l - 3, ABI_MAX_READ_DATA) : 0;
  if (want > 0) {
    int got = m_port.read(data, want);
    if (got < want) {
      AbiPeerError(&m_peer_log, "ABI::error no data after hdr",
                   "ABI::error no data after hdr, expect: %d, got: %d\n", want, got);
      return 0;
    }
  }
  _abi_msg msg;
  if (!msg.parse(header, data, want, &m_peer_log)) {
    write_byte(ABI_NAK);
    return 0;
  }
  if (log_read()) msg.dump();

  uint8_t checksum = 0;
  if (read_byte(&checksum) != 1) {
    AbiPeerError(&m_peer_log, "ABI::err: len_read != 1", "ABI::err: len_read != 1\n");
    return 0;
  }
  if (checksum != msg.checksum) {
    AbiPeerError(&m_peer_log, "ABI::err wrong chksum",
                 "ABI::err wrong chksum, in: 0x%02x, calc: 0x%02x\n", checksum, msg.checksum);
    return 0;
  }
  uint8_t etx = 0;
  int got = read_byte(&etx);
  if (got != 1 || etx != ABI_ETX) {
    AbiPeerError(&m_peer_log, "ABI::err: stp != CMD_ETX",
                 "ABI::err: len_read: %d != 1 || stp: %d != CMD_ETX\n", got, etx);
    return 0;
  }
  write_byte(ABI_ACK);
  if (!dispatch_message(msg)) return 0;
  ++m_rx_count;
  return 1;
}
