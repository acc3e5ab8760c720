// CQFrame_Eib_Control_Options: the modal dialog "Parameter bearbeiten..."
// in which the installer edits the type-specific parameters of a control.
// The control's show_options adds rows, each bound to one field of its
// record; exec_dialog loads the fields into the widgets and runs the dialog
// through the prompt seam; OK (accept) writes them back.
//
// Five kinds of binding with 16 places each (index 0 .. 15): number (double
// spin box), switch on a double, switch on an int, choice (combo box index
// in a double) and text. A place used twice keeps the later widget and
// field; an index above 15 adds nothing and returns null.
#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "eib_control.h"

class CQDoubleSpinBox;
class CQFrame_Eib_Control;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

class CQFrame_Eib_Control_Options : public QDialog {
  Q_OBJECT

 public:
  static constexpr int PLACES = 16;
  // Longest text a text row stores (before the terminating zero).
  static constexpr int MAX_TEXT = 127;

  // parent: the control's page canvas (m_page).
  explicit CQFrame_Eib_Control_Options(QWidget* parent);

  // A label over both columns at the current row; advances the row.
  QLabel* add_label(const QString& text);
  // Label at (row, column), spin box at (row, column + 1). The caller
  // advances the row.
  CQDoubleSpinBox* add_double_spin_box(int index, const QString& label, double* field, int column);
  // Label and combo box; advances the row. The caller adds the entries
  // (their order gives the stored index).
  QComboBox* add_combo_box(int index, const QString& label, double* field, int column);
  // Check box over two columns bound to an int (1/0) or a double (1.0/0.0).
  // The caller advances the row.
  QCheckBox* add_check_box(int index, const QString& text, int32_t* field, int column);
  QCheckBox* add_check_box_double(int index, const QString& text, double* field, int column);
  // Label and line edit bound to a text field of field_size bytes (at most
  // MAX_TEXT characters, and never more than the field holds: OK refuses a
  // longer text and says so).
  // The caller advances the row.
  QLineEdit* add_line_edit(int index, const QString& label, char* field, int column,
                           size_t field_size = CONTROL_PARAM_STR_SIZE);

  // Loads every bound field, runs the dialog modally; 1 after OK, else 0.
  int exec_dialog();
  // Stores every bound widget into its field, then closes with result 1.
  void accept() override;

  // Inner grid row at which the next row is added.
  int32_t m_row = 0;

 private:
  template <class W, class F>
  struct Place {
    W* widget = nullptr;
    F* field = nullptr;
  };

  QLabel* make_label(const QString& text, int column);
  void load_fields();

  QGridLayout* m_inner = nullptr;
  Place<CQDoubleSpinBox, double> m_numbers[PLACES];
  // What each number box showed after loading: a number the user left alone
  // keeps its field's own value (more decimals, beyond the box's range).
  double m_numbers_shown[PLACES] = {};
  Place<QCheckBox, double> m_switch_doubles[PLACES];
  Place<QCheckBox, int32_t> m_switch_ints[PLACES];
  Place<QComboBox, double> m_choices[PLACES];
  Place<QLineEdit, char> m_texts[PLACES];
  size_t m_text_sizes[PLACES] = {};
};

// After OK in an option dialog of a control type that copies its options:
// when the page editor's multi-selection holds more than one control, runs
// copy(source record, other record) for every other selected control whose
// Typ equals the source's Typ. Returns how many records were copied to.
int CopyOptionsToSelection(
    CQFrame_Eib_Control* source,
    const std::function<void(const _eib_control& from, _eib_control& to)>& copy);
