// The solar schemas 11 to 18 of the plant-schema block. Each switches a
// collector pump (and valves or further pumps) by temperature differences
// between a collector and the stores it can charge; a pump output bound to
// a switching data point carries the pump's on/off state, any other one the
// pump speed from a controller (30...255).
#include <algorithm>

#include "logic_number.h"
#include "logic_schema.h"

namespace {

constexpr double D_ON_DEFAULT = 10.0;
constexpr double D_OFF_FACTOR = 0.4;
constexpr double D_OFF_FACTOR_TANK = 0.3;  // schema 12's tank
constexpr double KP_DEFAULT = 10.0;
constexpr int16_t PUMP_MIN = 30;
constexpr int16_t PUMP_MAX = 255;
constexpr int16_t PUMP_INTERVAL = 5;
constexpr double FULL_SPEED = 255.0;

double flag(bool b) { return b ? 1.0 : 0.0; }

// Switch-on difference: the parameter, 0 means 10.
double solar_d_on(double param) { return param != 0.0 ? param : D_ON_DEFAULT; }

// Switch-off difference: the parameter, 0 means d_on * factor.
double solar_d_off(double param, double d_on, double factor) {
  return param != 0.0 ? param : d_on * factor;
}

// Switching differences and maximum temperatures of one collector circuit.
struct SolarLimits {
  double d_on;
  double d_off;
  double collector_max;
  double store_max;
};

// Collector pump charging a store: on when the collector is d_on above
// `store` while neither the collector nor the store (its `fill`
// temperature) is at its maximum; off when it falls below store + d_off -
// margin or the store is full; in between it keeps `state`.
double charge_pump(double state, double tk, double store, double fill, const SolarLimits& l,
                   double margin) {
  if (tk - l.d_on > store) return flag(tk < l.collector_max && fill < l.store_max);
  if (tk - l.d_off < store - margin || fill > l.store_max) return 0.0;
  return state;
}

// Collector pump towards a target temperature (0: no store can take
// heat): on with d_on + margin of difference unless the collector is within
// 2 K of its maximum, off above it; off below target + d_off - margin.
double target_pump(double state, double tk, double target, const SolarLimits& l, double margin) {
  if (tk - l.d_on > target + margin && target > 0.0) {
    if (l.collector_max - 2.0 > tk) return 1.0;
    if (tk > l.collector_max) return 0.0;
    return state;
  }
  if (tk - l.d_off < target - margin || target == 0.0) return 0.0;
  return state;
}

}  // namespace

void CLogic_GUI_Control_SCHEMA::set_kp(int first, int last, double param) {
  for (int k = first; k <= last; ++k) pid[k].kp = param != 0.0 ? param : KP_DEFAULT;
}

bool CLogic_GUI_Control_SCHEMA::pump_controlled(bool on, int out) const {
  return on && !output_is_switch(out);
}

double CLogic_GUI_Control_SCHEMA::pump_output(bool on, int out, double store, double source,
                                              double d_on, pid_state& c) {
  if (output_is_switch(out)) return flag(on);
  if (!on) return 0.0;
  // The error is (source + d_on) - store: the larger the difference, the
  // faster the pump.
  pid_step(store, source + d_on, PUMP_MIN, PUMP_MAX, c, PUMP_INTERVAL);
  return static_cast<double>(logic_to_uint32(c.y));
}

// --- schema 11: buffer and tank charging by switching valve ---

void CLogic_GUI_Control_SCHEMA::solar_valve_tank_buffer() {
  // S0 pump, S1 target temperature, S3 pause flag, S4 tank priority.
  const double tk = in(0), tb = in(1), tp = in(2);
  const double d_on = solar_d_on(p(3));
  const double d_off = solar_d_off(p(5), d_on, D_OFF_FACTOR);
  set_kp(0, 0, p(4));

  if (p(6) != 0.0 && p(1) - 0.5 > tb) {
    s(4) = 1.0;
  } else if (p(1) + 0.5 < tb || p(6) == 0.0) {
    s(4) = 0.0;
  }

  if ((tk - d_on > tb && tb < p(1)) || s(4) != 0.0) {
    s(1) = tb;
    out(1) = 1.0;                             // tank
  } else if (tk - d_off < tb || tb > p(1)) {  // the tank cannot take heat
    if (tk - d_on > tp) {
      out(1) = 0.0;  // buffer
      s(1) = tp;
    } else if (tk - d_off < tp) {
      s(1) = 0.0;
    }
    if (tp >= p(2)) s(1) = 0.0;
  }
  if (tk > p(0)) s(1) = 0.0;

  s(0) = target_pump(s(0), tk, s(1), {d_on, d_off, p(0), 0.0}, 0.0);

  // While the buffer is charged and the tank could still take heat, the
  // pump pauses every other period.
  if (p(7) > 0.0 && out(1) == 0.0 && s(0) != 0.0 && tb < p(1)) {
    if (out(2) > 0.0) out(2) -= 1.0;
    if (out(2) <= 0.0) {
      out(2) = p(7);
      s(3) = flag(s(3) == 0.0);
    }
  } else {
    out(2) = p(7);
    s(3) = 0.0;
  }

  const bool on = s(0) != 0.0;
  out(0) = pump_output(on, 0, s(1), tk, d_on, pid[0]);
  if (pump_controlled(on, 0) && tk - s(1) > 25.0) out(0) = FULL_SPEED;
  if (s(3) != 0.0) out(0) = 0.0;
}

// --- schema 12: buffer and tank charging by two pumps ---

void CLogic_GUI_Control_SCHEMA::solar_two_pumps() {
  // S0 tank pump, S1 buffer pump.
  const double tk = in(0), tp = in(1), tb = in(3);
  const double tank_max = in(5) != 0.0 ? in(5) : 75.0;
  const double buffer_max = in(6) != 0.0 ? in(6) : 85.0;
  const bool tank_locked = in(7) != 0.0;
  const double on_buffer = solar_d_on(p(5));
  const double on_tank = solar_d_on(p(6));
  const double off_buffer = solar_d_off(p(8), on_buffer, D_OFF_FACTOR);
  const double off_tank = solar_d_off(p(9), on_tank, D_OFF_FACTOR_TANK);

  if (tk > p(4) || !ctrl.Active) {
    out(0) = out(1) = s(0) = s(1) = 0.0;
    return;
  }
  set_kp(0, 1, p(7));

  if (tk - on_tank > tb && !tank_locked) {
    if (tb < tank_max) {
      s(0) = 1.0;
      s(1) = 0.0;
    } else {
      s(0) = 0.0;
    }
  } else if (tk - off_tank < tb || tank_locked) {
    s(0) = 0.0;
  }

  if (s(0) != 0.0) {
    s(1) = 0.0;
  } else if (tk - on_buffer > tp) {
    s(1) = flag(tp < buffer_max);
  } else if (tk - off_buffer < tp) {
    s(1) = 0.0;
  }

  out(0) = pump_output(s(1) != 0.0, 0, tp, tk, on_buffer, pid[0]);
  out(1) = pump_output(s(0) != 0.0, 1, tb, tk, on_tank, pid[1]);
}

// --- schema 13: two collector fields and heat exchanger ---

void CLogic_GUI_Control_SCHEMA::solar_two_fields() {
  // S0 pump of field 1, S1 pump of field 2, S2 buffer pump, S3 valve timer.
  const double tk1 = in(0), tk2 = in(1), tx = in(2), ts = in(3);
  const double bottom = in(4), top = in(5);
  const double d_on = solar_d_on(p(3));
  const double d_off = solar_d_off(p(5), d_on, D_OFF_FACTOR);
  const double t_ref = std::min(top, bottom);
  set_kp(0, 2, p(4));

  // One collector field; field 2 switches off 2 K further down.
  const SolarLimits limits = {d_on, d_off, p(2), p(1)};
  auto field = [&](double tk, int k, double off_margin) {
    s(k) = charge_pump(s(k), tk, t_ref, t_ref, limits, off_margin);
    if (tk > p(2) || t_ref > p(1)) {
      s(k) = 0.0;
      out(k) = 0.0;
    }
  };
  field(tk1, 0, 0.0);
  field(tk2, 1, 2.0);
  s(2) = flag(s(0) != 0.0 || s(1) != 0.0);

  if (tx - d_on > top) {
    out(3) = 0.0;  // charge the top
  } else {
    // The change to the bottom waits for the running 15-second period.
    if (s(3) > 0.0) s(3) -= 1.0;
    if (s(3) <= 0.0) {
      out(3) = 1.0;
      s(3) = 15.0;
    }
  }
  const double t = out(3) == 0.0 ? top : bottom;

  for (int k = 0; k <= 1; ++k) {
    const bool on = s(k) != 0.0;
    out(k) = pump_output(on, k, t, k == 0 ? tk1 : tk2, d_on, pid[k]);
    if (pump_controlled(on, k)) out(k) = std::max(out(k), 30.0);
  }

  const bool on = s(2) != 0.0;
  out(2) = pump_output(on, 2, t, tx, d_on, pid[2]);
  if (pump_controlled(on, 2)) {
    if (out(0) > 200.0 || out(1) > 200.0) out(2) = FULL_SPEED;
    if (tx + d_on - t > 40.0) out(2) = FULL_SPEED;
    if (ts + 10.0 < tx) out(2) = std::max(out(2), 30.0);
  }
}

// --- schema 14: heat exchanger ---

void CLogic_GUI_Control_SCHEMA::solar_exchanger() {
  // S0 collector pump, S1 buffer pump.
  const double tk = in(0), tx = in(1), ts = in(2), tp = in(3);
  const double d_on = solar_d_on(p(3));
  const double d_off = solar_d_off(p(5), d_on, D_OFF_FACTOR);
  set_kp(0, 1, p(4));

  s(0) = charge_pump(s(0), tk, tp, tp, {d_on, d_off, p(2), p(1)}, 2.0);

  if (tx - d_on > tp) {
    s(1) = 1.0;
  } else if (tx - d_off < tp - 2.0) {
    s(1) = 0.0;
  }
  if (ts + 10.0 < tx) s(1) = 1.0;
  if (s(0) == 0.0) s(1) = 0.0;

  out(0) = pump_output(s(0) != 0.0, 0, tp, tk, d_on, pid[0]);
  const bool on = s(1) != 0.0;
  out(1) = pump_output(on, 1, tp, tx, d_on, pid[1]);
  if (pump_controlled(on, 1)) {
    if (out(0) > 200.0) out(1) = FULL_SPEED;
    if (tx + d_on - tp > 20.0) out(1) = FULL_SPEED;
    if (ts + 10.0 < tx) out(1) = std::max(out(1), 30.0);
  }
}

// --- schema 15: buffer charging with switching valve ---

void CLogic_GUI_Control_SCHEMA::solar_buffer_valve() {
  // S0 pump, S1 valve (0 top, 1 bottom).
  const double tk = in(0), top = in(1), bottom = in(2);
  const double d_on = solar_d_on(p(3));
  const double d_off = solar_d_off(p(6), d_on, D_OFF_FACTOR);
  set_kp(0, 0, p(5));

  s(0) = charge_pump(s(0), tk, bottom, top, {d_on, d_off, p(2), p(1)}, 0.0);

  if (s(0) != 0.0) {
    if (tk - d_on > top) {
      s(1) = 0.0;
    } else if (tk - d_off < top) {
      s(1) = 1.0;
    }
  } else {
    s(1) = 0.0;
  }

  out(0) = pump_output(s(0) != 0.0, 0, s(1) == 0.0 ? top : bottom, tk, d_on, pid[0]);
  // The inversion acts on the output only; the valve state keeps its
  // hysteresis.
  out(1) = p(4) != 0.0 ? flag(s(1) == 0.0) : s(1);
}

// --- schema 16: buffer charging ---

void CLogic_GUI_Control_SCHEMA::solar_buffer() {
  // S0 pump.
  const double tk = in(0), tp = in(1);
  const double d_on = solar_d_on(p(2));
  const double d_off = solar_d_off(p(4), d_on, D_OFF_FACTOR);
  set_kp(0, 0, p(3));

  s(0) = charge_pump(s(0), tk, tp, tp, {d_on, d_off, p(1), p(0)}, 0.0);
  out(0) = pump_output(s(0) != 0.0, 0, tp, tk, d_on, pid[0]);
}

// --- schema 17: valve switching between up to five stores ---

void CLogic_GUI_Control_SCHEMA::solar_valve_switching() {
  // S0 period counter: the valves are re-decided every 30 seconds.
  s(0) -= 1.0;
  if (s(0) > 0.0) return;
  s(0) = 30.0;

  int selected = -1;
  for (int k = 1; k <= 5 && selected < 0; ++k) {
    if (in(0) > in(k) + p(0) && ctrl.EibUnitOut[k - 1].Eis_Typ != EIS_NONE) selected = k - 1;
  }
  for (int j = 0; j <= 5; ++j) out(j) = 0.0;
  if (selected >= 0) out(selected) = 1.0;
}

// --- schema 18: tank, buffer and pool ---

void CLogic_GUI_Control_SCHEMA::solar_tank_buffer_pool() {
  // S0 pump, S1 target temperature, S3 cycling flag, S4 cycling counter;
  // controller 0 keeps the gains from configure.
  const double tk = in(0), tb = in(1), tp = in(2), pool = in(3), pool_max = in(4);
  const double d_on = solar_d_on(p(4));
  const double d_off = solar_d_off(p(5), d_on, D_OFF_FACTOR);

  if (tk - d_on > tb + 1.0 && p(1) - 1.0 > tb) {
    s(1) = tb;  // the tank first
    out(1) = 0.0;
  } else if (tk - d_off < tb || tb > p(1)) {
    out(1) = 1.0;
    if (tk - d_on > tp + 1.0 && p(2) - 1.0 > tp) {
      s(1) = tp;
      out(2) = 0.0;
    } else if (tk - d_on > pool + 1.0 && pool_max - 1.0 > pool) {
      s(1) = pool;
      out(2) = 1.0;
    } else if (tb >= p(1) || tp >= p(2) || pool >= pool_max) {
      s(1) = 0.0;
    }
  }

  s(0) = target_pump(s(0), tk, s(1), {d_on, d_off, p(0), 0.0}, 1.0);

  s(3) = flag(out(1) != 0.0 && tb < p(1) && s(0) != 0.0 && p(3) > 0.0);

  if (output_is_switch(0)) {
    if (s(3) != 0.0) {
      if (s(4) > 0.0) s(4) -= 1.0;
      if (s(4) <= 0.0) {
        out(0) = flag(out(0) == 0.0);
        s(4) = p(3);
      }
    } else {
      out(0) = s(0);
    }
  } else {
    out(0) = pump_output(s(0) != 0.0, 0, s(1), tk, d_on, pid[0]);
  }
}
