// Routing blocks: multiplexer and demultiplexer between a number and eight
// switching outputs, a pulse trigger, a one-time initialisation, a periodic
// reset pulse and a debounce filter.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

// "Wert" + Param[0] (both whole) selects the outputs A1..A8: TypLogic 0 the
// one numbered output, 1 outputs 1 up to the number, 2 the number's bits.
class CLogic_GUI_Control_MULTIPLEX : public CLogic_GUI_Control_Calc1s {
 public:
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
};

// E1..E8 to the number "Wert" (+ Param[0]): TypLogic 0 the first set input
// (from 1), 1 the last set input (from 0), 2 the inputs as bits.
class CLogic_GUI_Control_DEMULTIPLEX : public CLogic_GUI_Control_Calc1s {
 public:
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
};

// A 100-ms pulse on A1 (1 for nine 10-ms steps, 0 in the tenth): TypLogic
// 0 on a rising edge of E1, 1 on a falling edge, 2 on a change, 3 on every
// WRITE telegram to E1. A new start during the pulse extends it.
class CLogic_GUI_Control_TRIGGER : public CLogic_GUI_Control {
 public:
  static constexpr int PULSE_STEPS = 10;

  CLogic_GUI_Control_TRIGGER() { remember_edge(0, prev); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_10ms() override;
  bool quiet_10ms() const override { return countdown <= 0; }
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 private:
  double prev = 0.0;
  int countdown = 0;
};

// Passes the first value of E1 to A1..A8 once (with each output's
// InvertOutput); a "#" constant E1 is passed at start.
class CLogic_GUI_Control_INIT : public CLogic_GUI_Control {
 public:
  static constexpr int OUTPUTS = 8;

  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void start() override;

 private:
  bool done = false;
};

// Two pulses at the start of every minute, hour, day, week (Monday), month
// or year (Param[0] 0..5): "Impuls 1" 3 s after the change, "Impuls 2 verz."
// 8 s after "Impuls 1" ended, each Param[1] seconds long (at least 2);
// "Zeit" shows the seconds left of a pulse, otherwise the seconds since the
// change.
class CLogic_GUI_Control_RESET_IMPULS : public CLogic_GUI_Control {
 public:
  enum Output { PULSE_1 = 0, PULSE_2 = 1, TIME = 2 };

  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_1s() override;

 private:
  // The calendar field the period watches; -1 for an unknown period.
  int calendar_field() const;
  bool period_changed(int field) const;
  void clear_outputs();

  int saved_field = -1;
  uint32_t pulse1_left = 0;
  uint32_t pulse2_left = 0;
  uint32_t seconds = 0;
  int phase = 0;
};

// A1 follows E1 once E1 has not changed for "Zeit in ms" (E2; 0 or less
// counts as 10 ms). Each WRITE to E1 restarts the wait.
class CLogic_GUI_Control_DIG_ENTPRELLUNG : public CLogic_GUI_Control {
 public:
  static constexpr int STEP_MS = 10;

  void configure(const _logic_gui_control& rec) override;
  void after_start() override;
  void tick_10ms() override;
  bool quiet_10ms() const override { return ctrl.InputValue[0] == prev && countdown_ms <= 0; }
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 private:
  void restart();

  double prev = 0.0;
  int32_t countdown_ms = 0;
};
