// The installer's tool blocks of the logic editor: the bus test block
// (writes values by hand to the data points of its eight outputs), the
// telegram monitor (lists the telegrams that reach the panel) and the
// comment (a yellow note). None opens the parameter dialog. GUI thread only.
#pragma once

#include <QString>

#include "block_widget.h"
#include "eib_telegram.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;
class CQDoubleSpinBox;

// Rows of the bus test block and outputs of both tool blocks with pins.
constexpr int TOOL_BLOCK_ROWS = 8;
// The monitor keeps at most this many lines; the oldest go first.
constexpr int TGM_MON_MAX_LINES = 2000;

// One monitor line for a telegram (without the time prefix): addresses,
// value, data bytes (not for texts) and command, padded to their columns,
// ended by "\n".
QString tgm_monitor_line(const _eib_telegram& tel);
// True when the telegram is to be listed for the output units: units of EIS
// type 0 do not count; with none counting every telegram passes, otherwise
// one whose group address is the write or a listen address of a counted
// unit (0/0/0 never matches).
bool tgm_monitor_passes(const _eib_telegram& tel, const _eib_unit* units, int count);

class CQFrame_Logic_GUI_Control_EibTest : public CQFrame_Logic_GUI_Control {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_EibTest(QWidget* parent);
  // Shows the live output values in the value boxes without writing.
  void update_values() override;

  CQDoubleSpinBox* m_preset_box[TOOL_BLOCK_ROWS];
  QPushButton* m_send_button[TOOL_BLOCK_ROWS];
  QPushButton* m_on_button[TOOL_BLOCK_ROWS];
  QPushButton* m_off_button[TOOL_BLOCK_ROWS];
  QPushButton* m_momentary_button[TOOL_BLOCK_ROWS];

 public slots:
  void slot_send(int row);
  void slot_on(int row);
  void slot_off(int row);
  void slot_valueChanged(int row, double value);

 private:
  // Sets the value box of a row without writing.
  void set_box(int row, double value);
  // Writes value to the data point of output row; refuses an unbound row.
  void write(int row, double value);

  bool m_updating = false;
};

class CQFrame_Logic_GUI_Control_TGM_MON : public CQFrame_Logic_GUI_Control {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_TGM_MON(QWidget* parent);
  void set_logic_control(const _logic_gui_control& control) override;
  // Lists the telegram while the logic editor page is shown (whichever of
  // its pages the monitor lies on) and it passes the filter of the output
  // units.
  void add_telegram(const _eib_telegram& tel);

  QTextEdit* m_monitor_text;
  QPushButton* m_copy_button;
  QPushButton* m_clear_button;
  QCheckBox* m_log_time;

 public slots:
  void slot_copy();
  void slot_clear();

 private:
  // True while the editor page holding the monitor is shown.
  bool listening() const;
};

class CQFrame_Logic_GUI_Control_Comment : public CQFrame_Logic_GUI_Control {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_Comment(QWidget* parent);
  void set_logic_control(const _logic_gui_control& control) override;
  // Edits the text on the on-screen keyboard.
  void edit_param() override;
  // Shows Name, the two characters "\n" as a line break.
  void update_text();

  QLabel* m_comment_label;
};
