// Fixture of the logic remote panel tests: the controls fixture plus a
// logic file in the configuration directory and the data points its blocks
// are wired to (in the panel's data-point table).
#pragma once

#include <QDir>
#include <QFile>
#include <string>
#include <utility>
#include <vector>

#include "controls_test_support.h"
#include "logic_record.h"
#include "test_support/units.h"

class LogicPanelTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
  }
  void TearDown() override {
    g_config.EibUnits().Clear();
    ControlTest::TearDown();
  }

  // Data points 1/0/<sub> by name and EIS type.
  void Units(const std::vector<std::pair<const char*, int>>& units) {
    std::vector<_eib_unit> table;
    for (const auto& u : units) {
      table.push_back(test_support::Unit(u.first, 1, 0, static_cast<uint8_t>(table.size() + 1),
                                         static_cast<uint8_t>(u.second)));
    }
    g_config.EibUnits().Replace(table);
  }
  // Group address sub of the named data point.
  uint8_t Sub(const char* name) {
    _eib_unit unit;
    EXPECT_TRUE(g_config.EibUnits().Find(name, unit)) << name;
    return unit.Addr_Write[2];
  }

  // One block section: type, name, the pins' data-point names.
  static std::string Block(int n, int typ, const std::string& name,
                           const std::vector<std::string>& inputs = {},
                           const std::vector<std::string>& outputs = {}) {
    std::string text = "[Control_" + std::to_string(n) + "]\nUseIt=1\nTyp=" + std::to_string(typ) +
                       "\nName=" + name + "\n";
    for (size_t i = 0; i < inputs.size(); ++i) {
      text += "EibUnitIn_" + std::to_string(i) + "=" + inputs[i] + "\n";
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
      text += "EibUnitOut_" + std::to_string(i) + "=" + outputs[i] + "\n";
    }
    return text + "\n";
  }
  void WriteLogic(const std::string& text) {
    QFile file(m_dir.path() + "/config_default/" + LOGIC_FILE_NAME);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(text));
  }

  // A record bound to the block named block.
  static _eib_control Bound(int typ, const char* block, int x = 10, int y = 20, int w = 300,
                            int h = 200) {
    _eib_control c = Record(typ, x, y, w, h);
    CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), block);
    return c;
  }

  // A WRITE (or another command) of value under eis to 1/0/sub.
  static _eib_telegram Value(uint8_t sub, int eis, double value, uint8_t cmd = CMD_WRITE) {
    const uint8_t group[3] = {1, 0, sub};
    const uint8_t src[3] = {1, 1, 7};
    _eib_telegram t;
    t.init(cmd, group, src, static_cast<uint8_t>(eis), value);
    return t;
  }
  _eib_telegram ValueOf(const char* name, double value, uint8_t cmd = CMD_WRITE) {
    _eib_unit unit;
    g_config.EibUnits().Find(name, unit);
    return Value(unit.Addr_Write[2], unit.Eis_Typ, value, cmd);
  }
  SentValue SentTo(const char* name, double value) {
    _eib_unit unit;
    g_config.EibUnits().Find(name, unit);
    return Sent(1, 0, unit.Addr_Write[2], unit.Eis_Typ, value);
  }

  // ExpectHiddenControlShowsWhatItMissed with the named values (data point,
  // value) reaching both panels.
  void ExpectHiddenPanelShowsWhatItMissed(
      const _eib_control& record, const std::vector<std::pair<const char*, double>>& values) {
    ExpectHiddenControlShowsWhatItMissed(record, [&](CQFrame_Eib_Control* control) {
      for (const auto& v : values) control->on_eib_telegram(ValueOf(v.first, v.second));
    });
  }
};
