// Every settings file the daemon reads. Input: 1 byte choosing the file,
// the file's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_config.h"
#include "scene.h"
#include "timer_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = CConfig::SettingsFileNames();
    n.insert(n.end(), {"quarzel_eib_units.ini", "quarzel_timers.ini", "quarzel_scene.ini",
                       "quarzel_network.ini", "quarzel_users.ini", "quarzel_daemon.ini",
                       "quarzel_system.ini"});
    return n;
  }();
  FuzzInput in(data, size);
  const std::string& name = names[in.byte() % names.size()];
  // One configuration, made once (it is large): each file read replaces
  // what that file fills, as when the daemon reads a changed file again.
  static CConfig config;
  config.EibUnits().Clear();  // what an earlier input's data points left
  FuzzUseConfigDir(config);
  FuzzConfigDir::instance().put(name, in.rest(), in.left());
  if (config.ReadSettingsFile(name)) return 0;
  if (name == "quarzel_eib_units.ini") {
    config.ReadEibUnits();
  } else if (name == "quarzel_timers.ini") {
    config.ReadTimersFile();
    for (int n = 0; n < 8; ++n) {
      _timer timer;
      config.ReadTimer(n, timer);
      config.TimerIsOn(timer);
    }
  } else if (name == "quarzel_scene.ini") {
    static _scene scenes[8];
    config.ReadScene(1, scenes, 8);
  } else {
    config.ReadNetwork();
    config.ReadUsers();
    config.ReadDaemon();
    config.ReadSystem();
  }
  return 0;
}
