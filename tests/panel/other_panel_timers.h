// Another panel's save of the time programs file, as a panel under test
// gets it: the file in the open configuration folder as the panels write
// it, with the other panel's change; the panel then reads it as its main
// window does when the daemon sends it (g_config and g_timers).
#pragma once

#include <functional>

#include "ini_file.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "timer_program.h"

// False when the file cannot be read or written.
inline bool OtherPanelSavesTimers(const std::function<void(TimerTable&)>& change) {
  CIniFile ini;
  if (ReadTimersFile(ini, g_config.GetConfigDir()) != 1) return false;
  TimerTable timers;
  ReadTimers(ini, timers, nullptr);
  change(timers);
  ::WriteTimers(ini, timers);
  if (ini.Write() == 0) return false;
  g_config.ReadTimersFile();
  for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
  return true;
}
