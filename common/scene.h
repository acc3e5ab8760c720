// Scenes: named sets of up to 64 data-point values sent together, each after
// its own delay. Stored as sections [Scene_%d] of quarzel_scene.ini in the
// configuration directory (scene numbers 0..127; the callers keep to them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "eib_unit.h"
#include "settings_files.h"

constexpr int SCENE_COUNT = 128;     // scenes per installation
constexpr int SCENE_ENTRIES = 64;    // entries per scene
constexpr int SCENE_NAME_SIZE = 64;  // Name: at most 63 characters

constexpr const char* SCENE_FILE_NAME = SettingsFileName(SETTINGS_FILE_SCENE);
// The keys of entry n of a scene's section are these with "_n" appended.
constexpr const char* SCENE_KEY_USE = "UseIt";
constexpr const char* SCENE_KEY_UNIT = "EibUnitName";
constexpr const char* SCENE_KEY_DELAY = "Timer";
constexpr const char* SCENE_KEY_VALUE = "Value";

// Resolves a data-point name into a record (CConfig::FindEibUnit); see
// timer_program.h.
using EibUnitResolver = std::function<bool(const char* name, _eib_unit& unit)>;

struct _scene_unit {
  _eib_unit EibUnit;  // the data point; only its name is stored
  int32_t UseIt = 0;  // entry in use
  int32_t Timer = 0;  // delay in seconds before the entry is sent
  double Value = 0;   // value sent for the data point
  uint8_t Sent = 0;   // run-time: handled by the current recall
};

struct _scene {
  char Name[SCENE_NAME_SIZE] = {};
  _scene_unit Entries[SCENE_ENTRIES];
};

// Reads sections [Scene_first] .. [Scene_first+count-1] of
// base_dir + config_dir + quarzel_scene.ini into scenes[0..count-1]. The
// records are not cleared first; missing keys give their defaults. Entry
// names are resolved with resolve (may be empty: names only). The file is
// never modified.
void ReadScenes(const std::string& base_dir, const std::string& config_dir, int first,
                _scene* scenes, int count, const EibUnitResolver& resolve);

// Writes scenes[0..count-1] into sections [Scene_first] ..; other sections
// of the file stay as they are, the file is created when missing. False
// (logged) when the file cannot be written.
bool WriteScenes(const std::string& base_dir, const std::string& config_dir, int first,
                 const _scene* scenes, int count);

// The text of base_dir + config_dir + quarzel_scene.ini as WriteScenes
// would write every scene of it unchanged (each scene's keys in its form);
// other sections as they are. False when the file cannot be read. The
// file is never modified.
bool ScenesFileAsWritten(const std::string& base_dir, const std::string& config_dir,
                         std::string& text);
