// Fixture of the page-control tests: the visualisation fixture (scripted
// prompt, fake main window and editor, recording launcher and sounds, a
// shown canvas) plus the program's table of control classes and a fake of
// the main window's page and control services: top bar 40 pixels high, a
// recorder of every value the controls write and of the time-programs
// screen.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "controls/control_classes.h"
#include "controls/control_common.h"
#include "controls/control_services.h"
#include "panel/recording_link_port.h"
#include "shell/base/panel_globals.h"
#include "panel/visu/visu_test_support.h"
#include "visu/visu_page_services.h"

class FakeControlsMain : public CPage_Main_Services,
                         public CControl_Main_Services,
                         public RecordingLinkPort {
 public:
  void send_unit_values(int) override {}
  int top_bar_height() override { return 40; }
  void set_top_bar_style(const QColor&, const QColor&) override {}
  void set_top_bar_caption(const QString&) override {}
  void open_timer_screen(int index, QObject* caller) override {
    timer_screens.push_back(index);
    timer_callers.push_back(caller);
  }

  std::vector<int> timer_screens;
  std::vector<QObject*> timer_callers;
};

// The tooltip `control` shows on a help event, as an image (null when none
// shows); showing it for another control restyles it. Pending window
// activations would close a new tip at once.
inline QImage ShownTooltipImage(QWidget* control) {
  QApplication::processEvents();
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(control, &help);
  QApplication::processEvents();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible()) {
      return widget->grab().toImage();
    }
  }
  return QImage();
}

class ControlTest : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetPageMainServices(&m_page_main);
    SetControlMainServices(&m_page_main);
    SetLinkPort(&m_page_main);
    g_main_ready = true;  // telegrams leave
    SetControlFactory(&PanelControlClasses());
  }
  void TearDown() override {
    SetControlFactory(nullptr);
    g_main_ready = false;
    SetLinkPort(nullptr);
    SetControlMainServices(nullptr);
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
    return WireValue(a, b, c, eis, value);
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

  FakeControlsMain m_page_main;
  std::vector<SentValue>& m_sent = m_page_main.writes;
  std::vector<int>& m_timer_screens = m_page_main.timer_screens;
  std::vector<QObject*>& m_timer_callers = m_page_main.timer_callers;
};
