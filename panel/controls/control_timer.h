// CQFrame_Eib_Control_TIMER, control type 11: a kitchen-timer countdown on
// a page. Hours, minutes and seconds are set with arrow buttons or typed;
// single or repeating run; an optional sound from the sounds folder. When
// the countdown runs out the control wakes the screen, shows its page,
// plays the sound once and writes StandValue to data-point slot 0; in
// repeat mode it starts again. A title row shows the caption, the date and
// the time of day.
//
// What the user sets lives only in the running control. Telegrams never
// start, stop or change the countdown (only the base's lock and hide).
// The one-second tick is a Qt object timer of the control (timerEvent ->
// tick()); the date and time come from the clock seam. The timer runs
// while the control is shown or its countdown runs; shown again, the title
// row shows the time of that moment at once.
//
// The widgets are built with the control's look (update_style_sheet): on a
// page not shown yet, when the page is first shown; until then the tick
// has nothing to show (the countdown starts only from the shown control).
//
// GUI thread only.
#pragma once

#include <memory>

#include "visu/qframe_eib_control.h"

class QFrame;
class QLabel;
class CQDoubleSpinBox;
class CQFrame_Eib_Control_PushButton;
class CControl_Menu_Dialog;

class CQFrame_Eib_Control_TIMER : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_TIMER(QWidget* parent);
  ~CQFrame_Eib_Control_TIMER() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;

  // The one-second step: date and time labels, countdown.
  void tick();
  // Builds the widgets now unless they are built.
  void build_look();
  bool look_built() const { return m_frame_title != nullptr; }
  bool clock_running() const { return m_timer_id != 0; }
  // True when "Wiederholen" is shown pressed.
  bool repeat_mode() const;
  // The sound folder's *.wav names as the chooser offers them (entry n is
  // identifier n + 1).
  QStringList sound_names() const;

  QFrame* m_frame_title = nullptr;
  QFrame* m_frame_mode = nullptr;
  QFrame* m_frame_sound = nullptr;
  QFrame* m_frame_start_stop = nullptr;
  QLabel* m_label_caption = nullptr;
  QLabel* m_label_date = nullptr;
  QLabel* m_label_time = nullptr;
  QLabel* m_label_h = nullptr;
  QLabel* m_label_m = nullptr;
  QLabel* m_label_s = nullptr;
  CQDoubleSpinBox* m_spin_h = nullptr;
  CQDoubleSpinBox* m_spin_m = nullptr;
  CQDoubleSpinBox* m_spin_s = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_start = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_stop = nullptr;
  QLabel* m_label_countdown = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_h_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_h_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_m_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_m_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_s_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_s_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_single = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_repeat = nullptr;
  // The sound chooser last built (child of the control); null before.
  CControl_Menu_Dialog* m_menu_sound = nullptr;
  QLabel* m_label_sound = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_sound = nullptr;
  // The chosen sound (this control's own, not the base's action sound).
  std::unique_ptr<CControl_Sound> m_sound;
  int m_remaining = 0;
  bool m_running = false;

 public slots:
  void slot_button_h_plus_clicked();
  void slot_button_h_minus_clicked();
  void slot_button_m_plus_clicked();
  void slot_button_m_minus_clicked();
  void slot_button_s_plus_clicked();
  void slot_button_s_minus_clicked();
  void slot_button_typ_single_clicked();
  void slot_button_typ_repeat_clicked();
  void slot_button_action_sound_clicked();
  void slot_popup_sound(int id);
  void slot_button_start_timer_clicked();
  void slot_button_stop_timer_clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void timer_expired();
  void set_countdown_background(const QColor& color);
  CQFrame_Eib_Control_PushButton* make_button(const QString& text, QWidget* parent);
  CQFrame_Eib_Control_PushButton* make_arrow(const char* direction,
                                             void (CQFrame_Eib_Control_TIMER::*slot)());
  CQDoubleSpinBox* make_field(int maximum);

  // The 1-second clock: runs while the control is shown or counts down.
  int m_timer_id = 0;
  void start_clock();
  // The title row's date and time of now.
  void show_clock();
};
