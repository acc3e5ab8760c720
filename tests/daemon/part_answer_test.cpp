// Every part that talks to a device or gateway, with a dead device: a
// refused TCP port or an unanswered UDP port on loopback, a silent line on a
// pseudo-terminal pair. Each part says through the part frame that its
// device does not answer, and its lamp (the running state of message 40)
// is off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "buses/abid.h"
#include "clock.h"
#include "config.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "devices/mbusd.h"
#include "devices/modbusd.h"
#include "devices/serial_device.h"
#include "part_factory.h"
#include "parts.h"
#include "test_support/ports.h"
#include "test_support/units.h"

namespace {

// The dead devices of one row.
struct DeadPeers {
  bustest::PtyPair line;  // a serial line nobody speaks on
  int tcp_port = test_support::FreeTcpPort();
  int udp_port = test_support::FreeUdpPort();
};

template <int N>
void silent_line(_serial_device_config<N>& c, const DeadPeers& dead) {
  c.m_fuse_it = 1;
  CopyText(c.m_comm_port, sizeof(c.m_comm_port), dead.line.slave_path.c_str());
  c.m_baudrate = 6;
  c.m_databit = 1;
}

// A silent line costs a serial device part about a second per byte it
// waits for: a few milliseconds here.
void short_reads(CDaemonPart& part) {
  dynamic_cast<CSerialDevicePart&>(part).line().set_attempts_per_byte(1);
}

// Lets the clock seam run fast (five seconds each 25 ms: a minute of a
// silent line in a third of a second) until done holds.
bool ticking_until(CManualClock& clock, const std::function<bool()>& done) {
  std::atomic<bool> ticking{true};
  std::thread ticker([&] {
    while (ticking.load()) {
      clock.advance_ms(5000);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  });
  const bool held = bustest::wait_until(done, 2 * nettest::kWaitMs);
  ticking.store(false);
  ticker.join();
  return held;
}

struct Row {
  const char* part;
  PartId id;
  std::function<void(CConfig&, const DeadPeers&)> configure;
  // After the start: what makes the part talk to its device, if anything.
  std::function<void(CDaemonPart&)> after_start;
};

}  // namespace

TEST(PartAnswer, EveryPartWithADeadDeviceHasItsLampOff) {
  g_reinit.store(false);
  g_stop.store(false);
  const Row rows[] = {
      {"Kostal inverter refusing the connection", PART_WR_KOSTAL,
       [](CConfig& c, const DeadPeers& dead) {
         _wr_kostal_config& d = c.m_wr_kostal_config[0];
         d.UseIt = 1;
         d.m_id = 255;
         d.m_intervall = 1;
         CopyText(d.m_ip_addr, sizeof(d.m_ip_addr), "127.0.0.1");
         d.m_port = dead.tcp_port;
       },
       nullptr},
      {"silent ABI panel", PART_ABID,
       [](CConfig& c, const DeadPeers& dead) {
         c.m_abi_config.m_fuse_it = 1;
         c.m_abi_config.m_baudrate = 2400;
         CopyText(c.m_abi_config.CommPort, sizeof(c.m_abi_config.CommPort),
                  dead.line.slave_path.c_str());
       },
       [](CDaemonPart& part) {
         // A poll the panel leaves unanswered costs these read attempts.
         dynamic_cast<CQuarzel_ABID&>(part).link().port().set_read_attempts(5);
       }},
      {"EIB tunnel to a dead gateway", PART_EIBD,
       [](CConfig& c, const DeadPeers& dead) {
         _eibd_config& e = c.m_eibd_config;
         e.UseEibd = 1;
         e.UartMode = 2;
         CopyText(e.IPAddrLocal, sizeof(e.IPAddrLocal), "0.0.0.0");
         CopyText(e.KnxNetIp_Remote_Ip[0], EIBD_IP_SIZE, "127.0.0.1");
         e.KnxNetIp_Port[0] = dead.udp_port;
         e.KnxNetIp_Use_It[0] = 1;
       },
       nullptr},
      {"EIB part on a silent TP-UART", PART_EIBD,
       [](CConfig& c, const DeadPeers& dead) {
         _eibd_config& e = c.m_eibd_config;
         e.UseEibd = 1;
         e.UartMode = 0;
         CopyText(e.CommPort, sizeof(e.CommPort), dead.line.slave_path.c_str());
       },
       [](CDaemonPart& part) {
         _eib_telegram t(CMD_WRITE);
         const uint8_t dest[3] = {1, 2, 3};
         t.init(CMD_WRITE, dest, dest, EIS_SWITCH, 1);
         t.from = FROM_QZL;
         part.OnNetvar(t);
       }},
      {"silent boiler", PART_HERZ,
       [](CConfig& c, const DeadPeers& dead) { silent_line(c.m_herz_config, dead); }, short_reads},
      {"silent VBus controller", PART_VBUSD,
       [](CConfig& c, const DeadPeers& dead) { silent_line(c.m_vbus_config, dead); }, short_reads},
      {"silent weather station", PART_ELSNERD,
       [](CConfig& c, const DeadPeers& dead) { silent_line(c.m_serial_config, dead); },
       short_reads},
      {"silent M-Bus meter", PART_MBUSD,
       [](CConfig& c, const DeadPeers& dead) {
         c.m_mbus_config.m_fuse_it = 1;
         c.m_mbus_config.m_intervall = 1;
         c.m_mbus_config.Id[0] = 5;
         CopyText(c.m_mbus_config.m_comm_port, MBUS_PORT_SIZE, dead.line.slave_path.c_str());
       },
       [](CDaemonPart& part) {
         MbusTiming fast;
         fast.answer_wait_ms = 20;
         fast.poll_pause_ms = 20;
         fast.read_attempt_ms = 20;
         dynamic_cast<CQuarzel_MBUSD&>(part).comm().set_timing(fast);
       }},
      {"silent Modbus slave", PART_MODBUSD,
       [](CConfig& c, const DeadPeers& dead) {
         _modbus_config& m = c.m_modbus_config;
         m.m_use_it = 1;
         m.m_baudrate = 6;
         m.m_databit = 8;
         CopyText(m.m_comm_port, sizeof(m.m_comm_port), dead.line.slave_path.c_str());
         m.Unit[0].modbus_addr = 1;
         m.Unit[0].function_code = MODBUS_FC_READ_HOLDING_REGISTERS;
         m.Unit[0].eib_name = test_support::Unit("reg", 1, 0, 1, EIS_COUNTER16);
       },
       nullptr},
      {"front office refusing the connection", PART_FIAS,
       [](CConfig& c, const DeadPeers& dead) {
         c.m_fias_config.m_enable = 1;
         c.m_fias_config.m_port = dead.tcp_port;
         CopyText(c.m_fias_config.m_str_ip_addr, sizeof(c.m_fias_config.m_str_ip_addr),
                  "127.0.0.1");
       },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.part);
    CManualClock clock(1700000000000);
    SetClock(&clock);
    {
      DeadPeers dead;
      ASSERT_TRUE(dead.line.ok());
      CConfig config;
      row.configure(config, dead);
      PartOutlets outlets;
      outlets.send_netvar = [](const _eib_telegram&, int) {};
      outlets.send_to_panels = [](int32_t, uint32_t, const void*) {};
      PartPtr<CDaemonPart> part = CreatePart(row.id, config, outlets);
      ASSERT_EQ(part->start(), 1);
      EXPECT_TRUE(part->thread_flag());
      if (row.after_start) row.after_start(*part);
      EXPECT_TRUE(ticking_until(
          clock, [&] { return !part->devices_answer() && !part->reports_running(); }));
      part.reset();
    }
    SetClock(nullptr);
  }
}
