// CQFrame_Timer, one time program: the header (name, program switch, year
// calendar switch) and the tab widget with one tab per channel; loading a
// record into the widgets and storing the widgets into the page's copy;
// the tab texts, icons, colours and tooltips; the slots of the header and
// of the channels.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <cstring>

#include "controls/control_common.h"
#include "controls/control_logic_panel.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "visu/control_info.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "timer_page.h"

namespace {

constexpr int BUTTON_HEIGHT = 28;
const char kCalendarIcon[] = ":/images/images_intern/icon_calender.png";
const char kYellow[] = "background-color: rgb(255,255,0);";
const char kRed[] = "background-color: rgb(255,0,0);";

// Keyboard tracking is off, so valueChanged comes when an entry is finished and not for each
// digit: typing 15 into an hour field reports 15 and never the 1 on the way.
CQDoubleSpinBox* NumberBox(QWidget* parent, double lo, double hi, int decimals,
                           const char* suffix) {
  auto* box = new CQDoubleSpinBox(parent);
  box->setDecimals(decimals);
  box->setRange(lo, hi);
  box->setSingleStep(1);
  box->setSuffix(QString::fromLatin1(suffix));
  box->setKeyboardTracking(false);
  return box;
}

// The spin boxes hold doubles even with zero decimals. Rounding instead of cutting off makes a
// stored 6.9999999 the 7 that the field shows.
int WholeNumber(const CQDoubleSpinBox* box) { return static_cast<int>(std::lround(box->value())); }

// A null pixmap takes the icon away, which is how the switches show their off state.
void SetIcon(QPushButton* button, const QPixmap* pixmap) {
  button->setIcon(pixmap ? QIcon(*pixmap) : QIcon());
}

// The button is drawn from the Button role and its filled background from Window, so both get the
// colour. Starting from the widget's own palette leaves the other roles, such as the text colour,
// as they were.
void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window}) {
    palette.setColor(QPalette::All, role, colour);
  }
  widget->setAutoFillBackground(true);
  widget->setPalette(palette);
}

}  // namespace

// --- building ------------------------------------------------------------------------------------

void CQFrame_Timer::BuildWidgets() {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(4, 4, 4, 4);

  m_label_name_caption = new QLabel(tr("Name"), m_content);
  grid->addWidget(m_label_name_caption, 0, 0);
  m_label_name = new QLabel(m_content);
  m_label_name->setMaximumSize(350, 25);
  m_label_name->setStyleSheet(
      "border: 1px solid black; border-radius: 3px; background-color: rgb(198, 228, 228);");
  grid->addWidget(m_label_name, 0, 1, 1, 4);
  m_button_sel_timer = new QPushButton(tr("Auswahl Uhr..."), m_content);
  grid->addWidget(m_button_sel_timer, 0, 5, 1, 2);
  connect(m_button_sel_timer, &QPushButton::clicked, this, &CQFrame_Timer::slot_sel_timer_clicked);
  m_button_change_name = new QPushButton(tr("Name ändern"), m_content);
  grid->addWidget(m_button_change_name, 0, 7);
  connect(m_button_change_name, &QPushButton::clicked, this,
          &CQFrame_Timer::slot_change_name_clicked);
  m_button_year = new QPushButton(tr("Jahresschaltuhr"), m_content);
  m_button_year->setFixedHeight(BUTTON_HEIGHT);
  // A switch: pressed in while the year calendar is on.
  m_button_year->setCheckable(true);
  grid->addWidget(m_button_year, 0, 8, 1, 2);
  // The signal is clicked and not toggled because ShowYearSwitch calls setChecked while showing a
  // program. That emits toggled but not clicked, so showing a program never flips its year
  // calendar.
  connect(m_button_year, &QPushButton::clicked, this, &CQFrame_Timer::slot_checkbox_enable_year);

  grid->addWidget(new QLabel(tr("Gruppe"), m_content), 1, 0);
  auto* group = new QFrame(m_content);
  group->setMaximumHeight(30);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  m_button_enable = new QPushButton(tr("Gruppe Ein/Aus"), group);
  m_button_enable->setFixedHeight(BUTTON_HEIGHT);
  row->addWidget(m_button_enable);
  row->addStretch(1);
  m_button_days = new QPushButton(tr("Tage..."), group);
  m_button_days->setFixedHeight(BUTTON_HEIGHT);
  row->addWidget(m_button_days);
  grid->addWidget(group, 1, 1, 1, 9);
  connect(m_button_enable, &QPushButton::clicked, this,
          &CQFrame_Timer::slot_checkbox_enable_clicked);
  connect(m_button_days, &QPushButton::clicked, this, &CQFrame_Timer::slot_checkbox_config_year);

  m_tab = new QTabWidget(m_content);
  m_tab->setMaximumHeight(400);
  m_tab->setIconSize(QSize(24, 24));
  m_tab->setStyleSheet("* {background-color: rgb(233, 233, 233);}");
  grid->addWidget(m_tab, 2, 0, 8, 10);
  grid->setRowStretch(10, 1);
  for (int k = 0; k < TIMER_CHANNELS; ++k) BuildChannel(k);
  // Connected after the channels are built: adding the first tab to an empty tab widget already
  // emits currentChanged, and the slot goes through every channel and uses its unit_lock label,
  // which would still be null for the later ones.
  connect(m_tab, &QTabWidget::currentChanged, this, &CQFrame_Timer::slot_tab_currentChanged);
}

// Needs m_weekday_names with seven entries and m_pix_blank set beforehand. Everything below the
// channel switch goes into ch.frame, so LoadWidgets hides it with one call when the channel is
// off.
void CQFrame_Timer::BuildChannel(int k) {
  Channel& ch = m_channel[k];
  ch.tab = new QWidget(m_tab);
  auto* tab_grid = new QGridLayout(ch.tab);
  tab_grid->setContentsMargins(4, 4, 4, 4);
  ch.button_on_off = new QPushButton(tr("Uhr Ein/Aus"), ch.tab);
  ch.button_on_off->setFixedHeight(BUTTON_HEIGHT);
  ch.button_on_off->setStyleSheet("color: black;");
  tab_grid->addWidget(ch.button_on_off, 0, 2, 1, 6);
  connect(ch.button_on_off, &QPushButton::clicked, this,
          [this, k] { slot_button_on_off_enable(k); });
  ch.frame = new QFrame(ch.tab);
  tab_grid->addWidget(ch.frame, 1, 0, 1, 10);
  tab_grid->setRowStretch(2, 1);

  QWidget* f = ch.frame;
  auto* grid = new QGridLayout(f);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  // A label that also carries a layout: it holds the weekday buttons, and when these are hidden
  // for the year calendar its own text appears in their place (SetWeekdayHint).
  ch.weekday_strip = new QLabel(f);
  ch.weekday_strip->setFixedHeight(33);
  auto* days = new QHBoxLayout(ch.weekday_strip);
  days->setContentsMargins(0, 0, 0, 0);
  for (int d = 0; d < WEEKDAYS; ++d) {
    ch.weekday[d] = new QPushButton(m_weekday_names[d], ch.weekday_strip);
    ch.weekday[d]->setFixedHeight(BUTTON_HEIGHT);
    days->addWidget(ch.weekday[d]);
    // Only the day is passed on. The slot takes the channel from the current tab, which is the one
    // whose buttons can be clicked.
    connect(ch.weekday[d], &QPushButton::clicked, this,
            [this, d] { slot_weeekday_on_off_clicked(d); });
  }
  grid->addWidget(ch.weekday_strip, 0, 0, 1, 9);

  auto label = [f](const QString& text, Qt::Alignment align = Qt::Alignment()) {
    auto* l = new QLabel(text, f);
    if (align) l->setAlignment(align);
    return l;
  };
  ch.on_hour = NumberBox(f, 0, 23, 0, " h");
  ch.on_minute = NumberBox(f, 0, 59, 0, " m");
  // The off hour goes up to 24, the on hour only to 23. With 24 the minute has to be 0; the two
  // fields do not enforce that between them, StoreWidgets does.
  ch.off_hour = NumberBox(f, 0, 24, 0, " h");
  ch.off_minute = NumberBox(f, 0, 59, 0, " m");
  // A time out of range is refused, not clamped to another time.
  for (CQDoubleSpinBox* box : {ch.on_hour, ch.on_minute, ch.off_hour, ch.off_minute}) {
    box->m_refuse_out_of_range = true;
  }
  ch.on_value = NumberBox(f, -65500.0, 65500.0, 1, "");
  ch.off_value = NumberBox(f, -65500.0, 65500.0, 1, "");
  ch.on_interval = NumberBox(f, 0, 65000, 0, " s");
  ch.off_interval = NumberBox(f, 0, 65000, 0, " s");
  // The rows fit a panel 800 pixels wide: the value fields take no more
  // than their numbers need, the long labels break into two lines, the test
  // keys reach over the column of the "..." keys and the gaps are narrow.
  for (CQDoubleSpinBox* box : {ch.on_value, ch.off_value, ch.on_interval, ch.off_interval}) {
    box->setSizePolicy(QSizePolicy::Preferred, box->sizePolicy().verticalPolicy());
  }

  // Rows 1 (on) and 2 (off): one widget per column.
  auto place_row = [grid](int r, std::initializer_list<QWidget*> widgets) {
    int c = 0;
    for (QWidget* w : widgets) {
      // Eight widgets take columns 0 to 7, and the eighth, at c = 7, spans columns 7 and 8, where
      // the unit rows put their "X" and "..." keys.
      const bool last = c + 1 == static_cast<int>(widgets.size());
      grid->addWidget(w, r, c++, 1, last ? 2 : 1);
    }
  };
  ch.label_on_interval = label(tr("Zyklisch senden"));
  ch.label_on_interval->setWordWrap(true);
  ch.send_on = new QPushButton(tr("Schalten (testen)"), f);
  place_row(1, {label(tr("Einschaltzeit")), ch.on_hour, ch.on_minute,
                label(tr("Wert"), Qt::AlignRight | Qt::AlignVCenter), ch.on_value,
                ch.label_on_interval, ch.on_interval, ch.send_on});
  ch.use_off_value = new QCheckBox(tr("Ausschaltzeit\nverwenden"), f);
  ch.label_off_value = label(tr("Wert"), Qt::AlignRight | Qt::AlignVCenter);
  ch.label_off_interval = label(tr("Zyklisch senden"));
  ch.label_off_interval->setWordWrap(true);
  ch.send_off = new QPushButton(tr("Schalten (testen)"), f);
  place_row(2, {ch.use_off_value, ch.off_hour, ch.off_minute, ch.label_off_value, ch.off_value,
                ch.label_off_interval, ch.off_interval, ch.send_off});
  connect(ch.send_on, &QPushButton::clicked, this, [this, k] { slot_send_on_value(k); });
  connect(ch.send_off, &QPushButton::clicked, this, [this, k] { slot_send_off_value(k); });
  // Connected to clicked, so setChecked in LoadWidgets does not run the slot; LoadWidgets applies
  // the off-time rules itself once the channel's fields are filled.
  connect(ch.use_off_value, &QCheckBox::clicked, this,
          &CQFrame_Timer::slot_checkbox_use_off_value_clicked);

  // The label and the two keys come back through reference parameters into the Channel, so the
  // connections below can be made only after both rows exist.
  auto unit_row = [&](int r, const QString& text, QLabel*& unit, QPushButton*& rem,
                      QPushButton*& sel) {
    grid->addWidget(label(text), r, 0);
    unit = new QLabel(f);
    unit->setFrameStyle(QFrame::Panel | QFrame::Raised);
    unit->setStyleSheet(kYellow);
    grid->addWidget(unit, r, 1, 1, 6);
    rem = new QPushButton(QStringLiteral("X"), f);
    rem->setMaximumWidth(35);
    grid->addWidget(rem, r, 7);
    sel = new QPushButton(QStringLiteral("..."), f);
    sel->setMaximumWidth(35);
    grid->addWidget(sel, r, 8);
  };
  unit_row(3, tr("Gerät Schalten"), ch.unit, ch.rem_unit, ch.sel_unit);
  unit_row(4, tr("Gerät Uhr Sperre"), ch.unit_lock, ch.rem_unit_lock, ch.sel_unit_lock);
  connect(ch.rem_unit, &QPushButton::clicked, this, [this, k] { rem_eib_unit(k); });
  connect(ch.sel_unit, &QPushButton::clicked, this, [this, k] { set_eib_unit(k); });
  connect(ch.rem_unit_lock, &QPushButton::clicked, this, [this, k] { rem_eib_unit_sperre(k); });
  connect(ch.sel_unit_lock, &QPushButton::clicked, this, [this, k] { set_eib_unit_sperre(k); });

  ch.lock_invert = new QCheckBox(tr("Sperre invertieren"), f);
  grid->addWidget(ch.lock_invert, 5, 0, 1, 3);
  ch.update_restart = new QCheckBox(tr("Bei Änderung oder Neustart schalten"), f);
  grid->addWidget(ch.update_restart, 5, 3, 1, 5);

  grid->addWidget(label(tr("Beschreibung"), Qt::AlignRight | Qt::AlignVCenter), 6, 0);
  ch.caption = new CQLineEdit(f);
  // The description is stored with at most this many characters: the field
  // (and its on-screen keyboard, which says so) takes no more.
  ch.caption->setMaxLength(TEXT_LIMIT);
  grid->addWidget(ch.caption, 6, 1, 1, 8);
  // textChanged also comes from setText, therefore the slot checks m_loading. Qt calls slots in
  // the order of connection: the copy and the tab text have the new description before MarkEdited
  // runs for the same change.
  connect(ch.caption, &QLineEdit::textChanged, this, &CQFrame_Timer::slot_name_textChanged);
  for (CQDoubleSpinBox* box : {ch.on_hour, ch.on_minute, ch.off_hour, ch.off_minute, ch.on_value,
                               ch.off_value, ch.on_interval, ch.off_interval}) {
    // valueChanged also fires when code sets a different value, for example while LoadWidgets
    // fills the fields or ApplyOffTimeRules lets the off time follow the on time.
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CQFrame_Timer::MarkEdited);
  }
  for (QCheckBox* box : {ch.use_off_value, ch.lock_invert, ch.update_restart})
    connect(box, &QCheckBox::toggled, this, &CQFrame_Timer::MarkEdited);
  connect(ch.caption, &QLineEdit::textChanged, this, &CQFrame_Timer::MarkEdited);

  // The tab index has to equal the channel index, because UpdateChannelTab uses k for both. It
  // does as long as the channels are built in ascending order. The text here is a placeholder
  // until UpdateChannelTab sets the description.
  m_tab->addTab(ch.tab, QIcon(m_pix_blank), tr("Zeit %1").arg(k + 1));
}

// --- load and store -----------------------------------------------------------------------------

void CQFrame_Timer::LoadWidgets(int n) {
  // The copy is not only read here: ShowWeekdays may set its WeekDays to 255 while the year
  // calendar is on.
  _timer& t = m_timer_copy[n];
  m_label_name_caption->setText(tr("Name (%1)").arg(n + 1));
  m_label_name->setText(Latin1Field(t.Caption, sizeof(t.Caption)));
  SetIcon(m_button_enable, t.UseIt ? &m_pix_checkbox : nullptr);
  m_button_enable->setText(t.UseIt ? tr("Gruppe Ein/Aus (Uhr ist eingeschaltet)")
                                   : tr("Gruppe Ein/Aus (Uhr ist ausgeschaltet)"));
  // With the program switched off the tabs are disabled, and the channel switches and frames below
  // are hidden as well.
  m_tab->setEnabled(t.UseIt != 0);
  m_button_year->setIcon(t.UseYearTimer ? QIcon(QString::fromLatin1(kCalendarIcon)) : QIcon());
  ShowYearSwitch(t);

  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    Channel& ch = m_channel[k];
    ch.button_on_off->setVisible(t.UseIt != 0);
    ch.on_hour->setValue(t.Time_On[k].hour);
    ch.on_minute->setValue(t.Time_On[k].minute);
    // The record's off time goes in first; ApplyOffTimeRules below replaces it on screen when it
    // is not in use. On 6:30 and off 22:00 without Use_Off_Value shows 6:30 twice, while the copy
    // keeps 22:00.
    ch.off_hour->setValue(t.Time_Off[k].hour);
    ch.off_minute->setValue(t.Time_Off[k].minute);
    ch.on_interval->setValue(t.Send_Zykl[k]);
    ch.off_interval->setValue(t.Send_Zykl_Off[k]);
    ch.lock_invert->setChecked(t.Sperre_Inv[k] != 0);
    ch.update_restart->setChecked(t.Update_On_Restart[k] != 0);
    const bool enabled = t.On_Off_Enable[k] != 0;
    SetIcon(ch.button_on_off, enabled ? &m_pix_checkbox : nullptr);
    ch.button_on_off->setText(enabled ? tr("Uhr Ein/Aus (Uhr ist eingeschaltet)")
                                      : tr("Uhr Ein/Aus (Uhr ist ausgeschaltet)"));
    ch.frame->setVisible(enabled && t.UseIt != 0);
    ch.unit->setText(Latin1Field(t.Eib_Unit[k], sizeof(t.Eib_Unit[k])));
    ch.unit_lock->setText(Latin1Field(t.Eib_Unit_Sperre[k], sizeof(t.Eib_Unit_Sperre[k])));
    ch.caption->setText(Latin1Field(t.Caption_On_Off[k], sizeof(t.Caption_On_Off[k])));
    ch.on_value->setValue(t.Eib_Value[k]);
    ch.off_value->setValue(t.Eib_Value_Off[k]);
    // Has to be set before ApplyOffTimeRules, which decides by this checkbox and not by the
    // record.
    ch.use_off_value->setChecked(t.Use_Off_Value[k] != 0);
    ApplyOffTimeRules(k);
    ShowWeekdays(n, k);
    set_tooltip(k, ch.unit);
    set_tooltip(k, ch.unit_lock);
  }
  SetWeekdayHint(t, tr("Jahresschaltuhr"));
}

// Takes over what the fields hold. UseIt, UseYearTimer, On_Off_Enable and WeekDays are not read
// from widgets: their slots change them directly in the copy before they store, and this method
// leaves them alone except for the weekdays under the year calendar.
void CQFrame_Timer::StoreWidgets(int n) {
  _timer& t = m_timer_copy[n];
  // A program never gets an empty name: the one at index 4 becomes "Schaltuhr_5". The label is
  // changed too, so that screen and record agree.
  if (m_label_name->text().isEmpty()) m_label_name->setText(tr("Schaltuhr_%1").arg(n + 1));
  PutLatin1Field(t.Caption, sizeof(t.Caption), m_label_name->text(), TEXT_LIMIT);
  ShowYearSwitch(t);

  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    Channel& ch = m_channel[k];
    ch.button_on_off->setVisible(t.UseIt != 0);
    // Done before the off time is read below: an entry of 24:30 is stored as 24:00.
    if (WholeNumber(ch.off_hour) == 24) ch.off_minute->setValue(0);
    t.Time_On[k] = {WholeNumber(ch.on_hour), WholeNumber(ch.on_minute), 0};
    // An off time not in use follows the on time on screen only: the
    // record keeps its own, so that a program only shown stays unchanged.
    if (ch.use_off_value->isChecked())
      t.Time_Off[k] = {WholeNumber(ch.off_hour), WholeNumber(ch.off_minute), 0};
    t.Send_Zykl[k] = WholeNumber(ch.on_interval);
    t.Send_Zykl_Off[k] = WholeNumber(ch.off_interval);
    t.Sperre_Inv[k] = ch.lock_invert->isChecked() ? 1 : 0;
    t.Update_On_Restart[k] = ch.update_restart->isChecked() ? 1 : 0;
    PutLatin1Field(t.Eib_Unit[k], sizeof(t.Eib_Unit[k]), ch.unit->text(), TEXT_LIMIT);
    // The data point is looked up again by its name on every store, since the label may have
    // changed. SendValue relies on EibUnit[k] being up to date after a store.
    g_config.FindEibUnit(t.Eib_Unit[k], t.EibUnit[k]);
    PutLatin1Field(t.Eib_Unit_Sperre[k], sizeof(t.Eib_Unit_Sperre[k]), ch.unit_lock->text(),
                   TEXT_LIMIT);
    g_config.FindEibUnit(t.Eib_Unit_Sperre[k], t.EibUnitSperre[k]);
    PutLatin1Field(t.Caption_On_Off[k], sizeof(t.Caption_On_Off[k]), ch.caption->text(),
                   TEXT_LIMIT);
    t.Eib_Value[k] = ch.on_value->value();
    t.Eib_Value_Off[k] = ch.off_value->value();
    t.Use_Off_Value[k] = ch.use_off_value->isChecked() ? 1 : 0;
    // An on time edited since the last call is carried over here into off-time fields that are not
    // in use.
    ApplyOffTimeRules(k);
    // A store while the year calendar is on leaves the channel at 255, whatever its weekdays were
    // before.
    YearWeekdays(n, k);
    set_tooltip(k, ch.unit);
    set_tooltip(k, ch.unit_lock);
  }
  SetWeekdayHint(t, tr("Jahresschaltuhr, Auswahl der Tage mit dem Button Tage.."));
}

// A click has already flipped the checkable button by itself; setting it from the record again
// keeps the pressed state and UseYearTimer in step.
void CQFrame_Timer::ShowYearSwitch(const _timer& timer) {
  m_button_year->setChecked(timer.UseYearTimer != 0);
  m_button_year->setText(timer.UseYearTimer ? tr("Jahresschaltuhr (eingeschaltet)")
                                            : tr("Jahresschaltuhr (ausgeschaltet)"));
  m_button_days->setVisible(timer.UseYearTimer != 0);
}

// Without an off time the cyclic sending fields of both rows are hidden too. Hidden fields keep
// their values, and StoreWidgets still reads the intervals and the off value from them, so hiding
// does not change the record.
void CQFrame_Timer::ApplyOffTimeRules(int k) {
  Channel& ch = m_channel[k];
  const bool off = ch.use_off_value->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{
           ch.off_hour, ch.off_minute, ch.label_off_value, ch.off_value, ch.send_off,
           ch.label_on_interval, ch.label_off_interval, ch.on_interval, ch.off_interval}) {
    w->setVisible(off);
  }
  if (!off) {
    ch.off_hour->setValue(ch.on_hour->value());
    ch.off_minute->setValue(ch.on_minute->value());
  }
}

// May run any number of times while the year calendar is on. With WeekDays 31 the first call keeps
// 31 and sets 255; later calls find 255 and leave the kept 31 alone. A channel that already had
// 255 at the start keeps nothing and stays at 255.
void CQFrame_Timer::YearWeekdays(int n, int k) {
  _timer& timer = m_timer_copy[n];
  int& kept = m_weekdays_before_year[n][k];
  if (!timer.UseYearTimer) {
    kept = -1;  // the year calendar went off elsewhere: nothing to give back
    return;
  }
  if (timer.WeekDays[k] != 255) kept = timer.WeekDays[k];
  timer.WeekDays[k] = 255;
}

void CQFrame_Timer::GiveBackWeekdays(int n) {
  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    int& kept = m_weekdays_before_year[n][k];
    // The kept value is an int because it needs -1 besides the 0 to 255 of a weekday byte. A kept
    // 0, no day at all, is given back like any other value.
    if (kept >= 0) m_timer_copy[n].WeekDays[k] = static_cast<uint8_t>(kept);
    kept = -1;
  }
}

void CQFrame_Timer::ShowWeekdays(int n, int k) {
  Channel& ch = m_channel[k];
  // Comes before the weekdays are read, so that the buttons reflect the 255 of a running year
  // calendar.
  YearWeekdays(n, k);
  const _timer& timer = m_timer_copy[n];
  const uint8_t days = timer.WeekDays[k];
  for (int d = 0; d < WEEKDAYS; ++d) {
    QPushButton* button = ch.weekday[d];
    button->setVisible(timer.UseYearTimer == 0);
    // Bit d stands for m_weekday_names[d]: a value of 5 has bits 0 and 2 set and turns on the
    // first and the third button.
    const bool on = ((days >> d) & 1) != 0;
    SetIcon(button, on ? &m_pix_checkbox : nullptr);
    SetBackground(button, on ? QColor(Qt::green) : QColor(Qt::lightGray));
    button->setText(m_weekday_names[d] + (on ? tr(" (Ein)") : tr(" (Aus)")));
  }
}

void CQFrame_Timer::SetWeekdayHint(const _timer& timer, const QString& hint) {
  // The strip is empty while the year calendar hides the weekday buttons.
  for (Channel& ch : m_channel) ch.weekday_strip->setText(timer.UseYearTimer ? hint : QString());
}

// Without root the times, the weekdays, the program and channel switches and the lock settings
// stay usable; this method does not touch them.
void CQFrame_Timer::EnableForUser(bool root) {
  m_button_year->setEnabled(root);
  m_button_change_name->setEnabled(root);
  for (Channel& ch : m_channel) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ch.sel_unit, ch.rem_unit, ch.on_value, ch.off_value, ch.use_off_value, ch.on_interval,
             ch.off_interval, ch.caption}) {
      w->setEnabled(root);
    }
  }
}

// --- tabs and tooltips
// ------------------------------------------------------------------------------

bool CQFrame_Timer::ChannelLockedNow(const _timer& timer, int k) const {
  // A channel without a lock data point is never locked, not even with "Sperre invertieren" set.
  if (timer.Eib_Unit_Sperre[k][0] == '\0') return false;
  bool found = false;
  double value = 0;
  g_config.EibUnits().ForEach([&](const _eib_unit& unit) {
    // ForEach is not stopped after a match; the flag makes the remaining units return at once, so
    // the first match counts. Units without a write address or without a valid value are passed
    // over.
    if (found || !unit.has_write_addr() || !unit.Valid) return;
    if (strncmp(unit.Name, timer.Eib_Unit_Sperre[k], sizeof(unit.Name)) != 0) return;
    found = true;
    value = unit.get_value();
  });
  // Inversion applies to a value that was read, not to a missing one: an unknown or not yet valid
  // lock data point leaves the channel shown as unlocked.
  if (!found) return false;
  // Value 1 locks a normal channel, value 0 an inverted one.
  return timer.Sperre_Inv[k] ? value == 0 : value != 0;
}

// Reads the page's copy and not the fields, so whoever changes a description has to put it into
// the copy first, as slot_name_textChanged does.
void CQFrame_Timer::UpdateChannelTab(int k) {
  if (k < 0 || k >= TIMER_CHANNELS) return;
  const _timer& t = m_timer_copy[m_act_timer];
  QString caption = Latin1Field(t.Caption_On_Off[k], sizeof(t.Caption_On_Off[k]));
  // Replaced for display only; the record keeps the default caption.
  if (caption == QLatin1String(TIMER_CHANNEL_DEFAULT_CAPTION)) caption = tr("Zeit");
  const bool enabled = t.On_Off_Enable[k] != 0;
  QString text = QStringLiteral("%1: %2").arg(k + 1).arg(caption);
  if (m_show_times && enabled) {
    // Channel index 1 described as "Licht", on at 6:30 and off at 22:15, gives "2: Licht
    // (6:30-22:15)".
    text = QStringLiteral("%1: %2 (%3:%4-%5:%6)")
               .arg(k + 1)
               .arg(caption)
               .arg(t.Time_On[k].hour)
               .arg(t.Time_On[k].minute)
               .arg(t.Time_Off[k].hour)
               .arg(t.Time_Off[k].minute);
  }
  m_tab->setTabText(k, text);
  m_tab->setTabIcon(k, QIcon(enabled ? m_pix_clock_on : m_pix_blank));
  m_channel[k].unit_lock->setStyleSheet(ChannelLockedNow(t, k) ? kRed : kYellow);
}

// The old tooltip is cleared first, so a label that was emptied or names an unknown data point
// does not keep the text of the previous one.
void CQFrame_Timer::set_tooltip(int, QLabel* label) {
  label->setToolTip(QString());
  const QByteArray name = label->text().toLatin1();
  if (name.isEmpty()) return;
  _eib_unit unit;
  if (!g_config.EibUnits().Find(name.constData(), unit)) return;
  label->setToolTip(CQFrame_Eib_Control_Logic_Panel::unit_tooltip(unit));
}

// --- slots
// -----------------------------------------------------------------------------------------

void CQFrame_Timer::slot_checkbox_enable_clicked() {
  if (m_loading) return;
  _timer& t = m_timer_copy[m_act_timer];
  // The switch is flipped in the copy, then the store takes the pending edits of the fields along,
  // and the load shows the result. Loading without storing first would put the record's values
  // over those edits. The other switches below follow the same pattern.
  t.UseIt = t.UseIt ? 0 : 1;
  ShowTimer(m_act_timer, true);
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::slot_checkbox_enable_year() {
  if (m_loading) return;
  _timer& t = m_timer_copy[m_act_timer];
  t.UseYearTimer = t.UseYearTimer ? 0 : 1;
  // Must come before the store: StoreWidgets calls YearWeekdays, which sets the kept weekdays to
  // -1 once UseYearTimer is 0, and the channels would stay at 255.
  if (!t.UseYearTimer) GiveBackWeekdays(m_act_timer);
  m_button_days->setVisible(t.UseYearTimer != 0);
  ShowTimer(m_act_timer, true);
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::slot_button_on_off_enable(int k) {
  if (m_loading || k < 0 || k >= TIMER_CHANNELS) return;
  _timer& t = m_timer_copy[m_act_timer];
  t.On_Off_Enable[k] = t.On_Off_Enable[k] ? 0 : 1;
  ShowTimer(m_act_timer, true);
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::slot_weeekday_on_off_clicked(int day) {
  const int k = CurrentChannel();
  if (k < 0 || day < 0 || day >= WEEKDAYS) return;
  // Flips one bit: day 2 turns 5 into 1, and a second click turns it back into 5. The buttons are
  // hidden while the year calendar is on, so its 255 is not altered here.
  m_timer_copy[m_act_timer].WeekDays[k] ^= static_cast<uint8_t>(1u << day);
  ShowTimer(m_act_timer, true);
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::slot_weeekday_clicked() {
  ShowTimer(m_act_timer, true);
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::slot_checkbox_use_off_value_clicked() {
  const int current = CurrentChannel();
  // The rules below may hide the field that has the focus. The checkbox stays visible, so the
  // focus goes there first.
  if (current >= 0) m_channel[current].use_off_value->setFocus();
  // The signal does not tell which channel was clicked, so all are refreshed. Nothing is stored
  // here; the checkbox reaches the copy with the next store.
  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    ApplyOffTimeRules(k);
    set_tooltip(k, m_channel[k].unit);
    set_tooltip(k, m_channel[k].unit_lock);
  }
}

void CQFrame_Timer::SelectUnit(QLabel* label, int) {
  if (m_dlg_select_eib_unit->exec_dialog() == 1) {
    label->setText(m_dlg_select_eib_unit->m_eib_unit_name);
    // A QLabel emits no signal when its text is set, so the edit has to be marked by hand. The
    // name gets into the copy with the next store.
    MarkEdited();
  }
  slot_checkbox_use_off_value_clicked();
}

void CQFrame_Timer::RemoveUnit(QLabel* label, int) {
  if (AskYesNo(tr("Gerät wirklich zurücksetzen?")) == QMessageBox::Yes) {
    // An empty label is stored as an empty name, which for the lock means that the channel has
    // none.
    label->clear();
    MarkEdited();
  }
  slot_checkbox_use_off_value_clicked();
}

void CQFrame_Timer::set_eib_unit(int k) {
  if (k >= 0 && k < TIMER_CHANNELS) SelectUnit(m_channel[k].unit, k);
}
void CQFrame_Timer::rem_eib_unit(int k) {
  if (k >= 0 && k < TIMER_CHANNELS) RemoveUnit(m_channel[k].unit, k);
}
void CQFrame_Timer::set_eib_unit_sperre(int k) {
  if (k >= 0 && k < TIMER_CHANNELS) SelectUnit(m_channel[k].unit_lock, k);
}
void CQFrame_Timer::rem_eib_unit_sperre(int k) {
  if (k >= 0 && k < TIMER_CHANNELS) RemoveUnit(m_channel[k].unit_lock, k);
}

void CQFrame_Timer::SendValue(int k, bool on) {
  if (k < 0 || k >= TIMER_CHANNELS) return;
  // The test has to use what is on screen: the store brings the values and the resolved data point
  // into the copy, from which they are sent below. SaveTimers then writes every program that
  // differs, not just this one.
  ShowTimer(m_act_timer, true);
  SaveTimers();
  const _timer& t = m_timer_copy[m_act_timer];
  // A data point without a write address is not written.
  ControlWrite(t.EibUnit[k], on ? t.Eib_Value[k] : t.Eib_Value_Off[k]);
}

void CQFrame_Timer::slot_send_on_value(int k) { SendValue(k, true); }
void CQFrame_Timer::slot_send_off_value(int k) { SendValue(k, false); }

void CQFrame_Timer::slot_name_textChanged(const QString& text) {
  // LoadWidgets fills the descriptions of all channels, while this slot assigns the text to the
  // channel on the current tab. Without the check, each description loaded would overwrite that
  // one channel's.
  if (m_loading) return;
  const int k = CurrentChannel();
  if (k < 0) return;
  _timer& t = m_timer_copy[m_act_timer];
  // Written straight into the copy because UpdateChannelTab reads it from there; the tab text thus
  // follows the typing without a store.
  PutLatin1Field(t.Caption_On_Off[k], sizeof(t.Caption_On_Off[k]), text, TEXT_LIMIT);
  UpdateChannelTab(k);
}

void CQFrame_Timer::slot_tab_currentChanged(int) {
  for (int k = 0; k < TIMER_CHANNELS; ++k) UpdateChannelTab(k);
}
