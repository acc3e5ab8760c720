// The Modbus master: the transfers and value layouts against a libmodbus
// TCP server, and the whole part on an RTU line (a pseudo-terminal pair
// with a libmodbus RTU slave on the far end).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "daemon/buses/bus_test_util.h"
#include "daemon_flags.h"
#include "daemon/devices/modbus_test_util.h"
#include "devices/modbusd.h"
#include "common/settings_test_dir.h"
#include "settings_gate.h"
#include "test_support/units.h"
#include "test_support/part_test.h"

using bustest::LogCapture;
using bustest::PtyPair;
using bustest::wait_until;
using modbustest::ModbusSlave;

namespace {

_eib_unit point(uint8_t eis, uint8_t sub, double value = 0) {
  _eib_unit u = test_support::Unit("mb", 3, 1, sub, eis);
  u.set_value(value);
  return u;
}

modbus_t* tcp_client(int port) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (modbus_connect(ctx) != 0) {
    modbus_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

TEST(ModbusLink, ReadsTheRegisterLayoutsOfEachFunctionCode) {
  ModbusSlave slave;
  slave.set_reg(10, 0x0000);
  slave.set_reg(11, 0x4148);
  slave.set_input_reg(20, 0x0001);
  slave.set_input_reg(21, 0x0001);
  slave.set_input_reg(30, 0xFFFE);
  slave.set_input_reg(31, 0xFFFF);
  slave.set_reg(40, 0xFFFF);
  slave.set_bit(5, 1);
  slave.set_input_bit(6, 1);
  CModbusLink link;
  link.adopt(tcp_client(slave.port()));
  ASSERT_TRUE(link.is_open());

  struct Case {
    int fc, reg;
    uint8_t eis;
    double expect;
  } cases[] = {
      {3, 10, 12, 12.5},   // float: low half at the address
      {4, 20, 11, 65537},  // 32-bit integer over two input registers
      {4, 30, 11, -2},     // signed
      {3, 40, 9, 65535},   // EIS 9 (float) from one register: unsigned 16 bits
      {1, 5, 1, 1},        // coil
      {2, 6, 1, 1},        // discrete input
  };
  for (const Case& c : cases) {
    _eib_unit u = point(c.eis, 1);
    EXPECT_EQ(link.Read(1, c.fc, c.reg, u), 1) << "fc " << c.fc << " reg " << c.reg;
    // The number is stored in the data point's own encoding.
    uint8_t expect[EIS_DATA_SIZE];
    EncodeEisValue(c.expect, c.eis, expect);
    EXPECT_EQ(memcmp(u.Value, expect, EIS_DATA_SIZE), 0) << "fc " << c.fc << " reg " << c.reg;
  }
}

TEST(ModbusLink, WritesTheRegisterLayoutsAndRefusesBadRequests) {
  ModbusSlave slave;
  CModbusLink link;
  link.adopt(tcp_client(slave.port()));
  ASSERT_TRUE(link.is_open());

  _eib_unit f = point(12, 1, 12);
  ASSERT_EQ(f.get_value(), 12);
  EXPECT_EQ(link.Read(1, 6, 10, f), 1);
  EXPECT_EQ(slave.reg(10), 0x0000);  // float 12.0: low half at the address, as read
  EXPECT_EQ(slave.reg(11), 0x4140);

  _eib_unit i = point(11, 1);
  const uint8_t minus[4] = {0xFF, 0xFE, 0xFF, 0xFE};  // -65538
  memcpy(i.Value, minus, 4);
  ASSERT_EQ(i.get_value(), -65538);
  EXPECT_EQ(link.Read(1, 6, 20, i), 1);
  EXPECT_EQ(slave.reg(20), 0xFFFE);  // integer: low half at the address
  EXPECT_EQ(slave.reg(21), 0xFFFE);

  slave.set_reg(31, 0x5555);
  _eib_unit one = point(9, 1, 7.9);
  EXPECT_EQ(link.Read(1, 6, 30, one), 1);
  EXPECT_EQ(slave.reg(30), 7);       // truncated
  EXPECT_EQ(slave.reg(31), 0x5555);  // one register only

  _eib_unit coil = point(1, 1, 1);
  EXPECT_EQ(link.Read(1, 5, 3, coil), 1);
  EXPECT_EQ(slave.bit(3), 1);

  LogCapture log;
  const int before = slave.requests();
  _eib_unit any = point(9, 1, 1);
  // Slave addresses are 1 to 247: 248 is reserved, and 0 is the broadcast
  // every slave on the line obeys (a cell typed "l7" was once saved as 0).
  for (const int wrong : {248, 0, -1}) {
    _eib_unit on = point(1, 1, 1);
    EXPECT_EQ(link.Read(wrong, 5, 4, on), 0) << wrong;
    EXPECT_EQ(link.Read(wrong, 3, 0, any), 0) << wrong;
    EXPECT_EQ(log.count("CQuarzel_MODBUSD::Read wrong slave addr: " + std::to_string(wrong) + "\n"),
              2);
  }
  EXPECT_EQ(slave.bit(4), 0);
  EXPECT_EQ(link.Read(1, 7, 0, any), 0);  // not a function code of the part
  _eib_unit nan = point(9, 1, 0);
  nan.Value[0] = 0x7F;  // IEEE single NaN, most significant byte first
  nan.Value[1] = 0xC0;
  ASSERT_TRUE(std::isnan(nan.get_value()));
  EXPECT_EQ(link.Read(1, 6, 50, nan), 0);  // no integer from NaN
  // A request holds 16 bits of address: a larger one would reach another
  // register (0x1000A register 10), so none is sent.
  struct Bad {
    int fc, reg;
    uint8_t eis;
  } bad[] = {
      {3, 0x1000A, 12},  // beyond 16 bits
      {1, -1, 1},        // negative
      {4, 0xFFFF, 11},   // the second register of the value does not exist
      {6, 0xFFFF, 12},  {5, 0x10003, 1},
  };
  for (const Bad& b : bad) {
    _eib_unit u = point(b.eis, 1, 1);
    const std::string line =
        "CQuarzel_MODBUSD::Read wrong register addr: " + std::to_string(b.reg) + "\n";
    const int lines = log.count(line);
    EXPECT_EQ(link.Read(1, b.fc, b.reg, u), 0) << "fc " << b.fc << " reg " << b.reg;
    EXPECT_EQ(log.count(line), lines + 1) << "fc " << b.fc << " reg " << b.reg;
  }
  EXPECT_EQ(slave.requests(), before);

  link.close();
  EXPECT_EQ(link.Read(1, 3, 0, any), 0);  // no connection
}

class ModbusPart : public test_support::PartTest<CQuarzel_MODBUSD> {
 protected:
  void SetUp() override {
    PartTest::SetUp();
    SetClock(&clock);
    _modbus_config& c = config.m_modbus_config;
    c.m_use_it = 1;
    c.m_baudrate = 6;
    c.m_databit = 8;
    c.stopbit = 0;
    CopyText(c.m_comm_port, sizeof(c.m_comm_port), pty.slave_path.c_str());
    for (_modbus_unit& u : c.Unit) u.interval = 500;
    config.m_eibd_config.Addr_Sender[0] = 1;
    config.m_eibd_config.Addr_Sender[1] = 1;
    config.m_eibd_config.Addr_Sender[2] = 10;
  }
  void set_entry(int i, int slave_addr, int fc, int reg, _eib_unit unit, int interval = 0) {
    _modbus_unit& u = config.m_modbus_config.Unit[i];
    u.modbus_addr = slave_addr;
    u.function_code = fc;
    u.register_addr = reg;
    u.eib_name = unit;
    u.interval = interval;
    u.interval_counter = 0;
  }
  void make_part() { part = MakePart<CQuarzel_MODBUSD>(config, recorder.outlets()); }
  // One more wall-clock second for the part thread.
  void next_second() { clock.advance_ms(1000); }

  CManualClock clock{1700000000000};
  PtyPair pty;
};

TEST_F(ModbusPart, ServesReadAndWriteEntriesOverRtu) {
  ASSERT_TRUE(pty.ok());
  ModbusSlave slave(pty.master.fd, 5);
  slave.set_reg(10, 0x0001);
  slave.set_reg(11, 0x0001);
  set_entry(0, 5, 3, 10, point(11, 1), 0);  // read every second
  _eib_unit target = point(9, 2);
  target.Addr_Listen[0][0] = 4;
  target.Addr_Listen[0][1] = 4;
  target.Addr_Listen[0][2] = 4;
  set_entry(1, 5, 6, 20, target, 2);       // write every second second
  set_entry(2, 5, 3, 30, point(0, 3), 0);  // no EIS type: never served
  make_part();
  LogCapture log;
  ASSERT_EQ(part->open(), 1);
  EXPECT_EQ(log.count("CQuarzel_MODBUSD::open() - OK\n"), 1);
  EXPECT_TRUE(part->reports_running());

  // The first turn serves the read entry; the write entry's data point
  // holds no value yet.
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1 && slave.requests() == 1; }));
  std::vector<Routed> r = recorder.all();
  EXPECT_EQ(r[0].channel, 41);
  EXPECT_EQ(r[0].t.cmd, CMD_WRITE);
  EXPECT_EQ(r[0].t.dest[2], 1);
  EXPECT_EQ(r[0].t.src[2], 10);
  EXPECT_EQ(r[0].t.eis, 11);
  EXPECT_DOUBLE_EQ(DecodeEisValue(11, r[0].t.data), 65537);

  // The value 7 reaches the write entry through its listen address.
  _eib_telegram t;
  t.init(CMD_WRITE, target.Addr_Listen[0], config.m_eibd_config.Addr_Sender, 9, 7);
  part->OnNetvar(t);
  ASSERT_TRUE(wait_until([&] { return part->entry(1).eib_name.get_value() == 7; }));
  // Written at the next turn.
  next_second();
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 2 && slave.requests() == 3; }));
  EXPECT_EQ(slave.reg(20), 7);
  slave.set_reg(20, 0);

  // The write entry is served every interval (2 s), the read entry every
  // second: the slave is asked once for each, in entry order.
  for (int cycle = 0; cycle < 2; cycle++) {
    next_second();
    ASSERT_TRUE(wait_until([&] { return recorder.size() == 3u + 2 * cycle; }));
    ASSERT_TRUE(wait_until([&] { return slave.requests() == 4 + 3 * cycle; }));
    EXPECT_EQ(slave.reg(20), 0);  // not yet due
    next_second();
    ASSERT_TRUE(wait_until([&] { return slave.reg(20) == 7; }));  // due after 2 s
    EXPECT_TRUE(wait_until([&] { return slave.requests() == 6 + 3 * cycle; }));
    slave.set_reg(20, 0);
  }
  EXPECT_EQ(slave.requests(), 1 + 2 + 3 + 3);  // entry 2 never asked the slave
  for (const Routed& x : recorder.all()) EXPECT_EQ(x.t.dest[2], 1);
}

// An RTU adapter unplugged (the device goes away under the open line) and
// plugged in again under the same name: the line is closed with one line,
// opened again once the device is back (one line), and the slave's
// readings reach the data point again.
TEST_F(ModbusPart, AnUnpluggedAdapterIsOpenedAgainWhenItIsBack) {
  const char* const link = "modbus-tty";  // the name the adapter gets
  ::unlink(link);
  ASSERT_EQ(::symlink(pty.slave_path.c_str(), link), 0);
  _modbus_config& c = config.m_modbus_config;
  CopyText(c.m_comm_port, sizeof(c.m_comm_port), link);
  auto slave = std::make_unique<ModbusSlave>(pty.master.fd, 5);
  slave->set_reg(10, 1);
  set_entry(0, 5, 3, 10, point(EIS_COUNTER16, 1), 0);  // read every second
  make_part();
  LogCapture log;
  ASSERT_EQ(part->open(), 1);
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));

  slave.reset();
  pty.master.reset();  // unplugged
  bool gone = false;
  for (int i = 0; i < 20 && !gone; ++i) {
    next_second();
    gone = LogCapture::wait_for(
        "CQuarzel_MODBUSD::modbus-tty is gone, opened again when it is back\n", 1, 500);
  }
  ASSERT_TRUE(gone);
  PtyPair back;  // plugged in again
  ASSERT_TRUE(back.ok());
  ::unlink(link);
  ASSERT_EQ(::symlink(back.slave_path.c_str(), link), 0);
  ModbusSlave again(back.master.fd, 5);
  again.set_reg(10, 2);
  const auto last_is_2 = [&] {
    std::vector<Routed> r = recorder.all();
    return r.size() >= 2 && DecodeEisValue(EIS_COUNTER16, r.back().t.data) == 2;
  };
  bool flows = false;
  for (int i = 0; i < 40 && !flows; ++i) {
    // Past the pause of a slave that did not answer.
    clock.advance_ms(CQuarzel_MODBUSD::kSilentRetrySeconds * 1000);
    flows = wait_until(last_is_2, 500);
  }
  ASSERT_TRUE(flows);
  EXPECT_EQ(LogCapture::count("modbus-tty is gone, opened again"), 1);
  EXPECT_EQ(LogCapture::count("CQuarzel_MODBUSD::modbus-tty is back\n"), 1);
  ::unlink(link);
}

// A read request to a write entry's data point asks for the value and
// carries none: the slave's register keeps what the last write or response
// gave it.
TEST_F(ModbusPart, AReadRequestToAWriteEntryWritesNothingNew) {
  ASSERT_TRUE(pty.ok());
  ModbusSlave slave(pty.master.fd, 5);
  const _eib_unit target = point(9, 2);
  set_entry(0, 5, 6, 20, target, 0);  // write every second
  make_part();
  ASSERT_EQ(part->open(), 1);
  const uint8_t sender[3] = {1, 1, 77};
  const auto routed = [&](uint8_t cmd, double value) {
    _eib_telegram t;
    t.init(cmd, target.Addr_Write, sender, 9, value);
    const uint64_t taken = part->taken_count();
    part->OnNetvar(t);
    ASSERT_TRUE(wait_until([&] { return part->taken_count() > taken; }));
  };
  const auto served = [&](uint16_t expect) {
    const int asked = slave.requests();
    next_second();
    ASSERT_TRUE(wait_until([&] { return slave.requests() > asked; }));
    EXPECT_EQ(slave.reg(20), expect);
  };
  routed(CMD_WRITE, 7);
  ASSERT_NO_FATAL_FAILURE(served(7));
  routed(CMD_READ, 0);
  ASSERT_NO_FATAL_FAILURE(served(7));
  EXPECT_EQ(part->entry(0).eib_name.get_value(), 7);
  routed(CMD_RESPONSE, 9);
  ASSERT_NO_FATAL_FAILURE(served(9));
}

// A write entry writes nothing while its data point holds no value: not
// at the start, nor once a reload added it; one saved by the daemon is
// written from the first turn, and one routed to the point at the next.
TEST_F(ModbusPart, AWriteEntryWritesOnlyAValueItsDataPointHolds) {
  ASSERT_TRUE(pty.ok());
  SettingsTestDir tmp;
  std::filesystem::create_directories(tmp.path + "cfg");
  CopyText(config.BaseDir, sizeof(config.BaseDir), tmp.path.c_str());
  config.SetPathConfig("cfg/");
  tmp.Put((std::string("cfg/") + SettingsFileName(SETTINGS_FILE_DEBIT_VALUES)).c_str(),
          "[Value]\nsaved=5.000000\n");
  ModbusSlave slave(pty.master.fd, 5);
  const uint16_t kUntouched = 0x5555;
  for (int reg = 20; reg <= 22; reg++) slave.set_reg(reg, kUntouched);
  set_entry(0, 5, 3, 10, point(9, 1), 0);  // a read every turn: the turns are counted
  const _eib_unit fresh = test_support::Unit("fresh", 3, 1, 2, 9);
  set_entry(1, 5, 6, 20, fresh, 0);
  _eib_unit saved = test_support::Unit("saved", 3, 1, 3, 9);
  saved.set_value(5);  // as the daemon restored it
  set_entry(2, 5, 6, 21, saved, 0);
  make_part();
  ASSERT_EQ(part->open(), 1);
  // Each turn: the read, and the write of the saved value.
  int asked = 2;
  ASSERT_TRUE(wait_until([&] { return slave.requests() == asked; }));
  EXPECT_EQ(slave.reg(21), 5);
  const auto turns = [&](int n, int per_turn) {
    for (int k = 0; k < n; k++) {
      next_second();
      asked += per_turn;
      ASSERT_TRUE(wait_until([&] { return slave.requests() == asked; })) << k;
    }
  };
  ASSERT_NO_FATAL_FAILURE(turns(2, 2));
  EXPECT_EQ(slave.reg(20), kUntouched);

  // A reload adds a write entry whose data point holds no value.
  {
    CSettingsReload reload(kSettingsReloadWaitMs);
    ASSERT_TRUE(reload);
    set_entry(3, 5, 6, 22, test_support::Unit("added", 3, 1, 4, 9), 0);
  }
  part->close();
  slave.set_reg(21, kUntouched);
  ASSERT_EQ(part->open(), 1);
  ASSERT_NO_FATAL_FAILURE(turns(3, 2));
  EXPECT_EQ(slave.reg(20), kUntouched);
  EXPECT_EQ(slave.reg(21), 5);
  EXPECT_EQ(slave.reg(22), kUntouched);

  // A value routed to the point is written from the next turn on.
  _eib_telegram t;
  t.init(CMD_WRITE, fresh.Addr_Write, config.m_eibd_config.Addr_Sender, 9, 7);
  part->OnNetvar(t);
  ASSERT_TRUE(wait_until([&] { return part->entry(1).eib_name.get_value() == 7; }));
  ASSERT_NO_FATAL_FAILURE(turns(1, 3));
  EXPECT_EQ(slave.reg(20), 7);
  EXPECT_EQ(slave.reg(22), kUntouched);
}

// What a slave holds reaches the panels as that value, in the data point's
// type, and what a panel writes reaches the slave as written: the value is
// encoded once, never decoded and encoded again on its way.
TEST_F(ModbusPart, ValuesReachThePanelsAndTheSlaveAsTheyAre) {
  ASSERT_TRUE(pty.ok());
  ModbusSlave slave(pty.master.fd, 5);
  struct ReadCase {
    const char* what;
    uint8_t eis;
    uint16_t low, high;  // the register at the address, the one after it
    double value;        // what the panels get
    std::vector<uint8_t> bytes;
  } reads[] = {
      {"2-byte counter of 40000", 10, 40000, 0, 40000, {0x9C, 0x40}},
      {"2-byte counter of 65535", 10, 65535, 0, 65535, {0xFF, 0xFF}},
      {"float 12.5", 12, 0x0000, 0x4148, 12.5, {0x04, 0xE2}},
      {"float 21.5", 12, 0x0000, 0x41AC, 21.5, {0x0C, 0x33}},
      {"float -5.25", 12, 0x0000, 0xC0A8, -5.25, {0x85, 0xF3}},
      {"float 1234.5 in the 2-byte float's steps", 12, 0x5000, 0x449A, 1234.56, {0x37, 0x89}},
      {"signed -2", 11, 0xFFFE, 0xFFFF, -2, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"signed -100000", 11, 0x7960, 0xFFFE, -100000, {0xFF, 0xFE, 0x79, 0x60}},
  };
  const int count = static_cast<int>(sizeof(reads) / sizeof(reads[0]));
  for (int i = 0; i < count; i++) {
    slave.set_reg(2 * i, reads[i].low);
    slave.set_reg(2 * i + 1, reads[i].high);
    set_entry(i, 5, 3, 2 * i, point(reads[i].eis, static_cast<uint8_t>(i + 1)), 500);
  }
  // A float register that holds no number: no reading, one log line.
  slave.set_reg(40, 0x0000);
  slave.set_reg(41, 0x7FC0);
  set_entry(count, 5, 3, 40, point(12, 99), 0);
  struct WriteCase {
    const char* what;
    uint8_t eis;
    double value;
    uint16_t low, high;
  } writes[] = {
      {"float 21.5", 12, 21.5, 0x0000, 0x41AC},
      {"signed -2", 11, -2, 0xFFFE, 0xFFFF},
      {"2-byte counter of 40000", 10, 40000, 40000, 0},
  };
  const int first_write = count + 1;
  for (int k = 0; k < 3; k++) {
    set_entry(first_write + k, 5, 6, 60 + 2 * k,
              point(writes[k].eis, static_cast<uint8_t>(100 + k)), 0);
    slave.set_reg(61 + 2 * k, 0x5555);
  }
  make_part();
  LogCapture log;
  ASSERT_EQ(part->open(), 1);
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= static_cast<size_t>(count); }));

  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(reads[i].what);
    const ReadCase& c = reads[i];
    _eib_telegram got;
    bool found = false;
    for (const Routed& r : recorder.all()) {
      if (r.t.dest[2] == i + 1) got = r.t, found = true;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(got.eis, c.eis);
    std::vector<uint8_t> expect = c.bytes;
    expect.resize(EIS_DATA_SIZE, 0);
    EXPECT_EQ(std::vector<uint8_t>(got.data, got.data + EIS_DATA_SIZE), expect);
    EXPECT_NEAR(DecodeEisValue(c.eis, got.data), c.value, 1e-9);
  }

  // The panels' writes, each at its entry's next turn.
  for (int k = 0; k < 3; k++) {
    _eib_telegram t;
    const uint8_t ga[3] = {3, 1, static_cast<uint8_t>(100 + k)};
    const uint8_t panel[3] = {0, 0, 0};
    t.init(CMD_WRITE, ga, panel, writes[k].eis, writes[k].value);
    part->OnNetvar(t);
  }
  auto written = [&] {
    for (int k = 0; k < 3; k++) {
      if (slave.reg(60 + 2 * k) != writes[k].low) return false;
      if (writes[k].eis != 10 && slave.reg(61 + 2 * k) != writes[k].high) return false;
    }
    return true;
  };
  for (int turn = 0; turn < 20 && !written(); turn++) {
    next_second();
    wait_until(written, 1000);
  }
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(writes[k].what);
    EXPECT_EQ(slave.reg(60 + 2 * k), writes[k].low);
    EXPECT_EQ(slave.reg(61 + 2 * k), writes[k].eis == 10 ? 0x5555 : writes[k].high);
  }
  for (const Routed& r : recorder.all()) EXPECT_NE(r.t.dest[2], 99) << "no number published";
  EXPECT_EQ(log.count("CQuarzel_MODBUSD - value "), 1);
  EXPECT_EQ(log.count(") is no number: nan\n"), 1);
}

TEST_F(ModbusPart, DisabledOrUnopenablePartsAndWrongSlaves) {
  config.m_modbus_config.m_use_it = 0;
  make_part();
  EXPECT_EQ(part->open(), 0);
  EXPECT_FALSE(part->thread_flag());
  part->OnNetvar(_eib_telegram(CMD_WRITE));
  EXPECT_EQ(part->queue_size(), 0u);

  LogCapture log;
  config.m_modbus_config.m_use_it = 1;
  CopyText(config.m_modbus_config.m_comm_port, 64, "/nonexistent/tty");
  set_entry(0, 248, 3, 0, point(9, 1), 0);
  EXPECT_EQ(part->open(), 1);
  EXPECT_EQ(log.count("CQuarzel_MODBUSD::open() - ERROR\n"), 1);
  EXPECT_TRUE(part->thread_flag());
  EXPECT_FALSE(part->connected());

  // A wrong slave address is refused before the connection is looked at;
  // without a connection nothing is published.
  ASSERT_TRUE(pty.ok());
  CopyText(config.m_modbus_config.m_comm_port, 64, pty.slave_path.c_str());
  EXPECT_EQ(part->open(), 1);
  EXPECT_TRUE(part->connected());
  next_second();
  EXPECT_TRUE(log.wait_for("CQuarzel_MODBUSD::Read wrong slave addr: 248\n"));
  EXPECT_EQ(recorder.size(), 0u);
  EXPECT_TRUE(pty.silent(100));

  EXPECT_EQ(part->close(), 1);
  EXPECT_FALSE(part->connected());
  EXPECT_TRUE(part->thread_flag());  // the thread stays
}

TEST(ModbusBaud, CodesMapToLineRates) {
  EXPECT_EQ(ModbusBaudRate(0), 110);
  EXPECT_EQ(ModbusBaudRate(6), 9600);
  EXPECT_EQ(ModbusBaudRate(14), 256000);
  EXPECT_EQ(ModbusBaudRate(15), 115200);
  EXPECT_EQ(ModbusBaudRate(9600), 115200);  // a rate is no code
  EXPECT_EQ(ModbusBaudRate(-1), 115200);
}

TEST(ModbusLink, WrittenValuesReadBackAndPartialWritesFail) {
  ModbusSlave slave;
  CModbusLink link;
  link.adopt(tcp_client(slave.port()));
  ASSERT_TRUE(link.is_open());

  // A float written by a write entry reads back the same through a read
  // entry on the same registers.
  for (double v : {12.0, 200.0, -5.25}) {
    _eib_unit out = point(12, 1, v);
    ASSERT_EQ(out.get_value(), v);
    ASSERT_EQ(link.Read(1, 6, 60, out), 1);
    _eib_unit in = point(12, 1);
    ASSERT_EQ(link.Read(1, 3, 60, in), 1);
    const _eib_unit expect = point(12, 1, v);  // as a read of the number v stores it
    EXPECT_EQ(memcmp(in.Value, expect.Value, EIS_DATA_SIZE), 0) << v;
  }

  LogCapture log;
  struct Case {
    const char* what;
    uint8_t eis;
    int reg;
    double value;
  } cases[] = {
      {"second register beyond the slave's map", 11, 99, 65537},
      {"second register beyond the address range", 11, 0xFFFF, 65537},
      {"integer wider than a register", 9, 70, 70000},
      {"negative beyond 16 bits", 9, 70, -40000},
  };
  slave.set_reg(0, 0x1234);
  slave.set_reg(70, 0x1234);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _eib_unit u = point(c.eis, 1, c.value);
    ASSERT_EQ(u.get_value(), c.value);
    EXPECT_EQ(link.Read(1, 6, c.reg, u), 0);
  }
  EXPECT_EQ(slave.reg(0), 0x1234);  // no wrap-around to register 0
  EXPECT_EQ(slave.reg(70), 0x1234);
  EXPECT_EQ(log.count("out of range"), 2);

  _eib_unit edge = point(9, 1, 65535);
  EXPECT_EQ(link.Read(1, 6, 70, edge), 1);
  EXPECT_EQ(slave.reg(70), 0xFFFF);
}

// An entry that fails (the slave answers with an exception for a register
// it does not have, a slave address no slave can have, a slave that does
// not answer) publishes nothing and is logged once, not at every turn; once
// it works again that is logged once too.
TEST_F(ModbusPart, AFailingEntryIsLoggedOnceAndPublishesNothing) {
  ASSERT_TRUE(pty.ok());
  set_entry(0, 5, 3, 200, point(9, 1), 0);  // the slave has 100 registers
  set_entry(1, 248, 3, 0, point(9, 2), 0);
  set_entry(2, 6, 4, 10, point(9, 3), 0);  // slave 6 is not there at first
  LogCapture log;
  {
    ModbusSlave slave(pty.master.fd, 5);
    make_part();
    ASSERT_EQ(part->open(), 1);
    // Three turns; the third has begun once the slave had its third request.
    ASSERT_TRUE(wait_until([&] { return slave.requests() == 1; }));
    for (int turn = 2; turn <= 3; turn++) {
      next_second();
      ASSERT_TRUE(wait_until([&] { return slave.requests() == turn; })) << turn;
    }
  }
  EXPECT_EQ(recorder.size(), 0u);
  EXPECT_EQ(log.count("CQuarzel_MODBUSD::entry 0 (slave 5, function 3, register 200) failed: "
                      "Illegal data address\n"),
            1);
  EXPECT_EQ(log.count("CQuarzel_MODBUSD::Read wrong slave addr: 248\n"), 1);
  EXPECT_EQ(log.count("CQuarzel_MODBUSD::entry 2 (slave 6, function 4, register 10) failed: "), 1);

  // Slave 6 comes: its entry is published and logged as working again.
  ModbusSlave six(pty.master.fd, 6);
  six.set_input_reg(10, 42);
  for (int turn = 0; turn < 20 && recorder.size() == 0; turn++) {
    next_second();
    wait_until([&] { return recorder.size() > 0; }, 1000);
  }
  ASSERT_EQ(recorder.size(), 1u);
  EXPECT_DOUBLE_EQ(DecodeEisValue(9, recorder.all()[0].t.data), 42);
  EXPECT_TRUE(log.wait_for("CQuarzel_MODBUSD::entry 2 (slave 6, register 10) works again\n"));
  EXPECT_EQ(log.count("failed"), 2) << "entry 0 still fails, now unanswered: not logged again";
}

// A reload of the settings (a file saved from a panel) waits for the part's
// turn: a slave that does not answer, which costs every entry its time-out,
// does not keep it waiting for all the entries of the turn.
TEST_F(ModbusPart, ASilentSlaveDoesNotKeepAReloadWaiting) {
  ASSERT_TRUE(pty.ok());
  for (int i = 0; i < 40; i++) set_entry(i, 5, 3, i, point(9, 1), 0);
  make_part();
  ASSERT_EQ(part->open(), 1);
  // The first request is on the line: the turn has begun.
  ASSERT_FALSE(pty.read(8).empty());
  CSettingsReload reload(10000);  // the turn would take 40 time-outs
  EXPECT_TRUE(reload);
}

// A slave that does not answer (its transfers time out) turns the part's
// lamp off until it answers again; an exception answer is an answer.
TEST_F(ModbusPart, ASlaveThatDoesNotAnswerTurnsTheLampOffUntilItAnswers) {
  ASSERT_TRUE(pty.ok());
  set_entry(0, 5, 3, 200, point(9, 1), 0);  // the slave has 100 registers: an exception
  set_entry(1, 5, 4, 10, point(9, 2), 0);
  make_part();
  ASSERT_EQ(part->open(), 1);
  ASSERT_TRUE(part->connected());
  // No slave on the line: both transfers time out.
  ASSERT_TRUE(wait_until([&] { return !part->reports_running(); }));
  EXPECT_TRUE(part->thread_flag());
  // The requests nobody took are not the slave's to answer.
  while (!pty.silent(50) && !pty.read(256, 50).empty()) {
  }

  ModbusSlave slave(pty.master.fd, 5);
  slave.set_input_reg(10, 42);
  for (int turn = 0; turn < 20 && !(part->reports_running() && recorder.size() > 0); turn++) {
    next_second();
    wait_until([&] { return part->reports_running() && recorder.size() > 0; }, 1000);
  }
  ASSERT_TRUE(part->reports_running());
  EXPECT_DOUBLE_EQ(DecodeEisValue(9, recorder.all().back().t.data), 42);

  // Entry 0 keeps failing with the slave's exception: the lamp stays on.
  const int before = slave.requests();
  next_second();
  ASSERT_TRUE(wait_until([&] { return slave.requests() >= before + 2; }));
  EXPECT_TRUE(part->reports_running());
}

// A slave that answers late, with jitter, or twice: each data point gets
// only its own register's value. An answer later than the response time-out
// and a second copy are dropped before the next request goes out.
TEST_F(ModbusPart, ALateOrDoubledAnswerLandsOnNoOtherDataPoint) {
  ASSERT_TRUE(pty.ok());
  struct Case {
    const char* what;
    std::vector<int> delays_ms;
    int copies;
  } cases[] = {
      {"late", {CModbusLink::kResponseTimeoutMs + 200}, 1},
      {"jitter", {0, CModbusLink::kResponseTimeoutMs + 200, 100, 0}, 1},
      {"twice", {0}, 2},
  };
  const uint16_t values[3] = {111, 222, 333};
  for (int e = 0; e < 3; e++) set_entry(e, 5, 3, 10 * (e + 1), point(9, e + 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t first = recorder.size();
    ModbusSlave slave(pty.master.fd, 5);
    for (int e = 0; e < 3; e++) slave.set_reg(10 * (e + 1), values[e]);
    slave.answer_with(c.delays_ms, c.copies);
    make_part();
    ASSERT_EQ(part->open(), 1);
    // Each turn lies a silent slave's pace on: a slave that answered late
    // is asked again in it. A turn the part spent on a request still under
    // way (a busy machine) brings none: the clock moves on again, until
    // six requests were answered or a generous deadline passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (slave.requests() < 6 && std::chrono::steady_clock::now() < deadline) {
      const int before = slave.requests();
      clock.advance_ms(CQuarzel_MODBUSD::kSilentRetrySeconds * 1000);
      wait_until([&] { return slave.requests() > before; }, 1000);
    }
    // The slave counts a request once it answered: its data point is
    // published after that.
    if (c.delays_ms.front() == 0) {
      EXPECT_TRUE(wait_until([&] { return recorder.size() - first >= 3; }))
          << "answers in time count";
    }
    part->close();
    std::vector<Routed> all = recorder.all();
    for (size_t i = first; i < all.size(); i++) {
      Routed& r = all[i];
      ASSERT_GE(r.t.dest[2], 1);
      ASSERT_LE(r.t.dest[2], 3);
      EXPECT_DOUBLE_EQ(DecodeEisValue(9, r.t.data), values[r.t.dest[2] - 1])
          << "data point " << int(r.t.dest[2]);
    }
    EXPECT_GE(slave.requests(), 6);
    part.reset();
  }
}

// Twenty entries of a slave that does not answer cost a turn one time-out,
// not twenty: the entry of a slave that answers is read in every turn.
// A slave that does not answer costs one time-out and is asked again only
// at a slow pace; the slave that answers keeps its cycle every second.
TEST_F(ModbusPart, ASilentSlaveIsAskedAgainAtASlowPace) {
  ASSERT_TRUE(pty.ok());
  for (int i = 0; i < 20; i++) set_entry(i, 7, 3, i, point(9, 2), 0);
  set_entry(20, 5, 3, 10, point(9, 1), 0);
  ModbusSlave slave(pty.master.fd, 5);
  slave.set_reg(10, 42);
  make_part();
  ASSERT_EQ(part->open(), 1);
  ASSERT_TRUE(wait_until([&] { return recorder.size() == 1; }));
  for (size_t turn = 2; turn <= 4; turn++) {
    next_second();
    // Twenty time-outs would take 10 s.
    ASSERT_TRUE(wait_until([&] { return recorder.size() == turn; }, 5000)) << turn;
  }
  // It is asked once; the next time only after kSilentRetrySeconds.
  EXPECT_EQ(slave.others(), 1) << "requests to the silent slave in four turns";
  for (int turn = 5; turn <= CQuarzel_MODBUSD::kSilentRetrySeconds + 1; turn++) {
    next_second();
    ASSERT_TRUE(wait_until([&] { return recorder.size() == static_cast<size_t>(turn); }, 5000));
  }
  EXPECT_TRUE(wait_until([&] { return slave.others() == 2; }));
  for (Routed& r : recorder.all()) EXPECT_DOUBLE_EQ(DecodeEisValue(9, r.t.data), 42);
}
