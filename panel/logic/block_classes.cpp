/*
 * Turns a block type number into a new widget. The table pairs each number with a maker function,
 * and the refusal check uses the same lookup as the factory, so a type is refused exactly when the
 * factory would return null.
 */
#include "block_classes.h"

#include <iterator>

#include "block_clock.h"
#include "block_counter.h"
#include "block_desc.h"
#include "block_gates.h"
#include "block_logging.h"
#include "block_schema.h"
#include "block_sun.h"
#include "block_timers.h"
#include "block_tools.h"
#include "logic_block_table.h"

namespace {

// Rows must stay in ascending type order, which the lookup expects.
const BlockClassEntry kBlockClasses[] = {
    LOGIC_BLOCK_TYPES(BLOCK_CLASS_OF_ROW, BLOCK_CLASS_OF_TOOL)};

}  // namespace

bool block_typ_refused(int typ) {
  return row_of_typ(kBlockClasses, std::size(kBlockClasses), typ) == nullptr;
}

CQFrame_Logic_GUI_Control* new_block_widget(const BlockClassEntry* rows, size_t count, int typ,
                                            QWidget* canvas) {
  const BlockClassEntry* row = row_of_typ(rows, count, typ);
  return row != nullptr ? row->make(canvas, typ) : nullptr;
}

CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas) {
  return new_block_widget(kBlockClasses, std::size(kBlockClasses), typ, canvas);
}

const BlockClassEntry* block_classes(size_t& count) {
  count = std::size(kBlockClasses);
  return kBlockClasses;
}
