// The block widget class of each block type: the editor's block factory
// builds a block's widget through this table.
#pragma once

class QWidget;
class CQFrame_Logic_GUI_Control;

// A new widget of the class that serves typ, child of canvas, not yet given
// a record; nullptr for a type without a widget class.
CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas);
