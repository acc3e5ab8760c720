// The command half of CAbi_Comm: the command data points and the messages
// a WRITE to one of them queues, by panel family.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "buses/abi_comm.h"
#include "config.h"
#include "log.h"

namespace {

// The highest area or group number a command carries (its byte counts from 0).
constexpr double kAbiLastNumber = 256;

// What an MC-1200 or MC-1100 sends for a command.
enum class AltForm : uint8_t {
  Poll,         // poll-form message F, N = n
  AreaToggle,   // F first, next time F next (one flag for all areas)
  GroupToggle,  // the same per detector group v (1 to 63)
  AsMc1500,     // the MC-1500 command message
  Nothing,
};

struct AbiCommand {
  char name[EIB_UNIT_NAME_SIZE];
  uint8_t b0;
  uint8_t b1;
  bool third_is_n;  // else the third data byte is 0
  AltForm alt;
  uint8_t f_first;
  uint8_t f_next;
  int toggle;  // area toggle flag 0..2
};

std::vector<AbiCommand> BuildCommandTable() {
  struct Row {
    const char* name;
    uint8_t b0, b1;
    bool third_is_n;  // false: the third data byte is 0
    AltForm alt;
    uint8_t f_first, f_next;
    int toggle;
  };
  using A = AltForm;
  static const Row kRows[] = {
      {"Reset", 0x00, 0x01, false, A::Poll, 0x93, 0, -1},
      {"SB_Intern_S_US", 0x10, 0x20, true, A::AreaToggle, 0x95, 0x94, 0},
      {"SB_Extern_S_US", 0x10, 0x21, true, A::AreaToggle, 0x96, 0x94, 1},
      {"SB_Abstellen", 0x10, 0x22, true, A::Poll, 0x92, 0, -1},
      {"SB_Rueckstellen_Inkl", 0x10, 0x23, true, A::Poll, 0x93, 0, -1},
      {"SB_Rueckstellen_Excl", 0x10, 0x24, true, A::Poll, 0x93, 0, -1},
      {"SB_Gehtest_Ein_Aus", 0x10, 0x25, true, A::AreaToggle, 0x97, 0x98, 2},
      {"SB_Extern_Unscharf_Sperre_Ein", 0x10, 0x26, true, A::AsMc1500, 0, 0, -1},
      {"SB_Extern_Unscharf_Sperre_Aus", 0x10, 0x27, true, A::AsMc1500, 0, 0, -1},
      {"SB_UnScharf", 0x10, 0x28, true, A::Nothing, 0, 0, -1},
      {"SB_Intern_Scharf", 0x10, 0x29, true, A::Nothing, 0, 0, -1},
      {"SB_Extern_Scharf", 0x10, 0x2A, true, A::Nothing, 0, 0, -1},
      {"SB_Alle_Meldergruppen_Ein", 0x10, 0x2B, true, A::AsMc1500, 0, 0, -1},
      {"SB_Alle_Meldergruppen_Aus", 0x10, 0x2C, true, A::AsMc1500, 0, 0, -1},
      {"SB_Gehtest_Ein", 0x10, 0x2D, true, A::Poll, 0x97, 0, -1},
      {"SB_Gehtest_Aus", 0x10, 0x2E, true, A::Poll, 0x98, 0, -1},
      {"Schaltfunktion_Geistiger_Verschluss", 0x10, 0x2F, true, A::AsMc1500, 0, 0, -1},
      {"Meldebereich_Ein_Aus", 0x20, 0x40, true, A::AsMc1500, 0, 0, -1},
      {"MG_Ein_Aus", 0x30, 0x50, true, A::GroupToggle, 0x9C, 0x9D, -1},
      {"MG_Rueckstellen_Excl", 0x30, 0x51, true, A::AsMc1500, 0, 0, -1},
      {"MG_Rueckstellen_Inkl", 0x30, 0x52, true, A::AsMc1500, 0, 0, -1},
      {"MG_Service_Mode_Ein_Aus", 0x30, 0x53, true, A::AsMc1500, 0, 0, -1},
      {"MG_Ein", 0x30, 0x54, true, A::Poll, 0x9C, 0, -1},
      {"MG_Aus", 0x30, 0x55, true, A::Poll, 0x9D, 0, -1},
  };
  std::vector<AbiCommand> table;
  auto add = [&](const char* name, uint8_t b0, uint8_t b1, bool third_is_n, AltForm alt,
                 uint8_t f_first, uint8_t f_next, int toggle) {
    AbiCommand c{};
    CopyText(c.name, sizeof(c.name), (std::string("ABI_Befehl_") + name).c_str());
    c.b0 = b0;
    c.b1 = b1;
    c.third_is_n = third_is_n;
    c.alt = alt;
    c.f_first = f_first;
    c.f_next = f_next;
    c.toggle = toggle;
    table.push_back(c);
  };
  for (const Row& r : kRows) {
    add(r.name, r.b0, r.b1, r.third_is_n, r.alt, r.f_first, r.f_next, r.toggle);
  }
  char name[EIB_UNIT_NAME_SIZE];
  for (int i = 1; i <= 8; i++) {
    const uint8_t k = static_cast<uint8_t>(i);
    snprintf(name, sizeof(name), "SB_Schaltfunktion_Zeit_%02d", i);
    add(name, static_cast<uint8_t>(0x3F + k), 0x62, true, AltForm::AsMc1500, 0, 0, -1);
    snprintf(name, sizeof(name), "SB_Schaltfunktion_Dauer_Ein_%02d", i);
    add(name, static_cast<uint8_t>(0x47 + k), 0x60, true, AltForm::AsMc1500, 0, 0, -1);
    snprintf(name, sizeof(name), "SB_Schaltfunktion_Dauer_Aus_%02d", i);
    add(name, static_cast<uint8_t>(0x47 + k), 0x61, true, AltForm::AsMc1500, 0, 0, -1);
  }
  return table;
}

const std::vector<AbiCommand>& CommandTable() {
  static const std::vector<AbiCommand> table = BuildCommandTable();
  return table;
}

}  // namespace

void CAbi_Comm::init_command_vars() {
  const std::vector<AbiCommand>& table = CommandTable();
  for (int i = 0; i < ABI_COMMANDS && i < static_cast<int>(table.size()); i++) {
    m_vars.commands[i].init(m_config, table[i].name, true, 0.0f);
  }
  for (bool& b : m_vars.area_toggle) b = false;
  for (uint8_t& b : m_vars.group_toggle) b = 0;
}

// The message for command index with the value v; false: nothing to send.
bool CAbi_Comm::command_message(int index, double v, _abi_msg& msg) {
  if (v == 0.0) return false;
  // Values are area or group numbers from 1 to 256, sent as one byte
  // counted from 0: a wider data point's 259 is no area 3, and a fraction
  // or a negative number is no area at all.
  if (!std::isfinite(v) || v < 1 || v > kAbiLastNumber || v != std::floor(v)) {
    write_log("ABI::command value out of range\n");
    return false;
  }
  const long long iv = static_cast<long long>(v);
  const uint8_t n = static_cast<uint8_t>(iv - 1);
  const AbiCommand& c = CommandTable()[static_cast<size_t>(index)];
  const uint8_t address = m_address.load();
  const uint8_t command[3] = {c.b0, c.b1, c.third_is_n ? n : static_cast<uint8_t>(0)};
  const int typ = m_config.m_abi_config.m_typ;

  if (typ == 0 || c.alt == AltForm::AsMc1500) {
    msg = _abi_msg::make(address, 0x88, 0, command, 3, false);
    return true;
  }
  if (typ != 1 && typ != 2) return false;  // only the family-independent forms
  switch (c.alt) {
    case AltForm::Poll:
      msg = _abi_msg::make(address, c.f_first, n, nullptr, 0, true);
      return true;
    case AltForm::AreaToggle: {
      bool& flag = m_vars.area_toggle[c.toggle];
      msg = _abi_msg::make(address, flag ? c.f_next : c.f_first, n, nullptr, 0, true);
      flag = !flag;
      return true;
    }
    case AltForm::GroupToggle: {
      if (iv < 1 || iv > 63) return false;
      uint8_t& state = m_vars.group_toggle[iv];
      msg = _abi_msg::make(address, state ? c.f_next : c.f_first, n, nullptr, 0, true);
      state = state ? 0 : 1;
      return true;
    }
    case AltForm::AsMc1500:
    case AltForm::Nothing:
      break;
  }
  return false;
}

void CAbi_Comm::OnTelegram(const _eib_telegram& tel) {
  // Only a WRITE decides; other commands leave every value as it was.
  if (tel.cmd != CMD_WRITE) return;
  _abi_msg msg;
  bool queue = false;
  {
    std::lock_guard<std::mutex> g(m_vars_lock);
    for (int i = 0; i < ABI_COMMANDS; i++) {
      if (!m_vars.commands[i].accept(tel)) continue;
      queue = command_message(i, m_vars.commands[i].value, msg);
      break;
    }
  }
  if (queue) enqueue(msg);
}
