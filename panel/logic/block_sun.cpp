/*
 * Describes the sun block for the description widget and fills two labels with a preview. Taking a
 * record or closing the dialog leads to slot_button_compute_clicked(), which passes place, time
 * zone and the panel's local time to calc_sunrise_sunset(), reads the result through sun_state(),
 * adds the offsets and formats both times with sun_preview_text().
 */
#include "block_sun.h"

#include <QGridLayout>
#include <QLabel>
#include <cmath>

#include "clock.h"
#include "sun_position.h"

namespace {

// Settings of the block, Param n.
enum SunParam {
  // These positions tie the dialog rows to the computation; renumbering one would make stored
  // records deliver the wrong setting.
  SUN_LONGITUDE = 0,
  SUN_LATITUDE = 1,
  SUN_RISE_OFFSET_MIN = 2,
  SUN_SET_OFFSET_MIN = 3,
  SUN_TIME_ZONE = 4,
  SUN_VALUE_DAY = 5,
  SUN_VALUE_NIGHT = 6,
};
constexpr double MINUTES_PER_HOUR = 60.0;

}  // namespace

QString sun_preview_text(const QString& tag, double hours) {
  double h = 0.0, m = 0.0;
  if (std::isfinite(hours)) {
    // Adding 0.0 turns a -0 into 0.
    h = std::trunc(std::fabs(hours));
    m = std::trunc(std::fmod(hours, 1.0) * MINUTES_PER_HOUR) + 0.0;
  }
  return QStringLiteral("%1: %2h %3m").arg(tag).arg(h, 0, 'f', 0).arg(m, 0, 'f', 0);
}

std::vector<BlockWidgetDesc> sun_block_descs() {
  return {{LOGIC_TYP_SUN,
           named_pins({"Sperre"}),
           named_pins({"Aufgang/Untergang", "Azimut", "Hoehe", "Zeit Aufgang", "Zeit Untergang"}),
           2,
           {0, 0, 1, 2},
           {0, 2, 5, 2},
           {param_row(0, "Längengrad", SUN_LONGITUDE), param_row(1, "Breitengrad", SUN_LATITUDE),
            param_row(2, "Offs. Aufgang in Min", SUN_RISE_OFFSET_MIN),
            param_row(3, "Offs. Untergang in Min", SUN_SET_OFFSET_MIN),
            param_row(4, "Zeitzone", SUN_TIME_ZONE),
            param_row(5, "Ausgang bei Sonnenaufgang", SUN_VALUE_DAY),
            param_row(6, "Ausgang bei Sonnenuntergang", SUN_VALUE_NIGHT)}}};
}

CQFrame_Logic_GUI_Control_SUN::CQFrame_Logic_GUI_Control_SUN(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_SUN) {
  // The cast is unchecked, so the base constructor must already have given body() a grid layout.
  auto* grid = static_cast<QGridLayout*>(body()->layout());
  m_label_sunrise = new QLabel(body());
  m_label_sunset = new QLabel(body());
  grid->addWidget(m_label_sunrise, 1, 0, 1, 2);
  grid->addWidget(m_label_sunset, 2, 0, 1, 2);
}

void CQFrame_Logic_GUI_Control_SUN::set_logic_control(const _logic_gui_control& control) {
  CQFrame_Logic_GUI_Control_Desc::set_logic_control(control);
  // Comes after the base call because the computation reads m_control.
  slot_button_compute_clicked();
}

void CQFrame_Logic_GUI_Control_SUN::edit_param() {
  run_dialog();
  slot_button_compute_clicked();
}

void CQFrame_Logic_GUI_Control_SUN::slot_button_compute_clicked() {
  const struct tm now = GetClock().local_now();
  const double* p = m_control.Param;
  // tm_yday counts from 0, so 1 January is passed as day 1; 14:30 is passed as 14.5.
  calc_sunrise_sunset(p[SUN_LONGITUDE], p[SUN_LATITUDE], p[SUN_TIME_ZONE], now.tm_yday + 1,
                      now.tm_hour + now.tm_min / MINUTES_PER_HOUR);
  const _sun_state& sun = sun_state();
  // Offsets are minutes: -30 moves 6.25 to 5.75, shown as "A: 5h 45m".
  m_label_sunrise->setText(
      sun_preview_text("A", sun.sunrise + p[SUN_RISE_OFFSET_MIN] / MINUTES_PER_HOUR));
  m_label_sunset->setText(
      sun_preview_text("U", sun.sunset + p[SUN_SET_OFFSET_MIN] / MINUTES_PER_HOUR));
}
