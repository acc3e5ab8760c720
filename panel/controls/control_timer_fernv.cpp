/*
 * Shows one channel of one program in the shared table g_timers and lets the user change its on
 * and off times, weekdays and enable flag. A button press first records the channel as it was
 * (begin_edit), then changes the table, and mark_changed starts a countdown that on_timer runs
 * down before save_and_transfer writes the file. Because other editors can reload the same table
 * meanwhile, the pending change is kept as a base and an edited copy, and put_edit_back lays the
 * changed fields over whatever the table then holds. The widgets are built late by
 * update_style_sheet, so code that can run earlier checks look_built() first. A separate display
 * timer refreshes the title while the control is visible.
 */
#include "control_timer_fernv.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "control_common.h"
#include "link_path.h"
#include "msg_ids.h"
#include "shell/base/keyboard.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "visu/visu_services.h"

namespace {

// Both the seven widgets of a time row and the seven weekday buttons fill this width; the title
// and the bottom button span it.
constexpr int COLUMNS = 7;
// A time field's border (2 on each side) and its edit field's margins.
constexpr int FIELD_PADDING = 12;
constexpr int MIN_BUTTON_HEIGHT = 25;
constexpr int MENU_STRIDE = 32;  // chooser id = program * 32 + channel

// The index is also the bit number in WeekDays and the grid column, so SO is bit 0 and SA is bit
// 6. Reordering the names would put them on the wrong bits. The texts are only marked here;
// build_look translates them.
const char* const kWeekdays[] = {QT_TR_NOOP("SO"), QT_TR_NOOP("MO"), QT_TR_NOOP("DI"),
                                 QT_TR_NOOP("MI"), QT_TR_NOOP("DO"), QT_TR_NOOP("FR"),
                                 QT_TR_NOOP("SA")};

QString IconPath(const char* name) { return QString(":/images/images_intern/%1").arg(name); }

// Builds a whole-number field from 0 to max with no arrows of its own. It is left disabled, so
// typing does not change it; its value moves through step() and show_timer().
CQDoubleSpinBox* MakeField(QWidget* parent, int max, const char* suffix) {
  auto* spin = new CQDoubleSpinBox(parent);
  spin->setDecimals(0);
  spin->setSingleStep(1);
  spin->setRange(0, max);
  spin->setSuffix(suffix);
  spin->setKeyboardTracking(false);
  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spin->setMinimumHeight(MIN_BUTTON_HEIGHT);
  QPalette palette = spin->palette();
  // The Disabled group needs the colours as well, because the field is disabled just below.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, spin->backgroundRole(), QColor(255, 200, 0));
    palette.setColor(group, spin->foregroundRole(), Qt::black);
  }
  spin->setPalette(palette);
  spin->setEnabled(false);
  return spin;
}

CQFrame_Eib_Control_PushButton* StepButton(const char* direction, QWidget* parent) {
  auto* button = new CQFrame_Eib_Control_PushButton(QString(), parent);
  button->setFlat(true);
  button->setMinimumHeight(MIN_BUTTON_HEIGHT);
  const QPixmap pixmap(ArrowIconPath(direction));
  button->setIcon(pixmap);
  button->setIconSize(pixmap.size());
  return button;
}

}  // namespace

CQFrame_Eib_Control_Timer_Fernv::CQFrame_Eib_Control_Timer_Fernv(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  m_own_tick = true;
  InitControlResources();
  // A timers file from the daemon shows the reloaded table.
  m_link = LinkSubscribe({MSG_FILE}, this);
  m_file.take();
}

// Runs its body once, since a second pass would append the weekday names again and build a second
// set of widgets. If set_eib_control came first, the stored record is applied at the end through
// configure_look; otherwise set_eib_control does that later.
void CQFrame_Eib_Control_Timer_Fernv::build_look() {
  if (look_built()) return;
  for (const char* day : kWeekdays) m_weekday_names << tr(day);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_button_title = new CQFrame_Eib_Control_PushButton(QString(), this);
  m_button_title->setMinimumHeight(25);
  m_button_title->setMaximumHeight(45);
  grid->addWidget(m_button_title, 0, 0, 1, COLUMNS);

  m_label_on = new QLabel(tr("Zeit Ein"), this);
  m_label_off = new QLabel(tr("Zeit Aus"), this);
  m_label_off->setFrameStyle(QFrame::Box | QFrame::Raised);
  m_spin_on_h = MakeField(this, 23, " h");
  m_spin_on_m = MakeField(this, 59, " m");
  m_spin_off_h = MakeField(this, 23, " h");
  m_spin_off_m = MakeField(this, 59, " m");
  m_button_on_0_minus = StepButton("left", this);
  m_button_on_0_plus = StepButton("right", this);
  m_button_on_1_minus = StepButton("left", this);
  m_button_on_1_plus = StepButton("right", this);
  m_button_off_0_minus = StepButton("left", this);
  m_button_off_0_plus = StepButton("right", this);
  m_button_off_1_minus = StepButton("left", this);
  m_button_off_1_plus = StepButton("right", this);
  // Order of the widgets from left to right: label, minus, hour, plus, minus, minute, plus. Array
  // row 0 goes to grid row 1, below the title.
  const QWidget* rows[2][COLUMNS] = {
      {m_label_on, m_button_on_0_minus, m_spin_on_h, m_button_on_0_plus, m_button_on_1_minus,
       m_spin_on_m, m_button_on_1_plus},
      {m_label_off, m_button_off_0_minus, m_spin_off_h, m_button_off_0_plus, m_button_off_1_minus,
       m_spin_off_m, m_button_off_1_plus}};
  for (int r = 0; r < 2; ++r) {
    for (int col = 0; col < COLUMNS; ++col)
      grid->addWidget(const_cast<QWidget*>(rows[r][col]), r + 1, col);
  }
  for (int i = 0; i < 7; ++i) {
    m_button_day[i] = new CQFrame_Eib_Control_PushButton(m_weekday_names[i], this);
    grid->addWidget(m_button_day[i], 3, i);
    // i is captured by value, so each button keeps its own day number after the loop has ended.
    connect(m_button_day[i], &QPushButton::clicked, this, [this, i] { slot_weeekday_clicked(i); });
  }
  m_button_typ = new CQFrame_Eib_Control_PushButton(tr("Aktiv / Inaktiv"), this);
  m_button_typ->setFixedHeight(25);
  grid->addWidget(m_button_typ, 4, 0, 1, COLUMNS);

  connect(m_button_title, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Timer_Fernv::slot_button_goto_page);
  connect(m_button_typ, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Timer_Fernv::slot_button_typ);
  const std::pair<CQFrame_Eib_Control_PushButton*, void (CQFrame_Eib_Control_Timer_Fernv::*)()>
      steps[] = {{m_button_on_0_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_plus},
                 {m_button_on_0_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_minus},
                 {m_button_on_1_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_plus},
                 {m_button_on_1_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_minus},
                 {m_button_off_0_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_plus},
                 {m_button_off_0_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_minus},
                 {m_button_off_1_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_plus},
                 {m_button_off_1_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_minus}};
  // clicked makes the single step; pressed and released only start and stop the auto-repeat that
  // on_timer carries out. A short tap therefore gives one step, because the release clears the
  // repeat before its delay has run down.
  for (const auto& s : steps) {
    connect(s.first, &QPushButton::clicked, this, s.second);
    connect(s.first, &QPushButton::pressed, this,
            &CQFrame_Eib_Control_Timer_Fernv::slot_step_pressed);
    connect(s.first, &QPushButton::released, this,
            &CQFrame_Eib_Control_Timer_Fernv::slot_step_released);
  }
  if (edit_mode()) m_button_title->setEnabled(false);
  if (m_configured) configure_look();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

// shown() indexes g_timers without a check, so this runs before the table is used with indexes
// that may be stale. An index that is too large falls back to 0, not to the nearest valid one;
// being unsigned, it needs no check for negative values.
void CQFrame_Eib_Control_Timer_Fernv::limit_indexes() {
  if (m_timer >= TIMER_COUNT) m_timer = 0;
  if (m_channel >= TIMER_CHANNELS) m_channel = 0;
}

// Returns a reference into the global table, not a copy, although the method is const. Writing
// through it changes what other users of g_timers see at once.
_timer& CQFrame_Eib_Control_Timer_Fernv::shown() const { return g_timers[m_timer]; }

QString CQFrame_Eib_Control_Timer_Fernv::channel_caption() const {
  const _timer& t = shown();
  return Latin1Field(t.Caption_On_Off[m_channel], sizeof(t.Caption_On_Off[m_channel]));
}

// Takes the program from Param_Float[0] and the channel from Param_Float[1]. A value out of range
// is replaced by 0 in the control's record too, and a fraction is cut off, so 3.7 selects index 3.
// It may run before or after build_look; m_configured tells build_look that a record is there to
// apply.
void CQFrame_Eib_Control_Timer_Fernv::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  m_busy = true;
  _eib_control& c = m_eib_control;
  if (!InRange(c.Param_Float[0], 0, TIMER_COUNT - 1)) c.Param_Float[0] = 0;
  if (!InRange(c.Param_Float[1], 0, TIMER_CHANNELS - 1)) c.Param_Float[1] = 0;
  m_timer = static_cast<unsigned>(TruncToInt(c.Param_Float[0], 0, TIMER_COUNT - 1));
  m_channel = static_cast<unsigned>(TruncToInt(c.Param_Float[1], 0, TIMER_CHANNELS - 1));
  configure_look();
  m_configured = true;
  m_busy = false;
}

void CQFrame_Eib_Control_Timer_Fernv::configure_look() {
  // show_timer clears m_busy when it ends, so the caller's value is kept here and put back:
  // set_eib_control calls with it set, build_look normally with it clear.
  const bool busy = m_busy;
  m_busy = true;
  if (!look_built()) {
    show_timer(false);
    m_busy = busy;
    return;
  }
  m_button_title->setText(channel_caption());
  apply_visibility();
  if (edit_mode()) {
    QWidget* const fixed[] = {m_spin_on_h,          m_spin_on_m,         m_spin_off_h,
                              m_spin_off_m,         m_button_on_0_plus,  m_button_on_0_minus,
                              m_button_on_1_plus,   m_button_on_1_minus, m_button_off_0_plus,
                              m_button_off_0_minus, m_button_off_1_plus, m_button_off_1_minus};
    for (QWidget* w : fixed) {
      w->setEnabled(false);
      // Calling this again on a later configure does not stack filters: Qt keeps one entry per
      // filter object and moves it to the front.
      w->installEventFilter(this);
    }
    for (QWidget* w : m_button_day) {
      w->setEnabled(false);
      w->installEventFilter(this);
    }
    m_button_title->installEventFilter(this);
    m_button_typ->setText(tr("Auswahl Uhr"));
  } else {
    for (QWidget* key : keys()) key->installEventFilter(this);
  }
  // Has to follow apply_visibility: that call looks only at the record's option for the weekday
  // buttons, while show_timer also hides them for a program with UseYearTimer set.
  show_timer(false);
  m_busy = busy;
}

// The buttons that ask for the password outside edit mode. A new button that acts on the channel
// has to be added here, or eventFilter lets its press through without asking.
std::vector<QWidget*> CQFrame_Eib_Control_Timer_Fernv::keys() const {
  std::vector<QWidget*> out = {m_button_title,      m_button_typ,         m_button_on_0_plus,
                               m_button_on_0_minus, m_button_on_1_plus,   m_button_on_1_minus,
                               m_button_off_0_plus, m_button_off_0_minus, m_button_off_1_plus,
                               m_button_off_1_minus};
  out.insert(out.end(), std::begin(m_button_day), std::end(m_button_day));
  return out;
}

// Outside edit mode, with a password in the record, a press on one of keys() goes on to the button
// only if check_password() does not return 0. Returning true swallows the press, so neither a
// click nor the auto-repeat follows. Double clicks are tested too because Qt delivers the second
// press of a quick pair as MouseButtonDblClick, which a button also takes as a press.
bool CQFrame_Eib_Control_Timer_Fernv::eventFilter(QObject* watched, QEvent* event) {
  if (event && !edit_mode() && m_eib_control.Password[0] != 0 && watched != this &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    const std::vector<QWidget*> guarded = keys();
    if (std::find(guarded.begin(), guarded.end(), watched) != guarded.end() &&
        check_password() == 0) {
      return true;
    }
  }
  return CQFrame_Eib_Control::eventFilter(watched, event);
}

void CQFrame_Eib_Control_Timer_Fernv::apply_visibility() {
  if (!look_built()) return;
  const _eib_control& c = m_eib_control;
  m_button_typ->setVisible(c.Param_Float[3] == 0);
  for (QWidget* w : m_button_day) w->setVisible(c.Param_Float[4] == 0);
}

// With save set, copies the fields into the table and marks the change; otherwise fills the fields
// from the table. Both ways then refresh the weekday buttons, the off row and the enable button. A
// save writes the on time as displayed, so the fields must already show the current channel when
// it is called.
void CQFrame_Eib_Control_Timer_Fernv::show_timer(bool save) {
  m_busy = true;
  limit_indexes();
  // A change waiting here (for its save, or kept unsent over another
  // panel's) is shown over a table another editor read again meanwhile.
  if (!save && m_edit_pending) put_edit_back();
  _timer& t = shown();
  const unsigned ch = m_channel;
  if (!look_built()) {
    // The fields are filled when they are built; the table is as it would
    // be after filling them.
    if (t.UseYearTimer != 0) t.WeekDays[ch] = 255;
    m_busy = false;
    return;
  }
  if (save) {
    t.Time_On[ch].hour = TruncToInt(m_spin_on_h->value(), 0, 23);
    t.Time_On[ch].minute = TruncToInt(m_spin_on_m->value(), 0, 59);
    // The off time is written only if its fields moved since they were loaded. The fields clamp
    // what they show, so a stored hour of 25 appears as 23; without this test, stepping the on
    // time would turn that 25 into 23 in the table.
    if (m_spin_off_h->value() != m_loaded_off_h || m_spin_off_m->value() != m_loaded_off_m) {
      t.Time_Off[ch].hour = TruncToInt(m_spin_off_h->value(), 0, 23);
      t.Time_Off[ch].minute = TruncToInt(m_spin_off_m->value(), 0, 59);
      m_loaded_off_h = m_spin_off_h->value();
      m_loaded_off_m = m_spin_off_m->value();
    }
    // With no off value in use, the off time follows the on time: setting on to 06:30 makes off
    // 06:30 as well. Only hour and minute are copied; the seconds stay.
    if (t.Use_Off_Value[ch] == 0) {
      t.Time_Off[ch].hour = t.Time_On[ch].hour;
      t.Time_Off[ch].minute = t.Time_On[ch].minute;
    }
  } else {
    m_spin_on_h->setValue(t.Time_On[ch].hour);
    m_spin_on_m->setValue(t.Time_On[ch].minute);
    m_spin_off_h->setValue(t.Time_Off[ch].hour);
    m_spin_off_m->setValue(t.Time_Off[ch].minute);
    // Read back from the fields and not from the table, so that a clamped value does not look like
    // a change on the next save.
    m_loaded_off_h = m_spin_off_h->value();
    m_loaded_off_m = m_spin_off_m->value();
  }
  if (t.UseYearTimer != 0) {
    for (QWidget* w : m_button_day) w->hide();
    // Happens on mere display too, without mark_changed. It starts no save by itself, but the
    // value goes along when the table is next written.
    t.WeekDays[ch] = 255;
  } else {
    for (int i = 0; i < 7; ++i) {
      m_button_day[i]->setVisible(m_eib_control.Param_Float[4] == 0);
      // One bit per day: WeekDays 65 (binary 1000001) puts the check mark on SO and SA.
      m_button_day[i]->setIcon((t.WeekDays[ch] >> i) & 1 ? SharedIcon(IconPath("icon_checkbox.png"))
                                                         : QIcon());
    }
  }
  // Must come after the times and weekdays are in the table, because mark_changed copies the
  // channel from there as the pending change.
  if (save) mark_changed();
  const bool off_row = t.Use_Off_Value[ch] != 0;
  for (QWidget* w : std::initializer_list<QWidget*>{m_label_off, m_spin_off_h, m_spin_off_m,
                                                    m_button_off_0_minus, m_button_off_0_plus,
                                                    m_button_off_1_minus, m_button_off_1_plus}) {
    w->setVisible(off_row);
  }
  // Skipped in edit mode, where the same button opens the clock selection and carries that text.
  if (!edit_mode()) show_active();
  m_busy = false;
}

void CQFrame_Eib_Control_Timer_Fernv::show_active() {
  if (!look_built()) return;
  const bool active = shown().On_Off_Enable[m_channel] != 0;
  m_button_typ->setText(active ? tr("Uhr aktivieren (Uhr ist aktiv)")
                               : tr("Uhr aktivieren (Uhr ist nicht aktiv)"));
  m_button_typ->setIcon(SharedIcon(IconPath(active ? "icon_checkbox.png" : "icon_clock_off.png")));
}

CQFrame_Eib_Control_Timer_Fernv::_channel_edit CQFrame_Eib_Control_Timer_Fernv::channel_now()
    const {
  const _timer& t = shown();
  return {t.Time_On[m_channel], t.Time_Off[m_channel], t.WeekDays[m_channel],
          t.On_Off_Enable[m_channel]};
}

// Call before touching the table: it records the channel's values as the base against which the
// change is measured. While a change is pending the first base stays, so several steps in a row
// count as one change from the original values.
void CQFrame_Eib_Control_Timer_Fernv::begin_edit() {
  limit_indexes();
  if (m_edit_pending) return;
  m_edit_base = channel_now();
  m_edit_timer = m_timer;
  m_edit_channel = m_channel;
}

// Returns one bit for each field that differs, so callers can combine comparisons with &. With on
// times 06:30 and 07:30 and all else equal, the result is FIELD_ON alone.
unsigned CQFrame_Eib_Control_Timer_Fernv::_channel_edit::differs(const _channel_edit& o) const {
  const auto same = [](const _timer_time& a, const _timer_time& b) {
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
  };
  return (same(on, o.on) ? 0u : FIELD_ON) | (same(off, o.off) ? 0u : FIELD_OFF) |
         (weekdays == o.weekdays ? 0u : FIELD_WEEKDAYS) | (enable == o.enable ? 0u : FIELD_ENABLE);
}

// Writes only the fields the user changed, leaving the others as the table has them now. If he
// moved the on time from 06:30 to 07:30 and a reload brought new weekdays, the channel ends with
// 07:30 and the new weekdays. It does nothing when another program or channel is selected than the
// one edited, and repeating it changes nothing more.
void CQFrame_Eib_Control_Timer_Fernv::put_edit_back() {
  limit_indexes();
  if (m_timer != m_edit_timer || m_channel != m_edit_channel) return;
  _timer& t = shown();
  const unsigned ch = m_channel;
  const unsigned mine = m_edit.differs(m_edit_base);
  if (mine & FIELD_ON) t.Time_On[ch] = m_edit.on;
  if (mine & FIELD_OFF) t.Time_Off[ch] = m_edit.off;
  if (mine & FIELD_WEEKDAYS) t.WeekDays[ch] = m_edit.weekdays;
  if (mine & FIELD_ENABLE) t.On_Off_Enable[ch] = m_edit.enable;
}

// Every change restarts the countdown, so a run of quick steps ends in one save after the last of
// them. The table must hold the new values already.
void CQFrame_Eib_Control_Timer_Fernv::mark_changed() {
  m_save_countdown = SAVE_TICKS;
  wake_tick();
  m_edit = channel_now();
  m_edit_pending = true;
}

// Moves one field by delta and stores the result. There is no wrap and no carry: 59 minutes plus 1
// stays 59 and the hour is untouched. Even a step stopped at the limit goes through
// show_timer(true) and restarts the save countdown.
void CQFrame_Eib_Control_Timer_Fernv::step(CQDoubleSpinBox* spin, int delta) {
  if (m_busy) return;
  m_busy = true;
  if (edit_mode()) emit signal_selected(this);
  begin_edit();
  const double value = spin->value() + delta;
  if (value >= spin->minimum() && value <= spin->maximum()) spin->setValue(value);
  show_timer(true);
  m_busy = false;
}

void CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_plus() { step(m_spin_on_h, 1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_minus() { step(m_spin_on_h, -1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_plus() { step(m_spin_on_m, 1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_minus() { step(m_spin_on_m, -1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_plus() { step(m_spin_off_h, 1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_minus() { step(m_spin_off_h, -1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_plus() { step(m_spin_off_m, 1); }
void CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_minus() { step(m_spin_off_m, -1); }

void CQFrame_Eib_Control_Timer_Fernv::slot_step_pressed() {
  m_repeat_count = REPEAT_DELAY_TICKS;
  wake_tick();
}

void CQFrame_Eib_Control_Timer_Fernv::slot_step_released() {
  m_repeat_count = 0;
  m_repeat = false;
}

void CQFrame_Eib_Control_Timer_Fernv::slot_weeekday_clicked(int day) {
  limit_indexes();
  if (day < 0 || day > 6) return;
  if (edit_mode()) emit signal_selected(this);
  begin_edit();
  // Flips the day's bit and leaves the rest: day 2 turns 255 into 251, and a second click turns it
  // back into 255.
  shown().WeekDays[m_channel] ^= static_cast<uint8_t>(1u << day);
  show_timer(true);
  // Loads the fields again after the save, which may have set the off time equal to the on time in
  // the table without touching the off fields.
  show_timer(false);
}

// The button has two jobs. Outside edit mode it toggles the channel's enable flag and schedules a
// save; in edit mode it opens a menu for choosing which program and channel the control shows.
void CQFrame_Eib_Control_Timer_Fernv::slot_button_typ() {
  if (!edit_mode()) {
    begin_edit();
    int32_t& enable = shown().On_Off_Enable[m_channel];
    enable = enable == 0 ? 1 : 0;
    show_active();
    mark_changed();
    return;
  }
  emit signal_selected(this);
  // The menu is rebuilt at each opening so that it shows the captions now in the table; deleting a
  // null pointer on the first use is harmless.
  delete m_menu_timer;
  m_menu_timer = new QMenu(this);
  for (int i = 0; i < TIMER_COUNT; ++i) {
    const _timer& t = g_timers[i];
    QMenu* sub = m_menu_timer->addMenu(
        QString("%1-%2").arg(i + 1).arg(Latin1Field(t.Caption, sizeof(t.Caption))));
    for (int j = 0; j < TIMER_CHANNELS; ++j) {
      QAction* action = sub->addAction(QString("%1-%2").arg(j + 1).arg(
          Latin1Field(t.Caption_On_Off[j], sizeof(t.Caption_On_Off[j]))));
      // Program index 2 with channel index 3 gives 67, which slot_popup_sel_timer splits again
      // into 67 / 32 = 2 and 67 % 32 = 3. This is unambiguous only while TIMER_CHANNELS is not
      // above MENU_STRIDE.
      action->setData(i * MENU_STRIDE + j);
    }
    connect(sub, &QMenu::triggered, this,
            [this](QAction* action) { slot_popup_sel_timer(action->data().toInt()); });
  }
  m_menu_timer->popup(QCursor::pos());
}

// Splits the menu id into program and channel and stores both in the record, so the choice belongs
// to the control's configuration. A negative id selects the first channel of the first program.
void CQFrame_Eib_Control_Timer_Fernv::slot_popup_sel_timer(int id) {
  m_timer = id < 0 ? 0 : static_cast<unsigned>(id / MENU_STRIDE);
  m_channel = id < 0 ? 0 : static_cast<unsigned>(id % MENU_STRIDE);
  limit_indexes();
  m_eib_control.Param_Float[0] = m_timer;
  m_eib_control.Param_Float[1] = m_channel;
  RefreshPageEditor();
  m_button_title->setText(channel_caption());
  show_timer(false);
}

// The target is numbered program * TIMER_CHANNELS + channel, which is not the menu's numbering
// with MENU_STRIDE. A Param_Float[2] of 0 turns the jump off.
void CQFrame_Eib_Control_Timer_Fernv::slot_button_goto_page() {
  const _eib_control& c = m_eib_control;
  if (edit_mode() || c.Param_Float[2] == 0) return;
  // Not passed as the caller: the time programs page opens only for the
  // users who may open it from the menu.
  ControlOpenTimer(TruncToInt(c.Param_Float[0], 0, TIMER_COUNT - 1) * TIMER_CHANNELS +
                       TruncToInt(c.Param_Float[1], 0, TIMER_CHANNELS - 1),
                   nullptr);
}

// A change whose countdown is still running would be lost with the control, so it is saved now.
// Passing false also keeps the save from refreshing the widgets of a control that is going away.
CQFrame_Eib_Control_Timer_Fernv::~CQFrame_Eib_Control_Timer_Fernv() {
  if (m_save_countdown > 0) save_and_transfer(false);
}

// Puts the pending change back into the table, writes the table and then decides whether the
// change is done. The countdown is cleared first, so a save that fails is not repeated on the next
// tick; the change waits until another one starts the countdown again.
void CQFrame_Eib_Control_Timer_Fernv::save_and_transfer(bool asks) {
  m_save_countdown = 0;
  // The table may have been read again by another editor (the time
  // programs page) since the change: the change goes with the save.
  if (m_edit_pending) put_edit_back();
  // All programs are written, not just the edited one, so what other controls have already put
  // into the shared table goes along.
  for (int n = 0; n < TIMER_COUNT; ++n) g_config.WriteTimer(n, g_timers[n]);
  const CTimersFile::Saved saved = m_file.save(asks);
  // Not written: the change stays pending and goes with the next one.
  if (!saved.written) return;
  if (saved.outcome == CEditorSave::Outcome::Kept) {
    // The installer kept both copies of a record both changed: the table
    // is the other panel's again, this control's change stays on display,
    // unsent, until he changes the channel again. A control that goes
    // leaves the table as the file holds it.
    if (asks) put_edit_back();
  } else {
    m_edit_pending = false;
  }
  if (saved.reread() && asks) show_timer(false);
}

// Brings the channel's state up to date and gives the title the matching text and colours.
// ChannelOn is read only after TimerIsOn has been called for the program.
void CQFrame_Eib_Control_Timer_Fernv::refresh_title() {
  limit_indexes();
  _timer& t = shown();
  g_config.TimerIsOn(t);
  if (!look_built()) return;
  const _eib_control& c = m_eib_control;
  const QString caption = channel_caption();
  const QString on_text = caption + tr(" (Uhr hat eingeschaltet)");
  const bool on = t.ChannelOn[m_channel] != 0;
  const QString& text = on ? on_text : caption;
  const QColor bg = RecordColor(on ? c.Bg_Color_On : c.Bg_Color_Off);
  const QColor fg = RecordColor(on ? c.Font_Color_On : c.Font_Color_Off);
  const QString sheet =
      QString("background: rgb(%1, %2, %3); ").arg(bg.red()).arg(bg.green()).arg(bg.blue()) +
      QString("color: rgb(%1, %2, %3); ").arg(fg.red()).arg(fg.green()).arg(fg.blue());
  // The caption is shown before the first refresh: the title takes the
  // state's colours also when its text is already the expected one.
  if (m_button_title->styleSheet() != sheet) m_button_title->setStyleSheet(sheet);
  // Text and sheet are set only when they differ, since this runs on every display tick and
  // setting a style sheet makes Qt restyle the button.
  if (m_button_title->text() != text) m_button_title->setText(text);
}

void CQFrame_Eib_Control_Timer_Fernv::on_timer() {
  CQFrame_Eib_Control::on_timer();
  // The decrement sits behind the > 0 test, so the save fires once, on the tick that reaches 0,
  // and an idle countdown stays at 0.
  if (m_save_countdown > 0 && --m_save_countdown == 0) save_and_transfer();
  // When the delay runs out, m_repeat is set and the first repeated step follows in this same
  // tick; after that there is one step per tick until slot_step_released clears it.
  if (m_repeat_count != 0 && --m_repeat_count == 0) m_repeat = true;
  if (!m_repeat || !look_built()) return;
  const std::pair<CQFrame_Eib_Control_PushButton*, void (CQFrame_Eib_Control_Timer_Fernv::*)()>
      order[] = {{m_button_on_0_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_minus},
                 {m_button_on_0_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_0_plus},
                 {m_button_on_1_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_minus},
                 {m_button_on_1_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_on_1_plus},
                 {m_button_off_0_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_minus},
                 {m_button_off_0_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_0_plus},
                 {m_button_off_1_minus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_minus},
                 {m_button_off_1_plus, &CQFrame_Eib_Control_Timer_Fernv::slot_button_off_1_plus}};
  for (const auto& o : order) {
    // Calls the same slot as a click, so a repeated step obeys the same limits and restarts the
    // save countdown in the same way.
    if (o.first->isDown()) (this->*o.second)();
  }
}

// True while on_timer has a save or a repeat to work on. The places that start one, mark_changed
// and slot_step_pressed, call wake_tick; code adding another reason to tick has to do both.
bool CQFrame_Eib_Control_Timer_Fernv::tick_needed() const {
  return m_save_countdown > 0 || m_repeat_count != 0 || m_repeat;
}

// Called from showEvent and update_style_sheet, because either the showing or the building can
// come last. The test for 0 prevents a second timer.
void CQFrame_Eib_Control_Timer_Fernv::start_display() {
  if (look_built() && isVisible() && m_display_timer == 0)
    m_display_timer = startTimer(Prompt()->timer_ms(DISPLAY_MS));
}

void CQFrame_Eib_Control_Timer_Fernv::timerEvent(QTimerEvent* event) {
  // Timers with another id belong to the base class and must be passed on, or they would stop
  // working.
  if (event->timerId() != m_display_timer) {
    CQFrame_Eib_Control::timerEvent(event);
    return;
  }
  // Hidden, the title waits: it is refreshed when the control shows again.
  if (!isVisible()) {
    killTimer(m_display_timer);
    m_display_timer = 0;
    return;
  }
  refresh_title();
}

void CQFrame_Eib_Control_Timer_Fernv::OnLinkMsg(int, uint32_t size, const char* payload) {
  if (size < FILE_HEADER_SIZE || payload == nullptr) return;
  // One byte longer than the field and zeroed, so a name that fills the whole field still ends in
  // a zero for strcmp. The name is the second field of the header.
  char name[FILE_FIELD_SIZE + 1] = {};
  std::memcpy(name, payload + FILE_FIELD_SIZE, FILE_FIELD_SIZE);
  if (std::strcmp(name, TIMERS_FILE_NAME) != 0) return;
  if (!m_edit_pending) {
    m_file.take();
  } else {
    // The table was reloaded from another panel's file while this
    // control's change waits: the fields the installer changed here keep
    // his values, the others show the file. When the other panel changed
    // none of his fields otherwise, the file becomes the base of his
    // change; else the base stays and the save asks about the field.
    limit_indexes();
    // Must be read before put_edit_back, which overwrites these values. An overlap needs the same
    // field changed on both sides to different values: from 06:30, mine 07:00 and theirs 06:45
    // overlap, while theirs 07:00 or an untouched 06:30 does not.
    const _channel_edit theirs = channel_now();
    const bool overlap =
        (m_edit.differs(m_edit_base) & theirs.differs(m_edit_base) & theirs.differs(m_edit)) != 0;
    put_edit_back();
    if (!overlap) {
      m_file.take();
      m_edit_base = theirs;
      // His change over the file: the other fields are the file's now.
      m_edit = channel_now();
    }
  }
  show_timer(false);
}

// The table may have changed and the display timer may have stopped while the control was hidden,
// so the fields, the title and the timer are all brought up to date here.
void CQFrame_Eib_Control_Timer_Fernv::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  show_timer(false);
  refresh_title();
  start_display();
}

// Left empty because the title's on and off look comes from the channel's ChannelOn in
// refresh_title, not from a state handed in.
void CQFrame_Eib_Control_Timer_Fernv::set_state(bool) {}

void CQFrame_Eib_Control_Timer_Fernv::update_tooltip() {}

void CQFrame_Eib_Control_Timer_Fernv::update_style_sheet() {
  // Comes first because the code below uses the time fields without checking that they exist.
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  // The record's colours, font and frame, as the other remote panels wear them.
  setStyleSheet(m_style_sheet_off);
  const _eib_control& c = m_eib_control;
  // The fields use one and a half times the record's font size in whole numbers: 11 gives 11 + 5 =
  // 16.
  const QString font = StyleFontText(Latin1Field(c.Font_Name, sizeof(c.Font_Name)),
                                     c.Font_Size + c.Font_Size / 2, c.Font_Weight);
  const QString sheet =
      QString(
          "border: 2px solid gray;  border-radius: 0px; background-color: white; color: black; %1 ")
          .arg(font);
  for (CQDoubleSpinBox* w : {m_spin_on_h, m_spin_on_m, m_spin_off_h, m_spin_off_m}) {
    w->setStyleSheet(sheet);
    // Room for the widest time the field shows ("23 h") in the font the
    // sheet gives it: its border and the edit field's own margins beside.
    w->ensurePolished();
    // textFromValue leaves the suffix out, so it is added for the measurement.
    const QString widest = w->textFromValue(w->maximum()) + w->suffix();
    w->setMinimumWidth(QFontMetrics(w->font()).horizontalAdvance(widest) + FIELD_PADDING);
  }
  // The title shows the record's colours for the channel's state at once.
  refresh_title();
  start_display();
}

void CQFrame_Eib_Control_Timer_Fernv::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box_double(0, tr("Titelleiste = Sprung auf Uhr"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("Uhr Ein/Aus ausblenden"), &c.Param_Float[3], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(2, tr("Wochentage ausblenden"), &c.Param_Float[4], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  // Copies only the three display options to the other selected controls. Param_Float[0] and [1],
  // the program and channel, are left out so that each control keeps its own clock.
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    for (int i = 2; i <= 4; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
  apply_visibility();
}
