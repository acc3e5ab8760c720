// The intruder-alarm blocks: detector line (type 59), zone (type 61) and
// control unit (type 62). They are wired by block ID: a line's output 0
// carries its ID into one of a zone's inputs 0..7, a zone's output 0 into
// one of a control unit's inputs 0..7. In after_start each zone and control
// unit registers the blocks whose IDs arrived on its inputs; from then on a
// change propagates upward at once (line -> zone -> control unit) by direct
// calls of calc. All of it runs on the logic thread.
#pragma once

#include <cstdint>
#include <vector>

#include "logic_gui_control.h"

class CLogic_GUI_Control_ALARM_SB;
class CLogic_GUI_Control_ALARM_STRG;

// Detector line. Input 0 detector contact, input 1 tamper contact (only when
// bound). Outputs: 0 ID, 1 closed, 2 tamper or supervision fault (latched).
// TypLogic: 0 digital (1 = closed), 1 motion detector (1 = interrupted),
// 2 analogue (output 1 untouched). Param_0 read and supervision period in
// seconds (0 = off); Param_2: 0 tamper when input 1 is 1, 1 when it is 0.
class CLogic_GUI_Control_ALARM_ML : public CLogic_GUI_Control {
 public:
  void calc() override;
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void configure(const _logic_gui_control& rec) override;
  void start() override;
  void after_start() override;

  void set_zone(CLogic_GUI_Control_ALARM_SB* z) { zone = z; }
  // Clears a latched fault (reset by the control unit) and recomputes.
  void reset_fault();
  bool active() const { return ctrl.Active != 0; }
  bool closed() const { return ctrl.OutputValue[1] != 0.0; }
  bool fault() const { return ctrl.OutputValue[2] != 0.0; }

 private:
  void zone_calc();

  CLogic_GUI_Control_ALARM_SB* zone = nullptr;
  int32_t read_countdown = 0;
  int32_t silence_count = 0;
};

// Zone. Inputs 0..7 line IDs. Outputs: 0 ID, 1 ready (every active line
// closed and without fault), 2 some active line reports a fault.
// TypLogic: 0 internal, 1 external.
class CLogic_GUI_Control_ALARM_SB : public CLogic_GUI_Control {
 public:
  void calc() override;
  void configure(const _logic_gui_control& rec) override;
  void start() override;
  void after_start() override;

  void set_controller(CLogic_GUI_Control_ALARM_STRG* c) { controller = c; }
  // Clears the zone's and its lines' latched faults.
  void reset_faults();
  bool active() const { return ctrl.Active != 0; }
  bool ready() const { return ctrl.OutputValue[1] != 0.0; }
  bool fault() const { return ctrl.OutputValue[2] != 0.0; }
  int32_t type() const { return zone_type; }

 private:
  std::vector<CLogic_GUI_Control_ALARM_ML*> lines;
  CLogic_GUI_Control_ALARM_STRG* controller = nullptr;
  int32_t zone_type = 0;
};

// Control unit. Inputs 0..7 zone IDs, 8 arm the external zones (presence
// arming), 9 arm all zones, 10 reset after an alarm (while disarmed).
// Outputs: 0 internal ready, 1 external ready, 2 internal armed, 3 seconds
// until 2, 4 external armed, 5 seconds until 4, 6 alarm, 7 pre-alarm,
// 8 seconds left of the pre-alarm. Param_0 / Param_1 arming delays (at least
// 2 s), Param_2 pre-alarm time (at least 1 s).
class CLogic_GUI_Control_ALARM_STRG : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_ALARM_STRG();
  void calc() override;
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void configure(const _logic_gui_control& rec) override;
  void start() override;
  void after_start() override;

 private:
  // Counts output j down by one second; true when it has just run out.
  bool count_down(int j);
  void arm_telegram_intern();
  void arm_telegram_extern();
  void reset_telegram();

  std::vector<CLogic_GUI_Control_ALARM_SB*> zones;
  double prev_arm_intern = 0.0;
  double prev_arm_extern = 0.0;
};
