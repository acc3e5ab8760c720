// The irrigation controller (type 32): waters up to 32 valves one after the
// other, each for its own target time, with start, pause and pump control.
//
// Input 0 start (exactly 1: the program ends by itself after the last
// valve), input 1 pause; output 0 pump. Param_0 number of valves (at most
// 32). Param_1 ... Param_10 are main and middle groups of five address
// families; valve i uses sub group i of each:
//   enable (received), remaining minutes and remaining seconds (sent,
//   EIS 11), target time in minutes (received), valve (sent as EIS 1 and
//   received).
// Enables and target times live only in memory; a target time below 1
// counts as 1 minute.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"
#include "logic_block_table.h"

class CLogic_GUI_Control_RAIN : public CLogic_GUI_Control {
 public:
  static constexpr int kMaxValves = LOGIC_RAIN_MAX_VALVES;

  // Address families, in the order of their parameter pairs.
  enum Family { kEnable, kRemainingMinutes, kRemainingSeconds, kTargetTime, kValve, kFamilyCount };

  void calc() override {}
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void configure(const _logic_gui_control& rec) override;
  // A block loaded anew (a logic save, a daemon start) knows nothing of the
  // watering before it: it closes every valve and the pump.
  void start() override;

  // Sends every remaining time and valve state that changed since it was
  // last sent.
  void send_changes();

 private:
  struct Valve {
    int32_t valve_on;
    int32_t valve_on_sent;
    int32_t valve_enable;
    int32_t target_minutes;
    int32_t remaining_seconds;
    int32_t remaining_sent;
    int32_t remaining_minutes;
    int32_t remaining_secpart;
  };

  // Group address of a family for valve number n (1-based).
  void group_of(Family f, int n, uint8_t group[3]) const;
  bool is_group(const _eib_telegram& tel, Family f, int n) const;
  void send(Family f, int n, uint8_t eis, double value);
  // Sends WRITE 0 to the write address of input i when it is bound to a bus
  // data point, and sets the input to 0 here as well.
  void clear_input(int i);
  void take_target_time(Valve& v, int32_t minutes);
  void on_start_change(bool started);
  // One second of watering; false when no valve had time left.
  bool water_one_second();
  int valve_count_used() const { return valve_count > 0 ? valve_count : 0; }

  int32_t valve_count = 0;
  int32_t groups[kFamilyCount][2] = {};  // main and middle group per family
  Valve valves[kMaxValves] = {};
  int32_t prev_start = 0;
  int32_t prev_pause = 0;
};
