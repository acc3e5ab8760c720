// The progress bar control: the fill from the range, reversing, values
// outside the bar, the text over the bar, colours, orientation changes in
// the option dialog (also for the other selected bars) and edit mode.
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTextStream>
#include <cmath>

#include "controls/control_progress.h"
#include "controls/control_shared_look.h"
#include "visu/control_style.h"
#include "controls_test_support.h"
#include "panel/visu/page_test_support.h"

namespace {

class PanelControlProgress : public ControlTest {
 protected:
  static _eib_control BarRecord(double min, double max, int w = 200, int h = 30) {
    _eib_control c = Record(4, 10, 20, w, h);
    SetUnit(c, 0, "Wert", 9, 1, 2, 3);
    c.MinValue = min;
    c.MaxValue = max;
    c.Bg_Color_Off = 0xFFFFFF;
    c.Bg_Color_On = 0x2060C0;
    return c;
  }
  CQFrame_Eib_Control_Progress* Bar(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Progress>(c);
  }
  static int Send(CQFrame_Eib_Control_Progress* bar, double value) {
    return bar->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, value));
  }
};

TEST_F(PanelControlProgress, FillFromRange) {
  struct Case {
    double min, max, value, factor, offset, invert;
    int fill;
  };
  const Case cases[] = {
      {0, 255, 128, 1, 0, 0, 50},                               // span 255, step 2.55
      {-20, 80, 30, 1, 0, 0, 50},                               // distance from -20
      {20, 30, 25, 1, 0, 0, 50},                                // half way between 20 and 30
      {100, 0, 25, 1, 0, 0, 75},                                // a falling range
      {0, 100, -30, 1, 0, 0, 0},                                // below the minimum: empty
      {0, 100, -30, 1, 0, 1, 100},                              // reversed: full
      {0, 100, 150, 1, 0, 0, 100},                              // above the maximum: full
      {50, 50, 49, 1, 0, 0, 0},                                 // a range of one number
      {50, 50, 50, 1, 0, 0, 100},   {0, 100, 30, 1, 0, 1, 70},  // reversed
      {0, 100, 200, 0.1, 5, 0, 25},                             // factor and offset first
      {0.5, 0.9, 40, 1, 0, 0, 40},                              // integer parts 0: range 0 .. 100
  };
  for (const Case& k : cases) {
    _eib_control c = BarRecord(k.min, k.max);
    c.Factor = k.factor;
    c.Offset = k.offset;
    c.Param_Float[0] = k.invert;
    auto* bar = Bar(c);
    EXPECT_EQ(Send(bar, k.value), 1);
    EXPECT_EQ(bar->m_progress_bar->value(), k.fill)
        << k.min << ".." << k.max << " value " << k.value;
    EXPECT_EQ(bar->m_progress_bar->minimum(), 0);
    EXPECT_EQ(bar->m_progress_bar->maximum(), 100);
  }
  auto* zero = Bar(BarRecord(0, 0));
  Send(zero, 12);
  EXPECT_EQ(zero->m_eib_control.MinValue, 0);
  EXPECT_EQ(zero->m_eib_control.MaxValue, 100);
}

// Counts the paints of a widget.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A telegram to a shown bar paints it once, with the next paint of its
// control, not at once and then again: and it shows the same as a bar
// that got the value before it was shown.
TEST_F(PanelControlProgress, ATelegramPaintsTheShownBarOnceWithItsNewFill) {
  m_canvas.resize(400, 200);
  m_canvas.show();
  auto* shown = Bar(BarRecord(0, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_canvas));
  QApplication::processEvents();
  PaintCount count(shown->m_progress_bar);
  EXPECT_EQ(Send(shown, 50), 1);
  EXPECT_EQ(count.paints, 0) << "painted before the control's own paint";
  QApplication::processEvents();
  EXPECT_EQ(count.paints, 1);

  auto* later = Bar(BarRecord(0, 100));
  later->hide();
  Send(later, 50);
  later->show();
  QApplication::processEvents();
  const QImage image = shown->grab().toImage();
  EXPECT_TRUE(image == later->grab().toImage());
  const int y = image.height() / 2;
  EXPECT_NE(image.pixel(image.width() / 4, y), image.pixel(image.width() * 3 / 4, y))
      << "half filled";
}

// A value beyond the range fills the bar to that end instead of leaving an
// old fill standing; no number at all leaves the bar as it was.
TEST_F(PanelControlProgress, FillOutsideTheRangeStopsAtItsEnds) {
  auto* bar = Bar(BarRecord(0, 100));
  Send(bar, 40);
  Send(bar, 150);
  EXPECT_EQ(bar->m_percent, 100);
  EXPECT_EQ(bar->m_progress_bar->value(), 100);
  Send(bar, -5);
  EXPECT_EQ(bar->m_progress_bar->value(), 0);
  Send(bar, 40);
  Send(bar, std::nan(""));
  EXPECT_EQ(bar->m_progress_bar->value(), 40);
  EXPECT_EQ(bar->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 9, 10)), 0);
  EXPECT_EQ(bar->on_eib_telegram(Telegram(CMD_WRITE, 7, 7, 7, 9, 10)), 0);
  EXPECT_EQ(bar->m_progress_bar->value(), 40);
}

TEST_F(PanelControlProgress, TextColoursAndLayout) {
  _eib_control c = BarRecord(0, 100);
  CopyText(c.Caption, sizeof(c.Caption), "Temp\\nist ");
  CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), "%.0f %%");
  c.Bg_Color_On = c.Bg_Color_Off = 0x808080;
  auto* bar = Bar(c);
  Send(bar, 42);
  EXPECT_EQ(bar->bar_text(), QString("Temp\nist 42 %"));
  EXPECT_FALSE(bar->m_progress_bar->isTextVisible());
  EXPECT_EQ(bar->m_eib_control.Bg_Color_On, QColor(0x808080).lighter(120).rgb() & 0xFFFFFFu);
  EXPECT_EQ(bar->m_progress_bar->geometry(), QRect(3, 3, 195, 25));
  // The bar draws with the shared look of the off sheet.
  EXPECT_TRUE(bar->styleSheet().isEmpty());
  ASSERT_NE(bar->m_bar_look, nullptr);
  EXPECT_EQ(bar->m_progress_bar->style(), SharedLookStyle(*bar->m_bar_look));
  EXPECT_TRUE(bar->m_style_sheet_off.contains("QProgressBar"));
  bar->repaint();  // paints the bar and its text without trouble

  QString out;
  QTextStream stream(&out);
  bar->write_html_area(stream);
  stream.flush();
  EXPECT_TRUE(out.startsWith("<area shape=\"rect\" coords=\"10,20,210,50\"\r\nhref=control_"));
}

TEST_F(PanelControlProgress, OptionDialogTurnsSelectedBars) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* bar = Bar(BarRecord(0, 100, 200, 30));
  auto* other = Bar(BarRecord(0, 100, 150, 20));
  EXPECT_EQ(bar->m_progress_bar->value(), 50) << "edit mode shows half";
  Send(bar, 90);
  EXPECT_EQ(bar->m_progress_bar->value(), 50);
  editor.set_control(bar);
  editor.add_selected_control(other);
  m_prompt.push_fn([](QDialog* dlg) {
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) box->setChecked(true);
    dlg->accept();
    return 1;
  });
  bar->show_options();
  EXPECT_EQ(bar->size(), QSize(30, 200));
  EXPECT_EQ(bar->m_progress_bar->orientation(), Qt::Vertical);
  EXPECT_TRUE(bar->m_progress_bar->invertedAppearance());
  EXPECT_EQ(bar->m_eib_control.Param_Float[0], 1);
  EXPECT_EQ(other->size(), QSize(20, 150));
  EXPECT_EQ(other->m_eib_control.Param_Float[0], 1);
  EXPECT_EQ(other->m_progress_bar->orientation(), Qt::Vertical);
  EXPECT_GE(editor.widget_updates, 1);
  SetPageEditor(nullptr);
}

}  // namespace
