// Block widgets described by a table: the many block types whose widget is
// only labelled pins in a grid plus a parameter dialog of bound rows share
// one class, CQFrame_Logic_GUI_Control_Spec, that builds both from the
// type's BlockWidgetSpec. The named class of each type derives from it and
// picks its entry.
//
// Dialog rows name their field as a LogicField (common/logic_block_table.h),
// so a test can hold every field the editor writes to the fields the
// daemon's block reads.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "block_widget.h"

class QLabel;
class CQFrame_Logic_GUI_Control_Param;
#include "logic_block_table.h"

struct BlockPinSpec {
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

struct BlockRowSpec {
  BlockRowKind kind;
  int slot;
  std::string label;
  LogicField field;
  std::vector<const char*> items = {};
  bool raw = false;  // label shown as it is
  int decimals = 1;  // of a number row
};

struct BlockWidgetSpec {
  int typ;
  std::vector<BlockPinSpec> inputs;
  std::vector<BlockPinSpec> outputs;
  int margin;  // body grid margin and spacing
  BlockCell input_cell;
  BlockCell output_cell;
  std::vector<BlockRowSpec> rows;
};

// "<prefix><first>" .. "<prefix><first + count - 1>".
std::vector<BlockPinSpec> numbered_pins(const char* prefix, int count, bool invertible = false,
                                        int first = 1);
// A number row on Param param.
BlockRowSpec param_row(int slot, const char* label, int param, int decimals = 1);
// Number rows "<prefix>1" .. "<prefix><count>" in slots first_slot.. on
// Param first_param...
std::vector<BlockRowSpec> numbered_value_rows(const char* prefix, int count, int first_slot,
                                              int first_param);
// One pin per text.
std::vector<BlockPinSpec> named_pins(std::initializer_list<const char*> texts, bool raw = false);
// A type whose body has two columns of width 2, the inputs from (0, 0) and
// the outputs from (0, 2), each spanning its pin count.
BlockWidgetSpec column_spec(int typ, std::vector<BlockPinSpec> inputs,
                            std::vector<BlockPinSpec> outputs, int margin,
                            std::vector<BlockRowSpec> rows);

// The entry of a type, or nullptr.
const BlockWidgetSpec* block_widget_spec(int typ);
// Every entry, in the order the groups list them.
const std::vector<BlockWidgetSpec>& block_widget_specs();

// The groups' tables (one file per group of block types).
std::vector<BlockWidgetSpec> gate_block_specs();
std::vector<BlockWidgetSpec> selector_block_specs();
std::vector<BlockWidgetSpec> compare_block_specs();
std::vector<BlockWidgetSpec> alarm_block_specs();
std::vector<BlockWidgetSpec> counter_block_specs();
std::vector<BlockWidgetSpec> request_block_specs();
std::vector<BlockWidgetSpec> logging_block_specs();
std::vector<BlockWidgetSpec> mixer_block_specs();
std::vector<BlockWidgetSpec> heating_block_specs();

class CQFrame_Logic_GUI_Control_Spec : public CQFrame_Logic_GUI_Control {
  Q_OBJECT

 public:
  // Builds the pins and the body grid of the type's entry, which must exist.
  CQFrame_Logic_GUI_Control_Spec(QWidget* parent, int typ);

  // The dialog of the entry's rows over m_control.
  void edit_param() override;

  const BlockWidgetSpec& spec() const { return *m_spec; }

 protected:
  // Builds the dialog of the entry's rows, runs it and returns 1 after
  // "OK"; list copies of double fields are stored back on "OK" only.
  int run_dialog();
  // Called once the rows are added, before the dialog runs; labels holds
  // the label of every number row by slot. Nothing in the base.
  virtual void dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                            const std::vector<QLabel*>& labels);

 private:
  const BlockWidgetSpec* m_spec;
};
