// CQFrame_Timer: the time programs page of the system menu, on which users
// edit the 32 time programs of quarzel_timers.ini (sections Timer_%d). The
// page works on its own copies of the 32 records (m_timer_copy): the widgets
// show one of them (m_act_timer); to "store" a program takes the widgets
// into its copy and, when the copy differs from what the timers file holds,
// writes the record and the file and transfers it to the daemon (message
// 60); to "load" a program reads it again from the timers file and shows
// it. Once a second the page evaluates all time programs for display and
// logs the channels that go on or off.
//
// Page level (navigation, saving, copying, resetting, the year calendar,
// the status tick, server messages) is in timer_page.cpp; the widgets of one
// program and the per-channel slots are in timer_page_editor.cpp.
//
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <cstdint>

#include "shell/base/timers_file.h"
#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"
#include "shell/base/unsaved_edits.h"
#include "timer_program.h"

class CDlg_Select_Eib_Unit;
class CQDoubleSpinBox;
class CQLineEdit;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

class CQFrame_Timer : public CQFrame_FKey {
  Q_OBJECT

 public:
  // Function keys.
  static constexpr int KEY_PREV = 0;
  static constexpr int KEY_NEXT = 1;
  static constexpr int KEY_SAVE = 2;
  static constexpr int KEY_BACK = 5;
  static constexpr int KEY_SHOW_TIMES = 6;
  static constexpr int KEY_COPY = 7;
  static constexpr int KEY_RESET = 8;
  static constexpr int WEEKDAYS = 7;
  // Characters of a program's name or a channel's description.
  static constexpr int TEXT_LIMIT = TIMER_TEXT_SIZE - 1;

  explicit CQFrame_Timer(QWidget* parent);
  ~CQFrame_Timer() override;

  void ShowDlg();
  // Some copy differs from the timers file (the widgets taken into the copy
  // of the program on display first).
  bool HasUnsavedEdits();
  // Hides the page without saving (another page comes, perhaps unasked): the
  // program on display is set aside into its copy, its edits unsaved. Only
  // the installer's "Speichern", "Zurück" or his Yes to the question on
  // leaving saves them.
  void HideDlg();
  // Shows program index / 8 on the tab of channel index % 8 (0 .. 255;
  // other values change nothing).
  void SelectTimerChannel(int index);
  // A received quarzel_timers.ini (message 62) reloads the copies.
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // All 32 records from the timers file into g_timers and the copies.
  void ReloadTimers();
  // Writes every copy that differs from the timers file, then the file once
  // and transfers it once; nothing when none differs.
  void SaveTimers();
  // store: widgets into the copy of program n, saved at once when it
  // changed; else program n read again from the timers file and shown
  // (a copy set aside with edits is shown as it is, still unsaved).
  void ShowTimer(int n, bool store);
  void OnFKey(int index) override;
  void web_click(uint32_t) override {}
  void write_image_map(QTextStream&) override {}
  void BuildTimerMenu();
  // Text, icon and lock colour of one channel's tab.
  void UpdateChannelTab(int channel);
  // Tooltip of a data-point or lock label of a channel.
  void set_tooltip(int channel, QLabel* label);
  // The status tick (every second, and at the end of every store or load;
  // event may be null).
  void timerEvent(QTimerEvent* event) override;

  // The widgets of one channel (tab).
  struct Channel {
    QWidget* tab = nullptr;
    QPushButton* button_on_off = nullptr;  // "Uhr Ein/Aus"
    QFrame* frame = nullptr;               // everything below "Uhr Ein/Aus"
    QLabel* weekday_strip = nullptr;
    QPushButton* weekday[WEEKDAYS] = {};
    CQDoubleSpinBox* on_hour = nullptr;
    CQDoubleSpinBox* on_minute = nullptr;
    CQDoubleSpinBox* off_hour = nullptr;
    CQDoubleSpinBox* off_minute = nullptr;
    CQDoubleSpinBox* on_value = nullptr;
    CQDoubleSpinBox* off_value = nullptr;
    CQDoubleSpinBox* on_interval = nullptr;
    CQDoubleSpinBox* off_interval = nullptr;
    QLabel* label_on_interval = nullptr;
    QLabel* label_off_value = nullptr;
    QLabel* label_off_interval = nullptr;
    QPushButton* send_on = nullptr;
    QPushButton* send_off = nullptr;
    QCheckBox* use_off_value = nullptr;  // "Ausschaltzeit\nverwenden"
    QLabel* unit = nullptr;              // data point
    QLabel* unit_lock = nullptr;         // lock data point
    QPushButton* rem_unit = nullptr;
    QPushButton* sel_unit = nullptr;
    QPushButton* rem_unit_lock = nullptr;
    QPushButton* sel_unit_lock = nullptr;
    QCheckBox* lock_invert = nullptr;     // "Sperre invertieren"
    QCheckBox* update_restart = nullptr;  // "Bei Änderung oder Neustart schalten"
    CQLineEdit* caption = nullptr;        // description
  };

  TimerTable m_timer_copy;
  int m_act_timer = 0;
  bool m_loading = false;
  // The timers file held in memory differs from the one on disk (its last
  // write failed): the next save writes it even when no record changed.
  bool m_write_pending = false;
  // The widgets hold edits of the program on display that were not stored
  // yet; a received timers file keeps them.
  bool m_edited = false;
  // The timers file as the page took it last: a save writes the page's
  // changes over another panel's save (editor_file.h).
  CTimersFile m_file;
  // The records as the page took the file last (with m_file): what the
  // program on display held before its edits, so that another save's
  // records are shown under them.
  TimerTable m_taken;
  void NoteTaken();
  // The program on display: the file's record as it is now with the
  // edits of shown over it; data points resolved.
  void KeepEditsOverFile(const _timer& shown);
  bool m_show_times = false;
  QMenu* m_menu_timer = nullptr;
  QMenu* m_menu_copy = nullptr;
  CDlg_Select_Eib_Unit* m_dlg_select_eib_unit = nullptr;
  int m_timer_id = 0;
  QStringList m_weekday_names;
  QPixmap m_pix_blank;
  QPixmap m_pix_clock_on;
  QPixmap m_pix_checkbox;

  QLabel* m_label_name_caption = nullptr;  // "Name (n)"
  QLabel* m_label_name = nullptr;
  QPushButton* m_button_sel_timer = nullptr;    // "Auswahl Uhr..."
  QPushButton* m_button_change_name = nullptr;  // "Name ändern"
  QPushButton* m_button_year = nullptr;         // "Jahresschaltuhr"
  QPushButton* m_button_enable = nullptr;       // "Gruppe Ein/Aus"
  QPushButton* m_button_days = nullptr;         // "Tage..."
  QTabWidget* m_tab = nullptr;
  Channel m_channel[TIMER_CHANNELS];
  // While the year calendar of a program is on, its channels run every day
  // (WeekDays 255): the weekdays each channel had before, which it gets
  // back when the year calendar is switched off (-1: none kept).
  int m_weekdays_before_year[TIMER_COUNT][TIMER_CHANNELS];

 public slots:
  // Page level (timer_page.cpp).
  void slot_sel_timer_clicked();
  void slot_popup_timer_activated(int n);
  void slot_change_name_clicked();
  void slot_checkbox_config_year();
  void slot_popup_copy(int id);

  // One program (timer_page_editor.cpp).
  void slot_checkbox_enable_clicked();
  void slot_checkbox_enable_year();
  void slot_button_on_off_enable(int channel);
  void slot_weeekday_on_off_clicked(int day);
  void slot_weeekday_clicked();
  void slot_checkbox_use_off_value_clicked();
  void set_eib_unit(int channel);
  void rem_eib_unit(int channel);
  void set_eib_unit_sperre(int channel);
  void rem_eib_unit_sperre(int channel);
  void slot_send_on_value(int channel);
  void slot_send_off_value(int channel);
  void slot_name_textChanged(const QString& text);
  void slot_tab_currentChanged(int index);

 protected:
  void keyPressEvent(QKeyEvent*) override {}
  void keyReleaseEvent(QKeyEvent*) override {}
  void resizeEvent(QResizeEvent*) override {}

 private:
  // timer_page_editor.cpp
  void BuildWidgets();
  void BuildChannel(int k);
  void LoadWidgets(int n);
  void StoreWidgets(int n);
  // Off-time visibility and off-time rules of channel k.
  void ApplyOffTimeRules(int k);
  void ShowWeekdays(int n, int k);
  // The year switch shows the program's year calendar on (pressed) or off,
  // with "Tage..." beside it while on.
  void ShowYearSwitch(const _timer& timer);
  // Channel k of program n runs every day while the year calendar is on;
  // the weekdays it had are kept.
  void YearWeekdays(int n, int k);
  // The year calendar of program n went off: every channel gets back the
  // weekdays it had before.
  void GiveBackWeekdays(int n);
  void SetWeekdayHint(const _timer& timer, const QString& hint);
  void EnableForUser(bool root);
  void SelectUnit(QLabel* label, int channel);
  void RemoveUnit(QLabel* label, int channel);
  void SendValue(int channel, bool on);
  bool ChannelLockedNow(const _timer& timer, int k) const;

  // timer_page.cpp
  void StatusTick();
  // A widget of the program on display changed by the user.
  void MarkEdited();
  // The copy of program n differs from the timers file: record n written
  // into the file in memory and re-read into g_timers.
  bool WriteIfChanged(int n);
  // Writes the timers file and sends it, merged over another panel's save
  // of it. False when the installer kept both copies of a record both
  // changed: the program on display keeps the edit, unsent.
  bool WriteAndTransfer();
  // Stores the program on display and saves every copy; false when the
  // file could not be written (the page said so) or the installer kept
  // both copies of a record both changed.
  bool SaveShown();
  void ResetChannel();
  // The channel on the current tab, -1 when there is none.
  int CurrentChannel() const;

  CLinkSubscription m_link;
  // The page's part in the rule of leaving an editor: No reads every
  // program from the timers file again.
  CUnsavedEdits m_edits{this,
                        {[this] { return HasUnsavedEdits(); }, [this] { return SaveShown(); },
                         [this] {
                           ReloadTimers();
                           ShowTimer(m_act_timer, false);
                         }}};
};
