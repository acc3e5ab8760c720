// Timer and clock blocks: the delay/pulse/staircase timer TIMER, the absence
// timer R_TIMER, the clock generators BLINK and BLINK_EINFACH, the
// pulse-width modulator PWM, the weekday switch clock UHR and the
// time-and-date block DATUM.
//
// Blocks with a choice of time base take it from Param[0]: 0 counts in
// one-second ticks, 1 in 100-ms ticks, 2 in 10-ms ticks. Wall-clock needs
// go through the clock seam (GetClock()).
#pragma once

#include <cstdint>

#include "daily_minute.h"
#include "logic_gui_control.h"

// The time base of Param[0]: 0 seconds, 1 100 ms, 2 10 ms.
enum LogicTimeBase : int { TIME_BASE_1S = 0, TIME_BASE_100MS = 1, TIME_BASE_10MS = 2 };

// TIMER: TypLogic 0 on-delay, 1 off-delay, 2 pulse, 3 staircase. Input 0
// trigger, input 1 duration in time-base ticks; output 0 the switched
// value, output 1 the ticks left. Param[1] forces the writes of output 0,
// Param[2] applies a changed duration to a running period, Param[3] lets a
// staircase press retrigger, Param[4] lets a staircase 0 switch off.
class CLogic_GUI_Control_TIMER : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_TIMER() {
    remember_edge(0, prev_trigger, true);
    remember_edge(1, prev_time);
  }
  void calc() override;
  void tick_1s() override;
  void tick_100ms() override;
  void tick_10ms() override;
  bool quiet_10ms() const override;
  // Acts only when the base took the telegram for its lock or an input: no
  // telegram beyond its slots' addresses.
  bool on_telegram(_eib_telegram tel) override;
  void configure(const _logic_gui_control& rec) override;

 private:
  int time_base() const;
  // Counts one tick of the running period down; the period ends at 0.
  void countdown_step();
  void start_period(double on_value);
  void switch_off();
  // An off delay, a pulse or a staircase light whose output data point
  // is replayed with the on value while the block is at rest: the run the
  // block before a reload or restart did not end starts again from its
  // full duration, so that the output does not stay on for good.
  void resume_run(_eib_telegram tel);

  // The run was started by a replay: the duration replayed after it is
  // its length, until the run's first tick.
  bool resumed = false;

  bool running = false;
  int32_t countdown = 0;
  double prev_trigger = 0.0;
  bool pending_out0 = false;
  double prev_time = 0.0;
};

// R_TIMER: absence timer counting seconds down (output 1). Input 0 start,
// input 1 stop, input 2 days, inputs 3 and 4 add or remove a day. Output 0
// is ValueOutOn while idle and ValueOutOff (with UseValueOutOff) while the
// absence runs; outputs 2 and 3 show the remaining days and hours. The
// remaining seconds survive reloads in the counter file.
class CLogic_GUI_Control_R_TIMER : public CLogic_GUI_Control {
 public:
  ~CLogic_GUI_Control_R_TIMER() override;
  void calc() override;
  void tick_1s() override;
  // Acts only when the base took the telegram for its lock or an input.
  bool on_telegram(_eib_telegram tel) override;
  void configure(const _logic_gui_control& rec) override;
  void start() override;

  void update_days_hours();

 private:
  void save();
  // The WRITE of 0 that clears the opposite start or stop object.
  void clear_object(int input);

  bool configured = false;
  int32_t refresh_count = 0;
  int32_t save_count = 0;
  double saved_rest = 0.0;
};

// The clock generators: on phase of input 1 ticks, off phase of input 2
// ticks, while enabled. Output 0 the clock, output 1 the ticks left.
class CLogic_GUI_Control_Blink_Base : public CLogic_GUI_Control {
 public:
  void tick_1s() override;
  void tick_100ms() override;
  void tick_10ms() override;
  bool quiet_10ms() const override { return time_base != TIME_BASE_10MS; }
  void configure(const _logic_gui_control& rec) override;

 protected:
  // One step in the block's time base.
  virtual void step() = 0;
  // Steps 2 to 5 of a clock step with the enable state e.
  void clock_step(bool e);

 private:
  int time_base = TIME_BASE_1S;
  bool phase_on = false;
  bool enabled = false;
  int32_t count = 0;
  int32_t resend_count = 0;
  bool out_on = false;
};

// BLINK: enable from input 0, AND enables 3 to 6 and OR enable 7, each
// inverted per its flag; disabled while a time is 0 or less or locked.
class CLogic_GUI_Control_BLINK : public CLogic_GUI_Control_Blink_Base {
 public:
  void calc() override;

 protected:
  void step() override;
};

// BLINK_EINFACH: enabled while input 0 is not 0; sees input changes at the
// next tick only.
class CLogic_GUI_Control_BLINK_EINFACH : public CLogic_GUI_Control_Blink_Base {
 public:
  void calc() override {}

 protected:
  void step() override;
};

// PWM: input 0 the value, input 1 the period in seconds (default 10),
// inputs 2 and 3 the minimum and maximum (default 255). Output 0 pulses 0/1
// once a second, output 1 the seconds left in the phase.
class CLogic_GUI_Control_PWM : public CLogic_GUI_Control {
 public:
  void calc() override {}
  void tick_1s() override;
  void configure(const _logic_gui_control& rec) override;

 private:
  int32_t count = 0;
  bool phase_on = true;
};

// UHR: switches output 0 on for the minute set by inputs 1 (hour) and 2
// (minute) on the weekdays whose inputs 3 (Sunday) to 9 (Saturday) are set,
// while input 0 enables it, once a day (daily_minute.h: across the changes
// of summer time too).
class CLogic_GUI_Control_UHR : public CLogic_GUI_Control {
 public:
  void calc() override;
  void tick_1s() override;
  void configure(const _logic_gui_control& rec) override;

 private:
  bool in_window = false;
  DailyMinute minute;
  DailyMinuteClock last_evaluation;
};

// DATUM: while input 0 is set, outputs 0 to 7 show second, minute, hour,
// weekday, day of month, month 0-11, day of year and year; outputs 8 and 9
// name the time and date data points that get a time and a date telegram
// every 60 seconds.
class CLogic_GUI_Control_DATUM : public CLogic_GUI_Control {
 public:
  // Outputs 8 and 9 name the server data points.
  static constexpr int TIME_SERVER = 8;
  static constexpr int DATE_SERVER = 9;

  void calc() override;
  void tick_1s() override;
  void configure(const _logic_gui_control& rec) override;
  // Outputs 8 and 9 are never written as telegrams.
  bool sends_output(int i) const override;

 private:
  int32_t server_count = 0;
  // The time and date telegrams are logged when they first go out after
  // loading, not every minute.
  bool servers_logged = false;
};
