// The status half of CAbi_Comm: names and binding of the status variables,
// the decoders of the panel's status messages and publishing.
#include <cstdio>

#include "buses/abi_comm.h"
#include "config.h"
#include "log.h"
#include "parts.h"

namespace {

// The position is the bit number in an area's 16-bit status word: decode_sb reads names 0 to 12
// straight from bits 0 to 12. The last two, Extern_Scharf and Intern_Scharf, have no bit of their
// own and are derived from bits 0 and 1. Reordering the list would bind values to the wrong data
// points.
const char* const kSbStates[ABI_SB_STATES] = {
    "Scharf",          "Intern_Extern_Scharf",
    "Intern_Bereit",   "Extern_Bereit",
    "Unscharf_Bereit", "Stoerung",
    "Sabotage",        "Alarm",
    "Unscharf_Sperre", "MG_Aus_Im_SB",
    "Gehtest_Ein",     "Sabotage_Falschcode",
    "Bedrohungsalarm", "Extern_Scharf",
    "Intern_Scharf",
};
// In bit order as well: name k is bit k of the area's status byte in decode_sb4.
const char* const kSb4States[ABI_SB4_STATES] = {
    "Unscharf",      "Intern_Scharf", "Extern_Scharf", "Intern_Bereit",
    "Extern_Bereit", "Stoerung",      "Sabotage",      "Alarm",
};
const char* const kMbStates[ABI_MB_STATES] = {"Offen", "Ausloesung", "Aus", "Sabotage",
                                              "Offen_Alarm"};
const char* const kMgStates[ABI_MG_STATES] = {"Ruhe_Offen", "Ausloesung", "Aus",
                                              "Sabotage",   "Service",    "Offen_Alarm"};
const char* const kMg64States[ABI_MG64_STATES] = {"Ruhe_Offen", "Aus", "Sabotage", "Offen_Alarm"};
// Same order as kSource in decode_faults. The last name has no source bit; it is set when at least
// one of the others is.
const char* const kFaults[ABI_FAULTS] = {
    "Batterie",      "Netzspannung",    "12V_Systemspannung",  "Parameterspeicher",
    "I_BUS",         "M_BUS",           "Uebertragungsgeraet", "Protokolldrucker",
    "Kommunikation", "Externe_Geraete", "Pufferbatterie",      "Sammel_Allgemein",
};

// MB state set by each function; MG likewise.
constexpr int kMbOffen = 0, kMbAusloesung = 1, kMbAus = 2, kMbSabotage = 3, kMbAlarm = 4;
constexpr int kMgRuhe = 0, kMgAusloesung = 1, kMgAus = 2, kMgSabotage = 3, kMgService = 4,
              kMgAlarm = 5;
// The MG64 message also carries a triggered bit, which has no state here; it is kept in
// mg64_triggered.
constexpr int kMg64Ruhe = 0, kMg64Aus = 1, kMg64Sabotage = 2, kMg64Alarm = 3;
// Bytes of the four areas of an SB4 message.
constexpr int kSb4Bytes[ABI_SB4_AREAS] = {0, 2, 22, 24};

// Bounds of a table seen as entries times states, so that one pair of loops can walk tables of
// different dimensions.
struct Shape {
  int entries;
  int states;
};

// MB is flattened from area and detector into a single entry index, eight per area; a fault is an
// entry with just one state.
Shape ShapeOf(AbiTable table) {
  switch (table) {
    case AbiTable::SB:
      return {ABI_SB_AREAS, ABI_SB_STATES};
    case AbiTable::SB4:
      return {ABI_SB4_AREAS, ABI_SB4_STATES};
    case AbiTable::MB:
      return {ABI_MB_AREAS * 8, ABI_MB_STATES};
    case AbiTable::MG:
      return {ABI_MG_GROUPS, ABI_MG_STATES};
    case AbiTable::MG64:
      return {ABI_MG64_GROUPS, ABI_MG64_STATES};
    case AbiTable::Faults:
      return {ABI_FAULTS, 1};
  }
  // A value outside the enumeration gets an empty shape: loops over it do nothing and VarAt
  // returns null.
  return {0, 0};
}

// T: CAbiTables or const CAbiTables.
template <class T>
auto VarAt(T& t, AbiTable table, int entry, int state) -> decltype(&t.sb[0][0]) {
  // The range check comes before the table is indexed. Loops bounded by ShapeOf may therefore use
  // the result without a null test; callers passing their own numbers may not.
  Shape s = ShapeOf(table);
  if (entry < 0 || entry >= s.entries || state < 0 || state >= s.states) return nullptr;
  switch (table) {
    case AbiTable::SB:
      return &t.sb[entry][state];
    case AbiTable::SB4:
      return &t.sb4[entry][state];
    case AbiTable::MB:
      // Undoes the flattening: entry 10 is mb[1][2], the third detector of the second area.
      return &t.mb[entry / 8][entry % 8][state];
    case AbiTable::MG:
      return &t.mg[entry][state];
    case AbiTable::MG64:
      return &t.mg64[entry][state];
    case AbiTable::Faults:
      return &t.faults[entry];
  }
  return nullptr;
}

const AbiTable kAllTables[] = {AbiTable::SB, AbiTable::SB4,  AbiTable::MB,
                               AbiTable::MG, AbiTable::MG64, AbiTable::Faults};

// Yields exactly 1.0 or 0.0, which is why the decoders can compare stored values with == 1.0.
double Bit(unsigned value, int bit) { return ((value >> bit) & 1u) ? 1.0 : 0.0; }

}  // namespace

// Builds the data-point name a variable is bound to. Areas, detectors and groups count from 1 in
// the name but from 0 in the tables: MB entry 10 with state 1 gives
// ABI_Status_MB_Ausloesung_SB02_MB03. An index out of range leaves an empty string, and a name too
// long for out is cut.
void CAbi_Comm::status_name(AbiTable table, int entry, int state, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  Shape s = ShapeOf(table);
  if (entry < 0 || entry >= s.entries || state < 0 || state >= s.states) return;
  switch (table) {
    case AbiTable::SB:
      snprintf(out, size, "ABI_Status_SB_%s_SB%02d", kSbStates[state], entry + 1);
      break;
    // SB4 shares its prefix with SB, so states named alike, such as Alarm of area 1, bind to the
    // same data point from both tables. MG and MG64 overlap in the same way.
    case AbiTable::SB4:
      snprintf(out, size, "ABI_Status_SB_%s_SB%02d", kSb4States[state], entry + 1);
      break;
    case AbiTable::MB:
      snprintf(out, size, "ABI_Status_MB_%s_SB%02d_MB%02d", kMbStates[state], entry / 8 + 1,
               entry % 8 + 1);
      break;
    case AbiTable::MG:
      snprintf(out, size, "ABI_Status_MG_%s_MG%02d", kMgStates[state], entry + 1);
      break;
    case AbiTable::MG64:
      snprintf(out, size, "ABI_Status_MG_%s_MG%02d", kMg64States[state], entry + 1);
      break;
    case AbiTable::Faults:
      snprintf(out, size, "ABI_Stoerung_%s", kFaults[entry]);
      break;
  }
}

// Binds each status variable to its data point by the generated name. The lock is held throughout,
// also across init_command_vars, so no decoder or publisher sees a half-bound table; m_vars_lock
// is not recursive and must not be taken again further down.
void CAbi_Comm::init_vars() {
  std::lock_guard<std::mutex> g(m_vars_lock);
  char name[EIB_UNIT_NAME_SIZE];
  for (AbiTable table : kAllTables) {
    Shape s = ShapeOf(table);
    for (int e = 0; e < s.entries; e++) {
      for (int st = 0; st < s.states; st++) {
        status_name(table, e, st, name, sizeof(name));
        VarAt(m_vars, table, e, st)->init(m_config, name, true, 0.0f);
      }
    }
  }
  for (bool& b : m_vars.mg64_triggered) b = false;
  init_command_vars();
}

// Resets values but keeps the bindings. Because last_sent is cleared too, a later unforced publish
// sends just the states that have become nonzero; the zeros themselves go out only with force.
void CAbi_Comm::clear_status_values() {
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (AbiTable table : kAllTables) {
    Shape s = ShapeOf(table);
    for (int e = 0; e < s.entries; e++) {
      for (int st = 0; st < s.states; st++) {
        _abi_var* v = VarAt(m_vars, table, e, st);
        v->value = 0.0;
        v->last_sent = 0.0;
      }
    }
  }
  for (bool& b : m_vars.mg64_triggered) b = false;
}

// Hands out a copy made under the lock, so the caller never holds a pointer into a table the
// decoders are changing. An index out of range gives a default variable.
_abi_var CAbi_Comm::status_var(AbiTable table, int entry, int state) const {
  std::lock_guard<std::mutex> g(m_vars_lock);
  const _abi_var* v = VarAt(m_vars, table, entry, state);
  return v ? *v : _abi_var();
}

// ---------------------------------------------------------------- decoders

bool CAbi_Comm::decode_sb(const uint8_t* data, int count) {
  if (count < ABI_SB_DATA) return false;
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (int i = 0; i < ABI_SB_AREAS; i++) {
    // An area's low byte and high byte lie 16 bytes apart. With data[0] = 0x01 and data[16] =
    // 0x10, w is 0x1001: bits 0 and 12 set Scharf and Bedrohungsalarm of the first area.
    const unsigned w = data[i] + 256u * data[i + 16];
    for (int b = 0; b <= 12; b++) m_vars.sb[i][b].value = Bit(w, b);
    const bool armed = (w & 1u) != 0;
    const bool both = (w & 2u) != 0;
    // Bit 1 tells the two kinds of arming apart, and counts only while bit 0 is set: low bits 11
    // give Extern_Scharf, 01 give Intern_Scharf, 10 give neither.
    m_vars.sb[i][13].value = armed && both ? 1.0 : 0.0;
    m_vars.sb[i][14].value = armed && !both ? 1.0 : 0.0;
  }
  return true;
}

bool CAbi_Comm::decode_sb4(const uint8_t* data, int count) {
  if (count < ABI_SB4_DATA) return false;
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (int a = 0; a < ABI_SB4_AREAS; a++) {
    // The areas' bytes are not adjacent, hence the offset table. A value of 0x82 in data[22] sets
    // Intern_Scharf and Alarm of the third area.
    for (int k = 0; k < ABI_SB4_STATES; k++) m_vars.sb4[a][k].value = Bit(data[kSb4Bytes[a]], k);
  }
  return true;
}

// Each function carries a single state for all detectors, one byte per area and one bit per
// detector. Only that state is overwritten; the others keep what earlier messages left.
bool CAbi_Comm::decode_mb(uint8_t function, const uint8_t* data, int count) {
  int state;
  switch (function) {
    case 0x21:
      state = kMbOffen;
      break;
    case 0x22:
      state = kMbAusloesung;
      break;
    case 0x23:
      state = kMbAus;
      break;
    case 0x2D:
      state = kMbSabotage;
      break;
    default:
      return false;
  }
  if (count < ABI_MB_DATA) return false;
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (int s = 0; s < ABI_MB_AREAS; s++) {
    for (int m = 0; m < 8; m++) {
      _abi_var* v = m_vars.mb[s][m];
      v[state].value = Bit(data[s], m);
      // The collective alarm is recomputed from the stored states, not just from this message, so
      // it stays set until the last of its three causes is cleared. Aus does not count.
      const bool alarm =
          v[kMbOffen].value == 1.0 || v[kMbAusloesung].value == 1.0 || v[kMbSabotage].value == 1.0;
      v[kMbAlarm].value = alarm ? 1.0 : 0.0;
    }
  }
  return true;
}

// Works like decode_mb, with one bit per detector group and one state per function.
bool CAbi_Comm::decode_mg(uint8_t function, const uint8_t* data, int count) {
  int state;
  switch (function) {
    case 0x24:
      state = kMgRuhe;
      break;
    case 0x25:
      state = kMgAusloesung;
      break;
    case 0x26:
      state = kMgAus;
      break;
    case 0x2B:
      state = kMgSabotage;
      break;
    case 0x2C:
      state = kMgService;
      break;
    default:
      return false;
  }
  if (count < ABI_MG_DATA) return false;
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (int group = 0; group < ABI_MG_GROUPS; group++) {
    _abi_var* v = m_vars.mg[group];
    // Groups are packed eight to a byte: group 10, named MG11, is bit 2 of data[1].
    v[state].value = Bit(data[group / 8], group % 8);
    // Aus and Service do not raise the alarm.
    const bool alarm =
        v[kMgRuhe].value == 1.0 || v[kMgAusloesung].value == 1.0 || v[kMgSabotage].value == 1.0;
    v[kMgAlarm].value = alarm ? 1.0 : 0.0;
  }
  return true;
}

bool CAbi_Comm::decode_mg64(uint8_t block, const uint8_t* data, int count) {
  // Blocks 0 to 3 cover 16 groups each, so block 3 ends at group 63; a higher number would index
  // beyond that.
  if (block > 3 || count < ABI_MG64_DATA) return false;
  std::lock_guard<std::mutex> g(m_vars_lock);
  for (int j = 0; j < 16; j++) {
    const int group = 16 * block + j;
    _abi_var* v = m_vars.mg64[group];
    // Here a byte holds all states of one group, so the alarm depends on this message alone: 0x05
    // (Ruhe_Offen and triggered) raises it, 0x02 (Aus) does not.
    v[kMg64Ruhe].value = Bit(data[j], 0);
    v[kMg64Aus].value = Bit(data[j], 1);
    m_vars.mg64_triggered[group] = (data[j] & 0x04) != 0;
    v[kMg64Sabotage].value = Bit(data[j], 3);
    const bool alarm =
        v[kMg64Ruhe].value == 1.0 || m_vars.mg64_triggered[group] || v[kMg64Sabotage].value == 1.0;
    v[kMg64Alarm].value = alarm ? 1.0 : 0.0;
  }
  return true;
}

bool CAbi_Comm::decode_faults(const uint8_t* data, int count) {
  if (count < ABI_FAULT_DATA) return false;
  // Entry -> (byte, bit) of the fault message.
  static const uint8_t kSource[ABI_FAULTS - 1][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 5}, {0, 6}, {0, 7},
                                                     {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
  std::lock_guard<std::mutex> g(m_vars_lock);
  bool any = false;
  for (int i = 0; i < ABI_FAULTS - 1; i++) {
    // Bits 3 and 4 of the first byte are skipped. The bytes 0x20, 0x10 set entry 3,
    // Parameterspeicher, and entry 10, Pufferbatterie.
    m_vars.faults[i].value = Bit(data[kSource[i][0]], kSource[i][1]);
    any = any || m_vars.faults[i].value == 1.0;
  }
  m_vars.faults[ABI_FAULTS - 1].value = any ? 1.0 : 0.0;
  return true;
}

// -------------------------------------------------------------- publishing

void CAbi_Comm::collect(AbiTable table, bool force, std::vector<CGatedTelegram>& out) {
  const uint8_t* sender = m_config.m_eibd_config.Addr_Sender;
  Shape s = ShapeOf(table);
  for (int e = 0; e < s.entries; e++) {
    for (int st = 0; st < s.states; st++) {
      _abi_var* v = VarAt(m_vars, table, e, st);
      // publish already records the value as sent. If the gate then makes no telegram, the value
      // is not offered again until it changes or force is set.
      if (!v->publish(force)) continue;
      // The gate's number of the variable: its table's block, then entry
      // and state.
      const int point = static_cast<int>(table) * kGatePointsPerTable + e * s.states + st;
      CGatedTelegram t;
      if (m_gate.telegram(point, v->unit, DeviceValue::Number(v->value), CMD_WRITE, sender, &t))
        out.push_back(t);
    }
  }
}

void CAbi_Comm::send_all(const std::vector<CGatedTelegram>& telegrams) {
  for (const CGatedTelegram& t : telegrams) m_publish.send(t);
}

// Telegrams are gathered under the lock and sent after its release, so a slow send does not block
// the decoders and readers of the tables.
void CAbi_Comm::publish_table(AbiTable table, bool force) {
  std::vector<CGatedTelegram> out;
  {
    std::lock_guard<std::mutex> g(m_vars_lock);
    collect(table, force, out);
  }
  send_all(out);
}

// Collects the tables under one lock, giving a snapshot no decoder can change halfway. The panel
// type selects the detector tables: 0 takes MG, 1 and 2 take MG64 and SB4, other types neither.
void CAbi_Comm::publish_all(bool force) {
  const int typ = m_config.m_abi_config.m_typ;
  std::vector<CGatedTelegram> out;
  {
    std::lock_guard<std::mutex> g(m_vars_lock);
    collect(AbiTable::SB, force, out);
    collect(AbiTable::MB, force, out);
    collect(AbiTable::Faults, force, out);
    if (typ == 0) {
      collect(AbiTable::MG, force, out);
    } else if (typ == 1 || typ == 2) {
      collect(AbiTable::MG64, force, out);
      collect(AbiTable::SB4, force, out);
    }
  }
  send_all(out);
}

// ------------------------------------------------------------- dispatching

int CAbi_Comm::dispatch_message(const _abi_msg& msg) {
  const int l = msg.length;
  // L also counts A, F and N, so L = 3 means no data.
  const int count = l - 3;
  // The required L (exact) or the least L of a function.
  auto length_ok = [&](int expect, bool exact) {
    if (exact ? l == expect : l >= expect) return true;
    // The key is the same for each function, so all length errors share one log limit.
    AbiPeerError(&m_peer_log, "ABI::error length",
                 "ABI::error length, cmd: %d, expect: %d, got: %d\n", msg.F, expect, l);
    return false;
  };
  switch (msg.F) {
    case 0x00:
      ++m_life_count;
      return 1;
    // The content is not evaluated; only L = 7, that is 4 data bytes, is required.
    case 0x10:
      return length_ok(ABI_HEADER_SIZE, true) ? 1 : 0;
    case 0x20:
      if (!length_ok(ABI_SB_DATA + 3, true)) return 0;
      // The result can be ignored because the length has just been checked.
      decode_sb(msg.data, count);
      publish_table(AbiTable::SB, false);
      return 1;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x2D:
      if (!length_ok(ABI_MB_DATA + 3, true)) return 0;
      decode_mb(msg.F, msg.data, count);
      publish_table(AbiTable::MB, false);
      return 1;
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x2B:
    case 0x2C:
      if (!length_ok(ABI_MG_DATA + 3, true)) return 0;
      decode_mg(msg.F, msg.data, count);
      publish_table(AbiTable::MG, false);
      return 1;
    case 0x27:
      // A minimum length: extra bytes at the end are accepted and ignored.
      if (!length_ok(ABI_FAULT_DATA + 3, false)) return 0;
      decode_faults(msg.data, count);
      publish_table(AbiTable::Faults, false);
      return 1;
    case 0x33:
      if (!length_ok(ABI_SB4_DATA + 3, false)) return 0;
      decode_sb4(msg.data, count);
      publish_table(AbiTable::SB4, false);
      return 1;
    case 0x3E:
      if (!length_ok(ABI_MG64_DATA + 3, false)) return 0;
      // With the length already checked, only a block number N above 3 can fail here.
      if (!decode_mg64(msg.N, msg.data, count)) {
        AbiPeerError(&m_peer_log, "ABI::error detector group block",
                     "ABI::error detector group block: %d\n", msg.N);
        return 0;
      }
      publish_table(AbiTable::MG64, false);
      return 1;
    default:
      AbiPeerError(&m_peer_log, "ABI::unknown F cmd", "ABI::unknown F cmd: %02x\n", msg.F);
      return 0;
  }
}
