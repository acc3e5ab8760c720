/*
 * Shows one single-room controller block on the shared heating panel. kRaumR gives the base the
 * block type and the texts, and build_panel adds this block's widgets to the base's frames.
 * take_block copies the units of the bound block; on_eib_telegram then compares each telegram with
 * those copies and updates the matching display, and update_unit_tooltips describes the same units
 * on their labels.
 */
#include "control_raumr_fernv.h"

#include <QFrame>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>

#include "control_common.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// QT_TR_NOOP only marks the texts for translation; they are translated where they are used.
const _logic_panel_family kRaumR = {LOGIC_TYP_EINZELRR,
                                    -1,
                                    QT_TR_NOOP("Auswahl Raumregler"),
                                    350,
                                    250,
                                    QT_TR_NOOP("Raumregler:\nNummer: %1\nName: %2"),
                                    QT_TR_NOOP("Einzelraumregelung"),
                                    nullptr};

}  // namespace

CQFrame_Eib_Control_RaumR_Fernv::CQFrame_Eib_Control_RaumR_Fernv(QWidget* parent)
    : CQFrame_Eib_Control_Heating_Panel(parent, kRaumR) {
  m_reset_logic_id = true;
}

// Row 0 of the modes grid takes the name over two columns, then the room label and its display.
// The enum value given to each status label is the column that on_eib_telegram later writes to.
void CQFrame_Eib_Control_RaumR_Fernv::build_panel() {
  m_label_name->setParent(m_frame_modes);
  m_label_name->setMaximumHeight(35);
  m_modes_grid->addWidget(m_label_name, 0, 0, 1, 2);
  m_modes_grid->addWidget(m_label_room, 0, 2);
  m_modes_grid->addWidget(m_lcd_room, 0, 3);
  place_rows(2);
  m_label_heat = add_status_label(QT_TR_NOOP("AH"), VALVE_HEAT);
  m_label_cool = add_status_label(QT_TR_NOOP("AK"), VALVE_COOL);
  m_label_percent = add_status_label(QT_TR_NOOP("%"), PERCENT);
  m_label_y = add_status_label(QT_TR_NOOP("Y"), PID_Y);
  m_label_set_actual = add_status_label(QT_TR_NOOP("S"), SET_ACTUAL);
}

void CQFrame_Eib_Control_RaumR_Fernv::take_block(const _logic_gui_control& block) {
  const _eib_unit* in = block.EibUnitIn;
  const _eib_unit* out = block.EibUnitOut;
  CQFrame_Eib_Control_Heating_Panel::take_block(block);
  // The indices are the block's fixed input and output positions. A wrong one would show another
  // signal under the label without any error.
  m_unit_room_temp = in[4];
  m_unit_lock = in[5];
  m_unit_heat_cool = in[6];
  m_unit_valve_heat = out[0];
  m_unit_valve_cool = out[1];
  m_unit_valve_percent = out[2];
  m_unit_pid_y = out[3];
  m_unit_set_actual = out[4];
}

// The tests are separate and not an else chain, so one telegram can update several displays when
// units share an address.
int CQFrame_Eib_Control_RaumR_Fernv::on_eib_telegram(_eib_telegram telegram) {
  if (match_unit_telegram(m_unit_room_temp, telegram))
    show_reading(m_lcd_room, m_reading_room, unit_value(m_unit_room_temp));
  // Nothing on the panel shows the lock directly here, so the result is not used; the same goes
  // for heat/cool below.
  match_unit_telegram(m_unit_lock, telegram);
  if (match_unit_telegram(m_unit_set_komfort, telegram))
    show_reading(m_lcd_komfort, m_reading_komfort, unit_value(m_unit_set_komfort));
  match_unit_telegram(m_unit_heat_cool, telegram);
  if (match_unit_telegram(m_unit_valve_heat, telegram)) {
    // Red marks the heating valve, blue the cooling valve.
    set_status(VALVE_HEAT, m_unit_valve_heat, QColor(255, 0, 0));
  }
  if (match_unit_telegram(m_unit_valve_cool, telegram)) {
    set_status(VALVE_COOL, m_unit_valve_cool, QColor(0, 0, 255));
  }
  if (match_unit_telegram(m_unit_valve_percent, telegram)) {
    set_status_text(PERCENT, QString::asprintf("%d%%", unit_int(m_unit_valve_percent)));
  }
  if (match_unit_telegram(m_unit_pid_y, telegram)) {
    set_status_text(PID_Y, QString::asprintf("Y:%d", unit_int(m_unit_pid_y)));
  }
  if (match_unit_telegram(m_unit_set_actual, telegram)) {
    // One decimal is shown: 21.46 gives "S:21.5".
    set_status_text(SET_ACTUAL,
                    QString::asprintf("S:%.1f", SinglePrecision(unit_value(m_unit_set_actual))));
  }
  return finish_telegram(telegram);
}

void CQFrame_Eib_Control_RaumR_Fernv::update_unit_tooltips() {
  // The labels are null until the panel is built.
  if (!look_built()) return;
  update_common_tooltips();
  set_unit_tooltip(m_label_heat, m_unit_valve_heat);
  set_unit_tooltip(m_label_cool, m_unit_valve_cool);
  set_unit_tooltip(m_label_percent, m_unit_valve_percent);
  set_unit_tooltip(m_label_y, m_unit_pid_y);
  set_unit_tooltip(m_label_set_actual, m_unit_set_actual);
}
