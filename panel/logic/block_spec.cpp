/*
 * Turns table entries into block widgets and their parameter dialogs. The helpers for pins, rows
 * and columns are the pieces from which entries are composed; the groups' tables are gathered once
 * into a single list that is searched by type. A widget looks up its entry on construction, keeps
 * a pointer to it and lays out its pins from it. Its dialog later walks the rows of the same entry
 * and connects them to the fields of m_control.
 */
#include "block_spec.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <utility>

#include "block_param_dialog.h"
#include "block_pins.h"
#include "shell/base/keyboard.h"

namespace {

// Texts of the block widgets are looked up under the base class's name.
constexpr const char* kTextContext = "CQFrame_Logic_GUI_Control";

QString text_of(const char* text, bool raw) {
  return raw ? QString::fromUtf8(text) : QCoreApplication::translate(kTextContext, text);
}

void label_pins(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row,
                const std::vector<BlockPinSpec>& pins) {
  for (size_t i = 0; i < pins.size(); ++i) {
    const int pin = static_cast<int>(i);
    // The lookup key has to be a char string, so the stored QString is turned back into UTF-8
    // first.
    row->set_pin_text(pin, pins[i].raw ? pins[i].text
                                       : QCoreApplication::translate(
                                             kTextContext, pins[i].text.toUtf8().constData()));
    if (pins[i].invertible) row->set_pin_flag(pin, 1);
  }
}

void add_to_grid(QGridLayout* grid, QWidget* row, const BlockCell& cell) {
  grid->addWidget(row, cell.row, cell.col, cell.rows, cell.cols);
}

// A double cut toward zero into the int range (0 for NaN).
int32_t whole(double v) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach the
  // cast, whose result is undefined for it.
  if (!(v == v)) return 0;
  // Casting a double outside the int range is undefined, so the limits are handled before the
  // cast: 3e9 gives 2147483647, while 2.9 gives 2 and -2.9 gives -2.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

}  // namespace

std::vector<BlockPinSpec> numbered_pins(const char* prefix, int count, bool invertible, int first) {
  std::vector<BlockPinSpec> pins;
  for (int i = first; i < first + count; ++i) {
    // The prefix is read as Latin-1, unlike the UTF-8 texts of named_pins(), so it should stay
    // plain ASCII.
    pins.push_back({QString::fromLatin1(prefix) + QString::number(i), invertible});
  }
  return pins;
}

BlockRowSpec param_row(int slot, const char* label, int param, int decimals) {
  return {BlockRowKind::Value, slot, label, logic_param_field(param), {}, false, decimals};
}

std::vector<BlockRowSpec> numbered_value_rows(const char* prefix, int count, int first_slot,
                                              int first_param) {
  std::vector<BlockRowSpec> rows;
  for (int k = 0; k < count; ++k) {
    // Labels count from 1 while slots and parameters count from their given starts: with both
    // starts at 0, the first row is "<prefix>1" in slot 0 on parameter 0.
    rows.push_back({BlockRowKind::Value, first_slot + k, prefix + std::to_string(k + 1),
                    logic_param_field(first_param + k)});
  }
  return rows;
}

std::vector<BlockPinSpec> named_pins(std::initializer_list<const char*> texts, bool raw) {
  std::vector<BlockPinSpec> pins;
  for (const char* text : texts) pins.push_back({QString::fromUtf8(text), false, raw});
  return pins;
}

BlockWidgetSpec column_spec(int typ, std::vector<BlockPinSpec> inputs,
                            std::vector<BlockPinSpec> outputs, int margin,
                            std::vector<BlockRowSpec> rows) {
  // The sizes are taken before the vectors are moved into the result, since a moved-from vector
  // would no longer give the pin count. Eight inputs and one output span 8 rows and 1 row.
  const int n_in = static_cast<int>(inputs.size()), n_out = static_cast<int>(outputs.size());
  return {typ,
          std::move(inputs),
          std::move(outputs),
          margin,
          {0, 0, n_in, 2},
          {0, 2, n_out, 2},
          std::move(rows)};
}

const std::vector<BlockWidgetSpec>& block_widget_specs() {
  // Built on the first call and not changed afterwards, so the pointers that block_widget_spec()
  // hands out and the widgets keep stay valid.
  static const std::vector<BlockWidgetSpec> specs = [] {
    std::vector<BlockWidgetSpec> all;
    // A new group has to be added to this list, or block_widget_spec() returns nullptr for its
    // types.
    for (auto group : {gate_block_specs, selector_block_specs, compare_block_specs,
                       alarm_block_specs, counter_block_specs, request_block_specs,
                       logging_block_specs, mixer_block_specs, heating_block_specs}) {
      for (BlockWidgetSpec& spec : group()) all.push_back(std::move(spec));
    }
    return all;
  }();
  return specs;
}

const BlockWidgetSpec* block_widget_spec(int typ) {
  for (const BlockWidgetSpec& spec : block_widget_specs()) {
    // The first match wins, so with a type listed twice the earlier group's entry is used.
    if (spec.typ == typ) return &spec;
  }
  return nullptr;
}

CQFrame_Logic_GUI_Control_Spec::CQFrame_Logic_GUI_Control_Spec(QWidget* parent, int typ)
    : CQFrame_Logic_GUI_Control(parent), m_spec(block_widget_spec(typ)) {
  Q_ASSERT(m_spec != nullptr);
  auto* grid = new QGridLayout(body());
  grid->setContentsMargins(m_spec->margin, m_spec->margin, m_spec->margin, m_spec->margin);
  grid->setSpacing(m_spec->margin);
  label_pins(inputs(), m_spec->inputs);
  add_to_grid(grid, inputs(), m_spec->input_cell);
  label_pins(outputs(), m_spec->outputs);
  add_to_grid(grid, outputs(), m_spec->output_cell);
}

void CQFrame_Logic_GUI_Control_Spec::edit_param() { run_dialog(); }

void CQFrame_Logic_GUI_Control_Spec::dialog_built(CQFrame_Logic_GUI_Control_Param&,
                                                  const std::vector<QLabel*>&) {}

int CQFrame_Logic_GUI_Control_Spec::run_dialog() {
  CQFrame_Logic_GUI_Control_Param dlg(this, &m_control);
  // Indexed by slot, so every row's slot must be below PARAM_ROW_SLOTS. Slots without a number row
  // keep a null label.
  std::vector<QLabel*> labels(PARAM_ROW_SLOTS, nullptr);
  // List positions of double fields, and the fields they go back to.
  std::vector<std::pair<int32_t, double*>> copies;
  // Room for one copy per row means emplace_back never reallocates. The list rows work on the
  // first member of these pairs while the dialog runs, so the pairs must not move.
  copies.reserve(m_spec->rows.size());
  for (const BlockRowSpec& row : m_spec->rows) {
    const QString label = text_of(row.label.c_str(), row.raw);
    QComboBox* list = nullptr;
    switch (row.kind) {
      case BlockRowKind::Value:
        if (auto* box = dlg.add_value(row.slot, label, *logic_field_double(m_control, row.field),
                                      &labels[row.slot])) {
          // A number box rounds to its decimals, so these are set first and the value is then set
          // again from the field.
          box->setDecimals(row.decimals);
          box->setValue(*logic_field_double(m_control, row.field));
        }
        break;
      case BlockRowKind::CheckValue:
        dlg.add_check_value(row.slot, label, *logic_field_double(m_control, row.field));
        break;
      case BlockRowKind::Check:
        dlg.add_check(row.slot, label, *logic_field_int(m_control, row.field));
        break;
      case BlockRowKind::Choice:
        list = dlg.add_choice(row.slot, label, *logic_field_int(m_control, row.field));
        break;
      case BlockRowKind::ChoiceCopy: {
        double* field = logic_field_double(m_control, row.field);
        // A field of 2.7 selects position 2; after "OK" it holds 2.0, and after a cancel still
        // 2.7.
        copies.emplace_back(whole(*field), field);
        list = dlg.add_choice(row.slot, label, copies.back().first);
        break;
      }
    }
    if (list) {
      // The order of the items is their meaning, as the position is what gets stored. Items are
      // translated even when the row's label is raw.
      for (const char* item : row.items) list->addItem(text_of(item, false));
    }
  }
  dialog_built(dlg, labels);
  const int ok = dlg.exec_dialog();
  if (ok) {
    for (const auto& [position, field] : copies) *field = position;
  }
  return ok;
}
