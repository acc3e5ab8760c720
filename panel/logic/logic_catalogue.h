// The block catalogue of the logic editor's toolbox: every entry of the
// eight toolbox menus in menu order, with the add slot it runs and the
// record that slot builds. The editor builds its toolbox from this table
// and its add procedure fills a zeroed record from an entry.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "logic_record.h"

// How an added block's Name is made.
enum class LogicNameKind {
  Translated,  // the default name through the translation table
  // "%s" of the pattern replaced by "_<page><ID>_" and the time
  // "hhmmsszzz" (mixers, counters, alarm blocks ...).
  Stamped,
  // The pattern followed by "<page><ID>" and the time "hhmmsszzz" (scene).
  Suffixed,
};

struct LogicNewBlock {
  int typ = 0;
  int typ_logic = 0;
  const char* name = "";
  LogicNameKind name_kind = LogicNameKind::Translated;
  int w = 0, h = 0;
  double value_on = 1;
  double value_off = 0;
  int use_value_off = 0;
  double zykl = 0;
  std::vector<std::pair<int, double>> params = {};
  // Input slots preset with a constant text ("#1").
  std::vector<std::pair<int, const char*>> inputs = {};
};

struct LogicCatalogueEntry {
  const char* group;    // toolbox button
  const char* submenu;  // nullptr: directly in the button's menu
  const char* text;     // nullptr: a separator
  const char* slot;     // add slot name; nullptr for a separator
  LogicNewBlock block;
};

// The toolbox buttons in order ("Bitlogik" .. "Sonderfunktionen").
const std::vector<const char*>& logic_catalogue_groups();
// Every entry and separator in menu order.
const std::vector<LogicCatalogueEntry>& logic_catalogue();
// The entry of an add slot, or nullptr.
const LogicCatalogueEntry* logic_catalogue_entry(const char* slot);
// Number of the arithmetic entries' operation 0..3 for their Name.
const char* logic_math_name(int operation);

// The record an entry adds: zeroed, Active 1, the entry's type, variant,
// size, values, parameters and input constants. Page, ID, X, Y and Name
// are the caller's.
_logic_gui_control logic_new_block_record(const LogicNewBlock& block);
// The Name of an added block for a stamped or suffixed pattern: page and ID
// in decimal and the local time of ms_of_day (milliseconds since
// midnight) as "hhmmsszzz".
std::string logic_generated_name(const LogicNewBlock& block, int page, int id, int ms_of_day);
