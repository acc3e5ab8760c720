// CQFrame_Timer, page level: construction, storing and loading a program,
// saving the copies, navigation, renaming, copying and resetting a channel,
// the year calendar, the status tick and received timers files.
#include "timer_page.h"

#include <QBitmap>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <ctime>
#include <string>

#include "clock.h"
#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "dlg_config_timer_year.h"
#include "link_path.h"
#include "log.h"
#include "msg_ids.h"
#include "visu/control_info.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/panel_resources.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr int STATUS_TICK_MS = 1000;
constexpr int MAX_CHANNEL_INDEX = TIMER_COUNT * TIMER_CHANNELS - 1;
constexpr int COPY_IDS_PER_PROGRAM = 32;  // copy menu id = 32 * program + channel
const char kClockOnIcon[] = ":/images/images_intern/icon_clock_on.png";
const char kCheckboxIcon[] = ":/images/images_intern/icon_checkbox.png";

// The channel states of the previous status tick (program, channel).
bool g_timer_prev_on[TIMER_COUNT][TIMER_CHANNELS] = {};

QPixmap MaskedPixmap(const char* path) {
  QPixmap pixmap(QString::fromLatin1(path));
  if (!pixmap.isNull()) pixmap.setMask(pixmap.createHeuristicMask());
  return pixmap;
}

}  // namespace

CQFrame_Timer::CQFrame_Timer(QWidget* parent) : CQFrame_FKey(parent, true) {
  InitPanelResources();
  m_pix_blank = QPixmap(32, 32);
  m_pix_blank.fill(Qt::white);
  m_pix_blank.setMask(m_pix_blank.createHeuristicMask());
  m_pix_clock_on = MaskedPixmap(kClockOnIcon);
  m_pix_checkbox = MaskedPixmap(kCheckboxIcon);
  for (const char* day : {QT_TR_NOOP("SO"), QT_TR_NOOP("MO"), QT_TR_NOOP("DI"), QT_TR_NOOP("MI"),
                          QT_TR_NOOP("DO"), QT_TR_NOOP("FR"), QT_TR_NOOP("SA")})
    m_weekday_names << tr(day);
  setStyleSheet(QString());
  for (_timer& t : m_timer_copy) t = _timer();
  for (_timer& t : g_timers) t = _timer();
  for (auto& program : m_weekdays_before_year)
    std::fill(std::begin(program), std::end(program), -1);

  BuildWidgets();
  m_fkey[KEY_PREV]->setText(QStringLiteral("<<"));
  m_fkey[KEY_NEXT]->setText(QStringLiteral(">>"));
  m_fkey[KEY_SAVE]->setText(tr("Speichern"));
  m_fkey[3]->setText(QString());
  m_fkey[4]->setText(QString());
  m_fkey[KEY_SHOW_TIMES]->setText(tr("Zeit anzeigen"));
  m_fkey[KEY_COPY]->setText(tr("Kopieren"));
  m_fkey[KEY_RESET]->setText(tr("Reset"));

  ReloadTimers();
  m_file.take();
  NoteTaken();
  ShowTimer(0, false);
  m_dlg_select_eib_unit = new CDlg_Select_Eib_Unit(this);
  m_timer_id = startTimer(STATUS_TICK_MS);
  m_link = LinkSubscribe({MSG_FILE}, this);
}

CQFrame_Timer::~CQFrame_Timer() = default;

// --- storing, loading, saving ------------------------------------------------------

void CQFrame_Timer::ShowTimer(int n, bool store) {
  if (n < 0 || n >= TIMER_COUNT) return;
  m_loading = true;
  m_button_sel_timer->setFocus();
  bool kept = false;
  if (store) {
    StoreWidgets(n);
    if (WriteIfChanged(n) || m_write_pending) kept = !WriteAndTransfer();
  } else {
    _timer stored;
    g_config.ReadTimer(n, stored);
    // A program set aside with edits (the page hidden by another page)
    // shows them again, still unsaved.
    kept = !TimerStoredEqual(stored, m_timer_copy[n]);
    if (!kept) g_config.ReadTimer(n, m_timer_copy[n]);
    g_config.ReadTimer(n, g_timers[n]);
    LoadWidgets(n);
  }
  setWindowTitle(tr("Uhr %1: %2").arg(n + 1).arg(m_label_name->text()));
  StatusTick();
  m_loading = false;
  m_edited = kept;
  for (int k = 0; k < TIMER_CHANNELS; ++k) UpdateChannelTab(k);
}

void CQFrame_Timer::MarkEdited() {
  if (!m_loading) m_edited = true;
}

bool CQFrame_Timer::WriteIfChanged(int n) {
  // "Changed" is what the file would hold: run-time state and the values of
  // the resolved data points do not count.
  _timer stored;
  g_config.ReadTimer(n, stored);
  if (TimerStoredEqual(stored, m_timer_copy[n])) return false;
  g_config.WriteTimer(n, m_timer_copy[n]);
  g_config.ReadTimer(n, g_timers[n]);
  return true;
}

bool CQFrame_Timer::WriteAndTransfer() {
  // A file that could not be written is not what the user saved: it is named
  // on the screen and not sent, so the daemon keeps switching by the old one.
  const CTimersFile::Saved saved = m_file.save();
  m_write_pending = !saved.written;
  if (m_write_pending) {
    ShowInfoBox(tr("Fehler beim Speichern der Datei") + ":\n" +
                    QString::fromLocal8Bit(g_config.TimerIni().GetPath().c_str()),
                60);
    return true;
  }
  const bool kept = saved.outcome == CEditorSave::Outcome::Kept;
  if (!kept) NoteTaken();
  if (!saved.reread()) return true;
  // The file is another panel's, or holds its changes too: the programs
  // read it again; an edit kept unsent stays in the program on display,
  // over every other field as the file holds it now.
  const bool loading = m_loading;
  m_loading = true;
  StoreWidgets(m_act_timer);
  const _timer shown = m_timer_copy[m_act_timer];
  ReloadTimers();
  if (kept) KeepEditsOverFile(shown);
  LoadWidgets(m_act_timer);
  for (int k = 0; k < TIMER_CHANNELS; ++k) UpdateChannelTab(k);
  m_loading = loading;
  m_edited = kept;
  return !kept;
}

void CQFrame_Timer::NoteTaken() {
  for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, m_taken[n]);
}

void CQFrame_Timer::KeepEditsOverFile(const _timer& shown) {
  _timer& t = m_timer_copy[m_act_timer];
  t = TimerWithEdits(m_taken[m_act_timer], shown, t);
  for (int k = 0; k < TIMER_CHANNELS; ++k) {
    g_config.FindEibUnit(t.Eib_Unit[k], t.EibUnit[k]);
    g_config.FindEibUnit(t.Eib_Unit_Sperre[k], t.EibUnitSperre[k]);
  }
}

void CQFrame_Timer::ReloadTimers() {
  for (int n = 0; n < TIMER_COUNT; ++n) {
    g_config.ReadTimer(n, g_timers[n]);
    g_config.ReadTimer(n, m_timer_copy[n]);
  }
}

void CQFrame_Timer::SaveTimers() {
  bool changed = false;
  for (int n = 0; n < TIMER_COUNT; ++n) changed = WriteIfChanged(n) || changed;
  if ((changed || m_write_pending) && !WriteAndTransfer()) m_edited = true;
}

// --- showing, hiding, choosing ---------------------------------------------------------

bool CQFrame_Timer::HasUnsavedEdits() {
  if (isVisible() && !m_loading) StoreWidgets(m_act_timer);
  for (int n = 0; n < TIMER_COUNT; ++n) {
    _timer stored;
    g_config.ReadTimer(n, stored);
    if (!TimerStoredEqual(stored, m_timer_copy[n])) return true;
  }
  return false;
}

bool CQFrame_Timer::SaveShown() {
  if (isVisible()) {
    ShowTimer(m_act_timer, true);
    // The installer kept both copies of a record both changed: his edit
    // stays on display, unsent, and is not offered a second time.
    if (m_edited) return false;
  }
  SaveTimers();
  return !m_write_pending && !m_edited;
}

void CQFrame_Timer::ShowDlg() {
  BuildTimerMenu();
  ShowTimer(m_act_timer, false);
  EnableForUser(g_config.User == 0);
  slot_checkbox_use_off_value_clicked();
  show_page();
}

void CQFrame_Timer::HideDlg() {
  if (isVisible()) StoreWidgets(m_act_timer);
  hide_page();
}

void CQFrame_Timer::SelectTimerChannel(int index) {
  if (index < 0 || index > MAX_CHANNEL_INDEX) return;
  m_act_timer = index / TIMER_CHANNELS;
  ShowTimer(m_act_timer, false);
  m_tab->setCurrentIndex(index % TIMER_CHANNELS);
}

void CQFrame_Timer::BuildTimerMenu() {
  delete m_menu_timer;
  m_menu_timer = new QMenu(this);
  for (int n = 0; n < TIMER_COUNT; ++n) {
    const _timer& t = m_timer_copy[n];
    QAction* action = m_menu_timer->addAction(Latin1Field(t.Caption, sizeof(t.Caption)));
    action->setData(n);
    if (t.UseIt) action->setIcon(QIcon(m_pix_clock_on));
  }
  connect(m_menu_timer, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_timer_activated(action->data().toInt()); });
}

void CQFrame_Timer::slot_sel_timer_clicked() {
  BuildTimerMenu();
  m_menu_timer->popup(QCursor::pos());
}

void CQFrame_Timer::slot_popup_timer_activated(int n) {
  if (n < 0 || n >= TIMER_COUNT) return;
  ShowTimer(m_act_timer, true);
  m_act_timer = n;
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::OnFKey(int index) {
  switch (index) {
    case KEY_PREV:
      ShowTimer(m_act_timer, true);
      m_act_timer = (m_act_timer + TIMER_COUNT - 1) % TIMER_COUNT;
      ShowTimer(m_act_timer, false);
      return;
    case KEY_NEXT:
      ShowTimer(m_act_timer, true);
      m_act_timer = (m_act_timer + 1) % TIMER_COUNT;
      ShowTimer(m_act_timer, false);
      return;
    case KEY_SAVE:
      SaveShown();
      return;
    case KEY_BACK:
      // The installer's "Zurück" saves what he edited.
      if (!SaveShown()) return;
      HideDlg();
      return;
    case KEY_SHOW_TIMES:
      m_show_times = !m_show_times;
      for (int k = 0; k < TIMER_CHANNELS; ++k) UpdateChannelTab(k);
      return;
    case KEY_COPY: {
      const int current = CurrentChannel();
      if (current < 0) return;
      delete m_menu_copy;
      m_menu_copy = new QMenu(this);
      for (int t = 0; t < TIMER_COUNT; ++t) {
        const _timer& program = m_timer_copy[t];
        QMenu* sub = m_menu_copy->addMenu(QStringLiteral("%1-%2").arg(t + 1).arg(
            Latin1Field(program.Caption, sizeof(program.Caption))));
        if (t == m_act_timer) {
          sub->menuAction()->setCheckable(true);
          sub->menuAction()->setChecked(true);
        }
        for (int c = 0; c < TIMER_CHANNELS; ++c) {
          QAction* action = sub->addAction(QStringLiteral("%1-%2").arg(c + 1).arg(
              Latin1Field(program.Caption_On_Off[c], sizeof(program.Caption_On_Off[c]))));
          action->setData(COPY_IDS_PER_PROGRAM * t + c);
          if (t == m_act_timer && c == current) action->setEnabled(false);
        }
        connect(sub, &QMenu::triggered, this,
                [this](QAction* action) { slot_popup_copy(action->data().toInt()); });
      }
      m_menu_copy->popup(QCursor::pos());
      return;
    }
    case KEY_RESET:
      ResetChannel();
      return;
    default:
      return;
  }
}

int CQFrame_Timer::CurrentChannel() const { return m_tab->currentIndex(); }

// --- rename, copy, reset, year calendar ------------------------------------------------------

void CQFrame_Timer::slot_change_name_clicked() {
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = m_label_name->text();
  keyboard.m_label->setText(tr("Name"));
  // The name is stored with at most this many characters: the keyboard
  // takes no more and says so, instead of the name being cut unseen.
  keyboard.m_edit->setMaxLength(TEXT_LIMIT);
  if (keyboard.exec() != 1) return;
  QString name = keyboard.m_text;
  if (name.isEmpty()) name = tr("Schaltuhr_%1").arg(m_act_timer + 1);
  m_label_name->setText(name);
  ShowTimer(m_act_timer, true);
  BuildTimerMenu();
}

void CQFrame_Timer::slot_popup_copy(int id) {
  const int source_channel = CurrentChannel();
  if (source_channel < 0) return;
  ShowTimer(m_act_timer, true);
  SaveTimers();
  const int t = id / COPY_IDS_PER_PROGRAM;
  const int c = id % COPY_IDS_PER_PROGRAM;
  if (t < 0 || t >= TIMER_COUNT || c < 0 || c >= TIMER_CHANNELS) return;
  // A copy first: source and target may be channels of one program.
  const _timer src = m_timer_copy[m_act_timer];
  const int s = source_channel;
  _timer& dst = m_timer_copy[t];
  const bool year_left = dst.UseYearTimer != 0 && src.UseYearTimer == 0;
  memcpy(dst.YearCalendar, src.YearCalendar, sizeof(dst.YearCalendar));
  dst.UseIt = src.UseIt;
  dst.UseYearTimer = src.UseYearTimer;
  dst.On_Off_Enable[c] = src.On_Off_Enable[s];
  dst.Time_On[c] = src.Time_On[s];
  dst.Time_Off[c] = src.Time_Off[s];
  dst.Send_Zykl[c] = src.Send_Zykl[s];
  dst.Send_Zykl_Off[c] = src.Send_Zykl_Off[s];
  memcpy(dst.Eib_Unit[c], src.Eib_Unit[s], sizeof(dst.Eib_Unit[c]));
  memcpy(dst.Eib_Unit_Sperre[c], src.Eib_Unit_Sperre[s], sizeof(dst.Eib_Unit_Sperre[c]));
  memcpy(dst.Caption_On_Off[c], src.Caption_On_Off[s], sizeof(dst.Caption_On_Off[c]));
  dst.Eib_Value[c] = src.Eib_Value[s];
  dst.Eib_Value_Off[c] = src.Eib_Value_Off[s];
  dst.Use_Off_Value[c] = src.Use_Off_Value[s];
  dst.WeekDays[c] = src.WeekDays[s];
  // The weekdays the source channel had before its year calendar go with it.
  m_weekdays_before_year[t][c] = m_weekdays_before_year[m_act_timer][s];
  if (year_left) GiveBackWeekdays(t);
  SaveTimers();
  ShowTimer(m_act_timer, false);
}

void CQFrame_Timer::ResetChannel() {
  const int k = CurrentChannel();
  if (k < 0) return;
  if (AskYesNo(tr("Schaltuhr wirklich zurücksetzen?")) != QMessageBox::Yes) return;
  Channel& ch = m_channel[k];
  for (CQDoubleSpinBox* box :
       {ch.on_hour, ch.on_minute, ch.off_hour, ch.off_minute, ch.on_interval, ch.off_interval}) {
    box->setValue(0);
  }
  ch.unit->clear();
  MarkEdited();
}

void CQFrame_Timer::slot_checkbox_config_year() {
  CDlg_Config_Timer_Year dialog(this);
  dialog.m_timers = m_timer_copy.data();
  dialog.m_timer = &m_timer_copy[m_act_timer];
  if (dialog.exec_dialog() == 1) ShowTimer(m_act_timer, true);
  // A calendar copied to other programs stays copied however the dialog
  // ends; saved now, it is not read over by the next load of that program.
  SaveTimers();
}

// --- status tick, server messages --------------------------------------------------------------

void CQFrame_Timer::timerEvent(QTimerEvent* event) {
  if (event == nullptr || event->timerId() == m_timer_id) StatusTick();
}

void CQFrame_Timer::StatusTick() {
  const struct tm now = GetClock().local_now();
  char when[64];
  if (asctime_r(&now, when) == nullptr) when[0] = '\0';
  for (int p = 0; p < TIMER_COUNT; ++p) {
    g_config.TimerIsOn(g_timers[p]);
    for (int c = 0; c < TIMER_CHANNELS; ++c) {
      const bool on = g_timers[p].ChannelOn[c] != 0;
      if (on != g_timer_prev_on[p][c]) {
        write_log(on ? "TIMER_ON: %d - %s\n" : "TIMER_OFF: %d - %s\n", p, when);
      }
      g_timer_prev_on[p][c] = on;
      if (p == m_act_timer) {
        m_channel[c].unit->setStyleSheet(on ? "background-color: rgb(255,0,0);"
                                            : "background-color: rgb(255,255,0);");
      }
    }
  }
}

void CQFrame_Timer::OnLinkMsg(int, uint32_t size, const char* data) {
  if (data == nullptr || size < FILE_HEADER_SIZE) return;
  const char* name = data + FILE_FIELD_SIZE;
  if (strnlen(name, FILE_FIELD_SIZE) >= FILE_FIELD_SIZE || strcmp(name, TIMERS_FILE_NAME) != 0) {
    return;
  }
  // A value typed and not yet confirmed is an edit too; its field keeps
  // the text.
  const bool typing = TypingUnconfirmed(this);
  if (!m_edited && !typing) {
    ReloadTimers();
    m_file.take();
    NoteTaken();
    ShowTimer(m_act_timer, false);
    return;
  }
  // Another panel saved while this one edits: the other programs take the
  // received file, the program on display keeps the edits on the screen
  // over it until it is stored; its save writes the edits over the file
  // then.
  m_loading = true;
  StoreWidgets(m_act_timer);
  const _timer edited = m_timer_copy[m_act_timer];
  ReloadTimers();
  KeepEditsOverFile(edited);
  if (!typing) LoadWidgets(m_act_timer);
  StatusTick();
  m_loading = false;
  for (int k = 0; k < TIMER_CHANNELS; ++k) UpdateChannelTab(k);
}
