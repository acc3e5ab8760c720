// The plant-schema block: one fixed heating or solar schema per block,
// chosen by TypLogic. Schemas 1 to 5 drive boilers, tank charging, a
// fresh-water module and a screed-drying programme; schemas 11 to 18 are
// solar plants. Every other TypLogic computes nothing. The schemas run on
// the one-second tick and keep their memory in `state` (S0...S31), in the
// controllers `pid` and, for the screed programme, in the outputs.
#pragma once

#include "logic_gui_control.h"
#include "pid.h"

class CLogic_GUI_Control_SCHEMA : public CLogic_GUI_Control {
 public:
  static constexpr int PID_COUNT = 4;
  static constexpr int STATE_COUNT = 32;

  CLogic_GUI_Control_SCHEMA();

  // The schemas run on the tick, not on input telegrams.
  void calc() override;
  // Base tick, then the schema, then every changed output is written.
  void tick_1s() override;
  // Schemas 3, 4 and 5 also react to telegrams (see the .cpp).
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  // Base configure; then kp 2, ki 1, kd 0 in every controller.
  void configure(const _logic_gui_control& rec) override;

 private:
  // Heating schemas (logic_schema.cpp).
  // 1, and 5 with legionella heating (also run by a telegram on its
  // start input).
  void boiler_demand(bool legionella);
  void tank_charging();  // 2
  void fresh_water();    // 3
  void screed_drying();  // 4

  // Solar schemas (logic_schema_solar.cpp).
  void solar_valve_tank_buffer();  // 11
  void solar_two_pumps();          // 12
  void solar_two_fields();         // 13
  void solar_exchanger();          // 14
  void solar_buffer_valve();       // 15
  void solar_buffer();             // 16
  void solar_valve_switching();    // 17
  void solar_tank_buffer_pool();   // 18
  // Value of pump output `out` switched `on`: 0/1 on a switching data
  // point, otherwise 0 while off and the controller output (30...255) of
  // `pid` on store temperature `store` against `source` + `d_on` while on.
  double pump_output(bool on, int out, double store, double source, double d_on, pid_state& pid);
  // True while the controlled (not switching) rule applies to pump output
  // `out` that is switched `on`.
  bool pump_controlled(bool on, int out) const;
  // Sets kp of controllers first...last from a parameter (0 means 10).
  void set_kp(int first, int last, double param);

  bool output_is_switch(int out) const { return ctrl.EibUnitOut[out].Eis_Typ == EIS_SWITCH; }
  double in(int i) const { return ctrl.InputValue[i]; }
  bool valid(int i) const { return ctrl.InputValid[i]; }
  double& out(int j) { return ctrl.OutputValue[j]; }
  double p(int k) const { return ctrl.Param[k]; }
  double& s(int k) { return state[k]; }

  pid_state pid[PID_COUNT];
  double state[STATE_COUNT];
};
