// The block widget class of each block type: the editor's block factory
// builds a block's widget through this table.
//
// A type is served by the named class of its row in the class table, or,
// when it has no row there but an entry in the description table
// (block_desc.h), by the description widget of that entry. So a new type
// that needs nothing beyond its description entry is offered as soon as the
// entry exists; a type with a class of its own adds one row.
#pragma once

class QWidget;
class CQFrame_Logic_GUI_Control;

// Constructor of a block widget class: canvas, block type.
using BlockWidgetMaker = CQFrame_Logic_GUI_Control* (*)(QWidget* canvas, int typ);

struct BlockClassEntry {
  int typ;
  BlockWidgetMaker make;
};

template <class Block>
CQFrame_Logic_GUI_Control* make_block_widget(QWidget* canvas, int) {
  return new Block(canvas);
}
// For the classes that size their pins by the type (AND, OR, 1:N).
template <class Block>
CQFrame_Logic_GUI_Control* make_typed_block_widget(QWidget* canvas, int typ) {
  return new Block(canvas, typ);
}

// The types that never get a widget, whatever the tables say: they lie
// outside 0 .. 79 or are 60, 75, 76 or 77.
bool block_typ_refused(int typ);

// A new widget of the class that serves typ, child of canvas, not yet given
// a record; nullptr for a type without a widget class.
CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas);
