// Roller-shutter (ROLLO) and venetian-blind (RAFFSTOR) blocks. Neither has
// position feedback: each models the position from the time its motor
// outputs have been on, measured on the wall clock (the clock seam) against
// the configured run times.
//
// Pins: E1 set height %, (RAFFSTOR: E2 set tilt %), then "Manuell Auf",
// "Manuell Zu/Ab", "Manuell Stopp"; A1 up, A2 down, A3 modelled height %,
// (RAFFSTOR: A4 modelled tilt %). Param[0] height run time in s (0 or less:
// 60 s), RAFFSTOR Param[1] slat time in s (0 or less: 3 s).
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

// The machinery both blocks share; the venetian blind adds the tilt machine.
class CLogic_GUI_Control_Blind : public CLogic_GUI_Control {
 public:
  void calc() override;
  void tick_1s() override;
  void tick_10ms() override;
  // At rest: no manual input to take, both machines idle with their set
  // values taken, the motor off, the model and outputs up to date.
  bool quiet_10ms() const override;
  // Acts only on telegrams the base takes for its lock or an input: the
  // block needs no telegram beyond its slots' addresses.
  bool on_telegram(_eib_telegram tel) override;
  void configure(const _logic_gui_control& rec) override;

 protected:
  // manual_first: input slot of "Manuell Auf"; has_tilt: venetian blind;
  // responses_retrigger: a RESPONSE on a set value counts like a WRITE.
  CLogic_GUI_Control_Blind(int manual_first, bool has_tilt, bool responses_retrigger);

 private:
  static constexpr int OUT_UP = 0, OUT_DOWN = 1, OUT_HEIGHT = 2, OUT_TILT = 3;
  static constexpr int IN_HEIGHT = 0, IN_TILT = 1;

  bool running() const {
    return ctrl.OutputValue[OUT_UP] != 0.0 || ctrl.OutputValue[OUT_DOWN] != 0.0;
  }
  // The running motor has brought pos to the target (or beyond).
  bool target_reached(double pos, double target) const {
    return (ctrl.OutputValue[OUT_UP] != 0.0 && pos <= target) ||
           (ctrl.OutputValue[OUT_DOWN] != 0.0 && pos >= target);
  }
  void motor_up();
  void motor_down();
  void motor_stop();
  void manual_inputs();
  void settle_or_start(int32_t& state, int32_t& countdown, double target, double set, double pos);
  void height_step();
  void tilt_step();
  void travel_model(double run_ms, double slat_ms);
  void run_time_guard();

  const int manual_first;
  const bool has_tilt;
  const bool responses_retrigger;

  double m_target_height = 0.0;
  double m_target_tilt = 0.0;
  double m_travel_ms = 0.0;
  double m_tilt_ms = 0.0;
  double m_height_percent = 0.0;
  double m_tilt_percent = 0.0;
  int32_t m_state = 0;
  int32_t m_tilt_state = 0;
  int32_t m_countdown = 0;
  int32_t m_tilt_countdown = 0;
  int32_t m_guard_ticks = 0;
  int32_t m_start_delay = 0;
  double m_prev_up = 0.0;
  double m_prev_down = 0.0;
  double m_prev_stop = 0.0;
  int64_t m_run_since_ms = 0;
};

class CLogic_GUI_Control_ROLLO : public CLogic_GUI_Control_Blind {
 public:
  CLogic_GUI_Control_ROLLO() : CLogic_GUI_Control_Blind(1, false, false) {}
};

class CLogic_GUI_Control_RAFFSTOR : public CLogic_GUI_Control_Blind {
 public:
  CLogic_GUI_Control_RAFFSTOR() : CLogic_GUI_Control_Blind(2, true, true) {}
};
