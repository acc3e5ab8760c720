/*
 * Checks ReadScenes and WriteScenes against a real scene file in a temporary directory that each
 * test gets for itself. A test puts ini text there or lets WriteScenes produce it, reads it into
 * _scene records, and compares either the records or the raw bytes of the file. The resolver
 * argument turns a stored unit name into a data point; a test passes the one of a CConfig, a
 * counting lambda, or nullptr where the names alone matter. Paths are joined by plain
 * concatenation, so both directory parts carry their own trailing slash.
 */
#include "scene.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "ini_file.h"

namespace {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quarzel_scene_XXXXXX";
    // mkdtemp replaces the X characters in place, so the template is a writable array and base_ is
    // taken from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = std::string(tmpl) + "/";
    ASSERT_EQ(mkdir((base_ + cfg_).c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

  std::string Path() const { return base_ + cfg_ + SCENE_FILE_NAME; }
  void WriteFile(const std::string& content) const {
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the next read; binary mode keeps the Latin-1 bytes as they are.
    std::ofstream(Path(), std::ios::binary) << content;
  }
  std::string ReadFile() const {
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string base_;
  const std::string cfg_ = "config_default/";
};

TEST_F(SceneTest, ReadsOneSceneWithDefaultsAndResolvedNames) {
  WriteFile(
      "[Scene_4]\nName=wrong\n"
      "[Scene_5]\nName=Abend \xe4\nUseIt_0=1\nEibUnitName_0=dimmer\nTimer_0=3\nValue_0=42,5\n"
      "UseIt_1=1\nEibUnitName_1=unknown\nEibUnitName_2=" +
      std::string(100, 'x') + "\n");
  CConfig config;
  _eib_unit dimmer;
  dimmer.set_name("dimmer");
  dimmer.Addr_Write[0] = 1;
  dimmer.Addr_Write[2] = 7;
  dimmer.Eis_Typ = 6;
  config.EibUnits().Replace({dimmer});

  auto scenes = std::make_unique<_scene[]>(2);
  // Five is the number of the first section and one the count of records, so [Scene_5] lands in
  // scenes[0] and the [Scene_4] before it must be skipped.
  ReadScenes(base_, cfg_, 5, scenes.get(), 1, config.Resolver());
  const _scene& s = scenes[0];
  EXPECT_STREQ(s.Name, "Abend \xe4");
  EXPECT_EQ(s.Entries[0].UseIt, 1);
  EXPECT_EQ(s.Entries[0].Timer, 3);
  // The file has 42,5: a decimal comma is accepted.
  EXPECT_DOUBLE_EQ(s.Entries[0].Value, 42.5);
  EXPECT_EQ(s.Entries[0].EibUnit.Addr_Write[2], 7);
  EXPECT_EQ(s.Entries[0].EibUnit.Eis_Typ, 6);
  EXPECT_STREQ(s.Entries[1].EibUnit.Name, "unknown");  // not in the table: name only
  EXPECT_FALSE(s.Entries[1].EibUnit.has_write_addr());
  // A name of 100 characters is cut to 63.
  EXPECT_EQ(strlen(s.Entries[2].EibUnit.Name), 63u);
  EXPECT_EQ(s.Entries[63].UseIt, 0);
  EXPECT_EQ(s.Entries[63].Timer, 0);
  EXPECT_STREQ(scenes[1].Name, "");  // only one record filled

  // Reading never touches the file.
  const std::string before = ReadFile();
  ReadScenes(base_, cfg_, 0, scenes.get(), 2, nullptr);
  EXPECT_EQ(ReadFile(), before);
}

TEST_F(SceneTest, MissingFileGivesEmptyScenes) {
  auto scenes = std::make_unique<_scene[]>(1);
  ReadScenes(base_, cfg_, 0, scenes.get(), 1, nullptr);
  EXPECT_STREQ(scenes[0].Name, "");
  for (const _scene_unit& e : scenes[0].Entries) {
    EXPECT_EQ(e.UseIt, 0);
    EXPECT_STREQ(e.EibUnit.Name, "");
  }
  struct stat st {};
  EXPECT_NE(stat(Path().c_str(), &st), 0);  // not created by reading
}

TEST_F(SceneTest, SceneTheFileLacksEmptiesAFilledRecord) {
  WriteFile("[Scene_1]\nName=other\n");
  CConfig config;
  auto scenes = std::make_unique<_scene[]>(1);
  snprintf(scenes[0].Name, sizeof(scenes[0].Name), "old");
  for (_scene_unit& e : scenes[0].Entries) {
    e.UseIt = 1;
    e.EibUnit.set_name("dimmer");
    e.EibUnit.Eis_Typ = 6;
    e.Timer = 5;
    e.Value = 2.5;
    e.Sent = 1;
  }
  ReadScenes(base_, cfg_, 0, scenes.get(), 1, config.Resolver());
  EXPECT_STREQ(scenes[0].Name, "");
  for (const _scene_unit& e : scenes[0].Entries) {
    EXPECT_EQ(e.UseIt, 0);
    EXPECT_STREQ(e.EibUnit.Name, "");
    EXPECT_EQ(e.EibUnit.Eis_Typ, EIS_NONE);  // resolved: nothing of the old data point
    EXPECT_EQ(e.Timer, 0);
    EXPECT_EQ(e.Value, 0.0);
    EXPECT_EQ(e.Sent, 1);  // run-time state is not the file's
  }
}

// A panel reads all scenes on every scene message: the scenes the file
// lacks must not cost one data point look-up per entry.
TEST_F(SceneTest, ScenesTheFileLacksLookUpTheEmptyNameOncePerScene) {
  WriteFile("[Scene_0]\nName=Abend\nUseIt_0=1\nEibUnitName_0=Licht\n");
  int lookups = 0;
  // Resets the unit and marks it with type 1 even for an empty name, so that a look-up made for an
  // absent scene shows in its entries.
  const EibUnitResolver resolve = [&lookups](const char* name, _eib_unit& unit) {
    ++lookups;
    unit = _eib_unit();
    unit.set_name(name);
    unit.Eis_Typ = 1;
    return true;
  };
  auto scenes = std::make_unique<_scene[]>(3);
  ReadScenes(base_, cfg_, 0, scenes.get(), 3, resolve);
  // Scene 0 is in the file and costs one look-up per entry, unnamed ones included; scenes 1 and 2
  // are absent and cost one each, hence the 2.
  EXPECT_EQ(lookups, SCENE_ENTRIES + 2);
  for (int i = 1; i < 3; ++i) {
    for (const _scene_unit& e : scenes[i].Entries) {
      EXPECT_STREQ(e.EibUnit.Name, "");
      EXPECT_EQ(e.EibUnit.Eis_Typ, 1);  // what the look-up gave
    }
  }
}

TEST_F(SceneTest, WriteKeepsOtherSectionsAndRoundTrips) {
  WriteFile("[Scene_2]\nName=keep\nOther=1\n[Extra]\nx=y\n");
  auto a = std::make_unique<_scene[]>(2);
  for (int i = 0; i < 2; ++i) {
    snprintf(a[i].Name, sizeof(a[i].Name), "Szene %d \xfc", i + 3);
    for (int j = 0; j < SCENE_ENTRIES; ++j) {
      _scene_unit& e = a[i].Entries[j];
      e.UseIt = (j + i) % 2;
      // Every fifth name stays empty, so that empty values go through the file as well.
      if (j % 5 != 0) snprintf(e.EibUnit.Name, sizeof(e.EibUnit.Name), "dp %d.%d", i, j);
      e.Timer = j * 10;
      // Multiples of 0.25 are exact in binary and fit in six decimals, so the values survive the
      // text form unchanged; entry 0 of the second record gives -1 and covers the sign.
      e.Value = j * 0.25 - i;
    }
  }
  ASSERT_TRUE(WriteScenes(base_, cfg_, 3, a.get(), 2));

  const std::string text = ReadFile();
  // Other sections stay, the new one follows with its keys in order.
  EXPECT_EQ(text.rfind("[Scene_2]\nName=keep\nOther=1\n", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("[Extra]\nx=y\n"), std::string::npos);
  EXPECT_NE(text.find("[Scene_3]\nName=Szene 3 \xfc\n"
                      "UseIt_0=0\nEibUnitName_0=\nTimer_0=0\nValue_0=0.000000\n"
                      "UseIt_1=1\nEibUnitName_1=dp 0.1\nTimer_1=10\nValue_1=0.250000\n"),
            std::string::npos)
      << text.substr(0, 300);

  auto b = std::make_unique<_scene[]>(2);
  ReadScenes(base_, cfg_, 3, b.get(), 2, nullptr);
  ASSERT_TRUE(WriteScenes(base_, cfg_, 3, b.get(), 2));
  EXPECT_EQ(ReadFile(), text);
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(a[i].Name, b[i].Name);
    for (int j = 0; j < SCENE_ENTRIES; ++j) {
      EXPECT_EQ(a[i].Entries[j].UseIt, b[i].Entries[j].UseIt);
      EXPECT_STREQ(a[i].Entries[j].EibUnit.Name, b[i].Entries[j].EibUnit.Name);
      EXPECT_EQ(a[i].Entries[j].Timer, b[i].Entries[j].Timer);
      EXPECT_DOUBLE_EQ(a[i].Entries[j].Value, b[i].Entries[j].Value);
    }
  }
}

TEST_F(SceneTest, WriteFailureIsReported) {
  _scene scene;
  // The directory was never created, so the file cannot be written and the return value must say
  // so.
  EXPECT_FALSE(WriteScenes(base_, "no_such_dir/", 0, &scene, 1));
}

}  // namespace
