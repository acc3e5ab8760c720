// Load shedding (DUO_MAX): counts the pulses of an energy meter during the
// demand period of the supply company, compares the energy used with the
// energy the power limit allows so far, and sheds or restores up to 255
// load channels. The channels are switched with telegrams the block builds
// itself: channel i is sub group i under main/middle group Param[7]/Param[8]
// (1 = shed); telegrams under Param[5]/Param[6] lock channels against
// shedding.
//
// Inputs: meter pulse, period start pulse, limit in kW, period length in s.
// Outputs: allowed energy so far (kWh), energy counted (kWh), power of the
// last pulse interval (kW), sum of the pulse powers (kW), mean power of the
// period (kW), tendency (-1, 0, 1), shedding level.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

class CLogic_GUI_Control_DUO_MAX : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_DUO_MAX() {
    remember_edge(PULSE, prev_pulse);
    remember_edge(PERIOD_START, prev_reset);
  }
  static constexpr int MAX_CHANNELS = 255;
  static constexpr int DEFAULT_CHANNELS = 8;
  enum Input { PULSE = 0, PERIOD_START = 1, LIMIT_KW = 2, PERIOD_S = 3 };
  enum Output {
    ALLOWED = 0,
    USED = 1,
    LAST_POWER = 2,
    POWER_SUM = 3,
    MEAN_POWER = 4,
    TENDENCY = 5,
    LEVEL = 6
  };

  void configure(const _logic_gui_control& rec) override;
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

  int channel_count() const { return channels; }
  bool channel_shed(int i) const { return i >= 0 && i < channels && state[i]; }

 private:
  void channel_telegram(const _eib_telegram& tel);
  void pulse();
  void period_start_check();
  void shedding_decision();
  void send_channels(bool force);
  uint8_t param_byte(int k) const;

  int channels = DEFAULT_CHANNELS;
  double wh_per_pulse = 1.0;
  bool state[MAX_CHANNELS] = {};
  bool sent[MAX_CHANNELS] = {};
  bool locked[MAX_CHANNELS] = {};
  int64_t period_start_ms = 0;  // logic_elapsed_ms; 0: no period yet
  int64_t last_pulse_ms = 0;    // logic_elapsed_ms; 0: no pulse yet
  double prev_pulse = 0.0;
  double prev_reset = 0.0;
  double prev_power = 0.0;
  int32_t channel_countdown = 0;
};
