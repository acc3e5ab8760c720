// One more logic block type, as a new type adds it: one row like those of
// logic_block_types.h. The daemon's and the editor's tests each define the
// class of the row that their layer builds and derive their factory from
// the table's rows and this one.
#pragma once

constexpr int LOGIC_TYP_DUMMY = 90;

#define LOGIC_DUMMY_TYPE_ROW(X, TOOL) \
  X(DUMMY, 90, 1, 2, 0, 0, CLogic_GUI_Control_DUMMY, CQFrame_Logic_GUI_Control_DUMMY)
