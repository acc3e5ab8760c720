// A scripted Modbus slave for the tests of the Modbus master: libmodbus on
// the far end of a TCP connection on 127.0.0.1 or of a pseudo-terminal pair.
#pragma once

#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "daemon/buses/bus_test_util.h"

namespace modbustest {

// A libmodbus slave serving one register map from a test thread, over TCP
// on 127.0.0.1 (port chosen by the system) or on an open file descriptor
// (the master side of a pseudo-terminal, RTU framing).
class ModbusSlave {
 public:
  // TCP on 127.0.0.1.
  ModbusSlave() {
    m_ctx = modbus_new_tcp("127.0.0.1", 0);
    m_listen = modbus_tcp_listen(m_ctx, 1);
    m_port = nettest::bound_port(m_listen);
    init();
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          modbus_tcp_accept(m_ctx, &m_listen);
          serve();
        }
      }
    });
  }
  // RTU on fd (not owned), answering as slave id.
  ModbusSlave(int fd, int slave) {
    m_ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    modbus_set_slave(m_ctx, slave);
    modbus_set_socket(m_ctx, fd);
    // After a request to another slave the library takes the next frame
    // for that slave's answer, waiting up to this timeout for it. When the
    // other slave is silent, the master's next request comes once its own
    // timeout has passed: the wait must end well before, or that request is
    // taken for the answer and dropped (on a busy machine, again and again).
    modbus_set_response_timeout(m_ctx, 0, 50000);
    m_rtu = true;
    init();
    m_thread = std::thread([this] { serve(); });
  }
  ~ModbusSlave() {
    m_stop.store(true);
    m_thread.join();
    if (!m_rtu) modbus_close(m_ctx);
    if (m_listen >= 0) ::close(m_listen);
    modbus_mapping_free(m_map);
    modbus_free(m_ctx);
  }

  int port() const { return m_port; }
  int requests() const { return m_requests.load(); }
  // Requests on the line for other slaves (RTU): the library returns
  // nothing twice for each, once for the request and once for the wait for
  // that slave's answer.
  int others() const { return m_others.load() / 2; }
  // How the slave answers its requests in turn (RTU): after a delay, and
  // how many times the same answer.
  void answer_with(std::vector<int> delays_ms, int copies) {
    std::lock_guard<std::mutex> g(m_lock);
    m_delays_ms = std::move(delays_ms);
    m_copies = copies;
  }
  uint16_t reg(int a) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_map->tab_registers[a];
  }
  void set_reg(int a, uint16_t v) {
    std::lock_guard<std::mutex> g(m_lock);
    m_map->tab_registers[a] = v;
  }
  void set_input_reg(int a, uint16_t v) {
    std::lock_guard<std::mutex> g(m_lock);
    m_map->tab_input_registers[a] = v;
  }
  void set_input_bit(int a, uint8_t v) {
    std::lock_guard<std::mutex> g(m_lock);
    m_map->tab_input_bits[a] = v;
  }
  uint8_t bit(int a) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_map->tab_bits[a];
  }
  void set_bit(int a, uint8_t v) {
    std::lock_guard<std::mutex> g(m_lock);
    m_map->tab_bits[a] = v;
  }

 private:
  void init() {
    m_map = modbus_mapping_new(100, 100, 100, 100);
    modbus_set_indication_timeout(m_ctx, 0, 50000);
  }
  void serve() {
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH > MODBUS_TCP_MAX_ADU_LENGTH
                      ? MODBUS_RTU_MAX_ADU_LENGTH
                      : MODBUS_TCP_MAX_ADU_LENGTH];
    while (!m_stop.load()) {
      int rc = modbus_receive(m_ctx, query);
      if (rc > 0) {
        int delay_ms = 0, copies = 1;
        {
          std::lock_guard<std::mutex> g(m_lock);
          if (!m_delays_ms.empty()) delay_ms = m_delays_ms[m_requests % m_delays_ms.size()];
          copies = m_copies;
        }
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        std::lock_guard<std::mutex> g(m_lock);
        for (int i = 0; i < copies; ++i) modbus_reply(m_ctx, query, rc, m_map);
        ++m_requests;
      } else if (rc == 0) {
        ++m_others;
      } else if (rc < 0 && errno != ETIMEDOUT && !m_rtu) {
        return;  // the TCP client went away
      }
    }
  }

  modbus_t* m_ctx = nullptr;
  modbus_mapping_t* m_map = nullptr;
  int m_listen = -1;
  int m_port = 0;
  bool m_rtu = false;
  std::mutex m_lock;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::atomic<int> m_others{0};
  std::vector<int> m_delays_ms;  // under m_lock
  int m_copies = 1;              // under m_lock
  std::thread m_thread;
};

}  // namespace modbustest
