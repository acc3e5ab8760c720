/*
 * Loads the block list, wires outputs to inputs of the same name and drives the blocks by ticks
 * and bus telegrams. A load creates and configures the blocks, then resolves wires and builds the
 * address and ticker indexes that later calls rely on. A changed output sets a flag in its block;
 * the 10 ms step carries flagged values along the wires. Methods ending in _locked expect m_lock
 * to be held already, because the mutex is not recursive.
 */
#include "logic_gui.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "config.h"
#include "eib_unit.h"
#include "eis_codec.h"
#include "ini_file.h"
#include "log.h"
#include "logic_factory.h"
#include "logic_gui_control.h"
#include "msg_header.h"

CLogic_GUI::CLogic_GUI() = default;
CLogic_GUI::~CLogic_GUI() = default;

void CLogic_GUI::SetTelegramSink(TelegramSink sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_telegram_sink = std::move(sink);
}

void CLogic_GUI::SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_debug_sink = std::move(sink);
}

void CLogic_GUI::SetSenderAddress(uint8_t area, uint8_t line, uint8_t device) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sender = {area, line, device};
}

// Reading stops at the first section whose UseIt is 0, so a gap in the numbering hides every
// section after it.
std::vector<_logic_gui_control> read_logic_file(const std::string& path, const CConfig& config) {
  std::vector<_logic_gui_control> records;
  CIniFile ini(path);  // only read; getters never mark it modified
  for (int n = 0;; ++n) {
    _logic_gui_control rec;
    read_control(n, ini, rec, config);
    if (rec.UseIt == 0) break;
    records.push_back(rec);
  }
  return records;
}

void CLogic_GUI::load(const CConfig& config) {
  // The file is read before the lock is taken, so ticks and telegrams do not wait for the disk.
  const auto records = read_logic_file(config.GetConfigDir() + LOGIC_FILE_NAME, config);
  std::lock_guard<std::mutex> guard(m_lock);
  load_locked(records);
}

// Takes no lock itself. During a load a block joins the list only after its configure, so one that
// asks from there is compared with earlier blocks and never with itself.
bool CLogic_GUI::counter_key_taken(const std::string& key) const {
  for (const auto& b : m_blocks) {
    if (b->m_counter_key == key) return true;
  }
  return false;
}

void CLogic_GUI::load_records(const std::vector<_logic_gui_control>& records) {
  std::lock_guard<std::mutex> guard(m_lock);
  load_locked(records);
}

// The whole sequence runs under one lock, so no tick or telegram meets blocks that are loaded but
// not started. Start values travel along the wires before after_start runs.
void CLogic_GUI::load_and_start(const CConfig& config) {
  const auto records = read_logic_file(config.GetConfigDir() + LOGIC_FILE_NAME, config);
  std::lock_guard<std::mutex> guard(m_lock);
  load_locked(records);
  send_debug_all_locked();
  start_locked();
  propagate_locked();
  after_start_locked();
}

void CLogic_GUI::load_locked(const std::vector<_logic_gui_control>& records) {
  // Stays false until wires and indexes exist; ticks, telegrams and passes do nothing while it is
  // false.
  m_loaded = false;
  m_blocks.clear();
  m_non_finite_addrs.clear();
  m_step_marks.clear();
  m_changed_blocks = 0;
  for (size_t n = 0; n < records.size(); ++n) {
    if (records[n].UseIt == 0) break;
    std::unique_ptr<CLogic_GUI_Control> block = create_logic_block(records[n].Typ);
    if (!block) {
      if (records[n].Typ != LOGIC_TYP_COMMENT) {
        write_log("CLogic_GUI::load - unknown block type %d in Control_%d\n",
                  static_cast<int>(records[n].Typ), static_cast<int>(n));
      }
      continue;  // the number stays used: IDs equal section numbers
    }
    _logic_gui_control rec = records[n];
    // The ID is the section number, not the position in m_blocks: if Control_1 is a comment,
    // Control_2 keeps ID 2 but sits at position 1.
    rec.ID = static_cast<int32_t>(n);
    // Set before configure so that the block can already reach its owner there.
    block->m_owner = this;
    block->configure(rec);
    m_blocks.push_back(std::move(block));
  }
  connect_wires();
  index_blocks();
  m_loaded = true;
}

// Positions in m_blocks are the common key of the address index, the ticker lists and the marks,
// so this has to run again whenever the list changes.
void CLogic_GUI::index_blocks() {
  m_by_addr.Clear();
  m_step_marks.assign(m_blocks.size(), 0);
  m_tickers_10ms.clear();
  m_tickers_100ms.clear();
  m_tickers_1s.clear();
  m_changed_blocks = 0;
  for (size_t i = 0; i < m_blocks.size(); ++i) {
    CLogic_GUI_Control& b = *m_blocks[i];
    const uint32_t pos = static_cast<uint32_t>(i);
    b.m_pos = pos;
    if (b.hears_every_address()) {
      m_by_addr.AddAlways(pos);
    } else {
      b.index_slots(m_by_addr, pos);
    }
    const uint8_t use = b.tick_use();
    if ((use & CLogic_GUI_Control::OWN_TICK_10MS) != 0) {
      m_step_marks[i] = TICKS_10MS;
      m_tickers_10ms.push_back(pos);
    }
    if ((use & CLogic_GUI_Control::OWN_TICK_100MS) != 0) m_tickers_100ms.push_back(pos);
    // The base tick_1s re-sends only with a cycle time, which no block
    // changes after configure.
    if ((use & CLogic_GUI_Control::OWN_TICK_1S) != 0 || b.ctrl.Zykl > 0.0) {
      m_tickers_1s.push_back(pos);
    }
    // Configuring may already have flagged an output, so the mark is taken from the flags rather
    // than assumed clear.
    settle_mark(i);
  }
  m_by_addr.Finish();
  m_hears.Replace(m_by_addr);
}

// Brings the block's OUTPUT_CHANGED mark in line with its flags. The counter moves only when the
// mark does, so m_changed_blocks stays the number of marked blocks however often this is called.
void CLogic_GUI::settle_mark(size_t pos) {
  const bool* changed = m_blocks[pos]->ctrl.OutputChanged;
  const bool any = std::any_of(changed, changed + LOGIC_SLOT_COUNT, [](bool c) { return c; });
  const bool marked = (m_step_marks[pos] & OUTPUT_CHANGED) != 0;
  if (any && !marked) {
    m_step_marks[pos] |= OUTPUT_CHANGED;
    ++m_changed_blocks;
  } else if (!any && marked) {
    m_step_marks[pos] &= static_cast<uint8_t>(~OUTPUT_CHANGED);
    --m_changed_blocks;
  }
}

// Handles one flag per call. With outputs 0 and 3 flagged, the first step clears 0 and the block
// stays marked; the next step clears 3.
void CLogic_GUI::pass_first_changed(size_t pos) {
  CLogic_GUI_Control& b = *m_blocks[pos];
  bool* changed = b.ctrl.OutputChanged;
  for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
    if (changed[j]) {
      // Cleared before the pass, so a change flagged during the pass is not lost.
      changed[j] = false;
      b.pass_outputs();
      break;
    }
  }
  settle_mark(pos);
}

// Resolves the internal connections once: every output and input that carry
// the same slot name (neither empty nor a constant) form one wire. Each
// source block keeps its wires in the order the pass visits them: target
// blocks in list order, then outputs, then inputs ascending.
void CLogic_GUI::connect_wires() {
  struct InputEnd {
    size_t block;
    uint8_t in;
  };
  // Indexing the inputs by name first saves comparing every output with every input. One name may
  // lead to several inputs.
  std::unordered_map<std::string, std::vector<InputEnd>> inputs_by_name;
  for (size_t t = 0; t < m_blocks.size(); ++t) {
    const _logic_gui_control& rec = m_blocks[t]->ctrl;
    for (int k = 0; k < LOGIC_SLOT_COUNT; ++k) {
      if (logic_slot_is_wire(rec.EibUnitIn[k])) {
        inputs_by_name[rec.EibUnitIn[k].Name].push_back({t, static_cast<uint8_t>(k)});
      }
    }
  }
  struct Link {
    size_t block;
    uint8_t out;
    uint8_t in;
  };
  for (size_t s = 0; s < m_blocks.size(); ++s) {
    CLogic_GUI_Control& src = *m_blocks[s];
    src.m_wires.clear();
    std::vector<Link> links;
    for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
      if (!logic_slot_is_wire(src.ctrl.EibUnitOut[j])) continue;
      auto it = inputs_by_name.find(src.ctrl.EibUnitOut[j].Name);
      if (it == inputs_by_name.end()) continue;
      for (const InputEnd& end : it->second) {
        // A block's output never feeds its own input, even when both carry the same name.
        if (end.block != s) links.push_back({end.block, static_cast<uint8_t>(j), end.in});
      }
    }
    // Links were gathered output by output, but the target block comes first in the pass: if
    // output 0 feeds block 5 and output 1 feeds block 2, block 2 is served first.
    std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
      if (a.block != b.block) return a.block < b.block;
      if (a.out != b.out) return a.out < b.out;
      return a.in < b.in;
    });
    // The wires point at blocks owned by m_blocks and are valid until the next load clears that
    // list.
    for (const Link& l : links) src.m_wires.push_back({m_blocks[l.block].get(), l.out, l.in});
  }
}

// "Unlocked" refers to the blocks' own lock state, not to m_lock, which the caller must hold. The
// state is checked right before each call, so a block locked by an earlier one is skipped.
void CLogic_GUI::call_unlocked(void (CLogic_GUI_Control::*op)()) {
  if (!m_loaded) return;
  for (auto& b : m_blocks) {
    if (!b->is_locked()) ((*b).*op)();
  }
}

void CLogic_GUI::start() {
  std::lock_guard<std::mutex> guard(m_lock);
  start_locked();
}

void CLogic_GUI::start_locked() { call_unlocked(&CLogic_GUI_Control::start); }

void CLogic_GUI::after_start() {
  std::lock_guard<std::mutex> guard(m_lock);
  after_start_locked();
}

void CLogic_GUI::after_start_locked() { call_unlocked(&CLogic_GUI_Control::after_start); }

void CLogic_GUI::tick_10ms() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded || (m_tickers_10ms.empty() && m_changed_blocks == 0)) return;
  // Every block in list order: its own tick, then at most one wire pass.
  // Only marked blocks do anything; a pass may mark blocks further on,
  // which this walk still reaches.
  const size_t n = m_blocks.size();
  for (size_t i = 0; i < n; ++i) {
    // The mark is read afresh at each position. A change wired from block 3 to block 7 can thus
    // travel on in the same step, while one from 7 back to 3 waits for the next.
    if (m_step_marks[i] == 0) continue;
    CLogic_GUI_Control& b = *m_blocks[i];
    if ((m_step_marks[i] & TICKS_10MS) != 0 && !b.is_locked()) b.tick_10ms();
    // Tested again after the tick, which may just have flagged an output. A locked block skips its
    // tick but still passes on what was flagged.
    if ((m_step_marks[i] & OUTPUT_CHANGED) != 0) pass_first_changed(i);
  }
}

void CLogic_GUI::tick_100ms() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return;
  for (uint32_t i : m_tickers_100ms) {
    if (!m_blocks[i]->is_locked()) m_blocks[i]->tick_100ms();
  }
}

void CLogic_GUI::tick_1s() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return;
  for (uint32_t i : m_tickers_1s) {
    if (!m_blocks[i]->is_locked()) m_blocks[i]->tick_1s();
  }
}

// Tells whether a 10 ms step would have nothing to do: no wire with a new value to carry and no
// unlocked ticker that is busy.
bool CLogic_GUI::steps_quiet() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return true;
  if (m_changed_blocks != 0) {
    // A pass that finds every wire's value in place changes nothing; with
    // debugging on it still sends the block's state.
    if (m_debug) return false;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
      if ((m_step_marks[i] & OUTPUT_CHANGED) != 0 && !m_blocks[i]->wires_settled()) return false;
    }
  }
  for (uint32_t i : m_tickers_10ms) {
    const CLogic_GUI_Control& b = *m_blocks[i];
    // A locked block counts as quiet because the step would not call its tick.
    if (!b.is_locked() && !b.quiet_10ms()) return false;
  }
  return true;
}

int CLogic_GUI::on_telegram(const _eib_telegram& tel) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return 0;
  // A 4-byte float that is not a number or infinite is no value for a
  // block (devices send it for "no reading"): a block that would read it
  // so does not take the telegram.
  const bool maybe_non_finite =
      (tel.cmd == CMD_WRITE || tel.cmd == CMD_RESPONSE) && !std::isfinite(ReadFloat32BE(tel.data));
  // A write that this program sent itself is only read back into outputs; it does not go through
  // the blocks' normal telegram handling.
  const bool own_bus_write = CLogic_GUI_Control::is_own_bus_write(tel);
  for (uint32_t i : m_by_addr.Find(tel.dest)) {
    // The first test looks at the raw four bytes whatever their type, so other data can match by
    // chance. Each block then decides whether it would really read them as such a float, and only
    // those blocks are passed over.
    if (maybe_non_finite && m_blocks[i]->reads_non_finite(tel)) {
      log_non_finite(tel);
      continue;
    }
    if (own_bus_write) {
      if (m_blocks[i]->read_back_outputs(tel)) m_blocks[i]->send_debug();
    } else {
      m_blocks[i]->on_telegram(tel);
    }
  }
  // Only says that logic is loaded, not that a block took the telegram.
  return 1;
}

void CLogic_GUI::log_non_finite(const _eib_telegram& tel) {
  // Packs the address into one number as the set's key: 1/2/3 becomes 0x010203.
  const uint32_t addr = static_cast<uint32_t>(tel.dest[0]) << 16 |
                        static_cast<uint32_t>(tel.dest[1]) << 8 | tel.dest[2];
  // Once per address and load: the addresses are those of the blocks' slots.
  if (!m_non_finite_addrs.insert(addr).second) return;
  write_log("CLogic_GUI::on_telegram - %d/%d/%d: float value %s ignored\n", tel.dest[0],
            tel.dest[1], tel.dest[2], std::isnan(ReadFloat32BE(tel.data)) ? "nan" : "inf");
}

void CLogic_GUI::propagate_outputs() {
  std::lock_guard<std::mutex> guard(m_lock);
  propagate_locked();
}

// Unlike the 10 ms step, this makes a pass for every flag found, not just the first of each block.
// It is a single walk, so a flag raised on a block already visited remains for a later step.
void CLogic_GUI::propagate_locked() {
  if (!m_loaded) return;
  for (size_t i = 0; i < m_blocks.size(); ++i) {
    CLogic_GUI_Control& b = *m_blocks[i];
    for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
      if (b.ctrl.OutputChanged[j]) {
        b.ctrl.OutputChanged[j] = false;
        b.pass_outputs();
      }
    }
    settle_mark(i);
  }
}

// Copies the validity of named units into the wired inputs. Inputs whose name is not in the table
// keep their state, and a block sends its debug state once, however many of its inputs changed.
void CLogic_GUI::update_input_valid(const CEibUnitTable& units) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return;
  _eib_unit found;
  for (auto& b : m_blocks) {
    _logic_gui_control& rec = b->ctrl;
    bool changed = false;
    for (int k = 0; k < LOGIC_SLOT_COUNT; ++k) {
      if (!logic_slot_is_wire(rec.EibUnitIn[k])) continue;
      if (!units.Find(rec.EibUnitIn[k].Name, found)) continue;
      const bool valid = found.Valid != 0;
      if (valid == rec.InputValid[k]) continue;
      rec.InputValid[k] = valid;
      rec.EibUnitIn[k].Valid = found.Valid;
      changed = true;
    }
    if (changed) b->send_debug();
  }
}

void CLogic_GUI::Msg(int32_t id, uint32_t /*size*/, const void* /*payload*/) {
  if (id == MSG_LOGIC_DEBUG_ENABLE) {
    write_log("logic-debug enabled\n");
    std::lock_guard<std::mutex> guard(m_lock);
    // Must be set before the call below, which sends nothing while debugging is off.
    m_debug = true;
    send_debug_all_locked();
  } else if (id == MSG_LOGIC_DEBUG_DISABLE) {
    write_log("logic-debug disabled\n");
    m_debug = false;
  }
}

void CLogic_GUI::send_debug_all() {
  std::lock_guard<std::mutex> guard(m_lock);
  send_debug_all_locked();
}

void CLogic_GUI::send_debug_all_locked() {
  if (!m_loaded || !m_debug) return;
  for (auto& b : m_blocks) b->send_debug();
}

// Takes a position in the list, not an ID, and throws std::out_of_range beyond its end. The
// reference is valid until the next load.
const _logic_gui_control& CLogic_GUI::block_record(size_t i) const { return m_blocks.at(i)->ctrl; }

// Without a sink the telegram is dropped. When a block emits during a tick or telegram, m_lock is
// held, so the sink must not call back into a method that takes it.
void CLogic_GUI::emit_telegram(_eib_telegram& tel) {
  if (m_telegram_sink) m_telegram_sink(tel);
}

void CLogic_GUI::send_debug_state(const _logic_gui_control& rec) {
  m_debug_sink(make_logic_debug_state(rec));
}
