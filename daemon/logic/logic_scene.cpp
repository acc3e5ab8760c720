/*
 * Stores and recalls output values as scenes in an ini file, and derives surpluses, balance and
 * maxima from two power readings. For scenes, configure settles the file path; on_telegram lets
 * the base handling run first, then picks store or recall from the scene number. The monitor
 * recomputes in calc and again in tick_1s, which also runs down the reset delay that calc arms.
 */
#include "logic_scene.h"

#include <string>

#include "clock.h"
#include "ini_file.h"
#include "link_path.h"
#include "log.h"
#include "logic_files.h"
#include "logic_number.h"

namespace {

std::string scene_section(int n) { return "Szene_" + std::to_string(n); }

}  // namespace

// --- SZENE ---

void CLogic_GUI_Control_SZENE::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
  // The scene file always lies in the configuration directory.
  if (!logic_block_file_path(ctrl.Name, path)) {
    write_log(
        "CLogic_GUI_Control_SZENE::file name \"%s\" refused: a scene file is a bare name "
        "in the configuration directory\n",
        PrintableName(ctrl.Name, LOGIC_NAME_SIZE).c_str());
  }
}

void CLogic_GUI_Control_SZENE::store_scene(int n) {
  if (path.empty()) return;
  CIniFile ini(path);
  const std::string section = scene_section(n);
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    const _eib_unit& unit = ctrl.EibUnitOut[i];
    // The name is the key in the section, so outputs sharing a name share one stored value.
    if (unit.Name[0] != '\0') ini.PutDouble(section, unit.Name, ctrl.OutputValue[i]);
  }
  if (ini.Write() == 0) write_log("CLogic_GUI_Control_SZENE::error write %s\n", path.c_str());
  // Reading the file again keeps the destructor from trying a failed write
  // a second time.
  ini.Open(std::string(), std::string(), path);
}

void CLogic_GUI_Control_SZENE::recall_scene(int n) {
  // A locked block would only take the scene's values into its outputs,
  // which then no longer held what their data points hold.
  if (ctrl.InputValue[1] == 0.0 || is_locked()) return;
  CIniFile ini;
  if (!path.empty()) ini.Read(std::string(), path);
  const std::string section = scene_section(n);
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    const _eib_unit& unit = ctrl.EibUnitOut[i];
    if (unit.Name[0] != '\0') ctrl.OutputValue[i] = ini.GetDouble(section, unit.Name, 0.0);
  }
  write_all_outputs(true);
}

bool CLogic_GUI_Control_SZENE::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (tel.cmd != CMD_WRITE || !ctrl.EibUnitIn[0].has_addr(tel.dest)) return handled;
  // Read only after the base handling, so that the input is up to date. 5 recalls scene 5; 133
  // stores scene 133 - 128 = 5.
  const int32_t n = logic_to_int32(ctrl.InputValue[0]);
  if (n < STORE_FLAG) {
    recall_scene(n);
  } else {
    store_scene(n - STORE_FLAG);
  }
  return handled;
}

// --- PV_MON ---

void CLogic_GUI_Control_PV_MON::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev_reset = 0.0;
  reset_delay = 0;
  auto_count = 0;
}

void CLogic_GUI_Control_PV_MON::compute() {
  const double v = ctrl.InputValue[0];
  const double u = ctrl.InputValue[1];
  double* out = ctrl.OutputValue;
  // With v = 500 and u = 2000, output 2 is -1500, output 0 is 1500 and output 1 is 0.
  out[2] = v - u;
  if (v > u) {
    out[0] = 0.0;
    out[1] = v - u;
  } else {
    out[0] = u - v;
    out[1] = 0.0;
  }
  if (u > out[3]) out[3] = u;
  if (v > out[4]) out[4] = v;
  write_all_outputs(false);
}

void CLogic_GUI_Control_PV_MON::reset_maxima() {
  // Each maximum restarts from the current value of the input it follows.
  ctrl.OutputValue[3] = ctrl.InputValue[1];
  ctrl.OutputValue[4] = ctrl.InputValue[0];
}

void CLogic_GUI_Control_PV_MON::calc() {
  const double reset = ctrl.InputValue[2];
  // Only a change from 0 arms the delay, and a running delay is not restarted; a reset input held
  // at 1 therefore acts once.
  if (reset != 0.0 && prev_reset == 0.0 && reset_delay == 0) reset_delay = RESET_DELAY_S;
  prev_reset = reset;
  compute();
}

void CLogic_GUI_Control_PV_MON::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  // Runs before compute, so the restarted maxima go out in the same tick.
  if (reset_delay > 0 && --reset_delay == 0) reset_maxima();
  // The old count is compared, so the branch is taken on every 11th tick.
  if (auto_count++ > 9) {
    if (ctrl.Param[0] != 0.0 && GetClock().local_now().tm_hour == 0) reset_maxima();
    auto_count = 0;
  }
  compute();
}
