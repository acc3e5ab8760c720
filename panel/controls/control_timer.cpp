/*
 * Counts down from a time set in three fields and, at zero, wakes the display, opens a page, plays
 * a sound and writes a value to slot 0. One timer of a second drives both the clock display and
 * the countdown: timerEvent calls tick, which calls timer_expired when m_remaining reaches 0. The
 * widgets are built late, by the first update_style_sheet, so code that can run earlier asks
 * look_built first. The start and stop buttons set m_running and m_remaining; the single and
 * repeat buttons keep the mode in their pressed state.
 */
#include "control_timer.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QTimerEvent>
#include <QtGlobal>

#include "clock.h"
#include "control_common.h"
#include "control_menu_dialog.h"
#include "shell/base/click_sound.h"
#include "shell/base/keyboard.h"
#include "shell/base/main_services.h"
#include "shell/base/shell_globals.h"
#include "visu/control_actions.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "visu/visu_services.h"

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the unnamed
// one below.
static void InitTimerResourcesOnce() { Q_INIT_RESOURCE(control_timer); }

namespace {

constexpr int TICK_MS = 1000;
// Appended to each background colour, because setStyleSheet replaces the whole sheet and the
// border would be lost.
const char* const kCountdownRest =
    " border: 1px solid black; border-style: outset; border-radius: 5px;";

void InitTimerResources() {
  static bool done = false;
  if (!done) {
    done = true;
    InitTimerResourcesOnce();
  }
}

QFrame* PlainFrame(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

QGridLayout* Grid(QWidget* on, int margin) {
  // The constructor installs the grid on the widget, which must not have a layout yet.
  auto* grid = new QGridLayout(on);
  grid->setContentsMargins(margin, margin, margin, margin);
  return grid;
}

void SetIcon(QPushButton* button, const QString& path) {
  const QPixmap pixmap(path);
  button->setIcon(QIcon(pixmap));
  // The icon is shown at the pixmap's own size, not at the default icon size of the style.
  button->setIconSize(pixmap.size());
}

// One step of a field with wrap-around at both ends.
void StepField(QDoubleSpinBox* field, int delta) {
  PlayClickSound(0);
  // With the hour field's maximum of 23, a step up from 23 gives 24 and wraps to 0; a step down
  // from 0 gives -1 and wraps to 23. There is no carry into the next field.
  const int maximum = TruncToInt(field->maximum(), 0, 59);
  int value = TruncToInt(field->value(), 0, maximum) + delta;
  if (value > maximum) value = 0;
  if (value < 0) value = maximum;
  field->setValue(value);
}

// The local date and time of the clock seam.
QDateTime Now() { return QDateTime::fromMSecsSinceEpoch(GetClock().now_ms()); }

}  // namespace

CQFrame_Eib_Control_TIMER::CQFrame_Eib_Control_TIMER(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  InitControlResources();
  InitTimerResources();
  // Started before any widget exists. If the look is still missing at the first tick, timerEvent
  // stops the timer, and build_look starts it again.
  m_timer_id = startTimer(TICK_MS);
}

void CQFrame_Eib_Control_TIMER::build_look() {
  // update_style_sheet calls this each time; the widgets, layouts and connections must be made
  // once.
  if (look_built()) return;
  m_frame_title = PlainFrame(this);
  m_frame_mode = PlainFrame(this);
  m_frame_sound = PlainFrame(this);
  m_frame_start_stop = PlainFrame(this);
  m_label_caption = new QLabel(QString(), m_frame_title);
  m_label_date = new QLabel(QStringLiteral("01.01.1970"), m_frame_title);
  m_label_time = new QLabel(QStringLiteral("00:00:00"), m_frame_title);
  m_label_h = new QLabel(tr("Stunden"), this);
  m_label_m = new QLabel(tr("Minuten"), this);
  m_label_s = new QLabel(tr("Sekunden"), this);
  // The maxima of 23 and 59 are the limits the start slot cuts to as well, and StepField takes its
  // wrap point from them.
  m_spin_h = make_field(23);
  m_spin_m = make_field(59);
  m_spin_s = make_field(59);
  m_label_countdown = new QLabel(QStringLiteral("00:00:00"), this);
  m_label_countdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  m_button_h_plus = make_arrow("right", &CQFrame_Eib_Control_TIMER::slot_button_h_plus_clicked);
  m_button_h_minus = make_arrow("left", &CQFrame_Eib_Control_TIMER::slot_button_h_minus_clicked);
  m_button_m_plus = make_arrow("right", &CQFrame_Eib_Control_TIMER::slot_button_m_plus_clicked);
  m_button_m_minus = make_arrow("left", &CQFrame_Eib_Control_TIMER::slot_button_m_minus_clicked);
  m_button_s_plus = make_arrow("right", &CQFrame_Eib_Control_TIMER::slot_button_s_plus_clicked);
  m_button_s_minus = make_arrow("left", &CQFrame_Eib_Control_TIMER::slot_button_s_minus_clicked);

  m_button_single = make_button(tr("Einmalig"), m_frame_mode);
  m_button_repeat = make_button(tr("Wiederholen"), m_frame_mode);
  m_label_sound = new QLabel(QString(), m_frame_sound);
  m_button_sound = make_button(tr("Klang..."), m_frame_sound);
  m_button_start = make_button(tr("Start"), m_frame_start_stop);
  m_button_stop = make_button(tr("Stopp"), m_frame_start_stop);
  SetIcon(m_button_start, QStringLiteral(":/images/images_intern/icon_play.png"));
  SetIcon(m_button_stop, QStringLiteral(":/images/images_intern/icon_stop.png"));
  connect(m_button_single, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_TIMER::slot_button_typ_single_clicked);
  connect(m_button_repeat, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_TIMER::slot_button_typ_repeat_clicked);
  connect(m_button_sound, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_TIMER::slot_button_action_sound_clicked);
  connect(m_button_start, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_TIMER::slot_button_start_timer_clicked);
  connect(m_button_stop, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_TIMER::slot_button_stop_timer_clicked);

  // Ten columns: hours and minutes take a row each, the seconds share the minutes' row from column
  // 4 on, and the countdown sits at the right of the hours' row.
  QGridLayout* grid = Grid(this, 4);
  grid->addWidget(m_frame_title, 0, 0, 1, 10);
  QGridLayout* title = Grid(m_frame_title, 2);
  title->addWidget(m_label_caption, 0, 0, 1, 6);
  title->addWidget(m_label_date, 0, 6, 1, 2);
  title->addWidget(m_label_time, 0, 8, 1, 2);

  grid->addWidget(m_label_h, 1, 0);
  grid->addWidget(m_button_h_minus, 1, 1);
  grid->addWidget(m_spin_h, 1, 2);
  grid->addWidget(m_button_h_plus, 1, 3);
  grid->addWidget(m_label_countdown, 1, 6, 1, 4);
  grid->addWidget(m_label_m, 2, 0);
  grid->addWidget(m_button_m_minus, 2, 1);
  grid->addWidget(m_spin_m, 2, 2);
  grid->addWidget(m_button_m_plus, 2, 3);
  grid->addWidget(m_label_s, 2, 4);
  grid->addWidget(m_button_s_minus, 2, 5);
  grid->addWidget(m_spin_s, 2, 6);
  grid->addWidget(m_button_s_plus, 2, 7);

  grid->addWidget(m_frame_mode, 3, 0, 1, 10);
  QGridLayout* mode = Grid(m_frame_mode, 0);
  mode->addWidget(m_button_single, 0, 2);
  mode->addWidget(m_button_repeat, 0, 3);

  grid->addWidget(m_frame_sound, 4, 0, 1, 10);
  QGridLayout* sound = Grid(m_frame_sound, 2);
  sound->addWidget(m_label_sound, 0, 0, 1, 2);
  sound->addWidget(m_button_sound, 0, 2);

  grid->addWidget(m_frame_start_stop, 5, 0, 1, 10);
  QGridLayout* start_stop = Grid(m_frame_start_stop, 2);
  start_stop->addWidget(m_button_start, 0, 0);
  start_stop->addWidget(m_button_stop, 0, 1);

  // An update_caption call made before the label existed did nothing, so the text is fetched now.
  update_caption();
  show_clock();
  // The timer started in the constructor may have stopped itself in the meantime; if it still
  // runs, this does nothing.
  start_clock();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

CQFrame_Eib_Control_TIMER::~CQFrame_Eib_Control_TIMER() = default;

CQFrame_Eib_Control_PushButton* CQFrame_Eib_Control_TIMER::make_button(const QString& text,
                                                                       QWidget* parent) {
  auto* button = new CQFrame_Eib_Control_PushButton(text, parent);
  // Connected before the caller adds its own slot. Qt runs slots in the order of connection, so
  // the button's own handling comes first and a setDown in the caller's slot has the last word.
  connect(button, &QPushButton::clicked, button, &CQFrame_Eib_Control_PushButton::slot_clicked);
  connect(button, &QPushButton::pressed, button, &CQFrame_Eib_Control_PushButton::slot_pressed);
  connect(button, &QPushButton::released, button, &CQFrame_Eib_Control_PushButton::slot_released);
  // In a QDialog a push button is auto-default and would react to Enter; with both settings off,
  // Enter in a number field triggers none of these buttons.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

CQFrame_Eib_Control_PushButton* CQFrame_Eib_Control_TIMER::make_arrow(
    const char* direction, void (CQFrame_Eib_Control_TIMER::*slot)()) {
  CQFrame_Eib_Control_PushButton* button = make_button(QString(), this);
  button->setFlat(true);
  SetIcon(button, ArrowIconPath(direction));
  connect(button, &QPushButton::clicked, this, slot);
  return button;
}

CQDoubleSpinBox* CQFrame_Eib_Control_TIMER::make_field(int maximum) {
  auto* field = new CQDoubleSpinBox(this);
  field->setDecimals(0);
  field->setSingleStep(1);
  field->setRange(0, maximum);
  // 90 minutes typed on the number pad are refused, not counted as 59.
  field->m_refuse_out_of_range = true;
  field->setKeyboardTracking(false);
  // The field has no buttons of its own; the arrows beside it step with wrap-around, which the
  // range alone would not give.
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setMinimumHeight(30);
  field->setValue(0);
  return field;
}

void CQFrame_Eib_Control_TIMER::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_params();
}

// Empty on purpose of the override: a state leaves the look of this control as it is.
void CQFrame_Eib_Control_TIMER::set_state(bool) {}

void CQFrame_Eib_Control_TIMER::update_caption() {
  if (!look_built()) return;
  m_label_caption->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

void CQFrame_Eib_Control_TIMER::update_style_sheet() {
  // Comes first because the fields styled below, and the children the control's sheet reaches,
  // must exist.
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(styleSheet());
  const _eib_control& c = m_eib_control;
  const QString font =
      StyleFontText(Latin1Field(c.Font_Name, sizeof(c.Font_Name)),
                    static_cast<int>(2 * static_cast<int64_t>(c.Font_Size)), c.Font_Weight);
  for (CQDoubleSpinBox* field : {m_spin_h, m_spin_m, m_spin_s}) field->setStyleSheet(font);
}

int CQFrame_Eib_Control_TIMER::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram) ? 1 : 0;
}

// The grid layout places the children by itself on a resize, so nothing is computed here.
void CQFrame_Eib_Control_TIMER::resizeEvent(QResizeEvent*) {}

void CQFrame_Eib_Control_TIMER::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer_id) return;
  // Nothing shown and nothing counting down: the clock stops until the
  // control is shown again.
  if (!look_built() || (!m_running && !isVisible())) {
    killTimer(m_timer_id);
    // Zero marks the timer as stopped; showEvent and start_clock rely on it.
    m_timer_id = 0;
    return;
  }
  tick();
}

void CQFrame_Eib_Control_TIMER::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  if (!look_built() || m_timer_id != 0) return;
  // The labels still hold the time of the last tick, so they are brought up to date before the
  // first new tick a second later.
  show_clock();
  start_clock();
}

void CQFrame_Eib_Control_TIMER::start_clock() {
  // With a second timer the id of the first would be lost, and its events would be dropped by
  // timerEvent without an end.
  if (m_timer_id == 0) m_timer_id = startTimer(TICK_MS);
}

// Needs the built look, since it uses the labels without a test.
void CQFrame_Eib_Control_TIMER::show_clock() {
  const QDateTime now = Now();
  m_label_time->setText(now.toString(QStringLiteral("hh:mm:ss")));
  const QString date = now.toString(QStringLiteral("dd.MM.yyyy"));
  // The date changes once a day, so the label is left alone on the other ticks.
  if (m_label_date->text() != date) m_label_date->setText(date);
}

bool CQFrame_Eib_Control_TIMER::repeat_mode() const {
  // The pressed state is the only store of the mode; before the look is built the button is null
  // and the mode counts as single.
  return m_button_repeat && m_button_repeat->isDown();
}

void CQFrame_Eib_Control_TIMER::tick() {
  if (!look_built()) return;
  show_clock();
  if (!m_running) {
    m_remaining = 0;
    // Also clears the display after a stop, since the stop slot itself does not touch the text.
    m_label_countdown->setText(QStringLiteral("00:00:00"));
    return;
  }
  // Reached with 0 while running when Start was clicked with all fields at zero: the count stays
  // at 0, never goes negative, and nothing expires.
  if (m_remaining == 0) return;
  // Counts ticks, not clock time, so setting the system clock does not change the time left.
  --m_remaining;
  if (m_remaining == 0) timer_expired();
  // Computed after the expiry, so in repeat mode the display goes straight to the full time. For
  // 3661 the rest is 61, which gives 01:01:01.
  const int rest = m_remaining % 3600;
  m_label_countdown->setText(
      QString::asprintf("%02d:%02d:%02d", m_remaining / 3600, rest / 60, rest % 60));
}

void CQFrame_Eib_Control_TIMER::set_countdown_background(const QColor& color) {
  m_label_countdown->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); ")
                                       .arg(color.red())
                                       .arg(color.green())
                                       .arg(color.blue()) +
                                   QLatin1String(kCountdownRest));
}

void CQFrame_Eib_Control_TIMER::slot_button_start_timer_clicked() {
  // 1 minute 30 seconds gives 90; the largest sum is 86399. A click during a countdown starts it
  // over from the fields.
  m_remaining = TruncToInt(m_spin_h->value(), 0, 23) * 3600 +
                TruncToInt(m_spin_m->value(), 0, 59) * 60 + TruncToInt(m_spin_s->value(), 0, 59);
  set_countdown_background(QColor(Qt::red));
  m_running = true;
  // A timer already running keeps its rhythm, so the first second may be shorter than a full one.
  start_clock();
  // Qt releases the button before it emits clicked, so setDown here makes it stay pressed as a
  // sign of the running state.
  m_button_start->setDown(true);
  m_button_stop->setDown(false);
}

void CQFrame_Eib_Control_TIMER::slot_button_stop_timer_clicked() {
  PlayClickSound(0);
  m_running = false;
  m_remaining = 0;
  m_button_start->setDown(false);
  m_button_stop->setDown(true);
  if (m_sound) m_sound->stop();
  set_countdown_background(RecordColor(m_eib_control.Bg_Color_Off));
}

void CQFrame_Eib_Control_TIMER::timer_expired() {
  // Saved so that the jumps of the pointer end where the user had left it.
  const QPoint pointer = QCursor::pos();
  QCursor::setPos(0, 0);
  QCursor::setPos(100, 100);
  QCursor::setPos(pointer);
  if (CVisu_Main_Services* visu = VisuMainServices()) visu->reset_screensaver();
  if (CMainWindow_Services* main = MainServices()) main->set_page(m_eib_control.Page);
  if (m_sound) {
    // Stopped first, so that a sound still playing from the last round starts from its beginning.
    m_sound->stop();
    m_sound->play();
  }
  // StandValue goes out as it stands, without a factor.
  ControlWrite(m_eib_control.EibUnit[0], m_eib_control.StandValue);
  if (repeat_mode()) {
    // Reads the fields again, so a time changed during the countdown applies from the next round.
    // The return keeps the lines below from stopping the new round.
    slot_button_start_timer_clicked();
    return;
  }
  m_running = false;
  m_button_start->setDown(false);
  m_button_stop->setDown(true);
}

void CQFrame_Eib_Control_TIMER::slot_button_h_plus_clicked() { StepField(m_spin_h, 1); }
void CQFrame_Eib_Control_TIMER::slot_button_h_minus_clicked() { StepField(m_spin_h, -1); }
void CQFrame_Eib_Control_TIMER::slot_button_m_plus_clicked() { StepField(m_spin_m, 1); }
void CQFrame_Eib_Control_TIMER::slot_button_m_minus_clicked() { StepField(m_spin_m, -1); }
void CQFrame_Eib_Control_TIMER::slot_button_s_plus_clicked() { StepField(m_spin_s, 1); }
void CQFrame_Eib_Control_TIMER::slot_button_s_minus_clicked() { StepField(m_spin_s, -1); }

void CQFrame_Eib_Control_TIMER::slot_button_typ_single_clicked() {
  m_button_single->setDown(true);
  m_button_repeat->setDown(false);
}

void CQFrame_Eib_Control_TIMER::slot_button_typ_repeat_clicked() {
  m_button_single->setDown(false);
  m_button_repeat->setDown(true);
}

QStringList CQFrame_Eib_Control_TIMER::sound_names() const {
  // The folder name is appended without a separator, so BaseDir has to end with one.
  const QString folder = QFile::decodeName(g_config.BaseDir) + QStringLiteral("sounds");
  QStringList names;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files)) {
    qWarning("%s", qPrintable(name));
    if (name.toLower().contains(QStringLiteral(".wav")) && IsBareFileName(name)) names.append(name);
  }
  return names;
}

void CQFrame_Eib_Control_TIMER::slot_button_action_sound_clicked() {
  // The last menu is kept after its run because slot_popup_sound looks up the name in its entries;
  // it goes when the next one is built.
  delete m_menu_sound;
  m_menu_sound = new CControl_Menu_Dialog(this, QCursor::pos());
  CControl_Menu_Dialog::add_item(m_menu_sound->menu(), tr("Kein Klang"), 0);
  const QStringList names = sound_names();
  for (int i = 0; i < names.size(); ++i)
    CControl_Menu_Dialog::add_item(m_menu_sound->menu(), names[i], i + 1);
  int chosen = 0;
  // A run without a choice keeps the current sound and its label.
  if (!m_menu_sound->run(chosen)) return;
  slot_popup_sound(chosen);
}

void CQFrame_Eib_Control_TIMER::slot_popup_sound(int id) {
  // The old sound goes first, so each early return below leaves the control without a sound and
  // with an empty label.
  m_sound.reset();
  if (id == 0) {
    m_label_sound->clear();
    return;
  }
  QString name;
  if (m_menu_sound) {
    for (QAction* action : m_menu_sound->menu()->actions()) {
      if (action->data().toInt() == id) name = action->text();
    }
  }
  // The name becomes part of a path, so anything but a bare file name is dropped.
  if (!IsBareFileName(name)) {
    m_label_sound->clear();
    return;
  }
  m_label_sound->setText(name);
  m_sound =
      CreateControlSound(QFile::decodeName(g_config.BaseDir) + QStringLiteral("sounds/") + name, 1);
  // Plays the choice once as a sample; timer_expired later uses the same object.
  if (m_sound) m_sound->play();
}
