// The sun-position block (type 17): day/night, azimuth, elevation and the
// sunrise and sunset times of the place set in its parameters, from the
// clock seam's local time.
//
// Param_0 longitude (east positive), Param_1 latitude (north positive),
// Param_2/Param_3 sunrise/sunset offsets in minutes, Param_4 time zone in
// hours, Param_5/Param_6 value of output 0 by day/by night. Input 0 not 0
// forces night. Outputs: 0 day/night value, 1 azimuth, 2 elevation (degrees),
// 3 sunrise and 4 sunset as time codes (hour * 65536 + minute * 256).
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

class CLogic_GUI_Control_SUN : public CLogic_GUI_Control {
 public:
  void calc() override;
  void tick_1s() override;
  void tick_100ms() override {}
  void configure(const _logic_gui_control& rec) override;

  // Time code and second of the day of a time in decimal hours.
  struct TimeOfDay {
    int64_t second;
    double code;
  };
  static TimeOfDay time_of_day(double hours);

 private:
  // The day flag of the last computation lives in the record's block state.
  bool is_day() const { return ctrl.BlockState[0] != 0; }
  void set_day(bool day) { ctrl.BlockState[0] = day ? 1 : 0; }

  int32_t tick_count = 0;
};
