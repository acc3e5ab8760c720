// Creates the block object for a block type number.
#pragma once

#include <memory>

#include "logic_gui_control.h"

// The block of type typ, constructed and not yet configured; nullptr for a
// type that has no block class in the daemon.
std::unique_ptr<CLogic_GUI_Control> create_logic_block(int typ);
