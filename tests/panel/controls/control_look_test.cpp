// A control whose neutral sheet waits (ControlNeutralSheetCanWait) looks
// exactly like one that had the sheet from the start: every control type
// in both states, a child widget that joins later and the tooltip, drawn
// in the offscreen platform and compared pixel for pixel. The page canvas
// has colours and a font of its own, so that a control that took them
// from its parent instead of from the sheet would show it.
#include <QApplication>
#include <QImage>
#include <QLCDNumber>
#include <QPushButton>
#include <QToolTip>
#include <memory>
#include <string>

#include "clock.h"
#include "controls/control_lcd.h"
#include "controls/control_progress.h"
#include "controls/control_shared_look.h"
#include "controls/control_spinbox.h"
#include "controls_test_support.h"
#include "eib_control_table.h"
#include "shell/base/keyboard.h"
#include "visu/control_style.h"

namespace {

class ControlLook : public ControlTest {
 protected:
  // Controls that show the time (the timer's clock) show the same second
  // in both shots.
  void SetUp() override {
    ControlTest::SetUp();
    m_clock.set_ms(1700000000000LL);
    SetClock(&m_clock);
  }
  void TearDown() override {
    ControlTest::TearDown();
    SetClock(nullptr);
  }
  CManualClock m_clock;

  // A shown page canvas with its own palette and font.
  std::unique_ptr<QWidget> MakeCanvas() {
    auto canvas = std::make_unique<QWidget>();
    QPalette palette = canvas->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      palette.setColor(role, QColor(20, 40, 160));
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(role, QColor(230, 30, 30));
    }
    canvas->setPalette(palette);
    canvas->setAutoFillBackground(true);
    canvas->setFont(QFont(QStringLiteral("DejaVu Serif"), 15, QFont::Bold));
    canvas->setGeometry(0, 0, 640, 480);
    canvas->show();
    return canvas;
  }

  // A record of type typ with a caption, a value and colours of its own.
  static _eib_control LookRecord(int typ) {
    _eib_control record = Record(typ, 10, 20, 300, 200);
    CopyText(record.Caption, sizeof(record.Caption), "Aus Wg");
    CopyText(record.Caption_On, sizeof(record.Caption_On), "Ein Wg");
    CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), " %.1f");
    record.Font_Color_Off = 0x106010;
    record.Font_Color_On = 0xF0F0F0;
    record.Bg_Color_Off = 0xE0C080;
    record.Bg_Color_On = 0x304050;
    record.Frame = 1;
    SetUnit(record, 0, "look", EIS_FLOAT2, 1, 2, 3);
    return record;
  }

  // The same control twice, each on a canvas of its own: `early` with its
  // neutral sheet put on before it is first shown, `late` as it comes.
  struct Pair {
    std::unique_ptr<QWidget> early_canvas, late_canvas;
    CQFrame_Eib_Control* early = nullptr;
    CQFrame_Eib_Control* late = nullptr;
  };
  Pair MakePair(const _eib_control& record) {
    Pair pair;
    pair.early_canvas = MakeCanvas();
    pair.late_canvas = MakeCanvas();
    pair.early = CreateControlOfType(record.Typ, pair.early_canvas.get());
    pair.late = CreateControlOfType(record.Typ, pair.late_canvas.get());
    pair.early->set_eib_control(record);
    pair.late->set_eib_control(record);
    pair.early->apply_neutral_sheet();
    pair.early->show();
    pair.late->show();
    return pair;
  }

  // No text cursor: the focus depends on which canvas was shown last.
  static QImage Shot(QWidget* canvas, CQFrame_Eib_Control* control) {
    QApplication::processEvents();
    if (QWidget* focus = canvas->focusWidget()) focus->clearFocus();
    return canvas->grab(control->geometry()).toImage();
  }
  static void ExpectSameLook(const Pair& pair, const std::string& what) {
    EXPECT_EQ(Shot(pair.early_canvas.get(), pair.early), Shot(pair.late_canvas.get(), pair.late))
        << what;
  }
};

TEST_F(ControlLook, EveryTypeLooksAsWithTheSheetFromTheStart) {
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  for (size_t i = 0; i < count; ++i) {
    const int typ = entries[i].typ;
    Pair pair = MakePair(LookRecord(typ));
    EXPECT_FALSE(pair.early->neutral_sheet_waiting()) << typ;
    // The number field waits as well: its field shares its look.
    const bool field = dynamic_cast<CQFrame_Eib_Control_Spinbox*>(pair.late) != nullptr;
    EXPECT_EQ(pair.late->neutral_sheet_waiting(), ControlNeutralSheetCanWait(typ) || field) << typ;
    for (bool state : {false, true}) {
      pair.early->set_state(state);
      pair.late->set_state(state);
      ExpectSameLook(pair, "type " + std::to_string(typ) + " state " + std::to_string(state));
    }
  }
}

TEST_F(ControlLook, ChildWidgetThatJoinsLaterLooksTheSame) {
  Pair pair = MakePair(LookRecord(1));
  ASSERT_TRUE(pair.late->neutral_sheet_waiting());
  for (CQFrame_Eib_Control* control : {pair.early, pair.late}) {
    auto* button = new QPushButton(QStringLiteral("Seite..."), control);
    button->setGeometry(10, 10, 120, 40);
    button->show();
  }
  EXPECT_FALSE(pair.late->neutral_sheet_waiting());
  ExpectSameLook(pair, "child");
}

TEST_F(ControlLook, TooltipLooksTheSame) {
  Pair pair = MakePair(LookRecord(0));
  ASSERT_TRUE(pair.late->neutral_sheet_waiting());
  ASSERT_FALSE(pair.late->toolTip().isEmpty());
  const QImage with_sheet = ShownTooltipImage(pair.early);
  const QImage waited = ShownTooltipImage(pair.late);
  QToolTip::hideText();
  ASSERT_FALSE(with_sheet.isNull());
  EXPECT_FALSE(pair.late->neutral_sheet_waiting());
  EXPECT_EQ(with_sheet, waited);
}

}  // namespace

namespace {

// Bars of one look share its parsed sheet: a bar, upright or lying, empty,
// part filled or full, looks exactly as with the off sheet on its control,
// and so does the control's tooltip.
TEST_F(ControlLook, ProgressBarWithASharedLookLooksAsWithTheSheetOnTheControl) {
  for (int vertical : {0, 1}) {
    _eib_control record = LookRecord(4);
    record.Vertical = vertical;
    record.MinValue = 0;
    record.MaxValue = 100;
    Pair pair = MakePair(record);
    auto* own = static_cast<CQFrame_Eib_Control_Progress*>(pair.early);
    own->m_progress_bar->setStyle(nullptr);
    own->setStyleSheet(own->m_style_sheet_off);
    EXPECT_TRUE(pair.late->styleSheet().isEmpty());
    for (double value : {0.0, 37.5, 100.0}) {
      const _eib_telegram t = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT2, value);
      for (CQFrame_Eib_Control* control : {pair.early, pair.late}) control->on_eib_telegram(t);
      ExpectSameLook(pair,
                     "vertical " + std::to_string(vertical) + " value " + std::to_string(value));
    }
    const QImage whole_tip = ShownTooltipImage(pair.early);
    EXPECT_FALSE(whole_tip.isNull());
    EXPECT_EQ(ShownTooltipImage(pair.late), whole_tip);
    QToolTip::hideText();
  }
}

}  // namespace

namespace {

// Number fields of one look share its parsed sheets: a field with values of
// several widths, and with its field disabled, looks exactly as with the
// neutral sheet on its control and the number-field sheet on the field,
// and so does the control's tooltip; after the tooltip the control carries
// both sheets as before.
TEST_F(ControlLook, NumberFieldWithASharedLookLooksAsWithItsSheets) {
  const int before = SharedLookCount();
  _eib_control record = LookRecord(2);
  record.MinValue = -1000;
  record.MaxValue = 100000;
  record.Decimals = 1;
  Pair pair = MakePair(record);
  auto* own = static_cast<CQFrame_Eib_Control_Spinbox*>(pair.early);
  auto* shared = static_cast<CQFrame_Eib_Control_Spinbox*>(pair.late);
  ASSERT_TRUE(shared->neutral_sheet_waiting());
  EXPECT_TRUE(shared->styleSheet().isEmpty());
  EXPECT_TRUE(shared->m_spin_box->styleSheet().isEmpty());
  EXPECT_FALSE(own->m_spin_box->styleSheet().isEmpty());
  EXPECT_EQ(SharedLookCount(), before + 1);
  CQFrame_Eib_Control* second = CreateControlOfType(2, pair.late_canvas.get());
  second->set_eib_control(record);
  EXPECT_EQ(static_cast<CQFrame_Eib_Control_Spinbox*>(second)->m_spin_box->style(),
            shared->m_spin_box->style());
  EXPECT_EQ(SharedLookCount(), before + 1) << "one look for both fields";
  delete second;

  for (double value : {0.0, -12.5, 98765.4}) {
    const _eib_telegram t = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT2, value);
    for (CQFrame_Eib_Control* control : {pair.early, pair.late}) control->on_eib_telegram(t);
    ExpectSameLook(pair, "value " + std::to_string(value));
  }
  for (auto* control : {own, shared}) control->m_spin_box->setEnabled(false);
  ExpectSameLook(pair, "disabled");
  for (auto* control : {own, shared}) control->m_spin_box->setEnabled(true);

  const QImage own_tip = ShownTooltipImage(own);
  ASSERT_FALSE(own_tip.isNull());
  EXPECT_EQ(ShownTooltipImage(shared), own_tip);
  QToolTip::hideText();
  EXPECT_FALSE(shared->neutral_sheet_waiting());
  EXPECT_EQ(shared->m_spin_box->styleSheet(), own->m_spin_box->styleSheet());
  ExpectSameLook(pair, "after the tooltip");
}

}  // namespace

namespace {

// Displays of one look share its parsed sheets: a display showing numbers
// of several widths looks exactly as with the off sheet on its control and
// its own sheet on it, and so does the control's tooltip.
TEST_F(ControlLook, DisplayWithASharedLookLooksAsWithTheSheetOnTheControl) {
  Pair pair = MakePair(LookRecord(7));
  auto* own = static_cast<CQFrame_Eib_Control_LCD*>(pair.early);
  const QString display_sheet = QStringLiteral("background: transparent; ");
  own->m_lcd->setStyle(nullptr);
  own->m_lcd->setPalette(QPalette());
  own->m_lcd->setFont(QFont());
  own->setStyleSheet(own->m_style_sheet_off);
  own->m_lcd->setStyleSheet(display_sheet);
  EXPECT_TRUE(pair.late->styleSheet().isEmpty());
  EXPECT_TRUE(static_cast<CQFrame_Eib_Control_LCD*>(pair.late)->m_lcd->styleSheet().isEmpty());
  for (double value : {0.0, 8.5, -88.8, 1234.5}) {
    const _eib_telegram t = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, EIS_FLOAT2, value);
    for (CQFrame_Eib_Control* control : {pair.early, pair.late}) control->on_eib_telegram(t);
    ExpectSameLook(pair, "value " + std::to_string(value));
  }
  const QImage own_tip = ShownTooltipImage(own);
  ASSERT_FALSE(own_tip.isNull());
  EXPECT_EQ(ShownTooltipImage(pair.late), own_tip);
  QToolTip::hideText();
}

}  // namespace
