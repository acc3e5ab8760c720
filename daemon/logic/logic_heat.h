// Building-services blocks that integrate measurements and keep their
// results in files: the heat meter COUNT_WAERMELEIST (total in the counter
// file) and the summer/winter switch-over SO_WINT_UMSCH (hourly averages in
// quarzel_logic_so_wint.ini).
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

// Summer/winter file in the configuration directory.
constexpr const char* LOGIC_SO_WINT_FILE_NAME = "quarzel_logic_so_wint.ini";

// Inputs: 0 flow and 1 return temperature, 2 flow in l/h, 3 enable, 4 reset.
// Outputs: 0 power in kW, 1 total energy in kWh. Param_0 heat-capacity
// factor in kJ/(kg K), 0 for water.
class CLogic_GUI_Control_COUNT_WAERMELEIST : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_COUNT_WAERMELEIST() { remember_edge(4, prev_reset); }
  static constexpr int32_t REFRESH_PERIOD_S = 60;  // act when the count is above it
  static constexpr int32_t SAVE_PERIOD_S = 3600;

  ~CLogic_GUI_Control_COUNT_WAERMELEIST() override;
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_1s() override;

  void update_power();
  void load();
  void save();

 private:
  // Adds the seconds since the last integration at the power that held
  // during them, then takes the present power as the one that holds now.
  void integrate();

  bool power_ok = false;
  double seconds = 0.0;
  double last_power = 0.0;
  double saved_total = 0.0;
  double prev_reset = 0.0;
  int32_t refresh_count = 0;
  int32_t save_count = 0;
};

// Input 0 outside temperature, 1 days to average (1 to 7), 2 threshold.
// Outputs: 0 summer operation, 1 average of the running hour, 2 average of
// the stored hours, 3 number of hourly values (the write position), 4 the
// ring has been filled once. Param_0: switch only once the ring is full.
class CLogic_GUI_Control_SO_WINT_UMSCH : public CLogic_GUI_Control {
 public:
  static constexpr int HOURS = 168;               // 7 days x 24 hours
  static constexpr int32_t SAMPLE_PERIOD_S = 59;  // sample when the count is above it
  static constexpr int32_t SAMPLES_PER_HOUR = 60;

  ~CLogic_GUI_Control_SO_WINT_UMSCH() override;
  void configure(const _logic_gui_control& rec) override;
  void tick_1s() override;

  void load();
  void save();

 private:
  // Number of hourly values for input 1 (0 to 168; never beyond the ring).
  int hour_count() const;
  // The write position output 3 as an index of the ring.
  int position() const;
  double mean(int count) const;
  // Output 2: the mean of the stored hours (all of the days input once the
  // ring is full, else those written so far); unchanged while none is.
  void update_average();

  double hourly[HOURS] = {};
  double minute_sum = 0.0;
  int32_t minute_samples = 0;
  int32_t sample_count = 0;
  bool configured = false;
};
