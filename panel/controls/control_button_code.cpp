// The code-protected page button: password entry, page change, the
// automatic return, its painting, page chooser and option dialog.
#include "control_button_code.h"

#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>
#include <climits>
#include <cstring>

#include "control_common.h"
#include "control_menu_dialog.h"
#include "log.h"
#include "shell/base/keyboard.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/visu_services.h"

namespace {

constexpr int TICK_MS = 1000;

// Accepts the existing user pages from 0 and the special screens up to and including PAGE_QUIT;
// both the target and the return page pass through this test.
bool ValidPage(int page) {
  return (page >= 0 && page < VisuUserPageCount()) ||
         (page >= FIRST_SPECIAL_PAGE && page <= PAGE_QUIT);
}

// Switches the main window to page; a page outside the user pages and the
// special screens is refused with a log line.
void ChangePage(int page, const char* why) {
  if (!ValidPage(page)) {
    write_log("CQFrame_Eib_Control_Button_Code - %s page %d refused\n", why, page);
    return;
  }
  if (CMainWindow_Services* main = MainServices()) main->set_page(page);
}

}  // namespace

CQFrame_Eib_Control_Button_Code::CQFrame_Eib_Control_Button_Code(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

// The base takes over the record first. The null test matters because a record can be set more
// than once, while the chooser and its layout may be created only once.
void CQFrame_Eib_Control_Button_Code::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  if (edit_mode() && !m_action_button) create_action_button();
}

void CQFrame_Eib_Control_Button_Code::pressed() { set_state(true); }

void CQFrame_Eib_Control_Button_Code::clicked() {
  // Stands before the edit mode test so that the display state set by pressed() is undone there
  // too.
  set_state(false);
  if (edit_mode()) return;
  const _eib_control& c = m_eib_control;
  QString entry;
  // A cancelled or wrong entry leaves here or below without touching the countdown, so a return
  // that is already waiting still takes place.
  if (!ask_password(entry)) return;
  const QString password = Latin1Field(c.Password, sizeof(c.Password));
  if (entry.toLower() != password.toLower()) {
    ShowInfoBox(tr("Falsches Passwort\nBitte geben Sie das Passwort erneut ein."), 60);
    return;
  }
  m_return_countdown = TruncToInt(c.Param_Float[1], 0, INT_MAX);
  // The return time counts from this entry.
  stop_tick();
  if (m_return_countdown > 0) m_tick_timer.start(Prompt()->timer_ms(TICK_MS), this);
  ChangePage(TruncToInt(c.Param_Float[0], -1, 256), "target");
}

void CQFrame_Eib_Control_Button_Code::timerEvent(QTimerEvent* event) {
  // Other timers of this widget may arrive here as well, so only the tick's own id is counted.
  if (event->timerId() != m_tick_timer.timerId()) return;
  if (m_return_countdown <= 0) {
    stop_tick();
    return;
  }
  // With a return time of 3 the ticks leave 2, 1 and 0, and the third one changes the page.
  if (--m_return_countdown > 0) return;
  // Stopping first makes the return happen once per entry. The change is made whatever page is
  // showing at that moment.
  stop_tick();
  ChangePage(m_eib_control.Page, "return");
}

void CQFrame_Eib_Control_Button_Code::stop_tick() { m_tick_timer.stop(); }

// Paints from back to front: background, frame, then the caption, whose colour alone is picked
// here by the display state.
void CQFrame_Eib_Control_Button_Code::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw_background(painter);
  draw_frame(painter);
  const _eib_control& c = m_eib_control;
  draw_caption(painter, RecordColor(get_state() ? c.Font_Color_On : c.Font_Color_Off));
}

void CQFrame_Eib_Control_Button_Code::create_action_button() {
  if (!edit_mode() || m_action_button) return;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  // Stretching the empty cells keeps the button, placed in cell 9, 9, at the bottom right.
  grid->setRowStretch(0, 10);
  grid->setRowStretch(1, 10);
  grid->setColumnStretch(0, 10);
  grid->setColumnStretch(1, 10);
  m_action_button = new QPushButton(tr("Seite..."), this);
  m_action_button->setMaximumWidth(60);
  m_action_button->setStyleSheet(StyleFontText(QStringLiteral("SansSerif"), 9, 0));
  grid->addWidget(m_action_button, 9, 9);
  connect(m_action_button, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Button_Code::slot_button_option);
}

void CQFrame_Eib_Control_Button_Code::slot_button_option() {
  if (!edit_mode() || !m_action_button) return;
  emit signal_selected(this);
  CControl_Menu_Dialog dlg(this, QCursor::pos());
  // No extra menu is passed in, so unlike the plain button this chooser offers no time program
  // channels.
  CControl_Menu_Dialog::add_page_choices(dlg.menu());
  int chosen = 0;
  if (!dlg.run(chosen)) return;
  m_eib_control.Param_Float[0] = chosen;
  RefreshPageEditor();
}

void CQFrame_Eib_Control_Button_Code::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_line_edit(0, tr("Passwort"), c.Password, 0, sizeof(c.Password));
  ++dlg.m_row;
  dlg.add_double_spin_box(1, tr("Nummer Seite"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(2, tr("Zeit Rückprung in Sekunden (0=Aus)"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    // Copies the whole fixed-size field, so nothing of a longer old password remains behind a
    // shorter new one.
    std::memcpy(to.Password, from.Password, sizeof(to.Password));
    to.Param_Float[0] = from.Param_Float[0];
    to.Param_Float[1] = from.Param_Float[1];
  });
}
