// Assignment blocks: one input to one output (ASSIGN_1_1), one input to
// several outputs (ASSIGN_1N, types 4, 57 and 58), eight independent
// input/output pairs (ASSIGN_NN), and the set/reset flip-flop ASSIGN_SR.
//
// Assignment modes (TypLogic): 0 always, 1 rising edge, 2 falling edge,
// 3 toggle on a rising edge, 4 on every change. An inverted output takes
// 1 for an input of 0 and 0 otherwise on switching data points (EIS 0 or 1),
// and the negated value on every other type. ASSIGN_1_1 and ASSIGN_1N hold
// their outputs back for Param[0] seconds after loading (the values taken
// over in that time count as sent); Param[1] not 0 stops them from taking
// over values written to their output data points from elsewhere. Zykl
// re-evaluates every Zykl seconds besides the cyclic re-send.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

class CLogic_GUI_Control_AssignBase : public CLogic_GUI_Control {
 public:
  static constexpr int CHANNELS = 8;
  enum Mode { ALWAYS = 0, RISING = 1, FALLING = 2, TOGGLE = 3, CHANGE = 4 };

  void configure(const _logic_gui_control& rec) override;
  // Base re-send, the activation delay, then the own re-evaluation.
  void tick_1s() override;

 protected:
  // with_delay: Param[0] is the activation delay; read-back unless Param[1].
  explicit CLogic_GUI_Control_AssignBase(bool with_delay) : with_delay(with_delay) {
    for (int i = 0; i < CHANNELS; ++i) remember_edge(i, last_in[i]);
  }

  virtual void evaluate() = 0;

  int mode() const { return ctrl.TypLogic; }
  bool delaying() const { return delay > 0; }
  // The value output j takes from input i.
  double assigned_value(int in, int out) const;
  bool rising(int in, int channel) const {
    return last_in[channel] == 0.0 && ctrl.InputValue[in] != 0.0;
  }
  bool falling(int in, int channel) const {
    return last_in[channel] != 0.0 && ctrl.InputValue[in] == 0.0;
  }
  bool output_flipped(int j) const { return (ctrl.OutputValue[j] != 0.0) != (last_out[j] != 0.0); }
  void toggle(int j) { ctrl.OutputValue[j] = ctrl.OutputValue[j] != 0.0 ? 0.0 : 1.0; }

  int32_t delay = 0;
  double last_in[CHANNELS] = {};
  double last_out[LOGIC_SLOT_COUNT] = {};

 private:
  const bool with_delay;
  uint32_t own_countdown = 0;
};

// ASSIGN_1_1 and ASSIGN_1N: E1 is evaluated when the 10-ms tick sees it
// changed; in mode 0 every WRITE to E1 goes out at once.
class CLogic_GUI_Control_AssignFromE1 : public CLogic_GUI_Control_AssignBase {
 public:
  void tick_10ms() override;
  bool quiet_10ms() const override { return ctrl.InputValue[0] == last_in[0]; }
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 protected:
  CLogic_GUI_Control_AssignFromE1() : CLogic_GUI_Control_AssignBase(true) {}
  virtual void write_to_e1() = 0;
};

class CLogic_GUI_Control_ASSIGN_1_1 : public CLogic_GUI_Control_AssignFromE1 {
 public:
  void tick_100ms() override;
  void after_start() override;

 protected:
  void evaluate() override;
  void write_to_e1() override;

 private:
  void assign(bool force);
};

class CLogic_GUI_Control_ASSIGN_1N : public CLogic_GUI_Control_AssignFromE1 {
 public:
  void configure(const _logic_gui_control& rec) override;
  void tick_100ms() override;
  void after_start() override;

 protected:
  void evaluate() override;
  void write_to_e1() override { evaluate(); }

 private:
  void assign();
  int outputs = CHANNELS;  // 8 (type 4), 2 (type 57) or 4 (type 58)
};

class CLogic_GUI_Control_ASSIGN_NN : public CLogic_GUI_Control_AssignBase {
 public:
  CLogic_GUI_Control_ASSIGN_NN() : CLogic_GUI_Control_AssignBase(false) {}
  void calc() override;
  void tick_10ms() override;
  bool quiet_10ms() const override;
  void tick_100ms() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void start() override;
  void after_start() override;

 protected:
  void evaluate() override { calc(); }

 private:
  void assign(int channel);
  bool wired(int channel) const {
    return input_connected(channel) && ctrl.EibUnitOut[channel].Name[0] != '\0';
  }
};

// Inputs "Set", "Reset", "Set/Reset"; A1 takes ValueOutOn or ValueOutOff.
class CLogic_GUI_Control_ASSIGN_SR : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_ASSIGN_SR() {
    for (int i = 0; i < 3; ++i) remember_edge(i, prev[i]);
  }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;

 private:
  double prev[3] = {};
};
