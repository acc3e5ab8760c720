// The CAN device handlers: Ostavo nodes and HHIO modules turning frames
// into telegrams and telegrams into frames, seen through the actions they
// ask the CAN part to carry out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "buses/can_modules.h"
#include "test_support/log_capture.h"
#include "test_support/units.h"

namespace {

_eib_unit point(uint8_t main, uint8_t middle, uint8_t sub, uint8_t eis = 1) {
  return test_support::Unit("p", main, middle, sub, eis);
}

_can_frame frame_of(uint32_t id, std::vector<uint8_t> data, int len = -1) {
  _can_frame f;
  f.id = id;
  f.len = static_cast<uint8_t>(len < 0 ? static_cast<int>(data.size()) : len);
  for (size_t i = 0; i < data.size() && i < 8; i++) f.data[i] = data[i];
  return f;
}

_eib_telegram write_to(uint8_t main, uint8_t middle, uint8_t sub, uint8_t value,
                       uint8_t cmd = CMD_WRITE) {
  _eib_telegram t(cmd);
  t.set_dest_addr(main, middle, sub);
  t.eis = 1;
  t.len = 1;
  t.data[0] = value;
  return t;
}

std::vector<uint8_t> addr(const uint8_t* a) { return {a[0], a[1], a[2]}; }

}  // namespace

class CanModules : public ::testing::Test {
 protected:
  std::vector<_eib_telegram> telegrams() const {
    std::vector<_eib_telegram> t;
    for (const CanAction& a : out.items)
      if (a.kind == CanAction::RouteTelegram) t.push_back(a.telegram.telegram());
    return t;
  }
  std::vector<CanAction> frames() const {
    std::vector<CanAction> f;
    for (const CanAction& a : out.items)
      if (a.kind == CanAction::SendFrame) f.push_back(a);
    return f;
  }
  static std::vector<uint8_t> data(const _can_frame& f) {
    return std::vector<uint8_t>(f.data, f.data + (f.len < 8 ? f.len : 8));
  }

  // Ostavo node 5.
  _can_master& ostavo() {
    _can_master& m = units->Ostavo[2];
    m.Node_Id = 5;
    m.DigOut[0] = point(1, 2, 3);
    m.DigOut[2] = point(1, 2, 5);
    m.AnalogIn[0] = point(2, 0, 1, 5);
    m.DigIn[1] = point(4, 0, 2, 1);
    m.SDO[1] = point(3, 0, 2, 9);
    return m;
  }
  // HHIO8 module node 4 and HHIO56 module node 9.
  void modules() {
    _hhio8& m8 = units->HHIO8[1];
    m8.Node_Id = 4;
    m8.Serial = 0x00001234;
    m8.DigIo[3] = point(5, 0, 3);
    _hhio56& m56 = units->HHIO56[0];
    m56.Node_Id = 9;
    m56.Serial = 0x04001234;
    m56.DigIo[0] = point(6, 0, 0);
    m56.DigIo[16] = point(6, 0, 16);
    m56.AnalogIn[0] = point(7, 0, 1, 5);
    const uint8_t sender[3] = {1, 1, 10};
    hhio.set_sender(sender);
  }

  std::unique_ptr<_can_units_config> units{new _can_units_config()};
  CReadingGate gate{"CQuarzel_CAND"};
  CCan_Master master{*units, gate};
  CCan_HHIO hhio{*units, gate};
  CanActions out;
};

// --------------------------------------------------------------- Ostavo

TEST_F(CanModules, OstavoReadResendsEveryValueAsResponse) {
  _can_master& m = ostavo();
  // A node that never reported: a read request finds nothing to send (not
  // the zeros of values never read).
  m.AnalogValue[0] = 21.5;
  master.OnTelegram(write_to(9, 9, 9, 0, CMD_READ), out);
  EXPECT_TRUE(telegrams().empty());

  // The node reports its analog inputs, outputs, inputs and an object.
  master.OnCanFrame(frame_of(0x285, {0x0C, 0x33, 0, 0, 0, 0, 0, 0}), out);
  master.OnCanFrame(frame_of(0x205, {0, 0, 0, 0, 0, 0, 0, 0}), out);
  master.OnCanFrame(frame_of(0x185, {0x02}), out);
  master.OnCanFrame(frame_of(0x605, {0x43, 0x10, 0x25, 0x02, 0x00, 0x00, 0xC0, 0x3F}), out);
  out.items.clear();
  master.OnTelegram(write_to(9, 9, 9, 0, CMD_READ), out);
  // Every value whose point has an address: one analog input, the 2
  // outputs, one input, one object. The points without one send nothing
  // (the router would refuse 0/0/0 with a log line each, at every read
  // request on the bus).
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(5u, t.size());
  for (const _eib_telegram& x : t) {
    EXPECT_EQ(CMD_RESPONSE, x.cmd);
    EXPECT_EQ(addr(x.src), addr(x.dest));
  }
  EXPECT_EQ((std::vector<uint8_t>{2, 0, 1}), addr(t[0].dest));
  EXPECT_EQ(5, t[0].eis);
  EXPECT_EQ(3, t[0].len);
  EXPECT_EQ((std::vector<uint8_t>{0x0C, 0x33, 0}), std::vector<uint8_t>(t[0].data, t[0].data + 3));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), addr(t[1].dest));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 5}), addr(t[2].dest));
  EXPECT_EQ((std::vector<uint8_t>{4, 0, 2}), addr(t[3].dest));
  EXPECT_EQ(EIS_SWITCH, t[3].eis);  // the point's type
  EXPECT_EQ((std::vector<uint8_t>{3, 0, 2}), addr(t[4].dest));
  EXPECT_EQ(9, t[4].eis);
  EXPECT_EQ(5, t[4].len);
  EXPECT_TRUE(frames().empty());

  out.items.clear();
  master.send_values(false, out);
  EXPECT_TRUE(out.items.empty());
  hhio.OnTelegram(write_to(9, 9, 9, 0, CMD_READ), out);
  EXPECT_TRUE(out.items.empty());
}

TEST_F(CanModules, OstavoObjectFrameStoresSinglePrecisionValue) {
  _can_master& m = ostavo();
  EXPECT_EQ(
      1, master.OnCanFrame(frame_of(0x605, {0x43, 0x10, 0x25, 0x02, 0x00, 0x00, 0xC0, 0x3F}), out));
  EXPECT_EQ(1.5, m.ObjectValue[1]);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{3, 0, 2}), addr(t[0].dest));
  EXPECT_EQ(9, t[0].eis);
  EXPECT_EQ(5, t[0].len);
  EXPECT_EQ((std::vector<uint8_t>{0x3F, 0xC0, 0x00, 0x00}),
            std::vector<uint8_t>(t[0].data, t[0].data + 4));

  // Other objects and subindices belong to the node but change nothing.
  out.items.clear();
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x605, {0x43, 0x11, 0x25, 0x02, 0, 0, 0x80, 0x3F}), out));
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x605, {0x43, 0x10, 0x25, 0x09, 0, 0, 0x80, 0x3F}), out));
  EXPECT_TRUE(out.items.empty());

  // An abort (its code where the value would be), a download request and
  // answers of fewer than four bytes carry no value: 1.5 stays.
  const std::vector<std::vector<uint8_t>> no_value = {
      {0x80, 0x10, 0x25, 0x02, 0x00, 0x00, 0x02, 0x06},
      {0x23, 0x10, 0x25, 0x02, 0x00, 0x00, 0x80, 0x3F},
      {0x4B, 0x10, 0x25, 0x02, 0x00, 0x00, 0x00, 0x00},
      {0x4F, 0x10, 0x25, 0x02, 0x07, 0x00, 0x00, 0x00},
  };
  for (const std::vector<uint8_t>& d : no_value) {
    EXPECT_EQ(1, master.OnCanFrame(frame_of(0x605, d), out));
    EXPECT_EQ(1.5, m.ObjectValue[1]) << int(d[0]);
  }
  EXPECT_TRUE(out.items.empty());
}

TEST_F(CanModules, OstavoAnalogAndInputFramesSendOnlyChanges) {
  _can_master& m = ostavo();
  master.send_values(false, out);  // nothing changed yet
  EXPECT_TRUE(out.items.empty());

  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x285, {0x0C, 0x33, 0, 0, 0, 0, 0, 0}), out));
  EXPECT_EQ(21.5, m.AnalogValue[0]);
  EXPECT_EQ(0x0C, m.AnalogIn[0].Value[0]);
  EXPECT_EQ(0x33, m.AnalogIn[0].Value[1]);
  ASSERT_EQ(1u, telegrams().size());

  out.items.clear();
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x385, {0, 0, 0, 0, 0, 0, 0x0C, 0x33}), out));
  EXPECT_EQ(21.5, m.AnalogValue[7]);
  EXPECT_TRUE(telegrams().empty());  // analog input 7 has no address

  out.items.clear();
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x185, {0x02}), out));
  EXPECT_EQ(0, m.DigInState[0]);
  EXPECT_EQ(1, m.DigInState[1]);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{4, 0, 2}), addr(t[0].dest));
  EXPECT_EQ(1, t[0].data[0]);
  EXPECT_EQ(1, t[0].len);
  EXPECT_EQ(EIS_SWITCH, t[0].eis);  // the point's type

  // Output states reported by the node: only addressed outputs are sent,
  // the first report of each and then its changes.
  out.items.clear();
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x205, {0, 1, 0, 0, 0, 0, 0, 0}), out));
  EXPECT_EQ(1, m.DigOutState[1]);
  t = telegrams();
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), addr(t[0].dest));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 5}), addr(t[1].dest));
  out.items.clear();
  EXPECT_EQ(1, master.OnCanFrame(frame_of(0x205, {0, 1, 0, 0, 0, 0, 0, 0}), out));
  EXPECT_TRUE(telegrams().empty());
}

// A remote request carries no values and a frame cut short only the values
// whose bytes it holds: neither publishes the zeros of missing bytes, and an
// extended remote request of length 0 announces no module.
TEST_F(CanModules, RemoteRequestsAndShortFramesChangeOnlyTheValuesTheyCarry) {
  _can_master& m = ostavo();
  m.AnalogIn[1] = point(2, 0, 2, 5);
  modules();
  const std::vector<uint8_t> c215 = {0x0C, 0x33, 0x0C, 0x33, 0x0C, 0x33, 0x0C, 0x33};  // 4 x 21.5
  for (const _can_frame& f :
       {frame_of(0x285, c215), frame_of(0x185, {0x02}), frame_of(0x205, {1, 0, 1, 0, 0, 0, 0, 0}),
        frame_of(0x305, {1}), frame_of(0x605, {0x43, 0x10, 0x25, 0x02, 0x00, 0x00, 0xC0, 0x3F}),
        frame_of(0x184, {0x08}), frame_of(0x289, {0x66, 0x08, 0x66, 0x08, 0, 0, 0, 0}),
        frame_of(0x189, {0, 0, 0x01, 0, 0, 0, 0, 0})}) {
    master.OnCanFrame(f, out);
    hhio.OnCanFrame(f, out);
  }
  const std::unique_ptr<_can_units_config> before(new _can_units_config(*units));

  const uint8_t remote = CAN_LEN_REMOTE;
  struct Case {
    const char* what;
    _can_frame frame;
  };
  const Case cases[] = {
      {"Ostavo analog inputs, remote", frame_of(0x285, {}, remote | 8)},
      {"Ostavo analog inputs, no data", frame_of(0x285, {}, 0)},
      {"Ostavo analog inputs, one byte", frame_of(0x285, {0x0C}, 1)},
      {"Ostavo inputs, remote", frame_of(0x185, {}, remote | 1)},
      {"Ostavo inputs, no data", frame_of(0x185, {}, 0)},
      {"Ostavo outputs, remote", frame_of(0x205, {}, remote | 8)},
      {"Ostavo outputs, no data", frame_of(0x205, {}, 0)},
      {"Ostavo output 8, remote", frame_of(0x305, {}, remote | 1)},
      {"Ostavo object value cut after its index", frame_of(0x605, {0x43, 0x10, 0x25, 0x02}, 4)},
      {"HHIO8 inputs, remote", frame_of(0x184, {}, remote | 1)},
      {"HHIO8 inputs, no data", frame_of(0x184, {}, 0)},
      {"HHIO56 analog inputs, remote", frame_of(0x289, {}, remote | 8)},
      {"HHIO56 analog inputs, one byte", frame_of(0x289, {0x66}, 1)},
      {"HHIO56 inputs, two bytes", frame_of(0x189, {0, 0}, 2)},
      {"HHIO56 device type answer, remote", frame_of(0x589, {}, remote | 8)},
      {"extended remote request of length 0", frame_of(0x24001234, {}, remote)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.items.clear();
    master.OnCanFrame(c.frame, out);
    hhio.OnCanFrame(c.frame, out);
    EXPECT_TRUE(out.items.empty());
    EXPECT_EQ(0, memcmp(before.get(), units.get(), sizeof(_can_units_config)));
  }

  // Two bytes: the first analog input only.
  out.items.clear();
  master.OnCanFrame(frame_of(0x285, {0x0C, 0x4C}, 2), out);
  EXPECT_EQ(22.0, m.AnalogValue[0]);
  EXPECT_EQ(21.5, m.AnalogValue[1]);
  const std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{2, 0, 1}), addr(t[0].dest));
}

TEST_F(CanModules, OstavoWriteSetsTheOutputAndSendsBothOutputFrames) {
  _can_master& m = ostavo();
  master.OnTelegram(write_to(1, 2, 5, 1), out);
  EXPECT_EQ(1, m.DigOutState[2]);
  std::vector<CanAction> f = frames();
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x205u, f[0].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0}), data(f[0].frame));
  EXPECT_EQ(0x305u, f[1].frame.id);
  EXPECT_EQ(8, f[1].frame.len);
  EXPECT_TRUE(f[0].trace && f[1].trace);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ(CMD_RESPONSE, t[0].cmd);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 5}), addr(t[0].dest));
  EXPECT_EQ(1, t[0].data[0]);

  // An address of no output: no frame, nothing changed.
  out.items.clear();
  master.OnTelegram(write_to(1, 2, 6, 1), out);
  EXPECT_TRUE(out.items.empty());
}

TEST_F(CanModules, FramesOfUnknownNodesAreIgnored) {
  ostavo();
  modules();
  for (uint32_t id : {0x186u, 0x286u, 0x606u, 0x588u, 0x708u, 0x18Au}) {
    EXPECT_EQ(0, master.OnCanFrame(frame_of(id, {1, 0}), out)) << std::hex << id;
    EXPECT_EQ(0, hhio.OnCanFrame(frame_of(id, {1, 0}), out)) << std::hex << id;
  }
  EXPECT_TRUE(out.items.empty());
}

// ----------------------------------------------------------------- HHIO

TEST_F(CanModules, Hhio8OutputAloneSendsNoTelegramUntilTheInputChanges) {
  modules();
  hhio.OnTelegram(write_to(5, 0, 3, 1), out);
  std::vector<CanAction> f = frames();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0x204u, f[0].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0x08, 0xF7, 0x00}), data(f[0].frame));
  EXPECT_TRUE(f[0].trace);
  EXPECT_TRUE(telegrams().empty());

  // The input comes on, then goes off again: both telegrams carry 1, the
  // output is still set.
  for (uint8_t input : {0x08, 0x00}) {
    out.items.clear();
    EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x184, {input}), out));
    std::vector<_eib_telegram> t = telegrams();
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(CMD_WRITE, t[0].cmd);
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 3}), addr(t[0].dest));
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 3}), addr(t[0].src));
    EXPECT_EQ(1, t[0].eis);
    EXPECT_EQ(1, t[0].data[0]);
  }
  out.items.clear();
  hhio.OnCanFrame(frame_of(0x184, {0x00}), out);
  EXPECT_TRUE(telegrams().empty());

  // Forced: every addressed point of both modules (HHIO56: two digital
  // points; its analog input, never reported, sends nothing), unaddressed
  // ones not.
  hhio.send_values(true, out);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(3u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{5, 0, 3}), addr(t[2].dest));
  EXPECT_EQ(1, t[2].data[0]);
}

// After a start the points may hold anything (the values saved at the
// stop): a module's first report is sent whole, inputs that are off and
// readings of 0 too; then only changes.
TEST_F(CanModules, TheFirstReportOfAModuleIsSentWhole) {
  modules();
  struct Case {
    const char* what;
    _can_frame frame;
    std::vector<std::vector<uint8_t>> sent;  // group addresses, each with value 0
  };
  const Case cases[] = {
      {"HHIO8 inputs all off", frame_of(0x184, {0x00}), {{5, 0, 3}}},
      {"HHIO56 inputs all off", frame_of(0x189, {0, 0, 0, 0, 0, 0, 0, 0}), {{6, 0, 0}, {6, 0, 16}}},
      {"HHIO56 analog inputs 0", frame_of(0x289, {0, 0, 0, 0, 0, 0, 0, 0}), {{7, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int report = 0; report < 2; report++) {
      out.items.clear();
      EXPECT_EQ(1, hhio.OnCanFrame(c.frame, out));
      const std::vector<_eib_telegram> t = telegrams();
      ASSERT_EQ(report == 0 ? c.sent.size() : 0u, t.size());
      for (size_t i = 0; i < t.size(); i++) {
        EXPECT_EQ(c.sent[i], addr(t[i].dest));
        EXPECT_EQ(0, t[i].data[0] | t[i].data[1]);
      }
    }
  }
}

TEST_F(CanModules, Hhio56BootUpIsStartedAndScaled) {
  modules();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x709, {0x00}), out));
  std::vector<CanAction> f = frames();
  ASSERT_EQ(9u, f.size());
  EXPECT_EQ(0u, f[0].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 9}), data(f[0].frame));
  for (int sub = 1; sub <= 4; sub++) {
    const _can_frame& offset = f[2 * sub - 1].frame;
    const _can_frame& factor = f[2 * sub].frame;
    EXPECT_EQ(0x609u, offset.id);
    EXPECT_EQ((std::vector<uint8_t>{0x23, 0x31, 0x64, uint8_t(sub), 0x24, 0xFF, 0xFF, 0xFF}),
              data(offset));
    EXPECT_EQ((std::vector<uint8_t>{0x23, 0x32, 0x64, uint8_t(sub), 0x00, 0x00, 0x01, 0x00}),
              data(factor));
  }
  // Boot-up of the HHIO8 module: a start only. Not a boot-up: a second byte.
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x704, {0x00}), out));
  ASSERT_EQ(1u, frames().size());
  out.items.clear();
  EXPECT_EQ(0, hhio.OnCanFrame(frame_of(0x709, {0x00, 0x00}), out));
  EXPECT_TRUE(out.items.empty());
}

TEST_F(CanModules, AnnouncementAssignsTheNodeOfTheConfiguredSerial) {
  modules();
  struct Case {
    uint32_t id;
    uint8_t len;
    int result;
    int node;  // 0: no assignment
  };
  const Case cases[] = {
      {0x24001234, 0, 1, 9},               // HHIO56 serial, bits 16..27 = 0x400
      {0x20001234, 0, 1, 4},               // HHIO8 serial, bits 16..27 = 0
      {0x24011234, 0, 0, 0},               // 0x401: no announcement
      {0x24005678, 0, 1, 0},               // announcement of an unknown module
      {0x24001234, 1, 0, 0},               // data: no announcement
      {0x24001234, CAN_LEN_REMOTE, 0, 0},  // remote request: no announcement
      {0x04001234, 0, 0, 0},               // 11-bit form
  };
  for (const Case& c : cases) {
    out.items.clear();
    EXPECT_EQ(c.result, hhio.OnCanFrame(frame_of(c.id, {}, c.len), out)) << std::hex << c.id;
    if (c.node == 0) {
      EXPECT_TRUE(out.items.empty()) << std::hex << c.id;
      continue;
    }
    ASSERT_EQ(5u, out.items.size());
    char line[64];
    snprintf(line, sizeof(line), "assign hhmodule: %08x, node: %d...\n", c.id & 0x1FFFFFFF, c.node);
    EXPECT_EQ(line, out.items[0].text);
    EXPECT_EQ(CanAction::SendFrame, out.items[1].kind);
    EXPECT_EQ(c.id, out.items[1].frame.id);
    EXPECT_EQ((std::vector<uint8_t>{uint8_t(c.node)}), data(out.items[1].frame));
    EXPECT_EQ(CanAction::Pause, out.items[2].kind);
    EXPECT_EQ(CAN_ASSIGN_PAUSE_MS, out.items[2].pause_ms);
    EXPECT_EQ("Start Node: " + std::to_string(c.node) + "\n", out.items[3].text);
    EXPECT_EQ(0u, out.items[4].frame.id);
    EXPECT_EQ((std::vector<uint8_t>{0x01, uint8_t(c.node)}), data(out.items[4].frame));
  }
}

TEST_F(CanModules, Hhio56InputsOutputsAndAnalogValues) {
  modules();
  // Only data bytes 2 to 6 are inputs. The first report is sent whole.
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x189, {0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0xFF}), out));
  EXPECT_EQ(0, units->HHIO56[0].InputBytes[0]);
  EXPECT_EQ(1, units->HHIO56[0].InputBytes[2]);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{6, 0, 0}), addr(t[0].dest));
  EXPECT_EQ(0, t[0].data[0]);
  EXPECT_EQ((std::vector<uint8_t>{6, 0, 16}), addr(t[1].dest));
  EXPECT_EQ(1, t[1].data[0]);
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x189, {0, 0, 0, 0, 0, 0, 0, 0}), out));
  t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{6, 0, 16}), addr(t[0].dest));
  EXPECT_EQ(0, t[0].data[0]);
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x209, {0, 0, 0x01, 0, 0, 0, 0, 0}), out));
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x209, {0, 0, 0x01, 0, 0, 0, 0, 0}), out));
  EXPECT_TRUE(out.items.empty());

  // A written output alone is reported for HHIO56.
  hhio.OnTelegram(write_to(6, 0, 0, 1), out);
  std::vector<CanAction> f = frames();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0x209u, f[0].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0, 0, 0, 0, 0, 0, 0}), data(f[0].frame));
  t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{6, 0, 0}), addr(t[0].dest));
  EXPECT_EQ(1, t[0].data[0]);

  // Raw 2150 hundredths from the daemon's own address, in the point's type.
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x289, {0x66, 0x08, 0, 0, 0, 0, 0, 0}), out));
  EXPECT_EQ(2150, units->HHIO56[0].AnalogRaw[0]);
  t = telegrams();
  ASSERT_EQ(1u, t.size());
  _eib_telegram want;
  const uint8_t group[3] = {7, 0, 1};
  const uint8_t sender[3] = {1, 1, 10};
  want.init(CMD_WRITE, group, sender, 5, 21.5);
  want.from = FROM_DEVICE_READING;  // made by the reading gate
  EXPECT_EQ(0, memcmp(&want, &t[0], sizeof(want)));

  // The module sends its readings as signed 16-bit numbers (its offset is
  // set below zero): -550 hundredths are -5.5, not 649.86.
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x289, {0xDA, 0xFD, 0, 0, 0, 0, 0, 0}), out));
  t = telegrams();
  ASSERT_EQ(1u, t.size());
  want.init(CMD_WRITE, group, sender, 5, -5.5);
  want.from = FROM_DEVICE_READING;
  EXPECT_EQ(0, memcmp(&want, &t[0], sizeof(want)));
}

// An analog reading its data point's type cannot carry (-5.5 on a 1-byte
// counter) is not published as 0: nothing goes out, one line tells of it,
// and the next reading that fits goes out again.
TEST_F(CanModules, Hhio56AnalogValuesOutsideTheirTypeAreNotPublished) {
  modules();
  units->HHIO56[0].AnalogIn[1] = point(7, 0, 2, EIS_COUNTER8);
  test_support::LogCapture log;
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x289, {0x66, 0x08, 0xDA, 0xFD, 0, 0, 0, 0}), out));
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size()) << "only the 2-byte float's 21.5";
  EXPECT_EQ((std::vector<uint8_t>{7, 0, 1}), addr(t[0].dest));
  EXPECT_EQ(1,
            log.count("CQuarzel_CAND - value 1 (p) does not fit EIS type 14 (0 to 255): -5.5\n"));
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x289, {0x66, 0x08, 0x66, 0x08, 0, 0, 0, 0}), out));
  t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((std::vector<uint8_t>{7, 0, 2}), addr(t[0].dest));
  EXPECT_EQ(21, t[0].data[0]);
}

// An Ostavo node's object values and analog inputs pass the reading gate:
// a NaN or an infinity publishes nothing, a float on a 4-byte counter goes
// out as the number, an analog input on a 2-byte counter as its number,
// each with the gate's one line for what it refuses.
TEST_F(CanModules, OstavoValuesPassTheReadingGate) {
  const uint8_t kNan[4] = {0x00, 0x00, 0xC0, 0x7F};
  const uint8_t kInf[4] = {0x00, 0x00, 0x80, 0x7F};
  const uint8_t k22[4] = {0x00, 0x00, 0xB0, 0x41};  // 22.0
  const struct {
    uint8_t object_eis;
    const uint8_t* bits;
    double published;  // NaN: nothing
    const char* line;
  } cases[] = {
      {EIS_FLOAT4, kNan, NAN, "CQuarzel_CAND - value 1084 (p) is no number: nan\n"},
      {EIS_FLOAT4, kInf, NAN, "CQuarzel_CAND - value 1084 (p) is no number: inf\n"},
      {EIS_COUNTER32, k22, 22, nullptr},
      {EIS_FLOAT2, k22, 22, nullptr},
      {EIS_DATE, k22, NAN, "CQuarzel_CAND - value 1084 (p) is no date: 22\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.object_eis));
    test_support::LogCapture log;
    units.reset(new _can_units_config());
    CReadingGate fresh("CQuarzel_CAND");
    CCan_Master node(*units, fresh);
    _can_master& m = ostavo();
    m.SDO[1] = point(3, 0, 2, c.object_eis);
    out.items.clear();
    node.OnCanFrame(
        frame_of(0x605, {0x43, 0x10, 0x25, 0x02, c.bits[0], c.bits[1], c.bits[2], c.bits[3]}), out);
    std::vector<_eib_telegram> t = telegrams();
    if (std::isnan(c.published)) {
      EXPECT_TRUE(t.empty());
      EXPECT_EQ(1, log.count(c.line));
      // A read request repeats nothing either.
      out.items.clear();
      node.OnTelegram(write_to(9, 9, 9, 0, CMD_READ), out);
      EXPECT_TRUE(telegrams().empty());
    } else {
      ASSERT_EQ(1u, t.size());
      EXPECT_EQ(c.object_eis, t[0].eis);
      EXPECT_EQ(c.published, DecodeEisValue(t[0].eis, t[0].data));
    }
  }
  // The analog input (21.5 in a 2-byte float) on a 2-byte counter point.
  units.reset(new _can_units_config());
  CReadingGate fresh("CQuarzel_CAND");
  CCan_Master node(*units, fresh);
  ostavo().AnalogIn[0] = point(2, 0, 1, EIS_COUNTER16);
  out.items.clear();
  node.OnCanFrame(frame_of(0x285, {0x0C, 0x33, 0, 0, 0, 0, 0, 0}), out);
  std::vector<_eib_telegram> t = telegrams();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ(EIS_COUNTER16, t[0].eis);
  EXPECT_EQ(21, DecodeEisValue(t[0].eis, t[0].data));
}

TEST_F(CanModules, DeviceTypeAnswerSendsTheOutputImage) {
  modules();
  units->HHIO8[1].OutputState[0] = 1;
  units->HHIO56[0].OutputBytes[6] = 0x80;
  // The HHIO8 handler lets the search go on; no other module has node 4.
  EXPECT_EQ(0, hhio.OnCanFrame(frame_of(0x584, {0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}), out));
  EXPECT_EQ(0x1000, units->HHIO8[1].SdoIndex);
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x589, {0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}), out));
  EXPECT_EQ(0x1000, units->HHIO56[0].SdoIndex);
  std::vector<CanAction> f = frames();
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(0x204u, f[0].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0xFE, 0x00}), data(f[0].frame));
  EXPECT_EQ(0x209u, f[1].frame.id);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x80, 0}), data(f[1].frame));

  // Another object is recorded but sends nothing.
  out.items.clear();
  EXPECT_EQ(1, hhio.OnCanFrame(frame_of(0x589, {0x43, 0x00, 0x20, 0x01, 0, 0, 0, 0}), out));
  EXPECT_EQ(0x2000, units->HHIO56[0].SdoIndex);
  EXPECT_EQ(1, units->HHIO56[0].SdoSubIndex);
  EXPECT_TRUE(out.items.empty());
}
