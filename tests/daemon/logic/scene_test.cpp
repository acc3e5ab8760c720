#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_files_support.h"
#include "ini_file.h"
#include "logic_harness.h"

namespace logic_test {
namespace {

constexpr Addr kNumber = {1, 0, 1};
constexpr Addr kEnable = {1, 0, 2};

// Scene block "scenes.ini" with the scene number on 1/0/1, the recall
// enable on 1/0/2 and named outputs out1..outN on 2/0/1...
_logic_gui_control Scene(int outputs, const char* name = "scenes.ini") {
  _logic_gui_control rec = Block(LOGIC_TYP_SZENE);
  CopyText(rec.Name, sizeof(rec.Name), name);
  rec.EibUnitIn[0] = Unit("Szenennummer", kNumber, EIS_COUNTER8);
  rec.EibUnitIn[1] = Unit("Freigabe", kEnable, EIS_SWITCH);
  for (int j = 0; j < outputs; ++j) {
    const std::string dp = "out" + std::to_string(j + 1);
    rec.EibUnitOut[j] = Unit(dp.c_str(), OutAddr(j), EIS_FLOAT4);
  }
  return rec;
}

double Stored(const std::string& path, int scene, const char* key) {
  CIniFile ini(path);
  return ini.GetDouble("Szene_" + std::to_string(scene), key, -1);
}

TEST(BlockScene, StoreAndRecallByTelegram) {
  BlockFileDir files;
  LogicHarness h;
  const std::string path = files.tmp.file("scenes.ini");
  h.Load({Scene(2)});
  h.Send(kEnable, EIS_SWITCH, 1);
  // Read-back: the outputs follow their data points.
  h.Send(OutAddr(0), EIS_FLOAT4, 21.5);
  h.Send(OutAddr(1), EIS_FLOAT4, 3);
  h.Send(kNumber, EIS_COUNTER8, 133);  // store as scene 5
  EXPECT_EQ(Stored(path, 5, "out1"), 21.5);
  EXPECT_EQ(Stored(path, 5, "out2"), 3);

  h.Send(OutAddr(0), EIS_FLOAT4, 18);
  h.Send(OutAddr(1), EIS_FLOAT4, 0);
  h.sent.clear();
  h.Send(kNumber, EIS_COUNTER8, 5);
  EXPECT_EQ(h.Out(0, 0), 21.5);
  EXPECT_EQ(h.Out(0, 1), 3);
  EXPECT_EQ(h.Last(OutAddr(0)), 21.5);
  EXPECT_EQ(h.Last(OutAddr(1)), 3);

  // Every recall sends all outputs, also unchanged ones.
  h.Send(kNumber, EIS_COUNTER8, 5);
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), 2u);

  // Recalls need the enable.
  h.Send(kEnable, EIS_SWITCH, 0);
  h.sent.clear();
  h.Send(kNumber, EIS_COUNTER8, 5);
  EXPECT_TRUE(h.sent.empty());
}

TEST(BlockScene, MissingSceneAndNewDataPointRecallAsZero) {
  BlockFileDir files;
  {
    LogicHarness h;
    h.Load({Scene(1)});
    h.Send(OutAddr(0), EIS_FLOAT4, 7);
    h.Send(kNumber, EIS_COUNTER8, 128);  // store scene 0 with out1 only
  }
  LogicHarness h;
  h.Load({Scene(2)});
  h.Send(kEnable, EIS_SWITCH, 1);
  h.Send(OutAddr(1), EIS_FLOAT4, 9);
  h.sent.clear();
  h.Send(kNumber, EIS_COUNTER8, 0);
  EXPECT_EQ(h.Last(OutAddr(0)), 7);
  EXPECT_EQ(h.Last(OutAddr(1)), 0);   // added after the store: 0, and sent
  h.Send(kNumber, EIS_COUNTER8, 42);  // never stored
  EXPECT_EQ(h.Last(OutAddr(0)), 0);
  EXPECT_EQ(h.Last(OutAddr(1)), 0);
}

// A constant enable stores nothing at load, so a reload never overwrites a
// stored scene with the outputs' start values.
TEST(BlockScene, LoadDoesNotOverwriteStoredScene) {
  BlockFileDir files;
  const std::string path = files.tmp.file("scenes.ini");
  WriteText(path, "[Szene_0]\nout1=7.000000\n");
  _logic_gui_control rec = Scene(1);
  rec.EibUnitIn[1] = Named("#1");
  LogicHarness h;
  h.Load({rec});
  h.Seconds(2);
  EXPECT_EQ(Stored(path, 0, "out1"), 7);
  h.Send(kNumber, EIS_COUNTER8, 0);
  EXPECT_EQ(h.Last(OutAddr(0)), 7);
}

// A scene file named with blanks, umlauts and dots, whose data points have
// names the ini line format cannot hold as they are, stores and recalls
// every value.
TEST(BlockScene, AnyNameTheEditorTakesStoresAndRecalls) {
  BlockFileDir files;
  const char* const file =
      "Szenen K\xfc"
      "che..alt";
  _logic_gui_control rec = Scene(3, file);
  rec.EibUnitOut[0] = Unit("[EG] Licht", OutAddr(0), EIS_FLOAT4);
  rec.EibUnitOut[1] = Unit("Dimmer=50", OutAddr(1), EIS_FLOAT4);
  rec.EibUnitOut[2] = Unit(";Rollo", OutAddr(2), EIS_FLOAT4);
  {
    LogicHarness h;
    h.Load({rec});
    h.Send(kEnable, EIS_SWITCH, 1);
    h.Send(OutAddr(0), EIS_FLOAT4, 1);
    h.Send(OutAddr(1), EIS_FLOAT4, 50);
    h.Send(OutAddr(2), EIS_FLOAT4, 3);
    h.Send(kNumber, EIS_COUNTER8, 128);  // store as scene 0
  }
  const std::string path = files.tmp.file(file);
  EXPECT_EQ(Stored(path, 0, "[EG] Licht"), 1);
  EXPECT_EQ(Stored(path, 0, "Dimmer=50"), 50);
  EXPECT_EQ(Stored(path, 0, ";Rollo"), 3);
  LogicHarness h;
  h.Load({rec});
  h.Send(kEnable, EIS_SWITCH, 1);
  for (int j = 0; j < 3; ++j) h.Send(OutAddr(j), EIS_FLOAT4, 0);
  h.Send(kNumber, EIS_COUNTER8, 0);
  EXPECT_EQ(h.Last(OutAddr(0)), 1);
  EXPECT_EQ(h.Last(OutAddr(1)), 50);
  EXPECT_EQ(h.Last(OutAddr(2)), 3);
}

TEST(BlockScene, NamesWithPathPartsStoreNothing) {
  BlockFileDir files;
  TempDir outside;
  const std::string outside_name = std::filesystem::path(outside.dir()).parent_path().filename();
  for (const std::string& name : {outside.file("scenes.ini"), "../" + outside_name + "/scenes.ini",
                                  std::string("a\\b"), std::string("."), std::string("..")}) {
    SCOPED_TRACE(name);
    LogicHarness h;
    h.Load({Scene(1, name.c_str())});
    h.Send(OutAddr(0), EIS_FLOAT4, 7);
    h.Send(kNumber, EIS_COUNTER8, 130);
    EXPECT_FALSE(Exists(outside.file("scenes.ini")));
    EXPECT_TRUE(std::filesystem::is_empty(files.tmp.dir()));
  }
}

// --- PV monitor ---

_logic_gui_control PvMon(int auto_reset) {
  _logic_gui_control rec = Block(LOGIC_TYP_PV_MON);
  BindInputs(rec, 3);
  BindOutputs(rec, 5);
  rec.Param[0] = auto_reset;
  return rec;
}

TEST(BlockPvMon, DifferencesMaximaAndDelayedReset) {
  LogicHarness h;
  h.Load({PvMon(0)});
  h.In(0, 1.5);
  h.In(1, 4.0);
  EXPECT_EQ(h.Out(0, 0), 2.5);
  EXPECT_EQ(h.Out(0, 1), 0);
  EXPECT_EQ(h.Out(0, 2), -2.5);
  EXPECT_EQ(h.Out(0, 3), 4.0);
  EXPECT_EQ(h.Out(0, 4), 1.5);
  EXPECT_EQ(h.Last(OutAddr(3)), 4.0);

  h.In(0, 0.2);
  h.In(1, 3.1);
  // EIS 9 carries floats: 0.2f and 3.1f.
  EXPECT_EQ(h.Out(0, 1), 0);
  EXPECT_EQ(h.Out(0, 0), static_cast<double>(3.1f) - static_cast<double>(0.2f));
  h.In(2, 1);  // reset request
  h.Seconds(4);
  EXPECT_EQ(h.Out(0, 3), 4.0);
  EXPECT_EQ(h.Out(0, 4), 1.5);
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 3.1f);
  EXPECT_EQ(h.Out(0, 4), 0.2f);
}

TEST(BlockPvMon, AutomaticResetOnlyInTheFirstHour) {
  for (int hour : {0, 1}) {
    SCOPED_TRACE(hour);
    CManualClock clock;
    LogicHarness h;
    SetClock(&clock);
    clock.set_local(2025, 6, 1, hour, 30, 0);
    h.Load({PvMon(1)});
    h.In(1, 5.0);
    h.In(1, 2.0);
    EXPECT_EQ(h.Out(0, 3), 5.0);
    h.Seconds(11);
    EXPECT_EQ(h.Out(0, 3), hour == 0 ? 2.0 : 5.0);
  }
}

}  // namespace
}  // namespace logic_test
