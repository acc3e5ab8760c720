// The block widget class of each block type: the editor's block factory
// builds a block's widget through the editor's column of the block type
// rows (logic_block_types.h). A type served by the description widget
// CQFrame_Logic_GUI_Control_Desc needs only its row and its entry in the
// description tables (block_desc.h); a type whose widget does more names a
// class of its own in its row.
#pragma once

#include <cstddef>
#include <type_traits>

class QWidget;
class CQFrame_Logic_GUI_Control;

// Constructor of a block widget class: canvas, block type.
using BlockWidgetMaker = CQFrame_Logic_GUI_Control* (*)(QWidget* canvas, int typ);

struct BlockClassEntry {
  int typ;
  BlockWidgetMaker make;
};

// A widget of class Block; the classes that serve several types (the
// description widget, AND, OR, 1:N) take the type.
template <class Block>
CQFrame_Logic_GUI_Control* make_block_widget(QWidget* canvas, int typ) {
  if constexpr (std::is_constructible<Block, QWidget*, int>::value) {
    return new Block(canvas, typ);
  } else {
    (void)typ;
    return new Block(canvas);
  }
}

// The editor's column of a block type row: its widget class.
#define BLOCK_CLASS_OF_ROW(name, number, inputs, outputs, reads, kept, block, widget) \
  {number, &make_block_widget<widget>},
#define BLOCK_CLASS_OF_TOOL(name, number, widget) {number, &make_block_widget<widget>},

// The types that never get a widget: those without a row (outside 0 .. 79,
// 60, 75, 76, 77).
bool block_typ_refused(int typ);

// A new widget of the class that serves typ, child of canvas, not yet given
// a record; nullptr for a type without a row.
CQFrame_Logic_GUI_Control* new_block_widget(int typ, QWidget* canvas);
// The same from rows sorted by type.
CQFrame_Logic_GUI_Control* new_block_widget(const BlockClassEntry* rows, size_t count, int typ,
                                            QWidget* canvas);
// The classes of every type row, sorted by type; count receives their
// number.
const BlockClassEntry* block_classes(size_t& count);
