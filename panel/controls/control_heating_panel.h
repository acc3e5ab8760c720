// CQFrame_Eib_Control_Heating_Panel: the part of the mixing-circuit panel
// (type 15) and the room-controller panel (type 16) that the two share:
// the operating mode as four buttons (1 Komfort, 2 Standby, 3 Nacht,
// 4 Frost), a Hand/Auto pair on the record's own data-point slot 0, the
// three room setpoints with -/+ keys that repeat while held, the option
// rows that hide Hand/Auto and two setpoint rows, and the red or coloured
// status look of the output labels.
//
// Hand/Auto keeps the mode: when a telegram switches Hand on, the mode of
// that moment is remembered; when Auto comes back the remembered mode is
// shown and written to the block again.
//
// What the panel keeps while its widgets are not built (see the logic
// panel): readings, mode, Hand/Auto, status texts and colours.
//
// GUI thread only.
#pragma once

#include "control_logic_panel.h"

class QGridLayout;
class QLCDNumber;
class QLabel;

class CQFrame_Eib_Control_Heating_Panel : public CQFrame_Eib_Control_Logic_Panel {
  Q_OBJECT

 public:
  CQFrame_Eib_Control_Heating_Panel(QWidget* parent, const _logic_panel_family& family);

  void set_eib_control(const _eib_control& control) override;
  void update_caption() override;
  void on_timer() override;
  // A key held (its repeat waiting or running).
  bool tick_needed() const override;

  // The mode button of n pressed, the other three released (none for
  // another n).
  void show_mode(int n);
  void show_hand_auto(bool hand);

  QFrame* m_frame_modes = nullptr;
  QFrame* m_frame_status = nullptr;
  QLabel* m_label_name = nullptr;
  QLabel* m_label_room = nullptr;
  QLCDNumber* m_lcd_room = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_komfort = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_standby = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_nacht = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_frost = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_hand = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_mode_auto = nullptr;
  CQFrame_Eib_Control_PushButton* m_label_row_komfort = nullptr;
  CQFrame_Eib_Control_PushButton* m_label_row_standby = nullptr;
  CQFrame_Eib_Control_PushButton* m_label_row_nacht = nullptr;
  QLCDNumber* m_lcd_komfort = nullptr;
  QLCDNumber* m_lcd_standby = nullptr;
  QLCDNumber* m_lcd_nacht = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_komfort_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_komfort_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_standby_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_standby_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_nacht_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_nacht_plus = nullptr;
  int m_repeat_count = 0;
  bool m_repeat = false;
  double m_hand_last = 0;
  double m_mode_saved = 0;
  // What the widgets show (kept while they are not built): the readings of
  // the room and the three setpoints, the pressed mode key (0 none) and
  // Hand/Auto (-1 neither pressed, 0 Auto, 1 Hand).
  static constexpr double INITIAL_READING = 22;
  double m_reading_room = INITIAL_READING;
  double m_reading_komfort = INITIAL_READING;
  double m_reading_standby = INITIAL_READING;
  double m_reading_nacht = INITIAL_READING;
  int m_shown_mode = 0;
  int m_shown_hand = -1;

  _eib_unit m_unit_mode;
  _eib_unit m_unit_set_komfort;
  _eib_unit m_unit_set_standby;
  _eib_unit m_unit_set_nacht;
  _eib_unit m_unit_room_temp;
  _eib_unit m_unit_lock;

 public slots:
  void slot_button_mode_komfort();
  void slot_button_mode_standby();
  void slot_button_mode_nacht();
  void slot_button_mode_frost();
  void slot_button_mode_hand();
  void slot_button_mode_auto();
  void slot_button_komfort_plus();
  void slot_button_komfort_minus();
  void slot_button_standby_plus();
  void slot_button_standby_minus();
  void slot_button_nacht_plus();
  void slot_button_nacht_minus();
  // pressed() and released() of every -/+ key.
  void slot_step_pressed();
  void slot_step_released();

 protected:
  void build_widgets() override;
  // The panel's own widgets, built after the shared ones.
  virtual void build_panel() {}
  // Places the setpoint rows into m_frame's grid from first_row on; the
  // panel has placed its name and read-outs first.
  void place_rows(int first_row);
  // The status label of column (below STATUS_COLUMNS) and what it shows
  // as it is kept: its text (null: the one it was built with) and sheet.
  static constexpr int STATUS_COLUMNS = 8;
  QLabel* add_status_label(const char* text, int column);
  void set_status_text(int column, const QString& text);
  QGridLayout* m_frame_grid = nullptr;
  QGridLayout* m_modes_grid = nullptr;
  QGridLayout* m_status_grid = nullptr;
  // The room controller forgets its block number before it searches.
  bool m_reset_logic_id = false;
  // Inputs 1 to 4 of both block kinds: mode and the three setpoints.
  void take_block(const _logic_gui_control& block) override;
  // The panel's own steps of set_eib_control after the binding.
  virtual void configure_after_binding() {}
  // The shared telegram part: the mode (with busy guard), then standby and
  // night setpoints; then the base with the Hand/Auto evaluation.
  int finish_telegram(const _eib_telegram& telegram);
  void set_status(int column, const _eib_unit& unit, const QColor& active);
  void add_option_rows(CQFrame_Eib_Control_Options& dlg) override;
  void apply_option_rows() override;
  void update_common_tooltips();

 private:
  void mode_key(int n);
  void step(QLCDNumber* lcd, double& reading, const _eib_unit& unit, double sign);
  void apply_rows();
  // The widget steps of set_eib_control after the binding.
  void configure_look();
  // set_eib_control has bound the panel once: a look built later takes
  // the widget steps of the binding.
  bool m_configured = false;
  QLabel* m_status_labels[STATUS_COLUMNS] = {};
  QString m_status_texts[STATUS_COLUMNS];
  QString m_status_sheets[STATUS_COLUMNS];
  // A mode key (mode_key) is never narrower than its icon and text.
  CQFrame_Eib_Control_PushButton* make_button(const QString& text, const char* icon,
                                              QWidget* parent, bool mode_key = false);
};
