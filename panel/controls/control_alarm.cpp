/*
 * Drives a three-step alarm state from two data points and from touches. A telegram goes through
 * the base first, then the first data point's decoded value moves m_alarm_state and the display
 * state, and after that a reset telegram may clear a pending alarm. Touches work on the same
 * stored value: a click can acknowledge, a press only brings the display up to date. The edge
 * setting decides which value counts as the alarm, so the rising and falling branches mirror each
 * other and have to be changed together.
 */
#include "control_alarm.h"

#include <QComboBox>
#include <QMouseEvent>
#include <cstring>

#include "control_common.h"
#include "eis_codec.h"
#include "shell/base/click_sound.h"
#include "shell/base/main_services.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

CQFrame_Eib_Control_Alarm::CQFrame_Eib_Control_Alarm(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

double CQFrame_Eib_Control_Alarm::alarm_value() {
  _eib_unit& unit = m_eib_control.EibUnit[0];
  return DecodeEisValue(unit.Eis_Typ, unit.Value);
}

// Edge settings 2 and 3 match neither test and so leave the display alone. With the falling edge a
// stored 0 switches the display on and a 1 switches it off.
void CQFrame_Eib_Control_Alarm::show_alarm_condition(double value) {
  if (rising_edge()) set_state(value != 0);
  if (falling_edge()) set_state(value == 0);
}

void CQFrame_Eib_Control_Alarm::write_html_area(QTextStream& stream) {
  WriteControlArea(stream, this);
}

void CQFrame_Eib_Control_Alarm::change_page_if_hidden(const _eib_telegram& telegram) {
  const _eib_control& c = m_eib_control;
  // An alarm raised by a command other than a write still reaches state 1 in the caller, just
  // without the page change. A negative page number leaves no page to go to.
  if (telegram.cmd != CMD_WRITE || c.Param_Float[1] != 0 || c.Page < 0) return;
  CVisu_Main_Services* visu = VisuMainServices();
  if (visu && visu->page_visible(c.Page)) return;
  if (CMainWindow_Services* main = MainServices()) main->set_page(c.Page);
}

int CQFrame_Eib_Control_Alarm::on_eib_telegram(_eib_telegram telegram) {
  _eib_control& c = m_eib_control;
  // The base copies a telegram's data into the first slot whichever slot
  // it matched; here the first slot is the alarm data point alone, and a
  // reset telegram only acknowledges.
  uint8_t alarm_bytes[EIS_DATA_SIZE];
  memcpy(alarm_bytes, c.EibUnit[0].Value, sizeof(alarm_bytes));
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  // Must come before alarm_value() is read below, or a reset value would be taken for an alarm
  // value.
  if (!c.EibUnit[0].has_addr(telegram.dest)) {
    memcpy(c.EibUnit[0].Value, alarm_bytes, sizeof(alarm_bytes));
  }
  const double value = alarm_value();
  const int32_t before = m_alarm_state;

  if (c.EibUnit[0].is_write_addr(telegram.dest)) {
    // With the rising edge the values 1, 1, 0, 1 give the states 1, 1, 2, 1. The page is brought
    // up at the first 1 only, because the state does not return to 0 without an acknowledgement.
    if (rising_edge()) {
      if (m_alarm_state == 0) {
        if (value != 0) {
          change_page_if_hidden(telegram);
          m_alarm_state = 1;
        }
      } else {
        m_alarm_state = value != 0 ? 1 : 2;
      }
      show_alarm_condition(value);
    } else if (falling_edge()) {
      // The mirror of the rising edge: the 0 that raises the alarm brings
      // its page once; a repeated 0 (a cyclic sender) does not pull the
      // panel back to it again.
      if (m_alarm_state == 0) {
        if (value == 0) {
          change_page_if_hidden(telegram);
          m_alarm_state = 1;
        }
      } else {
        m_alarm_state = value == 0 ? 1 : 2;
      }
      show_alarm_condition(value);
    }
  }

  _eib_unit& reset = c.EibUnit[1];
  // The reset counts in state 2 only; while the condition lasts (state 1) the reset value is
  // ignored.
  if (reset.Eis_Typ != EIS_NONE && c.Param_Float[2] != 0 && telegram.cmd == CMD_WRITE &&
      reset.is_write_addr(telegram.dest) &&
      DecodeEisValue(reset.Eis_Typ, reset.Value) == c.StandValue && m_alarm_state == 2) {
    m_alarm_state = 0;
    show_alarm_condition(value);
  }
  // The inner frame shows the alarm state also when the display state
  // stayed the same.
  if (m_alarm_state != before) update();
  return 1;
}

int CQFrame_Eib_Control_Alarm::remote_click(uint32_t id) {
  if (id != m_id) return 0;
  clicked();
  return 1;
}

void CQFrame_Eib_Control_Alarm::clicked() {
  if (!ButtonClickGoesOn(this)) return;
  const double value = alarm_value();
  show_alarm_condition(value);
  // A touch during a lasting alarm keeps state 1, so the alarm cannot be acknowledged before its
  // condition has ended.
  if (rising_edge() && value == 0) m_alarm_state = 0;
  if (falling_edge() && value != 0) m_alarm_state = 0;
  update();
}

void CQFrame_Eib_Control_Alarm::pressed() {
  if (edit_mode()) {
    // In edit mode a press flips the display, which shows the other look without touching the
    // alarm state.
    set_state(!get_state());
    return;
  }
  if (check_password() == 0) {
    update();
    return;
  }
  show_alarm_condition(alarm_value());
}

void CQFrame_Eib_Control_Alarm::mouseReleaseEvent(QMouseEvent* event) {
  _eib_control& c = m_eib_control;
  // Edit mode sends nothing; there the release opens the editor.
  if (event->button() == Qt::RightButton && !edit_mode() && c.EibUnit[0].has_write_addr() &&
      check_password() != 0) {
    ControlWrite(c.EibUnit[0], c.StandValue);
  }
  CQFrame_Eib_Control::mouseReleaseEvent(event);
}

void CQFrame_Eib_Control_Alarm::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  QComboBox* edge = dlg.add_combo_box(0, tr("Flankenauswertung"), &c.Param_Float[0], 0);
  edge->addItem(tr("Steigende Flanke"));
  edge->addItem(tr("Fallende Flanke"));
  edge->addItem(tr("Flankenwechsel"));
  edge->addItem(tr("Immer"));
  dlg.add_check_box_double(0, tr("Automatischen Seitenwechsel sperren"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("2. Adresse als Resetadresse verwenden"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    for (int i = 0; i < 3; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
}
