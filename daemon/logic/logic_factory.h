// Creates the block object for a block type number. The daemon's column of
// the block type rows (logic_block_types.h) names the class of each type.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "logic_gui_control.h"

// A block class of a type row and the maker that builds it for a type
// number; the classes that serve several numbers (the gates) take it.
using LogicBlockMaker = std::unique_ptr<CLogic_GUI_Control> (*)(int typ);

struct LogicBlockMakerRow {
  int typ;
  LogicBlockMaker make;
};

template <class Block>
std::unique_ptr<CLogic_GUI_Control> make_logic_block_of(int typ) {
  if constexpr (std::is_constructible<Block, int>::value) {
    return make_logic_block<Block>(typ);
  } else {
    (void)typ;
    return make_logic_block<Block>();
  }
}

// The daemon's column of a block type row; a type of the editor alone has
// no maker.
#define LOGIC_BLOCK_MAKER_OF_ROW(name, number, inputs, outputs, reads, kept, block, widget) \
  {number, &make_logic_block_of<block>},
#define LOGIC_NO_BLOCK_MAKER(name, number, widget)

// The block of type typ from rows sorted by type, or nullptr.
std::unique_ptr<CLogic_GUI_Control> create_logic_block(const LogicBlockMakerRow* rows, size_t count,
                                                       int typ);

// The block of type typ, constructed and not yet configured; nullptr for a
// type that has no block class in the daemon.
std::unique_ptr<CLogic_GUI_Control> create_logic_block(int typ);
// The makers of every type row, sorted by type; count receives their number.
const LogicBlockMakerRow* logic_block_makers(size_t& count);
