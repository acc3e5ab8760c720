/*
 * Turns meter pulses into energy and power and switches load channels by comparing the energy used
 * with an allowance that grows every second. A telegram on the pulse input leads to pulse, which
 * updates the sums and calls shedding_decision; tick_1s moves the allowance on and repeats channel
 * states. The state array holds what the block wants, sent what the bus was last told or has
 * reported, and locked which channels must stay on.
 */
#include "logic_load_shed.h"

#include <cstring>

#include "logic_number.h"
#include "logic_send.h"

namespace {

enum ParamIndex {
  WH_PER_PULSE = 1,
  RESTORE_WINDOW = 3,
  CHANNELS = 4,
  LOCK_MAIN = 5,
  LOCK_MIDDLE = 6,
  SHED_MAIN = 7,
  SHED_MIDDLE = 8
};

double seconds_between(int64_t from_ms, int64_t to_ms) {
  return static_cast<double>(to_ms - from_ms) / 1000.0;
}

}  // namespace

uint8_t CLogic_GUI_Control_DUO_MAX::param_byte(int k) const {
  return logic_to_int<uint8_t>(ctrl.Param[k]);
}

void CLogic_GUI_Control_DUO_MAX::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  const int32_t n = logic_to_int32(ctrl.Param[CHANNELS]);
  channels = n <= 0 ? DEFAULT_CHANNELS : (n > MAX_CHANNELS ? MAX_CHANNELS : n);
  wh_per_pulse = ctrl.Param[WH_PER_PULSE] == 0.0 ? 1.0 : ctrl.Param[WH_PER_PULSE];
  memset(state, 0, sizeof state);
  memset(sent, 0, sizeof sent);
  memset(locked, 0, sizeof locked);
  period_start_ms = last_pulse_ms = 0;
  prev_pulse = prev_reset = prev_power = 0.0;
  channel_countdown = logic_to_int32(ctrl.Zykl);
}

bool CLogic_GUI_Control_DUO_MAX::on_telegram(_eib_telegram tel) {
  channel_telegram(tel);
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  // Writes of 0 are passed on too: pulse needs them to see the falling edge, or the next 1 would
  // not count.
  if (tel.cmd == CMD_WRITE && ctrl.EibUnitIn[PULSE].is_write_addr(tel.dest)) pulse();
  if (tel.cmd == CMD_WRITE && ctrl.EibUnitIn[PERIOD_START].is_write_addr(tel.dest))
    period_start_check();
  return handled;
}

// Lock telegrams set a channel's lock; switching telegrams from elsewhere
// set what the channel is known to be, so a differing state is sent again.
void CLogic_GUI_Control_DUO_MAX::channel_telegram(const _eib_telegram& tel) {
  const int i = tel.dest[2];
  if (i >= channels) return;
  const bool on = tel.data[0] != 0;
  if (tel.dest[0] == param_byte(LOCK_MAIN) && tel.dest[1] == param_byte(LOCK_MIDDLE))
    locked[i] = on;
  if (tel.dest[0] == param_byte(SHED_MAIN) && tel.dest[1] == param_byte(SHED_MIDDLE)) sent[i] = on;
}

void CLogic_GUI_Control_DUO_MAX::pulse() {
  double* in = ctrl.InputValue;
  double* out = ctrl.OutputValue;
  // The substitute of 1 kW is stored in the input itself, so tick_1s calculates the allowance with
  // it as well.
  if (in[LIMIT_KW] == 0.0) in[LIMIT_KW] = 1.0;
  const bool counted = in[PULSE] != 0.0 && prev_pulse == 0.0;
  prev_pulse = in[PULSE];
  const int64_t now = logic_elapsed_ms();
  if (counted) {
    out[USED] += wh_per_pulse / 1000.0;
    // The first pulse adds its energy but has no interval yet, so it gives no power and no
    // shedding decision.
    if (last_pulse_ms != 0) {
      double dt = seconds_between(last_pulse_ms, now);
      // Two pulses within the same millisecond would divide by 0; they count as 1 s apart.
      if (dt <= 0.0) dt = 1.0;
      // With 10 Wh per pulse and 20 s between pulses this is 10 * 3600 / 20 / 1000 = 1.8 kW.
      const double power = wh_per_pulse * 3600.0 / dt / 1000.0;
      out[LAST_POWER] = power;
      out[POWER_SUM] += power;
      out[TENDENCY] = power == prev_power ? 0.0 : (power > prev_power ? 1.0 : -1.0);
      prev_power = power;
      shedding_decision();
      write_all_outputs(true);
    }
    last_pulse_ms = now;
    if (period_start_ms == 0) period_start_ms = now;
  }
  if (period_start_ms != 0 && period_start_ms < now) {
    out[MEAN_POWER] = out[USED] * 3600.0 / seconds_between(period_start_ms, now);
  }
}

void CLogic_GUI_Control_DUO_MAX::period_start_check() {
  const double v = ctrl.InputValue[PERIOD_START];
  if (v != 0.0 && prev_reset == 0.0) {
    // Tendency and level lie behind MEAN_POWER and survive the new period, as do the channel
    // states. Telegrams and ticks share prev_reset, so one edge starts only one period.
    for (int j = ALLOWED; j <= MEAN_POWER; ++j) ctrl.OutputValue[j] = 0.0;
    period_start_ms = logic_elapsed_ms();
    write_all_outputs(true);
  }
  prev_reset = v;
}

// Switches at most one unlocked channel per call, shedding upwards from channel 0 and restoring
// downwards from the highest. The window keeps the two apart: with 2 kWh allowed and a window of
// 10 percent, shedding starts at 2 kWh and restoring only below 1.8 kWh.
void CLogic_GUI_Control_DUO_MAX::shedding_decision() {
  const double allowed = ctrl.OutputValue[ALLOWED];
  const double used = ctrl.OutputValue[USED];
  const double window = allowed * ctrl.Param[RESTORE_WINDOW] / 100.0;
  int level = 0;
  if (used >= allowed) {
    // Shed the first channel that may be shed; locked ones stay on.
    for (int i = 0; i < channels; ++i) {
      level = i + 1;
      if (locked[i]) {
        state[i] = false;
      } else if (!state[i]) {
        state[i] = true;
        break;
      }
    }
  } else if (used < allowed - window) {
    // Restore the last shed channel.
    for (int i = channels - 1; i >= 0; --i) {
      level = i;
      if (locked[i]) {
        state[i] = false;
      } else if (state[i]) {
        state[i] = false;
        level = i == 0 ? 0 : i - 1;
        break;
      }
    }
  }
  ctrl.OutputValue[LEVEL] = level;
  send_channels(true);
}

void CLogic_GUI_Control_DUO_MAX::send_channels(bool force) {
  // sent stays unchanged while the block is locked, so the differing states go out with the first
  // tick after the lock ends.
  if (ctrl.LockValue != 0.0) return;
  for (int i = 0; i < channels; ++i) {
    if (!force && state[i] == sent[i]) continue;
    logic_send_switch(*this, param_byte(SHED_MAIN), param_byte(SHED_MIDDLE),
                      static_cast<uint8_t>(i), state[i]);
    sent[i] = state[i];
  }
}

void CLogic_GUI_Control_DUO_MAX::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const double limit = ctrl.InputValue[LIMIT_KW];
  if (period_start_ms != 0 && limit != 0.0 && ctrl.InputValue[PERIOD_S] != 0.0) {
    ctrl.OutputValue[ALLOWED] =
        limit * seconds_between(period_start_ms, logic_elapsed_ms()) / 3600.0;
  }
  // Comes after the allowance is calculated, so that a period starting in this tick leaves it at
  // 0.
  period_start_check();
  if (ctrl.Zykl > 0.0 && --channel_countdown <= 0) {
    send_channels(true);
    channel_countdown = logic_to_int32(ctrl.Zykl);
  }
  write_all_outputs(false);
  send_channels(false);
}
