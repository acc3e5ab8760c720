// CQFrame_Logic_GUI_Control_Param: the modal dialog in which the installer
// edits the settings of one logic block. A block type's edit_param builds
// it over the block record, adds rows bound to record fields (number, check
// box on an int, check box on a double, choice), tunes the returned widgets
// where it needs to, runs it with exec_dialog and lets it go. Every dialog
// also shows the cyclic-send period and the (read-only) active state.
//
// Nothing is written before "OK", and "OK" writes back only the rows whose
// widget the installer changed: a number with more decimals than its box
// shows keeps its value unless it was edited, and a choice whose stored
// value matches none of its items keeps that value unless an item was
// picked. The dialog runs through the panel's prompt seam. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "logic_record.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class CQDoubleSpinBox;

// Rows of one kind a dialog can bind (number and check rows; choices: 2).
constexpr int PARAM_ROW_SLOTS = 16;
constexpr int PARAM_CHOICE_SLOTS = 2;
// Grid rows of the fixed part, below at most 18 added rows.
constexpr int PARAM_GRID_ZYKL = 18;
constexpr int PARAM_GRID_ACTIVE = 19;
constexpr int PARAM_GRID_BUTTONS = 21;
// Range of every number row's box.
constexpr double PARAM_NUMBER_LIMIT = 1000000.0;
// Range of the cyclic-send box in seconds.
constexpr int PARAM_ZYKL_MAX = 32000;

class CQFrame_Logic_GUI_Control_Param : public QDialog {
  Q_OBJECT

 public:
  CQFrame_Logic_GUI_Control_Param(QWidget* parent, _logic_gui_control* record);

  // A labelled number box on field (slot 0..15); null for a slot above 15.
  CQDoubleSpinBox* add_value(int index, const QString& label, double& field,
                             QLabel** label_out = nullptr);
  // The values the number row in slot index takes. "OK" while the row
  // shows a value outside them is refused with a notice that names the row
  // and the range, and the dialog stays open (nothing is written).
  void set_allowed(int index, double min, double max);

  // A check box on an int field (slot 0..15); null for a slot above 15.
  QCheckBox* add_check(int index, const QString& label, int32_t& field);
  // A check box on a double field, 1.0 or 0.0 (slot 0..15).
  QCheckBox* add_check_value(int index, const QString& label, double& field);
  // A labelled, empty list on an int field (slot 0 or 1); the caller
  // appends the items, item n standing for the value n.
  QComboBox* add_choice(int index, const QString& label, int32_t& field);

  // Loads every row from its field, runs the dialog modally through the
  // prompt seam and returns 1 after "OK", 0 otherwise.
  int exec_dialog();

  QSpinBox* zykl_box() const { return m_zykl_box; }
  QCheckBox* active_box() const { return m_active_box; }
  CQDoubleSpinBox* number_box(int index) const { return m_number_boxes[index]; }
  QCheckBox* check_box(int index) const { return m_check_boxes[index]; }
  QCheckBox* flag_box(int index) const { return m_flag_boxes[index]; }
  QComboBox* choice_box(int index) const { return m_choice_boxes[index]; }

 public slots:
  void accept() override;

 private:
  void load_rows();
  // The first number row showing a value outside its allowed range, told
  // to the installer; false when every row is in range.
  bool refuse_out_of_range();
  QLabel* add_label(const QString& text);
  // A check box spanning both columns of the next row.
  QCheckBox* add_check_row(const QString& label, bool checked);

  QGridLayout* m_layout;
  _logic_gui_control* m_record;
  CQDoubleSpinBox* m_number_boxes[PARAM_ROW_SLOTS] = {};
  double* m_number_fields[PARAM_ROW_SLOTS] = {};
  QCheckBox* m_check_boxes[PARAM_ROW_SLOTS] = {};
  int32_t* m_check_fields[PARAM_ROW_SLOTS] = {};
  QCheckBox* m_flag_boxes[PARAM_ROW_SLOTS] = {};
  double* m_flag_fields[PARAM_ROW_SLOTS] = {};
  QComboBox* m_choice_boxes[PARAM_CHOICE_SLOTS] = {};
  int32_t* m_choice_fields[PARAM_CHOICE_SLOTS] = {};
  QLabel* m_number_labels[PARAM_ROW_SLOTS] = {};
  double m_allowed_min[PARAM_ROW_SLOTS];
  double m_allowed_max[PARAM_ROW_SLOTS];
  QSpinBox* m_zykl_box;
  QCheckBox* m_active_box;
  int m_next_row = 0;

  // What each row showed when the dialog opened; "OK" writes a row only
  // when its widget differs from it.
  double m_number_shown[PARAM_ROW_SLOTS] = {};
  bool m_check_shown[PARAM_ROW_SLOTS] = {};
  bool m_flag_shown[PARAM_ROW_SLOTS] = {};
  int m_choice_shown[PARAM_CHOICE_SLOTS] = {};
  int m_zykl_shown = 0;
  bool m_active_shown = false;
};
