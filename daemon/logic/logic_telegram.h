// Telegram blocks: two editor helpers that only mirror their data points
// (EIBTEST, TGM_MON), a watchdog for telegrams on one data point, and two
// blocks that send READ requests so that data points answer with their
// current values.
#pragma once

#include <cstdint>

#include "logic_gui_control.h"

// EIBTEST and TGM_MON: the outputs follow every value seen on their data
// points; the logic editor shows them through the debug state. The block
// never writes them.
class CLogic_GUI_Control_Mirror : public CLogic_GUI_Control {
 public:
  void configure(const _logic_gui_control& rec) override;
  OutputKind output_kind() const override { return OutputKind::WATCHED; }
};
class CLogic_GUI_Control_EIBTEST : public CLogic_GUI_Control_Mirror {};
class CLogic_GUI_Control_TGM_MON : public CLogic_GUI_Control_Mirror {};

// "Alarm" goes to 1 when no WRITE or RESPONSE reached "Ueberwachung" for
// "Zeit in s" seconds and is repeated every timeout; "Reset" clears it.
// "Rest in s" shows the seconds left. Armed by the first telegram or rising
// edge after loading.
class CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG : public CLogic_GUI_Control {
 public:
  enum Input { WATCHED = 0, TIMEOUT = 1, RESET = 2 };
  enum Output { ALARM = 0, REST = 1 };

  CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG() { remember_edge(WATCHED, prev); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 private:
  int32_t timeout() const;

  double prev = 0.0;
  int32_t countdown = 0;  // 0: not armed
};

// READ request for "Adresse Lesen" on an edge of "Freigabe/Zeit" (TypLogic
// 0 rising, 1 falling, 2 both; "Status" counts the requests) or every
// "Freigabe/Zeit" seconds (TypLogic 3; "Status" shows the seconds left).
class CLogic_GUI_Control_TGM_READ_1 : public CLogic_GUI_Control {
 public:
  enum Input { TRIGGER = 0, ADDRESS = 1 };

  CLogic_GUI_Control_TGM_READ_1() { remember_edge(TRIGGER, prev); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_1s() override;

 private:
  // The seconds counter lives in the record's block state.
  int32_t counter() const;
  void set_counter(int32_t value);

  double prev = 0.0;
};

// READ requests for the data points of all 16 output slots: started by an
// edge of "Start oder Zeit" (TypLogic 0 rising, 1 falling), by a WRITE to it
// (2: with a value above 0, 3: any; delayed by Param[0] seconds) or every
// "Start oder Zeit" seconds (4). Param[1] spaces the requests by that many
// 100-ms steps; 0 sends all at once. "Sperre" not 0 suppresses the requests.
// The outputs take the answers by read-back; the block never writes them.
class CLogic_GUI_Control_TGM_READ_16 : public CLogic_GUI_Control {
 public:
  enum Input { TRIGGER = 0, BLOCKED = 1 };

  OutputKind output_kind() const override { return OutputKind::WATCHED; }

  CLogic_GUI_Control_TGM_READ_16() { remember_edge(TRIGGER, prev); }
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_100ms() override;
  void tick_1s() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

 private:
  void start_run();
  void read(int slot);

  double prev = 0.0;
  int32_t first_countdown = 0;  // seconds
  int32_t read_countdown = 0;   // 100-ms steps
  int next_index = 0;
  int32_t seconds = 0;
};
