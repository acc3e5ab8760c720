/*
 * Runs a watering program one second at a time: each tick looks for the first enabled valve with
 * time left, opens it and takes a second off its countdown. Between ticks, telegrams change
 * enables, target times and valve states; a changed start input reloads the countdowns through
 * on_start_change. All of this works on the valves array, and send_changes compares it with the
 * values last sent, which is why it comes at the end of the tick.
 */
#include "logic_irrigation.h"

#include <algorithm>

#include "eis_codec.h"
#include "logic_send.h"
#include "logic_number.h"

namespace {

int32_t at_least_one(int32_t minutes) { return minutes < 1 ? 1 : minutes; }

}  // namespace

void CLogic_GUI_Control_RAIN::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  // The upper limit keeps indexes inside valves; a negative parameter is stored as it is and
  // counts as 0 through valve_count_used.
  valve_count = std::min(logic_to_int32(ctrl.Param[0]), static_cast<int32_t>(kMaxValves));
  for (int f = 0; f < kFamilyCount; ++f) {
    // Each family takes two consecutive parameters: kTargetTime is 3, so its groups come from
    // Param[7] and Param[8].
    groups[f][0] = logic_to_int32(ctrl.Param[1 + 2 * f]);
    groups[f][1] = logic_to_int32(ctrl.Param[2 + 2 * f]);
  }
  for (Valve& v : valves) v = Valve{};
  prev_start = prev_pause = 0;
}

void CLogic_GUI_Control_RAIN::start() {
  CLogic_GUI_Control::start();
  // The valves and the pump of a watering the former block ran stay open on
  // the bus unless closed here: the new block starts closed and says so.
  for (int n = 1; n <= valve_count_used(); ++n) {
    send(kValve, n, EIS_SWITCH, 0.0);
    valves[n - 1].valve_on_sent = 0;
  }
  ctrl.OutputValue[0] = 0.0;
  write_output(0, true);
}

void CLogic_GUI_Control_RAIN::group_of(Family f, int n, uint8_t group[3]) const {
  group[0] = static_cast<uint8_t>(groups[f][0]);
  group[1] = static_cast<uint8_t>(groups[f][1]);
  group[2] = static_cast<uint8_t>(n);
}

bool CLogic_GUI_Control_RAIN::is_group(const _eib_telegram& tel, Family f, int n) const {
  return tel.dest[0] == groups[f][0] && tel.dest[1] == groups[f][1] && tel.dest[2] == n;
}

void CLogic_GUI_Control_RAIN::send(Family f, int n, uint8_t eis, double value) {
  uint8_t group[3];
  group_of(f, n, group);
  logic_send_value(*this, CMD_WRITE, group, eis, value);
}

void CLogic_GUI_Control_RAIN::clear_input(int i) {
  const _eib_unit& unit = ctrl.EibUnitIn[i];
  if (unit.Eis_Typ != EIS_NONE)
    logic_send_value(*this, CMD_WRITE, unit.Addr_Write, unit.Eis_Typ, 0.0);
  ctrl.InputValue[i] = 0.0;
}

// An open valve keeps credit for the time already watered. With a target of 10 minutes and 400 s
// left, a new target of 15 gives 400 + 5 * 60 = 700 s; a new target of 2 gives -80, held at 0, so
// the valve ends at the next tick. A closed valve gets the whole new time.
void CLogic_GUI_Control_RAIN::take_target_time(Valve& v, int32_t minutes) {
  const int32_t t = at_least_one(minutes);
  if (v.valve_on != 0) {
    const int64_t left = static_cast<int64_t>(v.remaining_seconds) +
                         (static_cast<int64_t>(t) - v.target_minutes) * 60;
    v.remaining_seconds = saturate_int32(std::max<int64_t>(left, 0));
  } else {
    v.remaining_seconds = saturate_int32(static_cast<int64_t>(t) * 60);
  }
  // The displayed remaining time follows the new total at once.
  v.remaining_minutes = v.remaining_seconds / 60;
  v.remaining_secpart = v.remaining_seconds % 60;
  v.target_minutes = t;
}

bool CLogic_GUI_Control_RAIN::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE) return handled;
  for (int n = 1; n <= valve_count_used(); ++n) {
    Valve& v = valves[n - 1];
    const bool enable = is_group(tel, kEnable, n);
    const bool target = !enable && is_group(tel, kTargetTime, n);
    const bool valve = !enable && !target && is_group(tel, kValve, n);
    if (!enable && !target && !valve) continue;
    const int32_t value = logic_to_int32(DecodeEisValue(tel.eis, tel.data));
    if (enable) {
      v.valve_enable = value;
    } else if (target) {
      take_target_time(v, value);
      send_changes();
      write_all_outputs(false);
    } else {
      v.valve_on = value;
    }
    break;
  }
  return handled;
}

void CLogic_GUI_Control_RAIN::on_start_change(bool started) {
  for (int n = 0; n < valve_count_used(); ++n) {
    Valve& v = valves[n];
    v.target_minutes = at_least_one(v.target_minutes);
    v.remaining_minutes = v.target_minutes;
    v.remaining_secpart = 0;
    // After a stop the countdown is 0 while remaining_minutes holds the target, so stopping a
    // valve in mid-run makes send_changes report the full target time, not 0.
    v.remaining_seconds = started ? saturate_int32(static_cast<int64_t>(v.target_minutes) * 60) : 0;
    v.valve_on = 0;
  }
  if (started) ctrl.OutputValue[0] = 1.0;
}

// The scan restarts at the first valve on each call, so the lowest enabled number with time left
// wins. With targets of 1 and 2 minutes, calls 1 to 60 water the first valve; call 61 closes it
// and opens the second.
bool CLogic_GUI_Control_RAIN::water_one_second() {
  for (int n = 0; n < valve_count_used(); ++n) {
    Valve& v = valves[n];
    v.target_minutes = at_least_one(v.target_minutes);
    v.valve_on = 0;
    if (v.valve_enable == 0) continue;
    if (v.remaining_seconds > 0) {
      v.valve_on = 1;
      --v.remaining_seconds;
      v.remaining_minutes = v.remaining_seconds / 60;
      v.remaining_secpart = v.remaining_seconds % 60;
      return true;
    }
    v.remaining_minutes = v.remaining_secpart = 0;
  }
  return false;
}

void CLogic_GUI_Control_RAIN::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  // These copies predate clear_input below: a start with a pause still set on a bound input 1
  // clears the pause now, and watering begins in the next tick.
  const double s = ctrl.InputValue[0];
  const double p = ctrl.InputValue[1];
  double& pump = ctrl.OutputValue[0];

  if (s == 0.0) pump = 0.0;

  const int32_t pause = logic_to_int32(p);
  if (pause != prev_pause) {
    if (s != 0.0) {
      if (p != 0.0) {
        // The countdowns are not touched, so watering resumes where it was paused.
        for (Valve& v : valves) v.valve_on = 0;
        pump = 0.0;
      } else {
        pump = 1.0;
      }
    }
    prev_pause = pause;
  }

  const int32_t start = logic_to_int32(s);
  if (start != prev_start) {
    // A new start or a stop clears the pause.
    if (ctrl.EibUnitIn[1].Eis_Typ != EIS_NONE) clear_input(1);
    prev_start = start;
    on_start_change(start != 0);
  }

  if (s != 0.0 && p == 0.0 && !water_one_second()) {
    for (Valve& v : valves) v.valve_on = 0;
    // Another nonzero start value keeps the program open: a valve enabled later is still watered
    // while it has time left.
    if (s == 1.0) {
      // The program is done: the start data point goes back to 0.
      clear_input(0);
      pump = 0.0;
    }
  }

  send_changes();
  write_all_outputs(false);
}

void CLogic_GUI_Control_RAIN::send_changes() {
  for (int n = 1; n <= valve_count_used(); ++n) {
    Valve& v = valves[n - 1];
    if (v.remaining_seconds != v.remaining_sent) {
      send(kRemainingMinutes, n, EIS_COUNTER32, v.remaining_minutes);
      send(kRemainingSeconds, n, EIS_COUNTER32, v.remaining_secpart);
      v.remaining_sent = v.remaining_seconds;
    }
    if (v.valve_on != v.valve_on_sent) {
      send(kValve, n, EIS_SWITCH, v.valve_on);
      v.valve_on_sent = v.valve_on;
    }
  }
}
