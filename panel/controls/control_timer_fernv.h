// CQFrame_Eib_Control_Timer_Fernv (control type 17, "Uhr
// Fernverstellung"): one channel of one of the 32 time programs on a page.
// Shows and edits the channel's on and off time, weekdays and active flag
// in the panel's time-program table; two seconds after the last change the
// whole quarzel_timers.ini is written and transferred to the daemon (once
// for any number of changes). The title shows the channel's caption and,
// every two seconds while the control is shown (and at once when it is
// shown), whether the channel is on now; it can open the time programs
// page. The page tick reaches the control only while a change waits for its
// save or a held key repeats. When the daemon sends quarzel_timers.ini (another panel
// changed it), the fields follow; the fields of a change of this panel that
// is still waiting to be saved keep its values, and its save writes only
// them over the file as it lies then (a field both panels changed is
// asked about, and kept unsent by default). A change waiting or kept
// stays on the control also when another editor of this panel (the time
// programs page) reads the table again or saves the file: the control
// shows it again and its next save carries it.
//
// The widgets are built with the control's look (update_style_sheet): on a
// page not shown yet, when the page is first shown; they then show the
// channel as the table holds it.
#pragma once

#include <QStringList>
#include <vector>

#include "shell/base/link_port.h"
#include "shell/base/timers_file.h"
#include "timer_program.h"
#include "visu/qframe_eib_control.h"

class CQDoubleSpinBox;
class CQFrame_Eib_Control_PushButton;
class QLabel;
class QMenu;

class CQFrame_Eib_Control_Timer_Fernv : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int REPEAT_DELAY_TICKS = 8;
  // Ticks from the last change to the save.
  static constexpr int SAVE_TICKS = 20;
  // Between two title refreshes while the control is shown.
  static constexpr int DISPLAY_MS = 2000;

  explicit CQFrame_Eib_Control_Timer_Fernv(QWidget* parent);
  // A change not yet saved (the 2 s wait) is saved and sent when the control
  // goes (page reloaded, panel closed): the daemon would not learn it. No
  // box opens then: a field another panel changed too keeps its copy.
  ~CQFrame_Eib_Control_Timer_Fernv() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_tooltip() override;
  void update_style_sheet() override;
  void on_timer() override;
  bool tick_needed() const override;
  // A file from the daemon: the timers file shows the reloaded table.
  void OnLinkMsg(int id, uint32_t size, const char* payload);
  void show_options() override;

  // Moves the shown channel between the widgets and the table: save true
  // stores the fields into the table (and starts the save countdown),
  // false fills them from it.
  void show_timer(bool save);

  // Builds the widgets now unless they are built.
  void build_look();
  bool look_built() const { return m_button_title != nullptr; }

  QLabel* m_label_on = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_title = nullptr;
  QLabel* m_label_off = nullptr;
  CQDoubleSpinBox* m_spin_on_h = nullptr;
  CQDoubleSpinBox* m_spin_on_m = nullptr;
  CQDoubleSpinBox* m_spin_off_h = nullptr;
  CQDoubleSpinBox* m_spin_off_m = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_on_0_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_on_1_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_on_0_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_on_1_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_off_0_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_off_1_plus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_off_0_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_off_1_minus = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_day[7] = {};
  CQFrame_Eib_Control_PushButton* m_button_typ = nullptr;
  bool m_busy = false;
  int m_repeat_count = 0;
  bool m_repeat = false;
  // The title's refresh timer: runs while the control is shown.
  int m_display_timer = 0;
  bool display_running() const { return m_display_timer != 0; }
  int m_save_countdown = 0;
  QMenu* m_menu_timer = nullptr;
  QStringList m_weekday_names;
  unsigned m_timer = 0;
  unsigned m_channel = 0;

 public slots:
  void slot_button_goto_page();
  void slot_popup_sel_timer(int id);
  void slot_button_on_0_plus();
  void slot_button_on_0_minus();
  void slot_button_on_1_plus();
  void slot_button_on_1_minus();
  void slot_button_off_0_plus();
  void slot_button_off_0_minus();
  void slot_button_off_1_plus();
  void slot_button_off_1_minus();
  void slot_step_pressed();
  void slot_step_released();
  void slot_weeekday_clicked(int day);
  void slot_button_typ();

 protected:
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  // In run mode a control's Password guards the keys: a press while the
  // password is not given asks for it and goes no further (the user
  // operates the key again), as on every other control that writes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The fields of a channel this control changes, as bits.
  enum : unsigned { FIELD_ON = 1, FIELD_OFF = 2, FIELD_WEEKDAYS = 4, FIELD_ENABLE = 8 };
  // The shown channel's fields: the installer's change, and the channel as
  // the file held it before.
  struct _channel_edit {
    _timer_time on;
    _timer_time off;
    uint8_t weekdays = 0;
    int32_t enable = 0;
    // The FIELD_ bits of the fields that differ from o.
    unsigned differs(const _channel_edit& o) const;
  };

  void limit_indexes();
  // Starts the title's refresh timer when the control is built and shown.
  void start_display();
  // The widget steps of set_eib_control.
  void configure_look();
  bool m_configured = false;
  // The title, the active key, the time steps and the weekday keys.
  std::vector<QWidget*> keys() const;
  _timer& shown() const;
  void step(CQDoubleSpinBox* spin, int delta);
  void show_active();
  void apply_visibility();
  // The shown channel's fields as the table holds them.
  _channel_edit channel_now() const;
  // Before a change: with none pending, the channel as the table holds it
  // is the base of the change.
  void begin_edit();
  // Puts the fields the installer changed back into the table (while the
  // channel of the change is shown).
  void put_edit_back();
  void mark_changed();
  // Writes the table and sends it over the file as it lies now: what this
  // control changed goes over another panel's save (CTimersFile). asks
  // false (the control goes): a field both changed is kept both ways
  // unasked.
  void save_and_transfer(bool asks = true);
  void refresh_title();
  QString channel_caption() const;

  // A change waits for its save (or was kept unsent over another panel's
  // change of the same field).
  bool m_edit_pending = false;
  _channel_edit m_edit;
  _channel_edit m_edit_base;
  // The program and channel of the change.
  unsigned m_edit_timer = 0;
  unsigned m_edit_channel = 0;
  // The timers file as the control showed it last.
  CTimersFile m_file;
  // The off time the fields showed when the channel was loaded: an off time
  // the fields cannot show (24:00, the end of the day) stays as stored
  // unless the off time itself is stepped.
  double m_loaded_off_h = 0;
  double m_loaded_off_m = 0;
  CLinkSubscription m_link;
};
