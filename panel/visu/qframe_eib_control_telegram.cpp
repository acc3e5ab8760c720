// Control base, running building: telegrams (lock and hide addresses, the
// five data-point slots, the button actions), the password check and the
// program start of action 4.
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <cmath>
#include <cstring>

#include "control_actions.h"
#include "control_info.h"
#include "eis_codec.h"
#include "log.h"
#include "qframe_eib_control.h"
#include "shell/base/keyboard.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "system_command.h"
#include "visu_page_services.h"
#include "visu_services.h"

namespace {

bool SameAddr(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void ResetScreensaverNow() {
  if (CVisu_Main_Services* main = VisuMainServices()) main->reset_screensaver();
}

QString ParamText(const _eib_control& c) {
  return Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]));
}

}  // namespace

// Collects the keys of the addresses that on_eib_telegram() reacts to: lock, hide, and the write
// and listen addresses of the slots. Unset addresses are left out. An address used in two places
// appears twice in the list.
void CQFrame_Eib_Control::telegram_addresses(std::vector<uint32_t>& out) const {
  const _eib_control& c = m_eib_control;
  for (const uint8_t* addr : {c.Addr_Sperre, c.Addr_Hide}) {
    if (_eib_unit::is_addr_set(addr)) out.push_back(address_key(addr));
  }
  for (const _eib_unit& unit : c.EibUnit) append_unit_addresses(unit, out);
}

void CQFrame_Eib_Control::append_unit_addresses(const _eib_unit& unit, std::vector<uint32_t>& out) {
  if (unit.has_write_addr()) out.push_back(address_key(unit.Addr_Write));
  for (const uint8_t* listen : unit.Addr_Listen) {
    if (_eib_unit::is_addr_set(listen)) out.push_back(address_key(listen));
  }
}

// Returns 1 if at least one data-point slot took the value, otherwise 0, which includes telegrams
// for the lock and hide addresses. Those two are tested first, and a match keeps the telegram away
// from the slots even if a slot has the same address.
int CQFrame_Eib_Control::on_eib_telegram(_eib_telegram telegram) {
  if (telegram.cmd != CMD_RESPONSE && telegram.cmd != CMD_WRITE) return 0;
  _eib_control& c = m_eib_control;

  if (_eib_unit::is_addr_set(telegram.dest)) {
    bool locked_addr = false;
    if (SameAddr(telegram.dest, c.Addr_Sperre)) {
      // A value of 0 locks the control and any other enables it. The function does not return yet,
      // because the same address may also be the hide address.
      set_control_enabled(telegram.data[0] != 0);
      update_cursor();
      locked_addr = true;
    }
    if (SameAddr(telegram.dest, c.Addr_Hide)) {
      setVisible(telegram.data[0] != 0);
      return 0;
    }
    if (locked_addr) return 0;
  }

  bool matched = false;
  bool type_taken = false;
  double value = 0;
  _eib_unit& first = c.EibUnit[0];
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    _eib_unit& unit = c.EibUnit[i];
    if (!unit.has_addr(telegram.dest) || unit.Eis_Typ == EIS_NONE) continue;
    // The first slot receives the data of any matching slot, so it needs a type to decode them. It
    // borrows one only if it has none of its own.
    if (i > 0 && first.Eis_Typ == EIS_NONE) {
      first.Eis_Typ = unit.Eis_Typ;
      type_taken = true;
    }
    memcpy(first.Value, telegram.data, EIS_DATA_SIZE);
    memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    // The first matching slot decides the value for the rules below: if slots 1 and 3 match, both
    // store the data, but slot 1 decodes it.
    if (!matched) value = unit.get_value();
    matched = true;
  }
  if (!matched) return 0;

  // Only values changed (unless the first slot took a type): the caption is
  // rebuilt, the tooltip's data-point text stays.
  const ValuesOnly values_only(this, !type_taken);
  switch (c.Typ) {
    case CONTROL_TYP_LABEL:
    case CONTROL_TYP_FORM:
      caption_value_changed();
      set_state(value != 0);
      break;
    case CONTROL_TYP_BUTTON:
    case CONTROL_TYP_BUTTON_RMO:
      caption_value_changed();
      run_button_rules(telegram, value);
      break;
    case CONTROL_TYP_PROGRESS:
    case CONTROL_TYP_DIAL:
    case CONTROL_TYP_LCD:
    case CONTROL_TYP_EIBLOG:
    case CONTROL_TYP_IE:
    case CONTROL_TYP_LOG:
    case CONTROL_TYP_FUELLST:
    case CONTROL_TYP_CAM:
    case CONTROL_TYP_LABEL_SPLITT:
      caption_value_changed();
      break;
    case CONTROL_TYP_ANDROID:
      caption_value_changed();
      set_state(false);
      break;
    default:
      break;
  }
  return 1;
}

void CQFrame_Eib_Control::run_button_rules(const _eib_telegram& telegram, double value) {
  const _eib_control& c = m_eib_control;
  const bool write = telegram.cmd == CMD_WRITE;
  // An action starts on the change from 0 to another value, and only by a write. After a write of
  // 1 a second 1 does nothing until a 0 has arrived. A response never triggers, but it still
  // updates m_last_value, so a write of 1 after a response of 1 is no rising edge.
  const bool rising = write && value != 0 && m_last_value == 0;
  const bool falling = write && value == 0 && m_last_value != 0;
  switch (c.Toggle) {
    case 0:
    case 3:
      if (c.IgnoreRMO == 0) set_state(SameEisValue(value, c.StandValue));
      break;
    case 1:
      if (c.IgnoreRMO == 0) set_state(value != 0);
      break;
    case 2:
      if (c.IgnoreRMO == 0) {
        // The two configured values go before the general rule. With StandValue 50 and
        // StandValueOff 10, a 50 switches on, 10 switches off although it is not 0, 30 switches on
        // and 0 switches off.
        if (SameEisValue(value, c.StandValue)) {
          set_state(true);
        } else if (SameEisValue(value, c.StandValueOff)) {
          set_state(false);
        } else {
          set_state(value != 0);
        }
      }
      break;
    case 4:
      if (rising) {
        ResetScreensaverNow();
        start_application(ParamText(c));
      }
      m_last_value = static_cast<float>(value);
      break;
    case 5:
      if (rising) {
        ResetScreensaverNow();
        const double page = c.Param_Float[0];
        // The range is tested on the floating-point value, before the conversion to int; a NaN
        // fails the test too. A parameter of 3.7 means page 3. A page that is already visible is
        // not switched to again.
        if (page >= 0 && page < g_config.MaxDlg) {
          const int number = static_cast<int>(std::trunc(page));
          CVisu_Main_Services* visu = VisuMainServices();
          CMainWindow_Services* main = MainServices();
          if (main && !(visu && visu->page_visible(number))) main->switch_page(number);
        }
      }
      m_last_value = static_cast<float>(value);
      break;
    case 6:
      set_state(value != 0);
      run_sound_action(rising, falling);
      m_last_value = static_cast<float>(value);
      break;
    default:
      break;
  }
}

// A rising edge stops and drops the old sound before anything else, so after a refused name no
// sound is left. A falling edge only stops the sound and keeps the object until the next start.
void CQFrame_Eib_Control::run_sound_action(bool rising, bool falling) {
  const _eib_control& c = m_eib_control;
  if (rising) {
    ResetScreensaverNow();
    if (m_sound) m_sound->stop();
    m_sound.reset();
    const QString name = ParamText(c);
    if (!IsBareFileName(name)) {
      write_log("CQFrame_Eib_Control::on_eib_telegram - sound name refused: %s\n",
                name.toLatin1().constData());
      return;
    }
    const QString path = QFile::decodeName(g_config.BaseDir) + QStringLiteral("sounds/") + name;
    m_sound = CreateControlSound(path, SoundLoops(c.Param_Float[0]));
    if (m_sound) m_sound->play();
  } else if (falling && m_sound) {
    m_sound->stop();
  }
}

// Shared by all controls: the number of them whose grace period is running. It stays right only
// while m_password_grace is changed through set_password_grace().
int CQFrame_Eib_Control::s_in_password_grace = 0;

void CQFrame_Eib_Control::set_password_grace(int32_t ticks) {
  // Adds the new state and takes away the old one: 0 to 10 ticks gives +1, 10 to 9 gives 0, and 1
  // to 0 gives -1.
  s_in_password_grace += (ticks > 0 ? 1 : 0) - (m_password_grace > 0 ? 1 : 0);
  const bool began = ticks > 0 && m_password_grace <= 0;
  m_password_grace = ticks;
  // Only the start of a grace period wakes the page tick; renewing or counting down does not.
  if (began) wake_page_tick();
}

void CQFrame_Eib_Control::wake_page_tick() {
  if (CPage_Main_Services* main = PageMainServices()) main->wake_page_tick();
}

void CQFrame_Eib_Control::on_timer() {
  if (m_password_grace > 0) set_password_grace(m_password_grace - 1);
}

void CQFrame_Eib_Control::start_application(const QString& command) {
  QCursor::setPos(0, 0);
  QCursor::setPos(100, 100);
  ResetScreensaverNow();
  if (command.trimmed().isEmpty()) {
    write_log("CQFrame_Eib_Control::start_application - empty command\n");
    return;
  }
  // The installer's own shell line, with its redirections and pipes; it
  // ends with "&" when the program is to keep running.
  const std::string line = command.toLatin1().toStdString();
  if (GetSystemCommand().RunShell(line, CSystemCommand::Shell::Wait) < 0) {
    write_log("CQFrame_Eib_Control::start_application - shell did not run %s to its end\n",
              line.c_str());
  }
}

// Returns false, with entry untouched, if the keyboard dialog ends with anything but 1.
bool CQFrame_Eib_Control::ask_password(QString& entry) {
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_label->setText(
      tr("Diese Funktion ist passortgeschützt!\nBitte geben Sie das Passwort ein,\n"
         "betätigen Sie dann die Funktion ein weiteres mal."));
  keyboard.m_edit->setEchoMode(QLineEdit::Password);
  if (keyboard.exec() != 1) return false;
  entry = keyboard.m_text;
  return true;
}

// Returns 1 if the action may run now. After a correct entry it still returns 0: the entry only
// opens the grace period, and the user has to operate the control again, as the dialog text says.
// Toggle 5 is the exception and continues at once.
int CQFrame_Eib_Control::check_password() {
  const _eib_control& c = m_eib_control;
  if (m_edit_mode || c.Password[0] == 0) return 1;
  if (m_password_grace > 0) {
    // Each use within the grace period starts it afresh.
    set_password_grace(PASSWORD_GRACE_TICKS);
    return 1;
  }
  // While this is set, mouseReleaseEvent() calls no clicked(). Every way out of the function has
  // to clear it, or the controls would stop reacting to clicks. After a wrong entry it stays set
  // until the info box call has returned.
  g_password_entry_open = true;
  QString entry;
  if (!ask_password(entry)) {
    g_password_entry_open = false;
    return 0;
  }
  const QString password = Latin1Field(c.Password, sizeof(c.Password));
  if (entry.compare(password, Qt::CaseInsensitive) == 0) {
    g_password_entry_open = false;
    set_password_grace(PASSWORD_GRACE_TICKS);
    if (c.Toggle == 5) {
      // Replaces the full period by 10 ticks. It has to be set before clicked(), so that a
      // password check made from there finds the grace running and does not ask again.
      set_password_grace(10);
      clicked();
    }
    return 0;
  }
  ShowInfoBox(tr("Diese Funktion ist Passortgeschützt\nBitte geben Sie das Passwort ein."), 60);
  g_password_entry_open = false;
  return 0;
}
