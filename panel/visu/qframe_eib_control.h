// CQFrame_Eib_Control: the base of every page control. It holds the
// control's page-file record (_eib_control), binds it to up to five data
// points, turns the first data point's value into caption text, paints the
// common look, reacts to telegrams (lock and hide addresses, value slots,
// the button actions), checks the per-control password and, in edit mode,
// lets the installer select, move and resize it.
//
// The mode is fixed when the control is constructed: edit mode is the
// EditMode setting at that moment. Only edit-mode controls own the two
// resize handles and the tab-order field and filter their own events.
//
// Control classes override the 25 virtual operations they need; every call
// the base makes goes through the virtual slot. GUI thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "eib_control.h"
#include "eib_telegram.h"

class QPainter;
class QSpinBox;
class QTextStream;
class CControl_Sound;
class CQFrame_Eib_Control_Resize;

// Ticks (100 ms each) of the password grace period.
constexpr int PASSWORD_GRACE_TICKS = 500;

class CQFrame_Eib_Control : public QWidget {
  Q_OBJECT

 public:
  // parent: the page widget's canvas.
  explicit CQFrame_Eib_Control(QWidget* parent);
  ~CQFrame_Eib_Control() override;

  // --- the 25 virtual operations, in slot order ---

  // Applies a configuration record (copied into m_eib_control).
  virtual void set_eib_control(const _eib_control& control);
  // Writes the image-map area lines of the clickable parts; base: nothing.
  virtual void write_html_area(QTextStream& stream);
  virtual void set_state(bool state);
  virtual bool get_state();
  virtual void update_caption();
  virtual void update_tooltip();
  virtual void update_design();
  virtual void update_transparent();
  virtual void update_hidden();
  virtual void update_style_sheet();
  virtual void update_text_align();
  virtual void update_params();
  virtual void update_action_button();
  virtual void update_cursor();
  virtual void set_control_enabled(bool enabled);
  virtual void set_selected(bool selected);
  // 1 when the telegram concerned a data-point slot of the control.
  virtual int on_eib_telegram(_eib_telegram telegram);
  // One 100 ms tick (password grace countdown).
  virtual void on_timer();
  virtual void set_control_geometry(int x, int y, int width, int height);
  // 1 and the click when id is m_id or one of the clickable parts; base 0.
  virtual int remote_click(uint32_t id);
  virtual void clicked();
  virtual void pressed();
  // Work of the user's hand on the control that building the page anew
  // would lose (a note drawn or typed on and not saved); base false.
  virtual bool holds_unsaved_input() const { return false; }
  virtual void edit_control();
  virtual void show_options();

  // --- telegram addresses ---

  // A group address as one number: main << 16 | middle << 8 | sub.
  static uint32_t address_key(const uint8_t* addr) {
    return static_cast<uint32_t>(addr[0]) << 16 | static_cast<uint32_t>(addr[1]) << 8 | addr[2];
  }
  // Appends the keys of every set group address whose telegrams this
  // control reacts to: lock, hide and the write and listen addresses of its
  // data-point slots (duplicates allowed). The page hands a telegram only
  // to the controls that list its destination.
  virtual void telegram_addresses(std::vector<uint32_t>& out) const;
  // Appends the keys of a data point's set write and listen addresses.
  static void append_unit_addresses(const _eib_unit& unit, std::vector<uint32_t>& out);
  // Call after changing any address telegram_addresses reports: the page
  // the control lies on rebuilds its address index before the next telegram.
  void addresses_changed();

  // --- value text and information ---

  // The shown value of data-point slot 1 as Latin-1 text into text
  // (VALUE_TEXT_SIZE bytes, zeroed by the caller). Sets a Factor of 0 to 1.
  void format_value(char* text);
  // The EIS-type dependent text of a number (slot 1's type and mask).
  void format_number(char* text, double value);
  // Tooltip text of a record.
  static QString get_info_text(const _eib_control& control);
  // Loads Image2 into m_pixmap_on and Image1 into m_pixmap_off (types 0, 1
  // and 22 only).
  void load_images();
  // The two image-map lines of a child widget.
  static QString write_html_area_child(QWidget* child, const QString& alt, const QString& title,
                                       int dx, int dy);
  // Identifier of a widget in image maps and remote clicks: unique among
  // the living widgets, assigned on first use; a control's is its m_id,
  // given when it is built and kept without a property on the widget.
  static uint32_t widget_id(QWidget* widget);

  // --- captions ---

  // A data-point value the caption shows changed: the caption is rebuilt
  // (update_caption) at once while the control shows; a hidden control (on
  // a hidden page) whose values alone changed only marks it and rebuilds it
  // when it is shown or when caption_on / caption_off read it.
  void caption_value_changed();
  // The caption texts, current also while the control is hidden.
  const QString& caption_on();
  const QString& caption_off();

  // --- edit mode ---

  // Moves without resizing and without an undo entry.
  void move_control(int x, int y);
  void show_tab_order(bool shown);
  // Records the current geometry in the page editor's undo list (edit mode,
  // editor present, recording not suspended).
  void record_undo();
  bool edit_mode() const { return m_edit_mode; }

  // --- the neutral sheet ---

  // True while the control goes without its neutral sheet (see
  // ControlNeutralSheetCanWait): update_style_sheet left it off.
  bool neutral_sheet_waiting() const { return m_neutral_sheet_waiting; }
  // Puts the neutral sheet on the control now when it waits for it.
  virtual void apply_neutral_sheet();
  // update_style_sheet of a class whose child widgets take no look from
  // the neutral sheet: the record's sheets are built and the neutral sheet
  // waits as on a control without child widgets (the control carries no
  // sheet yet).
  void wait_for_neutral_sheet();

  // --- the look of a control on a hidden page ---

  // True while update_style_sheet waits for the control's page to show: a
  // record applied to a control of a page that is not shown builds its
  // sheets (and the toolkit's parsed rules for them) only when the page is
  // first shown or the control is first polished.
  bool style_waiting() const { return m_style_waiting; }
  // Runs the waiting update_style_sheet now; the page calls it for each of
  // its controls before it shows.
  void apply_waiting_style();

  // --- actions and password ---

  // 1 when the caller may perform its operation now.
  int check_password();
  // Runs the on-screen keyboard for a password (hidden entry, the prompt in
  // the panel's language); true with the entry when it was accepted.
  bool ask_password(QString& entry);
  // Action 4: runs the command line with the shell and waits for the
  // shell (a line ending with "&" lets its program keep running).
  void start_application(const QString& command);

  // --- painting ---

  // The on and off sheets of the record (types that keep them empty leave
  // them as they are) and no filled background: the part of
  // update_style_sheet before the neutral sheet goes on.
  void update_record_sheets();
  void draw_background(QPainter& painter);
  void draw_image(QPainter& painter);
  void draw_frame(QPainter& painter);
  void draw_caption(QPainter& painter, const QColor& color);
  static QColor color_light(const QColor& color, int factor);
  static QColor color_dark(const QColor& color, int factor);

  // --- data ---

  _eib_control m_eib_control;
  int32_t m_number = -1;
  uint32_t m_id = 0;
  QWidget* m_page = nullptr;
  CQFrame_Eib_Control_Resize* m_move_handle = nullptr;
  CQFrame_Eib_Control_Resize* m_size_handle = nullptr;
  QSpinBox* m_taborder_spinbox = nullptr;
  QString m_tooltip;
  QString m_style_sheet_on;
  QString m_style_sheet_off;
  QPixmap m_pixmap_on;
  QPixmap m_pixmap_off;
  QString m_caption_on;
  QString m_caption_off;
  std::unique_ptr<CControl_Sound> m_sound;
  int32_t m_alarm_state = 0;
  float m_last_value = 0;
  int32_t m_password_grace = 0;
  // Sets m_password_grace and keeps the count of controls within their
  // grace up to date.
  void set_password_grace(int32_t ticks);
  // Controls of all pages whose m_password_grace is above 0 (GUI thread).
  static int controls_in_password_grace() { return s_in_password_grace; }
  static int s_in_password_grace;
  // Set by a class whose on_timer does more than count the password grace
  // down: the page's tick reaches such a control every time, any other one
  // only within its password grace period.
  bool m_own_tick = false;
  // Whether this control's on_timer has anything to do now. A class that
  // says when it has not lets the page's tick pass the control by (it
  // rests) until wake_tick, called where its work starts again. While no
  // control of any page has work, the page tick itself stops until one
  // wakes.
  virtual bool tick_needed() const { return true; }
  void wake_tick() {
    if (!m_tick_resting) return;
    m_tick_resting = false;
    if (m_tick_woken) *m_tick_woken = true;
    wake_page_tick();
  }
  // Tells the main window that the page tick has work again.
  static void wake_page_tick();
  bool m_tick_resting = false;
  // Set by wake_tick when the control stops resting: its page's flag that
  // its list of awake controls is out of date (null on no page).
  bool* m_tick_woken = nullptr;
  bool m_selected = true;
  bool m_state = false;
  bool m_dragging = false;
  QPoint m_press_pos;
  // Edit mode, from the last press: where the pointer (global) and the
  // control were, and whether the press was a selection click: it selected
  // the control, or Ctrl or Shift was held. A selection click only selects.
  QPoint m_press_global;
  QPoint m_press_control_pos;
  bool m_press_selects = false;

 signals:
  void signal_selected(CQFrame_Eib_Control* control);
  void signal_selected_multi(CQFrame_Eib_Control* control);
  void signal_move(CQFrame_Eib_Control* control, int dx, int dy);

 public slots:
  void slot_edit_taborder_valueChanged(int value);

 protected:
  // Applies a waiting neutral sheet before a child widget joins or a
  // tooltip shows.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void release_grabs();
  void emit_selection(const QMouseEvent* event);
  // Whether a left release is a click: always in run mode; in edit mode
  // only when the press held neither Ctrl nor Shift (a selection click)
  // and did not drag (the control stayed where it was and the pointer moved
  // less than the drag distance), so neither previews the other state.
  bool release_is_click(const QMouseEvent* event) const;
  void place_taborder_spinbox();
  void run_button_rules(const _eib_telegram& telegram, double value);
  void run_sound_action(bool rising, bool falling);
  void rebuild_dirty_caption();
  // Run mode and the page widget the control lies on is not shown.
  bool on_hidden_page() const;

  // While a telegram changes only values: update_tooltip keeps the text it
  // built (it names the data points, not their values) as long as
  // ShowTooltips is what it was built with.
  class ValuesOnly {
   public:
    ValuesOnly(CQFrame_Eib_Control* control, bool on) : m_control(control) {
      m_control->m_values_only = on;
    }
    ~ValuesOnly() { m_control->m_values_only = false; }

   private:
    CQFrame_Eib_Control* m_control;
  };

  bool m_edit_mode = false;
  bool m_neutral_sheet_waiting = false;
  bool m_style_waiting = false;
  bool m_values_only = false;
  // A value changed while the control was hidden; its caption is rebuilt
  // when it is shown or read.
  bool m_caption_dirty = false;
  // ShowTooltips when the tooltip was last built; -1 before.
  int m_tooltip_setting = -1;
};
