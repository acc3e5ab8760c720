// Block widgets described by a table: the many block types whose widget is
// only labelled pins in a grid plus a parameter dialog of bound rows share
// one class, CQFrame_Logic_GUI_Control_Desc, that builds both from the
// type's BlockWidgetDesc. The block type rows (logic_block_types.h) name it
// as the widget class of such a type; a widget that does more derives a
// class of its own from it.
//
// Dialog rows name their field as a LogicField (common/logic_block_table.h),
// so a test can hold every field the editor writes to the fields the
// daemon's block reads.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "block_param_dialog.h"
#include "block_widget.h"

class QLabel;
class CQFrame_Logic_GUI_Control_Param;
#include "logic_block_table.h"

// Texts of the block widgets are looked up in the language table under the
// base class's name.
constexpr const char* BLOCK_TEXT_CONTEXT = "CQFrame_Logic_GUI_Control";

struct BlockPinDesc {
  QString text;
  bool invertible = false;
  bool raw = false;  // shown as it is, not through the translation
};

// A pin row's place in the body grid.
struct BlockCell {
  int row, col, rows, cols;
};

enum class BlockRowKind {
  Value,       // number box on a double field
  Check,       // check box on an int field
  CheckValue,  // check box on a double field (1.0 / 0.0)
  Choice,      // list on an int field; item n stands for n
  // List on a double field that keeps a list position: the field cut to a
  // whole number goes into the list, and "OK" stores the position back as
  // a double.
  ChoiceCopy,
};

struct BlockRowDesc {
  BlockRowKind kind;
  int slot;
  std::string label;
  LogicField field;
  std::vector<const char*> items = {};
  bool raw = false;  // label shown as it is
  int decimals = 1;  // of a number row
  // Values a number row takes; "OK" with one outside is refused with a
  // notice (the builder's range when not narrowed).
  double min = -PARAM_NUMBER_LIMIT;
  double max = PARAM_NUMBER_LIMIT;
  // A setting the running block does not use: shown greyed, so that
  // nobody sets it expecting an effect; its stored value is kept.
  bool inert = false;
};

// The row, shown greyed (a setting the running block does not use).
BlockRowDesc inert_row(BlockRowDesc row);

// The row, taking only min .. max.
BlockRowDesc allowed_row(BlockRowDesc row, double min, double max);

struct BlockWidgetDesc {
  int typ;
  std::vector<BlockPinDesc> inputs;
  std::vector<BlockPinDesc> outputs;
  int margin;  // body grid margin and spacing
  BlockCell input_cell;
  BlockCell output_cell;
  std::vector<BlockRowDesc> rows;
};

// "<prefix><first>" .. "<prefix><first + count - 1>".
std::vector<BlockPinDesc> numbered_pins(const char* prefix, int count, bool invertible = false,
                                        int first = 1);
// A number row on Param param.
BlockRowDesc param_row(int slot, const char* label, int param, int decimals = 1);
// Number rows "<prefix>1" .. "<prefix><count>" in slots first_slot.. on
// Param first_param...
std::vector<BlockRowDesc> numbered_value_rows(const char* prefix, int count, int first_slot,
                                              int first_param);
// One pin per text.
std::vector<BlockPinDesc> named_pins(std::initializer_list<const char*> texts, bool raw = false);
// A row whose label is shown as it is.
BlockRowDesc raw_row(BlockRowKind kind, int slot, const char* label, LogicField field,
                     std::vector<const char*> items = {});
// A type whose body has two columns of width 2, the inputs from (0, 0) and
// the outputs from (0, 2), each spanning its pin count.
BlockWidgetDesc column_desc(int typ, std::vector<BlockPinDesc> inputs,
                            std::vector<BlockPinDesc> outputs, int margin,
                            std::vector<BlockRowDesc> rows);

// The entry of a type, or nullptr.
const BlockWidgetDesc* block_widget_desc(int typ);
// Every entry, in the order the groups list them.
const std::vector<BlockWidgetDesc>& block_widget_descs();

// The groups' tables (one file per group of block types).
std::vector<BlockWidgetDesc> gate_block_descs();
std::vector<BlockWidgetDesc> selector_block_descs();
std::vector<BlockWidgetDesc> compare_block_descs();
std::vector<BlockWidgetDesc> alarm_block_descs();
std::vector<BlockWidgetDesc> counter_block_descs();
std::vector<BlockWidgetDesc> request_block_descs();
std::vector<BlockWidgetDesc> logging_block_descs();
std::vector<BlockWidgetDesc> mixer_block_descs();
std::vector<BlockWidgetDesc> heating_block_descs();
std::vector<BlockWidgetDesc> arith_block_descs();
std::vector<BlockWidgetDesc> sun_block_descs();
std::vector<BlockWidgetDesc> shading_block_descs();
std::vector<BlockWidgetDesc> schema_block_descs();
std::vector<BlockWidgetDesc> timer_block_descs();
std::vector<BlockWidgetDesc> button_block_descs();
std::vector<BlockWidgetDesc> clock_block_descs();

class CQFrame_Logic_GUI_Control_Desc : public CQFrame_Logic_GUI_Control {
  Q_OBJECT

 public:
  // Builds the pins and the body grid of the type's entry, which must exist.
  CQFrame_Logic_GUI_Control_Desc(QWidget* parent, int typ);

  // The dialog of the entry's rows over m_control.
  void edit_param() override;

  const BlockWidgetDesc& desc() const { return *m_desc; }

 protected:
  // Builds the dialog of the entry's rows, runs it and returns 1 after
  // "OK"; list copies of double fields are stored back on "OK" only, and
  // only when their list shows an entry.
  int run_dialog();
  // Called once the rows are added, before the dialog runs; labels holds
  // the label of every number row by slot. Nothing in the base.
  virtual void dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                            const std::vector<QLabel*>& labels);

 private:
  const BlockWidgetDesc* m_desc;
};
