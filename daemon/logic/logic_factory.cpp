/*
 * Looks up a type number in one table that the preprocessor builds from the block type rows, then
 * calls the maker found there. The one-argument form and the accessor share that table, while the
 * three-argument form searches whatever rows it is given.
 */
#include "logic_factory.h"

#include <iterator>

#include "logic_block_table.h"
#include "logic_alarm.h"
#include "logic_irrigation.h"
#include "logic_sun.h"
#include "logic_temp_watch.h"
#include "logic_csv_log.h"
#include "logic_heat.h"
#include "logic_push_button.h"
#include "logic_scene.h"
#include "logic_selector.h"
#include "logic_assign.h"
#include "logic_controller.h"
#include "logic_load_shed.h"
#include "logic_routing.h"
#include "logic_telegram.h"
#include "logic_blind.h"
#include "logic_compare.h"
#include "logic_counter.h"
#include "logic_gates.h"
#include "logic_math.h"
#include "logic_schema.h"
#include "logic_shading.h"
#include "logic_timer.h"
#include "logic_mixer.h"
#include "logic_mixer_circuit.h"

namespace {

// Types without a block class expand to nothing, so looking one up finds no row and yields
// nullptr. The rows keep the order of LOGIC_BLOCK_TYPES, which has to stay sorted by type for the
// lookup.
const LogicBlockMakerRow kMakers[] = {
    LOGIC_BLOCK_TYPES(LOGIC_BLOCK_MAKER_OF_ROW, LOGIC_NO_BLOCK_MAKER)};

}  // namespace

std::unique_ptr<CLogic_GUI_Control> create_logic_block(const LogicBlockMakerRow* rows, size_t count,
                                                       int typ) {
  const LogicBlockMakerRow* row = row_of_typ(rows, count, typ);
  return row != nullptr ? row->make(typ) : nullptr;
}

std::unique_ptr<CLogic_GUI_Control> create_logic_block(int typ) {
  return create_logic_block(kMakers, std::size(kMakers), typ);
}

const LogicBlockMakerRow* logic_block_makers(size_t& count) {
  count = std::size(kMakers);
  return kMakers;
}
