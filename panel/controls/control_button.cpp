// The button: press and click actions, remote click and image-map lines.
// The edit-mode chooser is in control_button_chooser.cpp.
#include "control_button.h"

#include <QFile>
#include <QPushButton>
#include <QTextStream>

#include "control_common.h"
#include "log.h"
#include "shell/base/click_sound.h"
#include "shell/base/main_services.h"
#include "shell/base/shell_globals.h"
#include "visu/control_actions.h"
#include "visu/control_info.h"
#include "visu/visu_page_services.h"

namespace {

// Two separate ranges are accepted: the existing user pages from 0, and the special screens with
// both ends included. Numbers between them are refused.
bool ValidPage(int page) {
  return (page >= 0 && page < VisuUserPageCount()) ||
         (page >= FIRST_SPECIAL_PAGE && page <= PAGE_QUIT);
}

}  // namespace

CQFrame_Eib_Control_Button::CQFrame_Eib_Control_Button(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

bool CQFrame_Eib_Control_Button::has_address() const {
  return m_eib_control.EibUnit[0].has_write_addr();
}

void CQFrame_Eib_Control_Button::write_html_area(QTextStream& stream) {
  WriteControlArea(stream, this);
}

// A button with a password ignores the remote click but still returns 1, because the id was found.
int CQFrame_Eib_Control_Button::remote_click(uint32_t id) {
  if (id != m_id) return 0;
  if (m_eib_control.Password[0] == 0) clicked();
  return 1;
}

void CQFrame_Eib_Control_Button::pressed() {
  if (check_password() == 0) {
    update();
    return;
  }
  if (PressWriteAction(this)) return;
  // Actions 4 and 6 light up while held, but only with a write address; the click path switches
  // them off under the same condition.
  if ((m_eib_control.Toggle == 4 || m_eib_control.Toggle == 6) && has_address()) set_state(true);
}

// Returns true for actions 0 to 3 even without an address, so the caller does not go on to its own
// actions. Only action 3 writes on the press; the others wait for the click.
bool PressWriteAction(CQFrame_Eib_Control* control) {
  const _eib_control& c = control->m_eib_control;
  const bool address = c.EibUnit[0].has_write_addr();
  switch (c.Toggle) {
    case 0:
    case 2:
      if (address) control->set_state(true);
      return true;
    case 1:
      if (address) control->update();
      return true;
    case 3:
      if (address) {
        control->set_state(true);
        ControlWrite(c.EibUnit[0], c.StandValue);
      }
      return true;
    default:
      return false;
  }
}

void CQFrame_Eib_Control_Button::clicked() {
  if (!ButtonClickGoesOn(this)) return;
  _eib_control& c = m_eib_control;
  if (c.Toggle == 5) {
    const int page = TruncToInt(c.Param_Float[0], -1, 256);
    const int index = TruncToInt(c.Param_Float[1], -1, 256);
    // The time program page is opened only together with a channel from 0 to 255; without one it
    // ends in the log line below, as an unknown page does.
    if (page == PAGE_TIMERS && index >= 0 && index <= 255) {
      ControlOpenTimer(index, this);
    } else if (page != PAGE_TIMERS && ValidPage(page)) {
      if (CMainWindow_Services* main = MainServices()) main->set_page(page);
    } else {
      write_log("CQFrame_Eib_Control_Button::clicked - page %d/%d refused\n", page, index);
    }
  }
  // Programs, sounds and page changes come before the address check in ClickWriteAction, so they
  // work on a button without a data point.
  if (c.Toggle == 4) start_application(Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0])));
  if (c.Toggle == 6) play_sound_file(Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0])));

  if (!ClickWriteAction(this, m_toggle_on)) return;
  if (c.Toggle == 6) set_state(false);
}

bool ClickWriteAction(CQFrame_Eib_Control* control, bool& toggle_on) {
  _eib_control& c = control->m_eib_control;
  _eib_unit& unit = c.EibUnit[0];
  if (!unit.has_write_addr()) {
    control->update();
    return false;
  }
  switch (c.Toggle) {
    case 0:
      control->set_state(false);
      ControlWrite(unit, c.StandValue);
      break;
    case 1:
      control->set_state(unit.Value[0] != 0);
      // Sends the opposite of the stored value: a decoded 0 sends 1, and any other value, such as
      // 5, sends 0.
      ControlWrite(unit, DecodeEisValue(unit.Eis_Typ, unit.Value) == 0 ? 1 : 0);
      break;
    case 2:
      // The flip ignores the data point's stored value. Starting from false, the first click sends
      // StandValue and the second StandValueOff.
      toggle_on = !toggle_on;
      control->set_state(toggle_on);
      ControlWrite(unit, SinglePrecision(toggle_on ? c.StandValue : c.StandValueOff));
      break;
    case 3:
      control->set_state(false);
      ControlWrite(unit, SinglePrecision(c.StandValueOff));
      break;
    case 4:
      control->set_state(false);
      break;
    default:
      break;
  }
  return true;
}

void CQFrame_Eib_Control_Button::play_sound_file(const QString& name) {
  // The previous sound ends before the name is checked, so a refused name also leaves silence.
  if (m_sound) m_sound->stop();
  m_sound.reset();
  if (!IsBareFileName(name)) {
    write_log("CQFrame_Eib_Control_Button::clicked - sound name refused: %s\n",
              name.toLatin1().constData());
    return;
  }
  const QString path = QFile::decodeName(g_config.BaseDir) + QStringLiteral("sounds/") + name;
  m_sound = CreateControlSound(path, 1);
  if (m_sound) m_sound->play();
}
