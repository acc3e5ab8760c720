#include "logic_schema.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "eis_codec.h"
#include "logic_number.h"

namespace {

constexpr double BOILER_TANK_ON_DEFAULT = 40.0;   // schema 1 tank switch-on
constexpr double LEGIONELLA_HYST_DEFAULT = 10.0;  // schema 5 tank hysteresis
constexpr double BURNER_HYST_DEFAULT = 2.0;
constexpr double BYTE_SCALE_DEFAULT = 80.0;  // boiler temperature shown as 255
constexpr double CHARGE_ON_DEFAULT = 45.0;
constexpr double CHARGE_OFF_DEFAULT = 55.0;
constexpr double SCREED_FACTOR_DEFAULT = 3600.0;

// a when it is not 0, otherwise fallback.
double or_default(double a, double fallback) { return a != 0.0 ? a : fallback; }

double clamp_to(double v, double lo, double hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

CLogic_GUI_Control_SCHEMA::CLogic_GUI_Control_SCHEMA() {
  for (pid_state& c : pid) pid_state_init(c);
  std::fill(std::begin(state), std::end(state), 0.0);
}

void CLogic_GUI_Control_SCHEMA::calc() {}

void CLogic_GUI_Control_SCHEMA::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  for (pid_state& c : pid) {
    c.kp = 2.0;
    c.ki = 1.0;
    c.kd = 0.0;
  }
}

void CLogic_GUI_Control_SCHEMA::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (!ctrl.Active) {
    // Schema 12 alone also switches its pumps off in memory.
    if (ctrl.TypLogic == 12) solar_two_pumps();
    return;  // nothing is written for an inactive block
  }
  switch (ctrl.TypLogic) {
    case 1:
      boiler_demand(false);
      break;
    case 2:
      tank_charging();
      break;
    case 3:
      fresh_water();
      break;
    case 4:
      screed_drying();
      break;
    case 5:
      boiler_demand(true);
      break;
    case 11:
      solar_valve_tank_buffer();
      break;
    case 12:
      solar_two_pumps();
      break;
    case 13:
      solar_two_fields();
      break;
    case 14:
      solar_exchanger();
      break;
    case 15:
      solar_buffer_valve();
      break;
    case 16:
      solar_buffer();
      break;
    case 17:
      solar_valve_switching();
      break;
    case 18:
      solar_tank_buffer_pool();
      break;
    default:
      break;  // reserved schemas compute nothing
  }
  write_all_outputs(false);
}

bool CLogic_GUI_Control_SCHEMA::on_telegram(_eib_telegram tel) {
  const int schema = ctrl.TypLogic;
  if (schema == 3 || schema == 4 || schema == 5) {
    const bool handled = CLogic_GUI_Control::on_telegram(tel);
    // Like calc in the base handling: only while active and unlocked.
    if (ctrl.Active && !is_locked()) {
      if (schema == 3 && handled && in(3) != 0.0 && in(5) == 0.0 && in(6) == 0.0) {
        // Demand: the circulation pump starts without waiting for the
        // tick (not while one of its locks holds it off).
        s(0) = std::max(p(2), 1.0);
        if (out(1) == 0.0) {
          out(1) = 1.0;
          write_all_outputs(true);
        }
      } else if (schema == 4 && (tel.cmd == CMD_WRITE || tel.cmd == CMD_RESPONSE)) {
        // The programme's phase, remaining time and setpoint can be set
        // (or restored after a restart) over the bus.
        for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
          const _eib_unit& unit = ctrl.EibUnitOut[j];
          if (!slot_matches(unit, tel)) continue;
          uint8_t data[EIS_DATA_SIZE];
          memcpy(data, tel.data, EIS_DATA_SIZE);
          out(j) = DecodeEisValue(unit.Eis_Typ, data);
        }
      } else if (schema == 5 && slot_matches(ctrl.EibUnitIn[5], tel)) {
        boiler_demand(true);  // a start acts at once, besides the tick
      }
    }
  }
  // The base handling runs (again) for every schema; its result counts.
  return CLogic_GUI_Control::on_telegram(tel);
}

// --- schemas 1 and 5: boiler demand, without and with legionella heating ---

void CLogic_GUI_Control_SCHEMA::boiler_demand(bool legionella) {
  // S0 burner demand, S1 hot-water demand, S2 minimum run, S3 pause.
  // Schema 5 moves the two locks to inputs 6 and 7 and uses input 4 (the
  // legionella setpoint), input 5 (start) and output 6 (heating runs).
  const int hot_water_lock = legionella ? 6 : 4;
  const int heating_lock = legionella ? 7 : 5;
  if (in(hot_water_lock) == 0.0 && valid(1) && in(3) > 0.0) {
    const bool start = legionella ? in(3) - or_default(p(3), LEGIONELLA_HYST_DEFAULT) > in(1)
                                  : in(1) < or_default(p(3), BOILER_TANK_ON_DEFAULT);
    if (start) s(1) = 1.0;
    if (in(1) >= in(3)) s(1) = 0.0;
  } else {
    s(1) = 0.0;
  }

  double w;
  if (s(1) != 0.0) {
    w = in(3) + p(4);
  } else {
    w = in(2) + p(0);
    if (in(2) == 0.0 || in(heating_lock) != 0.0) w = 0.0;
  }

  if (legionella) {
    if (in(5) != 0.0 && in(1) < in(4)) out(6) = 1.0;
    if (out(6) != 0.0) {
      if (in(1) > in(4)) {
        out(6) = 0.0;
      } else {
        w = in(4) + p(4);
      }
    }
  }

  if (p(6) > 0.0 && w > p(6)) w = p(6);
  const double h = p(7) <= 0.0 ? BURNER_HYST_DEFAULT : p(7);
  if (w > 0.0) {
    if (w < p(9)) w = p(9);
    if (w - h > in(0)) {
      if (s(0) == 0.0) s(2) = p(2);
      if (s(3) == 0.0) s(0) = 1.0;
    }
    if (w + p(8) < in(0)) s(0) = 0.0;
  } else {
    s(0) = 0.0;
  }

  // The boiler keeps running for its minimum run time.
  if (s(0) != 0.0) {
    out(0) = 1.0;
  } else if (s(2) <= 0.0) {
    out(0) = 0.0;
  }
  if (s(2) >= 1.0) s(2) -= 1.0;
  if (s(3) > 0.0) s(3) -= 1.0;
  if (out(0) != 0.0) s(3) = p(1);  // the pause counts from the burner's stop

  out(2) = 255.0 / or_default(p(5), BYTE_SCALE_DEFAULT) * w;
  out(3) = w;
  out(1) = (s(1) != 0.0 || (legionella && out(6) != 0.0)) ? 1.0 : 0.0;
  out(4) = s(2);
  out(5) = s(3);
  if (!valid(0) && !valid(1)) {
    for (int j = 0; j <= 3; ++j) out(j) = 0.0;
  }
}

// --- schema 2: tank charging ---

void CLogic_GUI_Control_SCHEMA::tank_charging() {
  // S0 output 0 of the previous tick, S1 charging counter, S2 lock-out.
  auto stop = [this] {
    for (int j = 0; j <= 3; ++j) out(j) = 0.0;
    s(1) = 0.0;
    s(2) = 0.0;
  };
  if (in(2) != 0.0 || !valid(0) || !valid(1)) {
    stop();
    // Output 0 is 0 now, so the next charge starts its maximum time
    // afresh.
    s(0) = 0.0;
    return;
  }
  const double on = or_default(in(3), CHARGE_ON_DEFAULT);
  const double off = or_default(in(4), CHARGE_OFF_DEFAULT);

  if (in(0) <= on && s(2) == 0.0) {
    out(0) = 1.0;
    out(1) = std::max(on, off) + p(3);
  }
  if (in(1) >= off) stop();

  if (s(0) == 0.0 && out(0) == 1.0) s(1) = p(2);
  s(0) = out(0);

  if (s(1) > 0.0 && out(0) != 0.0) {
    s(1) -= 1.0;
    out(3) = s(1);
    // A charge that took the maximum time locks charging out for twice it.
    if (s(1) <= 0.0) s(2) = 2.0 * p(2);
  }
  if (s(2) > 0.0) {
    s(2) -= 1.0;
    out(3) = s(2);
    out(0) = out(1) = out(2) = 0.0;
  }

  if (out(0) > 0.0) {
    const double d = p(3) <= 1.0 ? 2.0 : p(3);
    if (!valid(5) || in(1) + d < in(5)) {
      out(2) = 1.0;
    } else if (in(1) + d / 2.0 > in(5)) {
      out(2) = 0.0;
    }
  } else {
    out(2) = 0.0;
  }
}

// --- schema 3: fresh-water module ---

void CLogic_GUI_Control_SCHEMA::fresh_water() {
  // S0 circulation run-on, S1 circulation cycle; controller 0.
  pid_state& c = pid[0];
  c.kp = p(5) < 1.0 ? 10.0 : p(5);
  c.ki = p(6);
  c.kd = p(7);
  pid_step(in(1), in(4) + p(1), 0, 255, c, 4);
  const double y = c.y;
  if (output_is_switch(0)) {
    if (y >= 3.0) {
      out(0) = 1.0;
    } else if (y <= 0.0) {
      out(0) = 0.0;
    }
  } else {
    out(0) = std::max(y, 20.0);
  }

  if (in(3) != 0.0) {
    s(0) = std::max(p(2), 1.0);
    out(1) = 1.0;
  } else if (s(0) > 0.0) {
    s(0) -= 1.0;
    if (s(0) <= 0.0) out(1) = 0.0;
  }

  if (in(3) == 0.0 && s(0) <= 0.0 && p(3) > 0.0 && p(4) > 0.0) {
    if (s(1) > 0.0) s(1) -= 1.0;
    if (s(1) <= 0.0) {
      if (out(1) != 0.0) {
        out(1) = 0.0;
        s(1) = p(4);
      } else {
        out(1) = 1.0;
        s(1) = p(3);
      }
    }
  }

  if (in(5) != 0.0) out(1) = 0.0;
  if (in(6) != 0.0) out(0) = out(1) = 0.0;
}

// --- schema 4: screed drying programme ---

void CLogic_GUI_Control_SCHEMA::screed_drying() {
  // Output 0 setpoint, output 1 remaining time, output 2 phase.
  const double f = p(0) <= 0.0 ? SCREED_FACTOR_DEFAULT : p(0);
  if (in(6) != 0.0) out(0) = out(1) = out(2) = 0.0;

  switch (logic_to_int32(out(2))) {
    case 0:  // rising
      if (out(1) > 0.0) out(1) -= 1.0;
      if (out(1) <= 0.0) {
        out(0) += in(1);
        if (out(0) > in(2)) {
          out(1) = in(5) * f;
          out(2) = 1.0;
        } else {
          out(1) = in(4) * f;
        }
      }
      out(0) = clamp_to(out(0), in(0), in(2));
      break;
    case 1:  // holding at the maximum
      out(0) = in(2);
      if (out(1) > 0.0) out(1) -= 1.0;
      if (out(1) <= 0.0) out(2) = 2.0;
      out(0) = clamp_to(out(0), in(0), in(2));
      break;
    case 2:  // falling; rests at the stop minimum
      if (out(1) > 0.0) out(1) -= 1.0;
      if (out(1) <= 0.0) {
        out(0) -= in(1);
        out(1) = in(4) * f;
      }
      out(0) = clamp_to(out(0), in(3), in(2));
      break;
    default:
      break;
  }
}
