/*
 * Turns the table entry of a block type into a widget with labelled pins and a parameter dialog.
 * The groups' tables are gathered once into one list, and each widget keeps a pointer to its entry
 * there, so that list must stay unchanged. The constructor uses the entry's pins and cells;
 * run_dialog() later walks its rows, binds them to fields of m_control, gives a derived class its
 * chance in dialog_built() and then runs the dialog.
 */
#include "block_desc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <utility>

#include "block_param_dialog.h"
#include "block_pins.h"
#include "shell/base/keyboard.h"

namespace {

// Text without an entry in the language table comes back from translate() unchanged, so a missing
// translation shows the source text.
QString text_of(const char* text, bool raw) {
  return raw ? QString::fromUtf8(text) : QCoreApplication::translate(BLOCK_TEXT_CONTEXT, text);
}

void label_pins(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row,
                const std::vector<BlockPinDesc>& pins) {
  for (size_t i = 0; i < pins.size(); ++i) {
    const int pin = static_cast<int>(i);
    // The pin's text is itself the lookup key and has to be passed as UTF-8 bytes; the temporary
    // byte array lives until the call has finished.
    row->set_pin_text(pin, pins[i].raw
                               ? pins[i].text
                               : QCoreApplication::translate(BLOCK_TEXT_CONTEXT,
                                                             pins[i].text.toUtf8().constData()));
    if (pins[i].invertible) row->set_pin_flag(pin, 1);
  }
}

void add_to_grid(QGridLayout* grid, QWidget* row, const BlockCell& cell) {
  grid->addWidget(row, cell.row, cell.col, cell.rows, cell.cols);
}

// A double cut toward zero into the int range (0 for NaN).
int32_t whole(double v) {
  // NaN is the only value unequal to itself. It has to be caught first, because it would pass both
  // range tests and reach the cast.
  if (!(v == v)) return 0;
  // Casting a double outside the int range is undefined, so both ends are clamped before the cast:
  // 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

}  // namespace

std::vector<BlockPinDesc> numbered_pins(const char* prefix, int count, bool invertible, int first) {
  std::vector<BlockPinDesc> pins;
  for (int i = first; i < first + count; ++i) {
    pins.push_back({QString::fromLatin1(prefix) + QString::number(i), invertible});
  }
  return pins;
}

BlockRowDesc param_row(int slot, const char* label, int param, int decimals) {
  return {BlockRowKind::Value, slot, label, logic_param_field(param), {}, false, decimals};
}

// Labels count from 1 whatever the first slot and Param are: count 2, first_slot 3 and first_param
// 5 give label 1 in slot 3 on Param 5 and label 2 in slot 4 on Param 6.
std::vector<BlockRowDesc> numbered_value_rows(const char* prefix, int count, int first_slot,
                                              int first_param) {
  std::vector<BlockRowDesc> rows;
  for (int k = 0; k < count; ++k) {
    rows.push_back({BlockRowKind::Value, first_slot + k, prefix + std::to_string(k + 1),
                    logic_param_field(first_param + k)});
  }
  return rows;
}

BlockRowDesc inert_row(BlockRowDesc row) {
  row.inert = true;
  return row;
}

// run_dialog() applies the bounds to Value rows only; on other kinds they have no effect.
BlockRowDesc allowed_row(BlockRowDesc row, double min, double max) {
  row.min = min;
  row.max = max;
  return row;
}

std::vector<BlockPinDesc> named_pins(std::initializer_list<const char*> texts, bool raw) {
  std::vector<BlockPinDesc> pins;
  for (const char* text : texts) pins.push_back({QString::fromUtf8(text), false, raw});
  return pins;
}

// Only the label escapes translation; run_dialog() still translates the list items.
BlockRowDesc raw_row(BlockRowKind kind, int slot, const char* label, LogicField field,
                     std::vector<const char*> items) {
  return {kind, slot, label, field, std::move(items), true};
}

BlockWidgetDesc column_desc(int typ, std::vector<BlockPinDesc> inputs,
                            std::vector<BlockPinDesc> outputs, int margin,
                            std::vector<BlockRowDesc> rows) {
  // The pin counts are taken before the vectors are moved from. Five inputs and two outputs give
  // the cells {0, 0, 5, 2} and {0, 2, 2, 2}.
  const int n_in = static_cast<int>(inputs.size()), n_out = static_cast<int>(outputs.size());
  return {typ,
          std::move(inputs),
          std::move(outputs),
          margin,
          {0, 0, n_in, 2},
          {0, 2, n_out, 2},
          std::move(rows)};
}

const std::vector<BlockWidgetDesc>& block_widget_descs() {
  // Built on the first call, so it does not depend on the order in which static objects of
  // different files are set up.
  static const std::vector<BlockWidgetDesc> descs = [] {
    std::vector<BlockWidgetDesc> all;
    for (auto group :
         {gate_block_descs, selector_block_descs, compare_block_descs, alarm_block_descs,
          counter_block_descs, request_block_descs, logging_block_descs, mixer_block_descs,
          heating_block_descs, arith_block_descs, sun_block_descs, shading_block_descs,
          schema_block_descs, timer_block_descs, button_block_descs, clock_block_descs}) {
      for (BlockWidgetDesc& desc : group()) all.push_back(std::move(desc));
    }
    return all;
  }();
  return descs;
}

// Scans from the front, so the first entry wins if a type is listed twice. The pointer stays valid
// because the list is static and const.
const BlockWidgetDesc* block_widget_desc(int typ) {
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    if (desc.typ == typ) return &desc;
  }
  return nullptr;
}

CQFrame_Logic_GUI_Control_Desc::CQFrame_Logic_GUI_Control_Desc(QWidget* parent, int typ)
    : CQFrame_Logic_GUI_Control(parent), m_desc(block_widget_desc(typ)) {
  Q_ASSERT(m_desc != nullptr);
  auto* grid = new QGridLayout(body());
  grid->setContentsMargins(m_desc->margin, m_desc->margin, m_desc->margin, m_desc->margin);
  grid->setSpacing(m_desc->margin);
  label_pins(inputs(), m_desc->inputs);
  add_to_grid(grid, inputs(), m_desc->input_cell);
  label_pins(outputs(), m_desc->outputs);
  add_to_grid(grid, outputs(), m_desc->output_cell);
}

void CQFrame_Logic_GUI_Control_Desc::edit_param() { run_dialog(); }

void CQFrame_Logic_GUI_Control_Desc::dialog_built(CQFrame_Logic_GUI_Control_Param&,
                                                  const std::vector<QLabel*>&) {}

int CQFrame_Logic_GUI_Control_Desc::run_dialog() {
  CQFrame_Logic_GUI_Control_Param dlg(this, &m_control);
  // Indexed by slot, with null where no number row was added. A Value row's slot must be below
  // PARAM_ROW_SLOTS, since it is used as an index without a check.
  std::vector<QLabel*> labels(PARAM_ROW_SLOTS, nullptr);
  // List positions of double fields, their lists and the fields they go
  // back to.
  struct Copy {
    int32_t position;
    QComboBox* list;
    double* field;
  };
  std::vector<Copy> copies;
  // Each row adds at most one copy, so this reservation keeps push_back from moving the entries.
  // The position handed to add_choice() thus stays at the same address while the dialog is open.
  copies.reserve(m_desc->rows.size());
  for (const BlockRowDesc& row : m_desc->rows) {
    const QString label = text_of(row.label.c_str(), row.raw);
    QComboBox* list = nullptr;
    QWidget* widget = nullptr;
    switch (row.kind) {
      case BlockRowKind::Value:
        if (auto* box = dlg.add_value(row.slot, label, *logic_field_double(m_control, row.field),
                                      &labels[row.slot])) {
          // The decimals come before the value because the box rounds to them: with one decimal
          // 0.125 would become 0.1. The value is set again from the field so that no earlier
          // rounding remains.
          box->setDecimals(row.decimals);
          box->setValue(*logic_field_double(m_control, row.field));
          dlg.set_allowed(row.slot, row.min, row.max);
          widget = box;
        }
        break;
      case BlockRowKind::CheckValue:
        widget = dlg.add_check_value(row.slot, label, *logic_field_double(m_control, row.field));
        break;
      case BlockRowKind::Check:
        widget = dlg.add_check(row.slot, label, *logic_field_int(m_control, row.field));
        break;
      case BlockRowKind::Choice:
        widget = list = dlg.add_choice(row.slot, label, *logic_field_int(m_control, row.field));
        break;
      case BlockRowKind::ChoiceCopy: {
        double* field = logic_field_double(m_control, row.field);
        // A stored 2.7 selects position 2, and "OK" writes back 2.0. Until then the field itself
        // is not touched.
        copies.push_back({whole(*field), nullptr, field});
        widget = list = copies.back().list =
            dlg.add_choice(row.slot, label, copies.back().position);
        break;
      }
    }
    if (widget && row.inert) widget->setEnabled(false);
    if (list) {
      for (const char* item : row.items) list->addItem(text_of(item, false));
    }
  }
  dialog_built(dlg, labels);
  const int ok = dlg.exec_dialog();
  if (ok) {
    // A list left without an entry keeps the stored value as it was.
    for (const Copy& copy : copies) {
      if (copy.list && copy.list->currentIndex() >= 0) *copy.field = copy.position;
    }
  }
  return ok;
}
