/*
 * Translates between CAN modules and bus telegrams for two module families, without doing any I/O
 * itself: each handler appends frames, telegrams, pauses and log texts to a CanActions list in the
 * order they are to happen. An incoming CAN frame is matched by base identifier plus node number,
 * stored in the unit record and followed by send_values, which compares the records with what was
 * last handled and passes changes through the reading gate. A written telegram goes the other way:
 * it updates the stored output state, queues output frames for the module and then runs
 * send_values as well. Records with node number 0 are unused and skipped throughout.
 */
#include "buses/can_modules.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "eis_codec.h"

namespace {

// Base identifiers (plus the node number).
constexpr uint32_t kInputs = 0x180;
// Matched as base plus node, so the outputs of node 5 use identifier 0x205.
constexpr uint32_t kOutputs = 0x200;
constexpr uint32_t kAnalogLow = 0x280;
constexpr uint32_t kOutput8 = 0x300;
constexpr uint32_t kAnalogHigh = 0x380;
constexpr uint32_t kSdoAnswer = 0x580;
constexpr uint32_t kObjects = 0x600;
constexpr uint32_t kBootUp = 0x700;

// HHIO56 analog scaling written at every boot-up.
constexpr uint16_t kScaleOffset = 0x6431;
constexpr uint16_t kScaleFactor = 0x6432;
constexpr int32_t kScaleOffsetValue = -220;
constexpr uint32_t kScaleFactorValue = 65536;

// Bitwise, so that a NaN equals itself and is not resent on every call.
bool differs(double a, double b) { return memcmp(&a, &b, sizeof(a)) != 0; }

// The reading gate's numbers of the module values: an Ostavo node's analog
// inputs, digital outputs, digital inputs and object values, and the
// digital points of the I/O modules (the HHIO56 analog inputs are 4 i + j).
constexpr int kMasterPoints = 1000;
// A node uses offsets 0 to 26: analog inputs 0 to 7, outputs 8 to 16, digital inputs 17 and 18,
// objects 19 to 26. The stride must stay above 26, or the points of neighbouring nodes would share
// gate entries.
constexpr int kMasterPointsPerNode = 32;
constexpr int kMasterDigOut = 8;
constexpr int kMasterDigIn = 17;
constexpr int kMasterObjects = 19;
constexpr int kHhio56DigitalPoints = 2000;
constexpr int kHhio8DigitalPoints = 3000;

// node is the record's index in the unit table, not its CAN node number. Output 3 of record 2 is
// 1000 + 2 * 32 + 8 + 3 = 1075.
int master_point(int node, int first, int j) {
  return kMasterPoints + node * kMasterPointsPerNode + first + j;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
  char text[96];
  va_list args;
  va_start(args, fmt);
  // Text beyond 95 characters is cut off, still with its terminating zero.
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- actions

void CanActions::frame(const _can_frame& f, bool trace) {
  CanAction a;
  a.kind = CanAction::SendFrame;
  a.frame = f;
  a.trace = trace;
  // Appending keeps the order of the calls, which matters where a pause has to fall between two
  // frames.
  items.push_back(a);
}

void CanActions::telegram(const CGatedTelegram& t) {
  CanAction a;
  a.kind = CanAction::RouteTelegram;
  a.telegram = t;
  items.push_back(a);
}

void CanActions::pause(int ms) {
  CanAction a;
  a.kind = CanAction::Pause;
  a.pause_ms = ms;
  items.push_back(a);
}

void CanActions::log(std::string text) {
  CanAction a;
  a.kind = CanAction::Log;
  a.text = std::move(text);
  items.push_back(a);
}

// -------------------------------------------------------------- CCan_Master

void CCan_Master::publish(int point, const _eib_unit& unit, double value, bool force,
                          CanActions& out) {
  // Only points with a write address: a telegram to 0/0/0 would only be
  // refused by the router.
  if (!unit.has_write_addr()) return;
  CGatedTelegram t;
  // A forced send repeats what the node reported; the source is the data
  // point's own address.
  const bool passed = force ? m_gate.repeat(point, &t)
                            : m_gate.telegram(point, unit, DeviceValue::Number(value), CMD_RESPONSE,
                                              unit.Addr_Write, &t);
  if (passed) out.telegram(t);
}

// m_reported tells which values the node has delivered, m_sent which have been through an unforced
// pass, and m_last what they were then. A forced pass skips the change test and has the gate
// repeat its values; it leaves m_sent alone, so a value that has not yet had its first regular
// pass still gets it.
void CCan_Master::send_values(bool force, CanActions& out) {
  for (int i = 0; i < CAN_MASTER_COUNT; i++) {
    _can_master& rec = m_units.Ostavo[i];
    if (rec.Node_Id == 0) continue;
    LastSent& last = m_last[i];
    const Reported& got = m_reported[i];
    Reported& sent = m_sent[i];
    // What the node never reported is not sent, also not to a read request;
    // a value reported is sent the first time and whenever it changes.
    for (int j = 0; j < 8; j++) {
      if (!force &&
          !(got.analog[j] && (!sent.analog[j] || differs(rec.AnalogValue[j], last.analog[j])))) {
        continue;
      }
      // Set even when the point has no write address or the gate declines, so afterwards only a
      // change brings the value up again.
      if (!force) sent.analog[j] = true;
      // The input's 2-byte float with every hundredth it carries.
      publish(master_point(i, 0, j), rec.AnalogIn[j],
              DecodeFloat16Raw(rec.AnalogIn[j].Value) / 100.0, force, out);
      last.analog[j] = rec.AnalogValue[j];
    }
    for (int j = 0; j < 9; j++) {
      // Index 8 is the single output that travels in its own frame; indices 0 to 7 share one.
      if (!force &&
          !(got.outputs[j] && (!sent.outputs[j] || rec.DigOutState[j] != last.outputs[j]))) {
        continue;
      }
      if (!force) sent.outputs[j] = true;
      publish(master_point(i, kMasterDigOut, j), rec.DigOut[j], rec.DigOutState[j], force, out);
      last.outputs[j] = rec.DigOutState[j];
    }
    for (int j = 0; j < 2; j++) {
      if (!force && !(got.inputs[j] && (!sent.inputs[j] || rec.DigInState[j] != last.inputs[j]))) {
        continue;
      }
      if (!force) sent.inputs[j] = true;
      publish(master_point(i, kMasterDigIn, j), rec.DigIn[j], rec.DigInState[j], force, out);
      last.inputs[j] = rec.DigInState[j];
    }
    for (int j = 0; j < 8; j++) {
      if (!force &&
          !(got.objects[j] && (!sent.objects[j] || differs(rec.ObjectValue[j], last.objects[j])))) {
        continue;
      }
      if (!force) sent.objects[j] = true;
      publish(master_point(i, kMasterObjects, j), rec.SDO[j], rec.ObjectValue[j], force, out);
      last.objects[j] = rec.ObjectValue[j];
    }
  }
}

// Returns 1 when the frame belongs to a configured node, even if it held nothing usable, and 0
// when no record matches. The search runs from the last record down, so of two records with the
// same node number the higher index gets the frame.
int CCan_Master::OnCanFrame(const _can_frame& frame, CanActions& out) {
  // A remote request carries no value; a frame cut short carries only the
  // values whose bytes it holds.
  if (CanIsRemote(frame)) return 0;
  const int count = CanDataCount(frame);
  const uint32_t id = frame.id & ~CAN_ID_EXTENDED;
  const uint8_t* d = frame.data;
  for (int i = CAN_MASTER_COUNT - 1; i >= 0; i--) {
    _can_master& rec = m_units.Ostavo[i];
    const uint32_t node = rec.Node_Id;
    if (node == 0) continue;
    if (id == kObjects + node) {
      uint16_t index = 0;
      uint16_t sub = 0;
      CCan_Comm::parse_sdo_index(frame, &index, &sub);
      // Subindices 1 to 8 map to object values 0 to 7; the range test also keeps the array
      // accesses below within bounds.
      if (index == CAN_OBJECT_VALUES && sub >= 1 && sub <= 8) {
        uint32_t bits = 0;
        // Only an answer with all four bytes of the number carries a value:
        // an abort or a shorter answer leaves the object value as it was.
        if (count == CAN_DATA_SIZE && CCan_Comm::parse_sdo_upload(frame, &bits) == 4) {
          float value;
          // The four bytes are the bit pattern of a 32-bit float, so they are copied and not
          // converted: 0x41A00000 becomes 20.0.
          memcpy(&value, &bits, sizeof(value));
          rec.ObjectValue[sub - 1] = value;
          m_reported[i].objects[sub - 1] = true;
          send_values(false, out);
        }
      }
      return 1;
    }
    if (id == kAnalogLow + node || id == kAnalogHigh + node) {
      // The low frame fills analog inputs 0 to 3, the high frame 4 to 7.
      const int first = id == kAnalogLow + node ? 0 : 4;
      // Needs both bytes of a value: with 5 data bytes, inputs 0 and 1 of the group are updated
      // and the lone fifth byte is ignored.
      for (int j = 0; j < 4 && 2 * j + 1 < count; j++) {
        rec.AnalogValue[first + j] = DecodeFloat16(d + 2 * j);
        // The raw bytes are kept beside the decoded number because send_values publishes from
        // them, while the decoded number serves to detect a change.
        rec.AnalogIn[first + j].Value[0] = d[2 * j];
        rec.AnalogIn[first + j].Value[1] = d[2 * j + 1];
        m_reported[i].analog[first + j] = true;
      }
    } else if (id == kOutputs + node) {
      for (int j = 0; j < 8 && j < count; j++) {
        rec.DigOutState[j] = d[j];
        rec.DigOut[j].Value[0] = d[j];
        m_reported[i].outputs[j] = true;
      }
    } else if (id == kOutput8 + node) {
      if (count < 1) return 1;
      rec.DigOutState[8] = d[0];
      rec.DigOut[8].Value[0] = d[0];
      m_reported[i].outputs[8] = true;
    } else if (id == kInputs + node) {
      if (count < 1) return 1;
      // Two inputs share the byte: 0x02 means input 0 is off and input 1 is on.
      rec.DigInState[0] = d[0] & 0x01;
      rec.DigInState[1] = (d[0] & 0x02) != 0 ? 1 : 0;
      m_reported[i].inputs[0] = m_reported[i].inputs[1] = true;
    } else {
      continue;
    }
    send_values(false, out);
    return 1;
  }
  return 0;
}

// Queues all nine outputs, not only the changed one, since a frame carries a whole group. The
// stored states must therefore be up to date before the call.
void CCan_Master::send_outputs(int index, CanActions& out) {
  const _can_master& rec = m_units.Ostavo[index];
  if (rec.Node_Id == 0) return;
  uint8_t data[CAN_DATA_SIZE] = {};
  memcpy(data, rec.DigOutState, 8);
  out.frame(CanNodeFrame(rec.Node_Id, kOutputs, 8, data), true);
  memset(data, 0, sizeof(data));
  data[0] = rec.DigOutState[8];
  out.frame(CanNodeFrame(rec.Node_Id, kOutput8, 8, data), true);
}

void CCan_Master::OnTelegram(const _eib_telegram& t, CanActions& out) {
  // A read request has the values of all configured nodes repeated, whatever address it names.
  if (t.cmd == CMD_READ) {
    send_values(true, out);
    return;
  }
  if (t.cmd != CMD_WRITE) return;
  for (int i = 0; i < CAN_MASTER_COUNT; i++) {
    _can_master& rec = m_units.Ostavo[i];
    if (rec.Node_Id == 0) continue;
    for (int j = 0; j < 9; j++) {
      // The loop goes on after a match, so one address can drive several outputs, on one node or
      // on many. Each match queues the node's two output frames again.
      if (!rec.DigOut[j].is_write_addr(t.dest)) continue;
      rec.DigOutState[j] = t.data[0];
      rec.DigOut[j].Value[0] = t.data[0];
      m_reported[i].outputs[j] = true;  // the node's output is what was written
      send_outputs(i, out);
    }
  }
  send_values(false, out);
}

// ---------------------------------------------------------------- CCan_HHIO

void CCan_HHIO::set_sender(const uint8_t addr[3]) { memcpy(m_sender, addr, 3); }

void CCan_HHIO::publish_digital(int point, const _eib_unit& unit, bool on, CanActions& out) {
  // A digital point is a bit; its source is the data point's own address.
  _eib_unit bit = unit;
  // Changes the local copy only, so the configured unit keeps its empty type.
  if (bit.Eis_Typ == EIS_NONE) bit.Eis_Typ = EIS_SWITCH;
  CGatedTelegram t;
  if (m_gate.telegram(point, bit, DeviceValue::Number(on ? 1 : 0), CMD_WRITE, unit.Addr_Write, &t))
    out.telegram(t);
}

// Each pass covers all modules of both kinds, whichever one caused it; those without a change add
// nothing. The last values are kept per module, and the first pass after a module's first report
// treats its points as changed.
void CCan_HHIO::send_values(bool force, CanActions& out) {
  for (int i = 0; i < CAN_HHIO56_COUNT; i++) {
    const _hhio56& rec = m_units.HHIO56[i];
    if (rec.Node_Id == 0) continue;
    LastSent56& last = m_last56[i];
    // Worked out once per module before the loops, because all its points must see the same answer
    // although the sent flag is set right below. Without it, a first reading equal to the initial
    // last value would not be published.
    const bool first_analog = !force && last.analog_reported && !last.analog_sent;
    const bool first_digital = !force && last.digital_reported && !last.digital_sent;
    if (first_analog) last.analog_sent = true;
    if (first_digital) last.digital_sent = true;
    for (int j = 0; j < 4; j++) {
      const _eib_unit& unit = rec.AnalogIn[j];
      if (!unit.has_write_addr()) continue;
      CGatedTelegram t;
      // A read request repeats what the module reported, nothing else.
      if (force) {
        if (m_gate.repeat(4 * i + j, &t)) out.telegram(t);
        continue;
      }
      if (!first_analog && rec.AnalogRaw[j] == last.analog[j]) continue;
      // Stored before the gate decides, so a reading the gate declines is not offered again until
      // the raw number changes.
      last.analog[j] = rec.AnalogRaw[j];
      // The module's readings are signed 16-bit numbers in hundredths (its
      // offset, set at boot-up, takes them below zero).
      const double value = static_cast<int16_t>(rec.AnalogRaw[j]) / 100.0;
      if (!m_gate.telegram(4 * i + j, unit, DeviceValue::Number(value), CMD_WRITE, m_sender, &t))
        continue;
      out.telegram(t);
    }
    for (int b = 0; b < 7; b++) {
      for (int k = 0; k < 8; k++) {
        // Points are numbered by byte and bit, lowest bit first: point 19 is bit 3 of byte 2.
        const _eib_unit& unit = rec.DigIo[8 * b + k];
        if (!unit.has_write_addr()) continue;
        const uint8_t mask = static_cast<uint8_t>(1u << k);
        const bool in = (rec.InputBytes[b] & mask) != 0;
        const bool set = (rec.OutputBytes[b] & mask) != 0;
        if (!force && !first_digital && in == ((last.inputs[b] & mask) != 0) &&
            set == ((last.outputs[b] & mask) != 0)) {
          continue;
        }
        // A point counts as on when either its input or its output bit is set, so switching an
        // output off while its input is still on publishes on.
        publish_digital(kHhio56DigitalPoints + 56 * i + 8 * b + k, unit, in || set, out);
      }
      // Updated only after all eight bits were compared; storing the byte inside the bit loop
      // would hide changes in the remaining bits.
      last.inputs[b] = rec.InputBytes[b];
      last.outputs[b] = rec.OutputBytes[b];
    }
  }
  for (int i = 0; i < CAN_HHIO8_COUNT; i++) {
    const _hhio8& rec = m_units.HHIO8[i];
    if (rec.Node_Id == 0) continue;
    LastSent8& last = m_last8[i];
    const bool first = !force && last.reported && !last.sent;
    if (first) last.sent = true;
    for (int j = 0; j < 8; j++) {
      const _eib_unit& unit = rec.DigIo[j];
      if (unit.has_write_addr() && (force || first || rec.InputState[j] != last.inputs[j])) {
        publish_digital(kHhio8DigitalPoints + 8 * i + j, unit,
                        rec.InputState[j] != 0 || rec.OutputState[j] != 0, out);
      }
      last.inputs[j] = rec.InputState[j];
      last.outputs[j] = rec.OutputState[j];
    }
  }
}

// Looks the announced serial number up among the HHIO56 records first, then the HHIO8 ones. A
// serial number that is not configured, or whose record has node number 0, gets no answer.
void CCan_HHIO::assign_node(uint32_t serial, CanActions& out) {
  int node = 0;
  for (const _hhio56& rec : m_units.HHIO56) {
    if (rec.Node_Id != 0 && static_cast<uint32_t>(rec.Serial) == serial) {
      node = rec.Node_Id;
      break;
    }
  }
  for (int i = 0; node == 0 && i < CAN_HHIO8_COUNT; i++) {
    const _hhio8& rec = m_units.HHIO8[i];
    if (rec.Node_Id != 0 && static_cast<uint32_t>(rec.Serial) == serial) node = rec.Node_Id;
  }
  if (node == 0) return;
  out.log(format("assign hhmodule: %08x, node: %d...\n", serial, node));
  out.frame(CanAssignNodeFrame(node, serial), false);
  // The pause stands between assignment and start, because the start command addresses the module
  // by the node number it has just been given.
  out.pause(CAN_ASSIGN_PAUSE_MS);
  out.log(format("Start Node: %d\n", node));
  out.frame(CanNmtFrame(CAN_NMT_START, node), false);
}

int CCan_HHIO::OnCanFrame(const _can_frame& frame, CanActions& out) {
  // A remote request carries no value and announces no module; a frame cut
  // short carries only the values whose bytes it holds.
  if (CanIsRemote(frame)) return 0;
  const int count = CanDataCount(frame);
  // A module without node number announces its serial number.
  if ((frame.id & CAN_ID_EXTENDED) != 0 && frame.len == 0) {
    // Takes identifier bits 16 to 27, leaving the extended flag out. Identifier 0x04001234 gives
    // 0x400 and is accepted, with 0x04001234 as the serial number.
    const uint32_t high = (frame.id >> 16) & 0xFFF;
    if (high == 0x400 || high == 0) {
      assign_node(frame.id & ~CAN_ID_EXTENDED, out);
      return 1;
    }
  }
  const uint32_t id = frame.id & ~CAN_ID_EXTENDED;
  const uint8_t* d = frame.data;
  // In CANopen the boot-up message is a single zero byte, and heartbeats use the same identifier
  // with another state value. Testing the form keeps a heartbeat from starting the module again.
  const bool boot_up_form = frame.len == 1 && d[0] == 0;

  // HHIO8 records are searched before HHIO56 ones, so an input frame for a node number present in
  // both tables goes to the HHIO8 record.
  for (int i = CAN_HHIO8_COUNT - 1; i >= 0; i--) {
    _hhio8& rec = m_units.HHIO8[i];
    const uint32_t node = rec.Node_Id;
    if (node == 0) continue;
    if (id == kBootUp + node && boot_up_form) {
      out.frame(CanNmtFrame(CAN_NMT_START, rec.Node_Id), false);
      return 1;
    }
    if (id == kSdoAnswer + node) {
      // The object's index and subindex are bytes 1 to 3.
      if (count >= 4) CCan_Comm::parse_sdo_index(frame, &rec.SdoIndex, &rec.SdoSubIndex);
      // An answer about the device type object makes the daemon send the stored outputs, so the
      // module takes over the state kept here.
      if (count >= 4 && rec.SdoIndex == CAN_OBJECT_DEVICE_TYPE) send_outputs_hhio8(i, out);
      // Another module may answer on the same identifier: the search goes on.
    } else if (id == kInputs + node) {
      if (count < 1) return 1;
      // Bit 0 is input 0: 0x05 turns inputs 0 and 2 on and the other six off.
      for (int j = 0; j < 8; j++) rec.InputState[j] = (d[0] >> j) & 1;
      m_last8[i].reported = true;
      send_values(false, out);
      return 1;
    }
  }

  for (int i = CAN_HHIO56_COUNT - 1; i >= 0; i--) {
    _hhio56& rec = m_units.HHIO56[i];
    const uint32_t node = rec.Node_Id;
    if (node == 0) continue;
    if (id == kBootUp + node && boot_up_form) {
      out.frame(CanNmtFrame(CAN_NMT_START, rec.Node_Id), false);
      // The scaling is written for subindices 1 to 4, an offset and a factor each, so eight frames
      // follow the start command.
      for (uint8_t sub = 1; sub <= 4; sub++) {
        _can_frame f;
        // The cast keeps the two's complement pattern of the negative offset: -220 is sent as
        // 0xFFFFFF24.
        CanSdoWriteFrame(rec.Node_Id, kScaleOffset, sub, 4,
                         static_cast<uint32_t>(kScaleOffsetValue), f);
        out.frame(f, false);
        CanSdoWriteFrame(rec.Node_Id, kScaleFactor, sub, 4, kScaleFactorValue, f);
        out.frame(f, false);
      }
      return 1;
    }
    if (id == kSdoAnswer + node) {
      if (count >= 4) CCan_Comm::parse_sdo_index(frame, &rec.SdoIndex, &rec.SdoSubIndex);
      if (count >= 4 && rec.SdoIndex == CAN_OBJECT_DEVICE_TYPE) send_outputs_hhio56(i, out);
      return 1;
    }
    if (id == kAnalogLow + node) {
      for (int j = 0; j < 4 && 2 * j + 1 < count; j++) {
        // Low byte first: the bytes 10 27 give 0x2710, or 10000, which send_values publishes as
        // 100.00. Inputs whose bytes are absent keep their earlier reading.
        rec.AnalogRaw[j] = static_cast<uint16_t>(d[2 * j] + 256 * d[2 * j + 1]);
      }
      m_last56[i].analog_reported = true;
    } else if (id == kInputs + node || id == kOutputs + node) {
      // Only bytes 2 to 6 carry inputs.
      for (int b = 2; b < 7 && b < count; b++) rec.InputBytes[b] = d[b];
      m_last56[i].digital_reported = true;
    } else {
      continue;
    }
    send_values(false, out);
    return 1;
  }
  return 0;
}

// Packs the eight states into one byte and adds its complement as the second. With outputs 0 and 2
// on, the three bytes are 05 FA 00.
void CCan_HHIO::send_outputs_hhio8(int index, CanActions& out) {
  const _hhio8& rec = m_units.HHIO8[index];
  if (rec.Node_Id == 0) return;
  uint8_t data[CAN_DATA_SIZE] = {};
  for (int j = 0; j < 8; j++) {
    if (rec.OutputState[j] != 0) data[0] = static_cast<uint8_t>(data[0] | (1u << j));
  }
  data[1] = static_cast<uint8_t>(~data[0]);
  out.frame(CanNodeFrame(rec.Node_Id, kOutputs, 3, data), true);
}

void CCan_HHIO::send_outputs_hhio56(int index, CanActions& out) {
  const _hhio56& rec = m_units.HHIO56[index];
  if (rec.Node_Id == 0) return;
  uint8_t data[CAN_DATA_SIZE] = {};
  // The seven output bytes cover all 56 points; the eighth byte of the frame stays zero.
  memcpy(data, rec.OutputBytes, 7);
  out.frame(CanNodeFrame(rec.Node_Id, kOutputs, 8, data), true);
}

void CCan_HHIO::OnTelegram(const _eib_telegram& t, CanActions& out) {
  if (t.cmd != CMD_WRITE) return;
  for (int i = 0; i < CAN_HHIO56_COUNT; i++) {
    _hhio56& rec = m_units.HHIO56[i];
    if (rec.Node_Id == 0) continue;
    for (int k = 0; k < 56; k++) {
      if (!rec.DigIo[k].is_write_addr(t.dest)) continue;
      // Point 19 lies in byte 19 / 8 = 2 under mask 1 << 3 = 0x08, the same numbering send_values
      // uses.
      const uint8_t mask = static_cast<uint8_t>(1u << (k % 8));
      uint8_t& bits = rec.OutputBytes[k / 8];
      // Only the addressed bit changes; the other seven keep their state, which matters because
      // the whole byte goes out again.
      bits = static_cast<uint8_t>(t.data[0] != 0 ? (bits | mask) : (bits & ~mask));
      send_outputs_hhio56(i, out);
    }
    send_values(false, out);
  }
  for (int i = 0; i < CAN_HHIO8_COUNT; i++) {
    _hhio8& rec = m_units.HHIO8[i];
    if (rec.Node_Id == 0) continue;
    for (int j = 0; j < 8; j++) {
      if (!rec.DigIo[j].is_write_addr(t.dest)) continue;
      // The byte is stored as received; packing and publishing treat each value other than 0 as
      // on.
      rec.OutputState[j] = t.data[0];
      send_outputs_hhio8(i, out);
    }
    send_values(false, out);
  }
}
