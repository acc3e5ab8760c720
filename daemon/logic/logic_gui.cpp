#include "logic_gui.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "config.h"
#include "eib_unit.h"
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
  const auto records = read_logic_file(config.GetConfigDir() + LOGIC_FILE_NAME, config);
  std::lock_guard<std::mutex> guard(m_lock);
  load_locked(records);
}

void CLogic_GUI::load_records(const std::vector<_logic_gui_control>& records) {
  std::lock_guard<std::mutex> guard(m_lock);
  load_locked(records);
}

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
  m_loaded = false;
  m_blocks.clear();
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
    rec.ID = static_cast<int32_t>(n);
    block->m_owner = this;
    block->configure(rec);
    m_blocks.push_back(std::move(block));
  }
  connect_wires();
  index_blocks();
  m_loaded = true;
}

void CLogic_GUI::index_blocks() {
  m_by_addr.Clear();
  for (size_t i = 0; i < m_blocks.size(); ++i) {
    const uint32_t pos = static_cast<uint32_t>(i);
    if (m_blocks[i]->hears_every_address()) {
      m_by_addr.AddAlways(pos);
    } else {
      m_blocks[i]->index_slots(m_by_addr, pos);
    }
  }
  m_by_addr.Finish();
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
        if (end.block != s) links.push_back({end.block, static_cast<uint8_t>(j), end.in});
      }
    }
    std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
      if (a.block != b.block) return a.block < b.block;
      if (a.out != b.out) return a.out < b.out;
      return a.in < b.in;
    });
    for (const Link& l : links) src.m_wires.push_back({m_blocks[l.block].get(), l.out, l.in});
  }
}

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
  if (!m_loaded) return;
  for (auto& b : m_blocks) {
    if (!b->is_locked()) b->tick_10ms();
    // At most one internal-connection pass per block and step.
    bool* changed = b->ctrl.OutputChanged;
    for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
      if (changed[j]) {
        changed[j] = false;
        b->pass_outputs();
        break;
      }
    }
  }
}

void CLogic_GUI::tick_100ms() {
  std::lock_guard<std::mutex> guard(m_lock);
  call_unlocked(&CLogic_GUI_Control::tick_100ms);
}

void CLogic_GUI::tick_1s() {
  std::lock_guard<std::mutex> guard(m_lock);
  call_unlocked(&CLogic_GUI_Control::tick_1s);
}

int CLogic_GUI::on_telegram(const _eib_telegram& tel) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_loaded) return 0;
  for (uint32_t i : m_by_addr.Find(tel.dest)) m_blocks[i]->on_telegram(tel);
  return 1;
}

void CLogic_GUI::propagate_outputs() {
  std::lock_guard<std::mutex> guard(m_lock);
  propagate_locked();
}

void CLogic_GUI::propagate_locked() {
  if (!m_loaded) return;
  for (auto& b : m_blocks) {
    for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
      if (b->ctrl.OutputChanged[j]) {
        b->ctrl.OutputChanged[j] = false;
        b->pass_outputs();
      }
    }
  }
}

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

const _logic_gui_control& CLogic_GUI::block_record(size_t i) const { return m_blocks.at(i)->ctrl; }

void CLogic_GUI::emit_telegram(_eib_telegram& tel) {
  if (m_telegram_sink) m_telegram_sink(tel);
}

void CLogic_GUI::emit_debug(const _logic_gui_control& rec) {
  if (!m_debug || !m_debug_sink) return;
  m_debug_sink(make_logic_debug_state(rec));
}
