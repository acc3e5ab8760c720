// The dimmer button: key placement, the step and stop values of press and
// release, the password at the press, disabled and edit-mode controls and
// the painting of box and keys.
#include <QImage>
#include <QMouseEvent>

#include "controls/control_button_code.h"
#include "controls/control_button_dimm.h"
#include "controls/control_classes.h"
#include "controls_test_support.h"

namespace {

// Sends mouse events to a dimmer button and compares what it sends and paints. DimmRecord
// describes a control of type 33 with one data point, Dimm makes the widget from it, and what the
// widget then sends collects in m_sent, which the controls of one test share. Edit mode and
// password are set before the widget is made. The factory test at the end runs without the
// fixture.
class PanelControlButtonDimm : public ControlTest {
 protected:
  static _eib_control DimmRecord(int w = 100, int h = 40, uint8_t eis = 2) {
    _eib_control c = Record(33, 10, 20, w, h);
    SetUnit(c, 0, "dimmer", eis, 1, 2, 3);
    return c;
  }
  CQFrame_Eib_Control_Button_Dimm* Dimm(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Button_Dimm>(c);
  }
  // Drops address and EIS type so that press cases compare by number alone: 1 or 9 for a step, 0
  // for the stop.
  std::vector<double> values() const {
    std::vector<double> v;
    for (const SentValue& s : m_sent) v.push_back(s.value);
    return v;
  }
};

// A QRect built from two points includes both corners: at width 100 the left key covers columns 2
// to 47 and the right key 48 to 97. At width 101 the right key starts at 49 while the left still
// ends at 47, so column 48 belongs to neither.
TEST_F(PanelControlButtonDimm, KeysArePlacedByWidth) {
  auto* even = Dimm(DimmRecord(100, 40));
  EXPECT_EQ(even->m_rect_right, QRect(QPoint(48, 2), QPoint(97, 37)));
  EXPECT_EQ(even->m_rect_left, QRect(QPoint(2, 2), QPoint(47, 37)));
  auto* odd = Dimm(DimmRecord(101, 40));
  EXPECT_EQ(odd->m_rect_right.left(), 49);
  EXPECT_EQ(odd->m_rect_left.right(), 47);
  odd->set_control_geometry(0, 0, 60, 30);
  EXPECT_EQ(odd->m_rect_right, QRect(QPoint(28, 2), QPoint(57, 27))) << "placed again on resize";
}

TEST_F(PanelControlButtonDimm, PressSendsStepReleaseOnAKeySendsStop) {
  struct Case {
    int press_x;
    int release_x;
    std::vector<double> sent;
  };
  // The stop goes out if the press hit a key or the release hits one. From 70 to the border at 1
  // gives 9 and 0 because the press counted; from the border at 99 to 70 gives a lone 0.
  const Case cases[] = {
      {70, 20, {9, 0}},   // right key, released on the left key
      {20, 20, {1, 0}},   // left key
      {20, 150, {1, 0}},  // dragged outside the control: the dimming stops all the same
      {70, 1, {9, 0}},    // released on the border
      {1, 1, {}},         // the border belongs to no key
      {99, 70, {0}},      // pressed on the border, released on a key
  };
  for (const Case& k : cases) {
    m_sent.clear();
    auto* dimm = Dimm(DimmRecord());
    QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(k.press_x, 20));
    QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(k.release_x, 20));
    EXPECT_EQ(values(), k.sent) << k.press_x << " -> " << k.release_x;
  }
  // The list was last cleared at the start of the final case, so this is that case's stop with its
  // full address and EIS type.
  EXPECT_EQ(m_sent.back(), Sent(1, 2, 3, 2, 0));
}

TEST_F(PanelControlButtonDimm, GapOfAnOddWidthSendsNothing) {
  auto* dimm = Dimm(DimmRecord(101, 40));
  QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(48, 20));
  QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(48, 20));
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlButtonDimm, OtherEisTypesGetTheSameNumbers) {
  auto* dimm = Dimm(DimmRecord(100, 40, 5));
  QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 5, 9), Sent(1, 2, 3, 5, 0)}));
}

TEST_F(PanelControlButtonDimm, RightButtonAndDisabledControlSendNothing) {
  auto* dimm = Dimm(DimmRecord());
  QTest::mousePress(dimm, Qt::RightButton, Qt::NoModifier, QPoint(70, 20));
  QTest::mouseRelease(dimm, Qt::RightButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_TRUE(m_sent.empty());
  dimm->set_control_enabled(false);
  // Delivered directly: the toolkit would not even hand them to a disabled widget.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 20), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70, 20), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(dimm, &press);
  QApplication::sendEvent(dimm, &release);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlButtonDimm, PasswordGuardsThePressOnly) {
  _eib_control c = DimmRecord();
  CopyText(c.Password, sizeof(c.Password), "Pin");
  auto* dimm = Dimm(c);
  // The entry differs from the stored "Pin" in case only and is accepted.
  m_prompt.push_text(QStringLiteral("PIN"));
  QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_TRUE(m_sent.empty()) << "the press that took the password does not dim";
  // Let go outside the control on purpose: on a key the release would send a stop of its own and
  // hide whether the refused press was remembered.
  QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
  QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(values(), (std::vector<double>{1, 0}));
  EXPECT_EQ(m_prompt.asked().size(), 1u) << "within the grace period no second entry";
}

TEST_F(PanelControlButtonDimm, EditModeSendsNothing) {
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  auto* dimm = Dimm(DimmRecord());
  QTest::mousePress(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  QTest::mouseRelease(dimm, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(m_sounds.empty());
}

TEST_F(PanelControlButtonDimm, PaintsOutlineAndTwoKeysWithArrows) {
  _eib_control c = DimmRecord(100, 40);
  c.Font_Color_Off = 0xFF0000;
  c.Bg_Color_Off = 0x0000FF;
  auto* dimm = Dimm(c);
  ASSERT_FALSE(dimm->m_pixmap_right.isNull());
  ASSERT_FALSE(dimm->m_pixmap_left.isNull());
  const QImage image = dimm->grab().toImage();
  EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::red)) << "outline";
  // The keys start at columns 2 and 48; their outlines are sampled one pixel further in.
  EXPECT_EQ(image.pixelColor(3, 20), QColor(Qt::black)) << "left key outline";
  EXPECT_EQ(image.pixelColor(49, 20), QColor(Qt::black)) << "right key outline";
  // Both samples lie in column 10 of the left key, near its top row 2 and its bottom row 37.
  const QColor top = image.pixelColor(10, 5);
  const QColor bottom = image.pixelColor(10, 34);
  EXPECT_GT(top.blue(), bottom.blue()) << "gradient from light to dark";
  EXPECT_NE(image.copy(dimm->m_rect_right), image.copy(dimm->m_rect_left))
      << "two different arrows";
}

}  // namespace

namespace {

// A separate suite name, as GoogleTest does not allow TEST and TEST_F in one suite. The casts
// check the concrete class, which a mere non-null pointer would not show.
TEST(PanelControlButtonDimmFactory, PageWidgetsCreateTheTwoButtonsByType) {
  QWidget parent;
  CControl_Classes& classes = PanelControlClasses();
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_Button_Dimm*>(classes.create(33, &parent)), nullptr);
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_Button_Code*>(classes.create(30, &parent)), nullptr);
}

}  // namespace
