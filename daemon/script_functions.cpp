#include "script_functions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "daemon_flags.h"
#include "eis_codec.h"
#include "log.h"
#include "lua_script.h"
#include "parts.h"

namespace {

constexpr size_t kTextMax = 255;

CLua_Script* ScriptOf(lua_State* L) {
  return static_cast<CLua_Script*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The common gate: during a re-init or without a running script a function
// does nothing and returns no result.
bool Blocked(lua_State* L) {
  if (!g_reinit.load() && ScriptOf(L)->script_ok()) return false;
  lua_settop(L, 0);
  return true;
}

// Number to integer, cut toward zero; 0 for what has no integer value.
int64_t ToInt(double v) {
  if (!std::isfinite(v) || v >= 9.0e18 || v <= -9.0e18) return 0;
  return static_cast<int64_t>(std::trunc(v));
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(ToInt(v) & 0xFF); }

std::string Cut(const std::string& text) {
  return text.size() > kTextMax ? text.substr(0, kTextMax) : text;
}

// The line for a value that is no number (NaN or an infinity): no data
// point takes it, and nothing is sent in its place.
// The value a script function was given at index: true when it is a
// finite number, given as one or as a text Lua reads as one. Else shown
// tells what it was (nan, inf, -inf, a text, nil, a table, ...).
bool NumberArgument(lua_State* L, int index, double& value, std::string& shown) {
  value = lua_tonumber(L, index);
  if (lua_isnumber(L, index) == 0) {
    shown = lua_type(L, index) == LUA_TSTRING ? "'" + std::string(lua_tostring(L, index)) + "'"
                                              : luaL_typename(L, index);
    return false;
  }
  shown = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  return std::isfinite(value);
}

std::string NoNumberLine(const char* function, const std::string& target,
                         const std::string& shown) {
  return std::string(function) + ": error value is no number (" + shown + "), nothing written to " +
         target + "\n";
}

int PushNumber(lua_State* L, double v) {
  lua_settop(L, 0);
  lua_pushnumber(L, v);
  return 1;
}

int l_qzl_get_var(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  if (lua_gettop(L) < 1) {
    script->LogScriptError("qzl_get_var: error too less parameters\n");
    return PushNumber(L, 0);
  }
  const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (name == nullptr) {
    script->LogScriptError("qzl_get_var: error name==null\n");
    return PushNumber(L, 0);
  }
  _eib_unit unit;
  if (!script->config().EibUnits().Find(name, unit)) {
    script->LogScriptError(std::string("qzl_get_var: error knx variable not found: ") + name +
                           "\n");
    return PushNumber(L, 0);
  }
  // The script's own write still waiting for the bus is what it reads back;
  // the table holds only what the bus carried.
  double own = 0;
  if (unit.Eis_Typ != EIS_TEXT && unit.has_write_addr() &&
      script->own_last_write(unit.Addr_Write, own)) {
    uint8_t bytes[EIS_DATA_SIZE];
    memcpy(bytes, unit.Value, sizeof(bytes));
    EncodeEisValue(own, unit.Eis_Typ, bytes);
    return PushNumber(L, DecodeEisValue(unit.Eis_Typ, bytes));
  }
  return PushNumber(L, DecodeEisValue(unit.Eis_Typ, unit.Value));
}

int l_qzl_write_var(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  if (lua_gettop(L) < 3) {
    script->LogScriptError("qzl_write_var: error too less parameters\n");
    lua_settop(L, 0);
    return 0;
  }
  const char* name_c = lua_tolstring(L, 1, nullptr);
  if (name_c == nullptr) {
    script->LogScriptError("qzl_write_var: error name==null\n");
    lua_settop(L, 0);
    return 0;
  }
  const std::string name = name_c;
  double value = 0;
  std::string shown;
  const bool number = NumberArgument(L, 2, value, shown);
  const double force = lua_tonumber(L, 3);
  // A text point takes a string as its text; a number, and every other
  // point's value, must be one.
  const bool text_given = lua_type(L, 2) == LUA_TSTRING;
  const char* text_c = lua_tolstring(L, 2, nullptr);
  const std::string text = text_c != nullptr ? text_c : "";
  lua_settop(L, 0);

  CConfig& config = script->config();
  const uint8_t* sender = script->sender();
  std::vector<_eib_telegram> out;
  int found = 0;
  int no_address = 0;
  int no_number = 0;
  // The data point takes the value when the router routes it, or, at an
  // address a bus link carries, once the bus carried it.
  config.EibUnits().ForEach([&](const _eib_unit& u) {
    if (name != u.Name) return;
    if (!u.has_write_addr()) {
      ++no_address;
      return;
    }
    ++found;
    if (!(u.Eis_Typ == EIS_TEXT && text_given) && !number) {
      ++no_number;
      return;
    }
    uint8_t current[EIS_DATA_SIZE];
    memcpy(current, u.Value, sizeof(current));
    if (force == 0 &&
        script->writes_nothing_new(u.Addr_Write, DecodeEisValue(u.Eis_Typ, current), value))
      return;
    script->note_written(u.Addr_Write, value);
    _eib_telegram tel(CMD_WRITE);
    tel.set_src_addr(sender);
    tel.set_dest_addr(u.Addr_Write);
    tel.eis = u.Eis_Typ;
    uint8_t bytes[EIS_DATA_SIZE] = {};
    if (u.Eis_Typ == EIS_TEXT) {
      memcpy(bytes, text.data(), std::min<size_t>(text.size(), EIS_DATA_SIZE));
    } else {
      memcpy(bytes, current, EIS_DATA_SIZE);
      EncodeEisValue(value, u.Eis_Typ, bytes);
    }
    tel.set_data(bytes, GetEisLength(u.Eis_Typ));
    memcpy(tel.data, bytes, EIS_DATA_SIZE);
    out.push_back(tel);
  });
  for (int i = 0; i < no_address; ++i) {
    script->LogScriptError("qzl_write_var: error no valid write address: " + name + "\n");
  }
  if (no_number > 0) script->LogScriptError(NoNumberLine("qzl_write_var", name, shown));
  if (found == 0)
    script->LogScriptError("qzl_write_var: error knx variable not found: " + name + "\n");
  for (const _eib_telegram& tel : out) {
    if (script->links().send) script->links().send(tel, CHANNEL_SCRIPT);
  }
  return 0;
}

int l_qzl_write_var_ex(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  if (lua_gettop(L) < 5) {
    lua_settop(L, 0);
    return 0;
  }
  // Each part of the address and the type as given: a part beyond a byte
  // or a type the codec does not know is refused, not wrapped onto another
  // address or type.
  double given[4];
  for (int i = 0; i < 4; ++i) given[i] = lua_tonumber(L, i + 1);
  const auto is_byte = [](double v) { return v >= 0 && v <= 255 && v == std::floor(v); };
  if (!is_byte(given[0]) || !is_byte(given[1]) || !is_byte(given[2]) || !is_byte(given[3]) ||
      given[3] < 1 || given[3] >= EIS_TYPE_COUNT) {
    lua_settop(L, 0);
    char line[128];
    snprintf(line, sizeof(line),
             "qzl_write_var_ex: %g/%g/%g with EIS type %g is no address and type, not written\n",
             given[0], given[1], given[2], given[3]);
    script->LogScriptError(line);
    return 0;
  }
  const uint8_t group[3] = {ToByte(given[0]), ToByte(given[1]), ToByte(given[2])};
  const uint8_t eis = ToByte(given[3]);
  double value = 0;
  std::string shown;
  const bool number = NumberArgument(L, 5, value, shown);
  lua_settop(L, 0);
  _eib_telegram tel;
  if (!number || !tel.init_number(CMD_WRITE, group, script->sender(), eis, value)) {
    char address[16];
    snprintf(address, sizeof(address), "%u/%u/%u", group[0], group[1], group[2]);
    script->LogScriptError(NoNumberLine("qzl_write_var_ex", address, shown));
    return 0;
  }
  if (script->links().send) script->links().send(tel, CHANNEL_SCRIPT);
  return 0;
}

int l_qzl_print(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  std::string text;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    const char* piece = lua_tolstring(L, i, nullptr);
    if (piece != nullptr) text += piece;
  }
  lua_settop(L, 0);
  text = Cut(text);
  write_log("CLua_Script::l_qzl_print: %s\n", text.c_str());
  if (script->logic_debug()) script->SendPrint(text);
  return 0;
}

int l_qzl_watch(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  if (lua_gettop(L) >= 2) {
    const char* name = lua_tolstring(L, 1, nullptr);
    const char* value = lua_tolstring(L, 2, nullptr);
    if (name != nullptr && value != nullptr && script->logic_debug()) {
      script->SendPrint(Cut(std::string("WATCH\t") + name + "\t" + value));
    }
  }
  lua_settop(L, 0);
  return 0;
}

int l_qzl_get_clock(lua_State* L) {
  if (Blocked(L)) return 0;
  CLua_Script* script = ScriptOf(L);
  if (lua_gettop(L) < 2) return PushNumber(L, 0);
  const int64_t timer = ToInt(lua_tonumber(L, 1));
  const int64_t channel = ToInt(lua_tonumber(L, 2));
  int on = 0;
  if (timer >= 0 && timer < TIMER_COUNT && channel >= 0 && channel < TIMER_CHANNELS &&
      script->links().timer_channel_on) {
    on = script->links().timer_channel_on(static_cast<int>(timer), static_cast<int>(channel)) ? 1
                                                                                              : 0;
  }
  return PushNumber(L, on);
}

int l_qzl_get_wdir(lua_State* L) {
  if (Blocked(L)) return 0;
  std::string dir = ScriptOf(L)->config_dir();
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  lua_settop(L, 0);
  lua_pushstring(L, dir.c_str());
  return 1;
}

// Operands of the bit functions: unsigned 32-bit, fraction cut, negative 0.
uint32_t Operand(lua_State* L, int i) { return EisToUnsigned(lua_tonumber(L, i)); }

// A bit number 0..31, or -1 for one that addresses no bit.
int BitNumber(lua_State* L, int i) {
  const double v = lua_tonumber(L, i);
  if (!(v >= 0 && v < 32)) return -1;
  return static_cast<int>(v);
}

template <uint32_t (*Op)(uint32_t, uint32_t)>
int l_qzl_bit_op(lua_State* L) {
  if (Blocked(L)) return 0;
  if (lua_gettop(L) < 2) return PushNumber(L, 0);
  return PushNumber(L, Op(Operand(L, 1), Operand(L, 2)));
}

uint32_t OpAnd(uint32_t a, uint32_t b) { return a & b; }
uint32_t OpOr(uint32_t a, uint32_t b) { return a | b; }
uint32_t OpXor(uint32_t a, uint32_t b) { return a ^ b; }

int l_qzl_bit_set(lua_State* L) {
  if (Blocked(L)) return 0;
  if (lua_gettop(L) < 3) return PushNumber(L, 0);
  uint32_t value = Operand(L, 1);
  const int bit = BitNumber(L, 2);
  const bool state = lua_tonumber(L, 3) != 0;
  if (bit >= 0) value = state ? (value | (1u << bit)) : (value & ~(1u << bit));
  return PushNumber(L, value);
}

int l_qzl_bit_get(lua_State* L) {
  if (Blocked(L)) return 0;
  if (lua_gettop(L) < 2) return PushNumber(L, 0);
  const uint32_t value = Operand(L, 1);
  const int bit = BitNumber(L, 2);
  return PushNumber(L, bit >= 0 ? (value >> bit) & 1u : 0);
}

// qzl_set_opt, qzl_get_param and qzl_break have no effect.
int l_qzl_nothing(lua_State* L) {
  lua_settop(L, 0);
  return 0;
}

}  // namespace

void RegisterScriptFunctions(lua_State* L, CLua_Script* script) {
  static const struct {
    const char* name;
    lua_CFunction fn;
  } kFunctions[] = {
      {"qzl_write_var", l_qzl_write_var},   {"qzl_write_var_ex", l_qzl_write_var_ex},
      {"qzl_get_var", l_qzl_get_var},       {"qzl_set_opt", l_qzl_nothing},
      {"qzl_print", l_qzl_print},           {"qzl_get_wdir", l_qzl_get_wdir},
      {"qzl_watch", l_qzl_watch},           {"qzl_get_param", l_qzl_nothing},
      {"qzl_get_clock", l_qzl_get_clock},   {"qzl_break", l_qzl_nothing},
      {"qzl_bit_and", l_qzl_bit_op<OpAnd>}, {"qzl_bit_or", l_qzl_bit_op<OpOr>},
      {"qzl_bit_xor", l_qzl_bit_op<OpXor>}, {"qzl_bit_set", l_qzl_bit_set},
      {"qzl_bit_get", l_qzl_bit_get},
  };
  for (const auto& f : kFunctions) {
    lua_pushlightuserdata(L, script);
    lua_pushcclosure(L, f.fn, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, f.name);
  }
}
