// Fixture of the page-control tests: the visualisation fixture (scripted
// prompt, fake main window and editor, recording launcher and sounds, a
// shown canvas) plus the program's table of control classes and a fake of
// the main window's page and control services: top bar 40 pixels high, a
// recorder of every value the controls write and of the time-programs
// screen.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QHelpEvent>
#include <QAbstractSpinBox>
#include <QAction>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/control_classes.h"
#include "controls/control_common.h"
#include "controls/control_menu_dialog.h"
#include "controls/control_services.h"
#include "panel/recording_link_port.h"
#include "panel/test_translator.h"
#include "shell/base/panel_globals.h"
#include "panel/visu/visu_test_support.h"
#include "visu/qframe_eib_control_container.h"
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

// Whether a button is drawn as it is drawn while held down: the pressed
// look of its style.
inline bool LooksPressed(QPushButton* button) {
  const QImage shown = button->grab().toImage();
  const bool down = button->isDown();
  button->setDown(true);
  const QImage pressed = button->grab().toImage();
  button->setDown(down);
  return shown == pressed;
}

// Whether two colours lie within tolerance of each other in every channel.
inline bool ColorNear(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the image within tolerance of the colour.
inline int CountNear(const QImage& image, const QColor& color, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (ColorNear(image.pixelColor(x, y), color, tolerance)) ++n;
    }
  }
  return n;
}

// A language that marks every text it is asked for: install it with
// TestTranslator english(MarkedText).
inline QString MarkedText(const QString& text) { return QStringLiteral("EN:") + text; }

// The words root shows (window title, labels, buttons, box items) that did
// not pass through the marking translator; numbers, signs and read-outs
// such as "0 %" are no words.
inline QStringList UnmarkedTexts(const QWidget* root) {
  QStringList shown{root->windowTitle()};
  for (const QLabel* l : root->findChildren<QLabel*>()) shown << l->text();
  for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) shown << b->text();
  for (const QComboBox* box : root->findChildren<QComboBox*>()) {
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  }
  QStringList unmarked;
  for (const QString& text : shown) {
    if (text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && !text.startsWith("EN:"))
      unmarked << text;
  }
  return unmarked;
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
  // The texts asked through the prompt of that kind, in order.
  std::vector<QString> Asked(PromptKind kind) const {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == kind) out.push_back(r.text);
    }
    return out;
  }
  // The items of the menu a tap on chooser opens, joined by " | "; the menu
  // is closed without a choice.
  std::string ChooserMenuTexts(QWidget* chooser) {
    QStringList texts;
    m_prompt.push_fn([&texts](QDialog* dlg) {
      for (QAction* a : static_cast<CControl_Menu_Dialog*>(dlg)->menu()->actions())
        texts << a->text();
      return 0;
    });
    QTest::mouseClick(chooser, Qt::LeftButton);
    return texts.join(" | ").toStdString();
  }
  void TearDown() override {
    SetControlFactory(nullptr);
    g_main_ready = false;
    SetLinkPort(nullptr);
    SetControlMainServices(nullptr);
    SetPageMainServices(nullptr);
    VisuTest::TearDown();
  }

  // The control of record built on a shown page and on a page not shown
  // yet; meanwhile(control) runs for both (telegrams, files); then the
  // second page shows. The second control builds no child widget before
  // (with children_wait, it has fewer than the first); then it shows
  // exactly what the first one shows, child widget by child widget and
  // drawn.
  void ExpectHiddenControlShowsWhatItMissed(
      const _eib_control& record, const std::function<void(CQFrame_Eib_Control*)>& meanwhile,
      bool children_wait = true) {
    CQFrame_Eib_Control_Container shown(nullptr, 0);
    CQFrame_Eib_Control_Container hidden(nullptr, 1);
    for (CQFrame_Eib_Control_Container* page : {&shown, &hidden}) {
      page->hide_page();
      page->resize(800, 480);
      page->m_controls_loaded = true;
    }
    shown.show();
    CQFrame_Eib_Control* a = shown.create_control(record);
    CQFrame_Eib_Control* b = hidden.create_control(record);
    const int children = b->findChildren<QWidget*>().size();
    if (children_wait) {
      EXPECT_LT(children, a->findChildren<QWidget*>().size());
    }
    meanwhile(a);
    meanwhile(b);
    EXPECT_EQ(b->findChildren<QWidget*>().size(), children) << "nothing is built while hidden";
    hidden.show();
    QApplication::processEvents();
    const QList<QWidget*> widgets_a = a->findChildren<QWidget*>();
    const QList<QWidget*> widgets_b = b->findChildren<QWidget*>();
    ASSERT_EQ(widgets_a.size(), widgets_b.size());
    for (int i = 0; i < widgets_a.size(); ++i) {
      QWidget* wa = widgets_a[i];
      QWidget* wb = widgets_b[i];
      SCOPED_TRACE(testing::Message() << "child " << i << " " << wa->metaObject()->className());
      EXPECT_EQ(wb->isVisible(), wa->isVisible());
      EXPECT_EQ(wb->isEnabled(), wa->isEnabled());
      EXPECT_EQ(wb->styleSheet(), wa->styleSheet());
      EXPECT_EQ(wb->toolTip(), wa->toolTip());
      if (auto* lcd = qobject_cast<QLCDNumber*>(wa)) {
        EXPECT_EQ(static_cast<QLCDNumber*>(wb)->value(), lcd->value());
      }
      if (auto* label = qobject_cast<QLabel*>(wa)) {
        EXPECT_EQ(static_cast<QLabel*>(wb)->text(), label->text());
      }
      if (auto* button = qobject_cast<QAbstractButton*>(wa)) {
        auto* other = static_cast<QAbstractButton*>(wb);
        EXPECT_EQ(other->text(), button->text());
        EXPECT_EQ(other->isChecked(), button->isChecked());
        EXPECT_EQ(other->isDown(), button->isDown());
        EXPECT_EQ(other->icon().cacheKey() == 0, button->icon().cacheKey() == 0);
      }
      if (auto* edit = qobject_cast<QLineEdit*>(wa)) {
        EXPECT_EQ(static_cast<QLineEdit*>(wb)->echoMode(), edit->echoMode());
      }
      if (auto* spin = qobject_cast<QAbstractSpinBox*>(wa)) {
        EXPECT_EQ(static_cast<QAbstractSpinBox*>(wb)->text(), spin->text());
      }
    }
    EXPECT_TRUE(a->grab().toImage() == b->grab().toImage());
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
