// CQFrame_Eib_Control_RGB_Fernv (control type 23, "RGB Fernverstellung"):
// the remote panel of one RGB lighting block (logic block type 13). Shows
// the block's red, green and blue outputs and a swatch of the mixed
// colour; picks a colour in a colour dialog; switches the automatic colour
// cycle; sets cycle and transition time with -/+ keys that repeat while
// held; recalls one of the block's eight stored colours with F1 to F8 and
// stores the shown colour into one of them when its key is held for ten
// ticks.
#pragma once

#include "control_logic_panel.h"

class QLCDNumber;
class QLabel;

class CQFrame_Eib_Control_RGB_Fernv : public CQFrame_Eib_Control_Logic_Panel {
  Q_OBJECT

 public:
  static constexpr int COLOURS = 8;
  // Ticks an F key is held before it stores the colour.
  static constexpr int STORE_TICKS = 10;

  explicit CQFrame_Eib_Control_RGB_Fernv(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void update_caption() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void on_timer() override;
  // A key held (its repeat waiting or running, an F key waiting to store).
  bool tick_needed() const override;
  void set_control_geometry(int x, int y, int width, int height) override;

  // The colour of the three displays.
  QColor shown_colour() const;

  QLabel* m_label_name = nullptr;
  QLCDNumber* m_lcd_red = nullptr;
  QLCDNumber* m_lcd_green = nullptr;
  QLCDNumber* m_lcd_blue = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_sel_color = nullptr;
  QLCDNumber* m_lcd_time_auto = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_time_auto_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_time_auto_plus = nullptr;
  QLCDNumber* m_lcd_time_dimm = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_time_dimm_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_time_dimm_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_auto = nullptr;
  QLabel* m_label_auto = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_f[COLOURS] = {};
  int m_repeat_count = 0;
  bool m_repeat = false;
  int m_f_count = 0;
  // What the widgets show (kept while they are not built): the three
  // colour readings and the two times, the Automatik state (-1 not shown
  // yet, else running or not), the sheets of the name swatch and of the F
  // keys (null: none yet).
  double m_reading_red = 0;
  double m_reading_green = 0;
  double m_reading_blue = 0;
  double m_reading_time_auto = 0;
  double m_reading_time_dimm = 0;
  int m_auto_shown = -1;
  bool m_auto_down = false;
  QString m_swatch_sheet;
  QString m_f_sheets[COLOURS];

  _eib_unit m_unit_auto;
  _eib_unit m_unit_time_auto;
  _eib_unit m_unit_sel_color;
  _eib_unit m_unit_color[COLOURS];
  _eib_unit m_unit_time_dimm;
  _eib_unit m_unit_red;
  _eib_unit m_unit_green;
  _eib_unit m_unit_blue;

 public slots:
  void slot_button_time_auto_plus();
  void slot_button_time_auto_minus();
  void slot_button_time_dimm_plus();
  void slot_button_time_dimm_minus();
  void slot_step_pressed();
  void slot_step_released();
  void slot_button_f1_clicked(CQFrame_Eib_Control_PushButton* button);
  void slot_button_f1_pressed(CQFrame_Eib_Control_PushButton* button);
  void slot_button_f1_released(CQFrame_Eib_Control_PushButton* button);
  void slot_button_auto();
  void slot_button_sel_color();

 protected:
  void build_widgets() override;
  void take_block(const _logic_gui_control& block) override;
  void update_unit_tooltips() override;

 private:
  void time_step(QLCDNumber* lcd, double& reading, const _eib_unit& unit, double step);
  void show_auto_state(bool running);
  void set_f_sheet(int i, const QString& sheet);
  // The widget steps of set_eib_control after the binding.
  void configure_look();
  void fit_auto_label();
  bool m_configured = false;
  bool m_geometry_set = false;
  void refresh_swatch();
  void colour_key(int n);
};
