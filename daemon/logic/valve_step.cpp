#include "valve_step.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "logic_number.h"

namespace {

constexpr double DEAD_BAND = 2.0;  // |y| below: no pulse
constexpr double Y_PER_PERCENT = 2.55;

int16_t to_int16(int64_t v) {
  return static_cast<int16_t>(std::min<int64_t>(std::max<int64_t>(v, INT16_MIN), INT16_MAX));
}

void set_signals(valve_state& s, double open, double close) {
  s.open = open;
  s.close = close;
}

void clamp_position(valve_state& s) { s.position = std::min(std::max(s.position, 0.0), 100.0); }

}  // namespace

void valve_step(valve_state& s, double y, double run_time_s, bool enabled,
                const valve_options& opt) {
  if (s.timer != 0) --s.timer;

  // A pulse moves the valve by |y| / 255 of its run time; the rest of the
  // run time is the pause after it.
  const int64_t pulse = std::llabs(int64_t{logic_to_int32(run_time_s / 255.0 * y)});
  s.t_pulse = std::max<int16_t>(to_int16(pulse), 1);
  s.t_pause = std::max<int16_t>(logic_to_int16(run_time_s - s.t_pulse), 1);
  if (opt.max_pulse_s > 0 && s.t_pulse > opt.max_pulse_s) s.t_pulse = to_int16(opt.max_pulse_s);
  if (s.t_pause < opt.min_pause_s) s.t_pause = to_int16(opt.min_pause_s);

  if (!enabled) {
    s.position = 0.0;
    if (s.mode == VALVE_DISABLED) {
      if (s.timer == 0) set_signals(s, 0.0, 0.0);
    } else {
      // A negative run time counts as 0, so the close run always ends.
      const int64_t close_s =
          int64_t{std::max(logic_to_int32(run_time_s), 0)} + VALVE_CLOSE_OVERRUN_S;
      s.mode = VALVE_DISABLED;
      s.timer = saturate_int32(close_s);
      set_signals(s, 0.0, 1.0);
    }
    return;
  }

  if (s.timer == 0) {
    if (s.mode == VALVE_OPENING || s.mode == VALVE_CLOSING) {
      s.mode = VALVE_IDLE;  // the pulse ended: pause
      s.timer = s.t_pause;
      set_signals(s, 0.0, 0.0);
    } else if (y >= DEAD_BAND) {
      s.mode = VALVE_OPENING;
      s.timer = s.t_pulse;
      set_signals(s, 1.0, 0.0);
      s.position += y / Y_PER_PERCENT;
    } else if (y <= -DEAD_BAND) {
      s.mode = VALVE_CLOSING;
      s.timer = s.t_pulse;
      set_signals(s, 0.0, 1.0);
      s.position += y / Y_PER_PERCENT;
    } else {
      s.mode = VALVE_IDLE;
      s.timer = 1;
      set_signals(s, 0.0, 0.0);
    }
  } else if ((s.mode == VALVE_OPENING && y < 0.0) || (s.mode == VALVE_CLOSING && y > 0.0) ||
             s.mode == VALVE_DISABLED) {
    // The controller reversed (or the circuit came back on): stop the pulse.
    s.mode = VALVE_IDLE;
    s.timer = opt.reversal_pause_s;
    set_signals(s, 0.0, 0.0);
  }
  if (opt.clamp_position) clamp_position(s);
}
