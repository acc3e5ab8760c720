#include "logic_blind.h"

#include <algorithm>
#include <cmath>

#include "logic_number.h"

namespace {

constexpr int START_DELAY_S = 5;
constexpr int SETTLE_TICKS = 150;   // 1.5 s with the motor off before a run
constexpr int OVERRUN_TICKS = 100;  // 1 s beyond the modelled end stop
constexpr int PAUSE_TICKS = 10;
constexpr int TILT_PAUSE_TICKS = 100;

// value, or def when value is 0 or less (or not a number).
double positive_or(double value, double def) { return value > 0.0 ? value : def; }

bool rising(double previous, double current) { return previous == 0.0 && current != 0.0; }

}  // namespace

CLogic_GUI_Control_Blind::CLogic_GUI_Control_Blind(int manual_first, bool has_tilt,
                                                   bool responses_retrigger)
    : manual_first(manual_first), has_tilt(has_tilt), responses_retrigger(responses_retrigger) {
  remember_edge(manual_first, m_prev_up);
  remember_edge(manual_first + 1, m_prev_down);
  remember_edge(manual_first + 2, m_prev_stop);
}

void CLogic_GUI_Control_Blind::configure(const _logic_gui_control& rec) {
  read_back = false;
  CLogic_GUI_Control::configure(rec);
  m_target_height = m_target_tilt = 0.0;
  m_travel_ms = m_tilt_ms = 0.0;
  m_height_percent = m_tilt_percent = 0.0;
  m_state = m_tilt_state = 0;
  m_countdown = m_tilt_countdown = 0;
  m_guard_ticks = 0;
  m_prev_up = m_prev_down = m_prev_stop = 0.0;
  m_run_since_ms = 0;
  m_start_delay = START_DELAY_S;
}

void CLogic_GUI_Control_Blind::calc() { write_all_outputs(false); }

void CLogic_GUI_Control_Blind::motor_up() {
  ctrl.OutputValue[OUT_UP] = 1.0;
  ctrl.OutputValue[OUT_DOWN] = 0.0;
}

void CLogic_GUI_Control_Blind::motor_down() {
  ctrl.OutputValue[OUT_UP] = 0.0;
  ctrl.OutputValue[OUT_DOWN] = 1.0;
}

void CLogic_GUI_Control_Blind::motor_stop() {
  ctrl.OutputValue[OUT_UP] = 0.0;
  ctrl.OutputValue[OUT_DOWN] = 0.0;
}

bool CLogic_GUI_Control_Blind::on_telegram(_eib_telegram tel) {
  if (!CLogic_GUI_Control::on_telegram(tel)) return false;
  if ((responses_retrigger || tel.cmd == CMD_WRITE) &&
      slot_matches(ctrl.EibUnitIn[IN_HEIGHT], tel)) {
    // The base has stored the value already. Outside the start delay the
    // target is set one below, so that the idle machine sees a difference
    // and every write starts a positioning cycle.
    if (m_start_delay != 0) {
      m_target_height = ctrl.InputValue[IN_HEIGHT];
    } else if (m_state == 0) {
      m_target_height = ctrl.InputValue[IN_HEIGHT] - 1.0;
    }
  }
  if (has_tilt && slot_matches(ctrl.EibUnitIn[IN_TILT], tel)) {
    if (m_start_delay != 0) {
      m_target_tilt = ctrl.InputValue[IN_TILT];
    } else if (m_tilt_state == 0) {
      m_target_tilt = ctrl.InputValue[IN_TILT] - 1.0;
    }
  }
  return true;
}

void CLogic_GUI_Control_Blind::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (m_start_delay > 0) {
    --m_start_delay;
    if (m_start_delay == 0) {
      motor_stop();
      write_output(OUT_UP, true);
      write_output(OUT_DOWN, true);
    }
  }
  write_output(OUT_HEIGHT, false);
  if (has_tilt) write_output(OUT_TILT, false);
}

void CLogic_GUI_Control_Blind::tick_10ms() {
  if (!ctrl.Active || m_start_delay != 0) return;
  const double run_ms = positive_or(ctrl.Param[0] * 1000.0, 60000.0);
  const double slat_ms = positive_or(ctrl.Param[1] * 1000.0, 3000.0);

  manual_inputs();
  if (m_countdown > 0) --m_countdown;
  if (has_tilt && m_state != 0) m_tilt_state = 0;  // the height machine has priority
  height_step();
  if (has_tilt) {
    if (m_tilt_countdown > 0) --m_tilt_countdown;
    tilt_step();
  }
  travel_model(run_ms, slat_ms);
  run_time_guard();
  write_output(OUT_UP, false);
  write_output(OUT_DOWN, false);
}

bool CLogic_GUI_Control_Blind::quiet_10ms() const {
  if (!ctrl.Active || m_start_delay != 0) return true;
  const double* in = ctrl.InputValue;
  const bool manual_taken = in[manual_first] == m_prev_up && in[manual_first + 1] == m_prev_down &&
                            in[manual_first + 2] == m_prev_stop;
  const bool height_idle = m_state == 0 && m_countdown == 0 && m_target_height == in[IN_HEIGHT] &&
                           ctrl.OutputValue[OUT_HEIGHT] == std::trunc(m_height_percent);
  const bool tilt_idle =
      !has_tilt || (m_tilt_state == 0 && m_tilt_countdown == 0 && m_target_tilt == in[IN_TILT] &&
                    ctrl.OutputValue[OUT_TILT] == std::trunc(m_tilt_percent));
  return manual_taken && height_idle && tilt_idle && !running() && m_run_since_ms == 0 &&
         m_guard_ticks == 0 && output_written(OUT_UP) && output_written(OUT_DOWN);
}

void CLogic_GUI_Control_Blind::manual_inputs() {
  const double up = ctrl.InputValue[manual_first];
  const double down = ctrl.InputValue[manual_first + 1];
  const double stop = ctrl.InputValue[manual_first + 2];
  if (rising(m_prev_up, up)) {
    m_state = m_tilt_state = 0;
    if (running())
      motor_stop();
    else
      motor_up();
  }
  m_prev_up = up;
  if (rising(m_prev_down, down)) {
    m_state = m_tilt_state = 0;
    if (running())
      motor_stop();
    else
      motor_down();
  }
  m_prev_down = down;
  if (rising(m_prev_stop, stop)) {
    m_state = m_tilt_state = 0;
    m_target_height = ctrl.InputValue[IN_HEIGHT];
    if (has_tilt) m_target_tilt = ctrl.InputValue[IN_TILT];
    motor_stop();
  }
  m_prev_stop = stop;
}

// States 1 (settle: the set value must stay for the countdown) and 2
// (start: move towards the target, or back to idle when already there) of
// both positioning machines.
void CLogic_GUI_Control_Blind::settle_or_start(int32_t& state, int32_t& countdown, double target,
                                               double set, double pos) {
  if (state == 1) {
    if (target != set) {
      state = 0;
    } else if (countdown <= 0) {
      state = 2;
    }
    return;
  }
  if (countdown > 0) return;
  if (pos > target) {
    motor_up();
  } else if (target > pos) {
    motor_down();
  }
  if (running()) {
    countdown = 0;
    state = 3;
  } else {
    state = 0;
  }
}

// One step of the height positioning machine.
void CLogic_GUI_Control_Blind::height_step() {
  const double set = ctrl.InputValue[IN_HEIGHT];
  const double pos = ctrl.OutputValue[OUT_HEIGHT];
  const double target = m_target_height;
  switch (m_state) {
    case 0:  // idle
      if (target != set) {
        motor_stop();
        m_target_height = set;
        m_countdown = SETTLE_TICKS;
        m_state = 1;
      }
      break;
    case 1:  // settle
    case 2:  // start
      settle_or_start(m_state, m_countdown, target, set, pos);
      break;
    case 3:  // run
      // A run stopped from outside (run-time guard, lock) ends the cycle, so
      // the block takes the next set value again.
      if (!running()) {
        m_state = 0;
      } else if (target_reached(pos, target)) {
        m_state = 4;
      }
      m_countdown = (target == 0.0 || target == 100.0) ? OVERRUN_TICKS : 0;
      break;
    case 4:  // overrun
      if (m_countdown <= 0) {
        motor_stop();
        m_countdown = PAUSE_TICKS;
        m_state = 5;
      }
      break;
    case 5:  // pause
      if (m_countdown <= 0) {
        m_state = 0;
        // Slats are positioned anew after a height run that does not end
        // at an end position.
        if (has_tilt && ctrl.InputValue[IN_TILT] != ctrl.OutputValue[OUT_TILT] && set != 0.0 &&
            set != 100.0) {
          m_target_tilt = ctrl.InputValue[IN_TILT] - 1.0;
        }
      }
      break;
    default:
      m_state = 0;
      break;
  }
}

// One step of the slat positioning machine (venetian blind only).
void CLogic_GUI_Control_Blind::tilt_step() {
  const double set = ctrl.InputValue[IN_TILT];
  const double pos = ctrl.OutputValue[OUT_TILT];
  const double target = m_target_tilt;
  switch (m_tilt_state) {
    case 0:
      if (target != set && m_state == 0) {
        motor_stop();
        m_target_tilt = set;
        m_tilt_countdown = SETTLE_TICKS;
        m_tilt_state = 1;
      }
      break;
    case 1:
    case 2:
      settle_or_start(m_tilt_state, m_tilt_countdown, target, set, pos);
      break;
    case 3:
      if (!running()) {
        m_tilt_state = 0;
      } else if (target_reached(pos, target)) {
        m_tilt_state = 4;
      }
      break;
    case 4:
      motor_stop();
      m_tilt_countdown = TILT_PAUSE_TICKS;
      m_tilt_state = 5;
      break;
    case 5:
      if (m_tilt_countdown <= 0) m_tilt_state = 0;
      break;
    default:
      m_tilt_state = 0;
      break;
  }
}

// Advances the modelled position by the time the motor ran since
// the last step; the slats take the time first.
void CLogic_GUI_Control_Blind::travel_model(double run_ms, double slat_ms) {
  if (running() && m_run_since_ms == 0) m_run_since_ms = logic_elapsed_ms();
  if (!running()) m_run_since_ms = 0;
  if (m_run_since_ms != 0) {
    if (ctrl.OutputValue[OUT_UP] != 0.0) {
      const int64_t now = logic_elapsed_ms();
      const double dt = static_cast<double>(now - m_run_since_ms);
      m_run_since_ms = now;
      if (has_tilt && m_tilt_ms > 0.0) {
        m_tilt_ms -= dt;
      } else {
        m_travel_ms -= dt;
      }
    }
    if (ctrl.OutputValue[OUT_DOWN] != 0.0) {
      const int64_t now = logic_elapsed_ms();
      const double dt = static_cast<double>(now - m_run_since_ms);
      m_run_since_ms = now;
      if (has_tilt && m_tilt_ms < slat_ms) {
        m_tilt_ms += dt;
      } else {
        m_travel_ms += dt;
      }
    }
  }
  m_travel_ms = std::clamp(m_travel_ms, 0.0, run_ms);
  m_height_percent = std::clamp(m_travel_ms / (run_ms / 100.0), 0.0, 100.0);
  ctrl.OutputValue[OUT_HEIGHT] = std::trunc(m_height_percent);
  if (has_tilt) {
    m_tilt_ms = std::clamp(m_tilt_ms, 0.0, slat_ms);
    m_tilt_percent = std::clamp(m_tilt_ms / (slat_ms / 100.0), 0.0, 100.0);
    ctrl.OutputValue[OUT_TILT] = std::trunc(m_tilt_percent);
  }
}

// Stops any run, also a manual one, after the height run time entered plus
// 10 s.
void CLogic_GUI_Control_Blind::run_time_guard() {
  if (running() && m_guard_ticks == 0)
    m_guard_ticks = logic_to_int32((ctrl.Param[0] + 10.0) * 100.0);
  if (!running()) m_guard_ticks = 0;
  if (m_guard_ticks > 0) {
    --m_guard_ticks;
    if (m_guard_ticks == 0) motor_stop();
  }
}
