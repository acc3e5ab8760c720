// The push button inside controls.
#include <QSignalSpy>
#include <QtTest/QTest>

#include "visu/qframe_eib_control_pushbutton.h"
#include "visu_test_support.h"

namespace {

class VisuPushButton : public VisuTest {};

TEST_F(VisuPushButton, SignalsCarryTheButton) {
  // The buttons get m_canvas as their parent and are not deleted here, since a Qt parent deletes
  // its children.
  auto* plus = new CQFrame_Eib_Control_PushButton("+", &m_canvas);
  auto* minus = new CQFrame_Eib_Control_PushButton("-", &m_canvas);
  plus->setGeometry(0, 0, 40, 40);
  minus->setGeometry(50, 0, 40, 40);
  plus->show();
  minus->show();
  EXPECT_FALSE(plus->autoDefault());
  EXPECT_FALSE(plus->isDefault());
  std::vector<CQFrame_Eib_Control_PushButton*> clicked;
  // Both buttons share one handler, so only the pointer carried by the signal can tell them apart.
  for (auto* b : {plus, minus}) {
    QObject::connect(
        b, &CQFrame_Eib_Control_PushButton::signal_clicked,
        [&clicked](CQFrame_Eib_Control_PushButton* sender) { clicked.push_back(sender); });
  }
  // The spies watch plus alone. The later click on minus must leave their counts at 1.
  QSignalSpy pressed(plus, &CQFrame_Eib_Control_PushButton::signal_pressed);
  QSignalSpy released(plus, &CQFrame_Eib_Control_PushButton::signal_released);
  QTest::mouseClick(plus, Qt::LeftButton);
  QTest::mouseClick(minus, Qt::LeftButton);
  EXPECT_EQ(clicked, (std::vector<CQFrame_Eib_Control_PushButton*>{plus, minus}));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed[0][0].value<CQFrame_Eib_Control_PushButton*>(), plus);
  EXPECT_EQ(released.count(), 1);
}

TEST_F(VisuPushButton, KeepsItsDownStateAcrossFocusChanges) {
  m_canvas.activateWindow();
  auto* button = new CQFrame_Eib_Control_PushButton("OK", &m_canvas);
  auto* other = new QPushButton("x", &m_canvas);
  button->setGeometry(0, 0, 40, 40);
  other->setGeometry(50, 0, 40, 40);
  button->show();
  other->show();
  QSignalSpy released(button, &CQFrame_Eib_Control_PushButton::signal_released);
  QTest::mousePress(button, Qt::LeftButton);
  ASSERT_TRUE(button->isDown());
  // Sent straight to the button, so its focus handlers run whether or not the window system grants
  // focus. QAbstractButton itself clears the down state on a focus loss with any reason but a
  // popup, so the check after this event fails if the base handling gets through.
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(button, &out);
  EXPECT_TRUE(button->isDown());
  QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
  QApplication::sendEvent(button, &in);
  EXPECT_TRUE(button->isDown());
  // The down state must end with the real mouse release. If a focus event had cleared it earlier,
  // Qt would ignore this release.
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_FALSE(button->isDown());
  // One signal in total: the focus events add none to that of the mouse release.
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released[0][0].value<CQFrame_Eib_Control_PushButton*>(), button);
}

}  // namespace
