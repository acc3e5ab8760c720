// The scene block SZENE, which stores and recalls up to 128 scenes of its
// sixteen output data points in an ini file named after the block, and the
// photovoltaic monitor PV_MON.
#pragma once

#include <cstdint>
#include <string>

#include "logic_gui_control.h"

// Input 0 scene number (bit 7 = store), input 1 enable of recalls; outputs
// 0 to 15 the scene's data points, kept current by read-back. Scenes are
// stored and recalled only by WRITE telegrams to the scene-number data
// point; input 1 is only the enable (a constant or wire on it never stores
// anything, so a load cannot overwrite a stored scene). A locked block
// recalls nothing and its lock writes none of the scene's data points.
class CLogic_GUI_Control_SZENE : public CLogic_GUI_Control {
 public:
  static constexpr int STORE_FLAG = 128;

  void configure(const _logic_gui_control& rec) override;
  OutputKind output_kind() const override { return OutputKind::MIRRORED; }
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

  // Puts every named output under its data-point name into "Szene_<n>".
  void store_scene(int n);
  // Only while input 1 is not 0 and the block is not locked: every named
  // output from "Szene_<n>" (0 when missing), all outputs written forced.
  void recall_scene(int n);

  const std::string& file_path() const { return path; }

 private:
  std::string path;
};

// Input 0 grid import, input 1 PV generation, input 2 reset of the maxima;
// outputs: 0 PV surplus, 1 grid surplus, 2 import minus PV, 3 PV maximum,
// 4 import maximum. Param_0: reset the maxima during the first hour of the
// day.
class CLogic_GUI_Control_PV_MON : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_PV_MON() { remember_edge(2, prev_reset); }
  static constexpr int32_t RESET_DELAY_S = 5;

  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  void tick_1s() override;
  void compute();

 private:
  void reset_maxima();

  double prev_reset = 0.0;
  int32_t reset_delay = 0;
  int32_t auto_count = 0;
};
