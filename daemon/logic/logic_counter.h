// Counter blocks and the counter file.
//
// The counter file quarzel_logic_gui_counter.ini in the logic's file
// directory (logic_files.h) keeps counter values of logic blocks across reloads of the
// logic and restarts of the daemon. Each block files its values under its
// name; every save rereads the whole file, puts the block's values and
// rewrites it (atomically), so the entries of other blocks stay as they are.
//
// COUNTER (block type 10) counts pulses, on-times, sums, averages,
// extremes, differences and energy by TypLogic 0 to 10; COUNTER_STWM (74)
// shows the consumption of a meter reading per hour, day, week, month and
// year.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "logic_files.h"
#include "logic_gui_control.h"

// One value of the counter file and the block field it belongs to.
struct LogicCounterEntry {
  std::string section;
  std::string key;
  double* value;
};

// Reads every entry's value from the counter file; a missing file, section
// or key reads as 0.
void logic_counter_load(const std::vector<LogicCounterEntry>& entries);
// Rereads the file, puts every entry's value ("%f") and rewrites the file.
// False when the file cannot be written: the values then stay only in
// memory.
bool logic_counter_save(const std::vector<LogicCounterEntry>& entries);

// COUNTER: input 0 the counted value, input 1 reset; output 0 current,
// output 1 total. Param[0] period (kinds 1, 5, 9) or group size (kind 6),
// Param[1] period unit (0 seconds, 1 hours, 2 days).
class CLogic_GUI_Control_COUNTER : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_COUNTER() {
    remember_edge(0, prev_edge_input);
    remember_edge(0, prev_sum_input);
    remember_edge(0, prev_avg_input);
    remember_edge(1, prev_reset);
  }
  enum Kind : int32_t {
    PULSES = 0,
    PULSES_PER_TIME = 1,
    ON_TIME = 2,
    PULSE_LENGTH = 3,
    SUM = 4,
    AVERAGE_TIME = 5,
    AVERAGE_COUNT = 6,
    MAXIMUM = 7,
    MINIMUM = 8,
    DIFFERENCE_TIME = 9,
    ENERGY = 10,
  };

  ~CLogic_GUI_Control_COUNTER() override;
  void calc() override;
  void tick_1s() override;
  void tick_10ms() override;
  bool quiet_10ms() const override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }
  void configure(const _logic_gui_control& rec) override;

  // Writes or reads the block's entries of the counter file.
  bool save();
  void load();

 private:
  std::vector<LogicCounterEntry> entries();
  int32_t kind() const { return ctrl.TypLogic; }
  // Input 0 comes over an internal connection or is a constant.
  bool input_internal() const { return ctrl.EibUnitIn[0].Eis_Typ == EIS_NONE; }
  // The period factor of Param[1]: 1, 3600 or 86400.
  double period_factor() const;
  // Param[0] below 1 becomes 3600 (in memory only).
  double period_param();
  int32_t local_time_stamp() const;
  void extreme_step(double x);
  void reset();
  void periods_step();

  bool configured = false;
  double state_1 = 0.0;
  double state_2 = 0.0;
  double state_3 = 0.0;
  double state_4 = 0.0;
  double saved_total = 0.0;
  double prev_sum_input = 0.0;
  double prev_avg_input = 0.0;
  double prev_energy_input = 0.0;
  double prev_edge_input = 0.0;
  double prev_reset = 0.0;
  int32_t start_time = 0;
  int32_t time_stamp = 0;
  int32_t flush_count = 0;
  int32_t energy_count = 0;
  int32_t save_count = 0;
};

// COUNTER_STWM: input 0 the meter reading, input 1 reset; outputs 0 to 4
// the consumption of the current hour, day, week, month and year, outputs 5
// to 9 that of the previous ones.
class CLogic_GUI_Control_COUNTER_STWM : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_COUNTER_STWM() { remember_edge(1, prev_reset); }
  static constexpr int PERIOD_COUNT = 5;  // hour, day, week, month, year

  ~CLogic_GUI_Control_COUNTER_STWM() override;
  void calc() override;
  void tick_1s() override;
  void tick_10ms() override;
  bool quiet_10ms() const override {
    return !input_internal() || ctrl.InputValue[0] == last_reading;
  }
  void configure(const _logic_gui_control& rec) override;

  // Writes or reads the block's entries of the counter file.
  bool save();
  void load();

 private:
  std::vector<LogicCounterEntry> entries();
  bool input_internal() const { return ctrl.EibUnitIn[0].Eis_Typ == EIS_NONE; }
  // Keys of the hour, day, week, month and year a local time lies in.
  static void period_keys(const struct tm& t, int32_t keys[PERIOD_COUNT]);
  // Remembers the local time at seconds since 1970 as the last one seen.
  void take_local_time(time_t when);

  bool configured = false;
  double start_reading[PERIOD_COUNT] = {};
  double prev_reset = 0.0;
  double last_reading = 0.0;
  // The periods of the local time last seen and that time (seconds since
  // 1970, kept in the counter file, so a restart in a later period closes
  // the periods that ended while the daemon was down).
  int32_t last_period[PERIOD_COUNT] = {};
  double seen_at = 0.0;
  int32_t save_count = 0;
  int32_t refresh_count = 0;
};
