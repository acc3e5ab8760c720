// Fixture of the page-control tests: the visualisation fixture (scripted
// prompt, fake main window and editor, recording launcher and sounds, a
// shown canvas) plus a recorder of every value the controls write, a
// recorder of the time-programs screen and the main window's page
// services (top bar 40 pixels high).
#pragma once

#include <QtTest/QTest>
#include <vector>

#include "controls/control_common.h"
#include "panel/visu/visu_test_support.h"
#include "visu/page_services.h"

struct SentValue {
  uint8_t group[3];
  int eis;
  double value;
  bool operator==(const SentValue& o) const {
    return group[0] == o.group[0] && group[1] == o.group[1] && group[2] == o.group[2] &&
           eis == o.eis && value == o.value;
  }
};

inline std::ostream& operator<<(std::ostream& os, const SentValue& s) {
  return os << int(s.group[0]) << "/" << int(s.group[1]) << "/" << int(s.group[2]) << " eis "
            << s.eis << " = " << s.value;
}

class FakeControlsPageMain : public CPage_Main_Services {
 public:
  void send_unit_values(int) override {}
  int top_bar_height() override { return 40; }
  void set_top_bar_style(const QColor&, const QColor&) override {}
};

class ControlTest : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetPageMainServices(&m_page_main);
    SetControlWriteHook([this](const uint8_t group[3], int eis, double value) {
      m_sent.push_back({{group[0], group[1], group[2]}, eis, value});
      return 1;
    });
    SetControlTimerHook([this](int index, QObject* caller) {
      m_timer_screens.push_back(index);
      m_timer_callers.push_back(caller);
    });
  }
  void TearDown() override {
    SetControlWriteHook(nullptr);
    SetControlTimerHook(nullptr);
    SetPageMainServices(nullptr);
    VisuTest::TearDown();
  }

  // A control of class T built in the current mode with the record.
  template <class T>
  T* Make(const _eib_control& record) {
    auto* control = new T(&m_canvas);
    control->set_eib_control(record);
    control->show();
    return control;
  }

  static SentValue Sent(uint8_t a, uint8_t b, uint8_t c, int eis, double value) {
    return SentValue{{a, b, c}, eis, value};
  }

  // A telegram to a/b/c carrying raw first data bytes (already encoded).
  static _eib_telegram RawTelegram(uint8_t cmd, uint8_t a, uint8_t b, uint8_t c,
                                   std::initializer_list<uint8_t> bytes) {
    _eib_telegram t(cmd);
    t.set_dest_addr(a, b, c);
    t.len = static_cast<uint8_t>(bytes.size());
    int i = 0;
    for (uint8_t byte : bytes) t.data[i++] = byte;
    return t;
  }

  std::vector<SentValue> m_sent;
  std::vector<int> m_timer_screens;
  std::vector<QObject*> m_timer_callers;
  FakeControlsPageMain m_page_main;
};
