/*
 * Shows the state of a mixer logic block and passes remote clicks to its keys, on top of the
 * heating panel base class. take_block copies the block's units into members, build_panel creates
 * the displays, and configure_after_binding needs both, since it hides displays whose unit is
 * unbound. From then on on_eib_telegram compares each telegram with the units and refreshes the
 * matching displays. The key table at the end drives both the HTML areas and remote_click, so the
 * two cover the same buttons.
 */
#include "control_mischer_fernv.h"

#include <QFrame>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QTextStream>

#include "control_common.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// QT_TR_NOOP only marks these texts for translation. The constant is initialised before a
// translator can be installed, so the translating has to happen where a text is used.
const _logic_panel_family kMischer = {LOGIC_TYP_MISCHER_VL,
                                      LOGIC_TYP_MISCHER_RL,
                                      QT_TR_NOOP("Auswahl Mischer"),
                                      400,
                                      300,
                                      QT_TR_NOOP("Mischer GUI, Nummer: %1\nName: %2"),
                                      QT_TR_NOOP("Mischer Witterungsgeführt"),
                                      QT_TR_NOOP("Mischer Netz (RL Begrenzung)")};

}  // namespace

CQFrame_Eib_Control_Mischer_Fernv::CQFrame_Eib_Control_Mischer_Fernv(QWidget* parent)
    : CQFrame_Eib_Control_Heating_Panel(parent, kMischer) {}

void CQFrame_Eib_Control_Mischer_Fernv::build_panel() {
  m_label_name->setMaximumHeight(25);
  m_frame_grid->addWidget(m_label_name, 0, 0, 1, 7);
  m_label_outside = new QLabel(tr("Aussen:"), m_frame_modes);
  m_label_outside->setMaximumHeight(45);
  m_label_room->setMaximumHeight(45);
  m_lcd_outside = new QLCDNumber(5, m_frame_modes);
  m_lcd_outside->setSegmentStyle(QLCDNumber::Filled);
  // The display starts from the reading kept in the member, the same one on_eib_telegram passes to
  // show_reading.
  m_lcd_outside->display(m_reading_outside);
  m_modes_grid->addWidget(m_label_outside, 0, 0);
  m_modes_grid->addWidget(m_lcd_outside, 0, 1);
  m_modes_grid->addWidget(m_label_room, 0, 2);
  m_modes_grid->addWidget(m_lcd_room, 0, 3);
  place_rows(3);
  // Each label is registered under an enumerator, and on_eib_telegram addresses it by that
  // enumerator, not by the pointer. The pointers serve the visibility and the tooltips.
  m_label_valve_open = add_status_label(QT_TR_NOOP("AU"), VALVE_OPEN);
  m_label_valve_close = add_status_label(QT_TR_NOOP("ZU"), VALVE_CLOSE);
  m_label_percent = add_status_label(QT_TR_NOOP("%"), PERCENT);
  m_label_pwm = add_status_label(QT_TR_NOOP("PWM"), PWM);
  m_label_pump = add_status_label(QT_TR_NOOP("P"), PUMP);
  m_label_y = add_status_label(QT_TR_NOOP("Y"), PID_Y);
  // Both flow labels start as "VL". They become distinguishable by the prefix of their telegram
  // texts, S: for the set value and I: for the measured one.
  m_label_flow_set = add_status_label(QT_TR_NOOP("VL"), FLOW_SET);
  m_label_flow_actual = add_status_label(QT_TR_NOOP("VL"), FLOW_ACTUAL);
}

// The indices are the block's connection order, so a change there must be followed here. Inputs 4
// to 7 and outputs 0 to 6 are read; m_unit_out_7 is the seventh output, index 6, and feeds the PWM
// label.
void CQFrame_Eib_Control_Mischer_Fernv::take_block(const _logic_gui_control& block) {
  const _eib_unit* in = block.EibUnitIn;
  const _eib_unit* out = block.EibUnitOut;
  CQFrame_Eib_Control_Heating_Panel::take_block(block);
  m_unit_flow_temp = in[4];
  m_unit_outside_temp = in[5];
  m_unit_room_temp = in[6];
  m_unit_lock = in[7];
  m_unit_valve_open = out[0];
  m_unit_valve_close = out[1];
  m_unit_valve_percent = out[2];
  m_unit_pump = out[3];
  m_unit_pid_y = out[4];
  m_unit_flow_set = out[5];
  m_unit_out_7 = out[6];
}

// A unit of type EIS_NONE has no binding, so its display would never receive a value. The room
// label and its LCD go together.
void CQFrame_Eib_Control_Mischer_Fernv::configure_after_binding() {
  m_label_percent->setVisible(m_unit_valve_percent.Eis_Typ != EIS_NONE);
  m_label_pwm->setVisible(m_unit_out_7.Eis_Typ != EIS_NONE);
  if (m_unit_room_temp.Eis_Typ == EIS_NONE) {
    m_label_room->hide();
    m_lcd_room->hide();
  }
}

// The checks are independent, without else, because several units can match the same telegram and
// each then refreshes its own display. A match has to come before the value is read, since it
// brings the unit up to date.
int CQFrame_Eib_Control_Mischer_Fernv::on_eib_telegram(_eib_telegram telegram) {
  const QColor red(255, 0, 0);
  if (match_unit_telegram(m_unit_outside_temp, telegram))
    show_reading(m_lcd_outside, m_reading_outside, unit_value(m_unit_outside_temp));
  match_unit_telegram(m_unit_flow_temp, telegram);
  if (match_unit_telegram(m_unit_room_temp, telegram))
    show_reading(m_lcd_room, m_reading_room, unit_value(m_unit_room_temp));
  // The panel has no display for the lock, so the result is dropped and the call serves the unit
  // alone.
  match_unit_telegram(m_unit_lock, telegram);
  if (match_unit_telegram(m_unit_set_komfort, telegram))
    show_reading(m_lcd_komfort, m_reading_komfort, unit_value(m_unit_set_komfort));
  if (match_unit_telegram(m_unit_valve_open, telegram))
    set_status(VALVE_OPEN, m_unit_valve_open, red);
  if (match_unit_telegram(m_unit_valve_close, telegram))
    set_status(VALVE_CLOSE, m_unit_valve_close, red);
  if (match_unit_telegram(m_unit_valve_percent, telegram)) {
    set_status_text(PERCENT, QString::asprintf("%d%%", unit_int(m_unit_valve_percent)));
  }
  if (match_unit_telegram(m_unit_out_7, telegram)) set_status(PWM, m_unit_out_7, red);
  if (match_unit_telegram(m_unit_pump, telegram)) set_status(PUMP, m_unit_pump, red);
  if (match_unit_telegram(m_unit_pid_y, telegram)) {
    set_status_text(PID_Y, QString::asprintf("Y:%d", unit_int(m_unit_pid_y)));
  }
  if (match_unit_telegram(m_unit_flow_set, telegram)) {
    // One decimal is shown: a set value of 47.26 appears as "S:47.3".
    set_status_text(FLOW_SET,
                    QString::asprintf("S:%.1f", SinglePrecision(unit_value(m_unit_flow_set))));
  }
  if (match_unit_telegram(m_unit_flow_temp, telegram)) {
    set_status_text(FLOW_ACTUAL,
                    QString::asprintf("I:%.1f", SinglePrecision(unit_value(m_unit_flow_temp))));
  }
  return finish_telegram(telegram);
}

void CQFrame_Eib_Control_Mischer_Fernv::update_unit_tooltips() {
  // The labels and LCDs exist only once the look is built, so there is nothing to attach a tooltip
  // to before that.
  if (!look_built()) return;
  set_unit_tooltip(m_lcd_outside, m_unit_outside_temp);
  update_common_tooltips();
  set_unit_tooltip(m_label_valve_open, m_unit_valve_open);
  set_unit_tooltip(m_label_valve_close, m_unit_valve_close);
  set_unit_tooltip(m_label_percent, m_unit_valve_percent);
  set_unit_tooltip(m_label_pwm, m_unit_out_7);
  set_unit_tooltip(m_label_pump, m_unit_pump);
  set_unit_tooltip(m_label_y, m_unit_pid_y);
  set_unit_tooltip(m_label_flow_set, m_unit_flow_set);
  set_unit_tooltip(m_label_flow_actual, m_unit_flow_temp);
}

namespace {

// Member pointers instead of object pointers let one constant table serve every panel instance.
// The slots belong to the base class and can be called on the derived panel.
struct _mischer_key {
  CQFrame_Eib_Control_PushButton* CQFrame_Eib_Control_Mischer_Fernv::*button;
  void (CQFrame_Eib_Control_Heating_Panel::*slot)();
  const char* name;
};

// The twelve keys in the order of the image map.
const _mischer_key kKeys[] = {
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_komfort,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_komfort, "m_button_mode_komfort"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_standby,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_standby, "m_button_mode_standby"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_nacht,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_nacht, "m_button_mode_nacht"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_frost,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_frost, "m_button_mode_frost"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_hand,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_hand, "m_button_mode_hand"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_mode_auto,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_auto, "m_button_mode_auto"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_komfort_plus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_plus, "m_button_komfort_plus"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_komfort_minus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_minus, "m_button_komfort_minus"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_standby_plus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_standby_plus, "m_button_standby_plus"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_standby_minus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_standby_minus, "m_button_standby_minus"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_nacht_plus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_plus, "m_button_nacht_plus"},
    {&CQFrame_Eib_Control_Mischer_Fernv::m_button_nacht_minus,
     &CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_minus, "m_button_nacht_minus"},
};

}  // namespace

void CQFrame_Eib_Control_Mischer_Fernv::write_html_area(QTextStream& stream) {
  // The buttons must exist before their areas can be written, even if the panel has not been
  // displayed yet.
  build_look();
  for (const _mischer_key& key : kKeys) {
    stream << write_html_area_child(this->*key.button, key.name, key.name, 0, 0);
  }
}

// Finds the button whose widget id equals id and calls its slot directly, without going through
// the button. Returns 1 after the first match, or 0 when none of the keys has that id. The look is
// built first because the ids are taken from the buttons.
int CQFrame_Eib_Control_Mischer_Fernv::remote_click(uint32_t id) {
  build_look();
  for (const _mischer_key& key : kKeys) {
    if (widget_id(this->*key.button) != id) continue;
    (this->*key.slot)();
    return 1;
  }
  return 0;
}
