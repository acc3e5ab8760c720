// The generic form of the settings pages: the inputs of a page's plain
// fields are built from rows that each hold an IniField (member of the
// page's record, kind, widget kind, label, range) and the field's place on
// the page's grid. The same rows copy the record into the inputs and the
// inputs back into the record, so a page only writes hand-made code for
// what goes beyond loading and saving.
//
//   #define ABI(m) INI_AT(_abi_config, m)
//   const FormRow kRows[] = {
//       FormUse(ABI(m_fuse_it), 0, 0, "Verwenden").Span(1, 2),
//       FormLine(ABI(CommPort), 1, 1, TR("Schnittstelle")).Width(130),
//   };
//   m_form.Build(this, grid, "CQFrame_Sys_Settings_Abi", kRows);
//   m_form.Load(&g_config.m_abi_config);
//
// A repeated row (Repeat) stands for consecutive elements of an array
// member; consecutive repeated rows are built element by element, so the
// inputs of one element follow each other in the focus chain.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "ini_table.h"

class QGridLayout;
class QWidget;

struct FormRow {
  IniField field;
  int row = 0, column = 0;  // of the input; a label of a non-check input is left of it
  int row_span = 1, column_span = 1;
  int max_width = 0;                   // 0: none
  int max_length = 0;                  // line edits; 0: none
  const char* suffix = nullptr;        // spin boxes, not translated
  const char* style = nullptr;         // style sheet of the input
  const char* const* items = nullptr;  // entries of a choice
  int item_count = 0;
  bool items_translated = false;  // entries shown in the panel's language
  bool follows_use = true;        // enabled only while the Use row is checked
  // Repeated rows: element r at row + r % per_column and column +
  // column_step * (r / per_column); the label gets r + 1 for its "%1".
  int per_column = 0, column_step = 0;

  // clang-format off
  constexpr FormRow Span(int rows, int columns) const { FormRow r = *this; r.row_span = rows; r.column_span = columns; return r; }
  constexpr FormRow Width(int width) const { FormRow r = *this; r.max_width = width; return r; }
  constexpr FormRow Length(int length) const { FormRow r = *this; r.max_length = length; return r; }
  constexpr FormRow Suffix(const char* text) const { FormRow r = *this; r.suffix = text; return r; }
  constexpr FormRow Style(const char* sheet) const { FormRow r = *this; r.style = sheet; return r; }
  constexpr FormRow Free() const { FormRow r = *this; r.follows_use = false; return r; }
  constexpr FormRow Repeat(int count) const { FormRow r = *this; r.field.repeat = count; return r; }
  constexpr FormRow Columns(int rows_per_column, int step) const {
    FormRow r = *this; r.per_column = rows_per_column; r.column_step = step; return r;
  }
  template <size_t N>
  constexpr FormRow Items(const char* const (&list)[N]) const {
    FormRow r = *this; r.items = list; r.item_count = static_cast<int>(N); return r;
  }
  // Entries that are words, shown in the panel's language (the record
  // stores the index).
  template <size_t N>
  constexpr FormRow TranslatedItems(const char* const (&list)[N]) const {
    FormRow r = Items(list); r.items_translated = true; return r;
  }
  // clang-format on
};

// The parities of a serial line, in the order of their stored number.
extern const char* const kFormParities[3];

// A table of rows: an array of them, or none.
struct FormRows {
  const FormRow* rows = nullptr;
  size_t count = 0;
  constexpr FormRows() = default;
  template <size_t N>
  constexpr FormRows(const FormRow (&list)[N]) : rows(list), count(N) {}
};

// A row of member at: a text member (or an unsigned number, FormNumberLine)
// as a line edit; a 32-bit or 8-bit number as check box, Use box, spin box
// (lo..hi), choice (the index) or choice of numbers (the number).
constexpr FormRow FormOf(IniWidget widget, IniMember at, int row, int column, const char* label,
                         bool text = false) {
  const IniKind kind = text ? IniKind::Text : at.size == 1 ? IniKind::Byte : IniKind::Int;
  FormRow r;
  r.field = IniMake("", kind, at, 0).Form(widget, label);
  r.row = row;
  r.column = column;
  return r;
}
// clang-format off
constexpr FormRow FormCheck(IniMember at, int row, int column, const char* label) { return FormOf(IniWidget::Check, at, row, column, label); }
constexpr FormRow FormUse(IniMember at, int row, int column, const char* label) { return FormOf(IniWidget::Use, at, row, column, label); }
constexpr FormRow FormLine(IniMember at, int row, int column, const char* label = nullptr) { return FormOf(IniWidget::Line, at, row, column, label, true); }
constexpr FormRow FormNumberLine(IniMember at, int row, int column, const char* label = nullptr) { return FormOf(IniWidget::Line, at, row, column, label); }
constexpr FormRow FormChoice(IniMember at, int row, int column, const char* label = nullptr) { return FormOf(IniWidget::Choice, at, row, column, label); }
constexpr FormRow FormNumbers(IniMember at, int row, int column, const char* label = nullptr) { return FormOf(IniWidget::NumberChoice, at, row, column, label); }
constexpr FormRow FormSpin(IniMember at, int row, int column, const char* label, int lo, int hi) {
  FormRow r = FormOf(IniWidget::Spin, at, row, column, label); r.field = r.field.Clamp(lo, hi); return r;
}
// clang-format on

class CSettingsForm {
 public:
  // Builds the inputs of rows on page into grid; labels are translated in
  // context (the page's class name). A page may build several tables in
  // turn (its own widgets between them keep their place in the focus
  // chain); rows are then numbered on across the tables.
  void Build(QWidget* page, QGridLayout* grid, const char* context, FormRows rows);

  // Record to inputs, then the enabling of a Use row.
  void Load(const void* record);
  // Inputs to record (never the reverse).
  void Save(void* record) const;
  // The inputs that follow the Use row (and the widgets added with
  // FollowUse) enabled as its check box is checked.
  void UpdateEnabled();
  // A widget of the page's own that follows the Use row as well.
  void FollowUse(QWidget* widget) { m_followers.push_back(widget); }

  // Hands the inputs, in the order they were built, to the page's members
  // (the first inputs, as many as named).
  template <class... Widgets>
  void Bind(Widgets*&... widgets) {
    size_t i = 0;
    ((widgets = static_cast<Widgets*>(Nth(i++))), ...);
  }
  // The input of row index (counted over the tables built) and element.
  QWidget* Input(size_t row, int element = 0) const;
  template <class Widget>
  Widget* Get(size_t row, int element = 0) const {
    return static_cast<Widget*>(Input(row, element));
  }

 private:
  struct Built {
    const FormRow* row;
    size_t index;
    int element;
    QWidget* input;
  };
  QWidget* Nth(size_t i) const { return i < m_inputs.size() ? m_inputs[i].input : nullptr; }
  void BuildOne(QWidget* page, QGridLayout* grid, const char* context, const FormRow& row,
                size_t index, int element);

  std::vector<Built> m_inputs;
  size_t m_rows = 0;  // rows of the tables built so far
  std::vector<QWidget*> m_followers;
  QWidget* m_use = nullptr;
};
