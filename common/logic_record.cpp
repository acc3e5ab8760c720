/*
 * Moves logic block records between memory and the sections of an ini file, and copies a block's
 * live values into the debug message. Reading starts from a zeroed record, fills it from one
 * section and looks up each named slot in the data-point table. Writing stores slots by name
 * alone, so that lookup has to be repeated after each load and whenever the table changes. Reader
 * and writer share the helpers that build section and indexed key names, but the plain key names
 * are spelled out in both and must match.
 */
#include "logic_record.h"

#include <algorithm>

#include "config.h"
#include "ini_file.h"
#include "number_text.h"

namespace {

std::string control_section(int n) { return "Control_" + format_int(n); }

// Numbers start at 0 and have no padding: "Param" with 3 gives "Param_3".
std::string indexed_key(const char* key, int i) { return std::string(key) + "_" + format_int(i); }

// Resolves a slot's name in the data-point table: everything but the name
// is cleared first, so a name that is not in the table leaves a bare name.
void resolve_slot(_eib_unit& unit, const CConfig& config) {
  // An unused slot returns before the clearing, so its other fields stay as the caller left them.
  if (unit.Name[0] == '\0') return;
  unit.clear_keep_name();
  config.FindEibUnit(unit.Name, unit);
  // A constant found in the table has just received that entry's data; clearing again leaves it
  // with its name only.
  if (unit.is_constant()) unit.clear_keep_name();
}

void read_slot(CIniFile& ini, const std::string& section, const std::string& key, _eib_unit& unit,
               const CConfig& config) {
  ini.GetStringCopy(unit.Name, sizeof(unit.Name), section, key, "");
  resolve_slot(unit, config);
}

}  // namespace

void read_control(int n, CIniFile& ini, _logic_gui_control& rec, const CConfig& config) {
  // This also wipes ID and the run-time values, so the caller must set ID after the call, not
  // before.
  rec = logic_control_zero();
  const std::string sec = control_section(n);
  rec.UseIt = ini.GetInt(sec, "UseIt", 0);
  if (rec.UseIt == 0) return;

  rec.Typ = ini.GetInt(sec, "Typ", 0);
  rec.Page = ini.GetInt(sec, "Page", 0);
  ini.GetStringCopy(rec.Name, sizeof(rec.Name), sec, "Name", "");
  rec.TypLogic = ini.GetInt(sec, "TypLogic", 0);
  // A section without this key yields an active block, although the zeroed record holds 0 here.
  // The two UseValueOut switches below likewise default to 1.
  rec.Active = ini.GetInt(sec, "Active", 1);
  rec.Zykl = ini.GetDouble(sec, "Zykl", 0.0);
  read_slot(ini, sec, "EibUnitSperre", rec.EibUnitSperre, config);

  rec.X = ini.GetInt(sec, "X", 0);
  rec.Y = ini.GetInt(sec, "Y", 0);
  rec.W = ini.GetInt(sec, "W", 200);
  rec.H = ini.GetInt(sec, "H", 200);
  rec.ValueOutOn = ini.GetDouble(sec, "ValueOutOn", 0.0);
  rec.ValueOutOff = ini.GetDouble(sec, "ValueOutOff", 0.0);
  rec.UseValueOutOn = ini.GetInt(sec, "UseValueOutOn", 1);
  rec.UseValueOutOff = ini.GetInt(sec, "UseValueOutOff", 1);

  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    read_slot(ini, sec, indexed_key("EibUnitIn", i), rec.EibUnitIn[i], config);
    read_slot(ini, sec, indexed_key("EibUnitOut", i), rec.EibUnitOut[i], config);
    rec.InvertInput[i] = ini.GetInt(sec, indexed_key("InvertInput", i), 0);
    rec.InvertOutput[i] = ini.GetInt(sec, indexed_key("InvertOutput", i), 0);
  }
  for (int i = 0; i < LOGIC_PARAM_COUNT; ++i) {
    rec.Param[i] = ini.GetDouble(sec, indexed_key("Param", i), 0.0);
  }
}

// Touches the slots alone: settings, ID and run-time values survive. A slot whose name has left
// the table falls back to a bare name.
void resolve_control_slots(_logic_gui_control& rec, const CConfig& config) {
  resolve_slot(rec.EibUnitSperre, config);
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    resolve_slot(rec.EibUnitIn[i], config);
    resolve_slot(rec.EibUnitOut[i], config);
  }
}

void write_control(int n, CIniFile& ini, _logic_gui_control& rec) {
  rec.UseIt = 1;
  const std::string sec = control_section(n);
  ini.PutInt(sec, "Typ", rec.Typ);
  ini.PutInt(sec, "Page", rec.Page);
  ini.PutInt(sec, "Active", rec.Active);
  ini.PutDouble(sec, "Zykl", rec.Zykl);
  ini.PutString(sec, "EibUnitSperre", rec.EibUnitSperre.Name);
  ini.PutInt(sec, "TypLogic", rec.TypLogic);
  ini.PutString(sec, "Name", rec.Name);
  ini.PutInt(sec, "UseIt", rec.UseIt);
  ini.PutInt(sec, "X", rec.X);
  ini.PutInt(sec, "Y", rec.Y);
  ini.PutInt(sec, "W", rec.W);
  ini.PutInt(sec, "H", rec.H);
  ini.PutDouble(sec, "ValueOutOn", rec.ValueOutOn);
  ini.PutDouble(sec, "ValueOutOff", rec.ValueOutOff);
  ini.PutInt(sec, "UseValueOutOn", rec.UseValueOutOn);
  ini.PutInt(sec, "UseValueOutOff", rec.UseValueOutOff);
  // Empty slots are put too, so a pin that was disconnected does not keep its earlier name in ini.
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    ini.PutString(sec, indexed_key("EibUnitIn", i), rec.EibUnitIn[i].Name);
    ini.PutInt(sec, indexed_key("InvertInput", i), rec.InvertInput[i]);
    ini.PutString(sec, indexed_key("EibUnitOut", i), rec.EibUnitOut[i].Name);
    ini.PutInt(sec, indexed_key("InvertOutput", i), rec.InvertOutput[i]);
  }
  for (int i = 0; i < LOGIC_PARAM_COUNT; ++i) {
    ini.PutDouble(sec, indexed_key("Param", i), rec.Param[i]);
  }
}

// The lower bounds apply on reading only: a stored width of 500 comes back as 800, while
// write_logic_sheet puts values unchecked.
void read_logic_sheet(CIniFile& ini, _logic_gui_sheet& sheet) {
  sheet.Logic_Pages = std::max(1, ini.GetInt("Global", "Logic_Pages", 16));
  sheet.Logic_ScrollView_W = std::max(800, ini.GetInt("Global", "Logic_ScrollView_W", 2000));
  sheet.Logic_ScrollView_H = std::max(600, ini.GetInt("Global", "Logic_ScrollView_H", 2000));
}

void write_logic_sheet(CIniFile& ini, const _logic_gui_sheet& sheet) {
  ini.PutInt("Global", "Logic_Pages", sheet.Logic_Pages);
  ini.PutInt("Global", "Logic_ScrollView_W", sheet.Logic_ScrollView_W);
  ini.PutInt("Global", "Logic_ScrollView_H", sheet.Logic_ScrollView_H);
}

std::string read_logic_page_name(CIniFile& ini, int page) {
  return ini.GetString("Page_" + format_int(page), "PageName", "Seite " + format_int(page));
}

// The page number is not compared with Logic_Pages.
void write_logic_page_name(CIniFile& ini, int page, const std::string& name) {
  ini.PutString("Page_" + format_int(page), "PageName", name);
}

// Values are assigned one by one because the packed target has its doubles at offsets such as 4
// and 132, which are not multiples of 8. rec.ID must already be set, since it identifies the block
// to the receiver.
_logic_debug_state make_logic_debug_state(const _logic_gui_control& rec) {
  _logic_debug_state state{};
  state.ID = rec.ID;
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    state.InputValue[i] = rec.InputValue[i];
    state.InputValid[i] = rec.InputValid[i] ? 1.0 : 0.0;
    state.OutputValue[i] = rec.OutputValue[i];
  }
  state.LockValue = rec.LockValue;
  return state;
}
