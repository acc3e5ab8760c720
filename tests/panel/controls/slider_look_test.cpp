// The sliders share one parsed sheet per look: each slider of a table of
// looks (orientations, colours equal and different, buttons and caption
// on and off, handle lengths, values) is drawn exactly as the same slider
// with the sheet on the control itself, also while its handle is held, and
// a click on the groove moves it to the same value. Sliders of one look
// hold one shared look; a slider whose look is edited changes alone.
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <memory>
#include <string>

#include "controls/control_slider.h"
#include "controls/control_shared_look.h"
#include "controls_test_support.h"

namespace {

struct LookCase {
  const char* what;
  int w, h;
  int vertical;
  uint32_t bg_off, bg_on, font_off;
  double hide_buttons, show_text, handle;
  int value;
};

const LookCase kLooks[] = {
    {"horizontal, two colours", 420, 50, 0, 0x3C3C3C, 0x1E5AA0, 0x000000, 0, 0, 0, 20},
    {"horizontal, one colour", 300, 40, 0, 0x808080, 0x808080, 0xFFFFFF, 0, 0, 30, 70},
    {"horizontal, caption", 400, 60, 0, 0xE0C080, 0x304050, 0x106010, 0, 1, 12, 50},
    {"horizontal, no buttons", 250, 30, 0, 0x102030, 0xF0E0D0, 0xFF0000, 1, 0, 5, 0},
    {"horizontal, long handle", 500, 80, 0, 0xFFFFFF, 0x000000, 0x00FF00, 0, 1, 90, 100},
    {"vertical, two colours", 60, 300, 1, 0x3C3C3C, 0x1E5AA0, 0x000000, 0, 0, 0, 30},
    {"vertical, one colour", 40, 250, 1, 0x406080, 0x406080, 0xFFFFFF, 0, 0, 20, 90},
    {"vertical, no buttons", 80, 400, 1, 0xA0A0A0, 0x202020, 0x0000FF, 1, 0, 40, 0},
};

class SliderLook : public ControlTest {
 protected:
  static _eib_control LookRecord(const LookCase& look) {
    _eib_control c = Record(3, 0, 0, look.w, look.h);
    c.MinValue = 0;
    c.MaxValue = 100;
    c.Step = 1;
    c.Vertical = look.vertical;
    c.Bg_Color_Off = look.bg_off;
    c.Bg_Color_On = look.bg_on;
    c.Font_Color_Off = look.font_off;
    c.Param_Float[1] = look.hide_buttons;
    c.Param_Float[2] = look.handle;
    c.Param_Float[3] = look.show_text;
    CopyText(c.Caption, sizeof(c.Caption), "Licht");
    SetUnit(c, 0, "level", 9, 1, 2, 3);
    return c;
  }

  CQFrame_Eib_Control_Slider* Slider(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Slider>(c);
  }

  // How each slider was drawn before the looks were shared: the sheet on
  // the control, the slider styled through it.
  static void WearSheetItself(CQFrame_Eib_Control_Slider* s) {
    s->m_slider->setStyle(nullptr);
    s->ensurePolished();
    s->setStyleSheet(s->look_sheet());
  }

  static QImage Shot(CQFrame_Eib_Control_Slider* s) {
    QApplication::processEvents();
    return s->grab().toImage();
  }

  static QPoint HandleCentre(CQFrame_Eib_Control_Slider* s) {
    QStyleOptionSlider opt;
    opt.initFrom(s->m_slider);
    opt.orientation = s->m_slider->orientation();
    opt.minimum = s->m_slider->minimum();
    opt.maximum = s->m_slider->maximum();
    opt.sliderPosition = s->m_slider->sliderPosition();
    opt.sliderValue = s->m_slider->value();
    // As QSlider sets it (left to right).
    opt.upsideDown = opt.orientation == Qt::Horizontal ? s->m_slider->invertedAppearance()
                                                       : !s->m_slider->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    return s->m_slider->style()
        ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s->m_slider)
        .center();
  }
};

TEST_F(SliderLook, EveryLookDrawsAndMovesAsWithTheSheetOnTheControl) {
  for (const LookCase& look : kLooks) {
    const _eib_control c = LookRecord(look);
    CQFrame_Eib_Control_Slider* shared = Slider(c);
    CQFrame_Eib_Control_Slider* own = Slider(c);
    WearSheetItself(own);
    ASSERT_TRUE(shared->styleSheet().isEmpty()) << look.what;
    ASSERT_FALSE(own->styleSheet().isEmpty()) << look.what;
    for (auto* s : {shared, own}) s->m_slider->setValue(look.value);
    EXPECT_EQ(Shot(shared), Shot(own)) << look.what;

    // The handle held down.
    const QPoint handle = HandleCentre(own);
    EXPECT_EQ(HandleCentre(shared), handle) << look.what;
    for (auto* s : {shared, own}) QTest::mousePress(s->m_slider, Qt::LeftButton, {}, handle);
    EXPECT_EQ(shared->m_slider->isSliderDown(), own->m_slider->isSliderDown()) << look.what;
    if (look.value == 20) {
      EXPECT_TRUE(shared->m_slider->isSliderDown()) << look.what;
    }
    EXPECT_EQ(Shot(shared), Shot(own)) << look.what << " held";
    for (auto* s : {shared, own}) QTest::mouseRelease(s->m_slider, Qt::LeftButton, {}, handle);

    // A click on the groove a quarter of the way along.
    const QRect area = own->m_slider->rect();
    const QPoint groove = look.vertical ? QPoint(area.center().x(), area.height() / 4)
                                        : QPoint(area.width() / 4, area.center().y());
    for (auto* s : {shared, own}) {
      QTest::mouseClick(s->m_slider, Qt::LeftButton, {}, groove);
    }
    EXPECT_EQ(shared->m_slider->value(), own->m_slider->value()) << look.what;
    EXPECT_EQ(Shot(shared), Shot(own)) << look.what << " after click";
    delete shared;
    delete own;
  }
}

TEST_F(SliderLook, SlidersOfOneLookShareItAndAnEditedOneChangesAlone) {
  const int before = SharedLookCount();
  _eib_control c = LookRecord(kLooks[0]);
  CQFrame_Eib_Control_Slider* first = Slider(c);
  CQFrame_Eib_Control_Slider* second = Slider(c);
  EXPECT_EQ(SharedLookCount(), before + 1);
  EXPECT_EQ(first->m_slider->style(), second->m_slider->style());
  const QImage second_before = Shot(second);

  first->m_eib_control.Bg_Color_On = 0xC02020;
  first->update_design();
  EXPECT_EQ(SharedLookCount(), before + 2);
  EXPECT_EQ(Shot(second), second_before) << "the other slider keeps its look";
  CQFrame_Eib_Control_Slider* reference = Slider(first->m_eib_control);
  WearSheetItself(reference);
  EXPECT_EQ(Shot(first), Shot(reference)) << "the edited slider takes the new look";
  EXPECT_NE(Shot(first), second_before);

  // The look a resize makes (the groove follows the height) is another.
  second->set_control_geometry(0, 0, 420, 70);
  EXPECT_EQ(SharedLookCount(), before + 2) << "the first look went with its last slider";
  delete first;
  delete second;
  delete reference;
  EXPECT_EQ(SharedLookCount(), before);
}

TEST_F(SliderLook, TooltipLooksTheSame) {
  CQFrame_Eib_Control_Slider* shared = Slider(LookRecord(kLooks[2]));
  CQFrame_Eib_Control_Slider* own = Slider(LookRecord(kLooks[2]));
  WearSheetItself(own);
  ASSERT_FALSE(shared->toolTip().isEmpty());
  const QImage with_sheet = ShownTooltipImage(own);
  const QImage shared_tip = ShownTooltipImage(shared);
  QToolTip::hideText();
  ASSERT_FALSE(with_sheet.isNull());
  EXPECT_EQ(with_sheet, shared_tip);
  delete shared;
  delete own;
}

TEST_F(SliderLook, BelowAWidgetWithASheetTheControlCarriesTheSheet) {
  m_canvas.setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  auto* s = Slider(LookRecord(kLooks[0]));
  EXPECT_EQ(s->styleSheet(), s->look_sheet());
  delete s;
  m_canvas.setStyleSheet(QString());
}

}  // namespace
