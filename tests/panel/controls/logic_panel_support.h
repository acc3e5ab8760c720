// Fixture of the logic remote panel tests: the controls fixture plus a
// logic file in the configuration directory and the data points its blocks
// are wired to (in the panel's data-point table).
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "controls/control_classes.h"
#include "controls/control_logic_panel.h"
#include "controls_test_support.h"
#include "logic_record.h"
#include "test_support/units.h"
#include "visu/control_factory.h"
#include "visu/qframe_eib_control_container.h"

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

  // The panel of record built on a shown page and on a page not shown yet;
  // both take the named values (data point, value); then the second page
  // shows. Nothing of the second panel is built before; then it shows
  // exactly what the first one shows, widget by widget and drawn.
  void ExpectHiddenPanelShowsWhatItMissed(
      const _eib_control& record, const std::vector<std::pair<const char*, double>>& values) {
    SetControlFactory(&PanelControlClasses());
    CQFrame_Eib_Control_Container shown(nullptr, 0);
    CQFrame_Eib_Control_Container hidden(nullptr, 1);
    for (CQFrame_Eib_Control_Container* page : {&shown, &hidden}) {
      page->hide_page();
      page->resize(800, 480);
      page->m_controls_loaded = true;
    }
    shown.show();
    auto* a = static_cast<CQFrame_Eib_Control_Logic_Panel*>(shown.create_control(record));
    auto* b = static_cast<CQFrame_Eib_Control_Logic_Panel*>(hidden.create_control(record));
    const int children = b->findChildren<QWidget*>().size();
    for (const auto& v : values) {
      a->on_eib_telegram(ValueOf(v.first, v.second));
      b->on_eib_telegram(ValueOf(v.first, v.second));
    }
    EXPECT_TRUE(a->look_built());
    EXPECT_FALSE(b->look_built());
    EXPECT_EQ(b->findChildren<QWidget*>().size(), children) << "nothing is built while hidden";
    hidden.show();
    QApplication::processEvents();
    EXPECT_TRUE(b->look_built());
    const QList<QWidget*> widgets_a = a->findChildren<QWidget*>();
    const QList<QWidget*> widgets_b = b->findChildren<QWidget*>();
    ASSERT_EQ(widgets_a.size(), widgets_b.size());
    for (int i = 0; i < widgets_a.size(); ++i) {
      QWidget* wa = widgets_a[i];
      QWidget* wb = widgets_b[i];
      SCOPED_TRACE(testing::Message() << "child " << i << " " << wa->metaObject()->className());
      EXPECT_EQ(wb->isVisible(), wa->isVisible());
      EXPECT_EQ(wb->styleSheet(), wa->styleSheet());
      EXPECT_EQ(wb->toolTip(), wa->toolTip());
      if (auto* lcd = qobject_cast<QLCDNumber*>(wa)) {
        EXPECT_EQ(static_cast<QLCDNumber*>(wb)->value(), lcd->value());
      }
      if (auto* label = qobject_cast<QLabel*>(wa)) {
        EXPECT_EQ(static_cast<QLabel*>(wb)->text(), label->text());
      }
      if (auto* button = qobject_cast<QPushButton*>(wa)) {
        EXPECT_EQ(static_cast<QPushButton*>(wb)->isChecked(), button->isChecked());
        EXPECT_EQ(static_cast<QPushButton*>(wb)->isDown(), button->isDown());
      }
    }
    EXPECT_TRUE(a->grab().toImage() == b->grab().toImage());
    SetControlFactory(nullptr);
  }
};
