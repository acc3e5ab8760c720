// Scenes: reading and writing the [Scene_%d] sections of quarzel_scene.ini.
#include "scene.h"

#include "ini_file.h"
#include "log.h"
#include "number_text.h"

namespace {

std::string SectionName(int n) { return "Scene_" + format_int(n); }

std::string Key(const char* base, int index) { return std::string(base) + "_" + format_int(index); }

void ReadScene(CIniFile& ini, int n, _scene& scene, const EibUnitResolver& resolve) {
  const std::string sec = SectionName(n);
  if (!ini.HasSection(sec)) {
    // A scene the file does not hold: what the getters would give for each
    // key, without a look-up per key. Every entry names no data point, so
    // one look-up of the empty name serves them all.
    scene.Name[0] = '\0';
    _eib_unit none = _eib_unit();
    if (resolve) resolve(none.Name, none);
    for (_scene_unit& entry : scene.Entries) {
      entry.UseIt = 0;
      if (resolve)
        entry.EibUnit = none;
      else
        entry.EibUnit.Name[0] = '\0';
      entry.Timer = 0;
      entry.Value = 0;
    }
    return;
  }
  ini.GetStringCopy(scene.Name, sizeof(scene.Name), sec, "Name", "");
  for (int j = 0; j < SCENE_ENTRIES; ++j) {
    _scene_unit& entry = scene.Entries[j];
    entry.UseIt = ini.GetInt(sec, Key(SCENE_KEY_USE, j), 0);
    ini.GetStringCopy(entry.EibUnit.Name, sizeof(entry.EibUnit.Name), sec, Key(SCENE_KEY_UNIT, j),
                      "");
    entry.Timer = ini.GetInt(sec, Key(SCENE_KEY_DELAY, j), 0);
    entry.Value = ini.GetDouble(sec, Key(SCENE_KEY_VALUE, j), 0);
    if (resolve) resolve(entry.EibUnit.Name, entry.EibUnit);
  }
}

void WriteScene(CIniFile& ini, int n, const _scene& scene) {
  const std::string sec = SectionName(n);
  ini.PutString(sec, "Name", scene.Name);
  for (int j = 0; j < SCENE_ENTRIES; ++j) {
    const _scene_unit& entry = scene.Entries[j];
    ini.PutInt(sec, Key(SCENE_KEY_USE, j), entry.UseIt);
    ini.PutString(sec, Key(SCENE_KEY_UNIT, j), entry.EibUnit.Name);
    ini.PutInt(sec, Key(SCENE_KEY_DELAY, j), entry.Timer);
    ini.PutDouble(sec, Key(SCENE_KEY_VALUE, j), entry.Value);
  }
}

}  // namespace

void ReadScenes(const std::string& base_dir, const std::string& config_dir, int first,
                _scene* scenes, int count, const EibUnitResolver& resolve) {
  CIniFile ini(base_dir, config_dir, SCENE_FILE_NAME);
  for (int i = 0; i < count; ++i) ReadScene(ini, first + i, scenes[i], resolve);
  // The getters insert missing keys in memory only; reading never writes.
}

bool WriteScenes(const std::string& base_dir, const std::string& config_dir, int first,
                 const _scene* scenes, int count) {
  CIniFile ini(base_dir, config_dir, SCENE_FILE_NAME);
  for (int i = 0; i < count; ++i) WriteScene(ini, first + i, scenes[i]);
  if (!ini.Write()) {
    write_log("WriteScenes - cannot write %s\n", ini.GetPath().c_str());
    return false;
  }
  return true;
}

bool ScenesFileAsWritten(const std::string& base_dir, const std::string& config_dir,
                         std::string& text) {
  CIniFile ini;
  if (ini.Open(base_dir, config_dir, SCENE_FILE_NAME) == 0) return false;
  for (int n = 0; n < SCENE_COUNT; ++n) {
    _scene scene;
    ReadScene(ini, n, scene, nullptr);
    WriteScene(ini, n, scene);
  }
  text = ini.Text();
  // Only read: the object forgets the file, so that it never writes it.
  ini.Open("", "", "");
  return true;
}
