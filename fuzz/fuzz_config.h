// A configuration store reading from the harness's configuration directory,
// and outlets of a part that go nowhere.
#pragma once

#include <cstring>
#include <string>

#include "config.h"
#include "fuzz_support.h"
#include "part_frame.h"

// Points config at FuzzConfigDir (the base directory; no subdirectory).
inline void FuzzUseConfigDir(CConfig& config) {
  std::strncpy(config.BaseDir, FuzzConfigDir::instance().dir().c_str(), sizeof(config.BaseDir) - 1);
  config.SetPathConfig("");
}

// Writes text as the settings file name and reads it into config.
inline void FuzzReadSettings(CConfig& config, const char* name, const std::string& text) {
  FuzzUseConfigDir(config);
  FuzzConfigDir::instance().put(name, text);
  config.ReadSettingsFile(name);
}

inline PartOutlets FuzzOutlets() {
  PartOutlets out;
  out.send_netvar = [](const _eib_telegram&, int) {};
  out.send_to_panels = [](int32_t, uint32_t, const void*) {};
  out.broadcast = [](const _eib_telegram&) {};
  return out;
}
