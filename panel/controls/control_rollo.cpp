/*
 * Keeps the positions a shutter or blind reports and opens the pop-up that operates it. Telegrams
 * are matched to a data-point slot, and the current mode decides which member receives the value.
 * The pop-up reads those members and writes back through send_to_slot.
 */
#include "control_rollo.h"

#include <QComboBox>
#include <QTextStream>
#include <cstring>

#include "control_common.h"
#include "control_rollo_dlg.h"
#include "shell/base/click_sound.h"
#include "shell/base/prompt.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

CQFrame_Eib_Control_Rollo::CQFrame_Eib_Control_Rollo(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_Rollo::write_html_area(QTextStream& stream) {
  WriteControlArea(stream, this);
}

void CQFrame_Eib_Control_Rollo::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  // Applied after the base's update, so the off look holds whatever the state is.
  setStyleSheet(m_style_sheet_off);
}

// A slot's meaning depends on the mode: slot 1 is stop for a shutter but height for a blind.
double* CQFrame_Eib_Control_Rollo::member_of_slot(int slot) {
  if (!blind_mode()) {
    switch (slot) {
      case 0:
        return &m_rollo_auf_ab;
      case 1:
        return &m_rollo_stop;
      case 2:
        return &m_rollo_hoehe;
      default:
        return nullptr;
    }
  }
  switch (slot) {
    case 0:
      return &m_raff_auf_ab;
    case 1:
      return &m_raff_hoehe;
    case 2:
      return &m_raff_lamelle_auf_ab;
    case 3:
      return &m_raff_lamelle;
    default:
      return nullptr;
  }
}

int CQFrame_Eib_Control_Rollo::on_eib_telegram(_eib_telegram telegram) {
  if (HandleLockAndHide(this, telegram)) return 0;
  if (telegram.cmd != CMD_RESPONSE && telegram.cmd != CMD_WRITE) return 0;
  for (int slot = 0; slot < CONTROL_UNITS; ++slot) {
    _eib_unit& unit = m_eib_control.EibUnit[slot];
    if (!unit.has_addr(telegram.dest) || unit.Eis_Typ == EIS_NONE) continue;
    // The raw bytes must be in the unit before get_value decodes them. The first matching slot
    // ends the search.
    std::memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    if (double* member = member_of_slot(slot)) *member = unit.get_value();
    return 1;
  }
  return 0;
}

int CQFrame_Eib_Control_Rollo::remote_click(uint32_t id) { return id == m_id ? 1 : 0; }

// In the editor press and click each flip the state, so a full click ends where it began.
void CQFrame_Eib_Control_Rollo::pressed() {
  if (edit_mode()) {
    set_state(!get_state());
    return;
  }
  check_password();
}

void CQFrame_Eib_Control_Rollo::clicked() {
  if (edit_mode()) {
    set_state(!get_state());
    return;
  }
  PlayClickSound(0);
  // Checked again here because pressed ignores the result; 0 opens nothing.
  if (check_password() == 0) return;
  set_state(false);
  update();
  if (blind_mode()) {
    // The dialog lives on the stack, so run must not return before it is finished with.
    CQFrame_Eib_Control_Rollo_Dlg_Raffstor dlg(this);
    Prompt()->run(PromptKind::Dialog, &dlg, dlg.windowTitle());
  } else {
    CQFrame_Eib_Control_Rollo_Dlg_Rollo dlg(this);
    Prompt()->run(PromptKind::Dialog, &dlg, dlg.windowTitle());
  }
}

int CQFrame_Eib_Control_Rollo::send_to_slot(int slot, double value) {
  if (slot < 0 || slot >= CONTROL_UNITS || !isEnabled()) return 0;
  return ControlWrite(m_eib_control.EibUnit[slot], value);
}

void CQFrame_Eib_Control_Rollo::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_label(
      tr("Typ Rollo:\nEIB 1: Auf/Ab (1=Ab,0=Auf)\nEIB 2: Stopp\nEIB 3: Soll+Ist Höhe\n\n"));
  dlg.add_label(
      tr("Typ Raffstor:\nEIB 1: Auf/Ab (1=Ab,0=Auf)\nEIB 2: Soll+Ist Höhe\nEIB 3: Lamelle Auf/Ab "
         "(1=Ab,0=Auf)\nEIB 4: Soll+Ist Lamelle\n\n"));
  // The item order matters: index 0 is the shutter, and blind_mode takes any other value as a
  // blind.
  QComboBox* type = dlg.add_combo_box(0, tr("Typ"), &c.Param_Float[0], 0);
  type->addItem(tr("Rollo"));
  type->addItem(tr("Raffstor"));
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  // The other selected controls take over the parameters but keep their own addresses.
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    std::memcpy(to.Param_Float, from.Param_Float, sizeof(to.Param_Float));
  });
}
