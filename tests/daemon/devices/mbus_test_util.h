// Helpers of the M-Bus tests: a scripted meter behind a pseudo-terminal
// (the test plays the M-Bus master's line), a scripted TCP gateway on
// 127.0.0.1, and a recorder of routed telegrams and reported frames.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/buses/bus_test_util.h"
#include "devices/mbus_comm.h"
#include "msg_ids.h"

namespace mbustest {

using Bytes = std::vector<uint8_t>;
// Answer to one request frame; empty: stay silent.
using Script = std::function<Bytes(const Bytes& request)>;

// A long frame 68 L L 68 C A CI data CS 16.
inline Bytes long_frame(uint8_t c, uint8_t a, uint8_t ci, const Bytes& data) {
  const uint8_t l = static_cast<uint8_t>(data.size() + 3);
  Bytes f = {0x68, l, l, 0x68, c, a, ci};
  unsigned cs = c + a + ci;
  for (uint8_t b : data) {
    f.push_back(b);
    cs += b;
  }
  f.push_back(static_cast<uint8_t>(cs));
  f.push_back(0x16);
  return f;
}

inline Bytes raw_of(const _mbus_frame& f) { return Bytes(f.m_raw, f.m_raw + f.m_raw_len); }

// Splits a byte stream into request frames: short frames (5 bytes), long
// frames (L + 6 bytes); any other byte alone.
class FrameSplitter {
 public:
  // Adds bytes; returns the frames completed by them.
  std::vector<Bytes> add(const uint8_t* b, size_t n) {
    m_buf.insert(m_buf.end(), b, b + n);
    std::vector<Bytes> out;
    for (;;) {
      if (m_buf.empty()) break;
      size_t need = 1;
      if (m_buf[0] == 0x10) need = 5;
      if (m_buf[0] == 0x68) {
        if (m_buf.size() < 2) break;
        need = m_buf[1] + 6u;
      }
      if (m_buf.size() < need) break;
      out.emplace_back(m_buf.begin(), m_buf.begin() + static_cast<long>(need));
      m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<long>(need));
    }
    return out;
  }

 private:
  Bytes m_buf;
};

// Collects the requests it saw; thread-safe.
class RequestLog {
 public:
  void add(const Bytes& r) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_requests.push_back(r);
  }
  std::vector<Bytes> all() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
  }
  size_t count() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests.size();
  }
  bool wait_count(size_t n, int timeout_ms = nettest::kWaitMs) const {
    return bustest::wait_until([&] { return count() >= n; }, timeout_ms);
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Bytes> m_requests;
};

// A meter on the master side of a pseudo-terminal: answers every request
// frame the code under test writes to the slave side.
class ScriptedMeter : public RequestLog {
 public:
  explicit ScriptedMeter(Script script) : m_script(std::move(script)) {
    m_thread = std::thread([this] { run(); });
  }
  ~ScriptedMeter() {
    m_quit.store(true);
    m_thread.join();
  }
  const std::string& path() const { return m_pty.slave_path; }
  bool ok() const { return m_pty.ok(); }
  // The line settings of the slave side (a pseudo-terminal shares them).
  speed_t speed() const {
    termios t{};
    tcgetattr(m_pty.master.fd, &t);
    return cfgetospeed(&t);
  }

 private:
  void run() {
    FrameSplitter split;
    while (!m_quit.load()) {
      pollfd p{m_pty.master.fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = (p.revents & POLLIN) ? ::read(m_pty.master.fd, buf, sizeof(buf)) : -1;
      if (n <= 0) {  // slave side closed between exchanges
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      for (const Bytes& req : split.add(buf, static_cast<size_t>(n))) {
        add(req);
        const Bytes answer = m_script(req);
        if (!answer.empty()) (void)::write(m_pty.master.fd, answer.data(), answer.size());
      }
    }
  }

  bustest::PtyPair m_pty;
  Script m_script;
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

// A TCP gateway on 127.0.0.1: accepts connections one after another and
// answers every request frame by the script. Counts closed connections.
// With piece set, an answer goes out in pieces of that many bytes, gap_ms
// apart, as a gateway passes on bytes while they come off a slow bus.
class ScriptedGateway : public RequestLog {
 public:
  explicit ScriptedGateway(Script script, size_t piece = 0, int gap_ms = 0)
      : m_script(std::move(script)), m_piece(piece), m_gap_ms(gap_ms) {
    m_listen.reset(nettest::tcp_listen(0));
    m_thread = std::thread([this] { run(); });
  }
  ~ScriptedGateway() {
    m_quit.store(true);
    m_thread.join();
  }
  int port() const { return nettest::bound_port(m_listen.fd); }
  int connections() const { return m_connections.load(); }
  int closed() const { return m_closed.load(); }

 private:
  void run() {
    while (!m_quit.load()) {
      pollfd p{m_listen.fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      nettest::Fd conn(::accept(m_listen.fd, nullptr, nullptr));
      if (conn.fd < 0) continue;
      ++m_connections;
      serve(conn.fd);
    }
  }
  void serve(int fd) {
    FrameSplitter split;
    while (!m_quit.load()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) {
        ++m_closed;
        return;
      }
      for (const Bytes& req : split.add(buf, static_cast<size_t>(n))) {
        add(req);
        const Bytes answer = m_script(req);
        send_answer(fd, answer);
      }
    }
  }
  void send_answer(int fd, const Bytes& answer) const {
    const size_t piece = m_piece == 0 ? answer.size() : m_piece;
    for (size_t at = 0; at < answer.size(); at += piece) {
      if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_gap_ms));
      const size_t n = std::min(piece, answer.size() - at);
      (void)::send(fd, answer.data() + at, n, MSG_NOSIGNAL);
    }
  }

  nettest::Fd m_listen;
  Script m_script;
  size_t m_piece;
  int m_gap_ms;
  std::atomic<bool> m_quit{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_closed{0};
  std::thread m_thread;
};

// Records what the master hands out: telegrams with their channel and
// frames with their message id.
class Recorder {
 public:
  struct Routed {
    _eib_telegram t;
    int channel;
  };
  struct Reported {
    int32_t id;
    _mbus_frame frame;
  };

  MbusCommOutlets outlets() {
    MbusCommOutlets o;
    o.send_netvar = [this](const _eib_telegram& t, int channel) {
      std::lock_guard<std::mutex> g(m_mutex);
      m_routed.push_back({t, channel});
    };
    o.report_frame = [this](int32_t id, const _mbus_frame& f) {
      std::lock_guard<std::mutex> g(m_mutex);
      m_frames.push_back({id, f});
    };
    o.meter_heard = [this](int unit, DeviceHeard h) {
      std::lock_guard<std::mutex> g(m_mutex);
      m_heard.push_back({unit, h});
    };
    return o;
  }
  // What the polls learned of meter unit, in order.
  std::vector<DeviceHeard> heard(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<DeviceHeard> out;
    for (const auto& h : m_heard)
      if (h.first == unit) out.push_back(h.second);
    return out;
  }
  std::vector<Routed> routed() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_routed;
  }
  std::vector<Reported> frames() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_frames;
  }
  std::vector<Reported> frames(int32_t id) const {
    std::vector<Reported> out;
    for (const Reported& r : frames())
      if (r.id == id) out.push_back(r);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_routed.clear();
    m_frames.clear();
    m_heard.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Routed> m_routed;
  std::vector<Reported> m_frames;
  std::vector<std::pair<int, DeviceHeard>> m_heard;
};

// Short pauses for tests. The waits for an answer stay long enough for a
// busy machine (20 read attempts per byte): they end when the bytes come.
inline MbusTiming fast_timing() {
  MbusTiming t;
  t.answer_wait_ms = 40;
  t.poll_pause_ms = 20;
  t.tcp_connect_ms = 5000;
  t.tcp_receive_ms = 3000;
  t.read_attempt_ms = 50;
  return t;
}

}  // namespace mbustest
