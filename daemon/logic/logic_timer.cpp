/*
 * Runs timers, blinkers, a pulse-width modulator, a daily switch and clock outputs as logic blocks
 * driven from two sides: telegrams change the inputs, and ticks of 10 ms, 100 ms and 1 s advance
 * the counters. A block holds its values in ctrl and its progress in members that configure
 * resets, so configure has to come before the ticks. The delay timer separates deciding from
 * sending: its logic sets output 0 and a pending flag, and the next 10 ms tick does the write. The
 * blinkers share one phase counter, stepped by the tick that matches their time base. The absence
 * timer also keeps its remaining seconds in a counter store, loaded in start and saved on start
 * and stop telegrams, at intervals and on destruction.
 */
#include "logic_timer.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "clock.h"
#include "eis_codec.h"
#include "knx_time.h"
#include "log.h"
#include "logic_files.h"
#include "logic_number.h"
#include "logic_send.h"

namespace {

// A WRITE telegram of the block's own (not an output): group address, EIS
// type and the data bytes; nothing for the empty address 0/0/0.
void send_write(const CLogic_GUI_Control& block, const uint8_t group[3], uint8_t eis,
                const uint8_t data[EIS_DATA_SIZE]) {
  if (!_eib_unit::is_addr_set(group)) return;
  _eib_telegram tel(CMD_WRITE);
  tel.set_dest_addr(group);
  tel.eis = eis;
  tel.len = GetEisLength(eis);
  // Copies the full buffer whatever length the EIS type has, so callers must pass EIS_DATA_SIZE
  // bytes even for a short type.
  memcpy(tel.data, data, EIS_DATA_SIZE);
  logic_send_telegram(block, tel);
}

}  // namespace

// --- TIMER ------------------------------------------------------------------

namespace {

enum TimerMode : int32_t { ON_DELAY = 0, OFF_DELAY = 1, PULSE = 2, STAIRCASE = 3 };

}  // namespace

void CLogic_GUI_Control_TIMER::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  running = false;
  countdown = 0;
  prev_trigger = 0.0;
  pending_out0 = false;
  prev_time = 0.0;
  resumed = false;
}

int CLogic_GUI_Control_TIMER::time_base() const { return logic_to_int32(ctrl.Param[0]); }

// A period starts with the full duration; output 0 takes the on value.
void CLogic_GUI_Control_TIMER::start_period(double on_value) {
  countdown = logic_to_int32(ctrl.InputValue[1]);
  running = true;
  ctrl.OutputValue[0] = on_value;
  pending_out0 = true;
}

// Ignores UseValueOutOff, unlike the ends of the on delay and the pulse. The countdown keeps its
// value, so output 1 goes on showing the ticks that were left.
void CLogic_GUI_Control_TIMER::switch_off() {
  ctrl.OutputValue[0] = ctrl.ValueOutOff;
  running = false;
  pending_out0 = true;
}

// Decides from the trigger, the previous trigger and the run state; it sends nothing itself. The
// end of a period is recognised as running with countdown exactly 0, which is why countdown_step
// and on_telegram bring the count to 0 before they call here.
void CLogic_GUI_Control_TIMER::calc() {
  const double t = input_logic_value(0);
  const bool on = t != 0.0;
  // An edge needs a previous value of 0: a trigger going from 1 to 5 is not a new press.
  const bool rising = on && prev_trigger == 0.0;

  switch (ctrl.TypLogic) {
    case ON_DELAY:
      // running stays set after the delay has expired and is cleared only when the trigger drops;
      // otherwise a trigger that stays on would start the delay again. A duration of 0 falls
      // through to the next test and switches on in the same call.
      if (on && !running) {
        running = true;
        countdown = logic_to_int32(ctrl.InputValue[1]);
        pending_out0 = true;
      }
      if (on && running && countdown == 0) {
        ctrl.OutputValue[0] = ctrl.ValueOutOn;
        pending_out0 = true;
      }
      // Covers both a trigger that drops during the delay, which cancels it, and one that drops
      // after it. Without UseValueOutOff the output keeps the value it has.
      if (!on && running) {
        running = false;
        if (ctrl.UseValueOutOff) {
          ctrl.OutputValue[0] = ctrl.ValueOutOff;
          pending_out0 = true;
        }
      }
      break;

    case OFF_DELAY:
      // The on value applies at once. The full duration is loaded for display only: with running
      // cleared it does not count until the trigger drops.
      if (rising) {
        running = false;
        countdown = logic_to_int32(ctrl.InputValue[1]);
        ctrl.OutputValue[0] = ctrl.ValueOutOn;
        pending_out0 = true;
      }
      // The falling edge starts the delay. Output 0 normally holds the on value already, so it is
      // marked for writing only if it differs or Param[1] asks for a repeat.
      if (!on && prev_trigger != 0.0) {
        countdown = logic_to_int32(ctrl.InputValue[1]);
        running = true;
        if (ctrl.OutputValue[0] != ctrl.ValueOutOn) {
          ctrl.OutputValue[0] = ctrl.ValueOutOn;
          pending_out0 = true;
        }
        if (ctrl.Param[1] != 0.0) pending_out0 = true;
      }
      // With a duration of 0 this ends the delay in the call that started it, so the pending write
      // carries the off value.
      if (!on && running && countdown == 0) switch_off();
      prev_trigger = t;
      break;

    case PULSE:
      // A new edge during the pulse restarts the full length; the trigger dropping has no effect
      // on the pulse.
      if (rising) {
        countdown = logic_to_int32(ctrl.InputValue[1]);
        running = true;
        if (ctrl.OutputValue[0] != ctrl.ValueOutOn) {
          ctrl.OutputValue[0] = ctrl.ValueOutOn;
          pending_out0 = true;
        }
        if (ctrl.Param[1] != 0.0) pending_out0 = true;
      }
      // Stored only after the edge tests above, which compare against the value of the previous
      // call.
      prev_trigger = t;
      if (running && countdown == 0) {
        running = false;
        if (ctrl.UseValueOutOff) {
          ctrl.OutputValue[0] = ctrl.ValueOutOff;
          pending_out0 = true;
        }
      }
      break;

    case STAIRCASE:
      // A trigger bound to a bus data point is pressed by its telegrams
      // (on_telegram); here only internal triggers and constants press.
      if (ctrl.EibUnitIn[0].Eis_Typ == EIS_NONE && rising) {
        // A press starts the light, and a press while it is on either reloads the full duration
        // (Param[3]) or switches it off. on_telegram applies the same rule to bus triggers.
        if (!running) {
          start_period(ctrl.ValueOutOn);
        } else if (ctrl.Param[3] != 0.0) {
          countdown = logic_to_int32(ctrl.InputValue[1]);
        } else {
          switch_off();
        }
      }
      if (running && countdown == 0) switch_off();
      prev_trigger = t;
      break;

    default:
      break;
  }
}

void CLogic_GUI_Control_TIMER::resume_run(_eib_telegram tel) {
  const int32_t mode = ctrl.TypLogic;
  if (running || (mode != OFF_DELAY && mode != PULSE && mode != STAIRCASE)) return;
  // An off delay whose trigger is on has no run yet: it starts when the
  // trigger drops.
  if (mode == OFF_DELAY && input_logic_value(0) != 0.0) return;
  const uint8_t eis = ctrl.EibUnitOut[0].Eis_Typ;
  uint8_t on[EIS_DATA_SIZE] = {};
  // The on value takes the same trip through the EIS type as the replayed one, so a value that the
  // type can hold only rounded still compares equal.
  EncodeEisValue(ctrl.ValueOutOn, eis, on);
  const double replayed = DecodeEisValue(eis, tel.data);
  if (replayed != DecodeEisValue(eis, on)) return;
  write_log("CLogic_GUI_Control_TIMER - block %d: output on at the start, its run starts again\n",
            static_cast<int>(ctrl.ID));
  countdown = logic_to_int32(ctrl.InputValue[1]);
  running = true;
  resumed = true;
  // The data point holds the on value: the end of the run sends the off
  // value as a change.
  ctrl.OutputValue[0] = ctrl.ValueOutOn;
  ctrl.OutputSent[0] = ctrl.ValueOutOn;
}

// One tick of the block's time base. A duration of 3 goes 2, 1, 0 and ends on the third tick,
// where calc sees the 0. Output 1 is set last so that it shows the count after any change calc
// made.
void CLogic_GUI_Control_TIMER::countdown_step() {
  if (resumed) {
    // Cleared on the first tick, after which on_telegram no longer takes a replayed duration as
    // the length of this run.
    resumed = false;
    // No duration: the resumed run ends at once.
    if (running && countdown <= 0) {
      countdown = 0;
      calc();
    }
  }
  if (running && countdown > 0) {
    --countdown;
    if (countdown <= 0) {
      countdown = 0;
      calc();
    }
  }
  ctrl.OutputValue[1] = countdown;
}

void CLogic_GUI_Control_TIMER::tick_10ms() {
  CLogic_GUI_Control::tick_10ms();
  // The one place of this block that writes output 0, in all time bases. Changes made between two
  // ticks merge into one write of the latest value. It comes before the count, so a 10 ms period
  // that ends in this tick is written in the next one.
  if (pending_out0) {
    write_output(0, ctrl.Param[1] != 0.0);
    pending_out0 = false;
  }
  if (time_base() == TIME_BASE_10MS) countdown_step();
}

bool CLogic_GUI_Control_TIMER::quiet_10ms() const {
  // A pending write is sent only by tick_10ms, so the block must not report itself quiet before
  // that has happened.
  if (pending_out0 || resumed) return false;
  // In 10 ms ticks only a running count moves; a timer at rest restates
  // its count.
  return time_base() != TIME_BASE_10MS ||
         (!(running && countdown > 0) && ctrl.OutputValue[1] == countdown);
}

void CLogic_GUI_Control_TIMER::tick_100ms() {
  CLogic_GUI_Control::tick_100ms();
  if (time_base() != TIME_BASE_100MS) return;
  countdown_step();
  // The last 10 ticks are written one by one; above that, the write in tick_1s is enough.
  if (countdown <= 10) write_output(1, false);
}

void CLogic_GUI_Control_TIMER::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (time_base() == TIME_BASE_1S) {
    countdown_step();
    if (countdown <= 10) write_output(1, false);
  }
  // Also picks up counts that were loaded or changed without a countdown step, for example by a
  // rising trigger of the off delay.
  ctrl.OutputValue[1] = countdown;
  write_output(1, false);
}

// The order matters: a replay is examined first, then the base handles the telegram, and only then
// are the input values read for the staircase press and the changed duration.
bool CLogic_GUI_Control_TIMER::on_telegram(_eib_telegram tel) {
  if (is_replay(tel)) {
    if (slot_matches(ctrl.EibUnitOut[0], tel)) resume_run(tel);
    // Taken before the block computes with the new duration: a resumed run
    // is not ended by the duration it did not know yet.
    if (resumed && slot_matches(ctrl.EibUnitIn[1], tel))
      countdown = logic_to_int32(DecodeEisValue(ctrl.EibUnitIn[1].Eis_Typ, tel.data));
  }
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (!handled || tel.cmd != CMD_WRITE) return handled;

  // Staircase with a bus trigger: every WRITE to the trigger is a press,
  // also one that repeats the value.
  if (ctrl.TypLogic == STAIRCASE && ctrl.EibUnitIn[0].Eis_Typ != EIS_NONE &&
      slot_matches(ctrl.EibUnitIn[0], tel)) {
    const double trigger = ctrl.InputValue[0];
    // A 0 is not a press: it is ignored unless Param[4] lets it switch the light off.
    if (trigger == 0.0) {
      if (ctrl.Param[4] != 0.0) switch_off();
    } else if (!running) {
      start_period(ctrl.ValueOutOn);
    } else if (ctrl.Param[3] != 0.0) {
      countdown = logic_to_int32(ctrl.InputValue[1]);
    } else {
      switch_off();
    }
    // Keeps the remembered trigger in step with the bus value, as calc does for internal triggers.
    prev_trigger = trigger;
  }

  // A changed duration moves the end of the running period.
  const double duration = ctrl.InputValue[1];
  if (ctrl.Param[2] != 0.0 && ctrl.EibUnitIn[1].is_write_addr(tel.dest) && duration != prev_time &&
      running) {
    // Moves the end by the difference, keeping the time already elapsed. With 20 ticks left, a
    // change from 60 to 90 leaves 50, and one from 60 to 30 gives -10, which becomes 0 and ends
    // the period. The 64-bit sum cannot overflow before it is limited.
    const int64_t moved = static_cast<int64_t>(countdown) + logic_to_int32(duration - prev_time);
    countdown = moved < 0 ? 0 : saturate_int32(moved);
    ctrl.OutputValue[1] = countdown;
    write_output(1, false);
    // Shortened to nothing: the period ends now, as when counted down.
    if (countdown == 0) calc();
  }
  // Updated even when nothing is running, so the next difference is taken against the latest
  // duration and not an older one.
  prev_time = duration;
  return handled;
}

// --- R_TIMER ----------------------------------------------------------------

namespace {

constexpr double kSecondsPerDay = 86400.0;

enum RTimerSlot : int { RT_START = 0, RT_STOP = 1, RT_DAYS = 2, RT_DAY_PLUS = 3, RT_DAY_MINUS = 4 };

}  // namespace

CLogic_GUI_Control_R_TIMER::~CLogic_GUI_Control_R_TIMER() {
  // The counter key is taken in configure; a block that was never configured has none to save
  // under.
  if (configured) save();
}

void CLogic_GUI_Control_R_TIMER::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  logic_default_block_name(ctrl);
  take_counter_key();
  refresh_count = 0;
  save_count = 0;
  saved_rest = 0.0;
  configured = true;
}

// Needs configure first, because the remaining seconds are loaded under the key taken there.
void CLogic_GUI_Control_R_TIMER::start() {
  CLogic_GUI_Control::start();
  ctrl.OutputValue[1] = logic_counter_load_actual(counter_key());
}

void CLogic_GUI_Control_R_TIMER::save() {
  logic_counter_save_actual(counter_key(), ctrl.OutputValue[1]);
}

// Splits the remaining seconds into whole days and the whole hours beyond them: 100000 s is 1 day
// with 13600 s over, shown as 3 hours.
void CLogic_GUI_Control_R_TIMER::update_days_hours() {
  const double rest = ctrl.OutputValue[1];
  ctrl.OutputValue[2] = std::floor(rest / kSecondsPerDay);
  ctrl.OutputValue[3] = std::floor((logic_to_uint32(rest) % 86400u) / 3600.0);
  write_output(2, false);
  write_output(3, false);
}

// Sends to the input's own write address. The local input value is not changed here, and an input
// without an address sends nothing.
void CLogic_GUI_Control_R_TIMER::clear_object(int input) {
  const _eib_unit& unit = ctrl.EibUnitIn[input];
  uint8_t zero[EIS_DATA_SIZE];
  EncodeEisValue(0.0, unit.Eis_Typ, zero);
  send_write(*this, unit.Addr_Write, unit.Eis_Typ, zero);
}

void CLogic_GUI_Control_R_TIMER::calc() { write_all_outputs(false); }

// The slot tests are independent of each other, so an address bound to several inputs runs each
// matching branch, start before stop.
bool CLogic_GUI_Control_R_TIMER::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (!handled) return false;
  const bool write = tel.cmd == CMD_WRITE;
  double* in = ctrl.InputValue;
  // A reference to output 1: the remaining time has no other copy, and each change to it changes
  // the output value directly.
  double& rest = ctrl.OutputValue[1];

  if (slot_matches(ctrl.EibUnitIn[RT_START], tel) && write && in[RT_START] != 0.0) {
    if (ctrl.UseValueOutOff) {
      ctrl.OutputValue[0] = ctrl.ValueOutOff;
      write_output(0, true);
    }
    // The days input sets the full length, so 2 days become 172800 s and any time left from before
    // is replaced.
    rest = in[RT_DAYS] * kSecondsPerDay;
    save();
    write_output(1, false);
    update_days_hours();
    clear_object(RT_STOP);
  }
  if (slot_matches(ctrl.EibUnitIn[RT_STOP], tel) && write && in[RT_STOP] != 0.0) {
    ctrl.OutputValue[0] = ctrl.ValueOutOn;
    write_output(0, true);
    // With nothing left, tick_1s stops counting even while the start input still reads as set.
    rest = 0.0;
    save();
    write_output(1, false);
    update_days_hours();
    clear_object(RT_START);
  }
  // Telegrams other than a nonzero WRITE leave the remaining time alone and only refresh the days
  // and hours. The two inputs below work the same way.
  if (slot_matches(ctrl.EibUnitIn[RT_DAYS], tel)) {
    if (write && in[RT_DAYS] != 0.0) {
      rest = in[RT_DAYS] * kSecondsPerDay;
      write_output(1, false);
    }
    update_days_hours();
  }
  if (slot_matches(ctrl.EibUnitIn[RT_DAY_PLUS], tel)) {
    if (write && in[RT_DAY_PLUS] != 0.0) {
      rest += kSecondsPerDay;
      write_output(1, false);
    }
    update_days_hours();
  }
  if (slot_matches(ctrl.EibUnitIn[RT_DAY_MINUS], tel)) {
    if (write && in[RT_DAY_MINUS] != 0.0) {
      rest -= kSecondsPerDay;
      if (rest < 0.0) rest = 0.0;
      write_output(1, false);
    }
    update_days_hours();
  }
  return true;
}

void CLogic_GUI_Control_R_TIMER::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double& rest = ctrl.OutputValue[1];
  // Requiring time left makes the switch to the on value happen once, on the tick that reaches 0,
  // and not on each later tick.
  if (ctrl.InputValue[RT_START] != 0.0 && rest > 0.0) {
    rest -= 1.0;
    if (rest <= 0.0) {
      ctrl.OutputValue[0] = ctrl.ValueOutOn;
      write_output(0, true);
    }
  }
  // The counter is compared before it is incremented, so this runs on every 52nd tick.
  if (refresh_count++ > 50) {
    update_days_hours();
    refresh_count = 0;
  }
  // Saves roughly once an hour, and only if the time differs from that of the last periodic save.
  // If the process ends without running the destructor, the counting since the last save is lost.
  if (save_count++ > 3600) {
    if (saved_rest != rest) {
      save();
      write_output(1, false);
      saved_rest = rest;
    }
    save_count = 0;
  }
}

// --- BLINK and BLINK_EINFACH ------------------------------------------------

void CLogic_GUI_Control_Blink_Base::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  phase_on = false;
  enabled = false;
  resend_count = 0;
  count = 0;
  out_on = false;
  time_base = logic_to_int32(ctrl.Param[0]);
  // Each tick handler compares with one exact time base, so an unknown value would match none and
  // the clock would never step; it counts in seconds instead.
  if (time_base < TIME_BASE_1S || time_base > TIME_BASE_10MS) time_base = TIME_BASE_1S;
}

void CLogic_GUI_Control_Blink_Base::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (time_base == TIME_BASE_1S) step();
}

void CLogic_GUI_Control_Blink_Base::tick_100ms() {
  CLogic_GUI_Control::tick_100ms();
  if (time_base == TIME_BASE_100MS) step();
}

void CLogic_GUI_Control_Blink_Base::tick_10ms() {
  CLogic_GUI_Control::tick_10ms();
  if (time_base == TIME_BASE_10MS) step();
}

void CLogic_GUI_Control_Blink_Base::clock_step(bool e) {
  // A change of the enable state zeroes the count. On enabling, the decrement below then gives -1
  // and the on phase begins in this same step; on disabling, the off value goes out once.
  if (e != enabled) {
    if (e) {
      phase_on = false;
    } else {
      ctrl.OutputValue[0] = ctrl.ValueOutOff;
      write_all_outputs(false);
    }
    enabled = e;
    count = 0;
  }

  --count;
  // The loaded count is the length of the phase in steps: with 3 on and 2 off, the clock is on for
  // 3 steps and off for 2. New times take effect at the next change of phase.
  if (count <= 0 && e) {
    const bool was_on = out_on;
    if (phase_on) {
      count = logic_to_int32(ctrl.InputValue[2]);
      out_on = false;
      ctrl.OutputValue[0] = ctrl.ValueOutOff;
      phase_on = false;
    } else {
      count = logic_to_int32(ctrl.InputValue[1]);
      out_on = true;
      ctrl.OutputValue[0] = ctrl.ValueOutOn;
      phase_on = true;
    }
    ctrl.OutputValue[1] = count;
    write_all_outputs(out_on != was_on);
  }

  if (enabled) {
    ctrl.OutputValue[1] = count;
  } else {
    // While disabled, output 1 shows the length of the on phase that would come next.
    ctrl.OutputValue[1] = ctrl.InputValue[1];
    count = logic_to_int32(ctrl.InputValue[1]);
  }

  // The ticks left go out every 10 steps (every 30 while more than 600
  // remain) and on every step of the last 9.
  if (resend_count > 0) --resend_count;
  if (resend_count == 0) {
    resend_count = count > 600 ? 30 : 10;
    write_all_outputs(false);
  }
  if (count <= 9) write_all_outputs(false);
}

void CLogic_GUI_Control_BLINK::calc() { write_all_outputs(false); }

// Starts out enabled, so a block with none of these inputs connected runs freely.
void CLogic_GUI_Control_BLINK::step() {
  bool e = true;
  if (input_connected(0)) e = input_logic_value(0) != 0.0;
  for (int i = 3; i <= 6; ++i) {
    if (input_connected(i) && input_logic_value(i) == 0.0) {
      e = false;
      break;
    }
  }
  // The OR input comes after the AND inputs and can override them; the times and the lock come
  // last and overrule both.
  if (input_connected(7)) e = e || input_logic_value(7) != 0.0;
  if (ctrl.InputValue[1] <= 0.0 || ctrl.InputValue[2] <= 0.0 || ctrl.LockValue > 0.0) e = false;
  clock_step(e);
}

void CLogic_GUI_Control_BLINK_EINFACH::step() {
  // An inactive block shows a plain 0 and not ValueOutOff. The phase and count stand still
  // meanwhile and go on from there once it is active again.
  if (!ctrl.Active) {
    ctrl.OutputValue[0] = 0.0;
    write_all_outputs(false);
    return;
  }
  clock_step(ctrl.InputValue[0] != 0.0);
}

// --- PWM --------------------------------------------------------------------

void CLogic_GUI_Control_PWM::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  count = 0;
  // With a count of 0 the first tick changes phase at once, so the block begins with its off
  // phase.
  phase_on = true;
}

void CLogic_GUI_Control_PWM::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const double* in = ctrl.InputValue;
  const double period = in[1] != 0.0 ? in[1] : 10.0;
  const double max = in[3] != 0.0 ? in[3] : 255.0;
  double v = in[0];
  if (v < in[2]) v = in[2];
  if (v > max) v = max;

  // The on time is the value's share of the period: a period of 60, a maximum of 240 and a value
  // of 80 give 20 s on and 40 s off.
  double on_time = period / max * v;
  if (on_time < 0.0) on_time = 1.0;
  double off_time = period - on_time;
  if (off_time < 0.0) off_time = 1.0;

  if (count > 0) --count;
  // The times are computed every second but loaded only here, so a new value does not shorten or
  // extend the current phase.
  if (count == 0) {
    if (phase_on) {
      count = logic_to_int32(off_time);
      phase_on = false;
    } else {
      count = logic_to_int32(on_time);
      phase_on = true;
    }
  }

  double out = phase_on ? 1.0 : 0.0;
  // A phase of length 0 still lasts one tick, so the ends of the range are forced to a steady
  // level. Both tests use the raw input: a value of 0 gives a steady 0 even with a minimum above
  // 0.
  if (in[0] >= max) out = 1.0;
  if (in[0] <= 0.0) out = 0.0;
  ctrl.OutputValue[0] = out;
  ctrl.OutputValue[1] = count;
  write_all_outputs(false);
}

// --- UHR --------------------------------------------------------------------

void CLogic_GUI_Control_UHR::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  in_window = false;
  minute = DailyMinute();
  last_evaluation = DailyMinuteClock();
}

void CLogic_GUI_Control_UHR::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  calc();
}

void CLogic_GUI_Control_UHR::calc() {
  const struct tm now = GetClock().local_now();
  const DailyMinuteNow moment = StepDailyMinuteClock(last_evaluation, now);
  const uint32_t s = static_cast<uint32_t>(moment.second);
  // Switching minute in unsigned arithmetic: the window end wraps with it.
  const uint32_t begin =
      logic_to_uint32(ctrl.InputValue[1]) * 3600u + logic_to_uint32(ctrl.InputValue[2]) * 60u;
  const uint32_t end = begin + 60u;
  // Weekday inputs start at 3 with Sunday, so Saturday is 9; a weekday outside 0 to 6 is treated
  // as Sunday.
  const int weekday_slot = 3 + (now.tm_wday >= 0 && now.tm_wday <= 6 ? now.tm_wday : 0);
  const bool allowed = ctrl.InputValue[weekday_slot] != 0.0 && ctrl.InputValue[0] != 0.0;
  bool inside = false;
  // True only when adding 60 wrapped past the 32-bit range; the window then consists of the two
  // pieces on either side of the wrap.
  if (allowed && end < begin) {
    inside = s < end || s > begin;
  } else if (allowed && begin < kSecondsPerDay) {
    inside = DailyMinuteOn(minute, in_window, moment, static_cast<int32_t>(begin));
  }

  // Writes only on entering or leaving the window. Clearing the enable or weekday input inside the
  // minute counts as leaving, and without UseValueOutOff the on value then stays.
  if (inside && !in_window) {
    ctrl.OutputValue[0] = ctrl.ValueOutOn;
    write_output(0, true);
  } else if (!inside && in_window && ctrl.UseValueOutOff) {
    ctrl.OutputValue[0] = ctrl.ValueOutOff;
    write_output(0, true);
  }
  in_window = inside;
}

// --- DATUM ------------------------------------------------------------------

void CLogic_GUI_Control_DATUM::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  // A count of 0 makes the first enabled tick send the time and date telegrams without waiting a
  // minute.
  server_count = 0;
  servers_logged = false;
}

// Outputs 8 and 9 hold the time of the last server telegram (seconds since
// 1970) for the logic's debug view; they are never written (not by the
// cyclic re-send or the lock either), because their data points are the
// time and date data points themselves, which receive the server telegrams
// and would otherwise get that number as a time.
bool CLogic_GUI_Control_DATUM::sends_output(int i) const {
  return i != TIME_SERVER && i != DATE_SERVER;
}

void CLogic_GUI_Control_DATUM::calc() { write_all_outputs(false); }

void CLogic_GUI_Control_DATUM::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* out = ctrl.OutputValue;
  // While disabled the values are zeroed and the telegram count stands still, so it goes on from
  // the same place when enabled again.
  if (ctrl.InputValue[0] == 0.0) {
    for (int i = 0; i <= DATE_SERVER; ++i) out[i] = 0.0;
    return;
  }
  const struct tm t = GetClock().local_now();
  out[0] = t.tm_sec;
  out[1] = t.tm_min;
  out[2] = t.tm_hour;
  out[3] = t.tm_wday;
  out[4] = t.tm_mday;
  // Month and day of year keep the counting of struct tm from 0, so January 1 shows 0 in both;
  // only the year is shifted.
  out[5] = t.tm_mon;
  out[6] = t.tm_yday;
  out[7] = t.tm_year + 1900;

  if (server_count > 0) --server_count;
  const _eib_unit& time_unit = ctrl.EibUnitOut[TIME_SERVER];
  // The output's EIS type only tells whether a data point is bound; the telegram itself goes out
  // as EIS_TIME, and the date below as EIS_DATE.
  if (time_unit.Eis_Typ != EIS_NONE && server_count == 0) {
    if (!servers_logged) write_log("CLogic_GUI::send timeserver message\n");
    uint8_t data[EIS_DATA_SIZE] = {};
    EncodeKnxTime(t, data);
    send_write(*this, time_unit.Addr_Write, EIS_TIME, data);
    out[TIME_SERVER] = static_cast<double>(GetClock().now());
  }
  const _eib_unit& date_unit = ctrl.EibUnitOut[DATE_SERVER];
  if (date_unit.Eis_Typ != EIS_NONE && server_count == 0) {
    if (!servers_logged) write_log("CLogic_GUI::send dateserver message\n");
    uint8_t data[EIS_DATA_SIZE] = {};
    EncodeKnxDate(t, data);
    send_write(*this, date_unit.Addr_Write, EIS_DATE, data);
    out[DATE_SERVER] = static_cast<double>(GetClock().now());
  }
  // Rearmed only after both checks, so time and date go out in the same tick. Setting the log flag
  // here as well lets both messages be logged the first time.
  if (server_count == 0) {
    servers_logged =
        servers_logged || time_unit.Eis_Typ != EIS_NONE || date_unit.Eis_Typ != EIS_NONE;
    server_count = 60;
  }
  write_all_outputs(false);
}
